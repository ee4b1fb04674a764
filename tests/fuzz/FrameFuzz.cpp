// libFuzzer target: the frame decoder on arbitrary bytes. A frame it accepts
// must encode back to exactly the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include "command/ZOR_FrameCodec.h"
#include "command/ZOR_Message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZOR_Message msg;
    tagZOR_FRAME_HEADER header{};
    uint32_t err = 0;
    if (!ZOR_FrameCodec::Decode(data, size, &msg, &header, &err)) {
        if (msg.GetBody()->GetFieldCount() != 0 || msg.GetCommand()[0] != '\0') abort();
        return 0;
    }
    std::vector<unsigned char> again;
    if (!ZOR_FrameCodec::Encode(&msg, header.kind, header.sequence, &again, &err)) abort();
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) abort();
    return 0;
}
