// Names in the messages of a real korvelld on 127.0.0.1, its korvell client
// and its web console: a name that holds every class of characters that show
// nothing or look like a blank, a backslash escape and a blank at its end is
// escaped once wherever it enters a line or a page, and reads apart from the
// name that is its escape spelled out.
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "browser/WebConsole.h"
#include "config/ZOR_ConfigObj.h"
#include "data/HiddenCharacters.h"
#include "http/ZOR_HttpEscape.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "programs/ConnectedServerTest.h"
#include "programs/KorvellClientSandbox.h"
#include "text/ZOR_OneLine.h"
#include "text/ZOR_ShortName.h"
#include "text/ZOR_ShownName.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Monitor names (a name holds no control character): each holds a share of
// the hidden classes, a backslash escape and ends in a blank; each is
// followed by the name that spells out its escape.
std::vector<std::string> Names() {
    std::vector<std::string> names;
    const size_t classes = sizeof kHiddenClasses / sizeof kHiddenClasses[0];
    for (size_t from = 0; from < classes; from += 6) {
        std::string name = "m" + std::to_string(from);
        for (size_t i = from; i < classes && i < from + 6; ++i) name += Utf8Of(kHiddenClasses[i].first);
        name += "\\n ";
        names.push_back(name);
        names.push_back(ZOR_ShownName(name));
    }
    names.push_back("end");
    names.push_back("end ");
    return names;
}

class MessageNamesTest : public ConnectedServerTest {
protected:
    void Prepare() override { ASSERT_TRUE(sandbox.Prepare()); }

    Owned FimObject() {
        ZOR_KvlMonitorFim fim;
        fim.SetFileTypesMode(1);
        fim.AddDir(server.HostRoot().c_str());
        Owned obj(new ZOR_ConfigObj("MonitorObj"));
        fim.Serialize(obj.get());
        return obj;
    }

    KorvellClientSandbox sandbox{&server};
};

TEST_F(MessageNamesTest, ANameIsEscapedOnceInEveryMessageAndReadsApartFromItsEscape) {
    const std::vector<std::string> names = Names();
    std::set<std::string> shown;
    for (const std::string& name : names) ASSERT_TRUE(shown.insert(ZOR_ShownName(name)).second) << name;
    std::vector<uint32_t> ids;
    for (const std::string& name : names) {
        uint32_t id = 0;
        ASSERT_TRUE(client->AddMonitorObj(name.c_str(), FimObject().get(), &id)) << server.NewLog();
        ids.push_back(id);
    }
    // A periodic job of the first monitor: the monitor list names it too.
    const std::string job = "J\xE2\x80\xAE";
    ASSERT_EQ(sandbox.Run({"-add_periodic_job", job}).exitCode, 0);
    ASSERT_EQ(sandbox.Run({"-periodic_job_add_monitor", job, "-monitor", names[0]}).exitCode, 0);
    // A job a client names: the jobs page shows its title.
    uint32_t jobId = 0;
    ASSERT_TRUE(client->CreateJob(1, job.c_str(), "Verification", &jobId)) << server.NewLog();
    WebConsole web(server.WebPort());
    ASSERT_EQ(web.Login().size(), 32u);
    const std::string status = web.Get("/").Body();
    const std::string list = web.GetWithSid("/setup_monitors").Body();
    const std::string jobs = web.GetWithSid("/jobs").Body();
    EXPECT_TRUE(Contains(jobs, "<td>" + ZOR_HttpEscape::Html(ZOR_ShownName(job)) + "</td>")) << jobs;
    std::string log = server.NewLog();
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        const std::string s = ZOR_ShownName(name);
        SCOPED_TRACE(s);
        // The client's own lines, and a refusal the server gives it.
        KorvellCliResult disabled = sandbox.Run({"-disable_monitor", name});
        EXPECT_TRUE(Contains(disabled.output, "\n" + s + " - monitor disabled.\n")) << disabled.output;
        KorvellCliResult unknown = sandbox.Run({"-verify", name + "?"});
        EXPECT_TRUE(Contains(unknown.output, "Invalid monitor name - " + ZOR_ShownName(name + "?") + "\n"))
            << unknown.output;
        ZOR_ConfigObj* none = nullptr;
        EXPECT_FALSE(client->GetMonitorObj((name + "?").c_str(), &none));
        delete none;
        EXPECT_TRUE(Contains(client->GetRefusalReason(), "Invalid monitor name - " + ZOR_ShownName(name + "?")))
            << client->GetRefusalReason();
        // The server's log, written by the agent and by a refusal.
        log += server.NewLog();
        EXPECT_TRUE(Contains(log, "Add monitor - " + s + "\n")) << log;
        EXPECT_TRUE(Contains(log, "GetMonitor: Invalid monitor name - " + ZOR_ShownName(name + "?") + "\n")) << log;
        // The pages: the public status, the monitor list, a monitor's details.
        const std::string html = ZOR_HttpEscape::Html(s);
        // The lists show a name shortened to 32 characters, then escaped.
        const std::string listed = ">" + ZOR_HttpEscape::Html(ZOR_ShownName(ZOR_BuildShortName(name, 32))) + "<";
        EXPECT_TRUE(Contains(status, listed)) << status;
        EXPECT_TRUE(Contains(list, listed)) << list;
        const std::string details = web.GetWithSid("/monitor_details?mid=" + std::to_string(ids[i])).Body();
        EXPECT_TRUE(Contains(details, ">" + html + " - Monitor Details<")) << details;
    }
    EXPECT_TRUE(Contains(list, ">" + ZOR_HttpEscape::Html(ZOR_ShownName(job)) + " (Disabled)<")) << list;
    // Nothing raw: every line of the log and of the client reads as its own guard leaves it.
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(ZOR_LineSafe(line), line);
    for (const std::string& page : {status, list, jobs})
        for (const HiddenClass& row : kHiddenClasses) EXPECT_FALSE(Contains(page, Utf8Of(row.first))) << row.what;
}

}  // namespace
