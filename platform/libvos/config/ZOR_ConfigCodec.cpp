/*
 * Turns a tree of configuration fields into one flat byte record and back. Write has SizeOf add up
 * the tree to check the buffer, then a Writer walks it depth-first, moving one cursor forward.
 * Read gives the buffer to a Reader, which parses the same layout with its own cursor and attaches
 * fields to their parent as it goes. Helpers return false at the first problem, and that travels
 * up to Write or Read, where the error code is set.
 */
#include "config/ZOR_ConfigCodec.h"
#include <cstring>
#include <memory>
#include "config/ZOR_ConfigObj.h"

namespace {
constexpr uint32_t kErrInvalid = 119;

void SetError(uint32_t* err, uint32_t code) {
    if (err) *err = code;
}

class Writer {
public:
    Writer(char* buf, uint64_t size) : m_pos(reinterpret_cast<unsigned char*>(buf)), m_left(size) {}

    bool Object(const ZOR_ConfigObj* obj, uint32_t depth) {
        if (depth > ZOR_ConfigCodec::kMaxDepth || !NameFits(obj)) return false;
        // The header carries the size of the whole record, so the subtree is measured before any
        // of it is written; each nested object measures its own part again.
        uint64_t size = ZOR_ConfigCodec::SizeOf(obj);
        if (size > UINT32_MAX) return false;
        if (!U8(ZOR_FIELD_OBJECT) || !U16(obj->GetNameSize()) || !U32(obj->GetFieldList()->Count()) ||
            !U32(uint32_t(size)) || !Text(obj->GetName(), obj->GetNameSize()))
            return false;
        for (const ZOR_Field* f = obj->GetFieldList()->GetHead(); f; f = f->next) {
            if (f->GetKind() == ZOR_FIELD_OBJECT) {
                // A field that reports the object kind but is not a ZOR_ConfigObj fails the write
                // here.
                const auto* child = dynamic_cast<const ZOR_ConfigObj*>(f);
                if (!child || !Object(child, depth + 1)) return false;
            } else if (!Plain(f)) {
                return false;
            }
        }
        return true;
    }

private:
    static bool NameFits(const ZOR_Field* f) { return f->GetNameSize() <= ZOR_ConfigCodec::kMaxNameSize; }

    bool Plain(const ZOR_Field* f) {
        if (f->GetKind() < ZOR_FIELD_STRING || f->GetKind() > ZOR_FIELD_UINT64 || !NameFits(f)) return false;
        return U8(f->GetKind()) && U16(f->GetNameSize()) && U32(f->GetValueSize()) &&
               Text(f->GetName(), f->GetNameSize()) && Text(f->GetValue(), f->GetValueSize());
    }
    // Every write ends up here, so this one check keeps the cursor inside the buffer.
    bool Bytes(const void* src, uint64_t len) {
        if (len > m_left) return false;
        if (len) std::memcpy(m_pos, src, len);
        m_pos += len;
        m_left -= len;
        return true;
    }
    // size counts the NUL; 0 writes nothing (no name).
    bool Text(const char* text, uint32_t size) {
        // Without this return, size - 1 would wrap. A size of 4 with "abc" copies three bytes,
        // then the NUL.
        if (size == 0) return true;
        static const char nul = '\0';
        return Bytes(text, size - 1) && Bytes(&nul, 1);
    }
    bool U8(uint32_t v) {
        unsigned char b = uint8_t(v);
        return Bytes(&b, 1);
    }
    // Shifting puts the low byte first whatever the host's byte order: 0x1234 becomes 34 12.
    bool U16(uint32_t v) {
        unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
        return Bytes(b, 2);
    }
    bool U32(uint32_t v) {
        unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        return Bytes(b, 4);
    }

    unsigned char* m_pos;
    uint64_t m_left;
};

class Reader {
public:
    Reader(const char* buf, uint64_t size) : m_buf(reinterpret_cast<const unsigned char*>(buf)), m_end(size) {}

