// Free functions of the product library.
#pragma once
#include <string>
#include "core/ZOR_Types.h"
#include "product/ZOR_KvlTypes.h"

// Monitor type codes and names, read from the kinds table
// (model/ZOR_KvlMonitorKinds.cpp); "INV" for codes outside the table.
const char* ZOR_KvlGetMonitorName(uint32_t type);
const char* ZOR_KvlGetMonitorDescription(uint32_t type);
const char* ZOR_KvlGetMonitorDescriptionEx(uint32_t type);
// Name to code without regard to case; 0xFFFFFFFF when it names no type.
uint32_t ZOR_KvlGetMonitorType(const char* name);

// Action type codes and names, read from the action kinds table
// (model/ZOR_KvlActionKinds.cpp); "INV" for codes outside the table.
const char* ZOR_KvlGetActionTypeName(uint32_t type);
const char* ZOR_KvlGetActionValueDescription(uint32_t type);
// Exact, case-sensitive name to code; 0xFFFFFFFF when it names no type.
uint32_t ZOR_KvlGetActionType(const char* name);

// Which monitor kind a monitor XML file holds; type is untouched on failure.
int ZOR_KvlGetXmlFileType(const char* path, uint32_t* type);

// The state file of a monitor: "<dataDir>/<id, six digits at least>.bin".
// 0 when the folder is empty.
int ZOR_KvlGetStateFilePath(const char* dataDir, uint32_t monitorId, std::string* path);
