// Random code blocks walked, decoded and read column by column: lines made
// by the editable line and then damaged, lines of random headers over
// packed-row-like data, and plain random bytes. Each block is walked with
// the line walkers, every line decoded as a plain, an editable and a cached
// line and every column read; the block is loaded into a method code holder
// whose line table, indents and lines are read too. Nothing may crash, read
// past the code or draw a sanitizer report; a line stored again from an
// editable copy must decode to the same command.
//
//   fuzz_method_lines [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/memory/memory_block.h"
#include "data/context/reference_operations.h"
#include "data/context/variable_reference.h"
#include "method/method_code.h"
#include "method/stored_method_line.h"
#include "shell/app/application_host.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

using Bytes = std::vector<uint8_t>;

const uint8_t Leads[] = {0x00, 0x20, 0x40, 0xE0, 0x60, 0x27, 0xC7, 0x64, 0x67, 0x71, 0x73, 0x93, 0x33,
                         0x81, 0x8C, 0x90, 0xA1, 0xFE, 0xFF, 0x41, 0x21, 0x01, 0x02, 0x7F, 0x7E, 0x80};

uint8_t RandomByte(std::mt19937& random) {
    return random() % 3 == 0 ? Leads[random() % sizeof Leads] : static_cast<uint8_t>(random());
}

// A line built through the editable line, as the parser would.
void AppendBuiltLine(Bytes& code, std::mt19937& random) {
    EditableCommandLine line(static_cast<uint16_t>(random() % 2100));
    int steps = static_cast<int>(random() % 6);
    for (int i = 0; i < steps; ++i) {
        switch (random() % 6) {
        case 0:
            line.SetOption(static_cast<int16_t>(1 + random() % 32));
            break;
        case 1: {
            VariableReference reference;
            reference.Init();
            reference.m_group = static_cast<int32_t>(random() % 3 == 0 ? random() : random() % 200);
            reference.m_field = static_cast<int16_t>(random() % 400);
            line.SetFirstReference(ItemAddress{}, reference);
            break;
        }
        case 2:
            line.SetSecondNumber(static_cast<int32_t>(random()));
            break;
        default: {
            Bytes text(random() % (random() % 8 == 0 ? 400 : 20));
            for (auto& b : text)
                b = static_cast<uint8_t>(random());
            line.SetParameter(static_cast<int16_t>(random() % 6), static_cast<uint8_t>(random() % 40),
                              text.data(), static_cast<int32_t>(text.size()));
        }
        }
    }
    int32_t size = line.GetEncodedSize();
    MemoryBlock block;
    block.Resize(size);
    line.Encode(block, 0);
    code.insert(code.end(), block.Data(), block.Data() + size);
}

// A header of a random length code over random data.
void AppendRandomLine(Bytes& code, std::mt19937& random) {
    code.push_back(static_cast<uint8_t>(random() % 3));
    code.push_back(static_cast<uint8_t>(random()));
    size_t n = random() % 40;
    switch (random() % 8) {
    case 0:
        code.push_back(254);
        code.push_back(0);
        code.push_back(static_cast<uint8_t>(n));
        break;
    case 1:
        code.push_back(255);
        for (int i = 0; i < 3; ++i)
            code.push_back(random() % 4 == 0 ? static_cast<uint8_t>(random()) : 0);
        code.push_back(static_cast<uint8_t>(n));
        break;
    default:
        code.push_back(static_cast<uint8_t>(n));
    }
    if (n > 0) {
        code.push_back(0);
        for (size_t i = 1; i + 1 < n; ++i)
            code.push_back(RandomByte(random));
        if (n > 1)
            code.push_back(random() % 4 == 0 ? RandomByte(random) : 0xE0);
    }
}

Bytes RandomCode(std::mt19937& random) {
    Bytes code = {0};
    int kind = static_cast<int>(random() % 4);
    int lines = static_cast<int>(random() % 12);
    if (kind == 3) {
        code.resize(random() % 64);
        for (auto& b : code)
            b = RandomByte(random);
        return code;
    }
    for (int i = 0; i < lines; ++i) {
        if (kind == 0 || random() % 2 == 0)
            AppendBuiltLine(code, random);
        else
            AppendRandomLine(code, random);
    }
    // Damage: a few bytes changed, or the end cut off.
    int changes = static_cast<int>(random() % 4);
    for (int i = 0; i < changes && code.size() > 1; ++i)
        code[1 + random() % (code.size() - 1)] = RandomByte(random);
    if (random() % 4 == 0 && code.size() > 1)
        code.resize(1 + random() % (code.size() - 1));
    return code;
}

// What the reads gave, printed at the end so that no read is left out.
uint32_t g_sink = 0;

// The options below the first, the first two (the word read, then read
// again or answered from what was kept), the last and the one past it: every
// option between is the same read of the same word, one bit over, and
// testing each of them was a sixth of an input's time.
const int16_t TestedOptions[] = {0, 1, 2, 32, 33};

