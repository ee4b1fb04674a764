// Type codes, the five monitor kinds, the factory, copies, comparison, the
// configuration-object form and the XML file form of file-integrity monitors.
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "harnesses/LeveledReportCapture.h"
#include "host/ZOR_RegData.h"
#include "host/ZOR_Registry.h"
#include "hostroot/PreparedHostRoot.h"
#include "hostroot/ScopedTempDir.h"
#include "hostroot/TestFiles.h"
#include "model/ZOR_KvlMonitorDrv.h"
#include "model/ZOR_KvlMonitorFactory.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "model/ZOR_KvlMonitorPrt.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "model/ZOR_KvlMonitorSft.h"
#include "model/ZOR_KvlRegistryProbe.h"
#include "product/ZOR_KvlTypes.h"
#include "product/libkvl.h"
#include "settings/ZOR_IxoConfig.h"

namespace {

// The factory can go out of scope at once, as the caller owns the monitor. The result is null for
// a code without a kind, so callers have to check it before use.
std::unique_ptr<ZOR_KvlMonitor> Create(uint32_t type) {
    ZOR_KvlMonitorFactory factory;
    return std::unique_ptr<ZOR_KvlMonitor>(factory.CreateMonitor(type));
}

// Binary mode writes the bytes exactly as given, so the \r\n endings some of the texts contain are
// not changed.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Asks an outside parser, so the output is not judged by the reader that belongs to it. xmllint
// must be installed, or every check of this kind fails. The quotes allow blanks in the path, but
// the path must not contain a single quote.
bool XmlLintAccepts(const std::string& path) {
    std::string command = "xmllint --noout '" + path + "' 2>/dev/null";
    return system(command.c_str()) == 0;
}

// Gives every kind settings of its own, away from the defaults.
void Fill(ZOR_KvlMonitor* m) {
    // The name holds quotes, an ampersand and angle brackets, which must survive being stored and
    // copied.
    m->SetName("Watched \"set\" & <more>");
    m->SetEnabled(1);
    m->SetPerfMode(2);
    m->SetUpdateStatus("3 Changes Detected");
    m->SetId(17);
    // The kind is found from the object itself. A kind without a branch here would go through the
    // tests with its own settings at their defaults, where a lost field is not noticed, so a new
    // kind needs a new branch.
    if (auto* fim = dynamic_cast<ZOR_KvlMonitorFim*>(m)) {
        fim->SetMonitorFlags(0x1F);
        fim->SetFileTypesMode(2);
        fim->SetScanningMode(1);
        fim->SetSignatureType(2);
        fim->SetUseMaxChange(1);
        fim->SetMaxChange(500);
        fim->AddDir("/srv/data");
        fim->AddDir("/opt/app dir");
        fim->AddExcludeDir("/srv/data/cache");
        fim->AddExtension("conf");
    } else if (auto* drv = dynamic_cast<ZOR_KvlMonitorDrv*>(m)) {
        drv->SetMode(48);
        drv->SetMonitorFlags(0x42);
    } else if (auto* reg = dynamic_cast<ZOR_KvlMonitorReg*>(m)) {
        reg->SetMonitorFlags(0x3);
        reg->AddKey(0, "SOFTWARE\\Vendor");
        // The same path under another root is a second key, so both entries must be kept.
        reg->AddKey(3, "SOFTWARE\\Vendor");
    } else if (auto* sft = dynamic_cast<ZOR_KvlMonitorSft*>(m)) {
        sft->SetMonitorFlags(0x100);
    } else if (auto* prt = dynamic_cast<ZOR_KvlMonitorPrt*>(m)) {
        prt->SetMonitorFlags(0x401);
    }
}

// The whole serialised form, so that kind settings are compared too.
bool SameForm(ZOR_KvlMonitor* a, ZOR_KvlMonitor* b) {
    // Comparing two forms catches what the IsEqual of a monitor passes over, such as the update
    // status and the performance mode. The result is false as well when either monitor fails to
    // serialise.
    ZOR_ConfigObj fa("Monitor"), fb("Monitor");
    return a->Serialize(&fa) && b->Serialize(&fb) && fa.IsEqual(&fb);
}

}  // namespace

TEST(KvlTypes, MonitorNamesAndDescriptions) {
    struct Row {
        uint32_t type;
        const char* name;
        const char* descr;
        const char* descrEx;
    } rows[] = {
        {0, "FIM", "File Monitor", "File Integrity Monitor"},
        {1, "DVR", "Services Monitor", "Drivers and Services Monitor"},
        {2, "REG", "Registry Monitor", "Registry Database Monitor"},
        {3, "SFT", "Software Monitor", "Installed Software Monitor"},
        {4, "PRT", "Protocols Monitor", "Network Protocols Monitor"},
        {5, "INV", "INV", "INV"},
        {0xFFFFFFFFu, "INV", "INV", "INV"},
    };
    // The last two rows are the first code past the kinds and the largest code. Both give the text
    // INV instead of a null pointer, so a caller may print the result for whatever code it has.
    for (const Row& r : rows) {
        EXPECT_STREQ(ZOR_KvlGetMonitorName(r.type), r.name);
        EXPECT_STREQ(ZOR_KvlGetMonitorDescription(r.type), r.descr);
        EXPECT_STREQ(ZOR_KvlGetMonitorDescriptionEx(r.type), r.descrEx);
    }
}

