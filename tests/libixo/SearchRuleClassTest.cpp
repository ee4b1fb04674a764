// The category rule over a stand-in module register: classes, groups,
// "Unknown Files", operators, cancel and the stored forms.
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "RuleTestKit.h"
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Sync.h"
#include "harnesses/ReportCapture.h"
#include "rules/ZOR_ClsCategoryClass.h"
#include "rules/ZOR_ClsCategoryLookup.h"
#include "rules/ZOR_ClsCategoryModule.h"
#include "rules/ZOR_SearchRuleClass.h"
#include "settings/ZOR_IxoConfig.h"
#include "settings/ZOR_IxoConfigUser.h"

namespace {

// A class that claims files by extension and counts its evaluations.
class StubClass : public ZOR_ClsCategoryClass {
public:
    // The extension is compared in upper case, as "JPG" and "TXT" are given below. A type of 0
    // marks a class that is switched off.
    StubClass(std::string ext, uint32_t type) : m_ext(std::move(ext)), m_type(type) {}
    const char* GetClassName() const override { return m_ext.c_str(); }
    int Prepare(ZOR_IxoConfig*, ZOR_IxoConfigUser*, ZOR_ConfigObj*) override {
        ++prepared;
        return prepareResult;
    }
    int Evaluate(ZOR_FileTask* task, ZOR_Event*) override {
        ++calls;
        // The comparison minds case, so "/p/a.jpg" is claimed by "JPG" only if the task reports
        // its extension in upper case, which the match tests rely on.
        return m_ext == task->GetFileExt();
    }
    uint32_t GetClassType() const override { return m_type; }
    int calls = 0;
    int prepared = 0;
    int prepareResult = 1;

private:
    std::string m_ext;
    uint32_t m_type;
};

// Module "Media": group Images (subgroup Photos: JPG, PNG) and class Text (TXT);
// a disabled class claims DOC.
class StubModule : public ZOR_ClsCategoryModule {
public:
    // The counter lives in the lookup, not in the module, because Init makes a new module each
    // time and a count kept here would start again at 0.
    explicit StubModule(int* loads) : m_loads(loads) { m_valid = 1; }
    int Load(const char* path) override {
        // Counted before the path is checked, so a Load that returns 0 is counted as well. The
        // accepted path is the one StubLookup::FindModuleFile hands out.
        ++*m_loads;
        return std::string(path) == "/plugins/media.qzv";
    }
    int BuildCategoryClassList(const char* group, const char* cls, std::vector<ZOR_ClsCategoryClass*>* out) override {
        std::string g = group, c = cls;
        // A stored group path has the byte 0x04 before each part. The hex escapes end where they
        // should because "I" and "P" are not hex digits; a name starting with a letter from A to F
        // would be swallowed by the escape and need a split literal.
        const std::string photos = "\x04Images\x04Photos", images = "\x04Images";
        // The comma operator fills the list and then returns 1. The parent group Images yields the
        // same two classes as its subgroup Photos, but JPG by name is known only under the full
        // Photos path. Other pairs fall through to 0, which makes the rule's Init fail.
        if (g.empty() && c == "Text") return out->push_back(&m_text), 1;
        if ((g == photos || g == images) && c.empty()) return *out = {&m_jpg, &m_png}, 1;
        if (g == photos && c == "JPG") return out->push_back(&m_jpg), 1;
        return 0;
    }
    // Hands out the disabled class too. "Unknown Files" is judged against this list, so the rule
    // itself has to pass over a class of type 0.
    int GetCategoryClasses(std::vector<ZOR_ClsCategoryClass*>* out) override {
        *out = {&m_jpg, &m_png, &m_text, &m_disabled};
        return 1;
    }
    // The classes are members, so the pointers handed out above stay good just as long as this
    // module lives.
    StubClass m_jpg{"JPG", 1}, m_png{"PNG", 1}, m_text{"TXT", 1}, m_disabled{"DOC", 0};

private:
    int* m_loads;
};

// Plays the register that the rule asks during Init: it finds the module file by name and creates
// the module. Its counters and switches let a test look at what Init did or make it fail.
class StubLookup : public ZOR_ClsCategoryLookup {
public:
    ZOR_ClsCategoryModule* CreateCategoryModule(ZOR_IxoConfigUser*) override {
        last = new StubModule(&loads);
        // The switch is copied into the module as it is created. Changing pngPrepares later has no
        // effect on a live module, so a test sets it before calling Init.
        last->m_png.prepareResult = pngPrepares;
        return last;
    }
    int FindModuleFile(const char* name, std::string* path) override {
        if (std::string(name) != "Media") return 0;
        *path = "/plugins/media.qzv";
        return 1;
    }
    int loads = 0;
    // Points to the newest module, so read it before another Init replaces it or the owning rule
    // goes away.
    StubModule* last = nullptr;  // owned by the rule
    int pngPrepares = 1;
};

// The member order matters: user is built from the address of config, so config has to come first.
// Tests declare a Register before their rules, because modules keep a pointer to lookup.loads and
// the rules should be destroyed first.
struct Register {
    Register() : user(&config) { user.SetCategoryLookup(&lookup); }
    ZOR_IxoConfig config{200};
    ZOR_IxoConfigUser user;
    StubLookup lookup;
};

// The inner text goes in as raw XML, so callers can pass group and class elements, or an empty
// string to leave both out.
ImportedRule Category(const std::string& op, const std::string& inner) {
    return RuleFromXml("<category op='" + op + "'><plugin>Media</plugin>" + inner + "</category>");
}

}  // namespace

