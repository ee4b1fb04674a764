// A file monitor's folders over every front end of a real korvelld on
// 127.0.0.1 (the korvell program, the command port, a whole configuration,
// the web console): a folder is stored in its normal form and once, a file
// monitor is never stored without a folder nor run as a clean empty one, and
// a copy starts not learned.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "browser/SettingsForms.h"
#include "browser/WebConsole.h"
#include "config/ZOR_ConfigObj.h"
#include "engine/ZOR_KvlTask.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/ConnectedServerTest.h"
#include "programs/KorvellClientSandbox.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Null goes through: a null object or a missing field gives null, so calls nest, as in
// Child(Child(Child(file, "MonitorList"), "Old"), "Inputs"), with one check at the end. The result
// belongs to the object it was read from: never delete it, nor use it after that object's owner is
// gone.
ZOR_ConfigObj* Child(ZOR_ConfigObj* obj, const char* name) {
    ZOR_ConfigObj* child = nullptr;
    return obj && obj->GetField(name, &child) ? child : nullptr;
}

// For the value of one form field only. The "&" and "=" that join the fields are written by the
// caller around it and must stay unencoded.
std::string E(const std::string& text) { return SettingsForm::Encode(text); }

// Each test gives folders through one front end and reads the stored monitor back over the command
// port, so every route is held to the same stored object and not to its own answer.
class MonitorFoldersTest : public ConnectedServerTest {
protected:
    // The tree is part of what the tests expect: dd and sub are the two folders, a.txt and b.txt
    // the two files, so a full learn counts "2 Dirs, 2 Files". A file added here changes that
    // count.
    void Prepare() override {
        namespace fs = std::filesystem;
        fs::create_directories(Dir() + "/sub");
        std::ofstream(Dir() + "/a.txt") << "a";
        std::ofstream(Dir() + "/sub/b.txt") << "b";
        ASSERT_TRUE(sandbox.Prepare());
    }

    // Already in the normal form, without a slash at its end, so the tests compare stored folders
    // with it as it is.
    std::string Dir() const { return server.HostRoot() + "/srv/dd"; }

    // A file monitor of every file in folders, as the command port takes it
    // whole: the folders as given, none normalised on the client's side.
    Owned FimObject(const std::vector<std::string>& folders) {
        // The folders do not go through AddDir: the monitor is serialized with none, then its
        // Inputs are filled by hand. A folder is a field whose name is the path and whose value is
        // "1".
        ZOR_KvlMonitorFim fim;
        fim.SetFileTypesMode(1);
        fim.SetEnabled(1);
        Owned obj(new ZOR_ConfigObj("MonitorObj"));
        fim.Serialize(obj.get());
        // Used unchecked: this relies on Serialize writing an Inputs object even for a monitor
        // that has no folder.
        ZOR_ConfigObj* inputs = Child(obj.get(), "Inputs");
        inputs->Clear();
        for (const std::string& f : folders) inputs->AddField(f.c_str(), "1");
        return obj;
    }

    // A monitor that can't be read is recorded as a test failure and gives an empty owner. The
    // test goes on, so callers check the result before they use it.
    Owned Monitor(const char* name) {
        ZOR_ConfigObj* raw = nullptr;
        EXPECT_TRUE(client->GetMonitorObj(name, &raw)) << name;
        return Owned(raw);
    }

    // The folders in stored order, exactly as spelled in the field names. A monitor without Inputs
    // gives the same empty list as one whose Inputs hold nothing.
    std::vector<std::string> Folders(const char* name) {
        std::vector<std::string> folders;
        Owned obj = Monitor(name);
        ZOR_ConfigObj* inputs = obj ? Child(obj.get(), "Inputs") : nullptr;
        if (!inputs) return folders;
        for (ZOR_Field* f = inputs->GetFieldList()->GetHead(); f; f = f->next) folders.push_back(f->GetName());
        return folders;
    }

    // A field that is missing and one that holds an empty text both give "", so a comparison with
    // "" accepts either.
    std::string Field(const char* name, const char* field) {
        Owned obj = Monitor(name);
        std::string value;
        if (obj) obj->GetField(field, &value);
        return value;
    }