    // One object record that ends exactly at limit.
    bool Object(ZOR_ConfigObj* target, uint64_t limit, uint32_t depth) {
        // The root has depth 0, so with a limit of 64 the 65th level below it is refused.
        if (depth > ZOR_ConfigCodec::kMaxDepth) return false;
        uint64_t start = m_pos;
        uint32_t kind = 0, nameSize = 0, count = 0, dataSize = 0;
        if (!U8(&kind) || kind != ZOR_FIELD_OBJECT || !U16(&nameSize) || !U32(&count) || !U32(&dataSize)) return false;
        uint64_t recordEnd = start + uint64_t(dataSize);
        // The second test also keeps recordEnd - m_pos from wrapping once the header and name have
        // been read.
        if (recordEnd != limit || dataSize < ZOR_ConfigCodec::kObjectHeaderSize + nameSize) return false;
        std::string name;
        if (!Text(nameSize, &name)) return false;
        // Every field takes at least 8 bytes: a bad count cannot make us loop or allocate.
        if (uint64_t(count) * 8 > recordEnd - m_pos) return false;
        target->SetName(nameSize ? name.c_str() : nullptr);
        for (uint32_t i = 0; i < count; ++i) {
            if (!Field(target, recordEnd, depth)) return false;
        }
        // The announced count must use up the record exactly; bytes left after the last field make
        // it fail.
        return m_pos == recordEnd;
    }

private:
    bool Field(ZOR_ConfigObj* target, uint64_t recordEnd, uint32_t depth) {
        if (m_pos >= recordEnd) return false;
        // The kind is only peeked at, because Object reads it again as part of the child's header.
        uint32_t kind = m_buf[m_pos];
        if (kind == ZOR_FIELD_OBJECT) {
            uint32_t childSize = ZOR_ConfigCodec::PeekSize(reinterpret_cast<const char*>(m_buf) + m_pos,
                                                           recordEnd - m_pos);
            // Bounds the child by its parent's record, so a nested size cannot reach into the
            // parent's siblings.
            if (childSize == 0 || childSize > recordEnd - m_pos) return false;
            // The unique_ptr frees a half-read child on failure; it is released to the target only
            // once its record has parsed.
            auto child = std::make_unique<ZOR_ConfigObj>("", target);
            if (!Object(child.get(), m_pos + childSize, depth + 1)) return false;
            return target->AddField(child.release()) == 1;
        }
        if (kind < ZOR_FIELD_STRING || kind > ZOR_FIELD_UINT64) return false;
        if (recordEnd - m_pos < ZOR_Field::kPlainHeaderSize) return false;
        uint32_t nameSize = 0, valueSize = 0;
        ++m_pos;
        // An empty value still has its NUL, so its size is 1. With the 7-byte header that makes 8
        // bytes the smallest plain record, which the count check in Object relies on.
        if (!U16(&nameSize) || !U32(&valueSize) || valueSize == 0) return false;
        // Added in 64 bits, since 2 + 0xFFFFFFFF would wrap to 1 in 32 and pass.
        if (uint64_t(nameSize) + valueSize > recordEnd - m_pos) return false;
        std::string name, value;
        if (!Text(nameSize, &name) || !Text(valueSize, &value)) return false;
        auto field = std::make_unique<ZOR_Field>(kind, nameSize ? name.c_str() : nullptr, value.c_str());
        return target->AddField(field.release()) == 1;
    }
    // A text of size bytes whose last byte, and only that, is a NUL.
    bool Text(uint32_t size, std::string* out) {
        if (size == 0) return true;
        if (size > m_end - m_pos) return false;
        const unsigned char* p = m_buf + m_pos;
        // Names and values are passed on as C strings, which an inner NUL would cut short.
        if (p[size - 1] != 0 || std::memchr(p, 0, size - 1) != nullptr) return false;
        out->assign(reinterpret_cast<const char*>(p), size - 1);
        m_pos += size;
        return true;
    }
    bool U8(uint32_t* v) {
        if (m_end - m_pos < 1) return false;
        *v = m_buf[m_pos++];
        return true;
    }
    bool U16(uint32_t* v) {
        if (m_end - m_pos < 2) return false;
        *v = uint32_t(m_buf[m_pos]) | uint32_t(m_buf[m_pos + 1]) << 8;
        m_pos += 2;
        return true;
    }
    bool U32(uint32_t* v) {
        if (m_end - m_pos < 4) return false;
        const unsigned char* p = m_buf + m_pos;
        *v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        m_pos += 4;
        return true;
    }

    const unsigned char* m_buf;
    uint64_t m_end;
    // Never passes m_end, so the m_end - m_pos checks cannot wrap.
    uint64_t m_pos = 0;
};
}  // namespace

uint64_t ZOR_ConfigCodec::SizeOf(const ZOR_Field* field) {
    if (!field) return 0;
    const auto* obj = dynamic_cast<const ZOR_ConfigObj*>(field);
    // A field "a" with value "10" takes 7 + 2 + 3 = 12 bytes; an object "cfg" holding just that
    // takes 11 + 4 + 12 = 27.
    if (!obj) return ZOR_Field::kPlainHeaderSize + uint64_t(field->GetNameSize()) + field->GetValueSize();
    uint64_t size = kObjectHeaderSize + uint64_t(obj->GetNameSize());
    for (const ZOR_Field* f = obj->GetFieldList()->GetHead(); f; f = f->next) size += SizeOf(f);
    return size;
}

int ZOR_ConfigCodec::Write(const ZOR_ConfigObj* obj, char* buf, uint64_t size, uint32_t* err) {
    // A short buffer is refused before anything is written, while a failure inside the Writer can
    // leave part of a record in buf.
    if (!obj || !buf || SizeOf(obj) > size) {
        SetError(err, kErrInvalid);
        return 0;
    }
    Writer writer(buf, size);
    if (!writer.Object(obj, 0)) {
        SetError(err, kErrInvalid);
        return 0;
    }
    return 1;
}

int ZOR_ConfigCodec::Read(const char* buf, uint64_t size, ZOR_ConfigObj* target, uint32_t* err) {
    if (!buf || !target || size < kObjectHeaderSize || size > UINT32_MAX) {
        SetError(err, kErrInvalid);
        return 0;
    }
    Reader reader(buf, size);
    if (!reader.Object(target, size, 0)) {
        // Fields are attached during parsing, so a late error would otherwise leave a partly
        // filled target.
        target->Clear();
        SetError(err, kErrInvalid);
        return 0;
    }
    return 1;
}

uint32_t ZOR_ConfigCodec::PeekSize(const char* buf, uint64_t size) {
    if (!buf || size < kObjectHeaderSize) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(buf);
    if (p[0] != ZOR_FIELD_OBJECT) return 0;
    // The size follows the kind (1 byte), name size (2) and count (4), hence offset 7. It is
    // returned as found, so the caller must check it against the bytes it has.
    return uint32_t(p[7]) | uint32_t(p[8]) << 8 | uint32_t(p[9]) << 16 | uint32_t(p[10]) << 24;
}
