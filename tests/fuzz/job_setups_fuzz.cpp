// Job set-up blocks mutated and handed to the printer: the printer's own
// block, damaged byte by byte, with its size field or its name set to
// extremes, or cut short or lengthened, is checked, set (switching printers
// or not), read back and used to make printer contexts. Nothing may crash
// or draw a sanitizer report, and a block that is taken must read back as
// the printer's merged block of 156 bytes.
//
//   fuzz_job_setups [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/memory/allocation.h"
#include "platform/draw/device_context.h"
#include "platform/print/printers.h"
#include "shell/app/application_host.h"
#include "shell/printer/printer_device.h"
#include "tests/fuzz/fuzz_run.h"

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 5);
    uint32_t seed = fuzz_run::RunSeed(argc, argv, std::random_device{}());
    std::printf("fuzz_job_setups: %.0f s, seed %u\n", seconds, seed);
    std::mt19937 random(seed);

    char pattern[] = "/tmp/zerva-job-setups-XXXXXX";
    std::string home = ::mkdtemp(pattern);
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);

    PrinterDevice& device = ThePrinterDevice();
    device.ResetToDefault();
    platform::DEVMODE valid;
    platform::DocumentProperties(nullptr, nullptr, "PDF file", &valid, nullptr, platform::DM_OUT_BUFFER);

    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long rounds = 0, taken = 0;
    while (std::chrono::steady_clock::now() < end) {
        std::vector<uint8_t> block(reinterpret_cast<uint8_t*>(&valid),
                                   reinterpret_cast<uint8_t*>(&valid) + 156);
        switch (random() % 4) {
        case 0:
            for (int n = static_cast<int>(random() % 12); n > 0; --n)
                block[random() % block.size()] = static_cast<uint8_t>(random());
            break;
        case 1: {
            int16_t sizes[] = {0, -1, 148, 155, 156, 157, 300, 32767, -32768};
            int16_t size = sizes[random() % std::size(sizes)];
            std::memcpy(block.data() + 36, &size, 2);
            break;
        }
        case 2:
            // A name filling all 32 bytes, or another printer's.
            std::memset(block.data(), random() % 2 ? 'X' : 0x80 + static_cast<int>(random() % 100), 32);
            if (random() % 2)
                std::memcpy(block.data(), "Laser", 6);
            break;
        default:
            block.resize(random() % 400);
            break;
        }
        int32_t length = static_cast<int32_t>(block.size());
        if (random() % 3 == 0 && length > 0)
            length = static_cast<int32_t>(random() % (block.size() + 1));
        PrinterDevice::CheckJobSetupSize(block.empty() ? nullptr : block.data(), length);
        if (device.SetJobSetup(block.empty() ? nullptr : block.data(), length, random() % 2) == 0) {
            ++taken;
            void* copy = nullptr;
            int32_t copyLength = 0;
            // The printer's own form, or the block as given where the
            // printer cannot be opened to merge it.
            if (device.GetJobSetup(copy, copyLength) != 0 || (copyLength != 156 && copyLength != length)) {
                std::printf("fuzz_job_setups: a taken block of %d bytes reads back as %d\n", length,
                            copyLength);
                Release(copy);
                return 1;
            }
            Release(copy);
        }
        if (block.size() >= 156) {
            platform::DEVMODE mode;
            std::memcpy(&mode, block.data(), sizeof mode);
            platform::HDC dc = platform::CreateDC("zervapdf", "PDF file", "FILE:", &mode);
            platform::GetDeviceCaps(dc, platform::HORZRES);
            platform::DeleteDC(dc);
        }
        if (++rounds % 500 == 0)
            device.ResetToDefault();
    }
    device.Shutdown();
    std::filesystem::remove_all(home);
    std::printf("fuzz_job_setups: %ld blocks, %ld taken\n", rounds, taken);
    return 0;
}
