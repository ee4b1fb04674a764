// Fixed-width types and common constants of the base layer.
#pragma once
#include <cinttypes>
#include <cstddef>
#include <cstdint>

using ZOR_ERROR_CODE = uint32_t;
using ZOR_PRODUCT_TYPE = uint32_t;

constexpr uint32_t ZOR_INFINITE = 0xFFFFFFFFu;    // wait without limit
constexpr uint32_t ZOR_INVALID_ID = 0xFFFFFFFFu;  // "no id" sentinel
constexpr uint32_t ZOR_WAIT_OBJECT = 1;           // wait obtained / signalled
constexpr uint32_t ZOR_WAIT_TIMEOUT = 15;         // wait timed out

// Report levels
constexpr uint32_t ZOR_LEVEL_DEBUG = 2;
constexpr uint32_t ZOR_LEVEL_INFO = 3;
constexpr uint32_t ZOR_LEVEL_WARNING = 4;
constexpr uint32_t ZOR_LEVEL_ERROR = 5;

// Worker status words
constexpr uint32_t ZOR_STATUS_STOPPED = 10;
constexpr uint32_t ZOR_STATUS_RUNNING = 11;
constexpr uint32_t ZOR_STATUS_PAUSED = 12;

// Conventional buffer sizes of the interfaces
constexpr uint32_t ZOR_NAME_SIZE = 256;
constexpr uint32_t ZOR_PATH_SIZE = 4096;
constexpr uint32_t ZOR_DATE_SIZE = 12;