// Case is ignored, but the whole text has to match: "FIMX" is no FIM. Null, empty and very long
// texts all give 0xFFFFFFFF, the code for no type.
TEST(KvlTypes, MonitorTypeLookupIgnoresCase) {
    EXPECT_EQ(ZOR_KvlGetMonitorType("REG"), 2u);
    EXPECT_EQ(ZOR_KvlGetMonitorType("reg"), 2u);
    EXPECT_EQ(ZOR_KvlGetMonitorType("rEg"), 2u);
    EXPECT_EQ(ZOR_KvlGetMonitorType("fim"), 0u);
    EXPECT_EQ(ZOR_KvlGetMonitorType("Prt"), 4u);
    EXPECT_EQ(ZOR_KvlGetMonitorType(""), 0xFFFFFFFFu);
    EXPECT_EQ(ZOR_KvlGetMonitorType(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(ZOR_KvlGetMonitorType("FIMX"), 0xFFFFFFFFu);
    EXPECT_EQ(ZOR_KvlGetMonitorType(std::string(300, 'F').c_str()), 0xFFFFFFFFu);
}

TEST(KvlTypes, ActionNamesAreExact) {
    const char* names[] = {"EMAIL-HTML",        "EMAIL-TEXT",  "EVENT-LOG-ERROR", "EVENT-LOG-WARNING",
                           "EVENT-LOG-MESSAGE", "REPORT-HTML", "REPORT-TEXT",     "REPORT-CSV",
                           "REPORT-XML",        "REPORT-PDF",  "REPORT-SQL"};
    // Stops the build when an action is added without a name here; otherwise the loop below would
    // read past the end of the array.
    static_assert(std::size(names) == KVL_ACTION_COUNT);
    for (uint32_t type = 0; type < KVL_ACTION_COUNT; ++type) {
        // The table is read both ways, so the name of a code must lead back to that same code.
        EXPECT_STREQ(ZOR_KvlGetActionTypeName(type), names[type]);
        EXPECT_EQ(ZOR_KvlGetActionType(names[type]), type);
    }
    EXPECT_STREQ(ZOR_KvlGetActionValueDescription(0), "Destination E-Mail Address");
    EXPECT_STREQ(ZOR_KvlGetActionValueDescription(3), "System Event Log Warning");
    EXPECT_STREQ(ZOR_KvlGetActionValueDescription(9), "Report File or Directory");
    EXPECT_STREQ(ZOR_KvlGetActionValueDescription(10), "SQL Database");
    // Action names must match in case, unlike the names of monitor types.
    EXPECT_EQ(ZOR_KvlGetActionType("Report-Sql"), 0xFFFFFFFFu);
    EXPECT_EQ(ZOR_KvlGetActionType(nullptr), 0xFFFFFFFFu);
    // KVL_ACTION_COUNT is the first code past the end and so the likeliest slip in a bounds check.
    for (uint32_t bad : {KVL_ACTION_COUNT, 0xFFFFFFFFu}) {
        EXPECT_STREQ(ZOR_KvlGetActionTypeName(bad), "INV");
        EXPECT_STREQ(ZOR_KvlGetActionValueDescription(bad), "INV");
    }
}

TEST(KvlTypes, XmlFileTypeFromRootElement) {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.Ok());
    LeveledReportCapture log;
    std::string fim = dir.File("fim.xml"), actions = dir.File("actions.xml"), broken = dir.File("broken.xml");
    WriteFile(fim, "<?xml version=\"1.0\"?>\n<fim name='x'></fim>\n");
    WriteFile(actions, "<?xml version=\"1.0\"?>\n<actions></actions>\n");
    // The root element is never closed, so the file can't be parsed at all. That is a different
    // failure from a readable file with a foreign root.
    WriteFile(broken, "<fim name='x'>");

    // 77 is no type code, so it shows whether a call wrote its result.
    uint32_t type = 77;
    EXPECT_EQ(ZOR_KvlGetXmlFileType(fim.c_str(), &type), 1);
    EXPECT_EQ(type, 0u);

    type = 77;
    EXPECT_EQ(ZOR_KvlGetXmlFileType(actions.c_str(), &type), 0);
    // The message carries the root name in capitals, although the file has it in lower case.
    EXPECT_TRUE(log.Has("5:Invalid Korvell monitor type - ACTIONS"));
    EXPECT_EQ(ZOR_KvlGetXmlFileType(broken.c_str(), &type), 0);
    EXPECT_TRUE(log.Has("5:Error loading XML file - " + broken));
    // Still 77 after both failures: the result is written only on success.
    EXPECT_EQ(type, 77u);
}

// The id is padded to six digits but never cut, so 7 becomes 000007 while 1234567 keeps all seven
// digits. A slash at the end of the folder is not doubled, and an empty folder is refused.
TEST(KvlTypes, StateFilePathHasSixDigitsAtLeast) {
    std::string path;
    ASSERT_EQ(ZOR_KvlGetStateFilePath("/var/data", 7, &path), 1);
    EXPECT_EQ(path, "/var/data/000007.bin");
    ASSERT_EQ(ZOR_KvlGetStateFilePath("/var/data/", 1234567, &path), 1);
    EXPECT_EQ(path, "/var/data/1234567.bin");
    EXPECT_EQ(ZOR_KvlGetStateFilePath("", 1, &path), 0);
}

// A monitor made by code and one made by name must be of the same kind. A new monitor is valid but
// belongs to no list yet: its id and last task id are 0xFFFFFFFF, and its update texts read "NA"
// until the first update.
TEST(KvlMonitorFactory, CreatesEveryKindByCodeAndByName) {
    ZOR_KvlMonitorFactory factory;
    const char* names[] = {"FIM", "DVR", "REG", "SFT", "PRT"};
    for (uint32_t type = 0; type < 5; ++type) {
        std::unique_ptr<ZOR_KvlMonitor> byCode(factory.CreateMonitor(type));
        std::unique_ptr<ZOR_KvlMonitor> byName(factory.CreateMonitor(names[type]));
        ASSERT_TRUE(byCode && byName) << names[type];
        EXPECT_EQ(byCode->GetType(), type);
        EXPECT_EQ(byName->GetType(), type);
        EXPECT_EQ(byCode->IsValid(), 1);
        EXPECT_EQ(byCode->GetId(), 0xFFFFFFFFu);
        EXPECT_EQ(byCode->GetLastTaskId(), 0xFFFFFFFFu);
        EXPECT_EQ(byCode->GetPerfMode(), 1u);
        EXPECT_STREQ(byCode->GetName(), "");
        EXPECT_STREQ(byCode->GetUpdateDate(), "NA");
        EXPECT_STREQ(byCode->GetUpdateStatus(), "NA");
        EXPECT_EQ(byCode->IsEnabled(), 0);
    }
    // The factory takes names in their exact case only, so "fim" makes nothing, although
    // ZOR_KvlGetMonitorType knows it.
    EXPECT_EQ(factory.CreateMonitor("fim"), nullptr);
    EXPECT_EQ(factory.CreateMonitor("FIMX"), nullptr);
    EXPECT_EQ(factory.CreateMonitor(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(factory.CreateMonitor(5u), nullptr);
}

TEST(KvlMonitor, KindDefaults) {
    ZOR_KvlMonitorFim fim;
    EXPECT_EQ(fim.GetMonitorFlags(), 0xFFFFFFFFu);
    EXPECT_EQ(fim.GetFileTypesMode(), 0u);
    EXPECT_EQ(fim.GetScanningMode(), 0u);
    EXPECT_EQ(fim.GetSignatureType(), 0u);
    EXPECT_EQ(fim.GetUseMaxChange(), 0);
    // The limit has a value from the start, but its switch is off.
    EXPECT_EQ(fim.GetMaxChange(), 1000u);
    EXPECT_EQ(fim.GetInputs()->Count(), 0u);
    ZOR_KvlMonitorDrv drv;
    EXPECT_EQ(drv.GetType(), 1u);
    EXPECT_EQ(drv.GetMode(), 11u);
    // All bits are set except 0x40: 0xFFFFFFFF minus 0x40 is 0xFFFFFFBF. The other four kinds
    // start with every bit set.
    EXPECT_EQ(drv.GetMonitorFlags(), 0xFFFFFFBFu);
    ZOR_KvlMonitorReg reg;
    ZOR_KvlMonitorSft sft;
    ZOR_KvlMonitorPrt prt;
    EXPECT_EQ(reg.GetType(), 2u);
    EXPECT_EQ(sft.GetType(), 3u);
    EXPECT_EQ(prt.GetType(), 4u);
    EXPECT_EQ(reg.GetMonitorFlags(), 0xFFFFFFFFu);
    EXPECT_EQ(sft.GetMonitorFlags(), 0xFFFFFFFFu);
    EXPECT_EQ(prt.GetMonitorFlags(), 0xFFFFFFFFu);
}

// Each kind is filled with settings away from its defaults and then sent through a form and
// through Clone. A field missing in either path comes out as its default and differs from the
// source.
TEST(KvlMonitor, EveryKindSerialisesClonesAndComparesWhole) {
    for (uint32_t type = 0; type < 5; ++type) {
        SCOPED_TRACE(ZOR_KvlGetMonitorName(type));
        auto source = Create(type);
        ASSERT_TRUE(source);
        Fill(source.get());

        ZOR_ConfigObj form("Monitor");
        ASSERT_EQ(source->Serialize(&form), 1);
        auto read = Create(type);
        ASSERT_EQ(read->Deserialize(&form), 1);
        EXPECT_TRUE(SameForm(source.get(), read.get()));
        // Asked from both sides, since the answer must not depend on which monitor does the
        // comparing.
        EXPECT_EQ(read->IsEqual(source.get(), 1, 1), 1);
        EXPECT_EQ(source->IsEqual(read.get(), 1, 1), 1);
        EXPECT_EQ(read->GetType(), type);

        std::unique_ptr<ZOR_KvlMonitor> copy(source->Clone());
        ASSERT_TRUE(copy);
        // A clone keeps the id of its source. CopyMonitor of the list, by contrast, gives its copy
        // a new one.
        EXPECT_EQ(copy->GetId(), 17u);
        EXPECT_EQ(copy->GetPerfMode(), 2u);
        EXPECT_STREQ(copy->GetUpdateStatus(), "3 Changes Detected");
        EXPECT_TRUE(SameForm(source.get(), copy.get()));
        EXPECT_EQ(copy->IsEqual(source.get(), 1, 1), 1);
    }
}

// The protocols kind adds a single field to the shared ones, so the seven fields of the base come
// first and MonitorFlags follows. Moving a field in the base class breaks this test.
TEST(KvlMonitor, SerialisedFieldOrderOfTheBase) {
    ZOR_KvlMonitorPrt prt;
    prt.SetName("P");
    ZOR_ConfigObj form("Monitor");
    prt.Serialize(&form);
    const char* expected[] = {"Id",       "Name",       "Type",         "Enabled",
                              "PerfMode", "UpdateDate", "UpdateStatus", "MonitorFlags"};
    ASSERT_EQ(form.GetFieldCount(), 8u);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_STREQ(form.GetFieldList()->GetNameByPos(i), expected[i]);
}

// The differences are added to b one at a time, so each result has one new cause. The second
// argument of IsEqual switches the comparison of ids on and the third that of names, which then
// counts case.
TEST(KvlMonitor, ComparisonRules) {
    LeveledReportCapture log;
    ZOR_KvlMonitorSft a, b;
    a.SetName("A");
    b.SetName("A");
    b.SetUpdateStatus("other");
    b.SetPerfMode(0);
    // Update status and performance mode already differ here, and the monitors are still equal.
    EXPECT_EQ(a.IsEqual(&b, 1, 1), 1);
    b.SetName("a");
    EXPECT_EQ(a.IsEqual(&b, 1, 0), 1);
    EXPECT_EQ(a.IsEqual(&b, 1, 1), 0);
    EXPECT_TRUE(log.Has("5:ZOR_KvlMonitor::IsEqual: monitor name mismatch"));
    b.SetId(4);
    // With both switches off, neither the id 4 nor the name "a" counts.
    EXPECT_EQ(a.IsEqual(&b, 0, 0), 1);
    EXPECT_EQ(a.IsEqual(&b, 1, 0), 0);
    EXPECT_TRUE(log.Has("5:ZOR_KvlMonitor::IsEqual: monitor ID mismatch"));
    b.SetEnabled(1);
    // Whether the monitor is enabled is compared even with both switches off.
    EXPECT_EQ(a.IsEqual(&b, 0, 0), 0);
    EXPECT_TRUE(log.Has("5:ZOR_KvlMonitor::IsEqual: enabled mismatch"));
    ZOR_KvlMonitorPrt p;
    EXPECT_EQ(a.IsEqual(&p, 0, 0), 0);
    EXPECT_TRUE(log.Has("5:ZOR_KvlMonitor::IsEqual: monitor type mismatch"));
}

TEST(KvlMonitor, SetContentRefusesAnotherKind) {
    LeveledReportCapture log;
    ZOR_KvlMonitorReg reg;
    reg.SetName("Keys");
    reg.AddKey(0, "SOFTWARE\\A");
    ZOR_KvlMonitorSft sft;
    sft.SetName("Packages");
    // The kinds are compared before anything is taken over, so after the refusal the name and the
    // key are still those of the target.
    EXPECT_EQ(reg.SetContent(&sft), 0);
    EXPECT_TRUE(log.Has("5:ZOR_KvlMonitor::SetContent: monitor type mismatch"));
    EXPECT_STREQ(reg.GetName(), "Keys");
    EXPECT_EQ(reg.GetRegKeys()->Count(), 1u);
}

// The form says type 3, and the monitor that reads it stays type 4. The kind belongs to the
// object, so a wrong form can change the name but not what the object is.
TEST(KvlMonitor, FormOfAnotherKindKeepsTheKindsType) {
    ZOR_KvlMonitorSft sft;
    sft.SetName("Packages");
    ZOR_ConfigObj form("Monitor");
    sft.Serialize(&form);
    ZOR_KvlMonitorPrt prt;
    ASSERT_EQ(prt.Deserialize(&form), 1);
    EXPECT_EQ(prt.GetType(), 4u);
    EXPECT_STREQ(prt.GetName(), "Packages");
}

TEST(KvlMonitor, TextsAreCutTo255AndUpdateRecordsStatus) {
    ZOR_KvlMonitorDrv drv;
    // 300 characters are cut to 255 without an error; the rest is lost.
    drv.SetName(std::string(300, 'n').c_str());
    EXPECT_EQ(std::string(drv.GetName()).size(), 255u);
    // Update takes a format and its values like printf, and puts the date of the change beside the
    // text.
    EXPECT_EQ(drv.Update("%d Changes in %s", 12, "Drivers"), 1);
    EXPECT_STREQ(drv.GetUpdateStatus(), "12 Changes in Drivers");
    EXPECT_STRNE(drv.GetUpdateDate(), "NA");
    EXPECT_EQ(std::string(drv.GetUpdateDate()).size(), 20u);  // 05-Apr-2013 14:03:07
    // The formatted status obeys the same limit: 400 characters come out as 255.
    drv.Update("%s", std::string(400, 's').c_str());
    EXPECT_EQ(std::string(drv.GetUpdateStatus()).size(), 255u);
}

TEST(KvlMonitorFim, InputAndExcludedDirectories) {
    ZOR_KvlMonitorFim fim;
    EXPECT_EQ(fim.AddDir("/srv/Data"), 1);
    // Adding a directory that is already there succeeds and changes nothing, so callers need not
    // look first.
    EXPECT_EQ(fim.AddDir("/srv/Data"), 1);
    EXPECT_EQ(fim.GetInputs()->Count(), 1u);
    EXPECT_EQ(fim.AddDir("/srv/data"), 1);
    EXPECT_EQ(fim.GetInputs()->Count(), 2u);
    EXPECT_EQ(fim.GetInputs()->head->item, 1u);

    // Exact names: /srv/Cache and /srv/cache are different directories here.
    EXPECT_EQ(fim.AddExcludeDir("/srv/Cache/"), 1);
    EXPECT_EQ(fim.AddExcludeDir("/srv/Cache"), 1);
    EXPECT_EQ(fim.GetExcludeDirs()->GetFieldCount(), 1u);
    EXPECT_EQ(fim.IsDirExcluded("/srv/Cache"), 1);
    EXPECT_EQ(fim.IsDirExcluded("/srv/Cache/"), 1);
    EXPECT_EQ(fim.IsDirExcluded("/srv/cache"), 0);
    // The whole path is compared. A test for a common beginning would exclude this folder as well.
    EXPECT_EQ(fim.IsDirExcluded("/srv/Cache2"), 0);

    // An extension is stored in the case it was given, and a second add of it is ignored without
    // failing.
    EXPECT_EQ(fim.AddExtension("Conf"), 1);
    EXPECT_EQ(fim.AddExtension("Conf"), 1);
    EXPECT_EQ(fim.GetExtensions()->GetFieldCount(), 1u);
    EXPECT_STREQ(fim.GetExtensions()->GetFieldList()->GetNameByPos(0), "Conf");
}

TEST(KvlMonitorFim, ComparisonOfDirectories) {
    LeveledReportCapture log;
    ZOR_KvlMonitorFim a, b;
    a.AddDir("/a");
    a.AddDir("/b");
    b.AddDir("/b");
    b.AddDir("/a");
    // The order in which directories were added doesn't count.
    EXPECT_EQ(a.IsEqual(&b, 1, 1), 1);
    b.AddDir("/c");
    EXPECT_EQ(a.IsEqual(&b, 1, 1), 0);
    EXPECT_TRUE(log.Has("5:ZOR_KvlMonitorFim::IsEqual: input count mismatch"));
    // Brings both sides to three directories. The counts agree now, so the comparison gets as far
    // as the entries and names the one that is missing.
    a.AddDir("/d");
    EXPECT_EQ(a.IsEqual(&b, 1, 1), 0);
    EXPECT_TRUE(log.Has("5:ZOR_KvlMonitorFim::IsEqual: missing input directory - /d"));

    ZOR_KvlMonitorFim c, d;
    c.AddExcludeDir("/x");
    d.AddExcludeDir("/x");
    d.AddExcludeDir("/y");
    // The extra folder /y is on one side only and must be noticed whichever side is asked.
    EXPECT_EQ(d.IsEqual(&c, 1, 1), 0);
    EXPECT_EQ(c.IsEqual(&d, 1, 1), 0);
    EXPECT_TRUE(log.Has("5:ZOR_KvlMonitorFim::IsEqual: missing exclude directory - /y"));
}

// Reading a form replaces the whole monitor. Directories, exclusions and extensions from before
// are cleared even when the form has no field for them, so nothing of the old settings is mixed
// with the new.
TEST(KvlMonitorFim, FormWithoutCollectionsReadsEmpty) {
    ZOR_KvlMonitorFim fim;
    fim.AddDir("/old");
    fim.AddExcludeDir("/old/tmp");
    fim.AddExtension("txt");
    ZOR_ConfigObj form("Monitor");
    form.AddField("Name", "Bare");
    form.AddField("MaxChange", 20u);
    ASSERT_EQ(fim.Deserialize(&form), 1);
    EXPECT_STREQ(fim.GetName(), "Bare");
    EXPECT_EQ(fim.GetMaxChange(), 20u);
    EXPECT_EQ(fim.GetInputs()->Count(), 0u);
    EXPECT_EQ(fim.GetExcludeDirs()->GetFieldCount(), 0u);
    EXPECT_EQ(fim.GetExtensions()->GetFieldCount(), 0u);
}

TEST(KvlMonitorFim, XmlExportImportRoundTrip) {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.Ok());
    ZOR_IxoConfig product(200);
    ZOR_KvlMonitorFim fim;
    // The name and the folders contain the five characters that XML has to escape. The apostrophe
    // matters most, because the name is written as an attribute between apostrophes.
    fim.SetName("Web & <Mail> 'files' \"here\"");
    fim.SetEnabled(1);
    fim.SetMonitorFlags(0x41B);
    fim.SetScanningMode(1);
    fim.SetSignatureType(1);
    fim.SetUseMaxChange(1);
    fim.SetMaxChange(500);
    fim.AddDir("/srv/a&b");
    fim.AddDir("/srv/<c>");
    fim.AddExcludeDir("/srv/a&b/'tmp'");
    fim.AddExcludeDir("/srv/\"q\"");
    std::string path = dir.File("fim.xml");
    ASSERT_EQ(fim.ExportXml(&product, path.c_str()), 1);
    EXPECT_TRUE(XmlLintAccepts(path));

    uint32_t type = 9;
    ASSERT_EQ(ZOR_KvlGetXmlFileType(path.c_str(), &type), 1);
    EXPECT_EQ(type, 0u);

    ZOR_KvlMonitorFim read;
    // Set by hand because IsEqual compares it, and the file layout has no element for it.
    read.SetEnabled(1);
    // Content from before the import. It has to be gone afterwards, which the last check of the
    // test confirms.
    read.AddExtension("kept?");
    ASSERT_EQ(read.ImportXml(path.c_str()), 1);
    // The ids are left out, as the import doesn't bring one along; the names are compared with
    // their case.
    EXPECT_EQ(read.IsEqual(&fim, 0, 1), 1);
    EXPECT_EQ(fim.IsEqual(&read, 0, 1), 1);
    EXPECT_STREQ(read.GetName(), fim.GetName());
    EXPECT_EQ(read.GetMonitorFlags(), 0x41Bu);
    EXPECT_EQ(read.GetScanningMode(), 1u);
    EXPECT_EQ(read.GetSignatureType(), 1u);
    EXPECT_EQ(read.GetUseMaxChange(), 1);
    EXPECT_EQ(read.GetMaxChange(), 500u);
    EXPECT_EQ(read.IsDirExcluded("/srv/a&b/'tmp'"), 1);
    EXPECT_EQ(read.GetExtensions()->GetFieldCount(), 0u);
}

// Names and folders of bytes that XML cannot hold as they are (a byte that
// is not UTF-8, U+FFFF, a control character) come back as the same bytes, and
// so do backslashes beside them; a file written before such texts were
// escaped reads as it stands.
TEST(KvlMonitorFim, XmlExportImportKeepsEveryByte) {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.Ok());
    ZOR_IxoConfig product(200);
    ZOR_KvlMonitorFim fim;
    // The three bytes are U+FFFF, proper UTF-8 but no character XML allows. A hex escape in C++
    // runs on for as long as hex digits follow, so the letter after it matters: z ends it, while
    // an a would become part of it.
    fim.SetName("NC\xEF\xBF\xBFz");
    // The third folder has the text of an escape in its own name, a backslash followed by x41. It
    // must come back as those four characters and not as the letter A. The fourth has backslashes
    // on both sides of a byte that isn't UTF-8.
    const std::vector<std::string> folders = {"/srv/x\xFFy", "/srv/ctl\x01\x1B", "/srv/a\\x41\\", "/srv/b\\\xFE\\\\",
                                              "/srv/nc\xEF\xBF\xBE"};
    for (const std::string& folder : folders) fim.AddDir(folder.c_str());
    // The last byte opens a UTF-8 sequence of two bytes, but the text ends there.
    fim.AddExcludeDir("/srv/x\xFFy/t\xC3");
    std::string path = dir.File("fim.xml");
    ASSERT_EQ(fim.ExportXml(&product, path.c_str()), 1);
    EXPECT_TRUE(XmlLintAccepts(path));

    ZOR_KvlMonitorFim read;
    ASSERT_EQ(read.ImportXml(path.c_str()), 1);
    EXPECT_STREQ(read.GetName(), fim.GetName());
    EXPECT_EQ(read.IsEqual(&fim, 0, 1), 1);
    std::vector<std::string> readFolders;
    for (auto* it = read.GetInputs()->head; it; it = it->next) readFolders.push_back(it->GetKey());
    // Compares the folders byte for byte and in their order.
    EXPECT_EQ(readFolders, folders);
    EXPECT_EQ(read.IsDirExcluded("/srv/x\xFFy/t\xC3"), 1);

    const std::string old = dir.File("old.xml");
    WriteFile(old,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<fim name='Old \\x41'>\r\n<directories>"
              "<directory>/srv/a\\x41\\\\b</directory></directories>\r\n</fim>\r\n");
    // The same monitor is used again, so the single folder counted below also shows that the
    // import cleared the five from before.
    ASSERT_EQ(read.ImportXml(old.c_str()), 1);
    EXPECT_STREQ(read.GetName(), "Old \\x41");
    ASSERT_EQ(read.GetInputs()->Count(), 1u);
    EXPECT_STREQ(read.GetInputs()->head->GetKey(), "/srv/a\\x41\\\\b");
}

// Fixes the exact text of the file, with its blank lines, tabs and \r\n endings, first with the
// least content and then with the parts that appear only when needed.
TEST(KvlMonitorFim, XmlLayout) {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.Ok());
    ZOR_IxoConfig product(200);
    ZOR_KvlMonitorFim fim;
    fim.SetName("Plain");
    fim.AddDir("/etc");
    std::string path = dir.File("plain.xml");
    ASSERT_EQ(fim.ExportXml(&product, path.c_str()), 1);
    std::string text = ReadFile(path);
    // Only the text from the root element on is compared; what stands before it is left open here.
    // Were there no root element, substr would throw and the test would fail.
    std::string body = text.substr(text.find("<fim"));
    // The flags are the default 0xFFFFFFFF written in decimal, and the zeros of signature and
    // scanning come out as words. There is no max-change because its switch is off, and no exclude
    // because there are no excluded folders.
    EXPECT_EQ(body,
              "<fim name='Plain'>\r\n\r\n\t<directories>\r\n\t\t<directory>/etc</directory>\r\n\t</directories>\r\n"
              "\r\n\t<flags>4294967295</flags>\r\n\t<signature>SHA256</signature>\r\n"
              "\t<scanning>SEQUENTIAL</scanning>\r\n\r\n</fim>\r\n");

    // The number is written only with the switch on, so both are set.
    fim.SetUseMaxChange(1);
    fim.SetMaxChange(500);
    fim.AddExcludeDir("/etc/ssl");
    ASSERT_EQ(fim.ExportXml(&product, path.c_str()), 1);
    text = ReadFile(path);
    // The two optional parts follow each other in this order and close the file.
    EXPECT_NE(text.find("\t<max-change>500</max-change>\r\n\r\n\t<exclude>\r\n\t\t<dir>/etc/ssl</dir>\r\n"
                        "\t</exclude>\r\n\r\n</fim>\r\n"),
              std::string::npos);
    EXPECT_TRUE(XmlLintAccepts(path));
}