    uint32_t MonitorId(const char* name) {
        Owned obj = Monitor(name);
        uint32_t id = ZOR_INVALID_ID;
        if (obj) obj->GetField("Id", &id);
        return id;
    }

    // Must run before the first use of web, and again after the server is restarted, as the new
    // console logs in afresh. It returns what the login gave; the tests take 32 characters as a
    // session.
    std::string WebSession() {
        web = std::make_unique<WebConsole>(server.WebPort());
        return web->Login();
    }

    KorvellClientSandbox sandbox{&server};
    std::unique_ptr<WebConsole> web;
};

// ---------------------------------------------------------------- one folder, one form

struct FolderCase {
    const char* title;
    // Returns nothing, so that a step may use ASSERT macros. A failed ASSERT leaves only the step:
    // the loop that called it still makes its own checks and goes on to the next case.
    std::function<void(const char* name)> give;
};

TEST_F(MonitorFoldersTest, AFolderIsStoredInItsNormalFormAndOnceOnEveryFrontEnd) {
    ASSERT_EQ(WebSession().size(), 32u);
    const std::string d = Dir();
    // Six spellings of one folder. With d as /r/srv/dd they are /r/srv/dd, /r/srv/dd/,
    // /r/srv/dd//, /r/srv/dd/./, //r/srv/dd and /r/srv/dd/. and all must end as the first.
    const std::vector<std::string> spellings = {d, d + "/", d + "//", d + "/./", "/" + d, d + "/."};
    const FolderCase cases[] = {
        {"-import_monitor of a file that names it six ways",
         [&](const char* name) {
             std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fim name='") + name +
                               "'>\n\t<directories>";
             for (const std::string& s : spellings) xml += "<directory>" + s + "</directory>";
             xml += "</directories>\n\t<flags>3</flags>\n\t<signature>SHA256</signature>\n</fim>\n";
             const std::string file = server.File("import.xml");
             std::ofstream(file) << xml;
             KorvellCliResult run = sandbox.Run({"-import_monitor", file});
             EXPECT_EQ(run.exitCode, 0) << run.output;
         }},
        {"-add_monitor with a trailing slash",
         [&](const char* name) {
             // One folder is given here, so a single spelling joins both forms: a doubled slash
             // and a "." part at the end.
             KorvellCliResult run = sandbox.Run({"-add_monitor", name, "-type", "FIM", "-dir", d + "//./"});
             EXPECT_EQ(run.exitCode, 0) << run.output;
         }},
        {"AddMonitorObj as the frames carry it",
         [&](const char* name) {
             uint32_t id = 0;
             EXPECT_TRUE(client->AddMonitorObj(name, FimObject(spellings).get(), &id)) << server.NewLog();
         }},
        {"SetMonitorObj over a monitor of the folder",
         [&](const char* name) {
             uint32_t id = 0;
             // The monitor is first stored with the plain folder, so that the six spellings arrive
             // as a replacement. This checks that setting a monitor normalises as adding one does.
             ASSERT_TRUE(client->AddMonitorObj(name, FimObject({d}).get(), &id));
             EXPECT_TRUE(client->SetMonitorObj(name, FimObject(spellings).get())) << server.NewLog();
         }},
        {"a whole configuration",
         [&](const char* name) {
             uint32_t id = 0;
             ASSERT_TRUE(client->AddMonitorObj(name, FimObject({d}).get(), &id));
             Owned user = UserConfig();
             // These Inputs already hold d. The spellings come beside it, the first of them
             // identical to it, so the server has to merge them with a stored folder as well as
             // with each other.
             ZOR_ConfigObj* inputs = Child(Child(Child(user.get(), "MonitorList"), name), "Inputs");
             ASSERT_TRUE(inputs);
             for (const std::string& s : spellings) inputs->AddField(s.c_str(), "1");
             EXPECT_TRUE(client->SetUserConfig(user.get())) << server.NewLog();
         }},
        {"the web form",
         [&](const char* name) {
             uint32_t id = 0;
             ASSERT_TRUE(client->AddMonitorObj(name, FimObject({d}).get(), &id));
             std::string list;
             // The form takes all folders in one field, separated by ";". The joined list is
             // encoded as a whole below.
             for (const std::string& s : spellings) list += (list.empty() ? "" : ";") + s;
             std::string page = web->PostWithSid("/setup_monitor?mid=" + std::to_string(id),
                                                 "menable=1&mftypes=1&mdirs=" + E(list))
                                    .Body();
             // The script that leads the browser on is taken as the sign of a saved form; a
             // refused form comes back with its reason instead.
             EXPECT_TRUE(Contains(page, "window.location")) << page;
         }},
    };
    int n = 0;
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.title);
        // The names follow the order of the cases: "Files 1" is the import and "Files 3" the
        // AddMonitorObj case, which is learned below. A case put in before it shifts that number.
        const std::string name = "Files " + std::to_string(++n);
        c.give(name.c_str());
        // Comparing the whole list checks both rules at once: a second spelling left over makes it
        // longer, and a wrong form makes its one entry differ.
        EXPECT_EQ(Folders(name.c_str()), std::vector<std::string>{d});
    }
    // Watched once: the learn counts the folder and its subfolder once each,
    // and a deleted file is reported once.
    ASSERT_EQ(RunTask("Files 3", KVL_TASK_LEARN), 1u) << server.NewLog();
    // rfind with position 0 finds the text only at the very start, so the status may go on after
    // the counts.
    EXPECT_EQ(Field("Files 3", "UpdateStatus").rfind("2 Dirs, 2 Files", 0), 0u) << Field("Files 3", "UpdateStatus");
    std::filesystem::remove(d + "/sub/b.txt");
    KorvellCliResult verify = sandbox.Run({"-verify", "Files 3"});
    EXPECT_TRUE(Contains(verify.output, "1 Change Detected")) << verify.output;
    EXPECT_TRUE(Contains(verify.output, "/srv/dd/sub/b.txt")) << verify.output;
}