// An expected 1 is a match and 2 is no match. For "/p/a.txt" the Photos classes JPG and PNG do not
// claim the file, so EQ gives 2 and NE gives 1. For "/p/a.bin" no enabled class claims it, so it
// belongs to "Unknown Files" and EQ gives 1.
TEST(SearchRuleClass, MatchesTheClassesOfTheCategory) {
    Register reg;
    struct Case {
        const char* op;
        const char* inner;
        const char* file;
        uint32_t expected;
    } cases[] = {
        {"EQ", "<group>Images/Photos</group>", "/p/a.jpg", 1},
        {"EQ", "<group>Images/Photos</group>", "/p/a.txt", 2},
        {"NE", "<group>Images/Photos</group>", "/p/a.jpg", 2},
        {"NE", "<group>Images/Photos</group>", "/p/a.txt", 1},
        {"EQ", "<group>Images</group>", "/p/a.png", 1},
        {"EQ", "<group>Images/Photos</group><class>JPG</class>", "/p/a.png", 2},
        {"EQ", "<class>Text</class>", "/p/a.txt", 1},
        {"EQ", "<group>Unknown Files</group>", "/p/a.txt", 2},
        {"EQ", "<group>Unknown Files</group>", "/p/a.bin", 1},
        {"EQ", "<group>Unknown Files</group>", "/p/a.doc", 1},  // only a disabled class claims it
        {"NE", "<group>Unknown Files</group>", "/p/a.doc", 2},
    };
    for (const Case& c : cases) {
        ImportedRule imported = Category(c.op, c.inner);
        ASSERT_TRUE(imported) << c.inner;
        ASSERT_TRUE(imported.list->Init(&reg.config, &reg.user, nullptr)) << c.inner;
        ZOR_FileTask task = NamedTask(c.file);
        EXPECT_EQ(RunRule(imported.rule, &task), c.expected) << c.op << " " << c.inner << " on " << c.file;
    }
}

// Init may be called again on the same rule, and the second call does not reuse the first module:
// two calls give two loads.
TEST(SearchRuleClass, EachInitLoadsAFreshModule) {
    Register reg;
    ImportedRule imported = Category("EQ", "<class>Text</class>");
    ASSERT_TRUE(imported.rule->Init(&reg.config, &reg.user, nullptr));
    ASSERT_TRUE(imported.rule->Init(&reg.config, &reg.user, nullptr));
    EXPECT_EQ(reg.lookup.loads, 2);
}

TEST(SearchRuleClass, InitPreparesTheClassesOfTheCategory) {
    Register reg;
    ImportedRule images = Category("EQ", "<group>Images</group>");
    ASSERT_TRUE(images.rule->Init(&reg.config, &reg.user, nullptr));
    // These counters have to be read before the second rule runs Init, since that call makes
    // lookup.last point to another module.
    EXPECT_EQ(reg.lookup.last->m_jpg.prepared, 1);
    EXPECT_EQ(reg.lookup.last->m_png.prepared, 1);
    EXPECT_EQ(reg.lookup.last->m_text.prepared, 0);
    ImportedRule unknown = Category("EQ", "<group>Unknown Files</group>");
    ASSERT_TRUE(unknown.rule->Init(&reg.config, &reg.user, nullptr));
    // Under "Unknown Files" even the disabled class is prepared, although its claim on a file is
    // later ignored.
    EXPECT_EQ(reg.lookup.last->m_disabled.prepared, 1);

    // A class of the category that cannot be prepared fails the rule's Init.
    reg.lookup.pngPrepares = 0;
    // The rule was ready before this call. JPG still prepares, PNG now returns 0, and that is
    // enough to fail Init.
    EXPECT_EQ(images.rule->Init(&reg.config, &reg.user, nullptr), 0);
    ZOR_FileTask task = NamedTask("/p/a.jpg");
    // A failed Init must not leave the earlier class list in use: "/p/a.jpg" matched Images before
    // and is no match now.
    EXPECT_EQ(RunRule(images.rule, &task), 2u);
}

