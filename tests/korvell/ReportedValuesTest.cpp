// Values and names as every report form shows them, through the real
// programs: a korvelld -console over a prepared tree, its report actions
// (every report format, text and HTML e-mail), its web report view and
// the korvell client. Two different values never read alike, a name never
// makes a line of its own, and a creation time is one no file owner can set.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "browser/WebConsole.h"
#include "crypto/ZOR_Digest.h"
#include "data/HiddenCharacters.h"
#include "hostroot/BirthTimes.h"
#include "http/ZOR_HttpEscape.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "peers/SmtpTestServer.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/FileMonitorClient.h"
#include "report/ZOR_KvlReportFormats.h"
#include "text/ZOR_OneLine.h"

namespace fs = std::filesystem;

namespace {

// The report forms that the actions write: the action of every format row, so
// that a new format runs here too.
std::vector<std::string> ReportForms() {
    std::vector<std::string> forms;
    for (const tagKVL_REPORT_FORMAT& format : ZOR_KvlReportFormats::All())
        if (format.actionName) forms.push_back(format.actionName);
    return forms;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// An HTML text without the spans that keep its blanks, as a reader sees it.
std::string WithoutBlankMarkup(std::string text) {
    for (const std::string tag :
         {"<span style='display: inline-block'></span>", "<span style='white-space: pre'>", "</span>"})
        for (size_t at; (at = text.find(tag)) != std::string::npos;) text.erase(at, tag.size());
    return text;
}

std::string NoBlanks(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return c <= ' '; }), text.end());
    return text;
}

class ReportedValuesTest : public FileMonitorClientTest {
protected:
    // The server with the monitor "Tree" of folder (the given change types), a
    // report action of every form and, with an SMTP server, both e-mails;
    // learned.
    void StartAndLearn(const std::string& folder, uint32_t flags, SmtpTestServer* smtp = nullptr) {
        ASSERT_TRUE(m_server.Start()) << m_server.Log();
        ZOR_KvlMonitorFim monitor;
        monitor.SetName("Tree");
        monitor.SetFileTypesMode(1);
        monitor.SetMonitorFlags(flags);
        ASSERT_TRUE(monitor.AddDir(folder.c_str()));
        auto client = m_server.Connect();
        ASSERT_TRUE(client);
        ASSERT_TRUE(client->AddMonitor("Tree", &monitor, &m_monitorId));
        for (const std::string& form : ReportForms()) {
            fs::create_directories(Reports(form));
            Run({"-add_action", "-type", form, "-value", Reports(form)});
        }
        if (smtp) {
            Run({"-setup_smtp_server", "-smtp_server", "127.0.0.1", "-smtp_port", std::to_string(smtp->Port()),
                 "-smtp_login", "0", "-smtp_source_address", "korvell@example.test"});
            for (const char* form : {"EMAIL-TEXT", "EMAIL-HTML"})
                Run({"-add_action", "-type", form, "-value", "admin@example.test"});
        }
        Run({"-learn", "Tree"}, {}, "Yes\n");
    }

    std::string Reports(const std::string& form) const { return m_server.File("reports/" + form); }

    // The one report file of a form, once written; PDF as pdftotext reads it.
    std::string ReportOf(const std::string& form) {
        std::string path;
        EXPECT_TRUE(KorvelldProcess::WaitFor(
            [&] {
                // Written to a ".part" file first, then renamed.
                for (const auto& entry : fs::directory_iterator(Reports(form)))
                    if (entry.path().filename().string().rfind("Korvell Report ", 0) == 0 &&
                        entry.path().extension() != ".part")
                        path = entry.path();
                return !path.empty();
            },
            10000))
            << form << "\n"
            << m_server.Log();
        if (path.empty()) return "";
        if (form == "REPORT-PDF") return CommandOutput("pdftotext -raw " + Quoted(path) + " -");
        return ReadFile(path);
    }

    // The server's web view of the monitor's last task.
    std::string WebReportView() {
        WebConsole web(m_server.WebPort());
        EXPECT_NE(web.Login(), "");
        return web.GetWithSid("/monitor?mid=" + std::to_string(m_monitorId)).Body();
    }

