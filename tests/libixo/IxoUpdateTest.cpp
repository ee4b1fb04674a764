// The update package description: names built from the publisher element,
// and the stored form.
#include <gtest/gtest.h>
#include "config/ZOR_ConfigObj.h"
#include "formats/ZOR_XmlElement.h"
#include "hostroot/ScopedEnv.h"
#include "hostroot/ScopedTempDir.h"
#include "update/ZOR_IxoUpdate.h"

namespace {

// <publisher><FTP_SERVER>...</FTP_SERVER><WEB_SERVER>...</WEB_SERVER></publisher>
void Fill(ZOR_XmlElement* publisher, const char* root, const char* ftpDir, const char* webDir) {
    // Both server elements are always added with every child present, so an empty argument stands
    // for an element with an empty value, not for a missing one.
    ZOR_XmlElement* ftp = publisher->AddElement("FTP_SERVER");
    ftp->AddElement("NAME")->SetValue("ftp.example.org");
    ftp->AddElement("USER")->SetValue("publisher");
    ftp->AddElement("PASSWORD")->SetValue("secret");
    ftp->AddElement("ROOT")->SetValue(root);
    ftp->AddElement("DIR")->SetValue(ftpDir);
    ZOR_XmlElement* web = publisher->AddElement("WEB_SERVER");
    web->AddElement("NAME")->SetValue("www.example.org");
    web->AddElement("DIR")->SetValue(webDir);
}

// Each row gives the publisher's folders and a package type, then the names expected from them.
// Type 1 selects the "setups" folder and the "setup" file name; 0 and 2 both give "updates" and
// "update". The FTP folders shape only the remote directory and the web folder only the URLs:
// "/pub", "korvell" and "dl" with type 0 give "/pub/korvell/updates", but a URL under
// "/dl/updates/".
TEST(IxoUpdateTest, NamesFromThePublisher) {
    // Supplies the folder in front of the expected local names, so it must be set before they are
    // built.
    ScopedEnv setups("KORVELL_SETUPS_DIR", "/srv/setups");
    // An empty part adds no slash: with no root, "korvell" and type 1 give the relative
    // "korvell/setups", and an empty web folder puts "/setups/" directly after the host.
    struct Case {
        const char* root;
        const char* ftpDir;
        const char* webDir;
        uint32_t packageType;
        const char* remoteDir;
        const char* url;
        const char* notes;
        const char* local;
    } cases[] = {
        {"", "", "", 1, "setups", "http://www.example.org/setups/korvellsrv_setup_v1.7.18.exe",
         "http://www.example.org/release_notes.html", "/srv/setups/korvellsrv_setup_v1.7.18.exe"},
        {"", "", "", 2, "updates", "http://www.example.org/updates/korvellsrv_update_v1.7.18.exe",
         "http://www.example.org/release_notes.html", "/srv/setups/korvellsrv_update_v1.7.18.exe"},
        {"/pub", "korvell", "dl", 0, "/pub/korvell/updates",
         "http://www.example.org/dl/updates/korvellsrv_update_v1.7.18.exe",
         "http://www.example.org/dl/release_notes.html", "/srv/setups/korvellsrv_update_v1.7.18.exe"},
        {"", "korvell", "", 1, "korvell/setups", "http://www.example.org/setups/korvellsrv_setup_v1.7.18.exe",
         "http://www.example.org/release_notes.html", "/srv/setups/korvellsrv_setup_v1.7.18.exe"},
    };
    // Publisher and package are created anew for each row, so no name built for one row can carry
    // over into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remoteDir);
        ZOR_XmlElement publisher("PUBLISHER");
        Fill(&publisher, c.root, c.ftpDir, c.webDir);
        ZOR_IxoUpdate package;
        ASSERT_TRUE(package.Init(&publisher));
        EXPECT_STREQ(package.GetFtpServer(), "ftp.example.org");
        EXPECT_STREQ(package.GetFtpUser(), "publisher");
        EXPECT_STREQ(package.GetFtpPassword(), "secret");
        EXPECT_STREQ(package.GetPlatformName(), "IXO");
        EXPECT_STREQ(package.GetVersion(), "1.7.18");
        // The version as one comparable number: 1 * 1000000 + 7 * 1000 + 18 = 1007018.
        EXPECT_EQ(package.GetAbsVersion(), 1007018u);
        EXPECT_EQ(strlen(package.GetDate()), 10u);
        package.BuildRemoteDir(&publisher, c.packageType);
        package.BuildPackageUrl(&publisher, 200, c.packageType);
        package.BuildReleaseNotesUrl(&publisher);
        package.BuildLocalFileName(&publisher, 200, c.packageType);
        package.BuildRemoteFileName(&publisher, 200, c.packageType);
        EXPECT_STREQ(package.GetRemoteDir(), c.remoteDir);
        EXPECT_STREQ(package.GetUrl(), c.url);
        EXPECT_STREQ(package.GetReleaseNotesUrl(), c.notes);
        EXPECT_STREQ(package.GetLocalFileName(), c.local);
        // The remote name is the local one without its folder; every expected local name has a
        // slash, so strrchr finds one.
        EXPECT_STREQ(package.GetRemoteFileName(), strrchr(c.local, '/') + 1);
    }
}

