// The work item that describes one file while it is scanned and matched: its
// facts, those of a reference copy, digests, dates, attributes, the scan root
// and the ids that tie it to a scan. A plain record: no heap memory, no locks.
#pragma once
#include "core/ZOR_DateTime.h"
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

// The facts of one file; every text is NUL-terminated and cut to its field.
struct tagZOR_IXO_FILE_INFO {
    // The array sizes include the NUL, so a path holds at most ZOR_PATH_SIZE - 1 characters.
    char fullPath[ZOR_PATH_SIZE];
    char fileName[ZOR_NAME_SIZE];
    char dirName[ZOR_PATH_SIZE];
    char extension[64];  // upper-case
    // Raw bytes without a terminator; only the first sigLength of them count, at most 256.
    unsigned char signature[256];
    uint32_t sigLength;
    uint32_t reserved;
    uint64_t size;
    tagZOR_FILE_DATE fileDate;
};

using ZOR_FILE_TASK_TYPE = uint32_t;
// Values 6 and 7 are taken by the folder markers in ZOR_FileScanner.h, which travel in the same
// records, so a new type must avoid them.
constexpr ZOR_FILE_TASK_TYPE ZOR_FILE_TASK_CANCEL = 0;
constexpr ZOR_FILE_TASK_TYPE ZOR_FILE_TASK_SCAN = 1;
constexpr ZOR_FILE_TASK_TYPE ZOR_FILE_TASK_CRC = 2;
constexpr ZOR_FILE_TASK_TYPE ZOR_FILE_TASK_SIG = 3;

// The texts and signatures lie inside the object, which makes it large but lets it be reused
// through Reset without allocating. With no lock of its own, a record should be in the hands of
// one thread at a time, as when it passes through a queue.
class ZOR_FileTask : public ZOR_Object {
public:
    explicit ZOR_FileTask(uint32_t taskType);
    ~ZOR_FileTask() override = default;

    // Every field back to its initial value with the new type; the four ids stay.
    void Reset(uint32_t taskType);
    // Static because it serves both the file's own facts and those of the reference copy; NULL is
    // ignored.
    static void ResetFileInfo(tagZOR_IXO_FILE_INFO* info);

