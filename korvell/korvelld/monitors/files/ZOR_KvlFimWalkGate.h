// A hook of the walk for tests of what a change made while a folder is
// walked does. Armed when the environment variable KORVELL_WALK_GATE names a
// folder holding a file "at" (the path of a folder) and a FIFO "gate": the
// walk (or the walk ahead) then stops once, just before it opens that folder
// below its listed parent, until a writer of the FIFO has opened and closed
// it (at most 20 s). "at" is taken when a run starts, so each run is armed
// by its own. While it is held, no other folder is opened.
#pragma once
#include <mutex>
#include <string>

class ZOR_KvlFimWalkGate {
public:
    ZOR_KvlFimWalkGate();  // reads the environment and takes "at"
    ZOR_KvlFimWalkGate(const ZOR_KvlFimWalkGate&) = delete;
    ZOR_KvlFimWalkGate& operator=(const ZOR_KvlFimWalkGate&) = delete;

    // Called before a subfolder is opened (any thread).
    void BeforeOpen(const std::string& path);

private:
    void Hold() const;

    std::string m_fifo;
    std::string m_at;  // empty: not armed
    std::mutex m_lock;
    bool m_passed = false;  // under m_lock
};
