/*
 * Builds a state file from a walk of the monitor's inputs and commits it only when the whole walk
 * succeeded. LearnDirectory lists a folder, SaveDirectoryState writes its block, and LearnSubDirs
 * then recurses, so a parent's block comes before those of its children. Lines go through
 * WriteLine, either straight into the file or into m_lines, which FlushLines hands to the writer
 * thread. Gathered lines have to be flushed before a batch of files is put, or the order in the
 * file breaks. A failure travels up as a return of 0, with its code in err.
 */
#include "monitors/files/ZOR_KvlFimLearn.h"
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include "base/libixo.h"
#include "core/ZOR_DateTime.h"
#include "core/ZOR_ErrorCodes.h"
#include "log/ZOR_ProcessLog.h"
#include "monitors/files/ZOR_KvlFimDir.h"
#include "monitors/files/ZOR_KvlFimPrefetch.h"
#include "monitors/files/ZOR_KvlFimStateReader.h"
#include "monitors/files/ZOR_KvlFimStateWriter.h"
#include "monitors/files/ZOR_KvlTaskFim.h"
#include "os/ZOR_Path.h"
#include "text/ZOR_StringStor.h"

namespace {

constexpr uint32_t kMaxPath = ZOR_KvlTaskFim::kMaxPath;
constexpr uint32_t kRunErrorOp = ZOR_KvlTaskFim::kRunErrorOp;

}  // namespace

ZOR_KvlFimLearn::ZOR_KvlFimLearn(ZOR_KvlTaskFim& task) : m_task(task) {}

ZOR_KvlFimLearn::~ZOR_KvlFimLearn() = default;

int ZOR_KvlFimLearn::Run() {
    if (!m_task.m_stateFile.Create(m_task.GetUserConfig(), m_task.GetMonitorId())) {
        m_task.GetProcessLog()->AddError(kRunErrorOp, m_task.m_stateFile.GetPath(), "%s", "Cannot Create State File");
        return 0;
    }
    // These two head lines are written directly, before a writer exists, so they come before
    // everything the writer thread adds.
    if (!m_task.m_stateFile.WriteDescriptor(m_task.m_monitor.GetType(), m_task.GetMonitorId()) ||
        !m_task.m_stateFile.WriteString(std::to_string(KVL_FIM_RECORD_FORMAT) + " " +
                                        std::to_string(KVL_FIM_FORMAT_WALK))) {
        m_task.m_stateFile.Abort();
        return m_task.StateFileError("Cannot Write State File");
    }
    // Full speed: the lines are written on a thread of their own.
    if (m_task.m_pool) {
        m_writer = std::make_unique<ZOR_KvlFimStateWriter>(&m_task.m_stateFile);
        // Without a valid writer the learn falls back to writing each line on this thread, since
        // WriteLine and SaveFiles only test m_writer.
        if (!m_writer->IsValid()) m_writer.reset();
    }
    int learned = LearnInputs();
    // The end record tells a whole file from a cut one.
    if (learned && !m_task.GetStopEvent()->IsSet() &&
        (!WriteLine(std::to_string(KVL_FIM_RECORD_END) + " " + std::to_string(m_task.m_dirCount.load())) ||
         !FlushLines()))
        learned = WriteFailed(nullptr);
    // Finish runs even after a failed walk, but its own failure is reported only when the walk had
    // succeeded until then.
    if (m_writer && !m_writer->Finish() && learned) learned = WriteFailed(nullptr);
    // The writer holds a pointer to the state file, so it is destroyed before Abort or Commit
    // touches that file.
    m_writer.reset();
    // A walk that ended early can leave gathered lines behind; they belong to the abandoned file
    // and are dropped.
    m_lines.clear();
    // A stopped or failed learn keeps the previous state file.
    if (!learned || m_task.GetStopEvent()->IsSet()) {
        m_task.m_stateFile.Abort();
        return 0;
    }
    if (!m_task.m_stateFile.Commit()) return m_task.StateFileError("Cannot Close State File");
    return 1;
}

int ZOR_KvlFimLearn::LearnInputs() {
    return m_task.WalkInputs("Directory Does Not Exist", [this](const char* path) { return LearnInput(path); });
}

