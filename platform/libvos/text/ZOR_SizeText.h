// Display text of a byte count: "30 Bytes", "1.50 KBytes", "12.34 MBytes", "1.02 GBytes".
#pragma once
#include "core/ZOR_Types.h"

int ZOR_FormatSize(uint64_t bytes, char* buf, uint32_t size);
