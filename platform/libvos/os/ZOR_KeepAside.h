// Keeps a file that cannot be used (an unreadable configuration, a damaged
// index) under the first free name "<path>.bak", "<path>.bak.1", ...: a file
// kept earlier is never replaced. The file is renamed in its folder opened
// once by the link rule (core/ZOR_WriteFolder).
#pragma once
#include <cstdint>
#include <string>

// The name the file is kept under; "" (and err) when it cannot be moved.
std::string ZOR_KeepAside(const std::string& path, uint32_t* err = nullptr);
