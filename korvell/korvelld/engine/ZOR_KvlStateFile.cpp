/*
 * Replaces a text state file in one step: Create writes to a temporary file beside it, and Commit
 * renames that over the old one once flush and close have succeeded. m_pending marks the time
 * between the two; while it is set, Close commits and the destructor aborts. The device and inode
 * taken at creation tell whether the temporary path still leads to this object's file. For
 * reading, Open comes first, then VerifyDescriptor, which keeps the line that HasDescriptorMark
 * looks at.
 */
#include "engine/ZOR_KvlStateFile.h"
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>
#include "core/ZOR_DateTime.h"
#include "core/ZOR_Report.h"
#include "engine/ZOR_KvlTask.h"
#include "os/ZOR_DirList.h"
#include "os/ZOR_Path.h"
#include "text/ZOR_ShownName.h"

ZOR_KvlStateFile::~ZOR_KvlStateFile() {
    if (m_pending) Abort();
}

int ZOR_KvlStateFile::GetStateFilePath(ZOR_IxoConfigUser* user, uint32_t monitorId, char* buf, uint32_t size) {
    return ZOR_KvlTask::GetStateFilePath(user, monitorId, buf, size);
}

void ZOR_KvlStateFile::DeleteFiles(const std::string& path) {
    std::vector<std::string> doomed = {path};
    std::string folder = ZOR_GetDirName(path), name = ZOR_GetFileName(path);
    std::vector<tagZOR_DIR_ENTRY> entries;
    if (ZOR_ListDirectory(folder, entries)) {
        // "<name>.tmp" of a learn, "<name>.XXXXXX" of a configuration-object save.
        for (const auto& e : entries) {
            // The 7 is the dot plus six characters: for "12.bin", the 13-character "12.bin.a1B2c3"
            // matches and "12.bin.backup2" does not. Only the length and the prefix are compared,
            // not the six characters themselves.
            bool temp = e.name == name + ".tmp" ||
                        (e.name.size() == name.size() + 7 && e.name.compare(0, name.size() + 1, name + ".") == 0);
            if (temp && e.type != ZOR_ENTRY_DIR) doomed.push_back(ZOR_JoinPath(folder, e.name));
        }
    }
    for (const std::string& file : doomed)
        if (unlink(file.c_str()) != 0 && errno != ENOENT)
            ZOR_REPORT(ZOR_LEVEL_WARNING, "ZOR_KvlTaskManager::DoDeleteMonitor: cannot delete state file - %s (%s)",
                       ZOR_ShownName(file).c_str(), strerror(errno));
}

int ZOR_KvlStateFile::Restart(ZOR_IxoConfigUser* user, uint32_t monitorId) {
    // Abort builds the temporary path from m_path, so it has to run before the path is cleared.
    if (m_pending) Abort();
    ZOR_StringStor::Close();
    m_path.clear();
    std::string path;
    if (!ZOR_KvlTask::GetStateFilePath(user, monitorId, &path)) return 0;
    m_path = path;
    return 1;
}

int ZOR_KvlStateFile::Create(ZOR_IxoConfigUser* user, uint32_t monitorId) {
    if (!Restart(user, monitorId)) return 0;
    std::string temp = GetTempPath();
    unlink(temp.c_str());  // a fresh file, never one that another writer still holds
    struct stat info {};
    if (!ZOR_StringStor::Create(temp.c_str()) || stat(temp.c_str(), &info) != 0) {
        ReportFailure("cannot create state file", temp.c_str());
        ZOR_StringStor::Close();
        // m_pending is not set yet, so neither Abort nor the destructor would delete the half-made
        // file.
        unlink(temp.c_str());
        return 0;
    }
    m_tempDev = info.st_dev;
    m_tempIno = info.st_ino;
    m_pending = true;
    return 1;
}

int ZOR_KvlStateFile::Open(ZOR_IxoConfigUser* user, uint32_t monitorId) {
    if (!Restart(user, monitorId)) return 0;
    if (ZOR_StringStor::Open(m_path.c_str())) return 1;
    ReportFailure("cannot open state file", m_path.c_str());
    return 0;
}