TEST_F(MonitorFoldersTest, TheRootStaysTheRootAndDotDotIsRefused) {
    // Taking the slashes off the end must stop at the last one, or "//" would become an empty
    // path. The monitor is only stored, never learned, so the test does not walk the whole file
    // system.
    KorvellCliResult root = sandbox.Run({"-add_monitor", "Root", "-type", "FIM", "-dir", "//"});
    ASSERT_EQ(root.exitCode, 0) << root.output;
    EXPECT_EQ(Folders("Root"), std::vector<std::string>{"/"});

    // ".." is not taken back (through a link it names another folder): it is refused.
    const std::string up = Dir() + "/sub/..";
    KorvellCliResult cli = sandbox.Run({"-add_monitor", "Up", "-type", "FIM", "-dir", up});
    EXPECT_EQ(cli.exitCode, 1) << cli.output;
    EXPECT_TRUE(Contains(cli.output, "Invalid directory - " + up)) << cli.output;
    uint32_t id = 0;
    // Sent past the korvell program, so the server has to refuse the folder itself and not lean on
    // a check made by its client.
    EXPECT_FALSE(client->AddMonitorObj("Up", FimObject({up}).get(), &id));
    EXPECT_TRUE(Contains(server.NewLog(), "AddMonitorObj: Invalid directory - " + up));
    // The status starts at 1, so the 0 expected below can only come from the answer. The call
    // itself succeeds for a name that does not exist; the status tells.
    uint32_t status = 1, type = 0, enabled = 0;
    ASSERT_TRUE(client->IsMonitorExists("Up", &status, &type, &enabled));
    EXPECT_EQ(status, 0u);
}

// ---------------------------------------------------------------- a folder stored by an older build

