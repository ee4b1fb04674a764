// Text state file of a monitor ("<data folder>/<id>.bin"), line by line.
// A learn writes "<path>.tmp" and puts it in place only on success, so a
// stopped or failed learn keeps the previous state file.
#pragma once
#include <string>
#include "core/ZOR_Types.h"
#include "text/ZOR_StringStor.h"

class ZOR_IxoConfigUser;

class ZOR_KvlStateFile : public ZOR_StringStor {
public:
    ZOR_KvlStateFile() = default;
    // A new file that was neither committed nor aborted is aborted.
    ~ZOR_KvlStateFile() override;

    // Creates "<path>.tmp" for writing; the current state file is untouched.
    int Create(ZOR_IxoConfigUser* user, uint32_t monitorId);
    // Opens the current state file for reading.
    int Open(ZOR_IxoConfigUser* user, uint32_t monitorId);
    // Closes the new file and renames it over the state file; 0 when a write,
    // the close or the rename failed (then the new file is deleted and the
    // previous state file stays).
    int Commit();
    // Closes and deletes the new file; the previous state file stays.
    int Abort();
    // A file being written is committed; a file being read is closed.
    int Close();

    // Line 1 of a text state file: "<monitor type> <monitor id> <date-time>",
    // and a word that marks the form the kind writes (none: the first form).
    int WriteDescriptor(uint32_t monitorType, uint32_t monitorId, const char* mark = nullptr);
    // The line that VerifyDescriptor read ends with the mark.
    bool HasDescriptorMark(const char* mark) const;
    // Reads line 1 and refuses a file learned for another monitor type or id
    // ("<className>::VerifyStateDescriptor: monitor type mismatch: expected %lu,
    // actual %lu", "... monitor ID mismatch ..."); a missing line or field
    // gives 0 without a report.
    int VerifyDescriptor(uint32_t monitorType, uint32_t monitorId, const char* className);

    const char* GetPath() const { return m_path.c_str(); }
    std::string GetTempPath() const { return m_path.empty() ? std::string() : m_path + ".tmp"; }

    static int GetStateFilePath(ZOR_IxoConfigUser* user, uint32_t monitorId, char* buf, uint32_t size);
    // Deletes the state file at path and what a learn or a save left half
    // written beside it; a file that cannot be deleted is reported.
    static void DeleteFiles(const std::string& path);

private:
    bool OwnsTempFile() const;
    // Ends what was open and takes the monitor's state file path; 0 when it
    // has none.
    int Restart(ZOR_IxoConfigUser* user, uint32_t monitorId);
    // The failure with the path and the system's reason, at level 5.
    void ReportFailure(const char* what, const char* path);

    std::string m_path;
    std::string m_descriptor;
    bool m_pending = false;  // a new file exists beside the state file
    // The new file's identity: a later writer of the same monitor replaces it,
    // and then this object no longer deletes or renames it.
    uint64_t m_tempDev = 0;
    uint64_t m_tempIno = 0;
};
