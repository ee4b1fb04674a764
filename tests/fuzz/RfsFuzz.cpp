// libFuzzer target: the file transport's readers on arbitrary bytes as they
// would arrive from a peer: a request, a reply, and a transfer buffer.
#include <cstdint>
#include <cstring>
#include <vector>
#include "net/ZOR_TcpSock.h"
#include "rfs/ZOR_RfsBuffer.h"
#include "rfs/ZOR_RfsTransport.h"

namespace {

// A connection whose peer sent exactly the fuzz input and then closed.
class InputSock : public ZOR_VirtualTcpSock {
public:
    // The bytes are borrowed, not copied, so this socket must not be read from after the fuzz call
    // that owns them returns.
    InputSock(const uint8_t* data, size_t size) : m_data(data), m_size(size) { m_valid = 1; }
    int Connect(const char*, uint16_t, uint32_t, uint32_t* err) override { return Fail(err); }
    int Listen(const char*, uint16_t, uint32_t* err) override { return Fail(err); }
    int Accept(ZOR_VirtualTcpSock**, uint32_t, uint32_t* err) override { return Fail(err); }
    int SetOption(uint32_t, uint32_t) override { return 1; }
    void SetTimeouts(uint32_t, uint32_t) override {}
    int WaitForData(uint32_t, uint32_t*) override { return 1; }  // data or the peer's close
    int WaitForHangup(uint32_t) override { return 1; }           // it has closed
    // Hands out the smaller of what is left and what was asked: with 10 bytes of input and a size
    // of 8, the calls give 8, then 2, then fail. The end of the input is a failure, not a success
    // with zero bytes, and leaves received untouched.
    int Receive(void* buf, uint32_t size, uint32_t* received, uint32_t* err) override {
        if (m_at >= m_size) return Fail(err);
        size_t n = m_size - m_at < size ? m_size - m_at : size;
        memcpy(buf, m_data + m_at, n);
        m_at += n;
        *received = static_cast<uint32_t>(n);
        return 1;
    }
    // Succeeds only with the full size. With 10 bytes left and 16 asked, the first Receive gives
    // 10 and the second fails, so it returns 0 with received at 10 and those bytes used up. The
    // loop ends because a Receive here either moves forward or fails.
    int ReadBlock(void* buf, uint32_t size, uint32_t* received, uint32_t* err) override {
        uint32_t got = 0;
        *received = 0;
        while (*received < size) {
            if (!Receive(static_cast<char*>(buf) + *received, size - *received, &got, err)) return 0;
            *received += got;
        }
        return 1;
    }
    int Write(const void*, uint32_t size, uint32_t* sent, uint32_t*) override {
        *sent = size;
        return 1;
    }
    int WriteBlock(const void* buf, uint32_t size, uint32_t* sent, uint32_t* err) override {
        return Write(buf, size, sent, err);
    }
    int Shutdown() override { return 1; }
    int ShutdownSend() override { return 1; }
    int Close() override { return 1; }
    int IsOpen() override { return 1; }
    uint16_t GetLocalPort() override { return 0; }
    int GetPeerName(char* buf, uint32_t size) override {
        if (size) buf[0] = 0;
        return 1;
    }

private:
    static int Fail(uint32_t* err) {
        if (err) *err = 146;
        return 0;
    }
    const uint8_t* m_data;
    size_t m_size;
    // Read position; it stays at or below m_size, so the unsigned m_size - m_at cannot wrap.
    size_t m_at = 0;
};

// One buffer serves all inputs of the process: the static flag makes Init run once, on first use.
// What an earlier input left in it has to be cleared by Reset.
ZOR_RfsBuffer& Receiver() {
    static ZOR_RfsBuffer buffer;
    static bool ready = buffer.Init(64 * 1024, 0, 1);
    (void)ready;
    return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the reader and the peer sends the rest: 7 % 3 is 1, the reply.
    const uint8_t* rest = data + 1;
    size_t restSize = size - 1;
    ZOR_RfsTransport transport(new ZOR_TcpSock(new InputSock(rest, restSize)));
    transport.SetServerSide(1);
    uint32_t err = 0;
    switch (data[0] % 3) {
    case 0: {
        tagZOR_RFS_REQUEST request;
        // The inline limit is checked only for an accepted request with the lowest flag bit set.
        if (transport.ReceiveRequest(ZOR_RFS_ANY_AGENT, &err, &request) && (request.flags & 1) &&
            request.length > ZOR_RFS_MAX_INLINE)
            __builtin_trap();
        break;
    }
    case 1: {
        tagZOR_RFS_REPLY reply;
        if (transport.ReceiveReply(ZOR_RFS_ANY_AGENT, 0, 1, &err, &reply) && reply.length > ZOR_RFS_MAX_INLINE)
            __builtin_trap();
        break;
    }
    default: {
        ZOR_RfsBuffer& buffer = Receiver();
        buffer.Reset();
        uint32_t length = static_cast<uint32_t>(restSize);
        if (length >= ZOR_RFS_BUFFER_HEADER_SIZE && length <= buffer.GetTransferBufferLength() &&
            transport.ReceiveBuffer(0, 0, length, &buffer, &err)) {
            // Every listed block lies inside the plain data.
            const unsigned char* begin = buffer.GetDataBuffer();
            const unsigned char* end = begin + buffer.GetDataLength();
            // A block without data is skipped, and one may end exactly at end: in 100 bytes of
            // data, offset 90 with length 10 passes, length 11 traps.
            for (const tagZOR_RFS_BLOCK& b : buffer.GetBlockList())
                if (b.data && (b.data < begin || b.data + b.length > end)) __builtin_trap();
        }
        break;
    }
    }
    return 0;
}
