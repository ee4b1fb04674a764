// Read-only view of the package database "<host root>/var/lib/dpkg/status" as
// the key HKLM "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall": one
// subkey per installed package with "DisplayName" ("<package> <version>"),
// "DisplayVersion", "Publisher" (the maintainer) and "UninstallString"
// ("apt-get remove <package>"). A package key's last-write time is that
// package's own (its "info/<package>.list"), the view key's the status file's.
// A host without the database gives an empty key.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "host/ZOR_RegData.h"

class ZOR_UninstallView {
public:
    static constexpr const char* kKeyPath = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

    // Number of leading components of parts that name the view key when the
    // path lies in the view (HKLM, matched without case), else 0.
    static size_t MatchPrefix(uint32_t root, const std::vector<std::string>& parts);
    // Reads the key below the view key named by rest (empty: the view key
    // itself, whose subkeyData is filled too); realNames receives the
    // stored names of rest.
    static uint32_t Read(const std::vector<std::string>& rest, std::vector<std::string>* realNames,
                         tagZOR_REG_KEY_DATA* data);
    static std::string GetStatusPath();
    // How many times this process has built the view from the database.
    static uint64_t GetBuildCount();

    // While a snapshot lives, the reads of its thread share one build of the
    // view, made at the first read: a walk of every package key reads the
    // database once and sees one state of it. An inner snapshot of the same
    // thread uses the outer one's view.
    class Snapshot {
    public:
        Snapshot();
        ~Snapshot();
        Snapshot(const Snapshot&) = delete;
        Snapshot& operator=(const Snapshot&) = delete;

    private:
        friend class ZOR_UninstallView;
        Snapshot* m_outer;
        bool m_built = false;
        tagZOR_REG_KEY_DATA m_view;
    };
};
