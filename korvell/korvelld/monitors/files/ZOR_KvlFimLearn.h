// One learn of a file-integrity task: walks the monitor's input directories
// and writes the state file, a block per directory in walk order, with a
// not-entered record for each subdirectory it leaves out. At full speed the
// lines go to a writer thread. The walk itself is the task's.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "core/ZOR_Types.h"

class ZOR_Directory;
class ZOR_KvlFimStateWriter;
class ZOR_KvlTaskFim;
struct tagZOR_DIR_ENTRY;

class ZOR_KvlFimLearn {
public:
    explicit ZOR_KvlFimLearn(ZOR_KvlTaskFim& task);
    ~ZOR_KvlFimLearn();
    ZOR_KvlFimLearn(const ZOR_KvlFimLearn&) = delete;
    ZOR_KvlFimLearn& operator=(const ZOR_KvlFimLearn&) = delete;

    // The run: 1 when the new state file replaced the previous one.
    int Run();

private:
    // The walks of the input directories; 0 when one failed (logged).
    int LearnInputs();
    int LearnInput(const char* path);
    int GetDirectoryInfo(const char* path, tagZOR_DIR_ENTRY* entry, uint32_t* err);
    int LearnDirectory(ZOR_Directory* parent, const char* path, tagZOR_DIR_ENTRY* entry, uint32_t level, uint32_t* err);
    int LearnSubDirs(ZOR_Directory* dir, uint32_t level, uint32_t* err);
    int SaveDirectoryState(ZOR_Directory* dir, uint32_t* err);
    int SaveFiles(ZOR_Directory* dir, uint32_t* err);
    int WriteDirLine(ZOR_Directory* dir, const tagZOR_DIR_ENTRY& entry, const std::string& owner);
    // A state line: written at once, or at full speed gathered and handed to
    // the writer thread by FlushLines. 0 when it cannot be written.
    int WriteLine(std::string&& line);
    int FlushLines();
    // A state line that cannot be written ends the walk, naming the state file.
    int WriteFailed(uint32_t* err);
    // A subdirectory of the listing that got no block of its own (code: why;
    // 0 when the monitor leaves it out).
    int WriteNotEntered(const std::string& path, uint32_t code, uint32_t* err);

    ZOR_KvlTaskFim& m_task;
    bool m_writeFailed = false;  // "Cannot Write State File" is logged
    std::unique_ptr<ZOR_KvlFimStateWriter> m_writer;
    std::vector<std::string> m_lines;  // lines not yet handed to the writer
};
