// Fills a ZOR_FileTask with the facts of one path (links not followed), as a
// scanner would before the rules run.
#pragma once
#include <string>
#include "os/ZOR_Directory.h"
#include "os/ZOR_Path.h"
#include "scan/ZOR_FileTask.h"

inline bool FillFileTask(ZOR_FileTask& task, const std::string& path) {
    task.Reset(1);
    task.SetFullName(path.c_str());
    task.SetFileName(ZOR_GetFileName(path).c_str());
    task.SetDirName(ZOR_GetDirName(path).c_str());
    task.ExtractFileExtension();
    task.CheckCompressedFile();
    tagZOR_DIR_ENTRY info;
    uint32_t err = 0;
    if (!ZOR_GetFileInfo(path.c_str(), 0, &info, &err)) return false;
    task.SetSize(info.size);
    task.SetAttributes(info.attributes);
    task.SetFileDate(&info.date);
    task.SetLinkFile(int(info.isLink));
    return true;
}
