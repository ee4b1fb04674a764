// Binary form of a configuration object (little-endian, length-prefixed).
//
//   object: kind u8 (6) | name size u16 | field count u32 | data size u32 | name + NUL
//   plain:  kind u8 (1..5) | name size u16 | value size u32 | name + NUL | value + NUL
//
// Sizes count the NUL; a name size of 0 means "no name". The data size of an
// object is its whole record, so every record is name size + 11 (object) or
// name size + value size + 7 (plain) bytes, as GetDataSize() says.
#pragma once
#include "core/ZOR_Types.h"

class ZOR_ConfigObj;
class ZOR_Field;

class ZOR_ConfigCodec {
public:
    static constexpr uint32_t kObjectHeaderSize = 11;
    static constexpr uint32_t kMaxNameSize = 0xFFFF;  // name size field is 16-bit
    static constexpr uint32_t kMaxDepth = 64;         // nesting of child objects

    // Exact record size of a field or object, 64-bit so that no sum wraps.
    static uint64_t SizeOf(const ZOR_Field* field);
    // Writes obj's record into buf; 0 with err 119 when buf is too small, a name
    // is too long for the form, the tree is nested too deep or it exceeds 4 GiB.
    static int Write(const ZOR_ConfigObj* obj, char* buf, uint64_t size, uint32_t* err);
    // Reads one object record of exactly size bytes into an empty target.
    // Never reads past size, never allocates more than size implies; 0 with
    // err 119 on any malformed, truncated or trailing data.
    static int Read(const char* buf, uint64_t size, ZOR_ConfigObj* target, uint32_t* err);
    // The data size announced by an object record's header (0 when size < 11
    // or the record is not an object).
    static uint32_t PeekSize(const char* buf, uint64_t size);
};