// Sets stored and unstored fields alike, then checks the serialized keys and a round trip through
// a file. The FTP password and the local file name are set on purpose: neither may reach the
// stored form.
TEST(IxoUpdateTest, StoredFormKeepsTheTwelveFieldsOnly) {
    ZOR_IxoUpdate package;
    package.Init(nullptr);
    package.SetPackageType(2);
    package.SetProductName("Korvell Server");
    package.SetProductType(200);
    package.SetVersion("1.8.2");
    package.SetServerName("www.example.org");
    package.SetPortNumber(8080);
    package.SetUrl("/updates/a.exe");
    package.SetSHA256("AB");
    package.SetFileSize(5000000000ull);
    package.SetFtpPassword("secret");
    package.SetLocalFileName("/tmp/a.exe");
    ZOR_ConfigObj object("Update");
    ASSERT_TRUE(package.Serialize(&object));
    const char* keys[] = {"PackageType", "PlatformName", "ProductName", "ProductType",     "Version", "Date",
                          "Server",      "PortNumber",   "Url",         "ReleaseNotesUrl", "SHA256",  "FileSize"};
    // Must hold before the loop, which reads twelve fields by index and also pins their order.
    ASSERT_EQ(object.GetFieldCount(), 12u);
    for (uint32_t i = 0; i < 12; ++i) {
        ZOR_Field* field = nullptr;
        ASSERT_TRUE(object.GetFieldByIndex(i, &field));
        EXPECT_STREQ(field->GetName(), keys[i]);
    }
    ScopedTempDir dir;
    ASSERT_TRUE(package.Save(dir.File("package.qzv").c_str()));
    ZOR_IxoUpdate loaded;
    ASSERT_TRUE(loaded.Load(dir.File("package.qzv").c_str()));
    // Above 4294967295, so a size cut to 32 bits on the way would show here.
    EXPECT_EQ(loaded.GetFileSize(), 5000000000ull);
    EXPECT_EQ(loaded.GetPortNumber(), 8080);
    // No stored key holds this number, so loading has to derive it from the version text: "1.8.2"
    // gives 1008002.
    EXPECT_EQ(loaded.GetAbsVersion(), 1008002u);
    EXPECT_STREQ(loaded.GetProductName(), "Korvell Server");
    // Set before saving, yet empty after loading, because the field is not stored.
    EXPECT_STREQ(loaded.GetFtpPassword(), "");
    EXPECT_STREQ(loaded.GetLocalFileName(), "");
    // The caller owns the clone, hence the unique_ptr.
    std::unique_ptr<ZOR_IxoUpdate> copy(loaded.Clone());
    ASSERT_TRUE(copy);
    EXPECT_STREQ(copy->GetUrl(), "/updates/a.exe");
    EXPECT_FALSE(loaded.Load(dir.File("missing.qzv").c_str()));
}

}  // namespace