    // Extension of the full path (text after the last dot of the name), upper-cased.
    int ExtractFileExtension();
    // Judges the full path as it is at the time of the call; a later SetFullName does not update
    // the flag.
    void CheckCompressedFile();
    // Formats into the error description; a NULL or empty format changes nothing.
    void SetErrorDescription(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // Asks the file system for the owner of the full path; 1 when it answered.
    int UpdateUserName();
    const char* GetTaskDescr() const;

    uint32_t GetTaskType() const { return m_taskType; }
    // Changes the type alone and keeps all other data; Reset is the way to prepare a record for
    // another file.
    void SetTaskType(uint32_t type) { m_taskType = type; }
    uint32_t GetScanMode() const { return m_scanMode; }
    void SetScanMode(uint32_t mode) { m_scanMode = mode; }

    // Gives direct write access to the record. Writes through these pointers skip the cutting done
    // by the setters, so the caller must keep the texts terminated and sigLength within 256.
    tagZOR_IXO_FILE_INFO* GetFileInfo() { return &m_fileInfo; }
    tagZOR_IXO_FILE_INFO* GetRefFileInfo() { return &m_refFileInfo; }
    // The text getters point into the record, so their content changes with the next setter or
    // Reset; copy what must last longer.
    const char* GetFullName() const { return m_fileInfo.fullPath; }
    // Stores the path only. File name, folder and extension are separate fields that do not follow
    // it.
    void SetFullName(const char* path);
    const char* GetFileName() const { return m_fileInfo.fileName; }
    void SetFileName(const char* name);
    const char* GetFileExt() const { return m_fileInfo.extension; }
    // Stores the text as given, so the caller must pass upper case to match what
    // ExtractFileExtension produces.
    void SetFileExt(const char* ext);
    const char* GetDirName() const { return m_fileInfo.dirName; }
    void SetDirName(const char* dir);
    const char* GetDestFileName() const { return m_destFileName; }
    void SetDestFileName(const char* name);

    const unsigned char* GetSignature() const { return m_fileInfo.signature; }
    void SetSignature(const unsigned char* sig, uint32_t len);
    uint32_t GetSigLength() const { return m_fileInfo.sigLength; }
    const unsigned char* GetRefSignature() const { return m_refFileInfo.signature; }
    // Touches only the reference copy, so the file's own signature stays available for comparison.
    void SetRefSignature(const unsigned char* sig, uint32_t len);
    uint32_t GetRefSigLength() const { return m_refFileInfo.sigLength; }

    const tagZOR_FILE_DATE* GetFileDate() const { return &m_fileInfo.fileDate; }
    void SetFileDate(const tagZOR_FILE_DATE* date);
    // With only the second date given, this does the same as SetModificationDate.
    void SetFileDate(const tagZOR_DATE_TIME* creation, const tagZOR_DATE_TIME* modification,
                     const tagZOR_DATE_TIME* access);
    void SetModificationDate(const tagZOR_DATE_TIME* modification);
    uint64_t GetSize() const { return m_fileInfo.size; }
    // Sets the size of the file itself; that of the reference copy is reached through
    // GetRefFileInfo.
    void SetSize(uint64_t size) { m_fileInfo.size = size; }

    uint32_t GetStatus() const { return m_status; }
    void SetStatus(uint32_t status) { m_status = status; }
    uint32_t GetStatusCode() const { return m_statusCode; }
    void SetStatusCode(uint32_t code) { m_statusCode = code; }
    uint32_t GetWorkerTaskId() const { return m_workerTaskId; }
    void SetWorkerTaskId(uint32_t id) { m_workerTaskId = id; }
    uint32_t GetWorkerId() const { return m_workerId; }
    void SetWorkerId(uint32_t id) { m_workerId = id; }
    uint32_t GetActionId() const { return m_actionId; }
    // Unlike the other ids, this one is lost on Reset and must be set again for each use of the
    // record.
    void SetActionId(uint32_t id) { m_actionId = id; }
    uint32_t GetSessionId() const { return m_sessionId; }
    void SetSessionId(uint32_t id) { m_sessionId = id; }
    uint32_t GetCrc() const { return m_crc; }
    void SetCrc(uint32_t crc) { m_crc = crc; }
    uint32_t GetId() const { return m_id; }
    void SetId(uint32_t id) { m_id = id; }
    void* GetUserData() const { return m_userData; }
    // The record neither copies nor frees the data, so it must outlive the use of the pointer.
    void SetUserData(void* data) { m_userData = data; }
    const char* GetScanRoot() const { return m_scanRoot; }
    void SetScanRoot(const char* root);
    const char* GetUserNameA() const { return m_userName; }
    void SetUserName(const char* name);
    const char* GetSourceSignature() const { return m_sourceSignature; }
    void SetSourceSignature(const char* sig);
    int IsLastFileInDirectory() const { return m_lastFileInDir; }
    // The flag setters store the number unchanged, so test for non-zero rather than for 1.
    void SetLastFileInDirectory(int last) { m_lastFileInDir = last; }
    int IsDestError() const { return m_destError; }
    void SetDestError(int error) { m_destError = error; }
    uint32_t GetAttributes() const { return m_attributes; }
    void SetAttributes(uint32_t attributes) { m_attributes = attributes; }
    const char* GetErrorObjectName() const { return m_errorObjectName; }
    void SetErrorObjectName(const char* name);
    const char* GetErrorDescription() const { return m_errorDescription; }
    int IsDirectScan() const { return m_directScan; }
    void SetDirectScan(int direct) { m_directScan = direct; }
    int IsLinkFile() const { return m_linkFile; }
    void SetLinkFile(int link) { m_linkFile = link; }
    int IsCompressedFile() const { return m_compressedFile; }
    void SetCompressedFile(int compressed) { m_compressedFile = compressed; }
    uint32_t GetDirAttributes() const { return m_dirAttributes; }
    void SetDirAttributes(uint32_t attributes) { m_dirAttributes = attributes; }
    const tagZOR_FILE_DATE* GetDirDate() const { return &m_dirDate; }
    void SetDirDate(const tagZOR_FILE_DATE* date);

private:
    tagZOR_IXO_FILE_INFO m_fileInfo;
    tagZOR_IXO_FILE_INFO m_refFileInfo;
    // Attributes and dates of the folder are kept beside the file's own, so each record can be
    // handled without looking up its folder again.
    uint32_t m_dirAttributes;
    tagZOR_FILE_DATE m_dirDate;
    uint32_t m_status;
    uint32_t m_statusCode;
    uint32_t m_taskType;
    uint32_t m_scanMode;
    uint32_t m_crc;
    // These four ids have initializers because Reset leaves them alone: they start as
    // ZOR_INVALID_ID and then survive each reuse until a setter changes them.
    uint32_t m_id = ZOR_INVALID_ID;
    uint32_t m_workerId = ZOR_INVALID_ID;
    uint32_t m_workerTaskId = ZOR_INVALID_ID;
    uint32_t m_sessionId = ZOR_INVALID_ID;
    uint32_t m_attributes;
    int m_lastFileInDir;
    int m_linkFile;
    int m_compressedFile;
    void* m_userData;
    char m_scanRoot[ZOR_PATH_SIZE];
    int m_directScan;
    char m_destFileName[ZOR_PATH_SIZE];
    char m_sourceSignature[ZOR_NAME_SIZE];
    int m_destError;
    char m_errorObjectName[ZOR_PATH_SIZE];
    char m_errorDescription[ZOR_NAME_SIZE];
    char m_userName[ZOR_NAME_SIZE];
    // Needs no initializer, since the constructor sets it through Reset.
    uint32_t m_actionId;
};
