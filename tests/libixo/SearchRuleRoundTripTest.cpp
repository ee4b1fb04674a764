// A nested tree of every rule kind, written as configuration objects (also in
// their binary form) and as XML and read back: equal to the original and
// evaluating the same over a set of files.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include "RuleTestKit.h"
#include "config/ZOR_ConfigObj.h"
#include "hostroot/ScopedTempDir.h"
#include "rules/ZOR_ClsCategoryClass.h"
#include "rules/ZOR_ClsCategoryLookup.h"
#include "rules/ZOR_ClsCategoryModule.h"
#include "rules/ZOR_SearchRuleText.h"
#include "settings/ZOR_IxoConfig.h"
#include "settings/ZOR_IxoConfigUser.h"
#include "xml/ZOR_XmlExporter.h"

namespace {

// Proves that a tree of rules survives being stored. The tree below is read from XML, written as
// configuration objects, as bytes and as XML, read back and copied; each result must serialise to
// the same content and give the same answers for a set of small files. A category plugin is
// imitated by three small classes, so no module file is loaded. Further tests cover the numbering
// of stored rules, one tree shared by several threads, and damaged input.
const char* const kTree =
    "<rules logic='OR'>"
    "  <rules logic='AND'>"
    "    <name op='CS'>report</name>"
    "    <size op='GT'>Bytes(10)</size>"
    "    <text>Error &amp; 100%</text>"
    "    <mdate op='GE'>2000-01-01</mdate>"
    "    <mtime op='LT'>Years(50)</mtime>"
    "  </rules>"
    "  <rules>"
    "    <extension>jpg jpeg</extension>"
    "    <exif tag='10F'>Canon</exif>"
    "    <attr op='NE'>hidden</attr>"
    "    <user op='NE'>nobody</user>"
    "    <adate op='IN'>2000-01-01...2999-12-31</adate>"
    "  </rules>"
    "  <rules logic='AND'>"
    "    <pattern>4D 5A</pattern>"
    "    <fullname op='EW'>.EXE</fullname>"
    "    <path op='REGEX'>korvell-test-</path>"
    "    <ctime op='GE'>Days(0)</ctime>"
    "    <cdate op='NE'>1999-01-01</cdate>"
    "    <atime>YEAR</atime>"
    "  </rules>"
    "  <rules logic='AND'>"
    "    <nameonly op='NE'>report</nameonly>"
    "    <name op='BW'>.</name>"
    "    <dirname op='WILDCARD'>korvell-test-*</dirname>"
    "  </rules>"
    "  <category op='EQ'><plugin>Docs</plugin><class>Notes</class></category>"
    "</rules>";

// Stands in for a plugin's class. It matches one file name exactly, case included, so the category
// rule in kTree can be true for notes.txt alone.
class NotesClass : public ZOR_ClsCategoryClass {
public:
    const char* GetClassName() const override { return "Notes"; }
    int Prepare(ZOR_IxoConfig*, ZOR_IxoConfigUser*, ZOR_ConfigObj*) override { return 1; }
    int Evaluate(ZOR_FileTask* task, ZOR_Event*) override { return std::string(task->GetFileName()) == "notes.txt"; }
    uint32_t GetClassType() const override { return 1; }
};
class DocsModule : public ZOR_ClsCategoryModule {
public:
    // Marks the module as valid at once, since Load here opens nothing.
    DocsModule() { m_valid = 1; }
    int Load(const char*) override { return 1; }
    int BuildCategoryClassList(const char*, const char* cls, std::vector<ZOR_ClsCategoryClass*>* out) override {
        if (std::string(cls) != "Notes") return 0;
        // Hands out the address of a member, so the module must outlive whoever uses the list, and
        // the receiver must not delete the entry. For another class name the list stays untouched
        // and the result is 0.
        out->push_back(&m_notes);
        return 1;
    }
    int GetCategoryClasses(std::vector<ZOR_ClsCategoryClass*>* out) override {
        out->push_back(&m_notes);
        return 1;
    }
    NotesClass m_notes;
};
class DocsLookup : public ZOR_ClsCategoryLookup {
public:
    // Makes a new module on each call and keeps no pointer to it, so deleting it is up to the
    // caller.
    ZOR_ClsCategoryModule* CreateCategoryModule(ZOR_IxoConfigUser*) override { return new DocsModule(); }
    // The path is written even for an unknown name; the return value alone tells whether the
    // module was found.
    int FindModuleFile(const char* name, std::string* path) override {
        *path = "docs.qzv";
        return std::string(name) == "Docs";
    }
};

std::string XmlOf(ZOR_SearchRuleList& list) {
    ZOR_XmlExporter xml(200);
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(list.ExportXml(0, &xml));
    std::string text;
    xml.ExportData(&text);
    return text;
}

std::unique_ptr<ZOR_ConfigObj> ObjOf(ZOR_SearchRuleList& list) {
    auto obj = std::make_unique<ZOR_ConfigObj>("Rules");
    EXPECT_TRUE(list.Serialize(obj.get()));
    return obj;
}

// The lengths are given explicitly because the data contains zero bytes, at which a plain literal
// would end.
std::string Tiff() {
    // IFD 0 with Make = "Canon" (little-endian, one ASCII entry).
    std::string t("II*\0\x08\0\0\0", 8);
    t += std::string("\x01\0", 2);
    // Tag 0x010F, type 2 for ASCII, 6 bytes counting the final zero, found at offset 0x1A. That is
    // 26 = 8 + 2 + 12 + 4, the sizes of the header, the entry count, this entry and the link to
    // the next IFD, so adding an entry means changing the offset.
    t += std::string("\x0F\x01\x02\0\x06\0\0\0\x1A\0\0\0", 12);
    t += std::string("\0\0\0\0", 4);
    return t + std::string("Canon\0", 6);
}

}  // namespace