// Three failures in a row on one monitor: no file, a file with another root element, and a file
// monitor without a name. The state is examined after the last, when name and id are still there
// but the settings are back at their defaults.
TEST(KvlMonitorFim, ImportFailuresKeepIdentityAndClearSettings) {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.Ok());
    LeveledReportCapture log;
    ZOR_KvlMonitorFim fim;
    fim.SetName("Mine");
    fim.SetId(3);
    fim.SetMonitorFlags(5);
    fim.AddDir("/x");
    std::string reg = dir.File("reg.xml"), noName = dir.File("noname.xml"), missing = dir.File("missing.xml");
    WriteFile(reg, "<reg name='r'></reg>");
    // The flags in this file would be a valid setting; only the name is missing.
    WriteFile(noName, "<fim><flags>3</flags></fim>");

    EXPECT_EQ(fim.ImportXml(missing.c_str()), 0);
    EXPECT_TRUE(log.Has("5:Error loading XML command file - " + missing));
    EXPECT_EQ(fim.ImportXml(reg.c_str()), 0);
    EXPECT_TRUE(log.Has("5:Invalid FIM XML file."));
    EXPECT_EQ(fim.ImportXml(noName.c_str()), 0);
    EXPECT_STREQ(fim.GetName(), "Mine");
    EXPECT_EQ(fim.GetId(), 3u);
    // Neither the 5 set before nor the 3 from the file without a name, but the default.
    EXPECT_EQ(fim.GetMonitorFlags(), 0xFFFFFFFFu);
    EXPECT_EQ(fim.GetInputs()->Count(), 0u);
}