// An older build stored a folder as typed and learned it so: its state names
// "<typed>" and "<typed without its last "/">/sub". Saved again through a
// front end, the monitor takes the normal form and still verifies clean.
TEST_F(MonitorFoldersTest, AFolderStoredInAnOlderFormVerifiesAfterItIsSavedAgain) {
    namespace fs = std::filesystem;
    const std::string d = Dir();
    // Two oddities in one path: a doubled slash in the middle and "/./" at the end. Without its
    // last slash it ends in "/srv//dd/.", so the subfolder reads "/srv//dd/./sub" in the state.
    const std::string typed = server.HostRoot() + "/srv//dd/./";
    uint32_t id = 0;
    ASSERT_TRUE(client->AddMonitorObj("Old", FimObject({d}).get(), &id));
    ASSERT_EQ(RunTask("Old", KVL_TASK_LEARN), 1u) << server.NewLog();
    // The configuration and the state are both changed on disk, so the server must be down: a
    // running one holds its own copy and saves it when it stops.
    Stop();
    EditConfigFile([&](ZOR_ConfigObj* file) {
        ZOR_ConfigObj* inputs = Child(Child(Child(file, "MonitorList"), "Old"), "Inputs");
        ASSERT_TRUE(inputs);
        inputs->Clear();
        inputs->AddField(typed.c_str(), "1");
    });
    char name[32];
    // The state file is named by the monitor's id, padded with zeros to six digits: id 7 gives
    // 000007.bin. It is searched for under the server's root, so the test does not depend on the
    // folder it lies in.
    snprintf(name, sizeof name, "%.6u.bin", id);
    std::string state;
    for (const auto& entry : fs::recursive_directory_iterator(server.Root()))
        if (entry.path().filename() == name) state = entry.path().string();
    ASSERT_FALSE(state.empty());
    std::string text;
    {
        std::ifstream in(state);
        for (std::string line; std::getline(in, line);) {
            // A line that ends in a blank and d is the entry of the folder itself, and takes the
            // typed form whole, last slash included. Entries below the folder are handled by the
            // next loop.
            const std::string ends = " " + d;
            if (line.size() > ends.size() && line.compare(line.size() - ends.size(), ends.size(), ends) == 0)
                line.replace(line.size() - d.size(), d.size(), typed);
            // Here d is followed by a slash, so the typed form goes in without its own last one:
            // d/sub/b.txt becomes /srv//dd/./sub/b.txt under the root. The new text holds
            // "srv//dd" and not "srv/dd", so it is not found again and the loop ends.
            for (size_t at = line.find(d + "/"); at != std::string::npos; at = line.find(d + "/", at + 1))
                line.replace(at, d.size(), typed.substr(0, typed.size() - 1));
            text += line + "\n";
        }
    }
    // Proves that the rewrite took hold. If the state were laid out differently and nothing were
    // replaced, the verifies below would come out clean without testing anything.
    ASSERT_NE(text.find(typed.substr(0, typed.size() - 1) + "/sub"), std::string::npos) << text;
    std::ofstream(state, std::ios::trunc) << text;
    Start();
    ASSERT_EQ(WebSession().size(), 32u);

    const std::string xml = server.File("old.xml");
    // All three work on the same monitor in turn, with no learn between them, so each verify still
    // compares with the rewritten state. The first changes nothing: the load alone must give the
    // normal form.
    const FolderCase cases[] = {
        {"as stored", [](const char*) {}},
        {"its export imported again",
         [&](const char* monitor) {
             // The export carries the monitor's name, so the import goes over the existing monitor
             // and not into a new one.
             KorvellCliResult out = sandbox.Run({"-export_monitor", monitor, "-xml_file", xml});
             ASSERT_EQ(out.exitCode, 0) << out.output;
             KorvellCliResult in = sandbox.Run({"-import_monitor", xml});
             EXPECT_EQ(in.exitCode, 0) << in.output;
         }},
        {"its web form saved",
         [&](const char*) {
             std::string page = web->PostWithSid("/setup_monitor?mid=" + std::to_string(id),
                                                 "menable=1&mftypes=1&mdirs=" + E(typed))
                                    .Body();
             EXPECT_TRUE(Contains(page, "window.location")) << page;
         }},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.title);
        c.give("Old");
        EXPECT_EQ(Folders("Old"), std::vector<std::string>{d});
        KorvellCliResult verify = sandbox.Run({"-verify", "Old"});
        EXPECT_TRUE(Contains(verify.output, "No Changes Detected")) << verify.output << server.NewLog();
    }
    // Text streamed after a check is evaluated only when the check fails, so on a passing run none
    // of the NewLog calls above has taken lines away from this one.
    EXPECT_FALSE(Contains(server.NewLog(), "input directory mismatch"));
}

