// Random set payloads of every value type of the component protocol
// (numbers, texts in their forms, dates, BinaryBlocks with counts of any
// size, picture blocks, metafile records, packed DIBs) through
// ValueFromComponentType, and the values made through ValueToComponentType
// in every type. Nothing may crash or draw a sanitizer report.
//
//   fuzz_component_values [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "core/values/value_cell.h"
#include "externals/components/common/component_protocol.h"
#include "externals/host/component_values.h"
#include "platform/base/global_memory.h"
#include "platform/draw/gdi_objects.h"
#include "shell/app/application_host.h"
#include "tests/fuzz/fuzz_run.h"
#include "tests/shell/picture_blocks.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The types tried when setting and when reading differ a little: 15 is only set and 9 only read.
// Each number stands once in its list, so all of a list's types are equally likely.
const int16_t SetTypes[] = {0, 1, 2, 3, 5, 6, 7, 8, 10, 12, 13, 14, 15, 4, 11, 240, 99};
const int16_t GetTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 240, 99};

// Gives exactly count bytes; callers that want a random length draw it themselves.
Bytes RandomBytes(std::mt19937& random, size_t count) {
    Bytes bytes(count);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// The payload of a BinaryBlock: random bytes, a picture block, a DIB or
// metafile bits, with a count that may say anything.
Bytes RandomContent(std::mt19937& random) {
    // Half of the draws reach the default and give 0 to 299 random bytes; a DIB with its 16
    // leading bytes and a metafile take a quarter each. The kind of content is not matched to the
    // value type, so a text block may well hold a picture.
    switch (random() % 4) {
    case 0:
        return picture_blocks::Dib(1 + static_cast<int>(random() % 16), 1 + static_cast<int>(random() % 16),
                                   random() % 2 ? 8 : 24);
    case 1:
        return picture_blocks::Metafile(8, 100, 100);
    default:
        return RandomBytes(random, random() % 300);
    }
}

platform::HGLOBAL Global(const Bytes& bytes) {
    // Asks for exactly the size of the payload, with no spare zero behind it, so a reader cannot
    // count on a terminator.
    platform::HGLOBAL handle = platform::GlobalAlloc(platform::GMEM_MOVEABLE, bytes.size());
    if (handle != nullptr && !bytes.empty())
        std::memcpy(platform::GlobalLock(handle), bytes.data(), bytes.size()), platform::GlobalUnlock(handle);
    return handle;
}

void OneRound(std::mt19937& random) {
    int16_t type = SetTypes[random() % std::size(SetTypes)];
    FullValueCell value;
    // The handles made for the input are collected here and freed at the end of the round, after
    // the last conversion.
    std::vector<platform::HGLOBAL> handles;
    Bytes payload;
    ComponentWord word = 0;
    switch (type) {
    case ComponentValueTextBlock:
    case ComponentValueBinaryBlock:
    case ComponentValuePictureBlock: {
        Bytes content = RandomContent(random);
        static const int64_t Counts[] = {0, 1, -1, 1000, 10000000, 10000001, 0x7FFFFFFF, -0x7FFFFFFF};
        // Half the time the count is the true size of the content, without its own four bytes: 100
        // bytes of content give a count of 100 and a block of 104. Otherwise it is zero, negative
        // or far too large.
        int64_t count = random() % 2 ? static_cast<int64_t>(content.size()) : Counts[random() % 8];
        Bytes block(4, 0);
        picture_blocks::Put32(block, 0, count);
        block.insert(block.end(), content.begin(), content.end());
        // The cut comes after the count is written, so even a true count can overstate: the block
        // of 104 cut to 20 still says 100 with 16 bytes left.
        block.resize(random() % 4 == 0 ? random() % (block.size() + 1) : block.size());
        handles.push_back(Global(block));
        word = reinterpret_cast<ComponentWord>(handles.back());
        break;
    }
    case ComponentValueMetafile:
    case ComponentValuePackedDib: {
        Bytes content = RandomContent(random);
        // Half the time the first 16 bytes go, so that a DIB starts at its bitmap header as a
        // packed DIB does; otherwise they stay and are read as if they were the header.
        if (type == ComponentValuePackedDib && content.size() > 16 && random() % 2)
            content.erase(content.begin(), content.begin() + 16);
        content.resize(random() % 4 == 0 ? random() % (content.size() + 1) : content.size());
        handles.push_back(Global(content));
        word = reinterpret_cast<ComponentWord>(handles.back());
        break;
    }
    case ComponentValueMetafilePicture: {
        handles.push_back(Global(RandomContent(random)));
        // The word passed on is the address of this record, not the handle. One time in four the
        // record names 12345 where the handle belongs; the real handle is still in the list and
        // gets freed.
        ComponentMetafilePicture record{
            static_cast<int32_t>(random()), static_cast<int32_t>(random()), static_cast<int32_t>(random()), 0,
            random() % 4 ? reinterpret_cast<ComponentWord>(handles.back()) : 12345};
        // The record is copied into payload because that lives until the end of the round, while
        // record ends with this case.
        payload.resize(sizeof record);
        std::memcpy(payload.data(), &record, sizeof record);
        word = reinterpret_cast<ComponentWord>(payload.data());
        break;
    }
    default:
        // Numbers, texts and dates: enough bytes behind the pointer for
        // any length they state, a zero somewhere for type 2.
        payload = RandomBytes(random, 65540);
        payload[random() % payload.size()] = 0;
        // The last byte is zero whatever was drawn, so a search for a terminator ends inside the
        // payload.
        payload.back() = 0;
        // One time in sixteen the word is null, as from a component that passes no data.
        word = random() % 16 == 0 ? 0 : reinterpret_cast<ComponentWord>(payload.data());
        break;
    }
    HostServices::ValueFromComponentType(value, type, word);
    // Reads the same value three times in types drawn anew, so conversions also follow one another
    // on a single cell.
    for (int n = 0; n < 3; ++n) {
        int16_t get = GetTypes[random() % std::size(GetTypes)];
        // The buffer is fresh and zeroed for each read: a conversion that writes nothing leaves
        // out at 0, and the clean-up below then frees nothing.
        Bytes buffer(70000, 0);
        int32_t max = static_cast<int32_t>(random() % 2 ? random() % 300 : 0);
        HostServices::ValueToComponentType(value, get, max, buffer.data());
        ComponentWord out = 0;
        std::memcpy(&out, buffer.data(), sizeof out);
        // What the first bytes mean depends on the type read. A bitmap is a drawing object and
        // goes to DeleteObject, the block types give global memory, and for numbers or texts the
        // same bytes are plain data that must not be freed.
        if (get == ComponentValueBitmap && out != 0)
            platform::DeleteObject(reinterpret_cast<platform::HBITMAP>(out));
        if ((get == ComponentValueTextBlock || get == ComponentValueBinaryBlock ||
             get == ComponentValuePictureBlock || get == ComponentValueMetafile) &&
            out != 0)
            platform::GlobalFree(reinterpret_cast<platform::HGLOBAL>(out));
        // Here the handle sits inside the record, so the whole record is copied out before its
        // metafile field is tested and freed.
        if (get == ComponentValueMetafilePicture) {
            ComponentMetafilePicture record;
            std::memcpy(&record, buffer.data(), sizeof record);
            if (record.metafile != 0)
                platform::GlobalFree(reinterpret_cast<platform::HGLOBAL>(record.metafile));
        }
    }
    // The harness keeps ownership of the input blocks, so they are freed here and stay valid
    // through all the conversions above.
    for (platform::HGLOBAL handle : handles)
        platform::GlobalFree(handle);
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    uint32_t seed = fuzz_run::RunSeed(argc, argv, std::random_device{}());
    // Printed before the first payload, so a run that crashes still shows the seed that repeats
    // it.
    std::printf("fuzz_component_values: %.0f s, seed %u\n", seconds, seed);
    std::mt19937 random(seed);
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long rounds = 0;
    while (std::chrono::steady_clock::now() < end) {
        OneRound(random);
        ++rounds;
    }
    std::printf("fuzz_component_values: %ld payloads read\n", rounds);
    return 0;
}
