// The update manager against real servers on 127.0.0.1: packages published
// over FTP (pyftpdlib) and downloaded over HTTP (http.server serving the FTP
// server's folder), checked against their description.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include "base/libixo.h"
#include "config/ZOR_ConfigObj.h"
#include "formats/ZOR_XmlElement.h"
#include "harnesses/ReportCapture.h"
#include "hostroot/ScopedEnv.h"
#include "hostroot/ScopedTempDir.h"
#include "hostroot/TestFiles.h"
#include "httpclient/ZOR_HttpClient.h"
#include "peers/FtpTestServer.h"
#include "peers/HttpTestPeers.h"
#include "settings/ZOR_IxoConfig.h"
#include "settings/ZOR_IxoConfigUser.h"
#include "update/ZOR_IxoUpdate.h"
#include "update/ZOR_IxoUpdateManager.h"
#include "waits/WaitUntil.h"

namespace {

// The version in this name also appears in ReadPublished and in the setup file names below, so
// they have to change together.
constexpr const char* kPackageName = "korvellsrv_update_v1.7.18.exe";

// The buffer starts as an empty string, so the result is terminated even if nothing is written to
// it.
std::string Digest(const std::string& path) {
    char hex[ZOR_SIGNATURE_HEX_SIZE] = "";
    uint32_t err = 0;
    ZOR_CalcFileSigSHA256(path.c_str(), 0, nullptr, &err, hex, sizeof hex);
    return hex;
}

// The generator's sequence is fixed by the C++ standard, so the same size and seed give the same
// bytes on any platform. Different seeds give packages with different digests.
void WriteRandom(const std::string& path, size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    std::ofstream(path, std::ios::binary) << data;
}

// Holds one manager together with the two servers it talks to. The HTTP server serves the FTP
// server's root folder, so an uploaded package can be downloaded at once. The publisher element
// carries both addresses and the FTP login, and MakePackage derives a package's names and URLs
// from it. Run drives a single operation to its end, and ReadPublished looks at the result as a
// client would.
class UpdateManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_ftp.Start()) << "FTP server did not start";
        // The FTP server is started first because its root is the folder served here.
        ASSERT_TRUE(m_http.Start(m_ftp.Root())) << m_http.Error();
        std::filesystem::create_directories(m_ftp.Root() + "/updates");
        std::filesystem::create_directories(m_setups.Path());
        m_user.SetHttpConnectMode(ZOR_HTTP_CONNECT_DIRECT);
        m_manager.SetFtpAttempts(3, 50, 10000);
        ZOR_XmlElement* ftp = m_publisher.AddElement("FTP_SERVER");
        ftp->AddElement("NAME")->SetValue(("127.0.0.1:" + std::to_string(m_ftp.Port())).c_str());
        ftp->AddElement("USER")->SetValue("korvell");
        ftp->AddElement("PASSWORD")->SetValue("ftp-secret");
        m_publisher.AddElement("WEB_SERVER")
            ->AddElement("NAME")
            ->SetValue(("127.0.0.1:" + std::to_string(m_http.Port())).c_str());
    }

    std::string ListFile() const { return m_ftp.Root() + "/updates/korvelld.qzv"; }
    // The list is saved with the key from ZOR_GetDck, and the tests load it with the same one.
    void SeedList(ZOR_ConfigObj* list) { ASSERT_TRUE(list->Save(ListFile().c_str(), ZOR_GetDck())); }

    // A package described from the publisher element, its file made locally.
    void MakePackage(ZOR_IxoUpdate* package, size_t size, uint32_t seed, uint32_t type = 2) {
        package->Init(&m_publisher);
        package->SetPackageType(type);
        package->SetProductType(200);
        package->SetProductName(ZOR_GetProductName(200));
        package->BuildLocalFileName(&m_publisher, 200, type);
        package->BuildRemoteFileName(&m_publisher, 200, type);
        package->BuildPackageUrl(&m_publisher, 200, type);
        package->BuildRemoteDir(&m_publisher, type);
        package->BuildReleaseNotesUrl(&m_publisher);
        package->SetServerName("127.0.0.1");
        package->SetPortNumber(m_http.Port());
        // Comes last because the path is the one BuildLocalFileName produced. Size and digest are
        // not set here: publishing fills them in, and one of the failure cases depends on their
        // absence.
        WriteRandom(package->GetLocalFileName(), size, seed);
    }

    // Runs one operation to its end; the status it ended with.
    uint32_t Run(int (ZOR_IxoUpdateManager::*op)(ZOR_IxoUpdate*), ZOR_IxoUpdate* package) {
        // Overwrites the status left by the previous operation, so that it is not read as the
        // result of this one.
        m_manager.SetProcessStatus(ZOR_STATUS_STOPPED);
        // A refused start returns a value different from the 1 of a success and the 0 of a
        // failure.
        if (!(m_manager.*op)(package)) return ZOR_INVALID_ID;
        // The wait's own result is not used. After 60 seconds the operation is stopped below and
        // its status is returned all the same.
        WaitUntil([&] { return m_manager.GetProcessStatus() != ZOR_STATUS_RUNNING; }, 60000, 50);
        // Needed after a normal end as well: the manager refuses a new operation as "already
        // running" until it has been stopped. The status of a completed operation survives the
        // stop and is read afterwards.
        m_manager.StopAll();
        return m_manager.GetProcessStatus();
    }

    // The package of the list's entry for the product's version, as a client reads it over HTTP.
    bool ReadPublished(ZOR_IxoUpdate* out) {
        ZOR_HttpClient client;
        uint32_t id = 0;
        ZOR_HttpClientRequest* request = nullptr;
        std::string local = m_work.File("list.qzv");
        // The conditions run in order and the first failure ends the chain, so request is used
        // only after GetRequest has supplied it. Status 1 means the request succeeded.
        if (!client.StartProcess(1) ||
            !client.DownloadResource(ZOR_HTTP_CONNECT_DIRECT, "127.0.0.1", m_http.Port(), "", 0,
                                     "/updates/korvelld.qzv", local.c_str(), &id) ||
            !client.GetRequest(id, &request) || request->GetReadyEvent()->Wait(30000) != ZOR_WAIT_OBJECT ||
            request->GetProcessStatus() != 1)
            return false;
        ZOR_ConfigObj list;
        uint32_t err = 0;
        ZOR_ConfigObj* product = nullptr;
        ZOR_ConfigObj* version = nullptr;
        // The list has two levels, the product name and below it the version. The version's entry
        // holds the package description.
        if (!list.Load(local.c_str(), ZOR_GetDck(), &err) || !list.GetField("Korvell Server", &product) ||
            !product->GetField("1.7.18", &version))
            return false;
        return out->Deserialize(version);
    }

    // Members are built in this order and destroyed in reverse. m_setups must precede m_setupsDir,
    // which uses its path, and m_config and m_user must precede m_manager, which receives their
    // addresses. The manager is thus destroyed first, while the servers still exist.
    ScopedEnv m_noProxy{"http_proxy", nullptr};
    ScopedTempDir m_setups;
    ScopedEnv m_setupsDir{"KORVELL_SETUPS_DIR", m_setups.Path().c_str()};
    ScopedTempDir m_work;
    FtpTestServer m_ftp;
    HttpTestServer m_http;
    ZOR_XmlElement m_publisher{"PUBLISHER"};
    ZOR_IxoConfig m_config{200};
    ZOR_IxoConfigUser m_user{&m_config};
    ZOR_IxoUpdateManager m_manager{&m_config, &m_user};
};