int ZOR_KvlFimLearn::LearnInput(const char* path) {
    tagZOR_DIR_ENTRY entry{};
    uint32_t err = 0;
    if (!GetDirectoryInfo(path, &entry, &err)) {
        m_task.GetProcessLog()->AddError(kRunErrorOp, path, "%s", "Cannot Get Directory Info");
        return 0;
    }
    m_task.StartPrefetch(path);
    // The null parent marks an input directory, for which most listing failures end the learn
    // instead of being skipped.
    int ok = LearnDirectory(nullptr, path, &entry, 0, &err);
    // Reset after success and failure alike, so that the names read ahead for this input are gone
    // before the next one starts.
    m_task.m_prefetch.reset();
    // A line that the writer could not write ends the walk as a failed write does.
    if (ok && m_writer && !m_writer->Drain()) ok = WriteFailed(&err);
    if (!ok) {
        m_task.GetProcessLog()->AddError(kRunErrorOp, path, "%s", "Cannot Learn Directory Status");
        return 0;
    }
    return 1;
}

// Fills the facts of an input directory, which has no parent listing to take them from. A disk
// root gets attributes 0 and the present moment for all three of its dates; other paths are looked
// up, with the reason of a failure in err.
int ZOR_KvlFimLearn::GetDirectoryInfo(const char* path, tagZOR_DIR_ENTRY* entry, uint32_t* err) {
    if (!path || !entry) return 0;
    if (ZOR_IsDiskRoot(path)) {
        entry->attributes = 0;
        tagZOR_DATE_TIME now{};
        ZOR_GetCurrentDate(&now.date);
        ZOR_GetCurrentTime(&now.time);
        entry->date.creation = now;
        entry->date.modification = now;
        entry->date.access = now;
        return 1;
    }
    return ZOR_GetFileInfo(path, 0xFFFFFFFFu, entry, err);
}

// Learns one folder and everything below it. A return of 1 does not prove that a block was
// written: when HandleScanError answers non-zero the folder is passed over and the walk goes on,
// which LearnSubDirs detects by the block count.
int ZOR_KvlFimLearn::LearnDirectory(ZOR_Directory* parent, const char* path, tagZOR_DIR_ENTRY* entry, uint32_t level,
                                    uint32_t* err) {
    if (m_task.StoppedAfterPause()) {
        if (err) *err = ZOR_ERR_DIR_PARSE_CANCELED;
        return 0;
    }
    if (strlen(path) >= kMaxPath) return m_task.HandleScanError(path, ZOR_ERR_DIR_NAME_TOO_LONG, err);
    std::unique_ptr<ZOR_Directory> dir(new (std::nothrow) ZOR_Directory(parent));
    if (!dir || !dir->IsValid()) return m_task.HandleScanError(path, ZOR_ERR_ALLOC, err);
    m_task.PrepareListing(dir.get(), nullptr, nullptr);
    if (entry) {
        dir->SetAttributes(entry->attributes);
        dir->SetDate(&entry->date);
    }
    uint32_t code = 0;
    m_task.TakeNamesAhead(dir.get(), path);
    if (!m_task.ListFolder(dir.get(), parent, path, entry, level, &code)) {
        // An input directory that cannot be listed fails with its code. The identity error is the
        // exception and is handled like an error of a subdirectory.
        if (!parent && code != ZOR_ERR_DIR_IDENTITY) {
            if (err) *err = code;
            return 0;
        }
        // What cannot be read, or was no longer the folder listed, is named
        // at learn time; verify compares it as learned.
        if (code == ZOR_ERR_ACCESS_DENIED || code == ZOR_ERR_DIR_CHANGED) m_task.LogScanError(path, code);
        return m_task.HandleScanError(path, code, err);
    }
    code = 0;
    // The block is written before any subdirectory is entered, which gives the file its
    // parent-first order.
    if (!SaveDirectoryState(dir.get(), &code)) return m_task.HandleScanError(path, code, err);
    m_task.AtPausePoint();
    // The files are written; only the subdirectories (opened below it) are needed below.
    dir->ReleaseFiles(true);
    code = 0;
    if (!LearnSubDirs(dir.get(), level, &code)) return m_task.HandleScanError(path, code, err);
    return 1;
}