TEST(SearchRuleRoundTrip, BothStoredFormsGiveTheSameTree) {
    ScopedTempDir dir;
    ZOR_IxoConfig config(200);
    ZOR_IxoConfigUser user(&config);
    DocsLookup lookup;
    // Has to be set before the trees are initialised with this user further down, so that the
    // category rule can find Docs.
    user.SetCategoryLookup(&lookup);

    auto original = RulesFromXml(kTree);
    ASSERT_TRUE(original);
    std::vector<std::string> kinds;
    // A std::function because the walk calls itself for nested lists. A nested list has type 0 and
    // an empty name, so it is entered as RULES.
    std::function<void(ZOR_SearchRuleList&)> collect = [&](ZOR_SearchRuleList& list) {
        for (const auto& rule : list.GetRuleList()) {
            kinds.push_back(rule->GetRuleType() == 0 ? "RULES" : rule->GetRuleName());
            if (rule->GetRuleType() == 0) collect(static_cast<ZOR_SearchRuleList&>(*rule));
        }
    };
    collect(*original);
    ZOR_SearchRuleFactory factory(0);
    // A kind known to the factory but absent from kTree fails here, so a new kind of rule has to
    // be added to the tree as well.
    for (const auto& kind : factory.GetRuleList())
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind.name), kinds.end()) << kind.name << " missing";

    // The two stored forms of the original are the reference for the comparisons below.
    auto obj = ObjOf(*original);
    std::string xml = XmlOf(*original);

    // Configuration objects, directly and through their binary form.
    ZOR_SearchRuleList fromObj;
    ASSERT_TRUE(fromObj.Deserialize(obj.get(), &factory));
    std::vector<char> bytes = obj->SerializeToBytes();
    ASSERT_FALSE(bytes.empty());
    ZOR_ConfigObj reread;
    uint32_t err = 0;
    ASSERT_TRUE(reread.Deserialize(bytes.data(), uint32_t(bytes.size()), &err));
    ZOR_SearchRuleList fromBytes;
    ASSERT_TRUE(fromBytes.Deserialize(&reread, &factory));
    // XML, read back as the product reads its files.
    auto fromXml = RulesFromXml(xml.substr(xml.find("<rules")));
    ASSERT_TRUE(fromXml);
    ZOR_SearchRuleList copy;
    ASSERT_TRUE(copy.SetContent(original.get()));

    // Trees are compared by storing them again. Checking both forms also catches a value that one
    // of them would leave out.
    for (ZOR_SearchRuleList* tree : {&fromObj, &fromBytes, fromXml.get(), &copy}) {
        EXPECT_TRUE(ObjOf(*tree)->IsEqual(obj.get()));
        EXPECT_EQ(XmlOf(*tree), xml);
    }

    // The file holds a bare &, where the XML has &amp;, so the match also shows that the entity
    // was decoded. At 32 bytes the file passes the size rule of more than 10.
    WriteFile(dir.File("report.log"), "first line\nan Error & 100% sure\n");
    WriteFile(dir.File("photo.jpg"),
              std::string("\xFF\xD8\xFF\xE1\x00\x2A", 6) + std::string("Exif\0\0", 6) + Tiff() + "\xFF\xD9");
    // MZ is 4D 5A, the bytes the pattern rule looks for.
    WriteFile(dir.File("tool.exe"), "MZ\x90\x00 program");
    WriteFile(dir.File(".profile"), "x");
    WriteFile(dir.File("notes.txt"), "n");
    WriteFile(dir.File("other.txt"), "plain text without the word");
    std::vector<ZOR_SearchRuleList*> trees = {original.get(), &fromObj, &fromBytes, fromXml.get(), &copy};
    for (ZOR_SearchRuleList* tree : trees) ASSERT_TRUE(tree->Init(&config, &user, nullptr));
    // Each matching file is meant for its own branch of the outer OR, in the order of kTree:
    // report.log by name, size and text, photo.jpg by extension and EXIF tag, tool.exe by pattern
    // and ending, .profile by its leading dot and notes.txt by category. other.txt fits no branch.
    // The tool.exe and .profile branches also test the folder, so they depend on the name
    // ScopedTempDir gives it.
    struct Case {
        const char* file;
        int match;
    } cases[] = {{"report.log", 1}, {"photo.jpg", 1}, {"tool.exe", 1},
                 {".profile", 1},   {"notes.txt", 1}, {"other.txt", 0}};
    for (const Case& c : cases) {
        ZOR_FileTask task(1);
        ASSERT_TRUE(FillFileTask(task, dir.File(c.file)));
        // A whole tree answers 1 or 0, unlike RunRule in the other tests, where no match is 2.
        for (ZOR_SearchRuleList* tree : trees) EXPECT_EQ(tree->Evaluate(&task, nullptr), c.match) << c.file;
    }
}