TEST_F(UpdateManagerTest, PublishedUpdateDownloadsVerifiedAndATamperedOneIsRefused) {
    ReportCapture reports;
    ZOR_ConfigObj list("UpdateList");
    // An unrelated entry is placed in the list beforehand, to show later that publishing merges
    // into the list and does not replace it.
    list.AddConfigObj("Other Product")->AddConfigObj("0.9.1")->AddField("Url", "/other.exe");
    SeedList(&list);
    ZOR_IxoUpdate package;
    MakePackage(&package, 3u << 20, 1);
    ASSERT_EQ(Run(&ZOR_IxoUpdateManager::PublishUpdate, &package), 1u) << m_manager.GetStatusString();
    EXPECT_EQ(m_manager.GetStatusString(), "Successfully Completed");
    EXPECT_EQ(m_manager.GetProgress(), 100u);
    // A wait of 0 does not block, so this shows that the event is still signalled after Run has
    // stopped the manager.
    EXPECT_EQ(m_manager.GetReadyEvent()->Wait(0), ZOR_WAIT_OBJECT);
    std::string served = m_ftp.Root() + "/updates/" + kPackageName;
    EXPECT_EQ(Digest(served), Digest(package.GetLocalFileName()));
    // Publishing calculated the digest and the size and stored them in the package object itself,
    // since MakePackage had set neither.
    EXPECT_EQ(package.GetSHA256(), Digest(served));
    EXPECT_EQ(package.GetFileSize(), 3u << 20);

    // Published again with other content: the entry is replaced, the rest kept.
    MakePackage(&package, (3u << 20) + 7, 2);
    ASSERT_EQ(Run(&ZOR_IxoUpdateManager::PublishUpdate, &package), 1u);
    ZOR_ConfigObj stored;
    uint32_t err = 0;
    ASSERT_TRUE(stored.Load(ListFile().c_str(), ZOR_GetDck(), &err));
    ZOR_ConfigObj* other = nullptr;
    EXPECT_TRUE(stored.GetField("Other Product", &other));
    ZOR_ConfigObj* product = nullptr;
    ASSERT_TRUE(stored.GetField("Korvell Server", &product));
    // Both publications had the same version, 1.7.18, so the second replaced the first and did not
    // add a second entry.
    EXPECT_EQ(product->GetFieldCount(), 1u);

    // A client reads the description from the list and downloads the package.
    ZOR_IxoUpdate published;
    ASSERT_TRUE(ReadPublished(&published));
    // 3145728 + 7 = 3145735 bytes, the size of the second publication.
    EXPECT_EQ(published.GetFileSize(), (3u << 20) + 7);
    std::string local = m_work.File("update.exe");
    published.SetLocalFileName(local.c_str());
    ASSERT_EQ(Run(&ZOR_IxoUpdateManager::DownloadUpdate, &published), 1u) << m_manager.GetStatusString();
    EXPECT_EQ(m_manager.GetStatusString(), "Successfully Completed");
    EXPECT_EQ(Digest(local), Digest(served));

    // The same size with one byte changed on the server: refused, nothing kept.
    {
        std::string bytes = ReadFile(served);
        // XOR with a non-zero value always changes the byte. The size stays at 3145735, so the
        // digest is what gives the change away.
        bytes[1000] = static_cast<char>(bytes[1000] ^ 0x5a);
        std::ofstream(served, std::ios::binary | std::ios::trunc) << bytes;
    }
    // A fresh target name, because update.exe from the successful download still exists.
    std::string tampered = m_work.File("tampered.exe");
    published.SetLocalFileName(tampered.c_str());
    EXPECT_EQ(Run(&ZOR_IxoUpdateManager::DownloadUpdate, &published), 0u);
    EXPECT_EQ(m_manager.GetStatusString(), "Update Package Verification Failed");
    EXPECT_TRUE(reports.Contains("Downloaded update package does not match its description - " + tampered));
    EXPECT_FALSE(std::filesystem::exists(tampered));
    // The data goes to a ".download" name beside the target during the transfer, and a refusal
    // must remove that file too.
    EXPECT_FALSE(std::filesystem::exists(tampered + ".download"));
    EXPECT_EQ(m_manager.GetProgress(), 0u);
    // A longer file is refused the same way.
    std::ofstream(served, std::ios::app) << "tail";
    // The four bytes of "tail" make the file 3145739 bytes long against the 3145735 described.
    EXPECT_EQ(Run(&ZOR_IxoUpdateManager::DownloadUpdate, &published), 0u);
    EXPECT_FALSE(std::filesystem::exists(tampered));
    // Looks through the messages of the whole test, both successes and failures, for the FTP
    // password.
    for (const std::string& text : reports.Texts()) EXPECT_EQ(text.find("ftp-secret"), std::string::npos) << text;
}