// ---------------------------------------------------------------- never without a folder

TEST_F(MonitorFoldersTest, TheWebFormNeverStoresAFileMonitorWithoutAFolder) {
    uint32_t id = 0;
    ASSERT_TRUE(client->AddMonitorObj("Files", FimObject({Dir()}).get(), &id));
    ASSERT_EQ(RunTask("Files", KVL_TASK_LEARN), 1u) << server.NewLog();
    ASSERT_EQ(WebSession().size(), 32u);
    // Taken before the refused save and compared as a whole after it, so that a refusal which
    // still stored part of the form would show.
    Owned before = UserConfig();
    std::string page = web->PostWithSid("/setup_monitor?mid=" + std::to_string(id), "menable=1&mdirs=").Body();
    EXPECT_TRUE(Contains(page, "A file monitor needs at least one folder.")) << page;
    EXPECT_TRUE(UserConfig()->IsEqual(before.get()));
    // So a learned file that is deleted is seen.
    std::filesystem::remove(Dir() + "/a.txt");
    KorvellCliResult verify = sandbox.Run({"-verify", "Files"});
    EXPECT_FALSE(Contains(verify.output, "No Changes Detected")) << verify.output;
    EXPECT_TRUE(Contains(verify.output, "a.txt")) << verify.output;
}

// The web console's add step makes an empty, disabled monitor that its form
// then fills: until it has a folder it is neither enabled nor run as clean.
TEST_F(MonitorFoldersTest, TheWebConsolesNewFileMonitorIsNeverRunAsACleanEmptyOne) {
    ASSERT_EQ(WebSession().size(), 32u);
    // The answer is not looked at; reading the monitor's id back shows that the add was taken.
    web->PostWithSid("/add_monitor", "monitor_type=0&monitor_name=Empty");
    const uint32_t id = MonitorId("Empty");
    ASSERT_NE(id, ZOR_INVALID_ID);
    EXPECT_EQ(Folders("Empty"), std::vector<std::string>{});

    std::string page = web->PostWithSid("/setup_monitor?mid=" + std::to_string(id),
                                        "menable=" + std::to_string(id) + "&mdirs=")
                           .Body();
    EXPECT_TRUE(Contains(page, "A file monitor needs at least one folder.")) << page;

    KorvellCliResult learn = sandbox.Run({"-learn", "Empty"}, "Yes\n");
    // "0 Dirs" is what a learn of nothing would report. Its absence from the output here, and of
    // any count from the stored status below, shows that the learn was refused and not run empty.
    EXPECT_NE(learn.exitCode, 0) << learn.output;
    EXPECT_FALSE(Contains(learn.output, "0 Dirs")) << learn.output;
    EXPECT_NE(RunTask("Empty", KVL_TASK_LEARN), 1u);
    EXPECT_FALSE(Contains(Field("Empty", "UpdateStatus"), "Dirs")) << Field("Empty", "UpdateStatus");
    KorvellCliResult verify = sandbox.Run({"-verify", "Empty"});
    EXPECT_NE(verify.exitCode, 0) << verify.output;
    EXPECT_FALSE(Contains(verify.output, "No Changes Detected")) << verify.output;
    EXPECT_TRUE(Contains(server.NewLog(), "Monitor Has No Directory"));

    // Its form, given a folder, makes it a monitor like any other.
    page = web->PostWithSid("/setup_monitor?mid=" + std::to_string(id),
                            "menable=" + std::to_string(id) + "&mftypes=1&mdirs=" + E(Dir()))
               .Body();
    EXPECT_TRUE(Contains(page, "window.location")) << page;
    EXPECT_EQ(RunTask("Empty", KVL_TASK_LEARN), 1u) << server.NewLog();
}

