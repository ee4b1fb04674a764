// Every stored name and value hostile, once through the walks of the other
// tests: the client's commands and refusals (EveryClientCommandTest's
// cases), an action of every kind after a verify and a periodic job's run,
// and the web console's pages (WebPagesTableTest's walk). The monitors, the
// job, the folders, the files, the actions' values, the SMTP fields and the
// registry key each hold a marker; then every byte the programs gave (the
// client's output, the server log, the system log, the pages and their
// headers, the report files, the e-mails) is scanned for a raw piece of it.
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>
#include "browser/WebPageWalk.h"
#include "data/ClientCommandCases.h"
#include "data/HiddenCharacters.h"
#include "hostroot/TestFiles.h"
#include "model/ZOR_KvlActionKinds.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "peers/SmtpTestServer.h"
#include "peers/SyslogTestSocket.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"
#include "report/ZOR_KvlReportFormats.h"

namespace fs = std::filesystem;

namespace {

// Each hostile piece of the marker follows an ASCII tag. Every escape puts
// its backslash between the tag and the piece, so a piece found right after
// its tag went out raw.
struct HostilePiece {
    const char* tag;
    const char* raw;
    const char* what;
};
const HostilePiece kPieces[] = {
    {"QZ1", "\xE2\x80\x8B", "a raw zero width space"},
    {"QZ2", "\xE2\x80\xAE", "a raw right-to-left override"},
    {"QZ3", "\\x4", "a backslash not escaped"},
    {"QZ4", "\n", "a raw line break"},
    {"QZ5", "\x1B", "a raw ESC"},
};
// The whole marker, and the part a stored name or folder holds (one without
// control characters).
const std::string kLineMarker = "QZ1\xE2\x80\x8BQZ2\xE2\x80\xAEQZ3\\x41";
const std::string kMarker = kLineMarker + "QZ4\nQZ5\x1Bz";

const std::string kMonitorExport = "files.xml";  // of the client's cases
const std::string kMonitor = "Files " + kLineMarker;
const std::string kKeys = "Keys " + kLineMarker;
const std::string kQuiet = "Quiet " + kLineMarker;  // learned, never verified
const std::string kJob = "Nightly " + kLineMarker;

// The machine forms that keep a name byte for byte: a CSV file's quotes
// keep its line breaks, a form field's value is what the form saves again.
enum class Form { Lines, Csv, WebPage };

// What of the marker went out raw in text, one line each.
std::vector<std::string> RawPieces(std::string text, Form form) {
    const bool csvLines = form == Form::Csv;
    if (form == Form::WebPage) {
        static const std::regex kValues(R"(value=(?:'[^']*'|"[^"]*"))");
        text = std::regex_replace(text, kValues, "value=''");
    }
    std::vector<std::string> found;
    for (const HostilePiece& piece : kPieces) {
        if (csvLines && std::string(piece.raw) == "\n") continue;
        const std::string raw = std::string(piece.tag) + piece.raw;
        const size_t at = text.find(raw);
        if (at == std::string::npos) continue;
        const size_t from = at > 60 ? at - 60 : 0;
        found.push_back(std::string(piece.what) + " in: " + HexEscaped(text.substr(from, at + 20 - from)));
    }
    return found;
}

std::string Quoted(const std::string& path) {
    std::string quoted = "'";
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string Percent(const std::string& text) {
    std::string out;
    char hex[4];
    for (unsigned char c : text) {
        snprintf(hex, sizeof hex, "%%%02X", c);
        out += hex;
    }
    return out;
}

class HostileNamesSweepTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_syslog.Ok());
        ASSERT_TRUE(m_server.Prepared());
        ASSERT_TRUE(m_client.Prepare());
        for (const std::string& folder : {Tree(), Out()}) fs::create_directories(folder);
        std::ofstream(Tree() + "/tool " + kMarker) << "#!/bin/sh\n";
        fs::permissions(Tree() + "/tool " + kMarker, fs::perms::owner_all);
        ASSERT_TRUE(m_smtp.Start()) << m_smtp.Error();
        ASSERT_TRUE(m_server.Start()) << m_server.NewLog();
    }

    std::string Tree() const { return m_server.File("tree " + kLineMarker); }
    std::string Out() const { return m_server.File("out " + kLineMarker); }

    // A hostile value for each of a case's plain ones.
    std::string Hostile(const std::string& arg) const {
        if (arg == "Files") return kMonitor;
        if (arg == "Nightly") return kJob;
        if (arg == "mailer") return "mailer " + kLineMarker;
        if (arg == "Nope") return "Nope " + kMarker;
        return FilledArg(arg, {{"{tree}", Tree()}, {"{out}", Out()}, {"{smtp}", std::to_string(m_smtp.Port())}});
    }

    void Run(const std::vector<std::string>& args, const std::string& input = "") {
        KorvellCliResult result = m_client.Run(args, input);
        m_outputs["korvell " + args[0]] += result.output;
    }
    void RunCases(const std::vector<CommandCase>& cases) {
        for (const CommandCase& c : cases) {
            std::vector<std::string> args = {"-" + c.command};
            for (const std::string& arg : c.args) args.push_back(Hostile(arg));
            Run(args, c.input);
        }
    }

    // A monitor of each kind the names reach, one never run and one only
    // learned, a periodic job, an action of every kind, and the e-mail
    // settings.
    void SetUpEverything() {
        auto client = m_server.Connect();
        ASSERT_TRUE(client);
        ZOR_KvlMonitorFim files;
        files.AddDir(Tree().c_str());
        files.SetFileTypesMode(1);
        files.SetEnabled(1);
        ASSERT_TRUE(client->AddMonitor(kMonitor.c_str(), &files, &m_fileMonitor));
        ASSERT_TRUE(client->AddMonitor(("Idle " + kLineMarker).c_str(), &files, &m_idleMonitor));
        ASSERT_TRUE(client->AddMonitor(kQuiet.c_str(), &files, &m_quietMonitor));
        ZOR_KvlMonitorReg keys;
        keys.AddKey(0, ("SOFTWARE\\Korvell " + kLineMarker).c_str());
        ASSERT_TRUE(client->AddMonitor(kKeys.c_str(), &keys, &m_keyMonitor));
        Run({"-add_periodic_job", kJob});
        Run({"-periodic_job_add_monitor", kJob, "-monitor", kMonitor});
        Run({"-setup_smtp_server", "-smtp_server", "127.0.0.1", "-smtp_port", std::to_string(m_smtp.Port()),
             "-smtp_user", "mailer " + kLineMarker, "-smtp_login", "0", "-smtp_source_address", "korvell@example.org"});
        for (const tagKVL_ACTION_KIND& kind : ZOR_KvlActionKinds::All()) {
            std::string value = "Event " + kLineMarker;
            if (ZOR_KvlReportFormats::FindByActionType(kind.type)) value = Out();
            if (kind.type == KVL_ACTION_EMAIL_HTML || kind.type == KVL_ACTION_EMAIL_TEXT) value = "admin@example.org";
            Run({"-add_action", "-type", kind.name, "-value", value});
        }
        // A report folder removed after its action was set up.
        const std::string gone = m_server.File("gone " + kLineMarker);
        fs::create_directories(gone);
        Run({"-add_action", "-type", "REPORT-TEXT", "-value", gone});
        fs::remove(gone);
    }

    // The last job's id of the web console's list.
    static std::string LastJob(const WebConsole& web) {
        static const std::regex kJobId(R"(<job [^>]*id='(\d+)')");
        std::string jobs = web.Get("/jobs_status").Body(), last;
        for (std::sregex_iterator it(jobs.begin(), jobs.end(), kJobId), end; it != end; ++it) last = (*it)[1].str();
        return last;
    }

    // The report files, PDF as pdftotext reads it; not the monitor's
    // export, which keeps its name byte for byte for the import.
    void KeepFiles(const std::string& folder) {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file() || entry.path().filename() == kMonitorExport) continue;
            const std::string path = entry.path().string();
            if (entry.path().extension() == ".pdf")
                m_outputs["file " + path] = CommandOutput("pdftotext " + Quoted(path) + " -");
            else m_outputs["file " + path] = ReadFile(path);
        }
    }

    void KeepMailsAndLogs() {
        int n = 0;
        for (const SmtpTestMessage& m : m_smtp.Messages())
            m_outputs["e-mail (" + m.type + ") " + std::to_string(++n)] = m.from + "\n" + m.to + "\n" + m.subject +
                                                                          "\n" + m.body;
        for (std::string line = m_syslog.Receive(200); !line.empty(); line = m_syslog.Receive(200))
            m_outputs["syslog"] += line + "\n";
        m_outputs["server log"] = m_server.Log();
    }

    SyslogTestSocket m_syslog;
    KorvelldProcess m_server;
    KorvellClientSandbox m_client{&m_server};
    SmtpTestServer m_smtp;
    std::map<std::string, std::string> m_outputs;  // by what gave it
    uint32_t m_fileMonitor = ZOR_INVALID_ID, m_keyMonitor = ZOR_INVALID_ID, m_idleMonitor = ZOR_INVALID_ID,
             m_quietMonitor = ZOR_INVALID_ID;
};

}  // namespace