void ReadEveryColumn(CommandLine& line) {
    for (int16_t n : TestedOptions)
        g_sink += line.TestOption(n) ? 1u : 0u;
    ItemAddress owner{};
    VariableReference reference;
    reference.Init();
    line.GetFirstReference(owner, reference);
    g_sink += static_cast<uint32_t>(reference.m_group);
    line.GetSecondReference(owner, reference);
    g_sink += static_cast<uint32_t>(reference.m_field);
    reference.Clear();
    g_sink += static_cast<uint32_t>(line.GetNumberColumn(LineColumnFirstNumber));
    g_sink += static_cast<uint32_t>(line.GetNumberColumn(LineColumnSecondNumber));
    for (int16_t n = 0; n <= 12; ++n) {
        int16_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        line.GetParameter(n, kind, bytes, length, n % 2 == 0);
        if (length < 0 || (length > 0 && bytes == nullptr)) {
            std::fprintf(stderr, "parameter %d: length %d\n", n, length);
            std::abort();
        }
        for (int32_t i = 0; i < length; ++i)
            g_sink += bytes[i];
    }
}

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "failed: %s\n", what);
        std::abort();
    }
}

void RunOne(const Bytes& bytes) {
    // The block holds exactly the code, so reading past it is a sanitizer
    // report.
    MemoryBlock block;
    int32_t length = static_cast<int32_t>(bytes.size());
    block.Resize(length > 0 ? length : 1);
    if (length > 0)
        std::memcpy(block.Data(), bytes.data(), bytes.size());
    block.SetLength(length);
    BlockPosition start{block.Header(), 0};
    int32_t offset = 0;
    int walked = 0;
    while (NextLineOffset(start, length, offset)) {
        Check(offset > 0 && offset < length, "offset inside the code");
        ++walked;
        int32_t size = 0;
        CommandLine plain(BlockPosition::Advance(start, offset), length - offset, size);
        Check(size > 0 && offset + size <= length, "line inside the code");
        ReadEveryColumn(plain);
        EditableCommandLine editable;
        Check(editable.Load(BlockPosition::Advance(start, offset), length - offset), "editable load");
        ReadEveryColumn(editable);
        // Stored again, the copy decodes to the same command.
        int32_t again = editable.GetEncodedSize();
        MemoryBlock copy;
        copy.Resize(again);
        editable.Encode(copy, 0);
        CommandLine reread(BlockPosition{copy.Header(), 0}, again, size);
        Check(reread.Command() == plain.Command(), "command stored again");
        ReadEveryColumn(reread);
        CachedCommandLine cached;
        cached.Load(BlockPosition::Advance(start, offset), length - offset);
        ReadEveryColumn(cached);
        ReadEveryColumn(cached);
        ReadEveryColumn(plain);
    }
    MethodCode code;
    code.SetCode(bytes.data(), length);
    if (code.BuildLineOffsets() == 0) {
        code.ComputeIndents();
        // Every line, and the first number past the last, which decodes as
        // every number past it does.
        int16_t past = static_cast<int16_t>(std::min<int>(code.GetLastLineNumber() + 1, MaximumMethodLines));
        for (int16_t n = 1; n <= past; ++n) {
            CommandLine line;
            code.DecodeLine(n, line);
            ReadEveryColumn(line);
        }
        String255 text;
        code.FindBestMatchLine(3, text);
        code.LineForOffset(length);
        if (code.GetLastLineNumber() > 0) {
            EditableCommandLine line(1);
            line.SetOption(1);
            code.ReplaceLine(1, line);
            code.InsertLineSlot(1);
            code.RemoveLineSlot(2);
            code.TrimTrailingEmptyLines();
            Check(code.BuildLineOffsets() == 0, "edited code reindexes");
        }
    }
}

} // namespace

#ifdef ZERVA_FUZZ_ENTRY
// The same reads as a libFuzzer entry (readers/): each input is a code
// block. --make-seed FOLDER writes code blocks of the kinds above there.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    InstallApplicationHost();
    InstallReferenceOperations();
    for (int i = 1; i + 1 < *argc; ++i) {
        if (std::string((*argv)[i]) != "--make-seed")
            continue;
        std::mt19937 random(20261219u);
        for (int n = 0; n < 24; ++n) {
            Bytes code = RandomCode(random);
            std::string path = std::string((*argv)[i + 1]) + "/code-" + std::to_string(n) + ".bin";
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(code.data()), static_cast<std::streamsize>(code.size()));
        }
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    RunOne(Bytes(bytes, bytes + size));
    return 0;
}
#else
int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    unsigned seed = fuzz_run::RunSeed(argc, argv, 20261217u);
    std::mt19937 random(seed);
    InstallReferenceOperations();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long rounds = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        RunOne(RandomCode(random));
        ++rounds;
    }
    std::printf("%ld code blocks, seed %u, read sum %u\n", rounds, seed, g_sink);
    return 0;
}
#endif
