/*
 * Drives the line writers: ExportFile or ExportList sets the destination, WriteParts calls the
 * derived class's WriteHeader and WriteChanges, and those send their lines back through WriteLine.
 * A stop seen by CheckStop is kept in m_stopped and fails the export even if the writer returns 1.
 * A file is committed only after a complete write and a successful close.
 */
#include "report/ZOR_KvlReporterBase.h"
#include <cerrno>
#include <cstring>
#include "core/ZOR_Report.h"
#include "formats/ZOR_GZFile.h"
#include "os/ZOR_File.h"
#include "report/ZOR_KvlOutputFile.h"
#include "report/ZOR_KvlReport.h"
#include "report/ZOR_KvlReporter.h"
#include "text/ZOR_ShownName.h"
#include "text/ZOR_StringList.h"

ZOR_KvlReporterBase::ZOR_KvlReporterBase(ZOR_KvlReporter* reporter) : m_reporter(reporter) { m_valid = 1; }

ZOR_KvlReporterBase::~ZOR_KvlReporterBase() = default;

int ZOR_KvlReporterBase::ExportFile(ZOR_KvlReport* report, const char* path) {
    if (!report || !path || !*path) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create output file - %s", ZOR_ShownName(path).c_str());
        return 0;
    }
    ZOR_KvlOutputFile output(path);
    m_path = path;
    if (!output.Create() || !OpenOutput(output.GetTempPath())) {
        ReportWriteError("Cannot create output file", errno);
        return 0;
    }
    int written = WriteParts(report);
    // Closed even after a failed or stopped write. The errno is kept right afterwards, before
    // another call can change it.
    int closed = CloseOutput();
    int error = errno;
    // Silent here, because WriteLine has already reported its own failure and a stop is not an
    // error.
    if (!written || m_stopped) return 0;
    if (!closed) {
        ReportWriteError("Error writing report file", error);
        return 0;
    }
    if (!output.Commit()) {
        ReportWriteError("Cannot create output file", errno);
        return 0;
    }
    return 1;
}

void ZOR_KvlReporterBase::ReportWriteError(const char* what, int error) {
    // An errno of 0 would make strerror describe a success, so a general text takes its place.
    std::string reason = error ? strerror(error) : "write error";
    ZOR_REPORT(ZOR_LEVEL_ERROR, "%s - %s (%s)", what, ZOR_ShownName(m_path).c_str(), reason.c_str());
    if (m_reporter) m_reporter->SetFailureReason(reason);
}

int ZOR_KvlReporterBase::ExportList(ZOR_KvlReport* report, ZOR_StringList* list) {
    if (!report || !list) return 0;
    m_list = list;
    int written = WriteParts(report);
    // The list belongs to the caller, so the pointer is not kept past this call.
    m_list = nullptr;
    return written && !m_stopped ? 1 : 0;
}

int ZOR_KvlReporterBase::WriteParts(ZOR_KvlReport* report) {
    m_stopped = 0;
    return WriteHeader(report) && WriteChanges(report) ? 1 : 0;
}

int ZOR_KvlReporterBase::OpenOutput(const char* path) {
    if (m_reporter && m_reporter->GetCompress()) {
        m_gzFile = std::make_unique<ZOR_GZFile>();
        if (m_gzFile->Open(path, 1)) return 1;
        m_gzFile.reset();
        return 0;
    }
    uint32_t flags = m_reporter ? m_reporter->GetFileFlags() : KVL_REPORT_FILE_FLAGS;
    uint32_t err = 0;
    m_file = std::make_unique<ZOR_File>();
    if (m_file->Open(path, flags, &err)) return 1;
    m_file.reset();
    return 0;
}

int ZOR_KvlReporterBase::CloseOutput() {
    int ok = 1;
    // Buffered data may reach the disk only now, so a full disk can first show up here and has to
    // fail the export.
    if (m_file) ok = m_file->Flush() && m_file->Close();
    if (m_gzFile) ok = m_gzFile->Close();
    m_file.reset();
    m_gzFile.reset();
    return ok;
}

int ZOR_KvlReporterBase::WriteLine(const std::string& line) {
    int ok = 1;
    if (m_file) ok = m_file->WriteString(line.c_str());
    else if (m_gzFile) ok = m_gzFile->WriteString(line.c_str());
    else if (m_list) ok = m_list->AddString(line);
    if (!ok && m_list) ZOR_REPORT(ZOR_LEVEL_ERROR, "Error writing report file.");
    else if (!ok) ReportWriteError("Error writing report file", errno);
    return ok;
}

int ZOR_KvlReporterBase::CheckStop() {
    // Once set, the flag holds until the next WriteParts, so every later check also answers 0.
    if (m_reporter && m_reporter->IsStopRequested()) m_stopped = 1;
    return m_stopped ? 0 : 1;
}

void ZOR_KvlReporterBase::AdvanceProgress(uint32_t done, uint32_t total) {
    // The product needs 64 bits: 50,000,000 changes times 100 is 5,000,000,000, more than 32 bits
    // hold. A total of 0 is skipped to avoid dividing by it.
    if (m_reporter && total) m_reporter->SetProgress(static_cast<uint32_t>(uint64_t(done) * 100 / total));
}

uint32_t ZOR_KvlReporterBase::GetMaxChange() const { return m_reporter ? m_reporter->GetMaxChange() : 0xFFFFFFFFu; }