int ZOR_KvlFimLearn::LearnSubDirs(ZOR_Directory* dir, uint32_t level, uint32_t* err) {
    for (tagZOR_DIR_ENTRY& entry : *dir->GetDirList()) {
        // A stop is not an error at this level. The 1 lets the callers unwind quietly, and Run
        // sees the stop event and aborts the file.
        if (m_task.StoppedAfterPause()) return 1;
        // Every subdirectory of the block has a block or a not-entered record, in walk order.
        std::string child = m_task.ChildPath(dir, entry.name);
        if (entry.isLink && !m_task.m_followLinks) {
            if (!WriteNotEntered(child, 0, err)) return 0;
            continue;
        }
        if (child.size() >= kMaxPath) {
            // HandleScanError decides whether the learn may go on; only then is the folder
            // recorded as not entered, with the reason as its code.
            if (!m_task.HandleScanError(child.c_str(), ZOR_ERR_DIR_NAME_TOO_LONG, err)) return 0;
            if (!WriteNotEntered(child, ZOR_ERR_DIR_NAME_TOO_LONG, err)) return 0;
            continue;
        }
        if (m_task.m_monitor.IsDirExcluded(child.c_str())) {
            if (!WriteNotEntered(child, 0, err)) return 0;
            continue;
        }
        uint32_t code = 0;
        // Remembers the block count to tell a learned child from a skipped one. With 7 blocks
        // before the call, a child with two learned folders below it leaves 10, while a skipped
        // child leaves 7 and gets a record instead.
        const uint32_t blocks = m_task.m_dirCount.load();
        // Cleared first, so that a code left by an earlier folder cannot end up in this child's
        // record.
        m_task.m_skipCode = 0;
        if (!LearnDirectory(dir, child.c_str(), &entry, level + 1, &code)) {
            if (err) *err = code;
            return 0;
        }
        if (m_task.m_dirCount.load() == blocks && !WriteNotEntered(child, m_task.m_skipCode, err)) return 0;
    }
    return 1;
}

// Writes one block: the head line, the subdirectory lines, then the file lines. A folder with 2
// subdirectories and 3 files starts with "1 5 " and its encoded path.
int ZOR_KvlFimLearn::SaveDirectoryState(ZOR_Directory* dir, uint32_t* err) {
    tagZOR_DIR_LIST& dirs = *dir->GetDirList();
    tagZOR_DIR_LIST& files = *dir->GetFileList();
    std::string head = std::to_string(KVL_FIM_RECORD_DIR) + " " + std::to_string(dirs.size() + files.size()) + " ";
    if (!WriteLine(head + ZOR_EncodeToken(dir->GetFullPath()))) return WriteFailed(err);
    for (const tagZOR_DIR_ENTRY& entry : dirs) {
        std::string child = m_task.ChildPath(dir, entry.name);
        if (child.size() >= kMaxPath) {
            if (!m_task.HandleScanError(child.c_str(), ZOR_ERR_DIR_NAME_TOO_LONG, err)) return 0;
        } else if (!WriteDirLine(dir, entry, m_task.m_owners.Encoded(entry.uid, entry.gid))) {
            return WriteFailed(err);
        }
        if (m_task.StoppedAfterPause()) {
            if (err) *err = ZOR_ERR_DIR_PARSE_CANCELED;
            return 0;
        }
    }
    if (!SaveFiles(dir, err)) return 0;
    // Hands over what is still gathered, such as the head of a folder without files, so that no
    // block waits in m_lines while the walk goes deeper.
    if (!FlushLines()) return WriteFailed(err);
    // Counted only once the block was written or handed over. LearnSubDirs compares this number
    // and the end record stores it.
    ++m_task.m_dirCount;
    return 1;
}