// One step on one route to the folderless monitor: whether it is taken, and
// the name and Enabled flag the monitor has after it ("" for deleted).
struct FolderlessCase {
    const char* title;
    std::function<bool()> step;
    bool taken;
    const char* name;
    uint32_t enabled;
};

// A file monitor the web console added without a folder (enabled in the
// stored file, as an older server let it be: the load disables it) is
// enabled or copied nowhere, and renamed, disabled and deleted everywhere.
TEST_F(MonitorFoldersTest, AFileMonitorWithoutAFolderIsNeverEnabledOrCopiedButRenamedDisabledAndDeleted) {
    ASSERT_EQ(WebSession().size(), 32u);
    web->PostWithSid("/add_monitor", "monitor_type=0&monitor_name=Empty");
    const uint32_t id = MonitorId("Empty");
    ASSERT_NE(id, ZOR_INVALID_ID);
    Stop();
    EditConfigFile([](ZOR_ConfigObj* file) {
        ZOR_ConfigObj* m = Child(Child(file, "MonitorList"), "Empty");
        // The old field is removed first so that Enabled stands once, with the new value. The
        // int32_t cast stores it as the number that is read back as int32_t later on.
        m->DeleteField("Enabled");
        m->AddField("Enabled", int32_t(1));
    });
    Start();
    EXPECT_TRUE(Contains(server.NewLog(), "File monitor Empty has no folder: it is disabled")) << server.Log();
    ASSERT_EQ(WebSession().size(), 32u);
    const std::string refusal = "A file monitor needs at least one folder.";
    // Kept outside the lambda so that the loop below can look at it. It stays empty for steps that
    // do not run the korvell program, and is cleared after each step.
    std::string output;
    auto cli = [&](std::vector<std::string> args) {
        KorvellCliResult run = sandbox.Run(args);
        output = run.output;
        return run.exitCode == 0;
    };
    // The whole configuration with the monitor's fields changed.
    auto whole = [&](const char* from, const char* to, int enabled) {
        // Starts from the configuration as the server has it now, so only the given monitor
        // differs. A monitor not found under the old name counts as not taken.
        Owned user = UserConfig();
        ZOR_ConfigObj* m = Child(Child(user.get(), "MonitorList"), from);
        if (!m) return false;
        // The name is held twice, as the name of the object in the list and in its Name field; a
        // rename has to change both. The Id stays, which lets the loop check that it is still the
        // same monitor.
        m->SetName(to);
        m->DeleteField("Name");
        m->AddField("Name", to);
        m->DeleteField("Enabled");
        m->AddField("Enabled", int32_t(enabled));
        return client->SetUserConfig(user.get()) != 0;
    };
    // Judged by the refusal text alone: any other page counts as taken. What the request did to
    // the monitor is checked in the loop.
    auto page = [&](const std::string& path) {
        std::string body = web->GetWithSid(path).Body();
        return !Contains(body, refusal);
    };
    const std::string monitorId = std::to_string(id);
    // The order matters, as each step finds the monitor as the last one left it: named Empty at
    // first, Waiting from the renaming configuration on, Empty again after the rename, and gone at
    // the end. The two enable-all steps are taken and yet leave it disabled.
    const FolderlessCase cases[] = {
        {"-enable_monitor",
         [&] {
             return cli({"-enable_monitor", "Empty"});
         },
         false, "Empty", 0},
        {"a copy", [&] { return client->CopyMonitor("Empty", "Copy") != 0; }, false, "Empty", 0},
        {"the web's enable", [&] { return page("/enable_monitor?mid=" + monitorId); }, false, "Empty", 0},
        {"a whole configuration renaming it", [&] { return whole("Empty", "Waiting", 0); }, true, "Waiting", 0},
        {"a whole configuration disabling it", [&] { return whole("Waiting", "Waiting", 0); }, true, "Waiting", 0},
        {"a whole configuration enabling it", [&] { return whole("Waiting", "Waiting", 1); }, false, "Waiting", 0},
        {"-enable_monitor when disabled",
         [&] {
             return cli({"-enable_monitor", "Waiting"});
         },
         false, "Waiting", 0},
        {"the web's enable all", [&] { return page("/enable_monitors"); }, true, "Waiting", 0},
        {"enable all", [&] { return client->EnableAllMonitors() != 0; }, true, "Waiting", 0},
        {"a rename", [&] { return client->RenameMonitor("Waiting", "Empty") != 0; }, true, "Empty", 0},
        {"-disable_monitor",
         [&] {
             return cli({"-disable_monitor", "Empty"});
         },
         true, "Empty", 0},
        {"-delete_monitor",
         [&] {
             return cli({"-delete_monitor", "Empty"});
         },
         true, "", 0},
    };
    for (const FolderlessCase& c : cases) {
        SCOPED_TRACE(c.title);
        const bool taken = c.step();
        // Read after every step, whether it was taken or not, so that a refusal found in it
        // belongs to this step and not to an earlier one.
        std::string log = server.NewLog();
        EXPECT_EQ(taken, c.taken) << log;
        if (!c.taken) {
            EXPECT_TRUE(Contains(log, refusal)) << log;
            // The korvell program says why.
            EXPECT_TRUE(output.empty() || Contains(output, refusal)) << output;
        }
        output.clear();
        uint32_t count = 0;
        ASSERT_TRUE(client->GetMonitorCount(&count));
        EXPECT_EQ(count, *c.name ? 1u : 0u) << "no copy is made, the delete is taken";
        if (!*c.name) continue;
        Owned m = Monitor(c.name);
        // Both start at values no case expects, so a monitor or field that can't be read fails the
        // checks instead of passing for a disabled one.
        uint32_t mid = ZOR_INVALID_ID;
        int32_t enabled = -1;
        if (m) m->GetField("Id", &mid);
        if (m) m->GetField("Enabled", &enabled);
        EXPECT_EQ(mid, id);
        EXPECT_EQ(enabled, static_cast<int32_t>(c.enabled));
    }
}