void ZOR_KvlStateFile::ReportFailure(const char* what, const char* path) {
    const std::string& reason = GetLastReason();
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlStateFile: %s - %s (%s)", what, ZOR_ShownName(path).c_str(),
               reason.empty() ? strerror(errno) : reason.c_str());
}

int ZOR_KvlStateFile::Commit() {
    if (!m_pending) return 0;
    // Cleared first, since this call settles the outcome itself and a later Close or destructor
    // must not commit or abort again.
    m_pending = false;
    std::string temp = GetTempPath();
    int ok = Flush();
    // Close stands left of && so that it runs even after a failed flush.
    ok = ZOR_StringStor::Close() && ok;
    bool owned = OwnsTempFile();
    if (ok && owned && rename(temp.c_str(), m_path.c_str()) == 0) return 1;
    // The store's own reason wins over a lost temporary file, and errno comes last, as after a
    // failed rename.
    std::string reason = !GetLastReason().empty() ? GetLastReason()
                         : !owned                 ? std::string("replaced by another writer")
                                                  : std::string(strerror(errno));
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlStateFile::Commit: cannot replace state file - %s (%s)",
               ZOR_ShownName(m_path).c_str(), reason.c_str());
    if (owned) unlink(temp.c_str());
    return 0;
}

int ZOR_KvlStateFile::Abort() {
    ZOR_StringStor::Close();
    if (!m_pending) return 1;
    m_pending = false;
    // A write that failed is why the learn ended: say so beside the task's own message.
    if (!GetLastReason().empty())
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlStateFile: cannot write state file - %s (%s)",
                   ZOR_ShownName(GetTempPath()).c_str(), GetLastReason().c_str());
    if (OwnsTempFile()) unlink(GetTempPath().c_str());
    return 1;
}

bool ZOR_KvlStateFile::OwnsTempFile() const {
    struct stat info {};
    // Another file can take over the same path, so the name alone proves nothing. A file that
    // cannot be examined counts as not owned.
    return stat(GetTempPath().c_str(), &info) == 0 && uint64_t(info.st_dev) == m_tempDev &&
           uint64_t(info.st_ino) == m_tempIno;
}

int ZOR_KvlStateFile::Close() {
    if (m_pending) return Commit();
    return ZOR_StringStor::Close();
}

int ZOR_KvlStateFile::WriteDescriptor(uint32_t monitorType, uint32_t monitorId, const char* mark) {
    char when[64] = {};
    ZOR_GetDateTimeString(when, sizeof when);
    return WriteFormatString("%lu %lu %s%s%s", static_cast<unsigned long>(monitorType),
                             static_cast<unsigned long>(monitorId), when, mark ? " " : "", mark ? mark : "");
}

bool ZOR_KvlStateFile::HasDescriptorMark(const char* mark) const {
    // The leading space makes the mark match as a whole word: a line ending in " v2" has the mark
    // "v2" but not the mark "2". A null mark matches only a line that ends in a space.
    std::string end = std::string(" ") + (mark ? mark : "");
    return m_descriptor.size() > end.size() &&
           m_descriptor.compare(m_descriptor.size() - end.size(), end.size(), end) == 0;
}

int ZOR_KvlStateFile::VerifyDescriptor(uint32_t monitorType, uint32_t monitorId, const char* className) {
    std::string line;
    // Emptied before the read so that a failed read does not leave the previous file's line for
    // HasDescriptorMark. The new line is kept even when the type or id is then refused.
    m_descriptor.clear();
    if (!GetNextString(line)) return 0;
    m_descriptor = line;
    std::istringstream fields(line);
    unsigned long type = 0, id = 0;
    if (!(fields >> type)) return 0;
    const char* owner = className ? className : "ZOR_KvlStateFile";
    if (type != monitorType) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s::VerifyStateDescriptor: monitor type mismatch: expected %lu, actual %lu", owner,
                   static_cast<unsigned long>(monitorType), type);
        return 0;
    }
    if (!(fields >> id)) return 0;
    if (id != monitorId) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s::VerifyStateDescriptor: monitor ID mismatch: expected %lu, actual %lu", owner,
                   static_cast<unsigned long>(monitorId), id);
        return 0;
    }
    return 1;
}
