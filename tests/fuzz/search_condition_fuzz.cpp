// Random search conditions: token sequences of random codes, references,
// values and calculation bytes go through AddToken, the finish token, a
// direct test of the current record and a selection stepped over a small
// file class. Nothing may crash, hang or draw a sanitizer report; malformed
// sequences must end in an error code.
//
//   fuzz_search_conditions [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/data_errors.h"
#include "data/search/file_class_selection.h"
#include "data/search/search_block.h"
#include "data/search/search_calculations.h"
#include "data/search/sort_fields.h"
#include "data/search/sorted_selection.h"
#include "shell/app/application_host.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

// The number of the only file class. References with this group mean its fields, and the random
// conditions, the sort fields and the selections all refer to it. The program fills the class with
// 30 records, then builds conditions token by token in a fresh block. Those that the finish token
// accepts are tested and stepped through as a selection, and each block is freed before the next
// begins.
constexpr int32_t People = 7;
// A limit is needed because steps go backwards as well as forwards: a selection could otherwise be
// walked to and fro for a long time without reaching an end.
constexpr int32_t MaxSteps = 50;

// Supplies a fixed, non-null address that serves as the library's identity in an ItemAddress.
// Behind it is a single char and no Library, so nothing may follow the pointer.
Library* FuzzLibrary() {
    static char library;
    return reinterpret_cast<Library*>(&library);
}

// Answers a number made from the bytes: the fuzzer's calculations are not
// meant to be read, only to be carried.
class HashCalculations : public SearchCalculations {
public:
    // The answer depends on nothing but the bytes and the wanted type, so a calculation gives the
    // same value for each record and each repeated test. With no bytes the hash keeps its start
    // value, which gives the text "261" or the integer 2 before conversion.
    void EvaluateParameter(DataSession*, const ItemAddress&, int16_t, const uint8_t* bytes, int32_t length,
                           int32_t type, uint8_t subtype, ValueCell& out) override {
        uint32_t hash = 2166136261u;
        for (int32_t n = 0; n < length; ++n)
            hash = (hash ^ bytes[n]) * 16777619u;
        if (type == TypeCharacter) {
            std::string text = std::to_string(hash % 1000);
            out.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        } else {
            out.SetInteger(static_cast<int32_t>(hash % 7));
            // For type 127 the integer is handed back as it is. Other types are converted, with
            // subtype 255 replaced by 0.
            if (type != 127)
                out.ConvertTo(type, subtype == 255 ? 0 : subtype);
        }
    }
    // Reports success without assigning, so the variable passed in keeps its value.
    int16_t EvaluateAndAssign(DataSession*, const ItemAddress&, VariableReference&, int16_t, const uint8_t*,
                              int32_t) override {
        return 0;
    }
};