    // The e-mails of the verify, by content type ("text/plain", "text/html").
    static std::map<std::string, std::string> Mails(const SmtpTestServer& smtp) {
        std::map<std::string, std::string> bodies;
        EXPECT_TRUE(KorvelldProcess::WaitFor([&] { return smtp.Messages().size() >= 2; }, 10000));
        for (const SmtpTestMessage& m : smtp.Messages()) bodies[m.type.substr(0, m.type.find(';'))] = m.body;
        return bodies;
    }

    // What each form shows of the last verify: the report files, both
    // e-mails and the web report view.
    std::map<std::string, std::string> EveryForm(const SmtpTestServer& smtp) {
        std::map<std::string, std::string> shown;
        for (const std::string& form : ReportForms()) shown[form] = ReportOf(form);
        std::map<std::string, std::string> mails = Mails(smtp);
        EXPECT_EQ(mails.size(), 2u);
        shown["EMAIL-TEXT"] = mails["text/plain"];
        shown["EMAIL-HTML"] = mails["text/html"];
        shown["web report view"] = WebReportView();
        for (const char* markup : {"REPORT-HTML", "EMAIL-HTML", "web report view"})
            shown[markup] = WithoutBlankMarkup(shown[markup]);
        return shown;
    }

    // New files of the given names in a learned folder: the PDF report of
    // the verify shows each name as given, and never U+FFFD.
    struct ShownName {
        std::string name, shown;
    };
    void ExpectPdfShows(const std::string& folder, const std::vector<ShownName>& names) {
        WriteFile(folder + "/kept", "kept");
        StartAndLearn(folder, 0xFFFFFFFFu);
        for (const ShownName& n : names) WriteFile(folder + "/" + n.name, "new");
        Run({"-verify", "Tree"}, {std::to_string(names.size()) + " Changes Detected:"});
        const std::string pdf = ReportOf("REPORT-PDF");
        for (const ShownName& n : names)
            EXPECT_NE(NoBlanks(pdf).find(NoBlanks(folder + "/" + n.shown)), std::string::npos) << n.shown << "\n"
                                                                                               << pdf;
        EXPECT_EQ(pdf.find("\xEF\xBF\xBD"), std::string::npos) << pdf;
    }

    uint32_t m_monitorId = 0;
};

}  // namespace

// After setcap the readable value names the capabilities as getcap does, and
// no form cuts the part in which the learned and the current value differ.
TEST_F(ReportedValuesTest, ACapabilityChangeReadsWholeInEveryReportForm) {
    if (geteuid() != 0) GTEST_SKIP() << "runs as root only: it sets capabilities";
    if (access("/usr/sbin/setcap", X_OK) != 0) GTEST_SKIP() << "setcap is not installed (libcap2-bin)";
    SmtpTestServer smtp;
    ASSERT_TRUE(smtp.Start()) << smtp.Error();
    const std::string ping = Host("srv/app/bin/ping");
    WriteFile(ping, "#!/bin/sh\n");
    ASSERT_EQ(0, chmod(ping.c_str(), 0755));
    StartAndLearn(Host("srv/app"), 0xFFFFFFFFu & ~KVL_CHANGE_CREATION_DATE, &smtp);
    ASSERT_EQ(0, system(("/usr/sbin/setcap cap_net_raw+ep " + Quoted(ping)).c_str()));
    ASSERT_EQ(CommandOutput("/usr/sbin/getcap " + Quoted(ping)), ping + " cap_net_raw=ep\n");
    Run({"-verify", "Tree"}, {"1 Change Detected:", ChangeLine("File Attributes Changed", ping)});

    const std::string learned = "rwxr-xr-x 0755 (", now = "rwxr-xr-x 0755 +caps=cap_net_raw=ep (";
    std::map<std::string, std::string> shown = EveryForm(smtp);
    for (const auto& [form, text] : shown) {
        SCOPED_TRACE(form);
        const std::string flat = NoBlanks(text);
        EXPECT_NE(flat.find(NoBlanks(learned)), std::string::npos) << text;
        EXPECT_NE(flat.find(NoBlanks(now)), std::string::npos) << text;
        EXPECT_EQ(text.find("..."), std::string::npos) << text;
    }
}

