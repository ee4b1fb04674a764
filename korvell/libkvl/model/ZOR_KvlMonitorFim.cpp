/*
 * Holds the settings of a file-integrity monitor and moves them between memory, configuration
 * objects and an XML file. AddDir and AddExcludeDir bring a path to its normal form before storing
 * it, while Deserialize fills the lists as stored and then has NormalizeFolders rebuild them.
 * Look-ups by folder rely on that form, since they compare whole strings. The XML form carries
 * fewer settings than the configuration form, so ExportXml, ImportXml and SetXmlContent must agree
 * on which ones they cover.
 */
#include "model/ZOR_KvlMonitorFim.h"
#include <cstdlib>
#include "base/libixo.h"
#include "core/ZOR_Report.h"
#include "formats/ZOR_XmlElement.h"
#include "formats/ZOR_XmlFile.h"
#include "formats/ZOR_XmlParser.h"
#include "model/ZOR_KvlTextCheck.h"
#include "settings/ZOR_IxoConfig.h"
#include "text/ZOR_ShownName.h"
#include "xml/ZOR_XmlExporter.h"
#include "xml/ZOR_XmlImporter.h"

namespace {

constexpr uint32_t kDirectoryFlags = 1;
constexpr uint32_t kDefaultMaxChange = 1000;

// The row with a null name ends the table; GetEnumValue is given no length.
const tagZOR_XML_ENUM kSignatureTypes[] = {
    {ZOR_SIGNATURE_SHA256, "SHA256"}, {ZOR_SIGNATURE_SHA1, "SHA1"}, {ZOR_SIGNATURE_MD5, "MD5"}, {0, nullptr}};

}  // namespace

ZOR_KvlMonitorFim::ZOR_KvlMonitorFim() {
    m_valid = 0;
    InitDefaults();
    // The monitor is usable only if all three containers were built; ZOR_KvlMonitorKinds drops a
    // new monitor whose IsValid() is false.
    m_valid = (m_inputs.IsValid() && m_extensions.IsValid() && m_excludeDirs.IsValid()) ? 1 : 0;
}

ZOR_KvlMonitorFim::~ZOR_KvlMonitorFim() { ClearAll(); }

// Leaves m_extensions alone, so a full reset takes ClearAll first and then this, as ImportXml
// does.
int ZOR_KvlMonitorFim::InitDefaults() {
    SetType(KVL_MONITOR_FIM);
    m_monitorFlags = 0xFFFFFFFFu;
    m_fileTypesMode = 0;
    m_scanningMode = 0;
    m_signatureType = 0;
    m_useMaxChange = 0;
    m_maxChange = kDefaultMaxChange;
    m_inputs.Clear();
    m_excludeDirs.Clear();
    return 1;
}

// Empties the three lists only; the flags, modes and change limit keep their values.
int ZOR_KvlMonitorFim::ClearAll() {
    m_inputs.Clear();
    m_excludeDirs.Clear();
    m_extensions.Clear();
    return 1;
}

std::string ZOR_KvlMonitorFim::ExcludeName(const char* path) { return ZOR_KvlTextCheck::FolderPath(path ? path : ""); }

// A folder already listed counts as success, so callers can add overlapping sets without checking
// first. Only a null path or a failed insert gives 0.
int ZOR_KvlMonitorFim::AddDir(const char* path) {
    if (!path) return 0;
    std::string folder = ZOR_KvlTextCheck::FolderPath(path);
    if (m_inputs.FindByKey(folder.c_str())) return 1;
    return m_inputs.AddItemToTail(kDirectoryFlags, folder.c_str());
}