TEST_F(UpdateManagerTest, ASetupIsRegisteredAndPublishedWithItsOwnDescription) {
    // SetUp creates just the "updates" folder, and setups are published to one of their own.
    std::filesystem::create_directories(m_ftp.Root() + "/setups");
    ZOR_ConfigObj list("UpdateList");
    ASSERT_TRUE(list.Save((m_ftp.Root() + "/setups/korvelld.qzv").c_str(), ZOR_GetDck()));
    ZOR_IxoUpdate package;
    MakePackage(&package, 5000, 6, ZOR_PACKAGE_SETUP);
    ASSERT_EQ(Run(&ZOR_IxoUpdateManager::PublishSetup, &package), 1u) << m_manager.GetStatusString();
    EXPECT_TRUE(std::filesystem::exists(m_ftp.Root() + "/setups/korvellsrv_setup_v1.7.18.exe"));
    ZOR_IxoUpdate described;
    // Two files with similar names lie in this folder: korvelld.qzv is the list saved above, while
    // korvellsrv.qzv describes this one package.
    ASSERT_TRUE(described.Load((m_ftp.Root() + "/setups/korvellsrv.qzv").c_str()));
    EXPECT_EQ(described.GetPackageType(), ZOR_PACKAGE_SETUP);
    EXPECT_EQ(described.GetFileSize(), 5000u);
    EXPECT_STREQ(described.GetSHA256(), package.GetSHA256());
    EXPECT_EQ(std::string(described.GetUrl()),
              "http://127.0.0.1:" + std::to_string(m_http.Port()) + "/setups/korvellsrv_setup_v1.7.18.exe");
}

