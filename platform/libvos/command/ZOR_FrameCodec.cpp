/*
 * Turns a message into one frame and back. Encode leaves 16 bytes free, lets Encoder append the
 * command and walk the body's field tree depth first, and fills in the header once the body's size
 * is known. Decoding follows the same order with a cursor that only moves forward: DecodeHeader
 * checks the fixed part, DecodeBody rebuilds the tree in the message and empties it again on
 * failure, and Decode joins the two for a whole frame.
 */
#include "command/ZOR_FrameCodec.h"
#include <cstring>
#include <memory>
#include <string>
#include "command/ZOR_Message.h"
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_ErrorCodes.h"

namespace {
constexpr unsigned char kMagic[4] = {'K', 'V', 'C', 'P'};
// Lies above kMaxNameSize, so it cannot be taken for the length of a real name.
constexpr uint32_t kNoName = 0xFFFF;
constexpr uint32_t kMinRecordSize = 5;  // kind, name length and the smallest value

int Fail(uint32_t* err) {
    if (err) *err = ZOR_ERR_INVALID_PARAMETER;
    return 0;
}

// Appends to the caller's vector, which already holds the header's room. A false return ends the
// whole walk, and m_why keeps the reason given by the first Stop.
class Encoder {
public:
    explicit Encoder(std::vector<unsigned char>* out) : m_out(out) {}

    bool Command(const char* command) {
        size_t len = std::strlen(command);
        if (len > ZOR_Message::kMaxCommandLength) return Stop("the command name is too long");
        U8(uint32_t(len));
        return Bytes(command, len);
    }

    bool Record(const ZOR_Field* f, uint32_t depth) {
        // The root object counts as a record too, as it does in the decoder, so both sides stop at
        // the same number.
        if (++m_records > ZOR_FrameCodec::kMaxRecords)
            return Stop("more than " + std::to_string(ZOR_FrameCodec::kMaxRecords) + " fields");
        uint32_t kind = f->GetKind();
        U8(kind);
        if (!Name(f)) return false;
        if (kind == ZOR_FIELD_OBJECT) return Object(f, depth);
        if (kind == ZOR_FIELD_STRING) {
            size_t len = std::strlen(f->GetValue());
            // The cast can only shorten a length that Bytes then refuses, so a wrong length never
            // leaves Encode.
            U32(uint32_t(len));
            return Bytes(f->GetValue(), len);
        }
        return Number(f, kind);
    }

private:
    bool Object(const ZOR_Field* f, uint32_t depth) {
        const auto* obj = dynamic_cast<const ZOR_ConfigObj*>(f);
        // The root has depth 0, so objects at depths 1 to 32 fit below it and one at depth 33 is
        // refused. The decoder draws the same line.
        if (!obj || depth > ZOR_FrameCodec::kMaxDepth) return Stop("objects nested too deep");
        U32(obj->GetFieldList()->Count());
        for (const ZOR_Field* child = obj->GetFieldList()->GetHead(); child; child = child->next) {
            if (!Record(child, depth + 1)) return false;
        }
        return true;
    }

    bool Name(const ZOR_Field* f) {
        const char* name = f->GetName();
        if (!name) {
            U16(kNoName);
            return true;
        }
        size_t len = std::strlen(name);
        if (len > ZOR_FrameCodec::kMaxNameSize) return Stop("a field name is too long");
        U16(uint32_t(len));
        return Bytes(name, len);
    }

    // Parses the field's text within the range of its kind and writes it in binary. A text that
    // does not parse returns false without a reason, and Encode takes the empty m_why as the sign
    // of a bad number.
    bool Number(const ZOR_Field* f, uint32_t kind) {
        uint64_t u = 0;
        int64_t s = 0;
        switch (kind) {
        case ZOR_FIELD_UINT32:
            if (!f->ReadUnsigned(0xFFFFFFFFu, &u)) return false;
            U32(uint32_t(u));
            return Fits();
        case ZOR_FIELD_INT32:
            if (!f->ReadSigned(INT32_MIN, INT32_MAX, &s)) return false;
            U32(uint32_t(int32_t(s)));
            return Fits();
        case ZOR_FIELD_UINT16:
            if (!f->ReadUnsigned(0xFFFF, &u)) return false;
            U16(uint32_t(u));
            return Fits();
        case ZOR_FIELD_UINT64:
            if (!f->ReadUnsigned(UINT64_MAX, &u)) return false;
            // The low half goes first: 0x100000002 is written as 2 and then 1, and the decoder
            // joins them in that order.
            U32(uint32_t(u));
            U32(uint32_t(u >> 32));
            return Fits();
        default: return false;
        }
    }

public:
    // Why the message cannot be encoded ("" when it can, or for a bad number).
    const std::string& Why() const { return m_why; }

private:
    bool Stop(const std::string& why) {
        if (m_why.empty()) m_why = why;
        return false;
    }
    bool Fits() {
        if (m_out->size() <= ZOR_FrameCodec::kHeaderSize + ZOR_FrameCodec::kMaxBodySize) return true;
        return Stop("the body is over " + std::to_string(ZOR_FrameCodec::kMaxBodySize) + " bytes");
    }
    bool Bytes(const void* src, size_t len) {
        if (m_out->size() + len > size_t(ZOR_FrameCodec::kHeaderSize) + ZOR_FrameCodec::kMaxBodySize)
            return Stop("the body is over " + std::to_string(ZOR_FrameCodec::kMaxBodySize) + " bytes");
        const auto* p = static_cast<const unsigned char*>(src);
        m_out->insert(m_out->end(), p, p + len);
        return Fits();
    }
    // Keeps only the low 8 bits, which U16 and U32 rely on: U16(0x1234) appends 0x34 and then
    // 0x12.
    void U8(uint32_t v) { m_out->push_back(uint8_t(v)); }
    void U16(uint32_t v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v) {
        U16(v);
        U16(v >> 16);
    }