// Rebuilds both folder lists through FolderPath. Two spellings of one folder, such as "/a/b" and
// "/a/b/", become one entry, and the flags of the first one stay.
int ZOR_KvlMonitorFim::NormalizeFolders() {
    // The new list is completed here before m_inputs is cleared, so a failure while normalizing
    // leaves the inputs as they were.
    ZOR_List<uint32_t> inputs;
    for (auto* it = m_inputs.head; it; it = it->next) {
        std::string folder = ZOR_KvlTextCheck::FolderPath(it->GetKey() ? it->GetKey() : "");
        if (!inputs.FindByKey(folder.c_str()) && !inputs.AddItemToTail(it->item, folder.c_str())) return 0;
    }
    m_inputs.Clear();
    for (auto* it = inputs.head; it; it = it->next)
        if (!m_inputs.AddItemToTail(it->item, it->GetKey())) return 0;
    // AddExcludeDir writes into m_excludeDirs, so the old names are walked in a copy while the
    // member is emptied and refilled.
    ZOR_ConfigObj excludes(m_excludeDirs.GetName());
    if (!excludes.CopyFields(&m_excludeDirs)) return 0;
    m_excludeDirs.Clear();
    for (ZOR_Field* f = excludes.GetFieldList()->GetHead(); f; f = f->next)
        if (f->GetName() && *f->GetName() && !AddExcludeDir(f->GetName())) return 0;
    return 1;
}

// The folder is the field's name and the value stays empty: the object serves as a set of names. A
// path whose normal form is empty is refused, and a repeated one succeeds without a second field.
int ZOR_KvlMonitorFim::AddExcludeDir(const char* path) {
    std::string name = ExcludeName(path);
    if (name.empty()) return 0;
    if (m_excludeDirs.IsFieldExists(name.c_str())) return 1;
    return m_excludeDirs.AddField(name.c_str(), "", 0);
}

// Matches the folder itself only. With "/a" excluded, asking for "/a/b" gives 0, so a caller that
// walks a tree has to ask at each level.
int ZOR_KvlMonitorFim::IsDirExcluded(const char* path) {
    std::string name = ExcludeName(path);
    if (name.empty()) return 0;
    return m_excludeDirs.IsFieldExists(name.c_str()) ? 1 : 0;
}

int ZOR_KvlMonitorFim::AddExtension(const char* ext) {
    if (!ext || !*ext) return 0;
    if (m_extensions.IsFieldExists(ext)) return 1;
    return m_extensions.AddField(ext, "", 0);
}

// Writes the layout that Deserialize reads: plain fields for the settings and one child object for
// each of the three lists.
int ZOR_KvlMonitorFim::Serialize(ZOR_ConfigObj* obj) {
    if (!ZOR_KvlMonitor::Serialize(obj)) return 0;
    obj->AddField("MonitorFlags", m_monitorFlags, 0);
    obj->AddField("FileTypesMode", m_fileTypesMode, 0);
    obj->AddField("SignatureType", m_signatureType, 0);
    obj->AddField("ScanningMode", m_scanningMode, 0);
    obj->AddField("UseMaxChange", int32_t(m_useMaxChange), 0);
    obj->AddField("MaxChange", m_maxChange, 0);
    ZOR_ConfigObj* inputs = obj->AddConfigObj("Inputs");
    if (!inputs) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create input dirs config object");
        return 0;
    }
    // The path becomes the field name and the flags its value, so "/etc" with flags 1 is stored as
    // "/etc" = 1.
    for (auto* it = m_inputs.head; it; it = it->next) inputs->AddField(it->GetKey(), it->item, 0);
    // obj gets copies, and the monitor keeps its own objects. Deserialize finds them by the names
    // the members are given in the header, "ExcludeDirs" and "Extensions", so those names are part
    // of the stored format.
    if (!obj->AddField(m_excludeDirs.Duplicate())) return 0;
    if (!obj->AddField(m_extensions.Duplicate())) return 0;
    return 1;
}

