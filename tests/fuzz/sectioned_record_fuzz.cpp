// Mutation harness over sectioned records: blocks made by the record code
// and then edited, or made of random and damaged headers, are attached and
// edited by random operations with random numbers. A damaged block must be
// refused or handled, every edit must keep the record inside its block, and
// nothing may crash or draw a sanitizer report.
//
//   fuzz_sectioned_records [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "core/memory/memory_block.h"
#include "library/content/sectioned_record.h"
#include "shell/app/application_host.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

// Copying with memcpy lets the offset have any alignment. The caller must make sure that at + 4
// bytes exist; main uses it just to print the stored sizes when a check fails.
int32_t Int32At(const uint8_t* bytes, int at) {
    int32_t value = 0;
    std::memcpy(&value, bytes + at, 4);
    return value;
}

// A few bytes of the header or the sections changed.
void Damage(MemoryBlock& block, std::mt19937& random) {
    int32_t size = block.Capacity();
    // With no bytes there is nothing to change, and random() % size below would divide by zero.
    if (size <= 0)
        return;
    int count = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < count; ++i) {
        // A third of the hits aim at the first 24 bytes, where the four sizes that main prints lie
        // at offsets 8, 12, 16 and 20. The others land anywhere in the block.
        int32_t at =
            random() % 3 == 0 ? static_cast<int32_t>(random() % 24) : static_cast<int32_t>(random() % size);
        switch (random() % 3) {
        case 0:
            // The mask has exactly one bit set, so this case changes the byte for certain, while
            // the next one may draw the value already there.
            block.Data()[at] ^= static_cast<uint8_t>(1u << (random() % 8));
            break;
        case 1:
            block.Data()[at] = static_cast<uint8_t>(random());
            break;
        default:
            // A four-byte write must end inside the block: with a size of 100 the last place that
            // fits is 96, and a hit at 97 to 99 changes nothing. Half the values are below 600,
            // near real sizes, and half are any 32 bits, negatives included.
            if (at + 4 <= size) {
                int32_t value = static_cast<int32_t>(random() % 2 ? random() % 600 : random());
                std::memcpy(block.Data() + at, &value, 4);
            }
            break;
        }
    }
}

// A quarter of the numbers are any 16-bit value, a quarter lie from -2 to 2 around the lower
// bounds, and half from 0 to 39, where elements and entries are likely to exist. The remainder is
// cast to int before 2 is taken off, so that 0 gives -2 and not a huge unsigned number.
int16_t Number(std::mt19937& random) {
    switch (random() % 4) {
    case 0:
        return static_cast<int16_t>(random());
    case 1:
        return static_cast<int16_t>(static_cast<int>(random() % 5) - 2);
    default:
        return static_cast<int16_t>(random() % 40);
    }
}

// One random edit, every error given back.
void Edit(SectionedRecord& record, std::mt19937& random) {
    // Longer than each length passed with it below: items reach 39 bytes and the prefix 299, so a
    // read past this buffer would come from the record code.
    uint8_t source[600];
    for (auto& byte : source)
        byte = static_cast<uint8_t>(random());
    // Items that parse: a length byte that fits the item.
    int32_t size = static_cast<int32_t>(random() % 40);
    // An item of 10 bytes gets the length byte 9, since that byte itself is not counted. Sizes 0
    // and 1 both give 0.
    source[0] = static_cast<uint8_t>(size > 0 ? size - 1 : 0);
    int16_t error = 0;
    BlockPosition position;
    int32_t length = 0;
    switch (random() % 16) {
    case 0:
        record.InsertBytes(static_cast<Section>(random() % 4), Number(random), Number(random));
        break;
    case 1:
        record.SetElement(Number(random), source, &error);
        break;
    case 2:
        record.InsertElement(Number(random), source, &error);
        break;
    case 3:
        record.DeleteElement(Number(random), &error);
        break;
    case 4:
        record.SetElementData(Number(random), source, size, &error);
        break;
    case 5:
        // The same call as in the case before, but for element 0 and with its two optional last
        // arguments drawn at random.
        record.SetElementData(0, source, size, &error, Number(random), Number(random));
        break;
    case 6:
        record.SetEntryData(Number(random), source, size, &error);
        break;
    case 7:
        record.InsertEntry(Number(random), source, size, &error);
        break;
    case 8:
        record.DeleteEntry(Number(random), Number(random), &error);
        break;
    case 9:
        record.SwapEntries(Number(random), Number(random), &error);
        break;
    case 10:
        record.ClearEntries(&error);
        break;
    case 11:
        record.SetPrefix(source, static_cast<int32_t>(random() % 300), &error);
        break;
    case 12:
        // The copy touches the bytes that the record reports, so a wrong position or length shows
        // up as a bad read. The cast makes a negative length huge, and it is then cut to the 600
        // bytes of source like every other excess.
        if (record.GetPrefix(position, length))
            std::memcpy(source, position.Address(),
                        static_cast<size_t>(length) > sizeof source ? sizeof source : length);
        break;
    case 13:
        record.ResizeEntryDataAt(Number(random), source, static_cast<int32_t>(random() % 30),
                                 static_cast<int32_t>(random() % 30), &error);
        break;
    // Positions are asked for with numbers that may not exist, so a null address is a proper
    // answer. When there is an address, its first byte is really loaded, which lets a sanitizer
    // see one that points outside the block.
    case 14: {
        int16_t n = Number(random);
        BlockPosition at = record.ElementDataPosition(n, 0);
        if (at.Address() != nullptr)
            source[0] ^= at.Address()[0];
        at = record.LocateEntry(n);
        if (at.Address() != nullptr)
            source[0] ^= at.Address()[0];
        uint8_t element[32];
        // The local buffer takes 32 bytes, so null is passed when an element would be larger.
        record.GetElement(n, record.ElementSize() <= 32 ? element : nullptr);
        break;
    }
    default:
        record.Resize(0);
        break;
    }
}