    std::vector<unsigned char>* m_out;
    uint32_t m_records = 0;
    std::string m_why;
};

// Reads a borrowed buffer, which must outlive the decoder. m_pos never passes m_size, because each
// read compares its length with Left() first and moves the cursor only when it succeeds.
class Decoder {
public:
    Decoder(const unsigned char* buf, size_t size) : m_buf(buf), m_size(size) {}

    bool Command(ZOR_Message* msg) {
        uint32_t len = 0;
        std::string command;
        return U8(&len) && Text(len, &command) && msg->SetCommand(command.c_str());
    }

    // The body's root: an object record, and nothing after it.
    bool Root(ZOR_ConfigObj* body) {
        uint32_t kind = 0;
        if (!U8(&kind) || kind != ZOR_FIELD_OBJECT || !Name(body)) return false;
        ++m_records;
        return Fields(body, 0) && m_pos == m_size;
    }

private:
    bool Fields(ZOR_ConfigObj* obj, uint32_t depth) {
        uint32_t count = 0;
        if (!U32(&count)) return false;
        // A record takes at least 1 byte of kind, 2 of name length and 2 of value, so a count of
        // 1000 needs 5000 bytes to be left. The product is made in 64 bits so that a huge count
        // cannot wrap.
        if (uint64_t(count) * kMinRecordSize > Left()) return false;
        for (uint32_t i = 0; i < count; ++i) {
            if (!Record(obj, depth)) return false;
        }
        return true;
    }

    // Builds one field or child object completely before the parent gets it. Until release hands
    // it over, the unique_ptr frees a half-read one on every early return.
    bool Record(ZOR_ConfigObj* parent, uint32_t depth) {
        if (++m_records > ZOR_FrameCodec::kMaxRecords) return false;
        uint32_t kind = 0;
        if (!U8(&kind)) return false;
        if (kind == ZOR_FIELD_OBJECT) {
            if (depth + 1 > ZOR_FrameCodec::kMaxDepth) return false;
            auto child = std::make_unique<ZOR_ConfigObj>("", parent);
            if (!Name(child.get()) || !Fields(child.get(), depth + 1)) return false;
            return parent->AddField(child.release()) == 1;
        }
        if (kind < ZOR_FIELD_STRING || kind > ZOR_FIELD_UINT64) return false;
        auto field = std::make_unique<ZOR_Field>(kind, "", "");
        std::string value;
        if (!Name(field.get()) || !Value(kind, &value)) return false;
        field->SetValue(value.c_str());
        return parent->AddField(field.release()) == 1;
    }

    bool Name(ZOR_Field* f) {
        uint32_t len = 0;
        if (!U16(&len)) return false;
        // No name and an empty name stay distinct: the first is 0xFFFF, the second a length of 0.
        if (len == kNoName) {
            f->SetName(nullptr);
            return true;
        }
        std::string name;
        if (len > ZOR_FrameCodec::kMaxNameSize || !Text(len, &name)) return false;
        f->SetName(name.c_str());
        return true;
    }

    // Gives numbers back as decimal text, the form in which SetValue takes them. Four bytes of
    // 0xFF become 4294967295 for the u32 kind but -1 for the i32 kind.
    bool Value(uint32_t kind, std::string* out) {
        uint32_t a = 0, b = 0;
        switch (kind) {
        case ZOR_FIELD_STRING: return U32(&a) && Text(a, out);
        case ZOR_FIELD_UINT32:
            if (!U32(&a)) return false;
            *out = std::to_string(a);
            return true;
        case ZOR_FIELD_INT32:
            if (!U32(&a)) return false;
            *out = std::to_string(int32_t(a));
            return true;
        case ZOR_FIELD_UINT16:
            if (!U16(&a)) return false;
            *out = std::to_string(a);
            return true;
        case ZOR_FIELD_UINT64:
            if (!U32(&a) || !U32(&b)) return false;
            *out = std::to_string(uint64_t(b) << 32 | a);
            return true;
        default: return false;
        }
    }

