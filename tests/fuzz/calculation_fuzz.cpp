// Random stored calculations evaluated in their stored and their prepared
// form: streams of operator and function codes, digits, strings, reference
// tokens, raw list arguments and plain random bytes. Each calculation lies
// in a heap block of exactly its size, so that a read past its bytes is a
// sanitizer report. Nothing may crash, read past the bytes or leave the
// evaluator's depth anywhere but where it was.
//
//   fuzz_calculations [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "method/eval/evaluator.h"
#include "method/eval/parameter_evaluation.h"
#include "method/method_services.h"
#include "shell/app/application_host.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Codes a calculation is made of, drawn more often than plain bytes.
const uint8_t Leads[] = {1,   2,   3,   4,   5,  6,  7,  8,  9,   10,  11,  12,  13,   14,   19,   25,  15,
                         16,  17,  18,  20,  21, 22, 23, 24, 26,  27,  28,  29,  30,   31,   32,   33,  34,
                         35,  36,  37,  38,  40, 41, 42, 43, 44,  58,  61,  67,  69,   70,   71,   74,  75,
                         76,  77,  79,  80,  82, 83, 84, 87, 91,  95,  100, 101, 102,  103,  '0',  '1', '5',
                         '9', '.', 'e', '-', 39, 39, 1,  0,  ']', 126, 127, 128, 0xFF, 0xFD, 0xE4, 31,  32};

uint8_t RandomByte(std::mt19937& random) {
    return random() % 4 != 0 ? Leads[random() % sizeof Leads] : static_cast<uint8_t>(random());
}

Bytes RandomCalculation(std::mt19937& random) {
    Bytes bytes;
    size_t size = random() % 48;
    while (bytes.size() < size) {
        switch (random() % 8) {
        case 0: // a string
            bytes.push_back(39);
            for (int i = static_cast<int>(random() % 5); i > 0; --i)
                bytes.push_back(static_cast<uint8_t>('a' + random() % 26));
            bytes.push_back(39);
            break;
        case 1: // a short reference of the locals or the library
            bytes.push_back(random() % 2 ? 0xFF : 0xFD);
            bytes.push_back(static_cast<uint8_t>(random() % 4));
            break;
        case 2: // a raw list argument
            bytes.push_back(100);
            bytes.push_back(static_cast<uint8_t>(random() % 3));
            for (int i = static_cast<int>(random() % 3); i > 0; --i) {
                bytes.push_back(static_cast<uint8_t>(random() % 2 ? 12 : 0x8C));
                bytes.push_back(static_cast<uint8_t>(random() % 8));
            }
            break;
        default:
            bytes.push_back(RandomByte(random));
            break;
        }
    }
    return bytes;
}

unsigned g_sink = 0;

void Evaluate(int16_t kind, const uint8_t* bytes, int32_t length, const ItemAddress& scope) {
    // The exact-size copy makes any read past the bytes visible.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[static_cast<size_t>(length > 0 ? length : 1)]);
    if (length > 0)
        std::memcpy(exact.get(), bytes, static_cast<size_t>(length));
    FullValueCell out;
    EvaluateParameter(CurrentDataSession(), scope, kind, exact.get(), length, TypeAsStored, 255, out);
    String255 text;
    out.FormatText(text, false);
    g_sink += text.Length();
    ValueCell* cell = nullptr;
    EvaluateParameterToCell(CurrentDataSession(), scope, kind, exact.get(), length, cell);
    g_sink += static_cast<unsigned>(cell->Type());
    if (EvaluatorStack::Instance().depth != -1) {
        std::fprintf(stderr, "the evaluator's depth was left at %d\n", EvaluatorStack::Instance().depth);
        std::abort();
    }
}

void RunOne(const Bytes& calculation) {
    ItemAddress scope;
    int32_t length = static_cast<int32_t>(calculation.size());
    Evaluate(1, calculation.data(), length, scope);
    MemoryBlock prepared;
    int16_t kind = 0;
    if (PrepareParameter(1, calculation.data(), length, kind, prepared)) {
        Evaluate(kind, prepared.Data(), prepared.Length(), scope);
        ReleasePreparedCalculation(kind, prepared.Data(), prepared.Length());
    }
    CurrentDataSession()->SetError(0, true);
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    unsigned seed = fuzz_run::RunSeed(argc, argv, 20261217u);
    std::mt19937 random(seed);
    char pattern[] = "/tmp/zerva-calculation-fuzz-XXXXXX";
    std::string folder = ::mkdtemp(pattern);
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    if (StartDataManagement() != 0) {
        std::fprintf(stderr, "data management did not start\n");
        return 1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long rounds = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        RunOne(RandomCalculation(random));
        ++rounds;
    }
    StopDataManagement();
    std::printf("%ld calculations, seed %u, read sum %u\n", rounds, seed, g_sink);
    return 0;
}
