// Single facts of one path, read and set; links are never followed.
#pragma once
#include <ctime>
#include "core/ZOR_Types.h"
#include "os/ZOR_DirList.h"

// Facts of one path, links not followed. flags selects nothing here: every fact
// is read (the argument is kept for callers that pass 0xFFFFFFFF).
int ZOR_GetFileInfo(const char* path, uint32_t flags, tagZOR_DIR_ENTRY* info, uint32_t* err);
// 1 for the root folder "/".
int ZOR_IsDiskRoot(const char* path);

// Writes the creation-time attribute of a file (links not followed).
int ZOR_SetFileCreationTime(const char* path, time_t when, uint32_t* err = nullptr);
// Creation time as listings read it (the birth time, else the attribute,
// else the modification time) and modification time; links not followed.
int ZOR_GetFileCreationTime(const char* path, time_t* when, uint32_t* err = nullptr);
int ZOR_GetFileModificationTime(const char* path, time_t* when, uint32_t* err = nullptr);
// Sets the modification time (the access time stays); links not followed.
int ZOR_SetFileModificationTime(const char* path, time_t when, uint32_t* err = nullptr);
// READONLY clears every write bit; without it the owner's write bit comes
// back. Other bits are not settable here. A link is refused.
int ZOR_SetFileAttributes(const char* path, uint32_t attributes, uint32_t* err = nullptr);