// Builds a reference from its group and field. Field 0 of People stands for the class itself where
// selections are made, and group 0 fills the places where no class is given.
VariableReference Field(const ItemAddress& address, int32_t group, int16_t field) {
    VariableReference reference;
    reference.Init();
    reference.SetAddress(address);
    reference.m_group = group;
    reference.m_field = field;
    return reference;
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    unsigned seed = fuzz_run::RunSeed(argc, argv, std::random_device()());

    char pattern[] = "/tmp/zerva-search-fuzz-XXXXXX";
    std::string folder = ::mkdtemp(pattern);
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    // XDG_CONFIG_HOME already points at the new folder, so a configuration looked up through it
    // during start-up is not the user's own.
    if (StartDataManagement() != 0) {
        std::fprintf(stderr, "data management did not start\n");
        return 1;
    }
    // Declared before the installer that takes its address, so it is destroyed after it.
    HashCalculations calculations;
    SearchCalculationsInstall install(&calculations);
    DataSession* session = MainDataSession();
    OpenDataFile* link = nullptr;
    String255 path((folder + "/").c_str());
    if (CreateDataFile(String255("FUZZ.DF1"), &path, 0, false, false, nullptr) != 0 ||
        OpenDataFileByName(link, String255("FUZZ.DF1"), &path, false, false, false, nullptr) != 0) {
        std::fprintf(stderr, "the data file could not be made\n");
        return 1;
    }
    ItemAddress address;
    address.m_library = FuzzLibrary();
    SetFileClassName(address, People, String255("People"), false);
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    // Types of fields 1 to 4, which count from 1 while the array counts from 0. Only the text
    // fields, 1 and 3, get a length.
    const int32_t types[] = {TypeCharacter, TypeInteger, TypeCharacter, TypeInteger2};
    for (int16_t n = 1; n <= 4; ++n) {
        FieldType type;
        type.valueType = types[n - 1];
        type.length = types[n - 1] == TypeCharacter ? 20 : 0;
        definition->SetFieldType(n, type);
    }
    // Index 1 runs over field 1 and index 2 over field 2, each with field 4 as its second segment.
    // Field 3 leads no index, so conditions and sorts meet both indexed and unindexed fields.
    for (int16_t n = 1; n <= 2; ++n) {
        IndexSegment segment;
        segment.field = n;
        segment.length = n == 1 ? 20 : 0;
        definition->SetIndexInfo(n, segment, 0);
        IndexSegment number;
        number.field = 4;
        definition->AppendIndexSegment(n, number);
    }
    // The class needs its definitions before the records below are written, since these give the
    // fields their types. The definition was allocated here and is handed over, not deleted.
    CurrentDataContext()->FindFileClassEntry(address, People)->SetDefinitions(definition);
    SetFileClassDataFile(address, People, link, 0);
    const char* names[] = {"ann", "bob", "", "abcabc", "b%_", "zed"};
    // Six names and five numbers have no common factor, so the 30 records hold each pair exactly
    // once. Record 7, for example, is "bob" with 7 % 5 - 2 = 0.
    for (int n = 0; n < 30; ++n) {
        FullValueCell text;
        text.SetData(TypeCharacter, names[n % 6], static_cast<int32_t>(std::string(names[n % 6]).size()), 0);
        VariableReference name = Field(address, People, 1);
        session->SetValue(name, text);
        FullValueCell number;
        number.SetInteger(n % 5 - 2);
        VariableReference count = Field(address, People, 2);
        session->SetValue(count, number);
        session->WriteRecords(true, &name, true);
    }
    session->EndUpdate(true, false, false);

    std::mt19937 random(seed);
    const int16_t kinds[] = {1, 2, 16, 17, 18, 19, 20};
    long executions = 0;
    long finished = 0;
    long malformed = 0;
    auto start = std::chrono::steady_clock::now();
    // The clock is read between conditions, so the last one is completed even if it runs past the
    // time.
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        ++executions;
        MemoryBlock block;
        // A condition begins with the reset token in an empty block. The same token can also turn
        // up later among the random ones.
        AddSearchToken(session, block, SearchReset, nullptr, nullptr, false, SearchValueConstant);
        int tokens = 1 + static_cast<int>(random() % 40);
        bool failed = false;
        // Tracks which sort of token would be well-formed next: true at the start and after a
        // connective or an opening bracket, false after an operand or a closing bracket.
        bool expectOperand = true;
        for (int t = 0; t < tokens; ++t) {
            // Mostly well-formed: an operand where one is expected, a
            // connective or a closing bracket after it; now and then any code.
            int32_t code = static_cast<int32_t>(random() % 50);
            // Where an operand is due, 86 in 100 draws give a code from 0 to 39, 10 open a group
            // and 4 keep the code drawn from 0 to 49. After an operand the same shares go to a
            // connective, a closing bracket and any code. Adding 0 or 1 relies on the paired codes
            // being neighbours.
            unsigned pick = random() % 100;
            if (expectOperand && pick < 96)
                code = pick < 86 ? static_cast<int32_t>(random() % 40)
                                 : SearchOpenGroup + static_cast<int32_t>(random() % 2);
            else if (!expectOperand && pick < 96)
                code = pick < 86 ? SearchAnd + static_cast<int32_t>(random() % 2) : SearchCloseGroup;
            // Three in four of the resets drawn inside a sequence become a connective, so that
            // long conditions are not constantly begun anew.
            if (code == SearchReset && random() % 4 != 0)
                code = SearchAnd;
            VariableReference reference;
            // One reference in five is empty, one names group 55, for which no class was set up
            // here, and three name People with a field from 0 to 4.
            switch (random() % 5) {
            case 0:
                reference = Field(address, 0, 0);
                break;
            case 1:
                reference = Field(address, 55, 1);
                break;
            default:
                reference = Field(address, People, static_cast<int16_t>(random() % 5));
                break;
            }
            FullValueCell value;
            int16_t kind = kinds[random() % 7];
            bool split = random() % 2 == 0;
            std::vector<uint8_t> bytes(random() % 24);
            for (uint8_t& byte : bytes)
                byte = static_cast<uint8_t>(random());
            // Now and then a reference token of the class or a quoted text.
            if (!bytes.empty() && random() % 3 == 0) {
                // A real reference token is put in front of the random bytes, so that the
                // calculation begins with something that can be decoded. Only the length that
                // EncodeToken reports is inserted, not the whole buffer.
                uint8_t token[8] = {};
                int32_t length = 0;
                Field(address, People, static_cast<int16_t>(1 + random() % 3)).EncodeToken(8, token, length);
                bytes.insert(bytes.begin(), token, token + length);
            }
            // The texts are the names stored in the records, so comparisons can match. The
            // integers run from -3 to 3, one beyond the stored -2 to 2 at each end. The third form
            // is the raw calculation bytes.
            switch (random() % 3) {
            case 0: {
                const char* name = names[random() % 6];
                value.SetData(TypeCharacter, name, static_cast<int32_t>(std::string(name).size()), 0);
            } break;
            case 1:
                value.SetInteger(static_cast<int32_t>(random() % 7) - 3);
                break;
            default:
                value.SetData(TypeBinary, bytes.data(), static_cast<int32_t>(bytes.size()), 0);
                break;
            }
            bool withValue = random() % 5 != 0;
            // One token in six comes without a reference and one in five without a value, whatever
            // its code needs, so operands with missing parts are tried too.
            int16_t code16 = AddSearchToken(session, block, code, random() % 6 == 0 ? nullptr : &reference,
                                            withValue ? &value : nullptr, split, kind);
            reference.Clear();
            // The state moves on only when the token was accepted, because a refused one ends the
            // sequence below.
            if (code16 == 0)
                expectOperand = code == SearchAnd || code == SearchOr || code == SearchOpenGroup ||
                                code == SearchOpenNegatedGroup || code == SearchReset;
            if (code16 != 0) {
                // These three codes are the permitted ways to refuse a token. Any other one ends
                // the program with status 1, after the token and the seed that leads to it are
                // printed.
                if (code16 != MalformedSearch && code16 != TooManySearchNodes && code16 != ErrorOutOfMemory) {
                    std::fprintf(stderr, "token %d gave %d (seed %u)\n", code, code16, seed);
                    return 1;
                }
                failed = true;
                break;
            }
        }
        // Groups left open are closed before the finish now and then.
        for (int close = 0; !failed && !expectOperand && close < 3 && random() % 2 == 0; ++close)
            AddSearchToken(session, block, SearchCloseGroup, nullptr, nullptr, false, SearchValueConstant);
        // Only a condition whose finish token returns 0 may be tested or given to a selection. The
        // finish token can itself refuse, for instance over a group left open, and the condition
        // then counts as malformed.
        if (!failed &&
            AddSearchToken(session, block, SearchFinish, nullptr, nullptr, false, SearchValueConstant) == 0) {
            ++finished;
            TestSearchCondition(session, block);
            Selection* selection = nullptr;
            VariableReference people = Field(address, People, 0);
            SortFieldList sort;
            if (random() % 3 == 0) {
                // Sort fields count from 1, so the single one goes into slot 1 and slot 0 is not
                // used.
                sort.count = 1;
                sort.fields[1].reference = Field(address, People, static_cast<int16_t>(1 + random() % 3));
            }
            int16_t created = 0;
            if (random() % 4 == 0) {
                // A sorted selection over the class, now and then twice over.
                VariableReference classes[3] = {Field(address, People, 0), Field(address, People, 0),
                                                Field(address, 0, 0)};
                // The second place keeps People in one case of three, which lists the class twice.
                // Otherwise it is emptied like the third.
                if (random() % 3 != 0)
                    classes[1] = Field(address, 0, 0);
                created = CreateSortedSelection(session, nullptr, classes, &block,
                                                sort.count > 0 ? &sort : nullptr, false, random() % 2 == 0,
                                                random() % 2 == 0, 1 + static_cast<int32_t>(random() % 200),
                                                selection, false, nullptr);
            } else {
                created = CreateSelection(session, people, nullptr, false, &block,
                                          sort.count > 0 ? &sort : nullptr, selection);
            }
            // A selection that can't be made is tolerated: there is then nothing to step over or
            // delete.
            if (created == 0) {
                int steps = 0;
                // The first step is any code from 0 to 5. After it three steps in four go forward
                // and one goes back, until a step returns a code other than 0 or the limit is
                // reached.
                for (int16_t code = StepSelection(session, selection, static_cast<int16_t>(random() % 6));
                     code == 0 && steps < MaxSteps; ++steps)
                    code = StepSelection(session, selection, random() % 4 == 0 ? StepPrevious : StepNext);
                // The selection was made from the condition in the block, so it goes before the
                // block is freed.
                DeleteSelection(selection);
            }
        } else {
            ++malformed;
        }
        // Runs for finished and malformed conditions alike, as a sequence broken off midway has
        // also put tokens into the block.
        FreeSearchCondition(session, block);
    }
    // Each completed execution is either finished or malformed, so the last two counts add up to
    // the first.
    std::printf("%ld executions in %.0f s (seed %u): %ld finished, %ld malformed\n", executions, seconds,
                seed, finished, malformed);
    session->EndUpdate(false, false, false);
    StopDataManagement();
    ::unsetenv("XDG_CONFIG_HOME");
    // The data file lies in this folder, so it is removed only after data management has stopped.
    std::filesystem::remove_all(folder);
    return 0;
}