// A capability set learned as a fingerprint (as state files kept it before)
// verifies clean, and a real change after it is reported.
TEST_F(ReportedValuesTest, CapabilitiesLearnedAsAFingerprintVerifyClean) {
    if (geteuid() != 0) GTEST_SKIP() << "runs as root only: it sets capabilities";
    if (access("/usr/sbin/setcap", X_OK) != 0) GTEST_SKIP() << "setcap is not installed (libcap2-bin)";
    const std::string ping = Host("srv/app/bin/ping");
    WriteFile(ping, "#!/bin/sh\n");
    ASSERT_EQ(0, chmod(ping.c_str(), 0755));
    ASSERT_EQ(0, system(("/usr/sbin/setcap cap_net_raw+ep " + Quoted(ping)).c_str()));
    StartAndLearn(Host("srv/app"), 0xFFFFFFFFu & ~KVL_CHANGE_CREATION_DATE);
    std::string state;
    for (const auto& entry : fs::recursive_directory_iterator(m_server.Root()))
        if (entry.path().extension() == ".bin" && entry.path().filename().string().size() == 10) state = entry.path();
    ASSERT_FALSE(state.empty());
    // The fingerprint: the first 8 bytes of the SHA-256 of the value, in hex.
    std::string value(256, '\0');
    const ssize_t len = lgetxattr(ping.c_str(), "security.capability", value.data(), value.size());
    ASSERT_GT(len, 0);
    value.resize(static_cast<size_t>(len));
    unsigned char sum[ZOR_DIGEST_MAX_LENGTH];
    ZOR_Digest digest(ZOR_DIGEST_SHA256);
    ASSERT_TRUE(digest.Update(value.data(), value.size()) && digest.Final(sum, sizeof sum));
    char fingerprint[17];
    for (int i = 0; i < 8; ++i) snprintf(fingerprint + 2 * i, 3, "%02X", sum[i]);
    std::string text = ReadFile(state);
    std::string hex;
    for (unsigned char c : value) {
        char two[3];
        snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    const size_t at = text.find(",caps=" + hex);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 6 + hex.size(), std::string(",caps=") + fingerprint);
    WriteFile(state, text);
    Run({"-verify", "Tree"}, {"No Changes Detected"});

    ASSERT_EQ(0, system(("/usr/sbin/setcap cap_net_admin+ep " + Quoted(ping)).c_str()));
    Run({"-verify", "Tree"}, {"1 Change Detected:", ChangeLine("File Attributes Changed", ping)});
    const std::string report = ReportOf("REPORT-TEXT");
    EXPECT_NE(report.find("VAL: rwxr-xr-x 0755 +caps=cap_net_admin=ep ("), std::string::npos) << report;
}

// Names with a line break, with the two characters "\n", with bytes that
// are not UTF-8, and one that would forge a change line: each form writes
// each of them apart from the others, and on the line of its own change.
TEST_F(ReportedValuesTest, NamesThatDifferReadApartAndNeverMakeALineOfTheirOwn) {
    SmtpTestServer smtp;
    ASSERT_TRUE(smtp.Start()) << smtp.Error();
    const std::string folder = Host("srv/names");
    WriteFile(folder + "/kept", "kept");
    StartAndLearn(folder, 0xFFFFFFFFu, &smtp);
    const std::string forged = "Tree\tFile Contents Changed\tsudo";
    const std::vector<std::string> names = {"a\nb", "a\\nb", "bad\xFE", "bad\xFF", "z\n" + forged};
    for (const std::string& name : names) WriteFile(folder + "/" + name, "new");
    KorvellCliResult verify = Run({"-verify", "Tree"}, {"5 Changes Detected:"});

    std::map<std::string, std::string> shown = EveryForm(smtp);
    shown["client"] = verify.output;
    for (const auto& [form, text] : shown) {
        SCOPED_TRACE(form);
        const bool markup = form.find("HTML") != std::string::npos || form == "web report view";
        for (const std::string& name : names) {
            const std::string path = folder + "/" + name;
            // A CSV field quotes its line breaks: they are kept; everything else as in the other forms.
            std::string expected = form == "REPORT-CSV" ? ZOR_VisibleText(path) : ZOR_OneLine(path);
            if (markup) expected = ZOR_HttpEscape::Html(expected);
            if (form == "REPORT-XML") expected = ZOR_HttpEscape::Xml(expected);
            if (form == "REPORT-PDF") {
                EXPECT_NE(NoBlanks(text).find(NoBlanks(expected)), std::string::npos) << expected << "\n" << text;
                continue;
            }
            EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
        }
        EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << "a byte made U+FFFD\n" << text;
        if (form == "REPORT-CSV") {
            // Its line break stays inside the quoted field: a CSV reader takes it as one name.
            EXPECT_NE(text.find("\"" + ZOR_VisibleText(folder + "/z\n" + forged) + "\""), std::string::npos) << text;
            continue;
        }
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            EXPECT_NE(line.rfind(forged, 0), 0u) << "a name made a line of its own\n" << text;
    }
}