int ZOR_KvlMonitorFim::Deserialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    // The lists are filled by adding, so entries from before the load have to go first.
    ClearAll();
    ZOR_KvlMonitor::Deserialize(obj);
    obj->GetField("MonitorFlags", &m_monitorFlags);
    obj->GetField("FileTypesMode", &m_fileTypesMode);
    obj->GetField("SignatureType", &m_signatureType);
    obj->GetField("ScanningMode", &m_scanningMode);
    // Read through a local of the type Serialize stores, and taken over only when the field is
    // there.
    int32_t useMaxChange = 0;
    if (obj->GetField("UseMaxChange", &useMaxChange)) m_useMaxChange = useMaxChange;
    obj->GetField("MaxChange", &m_maxChange);
    ZOR_ConfigObj* child = nullptr;
    if (obj->GetField("Inputs", &child) && child) {
        for (ZOR_Field* field = child->GetFieldList()->GetHead(); field; field = field->next) {
            if (!field->GetName()) continue;
            // Reverses the layout of Serialize: the field name is the path and its decimal text
            // the flags. Text that is no number gives 0.
            uint32_t flags = uint32_t(strtoul(field->GetValue(), nullptr, 10));
            if (!m_inputs.AddItemToTail(flags, field->GetName())) return 0;
        }
    }
    child = nullptr;
    if (obj->GetField("ExcludeDirs", &child) && child && !m_excludeDirs.CopyFields(child)) return 0;
    child = nullptr;
    if (obj->GetField("Extensions", &child) && child && !m_extensions.CopyFields(child)) return 0;
    // Folders stored by older builds as given ("/x//a/./b/") take their normal
    // form; a state learned in the old form still verifies.
    return NormalizeFolders();
}

// Decides by the base class's comparison, the input folders and the excluded folders. The file
// types, extensions, scan settings and change limit are not compared here.
int ZOR_KvlMonitorFim::IsEqual(ZOR_KvlMonitor* other, int compareId, int compareName) {
    if (!ZOR_KvlMonitor::IsEqual(other, compareId, compareName)) return 0;
    auto* fim = dynamic_cast<ZOR_KvlMonitorFim*>(other);
    if (!fim) return 0;
    // With equal counts and each folder listed once, it is enough to look up this side's folders
    // in the other; a folder only the other side has would leave one of these missing.
    if (m_inputs.Count() != fim->m_inputs.Count()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlMonitorFim::IsEqual: input count mismatch");
        return 0;
    }
    for (auto* it = m_inputs.head; it; it = it->next) {
        if (!fim->m_inputs.FindByKey(it->GetKey())) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlMonitorFim::IsEqual: missing input directory - %s",
                       ZOR_ShownName(it->GetKey()).c_str());
            return 0;
        }
    }
    // Excluded directories are compared both ways: a monitor that skips more
    // directories is not equal to one that skips fewer.
    ZOR_KvlMonitorFim* sides[2][2] = {{this, fim}, {fim, this}};
    for (auto& side : sides) {
        for (ZOR_Field* f = side[0]->m_excludeDirs.GetFieldList()->GetHead(); f; f = f->next) {
            if (!f->GetName() || side[1]->m_excludeDirs.IsFieldExists(f->GetName())) continue;
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlMonitorFim::IsEqual: missing exclude directory - %s",
                       ZOR_ShownName(f->GetName()).c_str());
            return 0;
        }
    }
    return 1;
}

// Takes over what the XML form holds. The file types mode and the extensions are not in that form,
// so this monitor's own values stay.
int ZOR_KvlMonitorFim::SetXmlContent(ZOR_KvlMonitor* src) {
    auto* fim = dynamic_cast<ZOR_KvlMonitorFim*>(src);
    if (!fim) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlMonitorFim::SetXmlContent: monitor type mismatch");
        return 0;
    }
    // Copying from itself would clear m_inputs before reading it.
    if (fim == this) return 1;
    m_inputs.Clear();
    for (auto* it = fim->m_inputs.head; it; it = it->next)
        if (!m_inputs.AddItemToTail(it->item, it->GetKey())) return 0;
    m_monitorFlags = fim->m_monitorFlags;
    m_signatureType = fim->m_signatureType;
    m_scanningMode = fim->m_scanningMode;
    // The form holds the limit only while it is used; a limit kept unused stays.
    m_useMaxChange = fim->m_useMaxChange;
    if (fim->m_useMaxChange) m_maxChange = fim->m_maxChange;
    m_excludeDirs.Clear();
    return m_excludeDirs.CopyFields(&fim->m_excludeDirs);
}