// The record's sizes still describe bytes inside its block.
bool Sound(SectionedRecord& record) {
    // A record without a block has no stored sizes to compare, so it counts as sound.
    if (!record.HasBlock())
        return true;
    // The raw header is checked against the capacity of the block, so the verdict rests on what is
    // stored and not on the record's own answers.
    return CheckSectionedHeader(record.Block()->Data(), record.Block()->Capacity());
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    // The seed fixes the sequence of operations, but the clock decides how many runs are made of
    // it.
    unsigned seed = fuzz_run::RunSeed(argc, argv, 20261217u);
    std::mt19937 random(seed);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0, refused = 0, unsound = 0;
    while (std::chrono::steady_clock::now() < end) {
        ++runs;
        // Declared before both records, so it is destroyed after them.
        MemoryBlock block;
        const int16_t elementSizes[] = {2, 8, 10, 22};
        // Drawn once for each run and used for both Attach calls, so the second call sees the same
        // element size the block was made with.
        int16_t elementSize = elementSizes[random() % 4];
        // Ranges from 24 to 123, so the header never gets smaller than the bytes that hold the
        // four sizes.
        int16_t header = static_cast<int16_t>(24 + random() % 100);
        SectionedRecord maker;
        maker.Attach(block, nullptr, elementSize, static_cast<uint8_t>(random() % 16), header, nullptr);
        for (int i = static_cast<int>(random() % 30); i > 0; --i)
            Edit(maker, random);
        // Now and then the stored sizes are damaged before the record is
        // taken again.
        if (random() % 2 == 0)
            Damage(block, random);
        SectionedRecord record;
        int16_t error = 0;
        record.Attach(block, nullptr, elementSize, 0, 24, &error);
        // Refusing a block is a proper outcome, so it is counted apart and the run ends before any
        // edit is made through this record.
        if (error != 0) {
            ++refused;
            continue;
        }
        for (int i = static_cast<int>(random() % 60); i > 0; --i) {
            Edit(record, random);
            // Checking after each edit catches the first one that breaks the sizes, and the break
            // keeps further edits from hiding it. The number of the run is printed for use with
            // the same seed.
            if (!Sound(record)) {
                ++unsound;
                std::fprintf(stderr, "run %ld: sizes %d %d %d %d beyond the block\n", runs,
                             Int32At(block.Data(), 8), Int32At(block.Data(), 12), Int32At(block.Data(), 16),
                             Int32At(block.Data(), 20));
                break;
            }
        }
        // Conversion is tried once at the end of each accepted run, even when no edit was drawn,
        // and must also leave sizes that fit. One call in eight passes true as the last argument.
        record.Convert(nullptr, false, random() % 8 == 0);
        if (!Sound(record))
            ++unsound;
    }
    std::printf("%ld runs, %ld damaged blocks refused, %ld left unsound\n", runs, refused, unsound);
    // Refusals do not affect the exit code; just unsound records make it 1.
    return unsound == 0 ? 0 : 1;
}
