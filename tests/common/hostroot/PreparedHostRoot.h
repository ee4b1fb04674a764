// A temporary host root (KORVELL_HOST_ROOT) for one test: files, folders and
// links are made below it by their host paths ("etc/modules").
#pragma once
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include "hostroot/ScopedEnv.h"
#include "hostroot/ScopedTempDir.h"

class PreparedHostRoot {
public:
    PreparedHostRoot() : m_env("KORVELL_HOST_ROOT", m_dir.Path().c_str()) {}

    bool Ok() const { return m_dir.Ok(); }
    const std::string& Path() const { return m_dir.Path(); }
    std::string HostPath(const std::string& rel) const { return m_dir.Path() + "/" + rel; }

    void Write(const std::string& rel, const std::string& text) const {
        std::filesystem::path p(HostPath(rel));
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    }
    void Remove(const std::string& rel) const {
        std::error_code ec;
        std::filesystem::remove_all(HostPath(rel), ec);
    }
    void MakeDir(const std::string& rel) const { std::filesystem::create_directories(HostPath(rel)); }
    // A symbolic link at rel pointing to target (as written, host-absolute or relative).
    void Link(const std::string& rel, const std::string& target) const {
        std::filesystem::path p(HostPath(rel));
        std::filesystem::create_directories(p.parent_path());
        std::error_code ec;
        std::filesystem::remove(p, ec);
        std::filesystem::create_symlink(target, p);
    }

private:
    ScopedTempDir m_dir;
    ScopedEnv m_env;
};