TEST_F(UpdateManagerTest, FailuresEndWithTheirStatusText) {
    ReportCapture reports;
    ZOR_IxoUpdate package;
    MakePackage(&package, 1000, 3);
    // No update list on the server: the package is uploaded, the registration fails.
    EXPECT_EQ(Run(&ZOR_IxoUpdateManager::PublishUpdate, &package), 0u);
    EXPECT_EQ(m_manager.GetStatusString(), "Unable to register update");
    EXPECT_TRUE(reports.Contains("Cannot get updates list file - korvelld.qzv"));
    // The upload comes before the registration and is not undone when that fails. The missing list
    // is not created either, as the next line checks.
    EXPECT_TRUE(std::filesystem::exists(m_ftp.Root() + "/updates/" + kPackageName));
    EXPECT_FALSE(std::filesystem::exists(ListFile()));
    // A wrong password.
    package.SetFtpPassword("wrong");
    EXPECT_EQ(Run(&ZOR_IxoUpdateManager::UploadUpdate, &package), 0u);
    EXPECT_EQ(m_manager.GetStatusString(), "Unable to upload update package to the FTP server");
    EXPECT_TRUE(reports.Contains("Unable to connect to the FTP server."));
    // A description without size and digest is not downloaded.
    ZOR_IxoUpdate unchecked;
    MakePackage(&unchecked, 10, 4);
    unchecked.SetLocalFileName(m_work.File("u.exe").c_str());
    EXPECT_EQ(Run(&ZOR_IxoUpdateManager::DownloadUpdate, &unchecked), 0u);
    EXPECT_EQ(m_manager.GetStatusString(), "Update Package Verification Failed");
    // A server that does not have it.
    unchecked.SetFileSize(10);
    // 64 hex digits are the length of a SHA-256 digest. With a size and a digest present the
    // description is accepted, so the failure now comes from the server.
    unchecked.SetSHA256(std::string(64, 'A').c_str());
    unchecked.SetUrl("/updates/missing.exe");
    EXPECT_EQ(Run(&ZOR_IxoUpdateManager::DownloadUpdate, &unchecked), 0u);
    EXPECT_EQ(m_manager.GetStatusString(), "Unable To Connect To the Update Server");
    EXPECT_FALSE(std::filesystem::exists(m_work.File("u.exe")));
    for (const std::string& text : reports.Texts()) {
        EXPECT_EQ(text.find("ftp-secret"), std::string::npos) << text;
        // The rejected password must not be reported either. As the search is for the bare word, a
        // message using "wrong" in any sense would fail here.
        EXPECT_EQ(text.find("wrong"), std::string::npos) << text;
    }
}

TEST_F(UpdateManagerTest, OperationLifecycle) {
    ReportCapture reports;
    ZOR_IxoUpdate package;
    // Stopping an idle manager returns false and is reported, but does no harm to the operation
    // started next.
    EXPECT_FALSE(m_manager.StopAll());
    EXPECT_TRUE(reports.Contains("ZOR_IxoUpdateManager::StopAll: not running"));
    ASSERT_TRUE(m_manager.GetUpdate(&package));
    ASSERT_EQ(m_manager.GetReadyEvent()->Wait(10000), ZOR_WAIT_OBJECT);
    EXPECT_EQ(m_manager.GetProcessStatus(), 1u);
    EXPECT_EQ(m_manager.GetProgress(), 100u);
    EXPECT_EQ("Successfully Completed", std::string(m_manager.GetStatusString()));
    // The first operation has already completed, yet it occupies the manager until StopAll is
    // called.
    EXPECT_FALSE(m_manager.DownloadUpdate(&package));
    EXPECT_TRUE(reports.Contains("ZOR_IxoUpdateManager::DownloadUpdate: already running"));
    EXPECT_TRUE(m_manager.StopAll());
    // A stop during a download cancels it.
    MakePackage(&package, 10, 5);
    package.SetUrl("/_/slow/50000000");
    package.SetFileSize(50000000);
    package.SetSHA256(std::string(64, 'A').c_str());
    package.SetLocalFileName(m_work.File("slow.exe").c_str());
    // This part starts the operation directly and not through Run, because it has to act while the
    // transfer is going on.
    m_manager.SetProcessStatus(ZOR_STATUS_STOPPED);
    ASSERT_TRUE(m_manager.DownloadUpdate(&package));
    // Progress other than 0 shows that data is arriving, so the stop hits a running transfer and
    // not one that has yet to begin.
    ASSERT_TRUE(WaitUntil([&] { return m_manager.GetProgress() != 0; }, 30000, 10));
    EXPECT_TRUE(m_manager.StopAll());
    EXPECT_EQ(m_manager.GetProcessStatus(), 0u);
    EXPECT_EQ(m_manager.GetStatusString(), "Operation Canceled");
    // A cancelled download leaves neither the target nor its two temporary names, ".download" and
    // ".download.part".
    EXPECT_FALSE(std::filesystem::exists(m_work.File("slow.exe")));
    EXPECT_FALSE(std::filesystem::exists(m_work.File("slow.exe.download")));
    EXPECT_FALSE(std::filesystem::exists(m_work.File("slow.exe.download.part")));
}

}  // namespace