// New files named "plain.txt" and a character that shows nothing or looks
// like a blank, the first and the last of each class: the client, the text,
// HTML and XML report write each one escaped, never as it is.
TEST_F(ReportedValuesTest, NamesWithCharactersThatShowNothingReadEscaped) {
    const std::string folder = Host("srv/hidden");
    WriteFile(folder + "/kept", "kept");
    StartAndLearn(folder, 0xFFFFFFFFu);
    std::set<char32_t> hidden;
    for (const HiddenClass& c : kHiddenClasses) hidden.insert({c.first, c.last});
    for (char32_t c : hidden) WriteFile(folder + "/plain.txt" + Utf8Of(c), "new");
    KorvellCliResult verify = Run({"-verify", "Tree"}, {std::to_string(hidden.size()) + " Changes Detected:"});

    const std::map<std::string, std::string> shown = {{"client", verify.output},
                                                      {"REPORT-TEXT", ReportOf("REPORT-TEXT")},
                                                      {"REPORT-HTML", ReportOf("REPORT-HTML")},
                                                      {"REPORT-XML", ReportOf("REPORT-XML")}};
    for (const auto& [form, text] : shown) {
        for (char32_t c : hidden) {
            SCOPED_TRACE(form + " " + HexEscaped(Utf8Of(c)));
            const std::string escaped = folder + "/plain.txt" + HexEscaped(Utf8Of(c));
            const std::string written = form == "REPORT-HTML"  ? ZOR_HttpEscape::Html(escaped)
                                        : form == "REPORT-XML" ? ZOR_HttpEscape::Xml(escaped)
                                                               : escaped;
            EXPECT_NE(text.find(written), std::string::npos) << text;
            EXPECT_EQ(text.find(folder + "/plain.txt" + Utf8Of(c)), std::string::npos) << text;
        }
    }
}

// New files "end", "end " and "end\x20": in the line forms, where a name
// ends its line (the client, the text report, the text e-mail), the blank
// that ends a name shows as its escape, and the three read apart.
TEST_F(ReportedValuesTest, ABlankThatEndsANameShowsInTheLineForms) {
    SmtpTestServer smtp;
    ASSERT_TRUE(smtp.Start()) << smtp.Error();
    const std::string folder = Host("srv/blanks");
    WriteFile(folder + "/kept", "kept");
    StartAndLearn(folder, 0xFFFFFFFFu, &smtp);
    for (const char* name : {"end", "end ", "end\\x20"}) WriteFile(folder + "/" + name, "new");
    KorvellCliResult verify = Run({"-verify", "Tree"}, {"3 Changes Detected:"});

    const std::map<std::string, std::string> shown = {
        {"client", verify.output}, {"REPORT-TEXT", ReportOf("REPORT-TEXT")}, {"EMAIL-TEXT", Mails(smtp)["text/plain"]}};
    for (const auto& [form, text] : shown) {
        SCOPED_TRACE(form);
        std::map<std::string, int> ends;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t at = line.rfind(folder + "/end");
            if (at != std::string::npos) ++ends[line.substr(at + folder.size() + 1)];
        }
        const std::map<std::string, int> expected = {{"end", 1}, {"end\\x20", 1}, {"end\\\\x20", 1}};
        EXPECT_EQ(ends, expected) << text;
    }
    // The page forms show the same escape: the HTML and PDF reports and the web report view.
    const std::map<std::string, std::string> pages = {{"REPORT-HTML", ReportOf("REPORT-HTML")},
                                                      {"REPORT-PDF", NoBlanks(ReportOf("REPORT-PDF"))},
                                                      {"web report view", WebReportView()}};
    for (const auto& [form, text] : pages) {
        for (const char* reads : {"/end\\x20", "/end\\\\x20"}) {
            const std::string name = form == "REPORT-PDF" ? NoBlanks(folder + reads) : folder + reads;
            EXPECT_NE(text.find(name), std::string::npos) << form << " " << reads << "\n" << text;
        }
    }
}

