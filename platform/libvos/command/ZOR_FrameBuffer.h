// The bytes of one frame being received. Room is reserved once for the whole
// frame, so the buffer never moves while it fills; a large frame gets pages
// of its own that go back to the system as soon as the frame is done. The
// bytes are wiped before their memory is given back (frames carry passwords).
#pragma once
#include <cstddef>
#include <vector>

class ZOR_FrameBuffer {
public:
    // Frames up to this size use one small heap buffer kept between frames.
    static constexpr size_t kSmallSize = 64u << 10;
    static constexpr size_t kMinSmallSize = 4u << 10;

    ZOR_FrameBuffer() = default;
    ~ZOR_FrameBuffer();
    ZOR_FrameBuffer(const ZOR_FrameBuffer&) = delete;
    ZOR_FrameBuffer& operator=(const ZOR_FrameBuffer&) = delete;

    // Room for capacity bytes in all, keeping what the buffer holds; 0 when
    // the memory cannot be had.
    int Reserve(size_t capacity);
    // The first size bytes are the frame's (size never passes the room reserved).
    void Resize(size_t size);
    // Wipes the bytes and gives the room of a large frame back.
    void Release();

    unsigned char* Data() { return m_large ? m_large : m_small.data(); }
    size_t Size() const { return m_size; }
    size_t Capacity() const { return m_large ? m_largeSize : m_small.size(); }

private:
    void FreeLarge();

    std::vector<unsigned char> m_small;
    unsigned char* m_large = nullptr;
    size_t m_largeSize = 0;
    size_t m_size = 0;
};
