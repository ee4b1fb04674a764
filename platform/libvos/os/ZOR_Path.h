// Path helpers of the Linux platform: names, joins, folders, the host root.
#pragma once
#include <string>
#include "core/ZOR_Types.h"

// Text after the last dot of the last component; "" when there is none.
std::string ZOR_GetFileExtension(const std::string& path);
// The same into a buffer; 0 when the path has no (or an empty) extension.
int ZOR_GetExtension(const char* path, char* buf, uint32_t size);
// Last component ("c" of "/a/b/c"); "" for "/" or "".
std::string ZOR_GetFileName(const std::string& path);
// Parent folder: "/a" of "/a/b", "/" of "/a", "" of a bare name.
std::string ZOR_GetDirName(const std::string& path);
// dir + "/" + name, without doubling the separator.
std::string ZOR_JoinPath(const std::string& dir, const std::string& name);

int ZOR_IsPathExists(const char* path);  // an existing directory (links followed)
int ZOR_IsFileExists(const char* path);  // an existing regular file (links followed)

// The running program and its folder (from /proc/self/exe); "" when unknown.
std::string ZOR_GetExeFileName();
std::string ZOR_GetProgramFolder();

// mkdir -p; every folder it creates gets mode (0700 for private folders).
int ZOR_CreateDirectoryTree(const std::string& path, uint32_t mode, uint32_t* err = nullptr);
// Deletes a file or a folder with everything in it; links are removed, never followed.
int ZOR_DeleteTree(const std::string& path, uint32_t* err = nullptr);
// The user's own folder: $HOME when absolute, else the account's home; "" when unknown.
std::string ZOR_GetUserDir();
// An absolute path without "." or ".." components or doubled separators;
// a relative path is taken from the current folder. "" for "".
std::string ZOR_NormalizePath(const std::string& path);
// $TMPDIR, else "/tmp".
std::string ZOR_GetTempDir();
// A new private folder "<temp dir>/<prefix>XXXXXX" (mkdtemp).
int ZOR_MakeTempDir(const std::string& prefix, std::string& path, uint32_t* err = nullptr);

// System folders under the host root: 0 "/etc", 1 "/usr/lib", 11 "/usr/bin",
// 12 "/usr/sbin"; "" for any other id.
std::string ZOR_GetSysDirectory(uint32_t id);

// Root under which the host's files are read: $KORVELL_HOST_ROOT, else "/".
std::string ZOR_GetHostRoot();
// rel ("/proc/modules" or "proc/modules") under the host root.
std::string ZOR_HostPath(const std::string& rel);
