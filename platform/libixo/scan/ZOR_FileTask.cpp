/*
 * Fills and clears the fixed-size record that describes one file. Reset gives a record its
 * starting state, both at construction and when it is used again, and the setters then copy the
 * caller's data into the record's own arrays, cutting what is too long. The extension, the
 * compressed flag and the owner are worked out from the stored full path, so SetFullName has to
 * come before them.
 */
#include "scan/ZOR_FileTask.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "base/libixo.h"
#include "os/ZOR_Directory.h"
#include "os/ZOR_Path.h"

namespace {

// N is taken from the array type, so the limit follows the field: 100 characters into a 64-byte
// field leave 63 and the NUL. NULL gives an empty text.
template <size_t N>
void CopyText(char (&dst)[N], const char* text) {
    size_t len = text ? strnlen(text, N - 1) : 0;
    if (len) memcpy(dst, text, len);
    dst[len] = '\0';
}

// Cuts to the 256 bytes of the field; a NULL pointer stores length 0 whatever len says. Bytes past
// the new length keep their old values, so readers must go by sigLength.
void CopySignature(tagZOR_IXO_FILE_INFO* info, const unsigned char* sig, uint32_t len) {
    if (len > sizeof info->signature) len = sizeof info->signature;
    if (!sig) len = 0;
    if (len) memcpy(info->signature, sig, len);
    info->sigLength = len;
}

}  // namespace

ZOR_FileTask::ZOR_FileTask(uint32_t taskType) {
    Reset(taskType);
    m_valid = 1;
}

// The constructor relies on this for the fields without an initializer in the class, so a new
// field of that kind must be set here too, or a reused record carries over the value of its
// previous file.
void ZOR_FileTask::Reset(uint32_t taskType) {
    ResetFileInfo(&m_fileInfo);
    ResetFileInfo(&m_refFileInfo);
    m_dirAttributes = 0;
    m_dirDate = {};
    m_status = ZOR_STATUS_STOPPED;
    m_statusCode = 1;
    m_taskType = taskType;
    m_scanMode = 0;
    m_crc = 0;
    m_attributes = 0;
    m_lastFileInDir = 0;
    m_linkFile = 0;
    m_compressedFile = 0;
    // Only the pointer is dropped; what it points to stays with whoever set it.
    m_userData = nullptr;
    m_scanRoot[0] = '\0';
    m_directScan = 0;
    m_destFileName[0] = '\0';
    m_sourceSignature[0] = '\0';
    m_destError = 0;
    m_errorObjectName[0] = '\0';
    m_errorDescription[0] = '\0';
    m_userName[0] = '\0';
    m_actionId = ZOR_INVALID_ID;
}

void ZOR_FileTask::ResetFileInfo(tagZOR_IXO_FILE_INFO* info) {
    if (!info) return;
    info->fileDate = {};
    info->fullPath[0] = '\0';
    info->fileName[0] = '\0';
    info->dirName[0] = '\0';
    info->extension[0] = '\0';
    // Clearing the first byte and the length is enough, since the length decides how much of the
    // signature counts.
    info->signature[0] = 0;
    info->sigLength = 0;
    info->reserved = 0;
    info->size = 0;
}

// A long extension is cut to the field (63 characters), never dropped.
int ZOR_FileTask::ExtractFileExtension() {
    std::string ext = ZOR_GetFileExtension(m_fileInfo.fullPath);
    // Only ASCII letters change, independent of the locale: "photo.jpeg" gives "JPEG".
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    CopyText(m_fileInfo.extension, ext.c_str());
    return 1;
}

void ZOR_FileTask::CheckCompressedFile() { m_compressedFile = ZOR_IsCompressedFile(m_fileInfo.fullPath); }

void ZOR_FileTask::SetErrorDescription(const char* fmt, ...) {
    if (!fmt || !*fmt) return;
    va_list args;
    va_start(args, fmt);
    // vsnprintf cuts a long message to the field and still terminates it.
    vsnprintf(m_errorDescription, sizeof m_errorDescription, fmt, args);
    va_end(args);
}

int ZOR_FileTask::UpdateUserName() {
    // Cleared first, so that the owner of an earlier file cannot remain if the lookup writes
    // nothing.
    m_userName[0] = '\0';
    return ZOR_GetFileUser(m_fileInfo.fullPath, m_userName, sizeof m_userName);
}

// Returns string literals, so the pointer stays valid after the record is reset or destroyed.
const char* ZOR_FileTask::GetTaskDescr() const {
    switch (m_taskType) {
    case ZOR_FILE_TASK_CANCEL: return "CANCEL";
    case ZOR_FILE_TASK_SCAN: return "SCAN";
    case ZOR_FILE_TASK_CRC: return "CRC";
    case ZOR_FILE_TASK_SIG: return "SIG";
    default: return "ERR";
    }
}

void ZOR_FileTask::SetFullName(const char* path) { CopyText(m_fileInfo.fullPath, path); }
void ZOR_FileTask::SetFileName(const char* name) { CopyText(m_fileInfo.fileName, name); }
void ZOR_FileTask::SetFileExt(const char* ext) { CopyText(m_fileInfo.extension, ext); }
void ZOR_FileTask::SetDirName(const char* dir) { CopyText(m_fileInfo.dirName, dir); }
void ZOR_FileTask::SetDestFileName(const char* name) { CopyText(m_destFileName, name); }
void ZOR_FileTask::SetScanRoot(const char* root) { CopyText(m_scanRoot, root); }
void ZOR_FileTask::SetUserName(const char* name) { CopyText(m_userName, name); }
void ZOR_FileTask::SetSourceSignature(const char* sig) { CopyText(m_sourceSignature, sig); }
void ZOR_FileTask::SetErrorObjectName(const char* name) { CopyText(m_errorObjectName, name); }

void ZOR_FileTask::SetSignature(const unsigned char* sig, uint32_t len) { CopySignature(&m_fileInfo, sig, len); }
void ZOR_FileTask::SetRefSignature(const unsigned char* sig, uint32_t len) { CopySignature(&m_refFileInfo, sig, len); }

// A NULL date keeps the stored one; in the overload with three dates this holds for each of them
// separately.
void ZOR_FileTask::SetFileDate(const tagZOR_FILE_DATE* date) {
    if (date) m_fileInfo.fileDate = *date;
}

void ZOR_FileTask::SetFileDate(const tagZOR_DATE_TIME* creation, const tagZOR_DATE_TIME* modification,
                               const tagZOR_DATE_TIME* access) {
    if (creation) m_fileInfo.fileDate.creation = *creation;
    if (modification) m_fileInfo.fileDate.modification = *modification;
    if (access) m_fileInfo.fileDate.access = *access;
}

void ZOR_FileTask::SetModificationDate(const tagZOR_DATE_TIME* modification) {
    if (modification) m_fileInfo.fileDate.modification = *modification;
}

void ZOR_FileTask::SetDirDate(const tagZOR_FILE_DATE* date) {
    if (date) m_dirDate = *date;
}
