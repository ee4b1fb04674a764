// Byte form of the command protocol's frames (little-endian, length-prefixed).
//
//   header: magic "KVCP" | version u16 | kind u16 (1 request, 2 reply) | sequence u32 | body size u32
//   body:   command length u8 | command | root object record
//   record: kind u8 | name length u16 (0xFFFF: no name) | name | value
//   value:  1 text: length u32 + bytes; 2 u32, 3 i32: 4 bytes; 4 u16: 2 bytes; 5 u64: 8 bytes;
//           6 object: field count u32, then that many records
//
// The decoder takes untrusted bytes: every length is checked against what is
// left before anything is allocated, and the body size, nesting depth, name
// length and number of records are capped. Texts never hold a NUL.
#pragma once
#include <cstddef>
#include <string>
#include <vector>
#include "core/ZOR_Types.h"

class ZOR_Message;

struct tagZOR_FRAME_HEADER {
    uint32_t version;
    uint32_t kind;
    uint32_t sequence;
    uint32_t bodySize;
};

class ZOR_FrameCodec {
public:
    static constexpr uint32_t kHeaderSize = 16;
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kKindRequest = 1;
    static constexpr uint32_t kKindReply = 2;
    static constexpr uint32_t kMaxBodySize = 32u << 20;
    static constexpr uint32_t kMaxDepth = 32;          // child objects below the body
    static constexpr uint32_t kMaxNameSize = 4096;     // bytes of one field name
    static constexpr uint32_t kMaxRecords = 1u << 19;  // fields and objects of one frame

    // The whole frame; 0 with error 119 when the message breaks a cap or holds
    // a numeric field whose text is not a number of its kind (*why, when
    // given, names which).
    static int Encode(const ZOR_Message* msg, uint32_t kind, uint32_t sequence, std::vector<unsigned char>* out,
                      uint32_t* err, std::string* why = nullptr);
    // The header from the first kHeaderSize bytes; 0 (119) for a wrong magic,
    // version or kind, or a body size above the cap.
    static int DecodeHeader(const unsigned char* buf, size_t size, tagZOR_FRAME_HEADER* out, uint32_t* err);
    // A body of exactly size bytes into msg; on failure (119) msg is left empty.
    static int DecodeBody(const unsigned char* buf, size_t size, ZOR_Message* msg, uint32_t* err);
    // Header and body of one whole frame of exactly size bytes; on failure msg is left empty.
    static int Decode(const unsigned char* buf, size_t size, ZOR_Message* msg, tagZOR_FRAME_HEADER* header,
                      uint32_t* err);
};