TEST(SearchRuleRoundTrip, StoredRulesAreNumberedInStoredOrder) {
    auto list = RulesFromXml("<rules><name>a</name><size>Bytes(1)</size><rules><name>b</name></rules></rules>");
    ASSERT_TRUE(list);
    // The imported rules hold the ids 0 to 2. Deleting one does not free its id, so the next rule
    // gets 3 although just two are left.
    list->DeleteRule(0);
    ZOR_SearchRule* rule = nullptr;
    ZOR_SearchRuleFactory factory(0);
    list->AddRule(&factory, "PATH", &rule);
    EXPECT_EQ(rule->GetRuleId(), 3u);
    auto obj = ObjOf(*list);
    ZOR_SearchRuleList back;
    ASSERT_TRUE(back.Deserialize(obj.get(), &factory));
    // An ASSERT because the lines below index the list up to 2.
    ASSERT_EQ(back.GetRuleCount(), 3u);
    // Ids are not kept in storage: 1, 2 and 3 come back as 0, 1 and 2, by position. An id must
    // therefore not be used to refer to a rule across a save.
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(back.GetRuleList()[i]->GetRuleId(), i);
    EXPECT_STREQ(back.GetRuleList()[2]->GetRuleName(), "PATH");
    EXPECT_STREQ(back.GetRuleList()[1]->GetRuleName(), "");
}