TEST(KvlMonitorFim, OtherKindsHaveNoXmlForm) {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.Ok());
    ZOR_IxoConfig product(200);
    std::string path = dir.File("none.xml");
    // Starts at 1 because 0, the file monitor, is the kind that has an XML form.
    for (uint32_t type = 1; type < 5; ++type) {
        auto m = Create(type);
        // Both calls succeed without doing anything: the export makes no file, and the import
        // doesn't mind that there is none. A result of 1 is therefore no proof that settings were
        // stored or read.
        EXPECT_EQ(m->ExportXml(&product, path.c_str()), 1);
        EXPECT_EQ(m->ImportXml(path.c_str()), 1);
    }
    EXPECT_FALSE(std::ifstream(path).good());
}

TEST(KvlMonitorReg, KeysRootsAndForm) {
    EXPECT_STREQ(ZOR_KvlMonitorReg::GetRootKeyName(0), "HKLM");
    EXPECT_STREQ(ZOR_KvlMonitorReg::GetRootKeyName(3), "HKCU");
    // A code without a root key gives the text INV, not a null pointer.
    EXPECT_STREQ(ZOR_KvlMonitorReg::GetRootKeyName(5), "INV");

    ZOR_KvlMonitorReg reg;
    reg.AddKey(0, "SOFTWARE\\Run");
    reg.AddKey(3, "SOFTWARE\\Run");
    ZOR_ConfigObj form("Monitor");
    ASSERT_EQ(reg.Serialize(&form), 1);
    ZOR_ConfigObj* keys = nullptr;
    ASSERT_EQ(form.GetField("InputKeys", &keys), 1);
    // Two fields of the same name stand side by side in the form, one for each root. They can only
    // be told apart by position, so a form that merged equal names would lose a key.
    ASSERT_EQ(keys->GetFieldCount(), 2u);
    EXPECT_STREQ(keys->GetFieldList()->GetNameByPos(0), "SOFTWARE\\Run");
    EXPECT_STREQ(keys->GetFieldList()->GetNameByPos(1), "SOFTWARE\\Run");

    ZOR_KvlMonitorReg read;
    // Must be gone after the load, which replaces the keys instead of adding to them.
    read.AddKey(1, "stale");
    ASSERT_EQ(read.Deserialize(&form), 1);
    ASSERT_EQ(read.GetRegKeys()->Count(), 2u);
    EXPECT_EQ(read.GetRegKeys()->head->item, 0u);
    EXPECT_EQ(read.GetRegKeys()->tail->item, 3u);
    EXPECT_EQ(read.IsEqual(&reg, 1, 1), 1);
    EXPECT_EQ(reg.IsEqual(&read, 1, 1), 1);

    // A form without the InputKeys field leaves no keys at all, not the two from the load before.
    ZOR_ConfigObj bare("Monitor");
    ASSERT_EQ(read.Deserialize(&bare), 1);
    EXPECT_EQ(read.GetRegKeys()->Count(), 0u);
}

