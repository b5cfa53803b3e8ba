// The DDE frame reader: each input is the bytes a peer sent on a
// conversation's connection. Frames are taken off its front until it is
// incomplete or malformed; each frame taken is written again and must read
// back the same.
#include <cstdint>
#include <vector>

#include "platform/ipc/dde_frames.h"
#include "shell/app/application_host.h"

using platform::DdeDecoded;
using platform::DdeFrame;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InstallApplicationHost();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    std::vector<uint8_t> received(bytes, bytes + size);
    for (int frames = 0; frames < 64; ++frames) {
        DdeFrame frame;
        size_t before = received.size();
        DdeDecoded decoded = platform::DecodeDdeFrame(received, frame);
        if (decoded != DdeDecoded::Frame) {
            if (decoded == DdeDecoded::Incomplete && received.size() != before)
                __builtin_trap();
            break;
        }
        std::vector<uint8_t> again;
        platform::EncodeDdeFrame(frame, again);
        DdeFrame reread;
        if (platform::DecodeDdeFrame(again, reread) != DdeDecoded::Frame || !again.empty() ||
            reread.kind != frame.kind || reread.a != frame.a || reread.b != frame.b ||
            reread.data != frame.data || reread.serial != frame.serial || reread.value != frame.value)
            __builtin_trap();
    }
    return 0;
}