    size_t Left() const { return m_size - m_pos; }
    bool Text(uint32_t len, std::string* out) {
        if (len > Left()) return false;
        const unsigned char* p = m_buf + m_pos;
        // The text is passed on as a C string, which a NUL would cut short: five bytes with a NUL
        // in third place would arrive as two characters.
        if (len && std::memchr(p, 0, len)) return false;
        out->assign(reinterpret_cast<const char*>(p), len);
        m_pos += len;
        return true;
    }
    bool U8(uint32_t* v) {
        if (Left() < 1) return false;
        *v = m_buf[m_pos++];
        return true;
    }
    bool U16(uint32_t* v) {
        if (Left() < 2) return false;
        *v = uint32_t(m_buf[m_pos]) | uint32_t(m_buf[m_pos + 1]) << 8;
        m_pos += 2;
        return true;
    }
    bool U32(uint32_t* v) {
        if (Left() < 4) return false;
        const unsigned char* p = m_buf + m_pos;
        *v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        m_pos += 4;
        return true;
    }

    const unsigned char* m_buf;
    size_t m_size;
    size_t m_pos = 0;
    uint32_t m_records = 0;
};

void PutU16(unsigned char* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void PutU32(unsigned char* p, uint32_t v) {
    PutU16(p, v);
    PutU16(p + 2, v >> 16);
}

uint32_t GetU16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

uint32_t GetU32(const unsigned char* p) { return GetU16(p) | GetU16(p + 2) << 16; }
}  // namespace

int ZOR_FrameCodec::Encode(const ZOR_Message* msg, uint32_t kind, uint32_t sequence, std::vector<unsigned char>* out,
                           uint32_t* err, std::string* why) {
    if (!msg || !out || (kind != kKindRequest && kind != kKindReply)) return Fail(err);
    out->assign(kHeaderSize, 0);
    Encoder encoder(out);
    // Kinds, lengths and counts are appended without a check of their own, so the size is compared
    // once more at the end. A body whose last record is an unnamed empty object ends on such
    // bytes.
    if (!encoder.Command(msg->GetCommand()) || !encoder.Record(msg->GetBody(), 0) ||
        out->size() > size_t(kHeaderSize) + kMaxBodySize) {
        out->clear();
        if (why) *why = encoder.Why().empty() ? "a field is not a number of its kind" : encoder.Why();
        return Fail(err);
    }
    // Taken after the last append, since a growing vector can move its bytes. The fields at
    // offsets 0, 4, 6, 8 and 12 fill the 16 bytes exactly.
    unsigned char* h = out->data();
    std::memcpy(h, kMagic, sizeof kMagic);
    PutU16(h + 4, kVersion);
    PutU16(h + 6, kind);
    PutU32(h + 8, sequence);
    PutU32(h + 12, uint32_t(out->size() - kHeaderSize));
    return 1;
}

int ZOR_FrameCodec::DecodeHeader(const unsigned char* buf, size_t size, tagZOR_FRAME_HEADER* out, uint32_t* err) {
    if (!buf || !out || size < kHeaderSize || std::memcmp(buf, kMagic, sizeof kMagic) != 0) return Fail(err);
    // Checked in a local copy, so *out changes only when the whole header is valid.
    tagZOR_FRAME_HEADER h{GetU16(buf + 4), GetU16(buf + 6), GetU32(buf + 8), GetU32(buf + 12)};
    if (h.version != kVersion || (h.kind != kKindRequest && h.kind != kKindReply) || h.bodySize > kMaxBodySize)
        return Fail(err);
    *out = h;
    return 1;
}

int ZOR_FrameCodec::DecodeBody(const unsigned char* buf, size_t size, ZOR_Message* msg, uint32_t* err) {
    if (!msg || (!buf && size)) return Fail(err);
    msg->Reset("");
    if (size > kMaxBodySize) return Fail(err);
    Decoder decoder(buf, size);
    if (decoder.Command(msg) && decoder.Root(msg->GetBody())) return 1;
    msg->Reset("");
    return Fail(err);
}

int ZOR_FrameCodec::Decode(const unsigned char* buf, size_t size, ZOR_Message* msg, tagZOR_FRAME_HEADER* header,
                           uint32_t* err) {
    // A bad header returns before DecodeBody is reached, so the message has to be emptied here as
    // well.
    if (msg) msg->Reset("");
    tagZOR_FRAME_HEADER h{};
    if (!DecodeHeader(buf, size, &h, err)) return 0;
    // DecodeHeader has already refused fewer than 16 bytes, so the subtraction cannot wrap.
    if (size - kHeaderSize != h.bodySize) return Fail(err);
    if (!DecodeBody(buf + kHeaderSize, h.bodySize, msg, err)) return 0;
    if (header) *header = h;
    return 1;
}