TEST_F(HostileNamesSweepTest, NoOutputHoldsAHostileNameRaw) {
    RunCases(kClientCommandCases);
    RunCases(kClientCommandRefusals);
    Run({"-clear"}, "YES\n");  // what the refusals met or added
    SetUpEverything();
    Run({"-setup_smtp_server", "-smtp_server", "mail" + kLineMarker, "-smtp_login", "0", "-smtp_source_address",
         "korvell@example.org"});
    Run({"-setup_smtp_server", "-smtp_server", "127.0.0.1", "-smtp_port", std::to_string(m_smtp.Port()), "-smtp_user",
         "mailer " + kLineMarker, "-smtp_login", "0", "-smtp_source_address", "korvell@example.org"});

    // Learns, a change and a verify; then a run of the periodic job.
    for (const std::string& name : {kKeys, kQuiet}) Run({"-learn", name}, "YES\n");
    Run({"-learn", kMonitor}, "YES\n");
    std::ofstream(Tree() + "/tool " + kMarker) << "#!/bin/sh\nexit 1\n";
    std::ofstream(Tree() + "/new " + kMarker) << "new";
    Run({"-verify", kMonitor});
    WebConsole web{m_server.WebPort()};
    ASSERT_EQ(web.Login().size(), 32u);
    const std::string verifyJob = LastJob(web);
    Run({"-setup_periodic_job", kJob, "-time_units", "seconds", "-time_value", "2"});
    Run({"-enable_periodic_job", kJob});
    ASSERT_TRUE(KorvelldProcess::WaitFor([&] { return LastJob(web) != verifyJob; }, 30000)) << m_server.Log();
    Run({"-disable_periodic_job", kJob});
    const std::string periodicJob = LastJob(web);
    ASSERT_TRUE(KorvelldProcess::WaitFor(
        [&] {
            std::smatch counts;
            std::string jst = web.Get("/jst?jid=" + periodicJob).Body();
            return std::regex_search(jst, counts, std::regex(R"(ttasks='(\d+)' ctasks='(\d+)')")) &&
                   counts[1].str() == counts[2].str();
        },
        30000));
    // Both e-mails and the report files of each of the two jobs.
    m_smtp.WaitForMessages(4);
    EXPECT_TRUE(KorvelldProcess::WaitFor(
        [&] {
            std::map<std::string, int> files;
            for (const auto& entry : fs::directory_iterator(Out())) ++files[entry.path().extension().string()];
            for (const tagKVL_REPORT_FORMAT& format : ZOR_KvlReportFormats::All())
                if (format.actionName && files["." + std::string(format.extension)] < 2) return false;
            return true;
        },
        30000));

    WalkWebPages(web,
                 {"/status?sid=" + web.Sid(), "/job?sid=" + web.Sid() + "&jid=" + verifyJob,
                  "/job?sid=" + web.Sid() + "&jid=" + periodicJob,
                  "/monitor?sid=" + web.Sid() + "&mid=" + std::to_string(m_idleMonitor),
                  "/monitor_report?sid=" + web.Sid() + "&mid=" + std::to_string(m_keyMonitor),
                  "/monitor_report?sid=" + web.Sid() + "&mid=" + std::to_string(m_quietMonitor)},
                 [&](const std::string& url, const HttpTestAnswer& answer, const WebLinks&) {
                     m_outputs["web " + url] = answer.raw;
                 });
    // The exports of the monitor's last report and of a saved one, in every
    // format, and the files they link to.
    std::smatch saved;
    for (const auto& [what, text] : m_outputs)
        if (what.rfind("web ", 0) == 0 &&
            std::regex_search(text, saved, std::regex(R"(view_report\?sid=\w+&(?:amp;)?rid=(\d+))")))
            break;
    ASSERT_FALSE(saved.empty());
    const std::string rid = saved[1].str();
    for (const tagKVL_REPORT_FORMAT& format : ZOR_KvlReportFormats::All()) {
        if (!format.extension) continue;
        for (const std::string& page :
             {"/monitor_report?mid=" + std::to_string(m_fileMonitor), "/save_report?rid=" + rid}) {
            const std::string body = "report_format=" + std::to_string(format.outputType);
            HttpTestAnswer answer = web.PostWithSid(page, body);
            m_outputs["web POST " + page + " " + body] = answer.raw;
            std::smatch link;
            const std::string text = answer.Body();
            ASSERT_TRUE(std::regex_search(text, link, std::regex("href='(reports/[^']+)'"))) << text;
            const std::string href = std::regex_replace(link[1].str(), std::regex("&amp;"), "&");
            m_outputs["web /" + href] = web.Get("/" + href).raw;
        }
    }

    // Paths the pages do not link to: bad names of resources and reports.
    const std::string kept = "QZ1\xE2\x80\x8BQZ2\xE2\x80\xAEQZ4\nQZ5\x1Bz";  // a name the folders take
    for (const std::string& url : {"//" + kLineMarker, "/resources/" + kLineMarker, "/resources/" + Percent(kept),
                                   web.WithSid("/reports/" + kLineMarker), web.WithSid("/reports/" + Percent(kept))})
        m_outputs["web " + url] = web.Get(url).raw;
    KeepFiles(Out());
    KeepMailsAndLogs();

    ASSERT_FALSE(m_outputs["syslog"].empty());
    // The walks reached every kind of output with the names.
    std::vector<std::string> reached = {"syslog",          "server log",        "korvell -smtp_server",
                                        "korvell -verify", "web /view_report?", "web POST /monitor_report",
                                        "web /reports/"};
    for (const char* type : {"text/plain", "text/html"}) reached.push_back("e-mail (" + std::string(type));
    reached.push_back("web /monitor?sid=" + web.Sid() + "&mid=" + std::to_string(m_idleMonitor));
    for (uint32_t mid : {m_keyMonitor, m_quietMonitor})
        reached.push_back("web /monitor_report?sid=" + web.Sid() + "&mid=" + std::to_string(mid));
    for (const tagKVL_REPORT_FORMAT& format : ZOR_KvlReportFormats::All())
        if (format.actionName) reached.push_back("file ." + std::string(format.extension));
    for (const std::string& group : reached) {
        bool named = false;
        for (const auto& [what, text] : m_outputs) {
            const std::string kind = what.rfind("file ", 0) == 0 ? "file " + fs::path(what).extension().string() : what;
            named = named || (kind.rfind(group, 0) == 0 && text.find(kPieces[0].tag) != std::string::npos);
        }
        EXPECT_TRUE(named) << "no output of " << group << " holds a name";
    }
    for (const auto& [what, text] : m_outputs) {
        Form form = what.rfind("web ", 0) == 0 ? Form::WebPage : Form::Lines;
        if (what.find(".csv") != std::string::npos) form = Form::Csv;
        for (const std::string& raw : RawPieces(text, form)) ADD_FAILURE() << what << ": " << raw;
    }
}
