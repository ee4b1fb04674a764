// Classification: class groups and their paths and ids, modules in their
// file and XML forms, manual and automatic classification, and the module
// register with its import into the user's plug-in folder.
#include <gtest/gtest.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include "classify/ZOR_ClsClass.h"
#include "classify/ZOR_ClsClassGroup.h"
#include "classify/ZOR_ClsModule.h"
#include "classify/ZOR_ClsModuleList.h"
#include "config/ZOR_ConfigObj.h"
#include "harnesses/ReportCapture.h"
#include "hostroot/ScopedEnv.h"
#include "hostroot/ScopedTempDir.h"
#include "os/ZOR_Directory.h"
#include "rules/ZOR_SearchRuleClass.h"
#include "rules/ZOR_SearchRuleExt.h"
#include "scan/ZOR_FileTask.h"
#include "settings/ZOR_IxoConfig.h"
#include "settings/ZOR_IxoConfigUser.h"
#include "xml/ZOR_XmlExporter.h"

namespace {

// A module "Media" with classes by extension and groups Images/Photos and Video.
void BuildMedia(ZOR_ClsModule& m) {
    // The XML reader refuses a plugin without a version, so the callers that export this module
    // depend on both values being set.
    m.SetModuleName("Media");
    m.SetModuleVersion("1.0.0");
    struct Spec {
        const char* cls;
        const char* exts;
    };
    for (Spec s : {Spec{"JPEG Pictures", "JPG JPEG"}, Spec{"PNG Pictures", "PNG"}, Spec{"Movies", "MP4 MKV"}}) {
        ZOR_ClsClass* c = nullptr;
        ASSERT_TRUE(m.AddClass(s.cls, &c));
        ZOR_SearchRule* rule = nullptr;
        ASSERT_TRUE(c->GetRuleList()->AddRule(m.GetRuleFactory(), "EXTENSION", &rule));
        // The cast holds because the rule was just made as "EXTENSION". One rule takes several
        // extensions, separated by spaces.
        static_cast<ZOR_SearchRuleExt*>(rule)->SetExtData(s.exts);
    }
    ZOR_ClsClassGroup *images = nullptr, *photos = nullptr, *video = nullptr, *unknown = nullptr;
    ASSERT_TRUE(m.AddGroup("Images", &images));
    ASSERT_TRUE(images->AddGroup("Photos", &photos));
    ZOR_ClsClass* c = nullptr;
    m.GetClass("JPEG Pictures", &c);
    // The JPEG class goes into Photos alone, so Images can list it only by walking into its
    // subgroup.
    photos->AddClass(c);
    m.GetClass("PNG Pictures", &c);
    images->AddClass(c);
    ASSERT_TRUE(m.AddGroup("Video", &video));
    m.GetClass("Movies", &c);
    video->AddClass(c);
    // Left empty on purpose: files that no class claims get their class in here.
    ASSERT_TRUE(m.AddGroup("Unknown Files", &unknown));
}

ZOR_FileTask FileNamed(const std::string& path) {
    ZOR_FileTask t(1);
    // The extension is extracted last, after both names are set. The path need not exist for rules
    // that look at the name.
    t.SetFullName(path.c_str());
    t.SetFileName(std::filesystem::path(path).filename().c_str());
    t.ExtractFileExtension();
    return t;
}

std::vector<std::string> Names(const std::vector<ZOR_ClsClass*>& classes) {
    std::vector<std::string> out;
    // Keeps the order of the classes, so comparisons with the result check the order too.
    for (ZOR_ClsClass* c : classes) out.push_back(c->GetClassName());
    return out;
}

TEST(ClsClassGroup, TreeIdsPathsAndReferences) {
    ZOR_ClsModule m(nullptr);
    ZOR_ClsClassGroup *a = nullptr, *b = nullptr, *c = nullptr, *again = nullptr;
    ASSERT_TRUE(m.AddGroup("A", &a));
    ASSERT_TRUE(a->AddGroup("B", &b));
    ASSERT_TRUE(b->AddGroup("C", &c));
    ASSERT_TRUE(a->AddGroup("B", &again));
    EXPECT_EQ(b, again);  // the existing group, nothing made
    char buf[256];
    uint32_t len = 0;
    // The length is that of the path without its terminator, 6 for "/A/B/C".
    c->BuildFullPath(buf, sizeof buf, &len);
    EXPECT_STREQ("/A/B/C", buf);
    EXPECT_EQ(6u, len);
    c->BuildFullName(buf, sizeof buf, nullptr);
    // The same path with the byte 04 before each name, the form in which group paths are handed to
    // BuildClassList. The literal is split because A, B and C are hex digits: written in one
    // piece, "\x04A" would be read as a single escape.
    EXPECT_EQ(std::string("\x04"
                          "A\x04"
                          "B\x04"
                          "C"),
              buf);
    c->BuildFullFilePath(buf, sizeof buf, nullptr);
    EXPECT_STREQ("\\A\\B\\C", buf);
    c->BuildFullPath(buf, 4, &len);  // cut, never past the buffer
    // Four bytes hold three characters and the terminator. The reported length stays 6, so a
    // caller can tell that the path was cut.
    EXPECT_STREQ("/A/", buf);
    EXPECT_EQ(6u, len);

    // A class in two sibling groups counts twice at their parent.
    ZOR_ClsClass* shared = nullptr;
    ASSERT_TRUE(m.AddClass("Shared", &shared));
    ZOR_ClsClassGroup *x = nullptr, *y = nullptr;
    a->AddGroup("X", &x);
    a->AddGroup("Y", &y);
    x->AddClass(shared);
    y->AddClass(shared);
    x->AddClass(shared);  // once per group
    // One from X and one from Y; the repeated add to X does not raise the sum to 3.
    EXPECT_EQ(2u, a->CalcClassRefCount("Shared"));
    std::vector<ZOR_ClsClass*> list;
    a->BuildClassList(&list);
    // The built list does not merge duplicates either: the same pointer appears once for each
    // group.
    EXPECT_EQ(2u, list.size());
    // A holds the class only through X and Y, so FindClass has to search the subgroups; B has no
    // part in it.
    EXPECT_TRUE(a->FindClass("Shared"));
    EXPECT_FALSE(b->FindClass("Shared"));

    // Ids are never reused inside one list.
    ZOR_ClsClassGroup* z = nullptr;
    EXPECT_EQ(0u, b->GetGroupId());
    EXPECT_EQ(1u, x->GetGroupId());
    ASSERT_TRUE(a->DeleteGroup("X"));
    ASSERT_TRUE(a->AddGroup("Z", &z));
    // B, X and Y took 0, 1 and 2. Deleting X frees id 1, but Z still gets 3, so an id stored for X
    // cannot come to mean another group.
    EXPECT_EQ(3u, z->GetGroupId());

    // Category ids walk groups, then classes.
    ZOR_ClsClassGroup* found = nullptr;
    ZOR_ClsClass* cls = nullptr;
    // A, B and C are each the first group of their list. A path that ends at a group sets the
    // class pointer to null.
    ASSERT_TRUE(m.GetCategoryById("/0/0/0", 0, &found, &cls));
    EXPECT_EQ(c, found);
    EXPECT_EQ(nullptr, cls);
    // Y has no subgroups, so the last 0 is looked up among its classes.
    ASSERT_TRUE(m.GetCategoryById("/0/2/0", 0, &found, &cls));  // group Y, class id 0
    EXPECT_EQ(y, found);
    EXPECT_EQ(shared, cls);
    // There is a single top-level group, with id 0.
    EXPECT_FALSE(m.GetCategoryById("/7", 0, &found, &cls));
    EXPECT_FALSE(a->AddGroup("", nullptr));
}

TEST(ClsModule, FileAndXmlFormsReadBackEqual) {
    ScopedTempDir tmp;
    ZOR_ClsModule m(nullptr);
    BuildMedia(m);
    ASSERT_TRUE(m.Validate());
    ASSERT_TRUE(m.Save(tmp.File("Media.qzv").c_str()));
    // Save also records the path as the module's file name.
    EXPECT_EQ(tmp.File("Media.qzv"), m.GetFileName());
    ZOR_IxoConfig product(200);
    ASSERT_TRUE(m.ExportXml(&product, tmp.File("media.XML").c_str()));

    // Load takes both forms and goes by the file's extension, whose upper case in the second name
    // must not matter.
    for (const char* file : {"Media.qzv", "media.XML"}) {
        ZOR_ClsModule back(nullptr);
        ASSERT_TRUE(back.Load(tmp.File(file).c_str())) << file;
        EXPECT_STREQ("Media", back.GetModuleName());
        ASSERT_EQ(3u, back.GetClassList().size()) << file;
        // Images, Video and Unknown Files; Photos is not counted, as it lies inside Images.
        ASSERT_EQ(3u, back.GetGroupList().size()) << file;
        std::vector<ZOR_ClsClass*> photos;
        ASSERT_TRUE(
            back.BuildClassList("\x04"
                                "Images\x04"
                                "Photos",
                                "", &photos));
        EXPECT_EQ(std::vector<std::string>{"JPEG Pictures"}, Names(photos));
        std::vector<ZOR_ClsClass*> images;
        ASSERT_TRUE(
            back.BuildClassList("\x04"
                                "Images",
                                "", &images));
        // A parent lists the classes of its subgroups first and then its own, which puts JPEG
        // before PNG. The outer parentheses keep the macro from splitting the braces at the comma.
        EXPECT_EQ((std::vector<std::string>{"JPEG Pictures", "PNG Pictures"}), Names(images));
        // The stored forms of the two modules are the same.
        ZOR_ConfigObj one("M"), two("M");
        m.Serialize(&one);
        back.Serialize(&two);
        // File, date and time depend on where and when a module was stored, so they are taken out
        // of both sides before the comparison.
        one.DeleteField("File");
        two.DeleteField("File");
        one.DeleteField("Date");
        two.DeleteField("Date");
        one.DeleteField("Time");
        two.DeleteField("Time");
        EXPECT_TRUE(one.IsEqual(&two)) << file;
    }
}

TEST(ClsModule, LoadRefusesWhatItCannotRead) {
    ScopedTempDir tmp;
    // One file for each ground of refusal: a foreign extension, no extension, the right extension
    // with unreadable content, a version mark of 1.8.0 where 1.7.18 is accepted elsewhere, and XML
    // with another root element.
    std::ofstream(tmp.File("plugin.txt")) << "x";
    std::ofstream(tmp.File("plugin")) << "x";
    std::ofstream(tmp.File("broken.qzv")) << "not a module";
    std::ofstream(tmp.File("newer.xml")) << "<plugin name='U'><version>1</version><quortk>1.8.0</quortk></plugin>";
    std::ofstream(tmp.File("notplugin.xml")) << "<other/>";
    for (const char* f : {"plugin.txt", "plugin", "broken.qzv", "newer.xml", "notplugin.xml"}) {
        ZOR_ClsModule m(nullptr);
        EXPECT_FALSE(m.Load(tmp.File(f).c_str())) << f;
    }
    ZOR_ClsModule bad(nullptr);
    // Import names the copied file after the module, so a name with path parts would point outside
    // the plug-in folder.
    bad.SetModuleName("../escape");
    bad.SetModuleVersion("1");
    EXPECT_FALSE(bad.Validate());
}

TEST(ClsModule, ManualClassification) {
    ZOR_ClsModule m(nullptr);
    BuildMedia(m);
    std::vector<ZOR_ClsClass*> got;
    // The capital letters match the rule's list "JPG JPEG".
    ZOR_FileTask photo = FileNamed("/x/photo.JPG");
    ASSERT_TRUE(m.DoClassify(&photo, nullptr, &got));
    EXPECT_EQ(std::vector<std::string>{"JPEG Pictures"}, Names(got));

    // No class claims it: one "Unknown Files (...)" class, made once, in the "Unknown Files" group.
    got.clear();
    ZOR_FileTask odd = FileNamed("/x/file.abcdefghijklmnopqrst");
    ASSERT_TRUE(m.DoClassify(&odd, nullptr, &got));
    ASSERT_EQ(1u, got.size());
    // The extension has 20 letters; the class name takes the first 16, in capitals.
    EXPECT_STREQ("Unknown Files (ABCDEFGHIJKLMNOP)", got[0]->GetClassName());
    EXPECT_EQ(0u, got[0]->GetClassType());
    ZOR_ClsClassGroup* unknown = nullptr;
    m.GetGroup("Unknown Files", &unknown);
    // The class made for the odd file is now a member of the group.
    EXPECT_EQ(1u, unknown->GetClassCount());
    // Many threads classify files of one new extension: one class is made.
    std::vector<std::thread> threads;
    // Each thread has its own file task and result list; the module is the one thing they share.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&m] {
            ZOR_FileTask t = FileNamed("/x/y.zzz");
            std::vector<ZOR_ClsClass*> r;
            m.DoClassify(&t, nullptr, &r);
        });
    // The count may be read only when the threads have finished.
    for (auto& t : threads) t.join();
    // The earlier class and one for ZZZ, not one for each of the 8 threads.
    EXPECT_EQ(2u, unknown->GetClassCount());
    ZOR_FileTask none = FileNamed("/x/README");
    got.clear();
    ASSERT_TRUE(m.DoClassify(&none, nullptr, &got));
    // A file without an extension is put under the fixed word NOEXT.
    EXPECT_STREQ("Unknown Files (NOEXT)", got[0]->GetClassName());

    // A match count of 2 gives the first two matching classes in class order.
    ZOR_ClsModule multi(nullptr);
    // All three classes below claim TXT, so the limit alone keeps "Three" out of the result.
    multi.SetMatchCount(2);
    for (const char* n : {"One", "Two", "Three"}) {
        ZOR_ClsClass* c = nullptr;
        multi.AddClass(n, &c);
        ZOR_SearchRule* rule = nullptr;
        c->GetRuleList()->AddRule(multi.GetRuleFactory(), "EXTENSION", &rule);
        static_cast<ZOR_SearchRuleExt*>(rule)->SetExtData("TXT");
    }
    got.clear();
    ZOR_FileTask txt = FileNamed("/a.txt");
    ASSERT_TRUE(multi.DoClassify(&txt, nullptr, &got));
    EXPECT_EQ((std::vector<std::string>{"One", "Two"}), Names(got));
}