// Without Init there are no classes to ask, so the file counts as outside the category. EQ then
// gives no match, but NE gives a match even for a text file, so callers have to run Init first.
TEST(SearchRuleClass, WithoutInitNothingBelongs) {
    ImportedRule eq = Category("EQ", "<class>Text</class>");
    ImportedRule ne = Category("NE", "<class>Text</class>");
    ZOR_FileTask task = NamedTask("/p/a.txt");
    EXPECT_EQ(RunRule(eq.rule, &task), 2u);
    EXPECT_EQ(RunRule(ne.rule, &task), 1u);
}

// The NE case carries the proof: "/p/a.txt" is not an image, so NE would give 1 without the
// cancel. EQ gives 2 either way.
TEST(SearchRuleClass, ASignalledCancelGivesNoMatch) {
    Register reg;
    ZOR_Event cancel;
    cancel.Set();
    for (const char* op : {"EQ", "NE"}) {
        ImportedRule imported = Category(op, "<group>Images</group>");
        ASSERT_TRUE(imported.rule->Init(&reg.config, &reg.user, nullptr));
        ZOR_FileTask task = NamedTask("/p/a.txt");
        EXPECT_EQ(RunRule(imported.rule, &task, &cancel), 2u) << op;
    }
}

TEST(SearchRuleClass, InitFailures) {
    ReportCapture reports;
    Register reg;
    // Import accepts a module name that the register does not know; the name is looked up during
    // Init. The operator is left out here, which import accepts too.
    ImportedRule unknown = RuleFromXml("<category><plugin>Other</plugin><class>Text</class></category>");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown.list->Init(&reg.config, &reg.user, nullptr), 0);
    EXPECT_TRUE(reports.Contains("Invalid plugin name - Other"));
    EXPECT_TRUE(reports.Contains("Unable to init rule CATEGORY"));

    // The module loads, but its BuildCategoryClassList returns 0 for the class "Nothing".
    ImportedRule missingClass = Category("EQ", "<class>Nothing</class>");
    EXPECT_EQ(missingClass.rule->Init(&reg.config, &reg.user, nullptr), 0);

    ZOR_IxoConfig config(200);
    ZOR_IxoConfigUser bare(&config);
    bare.SetCategoryLookup(nullptr);  // no register of modules at all
    // Cleared so that the next check can be met only by a report from the Init that follows.
    reports.Clear();
    EXPECT_EQ(missingClass.rule->Init(&config, &bare, nullptr), 0);
    EXPECT_TRUE(reports.Contains("Cannot create classification plugin"));
}

// The display name is the class name if there is one, otherwise the last part of the group path:
// Images/Photos shows as "Photos", Images with class JPG as "JPG".
TEST(SearchRuleClass, ImportNamesTheCategory) {
    ReportCapture reports;
    ImportedRule photos = Category("EQ", "<group>Images/Photos</group>");
    ASSERT_TRUE(photos);
    auto* rule = static_cast<ZOR_SearchRuleClass*>(photos.rule);
    EXPECT_STREQ(rule->GetDisplayName(), "Photos");
    EXPECT_STREQ(rule->GetGroupName(), "\x04Images\x04Photos");
    ImportedRule cls = Category("EQ", "<group>Images</group><class>JPG</class>");
    EXPECT_STREQ(static_cast<ZOR_SearchRuleClass*>(cls.rule)->GetDisplayName(), "JPG");

    // From here on import itself refuses the rule: neither group nor class, no plugin, an operator
    // the rule lacks, and a class name of 300 characters where 255 is the limit.
    EXPECT_FALSE(Category("EQ", ""));
    EXPECT_TRUE(reports.Contains("File category group name and class name are missing."));
    EXPECT_TRUE(reports.Contains("At least one of them should be specified."));
    EXPECT_FALSE(RuleFromXml("<category><class>Text</class></category>"));
    EXPECT_FALSE(Category("LT", "<class>Text</class>"));
    EXPECT_TRUE(reports.Contains("Unsupported operator type - LT"));
    EXPECT_FALSE(Category("EQ", "<class>" + std::string(300, 'c') + "</class>"));
    EXPECT_TRUE(reports.Contains("CLASS is longer than 255 characters"));
}