TEST(KvlMonitorReg, Comparison) {
    LeveledReportCapture log;
    ZOR_KvlMonitorReg a, b;
    a.AddKey(0, "K1");
    a.AddKey(3, "K2");
    b.AddKey(3, "K2");
    b.AddKey(0, "K1");
    // The same keys in another order are equal.
    EXPECT_EQ(a.IsEqual(&b, 1, 1), 1);

    ZOR_KvlMonitorReg c, d;
    c.AddKey(0, "K");
    d.AddKey(3, "K");
    // The path is found on the other side but under another root. The message gives the root of
    // the monitor that was asked first, then that of the other: 0:3.
    EXPECT_EQ(c.IsEqual(&d, 1, 1), 0);
    EXPECT_TRUE(log.Has("5:ZOR_KvlMonitorReg::IsEqual: root key mismatch - 0:3"));
    // The other monitor now has the same key under root 0 as well, but with two keys against one
    // the counts no longer agree.
    d.AddKey(0, "K");
    EXPECT_EQ(c.IsEqual(&d, 1, 1), 0);
    EXPECT_TRUE(log.Has("5:ZOR_KvlMonitorReg::IsEqual: input key count mismatch"));
    ZOR_KvlMonitorReg e;
    e.AddKey(0, "Other");
    EXPECT_EQ(c.IsEqual(&e, 1, 1), 0);
    EXPECT_TRUE(log.Has("5:ZOR_KvlMonitorReg::IsEqual: missing input key - K"));
    c.SetMonitorFlags(1);  // flags are not compared
    ZOR_KvlMonitorReg f;
    f.AddKey(0, "K");
    EXPECT_EQ(c.IsEqual(&f, 1, 1), 1);
}