TEST(ClsModule, AutomaticClassificationByExtensionAndOwner) {
    ScopedTempDir tmp;
    ZOR_ClsModule byExt(nullptr);
    byExt.SetModuleName("Ext");
    byExt.SetModuleVersion("1");
    byExt.SetMode(ZOR_CLS_MODE_AUTO_EXTENSION);
    // Saved and loaded again before use, so the mode has to survive the file and the master group
    // is looked for in a module that was loaded.
    ASSERT_TRUE(byExt.Save(tmp.File("Ext.qzv").c_str()));
    ZOR_ClsModule loaded(nullptr);
    ASSERT_TRUE(loaded.Load(tmp.File("Ext.qzv").c_str()));
    ASSERT_NE(nullptr, loaded.GetMasterGroup());
    // The master group carries the module's own name.
    EXPECT_STREQ("Ext", loaded.GetMasterGroup()->GetGroupName());
    std::vector<ZOR_ClsClass*> got;
    // The result list is not cleared between files: DoClassify appends, which gives one list with
    // an entry for each of the three files.
    for (const char* f : {"/a.txt", "/b.TXT", "/c"}) {
        ZOR_FileTask t = FileNamed(f);
        ASSERT_TRUE(loaded.DoClassify(&t, nullptr, &got));
    }
    EXPECT_EQ((std::vector<std::string>{"TXT Files", "TXT Files", "NOEXT Files"}), Names(got));
    // a.txt and b.TXT share a class, since case does not count; the file without an extension
    // makes the second.
    EXPECT_EQ(2u, loaded.GetMasterGroup()->GetClassCount());

    ZOR_ClsModule byUser(nullptr);
    byUser.SetModuleName("Owners");
    byUser.SetModuleVersion("1");
    byUser.SetMode(ZOR_CLS_MODE_AUTO_USER);
    ASSERT_TRUE(byUser.Save(tmp.File("Owners.qzv").c_str()));
    ZOR_ClsModule owners(nullptr);
    ASSERT_TRUE(owners.Load(tmp.File("Owners.qzv").c_str()));
    // This file must really exist, because its owner is read from the file system.
    std::ofstream(tmp.File("mine")) << "x";
    ZOR_FileTask mine = FileNamed(tmp.File("mine"));
    got.clear();
    ASSERT_TRUE(owners.DoClassify(&mine, nullptr, &got));
    // The file was created by this process, so its owner is the effective user.
    EXPECT_STREQ(ZOR_GetUserNameOf(geteuid()).c_str(), got[0]->GetClassName());
}