// Writes the file lines of a block, or puts them as one batch when there is a writer. Either way
// each file is counted, and a stop is looked for after each one.
int ZOR_KvlFimLearn::SaveFiles(ZOR_Directory* dir, uint32_t* err) {
    tagZOR_DIR_LIST& files = *dir->GetFileList();
    ZOR_Event* stop = m_task.GetStopEvent();
    const uint32_t sigType = m_task.m_monitor.GetSignatureType();
    // The length of the folder's part of a path is taken once, so the limit can be checked per
    // file without building every full path.
    const size_t baseLength = m_task.ChildPath(dir, "").size();
    // Full speed: the listing made the digests and the writer thread formats
    // the lines. Otherwise one file at a time: digest, line, pause.
    const bool batched = m_writer != nullptr;
    tagKVL_FIM_FILE_LINES batch;
    if (batched) {
        // Both lists run parallel to files. A file that is passed over for its long name keeps a
        // null owner and a written mark of 0.
        batch.owners.assign(files.size(), nullptr);
        batch.written.assign(files.size(), 0);
    }
    tagZOR_FILE_SIGNATURE own;
    for (size_t i = 0; i < files.size(); ++i) {
        const tagZOR_DIR_ENTRY& entry = files[i];
        if (baseLength + entry.name.size() >= kMaxPath) {
            if (!m_task.HandleScanError(m_task.ChildPath(dir, entry.name).c_str(), ZOR_ERR_FILE_NAME_TOO_LONG, err))
                return 0;
        } else {
            const tagZOR_FILE_SIGNATURE* sig = nullptr;
            // An empty file gets no digest, so sig stays null. For the others a digest made by the
            // listing is used, and one is calculated here only when there is none.
            if (entry.size != 0 && !(sig = dir->GetFileSignature(i))) {
                dir->CalcFileSignature(entry, sigType, m_task.m_blockPause, stop, &own);
                sig = &own;
            }
            // A digest cut short by a cancel is not logged, because it says nothing about the
            // file.
            if (sig && sig->state == ZOR_SIGNATURE_FAILED && sig->err != ZOR_ERR_CANCELED)
                m_task.LogScanError(m_task.ChildPath(dir, entry.name).c_str(), sig->err);
            const std::string& owner = m_task.m_owners.Encoded(entry.uid, entry.gid);
            // A link's contents are its target: kept with its digest.
            std::string target;
            if (entry.isLink) dir->ReadLinkTarget(entry, &target);
            if (batched) {
                // The batch keeps a pointer into the owner table, so the table must not be cleared
                // before the writer has formatted the batch.
                batch.owners[i] = &owner;
                batch.written[i] = 1;
                if (!target.empty()) {
                    // Sized at the first link with a target, and unchanged by later calls; a
                    // folder without such links keeps the list empty.
                    batch.targets.resize(files.size());
                    batch.targets[i] = std::move(target);
                }
            } else {
                // A missing or failed digest is written as "NA", so the file still has its line.
                const bool ok = sig && sig->state == ZOR_SIGNATURE_DONE;
                if (!WriteLine(
                        ZOR_KvlFimStateWriter::FormatFileLine(entry, owner, ok ? sig->text.c_str() : "NA", target)))
                    return WriteFailed(err);
            }
            ++m_task.m_fileCount;
            m_task.m_byteCount += entry.size;
        }
        if (m_task.StoppedAfterPause()) {
            if (err) *err = ZOR_ERR_DIR_PARSE_CANCELED;
            return 0;
        }
    }
    if (!batched || files.empty()) return 1;
    // The lists are moved out only after the loop, which indexes them and holds references into
    // them. From here on the folder's file list must not be used.
    batch.files = std::move(files);
    batch.signatures = std::move(*dir->GetFileSignatures());
    // The gathered head and subdirectory lines have to reach the writer before the files of the
    // same block, so the flush comes first and a failed one prevents the put.
    if (!FlushLines() || !m_writer->Put(std::move(batch))) return WriteFailed(err);
    return 1;
}

int ZOR_KvlFimLearn::WriteDirLine(ZOR_Directory* /*dir*/, const tagZOR_DIR_ENTRY& entry, const std::string& owner) {
    return WriteLine(ZOR_KvlFimStateWriter::FormatDirLine(entry, owner));
}

// With a writer, 1 only means that the line was gathered. A later write error shows up through
// HasFailed here, or when the writer is drained or finished.
int ZOR_KvlFimLearn::WriteLine(std::string&& line) {
    if (!m_writer) return m_task.m_stateFile.WriteString(line);
    if (m_writer->HasFailed()) return 0;
    m_lines.push_back(std::move(line));
    return 1;
}

int ZOR_KvlFimLearn::FlushLines() {
    if (!m_writer || m_lines.empty()) return 1;
    int ok = m_writer->Put(std::move(m_lines));
    // A moved-from vector has no guaranteed contents, so it is cleared before lines are gathered
    // again.
    m_lines.clear();
    return ok;
}

int ZOR_KvlFimLearn::WriteFailed(uint32_t* err) {
    // One broken file can be noticed at several places, for example by a put and again by the next
    // line, but it is logged once. Later calls still set the code and return 0.
    if (!m_writeFailed) {
        m_writeFailed = true;
        // The writer thread writes nothing more once a line failed: its reason stays.
        const std::string& reason = m_task.m_stateFile.GetLastReason();
        m_task.GetProcessLog()->AddError(kRunErrorOp, m_task.m_stateFile.GetPath(), "%s%s%s", "Cannot Write State File",
                                         reason.empty() ? "" : ": ", reason.c_str());
    }
    if (err) *err = ZOR_ERR_DIR_PARSE_ABORTED;
    return 0;
}

int ZOR_KvlFimLearn::WriteNotEntered(const std::string& path, uint32_t code, uint32_t* err) {
    if (!WriteLine(std::to_string(KVL_FIM_RECORD_NOT_ENTERED) + " " + std::to_string(code) + " " +
                   ZOR_EncodeToken(path)))
        return WriteFailed(err);
    return 1;
}
