// Debugger settings blocks of random bytes: the common header in either
// byte order with any header length and data length, cut anywhere, read as
// the debugger reads its library table. Nothing may crash or draw a
// sanitizer report; a data length of 11 or more than 12 gives the defaults,
// and settings written and read back are the same.
//
//   fuzz_debug_settings [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "library/manage/system_tables.h"
#include "method/debug/debug_settings.h"
#include "shell/app/application_host.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes RandomBlock(std::mt19937& random, int32_t& dataLength, bool& otherOrder) {
    Bytes block(static_cast<size_t>(24 + random() % 24));
    for (uint8_t& byte : block)
        byte = static_cast<uint8_t>(random());
    otherOrder = random() % 2 != 0;
    block[0] = static_cast<uint8_t>(SystemTableVersion | (otherOrder ? 0x40 : 0));
    int16_t header = random() % 4 == 0 ? static_cast<int16_t>(random()) : 24;
    dataLength = random() % 4 == 0 ? static_cast<int32_t>(random()) : static_cast<int32_t>(random() % 16);
    std::memcpy(block.data() + 6, &header, 2);
    std::memcpy(block.data() + 8, &dataLength, 4);
    if (otherOrder) {
        SwapWord16(block.data() + 6);
        SwapWord32(block.data() + 8);
    }
    if (random() % 3 == 0)
        block.resize(random() % (block.size() + 1));
    return block;
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 5);
    uint32_t seed = fuzz_run::RunSeed(argc, argv, std::random_device{}());
    std::printf("fuzz_debug_settings: %.0f s, seed %u\n", seconds, seed);
    std::mt19937 random(seed);
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long rounds = 0;
    while (std::chrono::steady_clock::now() < end) {
        int32_t dataLength = 0;
        bool otherOrder = false;
        Bytes block = RandomBlock(random, dataLength, otherOrder);
        // Each block from its own allocation of its exact size.
        Bytes exact(block);
        exact.shrink_to_fit();
        DebugSettings read = DecodeDebugSettingsBlock(exact);
        bool whole =
            exact.size() >= 24 + static_cast<size_t>(dataLength < 0 ? 0 : dataLength) && exact.size() >= 8;
        if (whole && (dataLength == 11 || dataLength > 12) && !(read == DebugSettings())) {
            std::printf("fuzz_debug_settings: a data length of %d was not read as the defaults (seed %u)\n",
                        static_cast<int>(dataLength), seed);
            return 1;
        }
        DebugSettings written;
        for (uint8_t& option : written.options)
            option = static_cast<uint8_t>(random());
        written.traceLinesKept = static_cast<int32_t>(random());
        if (!(DecodeDebugSettingsBlock(EncodeDebugSettingsBlock(written)) == written)) {
            std::printf("fuzz_debug_settings: settings written were read back otherwise (seed %u)\n", seed);
            return 1;
        }
        ++rounds;
    }
    std::printf("fuzz_debug_settings: %ld rounds\n", rounds);
    return 0;
}