TEST(ClsModuleList, RegisterIdsStoredFormAndImport) {
    ScopedTempDir tmp;
    ZOR_ClsModuleList list;
    // Name and version are enough for an entry in the register; no module file stands behind
    // these.
    auto header = [](const char* name) {
        auto info = std::make_unique<ZOR_ClsModuleInfo>();
        info->SetModuleName(name);
        info->SetModuleVersion("1");
        return info;
    };
    // "B" and "b" are both taken, so names in the register are compared with regard to case.
    for (const char* n : {"A", "B", "b"}) ASSERT_TRUE(list.AddModule(header(n).get()));
    EXPECT_FALSE(list.AddModule(header("A").get()));  // "A - already exists"
    ZOR_ConfigObj stored("Config");
    ASSERT_TRUE(list.Serialize(&stored));
    ZOR_ClsModuleList back;
    ASSERT_TRUE(back.Deserialize(&stored));
    ASSERT_EQ(3u, back.GetCount());
    // The ids 0, 1 and 2 come back from the stored form unchanged.
    EXPECT_EQ(2u, back.GetModules()[2]->GetModuleId());
    ASSERT_TRUE(back.DeleteModule("B"));
    ASSERT_TRUE(back.AddModule(header("C").get()));
    // B had id 1. The new entry gets 3 and not the freed 1, and this also holds for a list that
    // was read back.
    EXPECT_EQ(3u, back.GetModules().back()->GetModuleId());
    ZOR_ConfigObj empty("Config");
    ZOR_ClsModuleList none;
    ASSERT_TRUE(none.Serialize(&empty));
    ZOR_ConfigObj* child = nullptr;
    // An empty list still writes its field, so a reader finds a list with nothing in it and not a
    // missing one.
    EXPECT_TRUE(empty.GetField("ModuleList", &child));

    // Import copies the module into "<user folder>/Korvell Server/plugins" and registers it there.
    ScopedEnv home("HOME", tmp.File("cfg").c_str());
    std::filesystem::create_directories(tmp.File("cfg"));
    ZOR_ClsModule media(nullptr);
    BuildMedia(media);
    ASSERT_TRUE(media.Save(tmp.File("incoming.qzv").c_str()));
    ZOR_IxoConfig product(200);
    ZOR_ClsModuleList users;
    ASSERT_TRUE(users.ImportModule(&product, nullptr, tmp.File("incoming.qzv").c_str()));
    std::string path;
    ASSERT_TRUE(users.FindModuleFile("Media", &path));
    // The copy is called Media.qzv after the module, although the source was incoming.qzv.
    EXPECT_EQ(tmp.File("cfg") + "/Korvell Server/plugins/Media.qzv", path);
    EXPECT_TRUE(std::filesystem::exists(path));
    // The same module a second time is refused, because its name is already registered.
    EXPECT_FALSE(users.ImportModule(&product, nullptr, tmp.File("incoming.qzv").c_str()));
}

