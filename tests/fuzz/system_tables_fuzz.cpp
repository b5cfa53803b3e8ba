// Mutation harness over the readers of the system tables of a library:
// blocks made from a sound table of each kind and then damaged, cut short
// or made of random bytes are read as colours, colour map, font table,
// format table and date formats, and made native under each table's name.
// Every reader must read only the bytes of its block; nothing may crash or
// draw a sanitizer report.
//
//   fuzz_system_tables [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/memory/counted_string.h"
#include "library/manage/colours.h"
#include "library/manage/font_tables.h"
#include "library/manage/format_tables.h"
#include "library/manage/system_tables.h"
#include "shell/app/application_host.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A sound block of each kind, in this machine's order.
Bytes SoundBlock(int kind, std::mt19937& random) {
    switch (kind) {
    case 0: {
        uint32_t colours[UserColourCount];
        for (uint32_t& c : colours)
            c = random() & 0xFFFFFF;
        return MakeColourRecordBlock(colours);
    }
    case 1: {
        ColourMap map;
        for (uint16_t& e : map)
            e = static_cast<uint16_t>(random() % 256);
        return MakeColourMapBlock(map);
    }
    case 2: {
        FontSpec entries[FontTableEntries] = {};
        uint8_t used[FontTableEntries] = {};
        for (int n = 0; n < FontTableEntries; ++n) {
            used[n] = random() % 2;
            std::snprintf(entries[n].face, sizeof entries[n].face, "Face %u",
                          static_cast<unsigned>(random()));
        }
        return MakeFontTableBlock(entries, used);
    }
    case 3: {
        FormatEntries entries;
        for (auto& e : entries) {
            char text[81];
            int length = static_cast<int>(random() % 81);
            for (int i = 0; i < length; ++i)
                text[i] = static_cast<char>(' ' + random() % 90);
            text[length] = 0;
            e.SetText(text);
        }
        return MakeFormatTableBlock(entries);
    }
    default: {
        int count = static_cast<int>(random() % 31);
        Bytes fields(DateFormatsHeaderLength - 24, 0);
        int16_t c16 = static_cast<int16_t>(count);
        std::memcpy(fields.data(), &c16, 2);
        Bytes elements(static_cast<size_t>(DateFormatElementSize * count));
        for (uint8_t& b : elements)
            b = static_cast<uint8_t>(random());
        return MakeSystemTableBlock(DateFormatsKind, DateFormatsHeaderLength, fields.data(), elements.data(),
                                    DateFormatElementSize * count);
    }
    }
}

void Damage(Bytes& block, std::mt19937& random) {
    if (block.empty())
        return;
    int count = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < count; ++i) {
        size_t at = random() % 3 == 0 ? random() % 28 : random() % block.size();
        if (at >= block.size())
            continue;
        switch (random() % 4) {
        case 0:
            block[at] ^= static_cast<uint8_t>(1u << (random() % 8));
            break;
        case 1:
            block[at] = static_cast<uint8_t>(random());
            break;
        case 2:
            // The other-order bit.
            block[0] ^= 0x40;
            break;
        default:
            if (at + 4 <= block.size()) {
                int32_t value = static_cast<int32_t>(random() % 2 ? random() % 1200 : random());
                std::memcpy(&block[at], &value, 4);
            }
            break;
        }
    }
    if (random() % 3 == 0)
        block.resize(random() % (block.size() + 1));
}

// Every reader on the block, each in a heap copy of exactly its length.
void ReadAll(const Bytes& block) {
    int32_t length = static_cast<int32_t>(block.size());
    std::unique_ptr<uint8_t[]> copy;
    auto fresh = [&]() {
        copy.reset(new uint8_t[block.size() > 0 ? block.size() : 1]);
        if (!block.empty())
            std::memcpy(copy.get(), block.data(), block.size());
        return copy.get();
    };
    ColourRecord record;
    bool rewrite = false;
    ReadColourRecord(fresh(), length, record, rewrite);
    ColourMap map;
    ReadColourMap(fresh(), length, map);
    FontSpec fonts[FontTableEntries];
    ReadFontTable(fresh(), length, fonts);
    FormatEntries entries;
    ReadFormatTable(fresh(), length, entries);
    Bytes dates;
    ReadDateFormats(fresh(), length, dates);
    SwapColourRecordData(fresh(), length);
    SwapColourMapData(fresh(), length);
    SwapDateFormatData(fresh(), length);
    for (const char* name :
         {SystemTableDateFormats, SystemTableColours, SystemTableColourMap, SystemTableMasks}) {
        Bytes native(block);
        NativeOrderSystemTable(native, String255(name));
    }
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    unsigned seed = fuzz_run::RunSeed(argc, argv, std::random_device{}());
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long rounds = 0;
    while (std::chrono::steady_clock::now() < end) {
        Bytes block;
        if (random() % 8 == 0) {
            block.resize(random() % 700);
            for (uint8_t& b : block)
                b = static_cast<uint8_t>(random());
        } else {
            block = SoundBlock(static_cast<int>(random() % 5), random);
            Damage(block, random);
        }
        ReadAll(block);
        ++rounds;
    }
    std::printf("%ld blocks\n", rounds);
    return 0;
}