TEST(SearchRuleRoundTrip, OnePreparedTreeServesSeveralThreads) {
    ScopedTempDir dir;
    std::string big(3 * ZOR_TEXT_BLOCK_SIZE, 'x');
    // The word starts three bytes before the end of the first block, so nee is in one block and
    // dle in the next. A search that looked at each block alone would miss it.
    big.replace(ZOR_TEXT_BLOCK_SIZE - 3, 6, "needle");
    WriteFile(dir.File("hit.txt"), big);
    // The name and size rules accept this file too, so the text rule is the one that must turn it
    // down.
    WriteFile(dir.File("miss.txt"), std::string(100000, 'y'));
    auto tree = RulesFromXml(
        "<rules><name op='REGEX'>^(hit|miss)\\.txt$</name><text>needle</text><size op='GT'>KBytes(10)</size></rules>");
    ASSERT_TRUE(tree);
    // Init runs once, before the threads start; from then on they share the tree without a lock
    // and just call Evaluate.
    ASSERT_TRUE(tree->Init(nullptr, nullptr, nullptr));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            // Each thread has its own tasks, because Evaluate takes a task that it may change. The
            // tree is what is shared.
            ZOR_FileTask hit(1), miss(1);
            FillFileTask(hit, dir.File("hit.txt"));
            FillFileTask(miss, dir.File("miss.txt"));
            for (int i = 0; i < 40; ++i) {
                if (tree->Evaluate(&hit, nullptr) != 1) ++wrong;
                if (tree->Evaluate(&miss, nullptr) != 0) ++wrong;
            }
        });
    }
    // The threads use the tree, the folder and the counter by reference, so they must end before
    // the count is read and the locals are destroyed.
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Stored trees come from outside: mutated copies of both forms are read
// (or refused) without crashing, and what is read evaluates.
TEST(SearchRuleRoundTrip, MutatedStoredTreesAreReadOrRefused) {
    auto original = RulesFromXml(kTree);
    ASSERT_TRUE(original);
    std::string xml = XmlOf(*original);
    xml = xml.substr(xml.find("<rules"));
    std::vector<char> bytes = ObjOf(*original)->SerializeToBytes();
    ZOR_SearchRuleFactory factory(0);
    ZOR_FileTask task = NamedTask("/tmp/none.jpg", 10);
    // A fixed seed makes each run change the same places, so a failure can be repeated.
    std::mt19937 random(7);
    int readXml = 0, readObj = 0;
    for (int i = 0; i < 1500; ++i) {
        std::string x = xml;
        std::vector<char> b = bytes;
        // The limit is drawn again before each pass: the first pass always runs, and there are
        // four at most.
        for (int m = 0; m < 1 + int(random() % 4); ++m) {
            // The 14 characters are mostly ones with a meaning in XML or in rule values, which hit
            // the parser harder than random letters would.
            x[random() % x.size()] = "<>/='\"&x0 .()F"[random() % 14];
            b[random() % b.size()] = char(random());
        }
        if (auto tree = RulesFromXml(x)) {
            ++readXml;
            // The result is ignored on purpose: Evaluate must also cope with a tree whose Init
            // failed.
            tree->Init(nullptr, nullptr, nullptr);
            tree->Evaluate(&task, nullptr);
        }
        ZOR_ConfigObj obj;
        uint32_t err = 0;
        if (obj.Deserialize(b.data(), uint32_t(b.size()), &err)) {
            ZOR_SearchRuleList tree;
            if (tree.Deserialize(&obj, &factory)) {
                ++readObj;
                tree.Init(nullptr, nullptr, nullptr);
                tree.Evaluate(&task, nullptr);
            }
        }
    }
    // If every damaged copy were refused, nothing would have been evaluated, so at least one of
    // each form has to be readable.
    EXPECT_GT(readXml, 0);
    EXPECT_GT(readObj, 0);
}