// A module written as XML, loaded and registered in a user configuration.
struct RegisteredModule {
    ScopedTempDir dir;
    // Declared before user, which keeps a pointer to it and so has to be built later.
    ZOR_IxoConfig product{200};
    ZOR_IxoConfigUser user{&product};
    std::string path;
    explicit RegisteredModule(const std::string& xml) {
        path = dir.File("module.xml");
        std::ofstream(path) << xml;
        ZOR_ClsModule module(&user);
        // A module that does not load is not registered. The constructor cannot report this, so
        // tests notice it when they load the same path themselves.
        if (module.Load(path.c_str())) user.GetPluginList()->AddModule(&module);
    }
};

std::string ClassOf(ZOR_ClsModule& m, const std::string& file) {
    ZOR_FileTask t = FileNamed(file);
    std::vector<ZOR_ClsClass*> got;
    if (!m.DoClassify(&t, nullptr, &got) || got.empty()) return "(none)";
    return got[0]->GetClassName();
}

TEST(ClsModule, NamesWithMarkupCharactersComeBackByteEqual) {
    struct Case {
        const char* module;
        const char* cls;
        const char* group;
        const char* author;
    };
    // The first two rows hold the characters that XML has to escape. The third holds text that
    // already looks escaped: it comes back unchanged only if it is escaped once on writing and
    // decoded once on reading.
    const Case cases[] = {
        {"Tom & Jerry's Plugin", "Cats & Mice", "Cartoons", "Hanna & Barbera"},
        {"<Module> \"one\"", "a < b > c", "'quoted' \"group\"", "O'Brien <ob@example.org>"},
        {"&amp; already", "&lt;class&gt;", "&quot;", "&#38;"},
    };
    ScopedTempDir tmp;
    ZOR_IxoConfig product(200);
    for (const Case& c : cases) {
        ZOR_ClsModule m(nullptr);
        m.SetModuleName(c.module);
        m.SetModuleVersion("1.0");
        m.SetModuleAuthor(c.author);
        ZOR_ClsClass* cls = nullptr;
        ASSERT_TRUE(m.AddClass(c.cls, &cls));
        ZOR_SearchRule* rule = nullptr;
        ASSERT_TRUE(cls->GetRuleList()->AddRule(m.GetRuleFactory(), "EXTENSION", &rule));
        static_cast<ZOR_SearchRuleExt*>(rule)->SetExtData("TXT");
        // A category rule that names the module and the class.
        ZOR_ClsClass* again = nullptr;
        // Added after the first class, so in class order the extension rule comes before this one.
        ASSERT_TRUE(m.AddClass("Again", &again));
        ASSERT_TRUE(again->GetRuleList()->AddRule(m.GetRuleFactory(), "CATEGORY", &rule));
        // The names now stand inside a rule as well, which makes them pass through a second place
        // of the XML form.
        static_cast<ZOR_SearchRuleClass*>(rule)->SetNames(c.module, "", c.cls, c.cls);
        ZOR_ClsClassGroup* group = nullptr;
        ASSERT_TRUE(m.AddGroup(c.group, &group));
        // Membership in the group is written by class name, so the reader has to decode it to the
        // same text to find the class again.
        group->AddClass(cls);
        std::string file = tmp.File("module.xml");
        ASSERT_TRUE(m.ExportXml(&product, file.c_str()));

        ZOR_IxoConfigUser user(&product);
        // Given the user configuration this time, because a category rule looks up the module it
        // names in that configuration's plug-in list.
        ZOR_ClsModule back(&user);
        ASSERT_TRUE(back.Load(file.c_str())) << c.module;
        EXPECT_STREQ(c.module, back.GetModuleName());
        EXPECT_STREQ(c.author, back.GetModuleAuthor());
        ZOR_ClsClassGroup* backGroup = nullptr;
        ASSERT_TRUE(back.GetGroup(c.group, &backGroup)) << c.group;
        EXPECT_TRUE(backGroup->GetClass(c.cls, nullptr)) << c.cls;
        ZOR_ClsClass* backAgain = nullptr;
        ASSERT_TRUE(back.GetClass("Again", &backAgain));
        // Index 0 is valid and the cast holds because "Again" was given a single rule, the
        // CATEGORY one.
        auto* category = static_cast<ZOR_SearchRuleClass*>(backAgain->GetRuleList()->GetRuleList()[0].get());
        EXPECT_STREQ(c.module, category->GetModuleName());
        EXPECT_STREQ(c.cls, category->GetClassName());
        // The category rule finds the module and class it names.
        ASSERT_TRUE(user.GetPluginList()->AddModule(&back));
        EXPECT_EQ(c.cls, ClassOf(back, "/x/notes.txt"));
        ZOR_FileTask notes = FileNamed("/x/notes.txt");
        // True only by way of the other class: "Again" has no extension rule, so the file matches
        // through the class it names.
        EXPECT_TRUE(backAgain->Evaluate(&notes, nullptr)) << c.module;
    }
}