// The registry store of a prepared host (holding what a self-test leaves),
// or the probe that replaces it.
TEST(KvlMonitorReg, IsKeyExistsThroughTheProbe) {
    PreparedHostRoot host;
    ZOR_Registry key;
    ASSERT_EQ(key.Create(ZOR_HKLM, "SOFTWARE\\Quorvane"), ZOR_REG_OK);
    LeveledReportCapture log;
    ZOR_KvlMonitorReg reg;
    // A root code that doesn't exist and an empty key name are refused with a message of their
    // own, so a wrong call can be told from a key that is just not there.
    EXPECT_EQ(reg.IsKeyExists(7, "SOFTWARE"), 0);
    EXPECT_TRUE(log.Has("5:ZOR_KvlMonitorReg::IsKeyExists: invalid root key - 7"));
    EXPECT_EQ(reg.IsKeyExists(0, ""), 0);
    EXPECT_TRUE(log.Has("5:ZOR_KvlMonitorReg::IsKeyExists: key name is missing"));
    EXPECT_EQ(reg.IsKeyExists(0, "software\\quorvane"), 1);  // the store: names without case
    EXPECT_EQ(reg.IsKeyExists(0, "SOFTWARE\\Other"), 0);
    EXPECT_EQ(reg.IsKeyExists(3, "SOFTWARE"), 0);

    // While a probe is set it replaces the store completely: the key it knows exists, although the
    // store denied it a moment ago, and the key that is in the store is no longer seen.
    ZOR_KvlRegistryProbe::SetKeyProbe(
        [](uint32_t root, const char* path) { return int(root == 3 && std::string(path) == "SOFTWARE"); });
    EXPECT_EQ(reg.IsKeyExists(3, "SOFTWARE"), 1);
    EXPECT_EQ(reg.IsKeyExists(0, "SOFTWARE\\Quorvane"), 0);
    // A null probe brings the store back with its content unchanged, as the last two checks show.
    // The probe is shared, so leaving it set would change the answers in other tests.
    ZOR_KvlRegistryProbe::SetKeyProbe(nullptr);
    EXPECT_EQ(reg.IsKeyExists(3, "SOFTWARE"), 0);
    EXPECT_EQ(reg.IsKeyExists(0, "SOFTWARE\\Quorvane"), 1);
}