// ---------------------------------------------------------------- a copy

TEST_F(MonitorFoldersTest, ACopyStartsNotLearned) {
    uint32_t id = 0;
    ASSERT_TRUE(client->AddMonitorObj("Files", FimObject({Dir()}).get(), &id));
    ASSERT_EQ(RunTask("Files", KVL_TASK_LEARN), 1u) << server.NewLog();
    // The original must have a date to hand on, or the empty one of the copy would prove nothing.
    ASSERT_NE(Field("Files", "UpdateDate"), "");
    ASSERT_TRUE(client->CopyMonitor("Files", "Copy")) << server.NewLog();
    EXPECT_EQ(Field("Copy", "UpdateDate"), "");
    EXPECT_EQ(Field("Copy", "UpdateStatus"), "");
    ASSERT_EQ(WebSession().size(), 32u);
    std::string details = web->GetWithSid("/monitor_details?mid=" + std::to_string(MonitorId("Copy"))).Body();
    EXPECT_TRUE(Contains(details, "<tr><td>Update Date:</td><td></td></tr>")) << details;
    EXPECT_TRUE(Contains(details, "<tr><td>Update Status:</td><td></td></tr>")) << details;
    EXPECT_TRUE(Contains(details, "Last Task ID:</td><td style='padding-bottom: 8px;'>NA")) << details;
    // Learned on its own, it verifies clean; the original keeps its learn.
    EXPECT_EQ(RunTask("Copy", KVL_TASK_LEARN), 1u) << server.NewLog();
    // The copy has to verify against what it learned itself, under its own id.
    EXPECT_EQ(RunTask("Copy", KVL_TASK_VERIFY), 1u) << server.NewLog();
    EXPECT_NE(Field("Files", "UpdateDate"), "");
}

}  // namespace