// One module whose classes hold a REGEX name rule and CATEGORY rules over its
// own classes: prepared when it is loaded for classification, each class
// claims the files its rules say; a class whose category names itself, or a
// chain of categories deeper than the bound, claims nothing and ends.
TEST(ClsModule, ClassRulesArePreparedAndClassifyAFixtureTree) {
    // Chain 0 names Chain 1 and so on up to Chain 9, which holds the one real rule, the extension
    // TXT. Evaluating Chain 0 thus takes nine category steps.
    std::string chain;
    for (int i = 0; i < 10; ++i) {
        chain += "<class name='Chain " + std::to_string(i) + "'><rules>";
        chain += i < 9
                     ? "<category><plugin>Fixture</plugin><class>Chain " + std::to_string(i + 1) + "</class></category>"
                     : std::string("<extension>TXT</extension>");
        chain += "</rules></class>";
    }
    // Registers the module under the name that its categories use; the same file is loaded once
    // more below for the classification itself. Other Logs asks for two things at once, the
    // extension LOG and no membership in Logs/Apps, so it must leave to App Logs what the
    // expression claims.
    RegisteredModule reg(
        "<plugin name='Fixture'><version>1</version><quortk>1.7.18</quortk><match>1</match>"
        "<class name='App Logs'><rules><name op='REGEX'>^app-[0-9]+\\.log$</name></rules></class>"
        "<class name='Other Logs'><rules logic='and'><extension>LOG</extension>"
        "<category op='NE'><plugin>Fixture</plugin><group>Logs/Apps</group></category></rules></class>"
        "<class name='Loop'><rules><category><plugin>Fixture</plugin><class>Loop</class></category></rules></class>" +
        chain +
        "<group name='Logs'><group name='Apps'><class>App Logs</class></group><class>Other Logs</class></group>"
        "<group name='Unknown Files'/>"
        "</plugin>");
    // Created before the load, since the messages about Loop and the chain come up while the rules
    // are prepared.
    ReportCapture reports;
    ZOR_ClsModule m(&reg.user);
    ASSERT_TRUE(m.Load(reg.path.c_str()));
    ScopedTempDir tree;
    struct Case {
        const char* file;
        const char* cls;
    };
    // "app-17.log" fits the expression; "app-x.log" does not, as digits must follow the dash, so
    // it falls to Other Logs together with "kernel.log". No rule claims JPG, which leads to the
    // Unknown Files group.
    const Case cases[] = {
        {"app-17.log", "App Logs"},
        {"app-x.log", "Other Logs"},
        {"kernel.log", "Other Logs"},
        {"photo.jpg", "Unknown Files (JPG)"},
    };
    for (const Case& c : cases) {
        std::ofstream(tree.File(c.file)) << "x";
        EXPECT_EQ(c.cls, ClassOf(m, tree.File(c.file))) << c.file;
    }
    // Prepared once: no rule reports an error per file.
    EXPECT_FALSE(reports.Contains("Error processing rule")) << testing::PrintToString(reports.Texts());
    // Loop and the long chain are reported but do not make the load fail; the other classes go on
    // working.
    EXPECT_TRUE(reports.Contains("Class Loop of plugin Fixture refers to itself through a category rule"));
    EXPECT_TRUE(reports.Contains("Category rules of plugin Fixture nested too deep"));
    ZOR_ClsClass *loop = nullptr, *chain0 = nullptr, *chain2 = nullptr;
    ASSERT_TRUE(m.GetClass("Loop", &loop));
    ASSERT_TRUE(m.GetClass("Chain 0", &chain0));
    ASSERT_TRUE(m.GetClass("Chain 2", &chain2));
    EXPECT_FALSE(loop->IsPrepared());
    EXPECT_FALSE(chain0->IsPrepared());  // nine categories deep
    // The bound therefore lies between: seven steps are prepared, nine are not, and eight is left
    // open here.
    EXPECT_TRUE(chain2->IsPrepared());   // seven
    ZOR_FileTask txt = FileNamed(tree.File("a.txt"));
    // The file has the extension that Chain 9 asks for, yet an unprepared class claims nothing.
    // Chain 2 reaches the same rule and gets a match.
    EXPECT_FALSE(chain0->Evaluate(&txt, nullptr));
    EXPECT_TRUE(chain2->Evaluate(&txt, nullptr));

    // A category rule over the module's group evaluates prepared classes.
    auto rules = std::make_unique<ZOR_SearchRuleList>();
    ZOR_SearchRule* rule = nullptr;
    ASSERT_TRUE(rules->AddRule(m.GetRuleFactory(), "CATEGORY", &rule));
    // Names the group Logs and no class. The literal needs no split here, because L is not a hex
    // digit.
    static_cast<ZOR_SearchRuleClass*>(rule)->SetNames("Fixture", "\x04Logs", "", "Logs");
    // This list was made outside a module, so nobody has prepared it; Init does so before the
    // first Evaluate.
    ASSERT_TRUE(rules->Init(&reg.product, &reg.user, nullptr));
    for (const char* file : {"app-17.log", "kernel.log"}) {
        ZOR_FileTask t = FileNamed(tree.File(file));
        // "app-17.log" counts through the subgroup Apps and "kernel.log" through Logs itself, so a
        // group in a rule includes the groups below it.
        EXPECT_TRUE(rules->Evaluate(&t, nullptr)) << file;
    }
    ZOR_FileTask photo = FileNamed(tree.File("photo.jpg"));
    EXPECT_FALSE(rules->Evaluate(&photo, nullptr));
}

