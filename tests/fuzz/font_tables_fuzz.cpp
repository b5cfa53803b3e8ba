// Font table blocks of random bytes, header lengths in either byte order
// and cut anywhere, read as the font tables window reads them, then edited
// with names of any length and the grid's commands on random lines. Nothing
// may crash or draw a sanitizer report, and every entry keeps its name's
// terminator before the size byte.
//
//   fuzz_font_tables [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "fields/font_tables_window.h"
#include "library/manage/font_tables.h"
#include "shell/app/application_host.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char* const TableNames[] = {"#WIWFONTS", "#WIRFONTS", "#MAWFONTS", "#MARFONTS"};

Bytes RandomBlock(std::mt19937& random) {
    Bytes block(FontTableHeaderLength + 2);
    for (uint8_t& byte : block)
        byte = static_cast<uint8_t>(random());
    block[0] = 3;
    uint16_t length = random() % 4 == 0 ? static_cast<uint16_t>(random()) : FontTableHeaderLength;
    if (random() % 2)
        length = static_cast<uint16_t>(length >> 8 | length << 8);
    std::memcpy(block.data() + 6, &length, 2);
    if (random() % 3 == 0)
        block.resize(random() % (block.size() + 1));
    return block;
}

bool TerminatorsKept(const FontTablePage& page) {
    for (const auto& table : page.entries)
        for (int n = 0; n < FontTableEntries; ++n)
            if (std::strlen(reinterpret_cast<const char*>(table + n * FontTableEntrySize)) > 27)
                return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    uint32_t seed = fuzz_run::RunSeed(argc, argv, std::random_device{}());
    std::printf("fuzz_font_tables: %.0f s, seed %u\n", seconds, seed);
    std::mt19937 random(seed);
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long rounds = 0;
    while (std::chrono::steady_clock::now() < end) {
        FontTablePage page;
        page.tableNames[0] = TableNames[random() % 4];
        page.tableNames[1] = TableNames[random() % 4];
        for (int report = 0; report < 2; ++report) {
            // Each block from its own allocation of its exact size.
            Bytes block = RandomBlock(random);
            Bytes exact(block);
            exact.shrink_to_fit();
            FontSpec read[FontTableEntries];
            if (ReadFontTable(exact.data(), static_cast<int32_t>(exact.size()), read))
                for (int n = 0; n < FontTableEntries; ++n)
                    std::memcpy(page.Entry(n, report != 0), &read[n], FontTableEntrySize);
        }
        if (!TerminatorsKept(page)) {
            std::printf("fuzz_font_tables: a read entry lost its terminator (seed %u)\n", seed);
            return 1;
        }
        for (int step = static_cast<int>(random() % 40); step > 0; --step) {
            bool report = random() % 2 != 0;
            int line = static_cast<int>(random() % 19) - 1;
            if (random() % 2) {
                std::string name(random() % 40, 'a');
                for (char& c : name)
                    c = static_cast<char>(1 + random() % 255);
                page.SetEntryName(line, String255(name.c_str()), report);
            } else {
                page.RunEntryCommand(static_cast<int32_t>(CommandInsertFontEntry + random() % 5), line, report);
            }
            String255 text;
            if (line >= 0 && line < FontTableEntries)
                page.GetEntryName(line, report, text);
        }
        if (!TerminatorsKept(page)) {
            std::printf("fuzz_font_tables: an entry lost its terminator (seed %u)\n", seed);
            return 1;
        }
        ++rounds;
    }
    std::printf("fuzz_font_tables: %ld pages edited\n", rounds);
    return 0;
}
