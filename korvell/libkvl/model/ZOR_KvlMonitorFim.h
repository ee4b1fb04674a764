// File-integrity monitor: input directories, excluded directories, file
// types, reported changes, scan and signature settings, and its XML file form.
#pragma once
#include <string>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_List.h"
#include "model/ZOR_KvlMonitor.h"

class ZOR_KvlMonitorFim : public ZOR_KvlMonitor {
public:
    ZOR_KvlMonitorFim();
    ~ZOR_KvlMonitorFim() override;

    int IsEqual(ZOR_KvlMonitor* other, int compareId, int compareName) override;
    int Serialize(ZOR_ConfigObj* obj) override;
    int Deserialize(ZOR_ConfigObj* obj) override;
    int ExportXml(ZOR_IxoConfig* config, const char* path) override;
    int ImportXml(const char* path) override;
    int SetXmlContent(ZOR_KvlMonitor* src) override;

    // Input directories are compared exactly in their normal form
    // (ZOR_KvlFieldCheck::FolderPath); a repeated folder is not added again.
    int AddDir(const char* path);
    // Excluded directories are compared exactly (file systems here are
    // case-sensitive) in their normal form: a trailing "/" is not part of the name.
    int AddExcludeDir(const char* path);
    // The folders in their normal form, each once: those given whole by a
    // client, and a stored monitor's at load (a state learned in another form
    // of the same folder verifies still).
    int NormalizeFolders();
    int IsDirExcluded(const char* path);
    // Stored as entered.
    int AddExtension(const char* ext);
    int ClearAll();

    uint32_t GetMonitorFlags() const { return m_monitorFlags; }
    void SetMonitorFlags(uint32_t flags) { m_monitorFlags = flags; }
    uint32_t GetFileTypesMode() const { return m_fileTypesMode; }
    void SetFileTypesMode(uint32_t mode) { m_fileTypesMode = mode; }
    uint32_t GetScanningMode() const { return m_scanningMode; }
    void SetScanningMode(uint32_t mode) { m_scanningMode = mode; }
    uint32_t GetSignatureType() const { return m_signatureType; }
    void SetSignatureType(uint32_t type) { m_signatureType = type; }
    int GetUseMaxChange() const { return m_useMaxChange; }
    void SetUseMaxChange(int use) { m_useMaxChange = use; }
    uint32_t GetMaxChange() const { return m_maxChange; }
    void SetMaxChange(uint32_t count) { m_maxChange = count; }
    // Items: key = directory path, value = directory flags (1 for a directory).
    ZOR_List<uint32_t>* GetInputs() { return &m_inputs; }
    ZOR_ConfigObj* GetExcludeDirs() { return &m_excludeDirs; }
    ZOR_ConfigObj* GetExtensions() { return &m_extensions; }

protected:
    int InitDefaults();

private:
    static std::string ExcludeName(const char* path);

    uint32_t m_monitorFlags = 0xFFFFFFFFu;
    uint32_t m_fileTypesMode = 0;
    ZOR_ConfigObj m_extensions{"Extensions"};
    uint32_t m_scanningMode = 0;
    uint32_t m_signatureType = 0;
    int m_useMaxChange = 0;
    uint32_t m_maxChange = 1000;
    ZOR_List<uint32_t> m_inputs;
    ZOR_ConfigObj m_excludeDirs{"ExcludeDirs"};
};