int ZOR_KvlMonitorFim::ExportXml(ZOR_IxoConfig* config, const char* path) {
    if (!config || !path) return 0;
    ZOR_XmlExporter exporter(config->GetProductType());
    if (!exporter.IsValid()) return 0;
    exporter.AddString(0, "<fim name='%s'>", GetName());
    exporter.AddString(0, "%s", "");
    exporter.AddString(1, "<directories>");
    for (auto* it = m_inputs.head; it; it = it->next) exporter.AddString(2, "<directory>%s</directory>", it->GetKey());
    exporter.AddString(1, "</directories>");
    exporter.AddString(0, "%s", "");
    exporter.AddString(1, "<flags>%" PRIu32 "</flags>", m_monitorFlags);
    exporter.AddString(1, "<signature>%s</signature>", ZOR_GetSignatureSName(m_signatureType));
    exporter.AddString(1, "<scanning>%s</scanning>", ZOR_GetFileScanningModeName(m_scanningMode));
    // Written only while the limit is used: ImportXml takes the mere presence of this element as
    // the switch.
    if (m_useMaxChange) exporter.AddString(1, "<max-change>%" PRIu32 "</max-change>", m_maxChange);
    if (m_excludeDirs.GetFieldCount() > 0) {
        exporter.AddString(0, "%s", "");
        exporter.AddExcludeDirs(1, &m_excludeDirs);
    }
    exporter.AddString(0, "%s", "");
    exporter.AddString(0, "</fim>");
    return exporter.SaveFile(path);
}

// Resets the monitor before reading, so after a return of 0 the earlier settings are gone and the
// new ones may be only partly in place. The steps run in order and the first one that fails ends
// the import.
int ZOR_KvlMonitorFim::ImportXml(const char* path) {
    ZOR_XmlParser parser(1, 1);
    ZOR_XmlImporter importer;
    ZOR_XmlFile file;
    ClearAll();
    InitDefaults();
    if (!path || !parser.LoadXmlFile(path, &file)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Error loading XML command file - %s", ZOR_ShownName(path).c_str());
        return 0;
    }
    ZOR_XmlElement* root = nullptr;
    if (!file.GetRootElement(&root) || !root || std::string(root->GetName()) != "FIM") {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid FIM XML file.");
        return 0;
    }
    // The name is checked whole, as a name typed for a new monitor is: never cut.
    const char* rawName = root->GetAttribute("NAME");
    std::string name = rawName ? rawName : "";
    std::string message;
    if (!ZOR_KvlTextCheck::Name("Monitor", name, &message)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlMonitorFim::ImportXml: FIM.NAME: %s", message.c_str());
        return 0;
    }
    SetName(name.c_str());
    if (!importer.GetNumValue(root, "FLAGS", uint32_t(0xFFFFFFFFu), &m_monitorFlags)) return 0;
    if (!importer.GetEnumValue(root, "SIGNATURE", kSignatureTypes, 0, &m_signatureType)) return 0;
    ZOR_XmlElement* child = nullptr;
    if (root->GetElement("SCANNING", &child) && !importer.GetScanningMode(child, &m_scanningMode)) return 0;
    child = nullptr;
    // Without the element, the limit stays off at its default of 1000 from InitDefaults.
    if (root->GetElement("MAX-CHANGE", &child)) {
        if (!importer.GetNumValue(root, "MAX-CHANGE", kDefaultMaxChange, &m_maxChange)) return 0;
        m_useMaxChange = 1;
    }
    child = nullptr;
    if (root->GetElement("DIRECTORIES", &child)) {
        ZOR_XmlElement* dir = nullptr;
        // Positions are tried from 0 until one has no element. Elements of another name and empty
        // ones are passed over, and a folder given twice does not fail the import because AddDir
        // accepts repeats.
        for (uint32_t pos = 0; child->GetElementByPos(pos, &dir); ++pos) {
            if (std::string(dir->GetName()) != "DIRECTORY" || !*dir->GetValue()) continue;
            if (!AddDir(dir->GetValue())) return 0;
        }
    }
    child = nullptr;
    // This must stay the last step, as its result is returned as that of the whole import.
    if (root->GetElement("EXCLUDE", &child)) return importer.GetExcludes(child, &m_excludeDirs);
    return 1;
}