TEST(ClsModule, TwoHundredThousandClassesLoadInSeconds) {
    constexpr int kClasses = 200000;
    ScopedTempDir tmp;
    std::string file = tmp.File("big.qzv");
    {
        // The block ends the life of this first module before the clock starts, so neither
        // building nor freeing it is measured.
        ZOR_ClsModule big(nullptr);
        big.SetModuleName("Big");
        big.SetModuleVersion("1");
        ZOR_ClsClassGroup* all = nullptr;
        ASSERT_TRUE(big.AddGroup("All", &all));
        for (int i = 0; i < kClasses; ++i) {
            ZOR_ClsClass* c = nullptr;
            ASSERT_TRUE(big.AddClass(("Class " + std::to_string(i)).c_str(), &c));
            ZOR_SearchRule* rule = nullptr;
            c->GetRuleList()->AddRule(big.GetRuleFactory(), "EXTENSION", &rule);
            // Each class gets an extension of its own, E0 to E199999, so the rules are as many and
            // as different as the classes.
            static_cast<ZOR_SearchRuleExt*>(rule)->SetExtData(("E" + std::to_string(i)).c_str());
            all->AddClass(c);
        }
        ASSERT_TRUE(big.Save(file.c_str()));
    }
    auto start = std::chrono::steady_clock::now();
    ZOR_ClsModule loaded(nullptr);
    ASSERT_TRUE(loaded.Load(file.c_str()));
    // Taken right after Load, before the checks below add their own time.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(size_t(kClasses), loaded.GetClassList().size());
    ZOR_ClsClassGroup* all = nullptr;
    ASSERT_TRUE(loaded.GetGroup("All", &all));
    // Each class must also have found its way back into the group, which takes as many lookups by
    // name as there are classes.
    EXPECT_EQ(uint32_t(kClasses), all->GetClassCount());
    // Quadratic duplicate checks took minutes here; a load of a few seconds
    // leaves room for a loaded machine and the sanitizers.
    EXPECT_LT(seconds, 30.0);
    RecordProperty("load_seconds", std::to_string(seconds));
    std::printf("200000 classes loaded in %.2f s\n", seconds);
}

