// Mutation harness over the item lines of a search class: random content
// rows (line kinds, references, levels and stored column-3 bytes of any
// shape, compound blocks among them whose counts and lengths lie) go
// through DecodeItem and BuildCondition into a real search block. Nothing
// may read past a stored value, crash or draw a sanitizer report, and every
// condition must be balanced.
//
//   fuzz_item_lines [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "fuzz_files.h"

#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "data/search/search_block.h"
#include "library/content/line_item_reader.h"
#include "library/store/class_store.h"
#include "library/store/library_file.h"
#include "platform/modules/modules.h"
#include "shell/app/application_host.h"
#include "shell/app/program_message_box.h"
#include "tests/fuzz/fuzz_environment.h"
#include "tests/fuzz/fuzz_run.h"
#include "tests/support/resource_library_fixture.h"

namespace {

// Gives 0 to 47 bytes. About half of the non-empty results are shaped as a count byte followed by
// entries of a type byte, a length byte and that many data bytes; the rest are plain noise. An
// empty result is a case of its own and skips the write to the count byte.
std::vector<uint8_t> RandomBytes(std::mt19937& random) {
    std::vector<uint8_t> bytes(random() % 48);
    if (!bytes.empty() && random() % 2) {
        // A compound block whose count and lengths may not fit.
        bytes[0] = static_cast<uint8_t>(random() % 6);
        // Each step jumps over the length just written, even when it runs past the end. With 20
        // bytes and a length of 11 at the first entry, the next starts at 14; a length of 200
        // there ends the loop. The test on at + 1 keeps both header bytes inside the vector.
        for (size_t at = 1; at + 1 < bytes.size();) {
            bytes[at] = random() % 4 ? BlockEntryComparison : static_cast<uint8_t>(random());
            bytes[at + 1] = static_cast<uint8_t>(random() % 5 ? random() % 12 : random());
            at += 2 + bytes[at + 1];
        }
        // Until here the entries' data bytes are zero. About one byte in five is replaced, and
        // this may also hit the count, a type or a length.
        for (uint8_t& byte : bytes)
            if (random() % 5 == 0)
                byte = static_cast<uint8_t>(random());
    } else {
        for (uint8_t& byte : bytes)
            byte = static_cast<uint8_t>(random());
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    unsigned seed = fuzz_run::RunSeed(argc, argv, 41u);
    std::string folder = fuzz_files::MakeFolder("fuzz-item-lines");
    platform::HMODULE texts = nullptr;
    if (int failed = fuzz_run::StartLibraryEnvironment(folder, texts); failed != 0)
        return failed;
    ClassStore().SetConvertedContent(true);
    LibraryFile library;
    String255 where((folder + "/").c_str());
    // Exit codes 2, 3 and 4 below stand for set-up steps that failed; 1 is an unbalanced
    // condition.
    if (library.Open(nullptr, String255("LINES.LBS"), &where, 0, false, true, false, true, nullptr) != 0)
        return 2;
    int32_t item = 0;
    if (library.CreateItem(String255("Finder"), ClassTypeSearch, item) != 0)
        return 3;

    // Every round draws from this one generator, so a round is reached again by starting from the
    // same seed and running at least as long.
    std::mt19937 random(seed);
    auto start = std::chrono::steady_clock::now();
    long executions = 0, tokens = 0;
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        ++executions;
        LineItemReader reader;
        int16_t error = 0;
        reader.LineItemReaderForItem(&library, item, &error);
        if (error != 0)
            return 4;
        // All rounds share one item, so lines left from an earlier round must go first.
        reader.DeleteAllLines();
        int lines = static_cast<int>(random() % 40);
        for (int n = 0; n < lines; ++n) {
            reader.SetCurrentLine(0);
            reader.InsertItemLine(static_cast<int16_t>(random() % 8), LineLimit);
            if (random() % 3) {
                VariableReference reference;
                reference.Init();
                reference.m_library = &library;
                // Groups 1 to 3 are drawn although the harness creates a single class.
                reference.m_group = 1 + static_cast<int32_t>(random() % 3);
                reference.m_field = static_cast<int16_t>(1 + random() % 6);
                reader.SetReference(reference);
            }
            std::vector<uint8_t> bytes = RandomBytes(random);
            FullValueCell data;
            // The type is drawn apart from the bytes, so a compound block can sit under a plain
            // type and noise under LineDataBlock.
            data.SetTokenBytes(static_cast<uint8_t>(random() % 3 ? LineDataBlock : random() % 3),
                               bytes.data(), static_cast<int32_t>(bytes.size()));
            reader.Lines()->SetCellValue(reader.CurrentLine(), LineColumnData, data, false);
            FullValueCell level;
            // Levels run from -2 to 5. The cast comes before the subtraction because the draw is
            // unsigned and would wrap below zero.
            level.SetInteger(static_cast<int32_t>(random() % 8) - 2);
            reader.Lines()->SetCellValue(reader.CurrentLine(), LineColumnLevel, level, false);
        }
        for (int32_t line = 1; line <= reader.UsedLineCount(false); ++line) {
            reader.SetCurrentLine(line);
            LineItem decoded;
            reader.DecodeItem(decoded);
            decoded.reference.Clear();
        }
        int depth = 0;
        bool balanced = true;
        ItemAddress context;
        context.m_library = &library;
        reader.BuildConditionTokens(
            context, [&](int32_t code, const VariableReference*, ValueCell*, bool, int16_t) -> int16_t {
                ++tokens;
                depth += code == SearchOpenGroup ? 1 : code == SearchCloseGroup ? -1 : 0;
                // The flag stays false once the depth drops below zero: a close followed by an
                // open ends at depth 0 and is still caught. Groups left open are caught by the
                // depth test after the build.
                balanced = balanced && depth >= 0;
                return 0;
            });
        if (!balanced || depth != 0) {
            std::fprintf(stderr, "unbalanced condition after %ld runs:", executions);
            for (int32_t line = 1; line <= reader.UsedLineCount(false); ++line) {
                reader.SetCurrentLine(line);
                std::fprintf(stderr, " %d/%d", reader.CurrentKind(), reader.GetLevel());
            }
            std::fprintf(stderr, "\n");
            return 1;
        }
        MemoryBlock holder;
        // The same lines are built again, now into a search block. Nothing is compared, so only a
        // crash or a sanitizer report can fail this step.
        reader.BuildCondition(context, holder, random() % 2 == 0);
        FreeSearchCondition(CurrentSession(), holder);
        reader.Close();
    }
    // A count of 0 tokens means the callback was never reached, which the loop does not treat as a
    // failure.
    std::printf("item lines: %ld runs, %ld tokens\n", executions, tokens);
    library.Close();
    StopDataManagement();
    std::filesystem::remove_all(folder);
    return 0;
}