// A file put in another's place with its contents, mode, times and a forged
// creation-time attribute: where the file system keeps birth times, the
// creation time is the birth time, and the change is reported.
TEST_F(ReportedValuesTest, AReplacedFileWithAForgedCreationAttributeIsReported) {
    const std::string tool = Host("srv/bin/tool");
    WriteFile(tool, "#!/bin/sh\necho tool\n");
    ASSERT_EQ(0, chmod(tool.c_str(), 0755));
    const time_t born = BirthTimeOf(tool);
    if (!born) GTEST_SKIP() << "this file system keeps no birth times: the attribute is all there is";
    StartAndLearn(Host("srv/bin"), 0xFFFFFFFFu);
    Run({"-verify", "Tree"}, {"No Changes Detected"});

    ASSERT_NE(RenewBirthTime(tool), 0);
    const std::string forged = std::to_string(static_cast<long long>(born));
    ASSERT_EQ(0, lsetxattr(tool.c_str(), "user.korvell.crtime", forged.data(), forged.size(), 0));
    Run({"-verify", "Tree"}, {"1 Change Detected:", ChangeLine("File Creation Date Changed", tool)});
}

// A link retargeted to a target of the same 301 bytes that differs only in
// its last one: every form shows both targets whole, so they read apart.
TEST_F(ReportedValuesTest, ALinkRetargetedPastByte255ReadsApartInEveryForm) {
    SmtpTestServer smtp;
    ASSERT_TRUE(smtp.Start()) << smtp.Error();
    const std::string folder = Host("srv/links");
    const std::string learned = "/opt/" + std::string(295, 'a') + "1", now = "/opt/" + std::string(295, 'a') + "2";
    ASSERT_EQ(learned.size(), 301u);
    fs::create_directories(folder);
    fs::create_symlink(learned, folder + "/current");
    StartAndLearn(folder, 0xFFFFFFFFu & ~(KVL_CHANGE_CREATION_DATE | KVL_CHANGE_MODIFICATION_DATE), &smtp);
    fs::remove(folder + "/current");
    fs::create_symlink(now, folder + "/current");
    Run({"-verify", "Tree"}, {"1 Change Detected:", ChangeLine("File Contents Changed", folder + "/current")});

    std::map<std::string, std::string> shown = EveryForm(smtp);
    for (const auto& [form, text] : shown) {
        SCOPED_TRACE(form);
        const std::string flat = NoBlanks(text);
        EXPECT_NE(flat.find(learned), std::string::npos) << text;
        EXPECT_NE(flat.find(now), std::string::npos) << text;
    }
}

// Two names that differ only in a character outside the Basic Multilingual
// Plane read apart in the PDF: each shows its escape, never U+FFFD.
TEST_F(ReportedValuesTest, NamesThatDifferOutsideTheBasicPlaneReadApartInThePdf) {
    ExpectPdfShows(Host("srv/faces"), {{"face-\xF0\x9F\x98\x80", "face-\\xF0\\x9F\\x98\\x80"},
                                       {"face-\xF0\x9F\x98\x81", "face-\\xF0\\x9F\\x98\\x81"}});
}

// A name that holds U+FFFD and one that holds a byte that is not UTF-8 read
// apart in the PDF: each shows its escape, and the PDF never shows U+FFFD.
TEST_F(ReportedValuesTest, ANameHoldingTheReplacementCharacterReadsAsItsEscapeInThePdf) {
    ExpectPdfShows(Host("srv/marks"), {{"mark-\xEF\xBF\xBD", "mark-\\xEF\\xBF\\xBD"}, {"mark-\xFF", "mark-\\xFF"}});
}