TEST(ClsModule, ModuleFilesHeadersPlatformsModesAndLongExtensions) {
    ScopedTempDir tmp;
    struct Refused {
        const char* xml;
        const char* message;
    };
    // An absent version and an empty one give the same message; the last row is complete apart
    // from a platform name that is not known.
    const Refused refused[] = {
        {"<plugin name='U'><quortk>1.7.18</quortk></plugin>", "VERSION value is missing"},
        {"<plugin name='U'><version></version><quortk>1.7.18</quortk></plugin>", "VERSION value is missing"},
        {"<plugin name='U'><version>1</version></plugin>", "QUORTK value is missing"},
        {"<plugin name='U'><version>1</version><quortk>1.7.18</quortk><platform>BEOS</platform></plugin>",
         "Invalid PLATFORM value - BEOS"},
    };
    for (const Refused& r : refused) {
        // A new capture for each row, so a message left over from the row before cannot satisfy
        // the check.
        ReportCapture reports;
        // The unnamed stream is destroyed at the end of the statement, so the file is complete
        // when Load opens it.
        std::ofstream(tmp.File("m.xml"), std::ios::trunc) << r.xml;
        ZOR_ClsModule m(nullptr);
        EXPECT_FALSE(m.Load(tmp.File("m.xml").c_str())) << r.xml;
        EXPECT_TRUE(reports.Contains(r.message)) << r.xml << ": " << testing::PrintToString(reports.Texts());
    }
    // Every platform this port runs: ALL, WINDOWS and UNIX.
    for (const char* platform : {"ALL", "WINDOWS", "UNIX"}) {
        std::ofstream(tmp.File("m.xml"), std::ios::trunc)
            << "<plugin name='U'><version>1</version><quortk>1.7.18</quortk><platform>" << platform
            << "</platform></plugin>";
        ZOR_ClsModule m(nullptr);
        ASSERT_TRUE(m.Load(tmp.File("m.xml").c_str())) << platform;
        // Turning the stored number back into its name must give the word that the XML held.
        EXPECT_STREQ(platform, ZOR_ClsModuleInfo::GetPlatformName(m.GetPlatform()));
    }
    // An automatic module keeps its mode through its XML form.
    for (uint32_t mode : {ZOR_CLS_MODE_AUTO_EXTENSION, ZOR_CLS_MODE_AUTO_USER, ZOR_CLS_MODE_MANUAL}) {
        ZOR_ClsModule m(nullptr);
        BuildMedia(m);
        // Set after the classes are built, so the automatic modes are exported together with
        // classes and groups.
        m.SetMode(mode);
        ZOR_IxoConfig product(200);
        ASSERT_TRUE(m.ExportXml(&product, tmp.File("auto.xml").c_str()));
        ZOR_ClsModule back(nullptr);
        ASSERT_TRUE(back.Load(tmp.File("auto.xml").c_str()));
        EXPECT_EQ(mode, back.GetMode());
    }
    // An extension of 64 characters or more is cut to 63, not dropped.
    std::string ext(70, 'q');
    ZOR_FileTask t = FileNamed("/x/file." + ext);
    // 70 letters are cut to 63 and turned into capitals.
    EXPECT_EQ(std::string(63, 'Q'), t.GetFileExt());
    ZOR_ClsModule m(nullptr);
    BuildMedia(m);
    // The class name applies its own, shorter limit to what is left: 16 of the 63 letters.
    EXPECT_EQ("Unknown Files (" + std::string(16, 'Q') + ")", ClassOf(m, "/x/file." + ext));
}

}  // namespace
