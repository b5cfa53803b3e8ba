// Mutation harness over the registration of component libraries: random
// "J7INF" bytes (known kind tags and others, any first id, short resources)
// and random string tables built from the pieces of the entry grammar ("*",
// "~", "=", groups, parentheses, ":", digits, blanks) go through the
// registration of several libraries, the numbering, the lookups, the
// externals list and the catalogue. Nothing may crash or draw a sanitizer
// report; the catalogue must be whole length-prefixed items; every name must
// fit its field; every numbered entry must be found again by its keys.
//
//   fuzz_component_entries [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "externals/host/component_kinds.h"
#include "externals/host/entry_string.h"
#include "externals/host/external_manager.h"
#include "shell/app/application_host.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

// Aborts instead of returning an error, so a broken rule ends the run like a crash does. The
// generator depends on the seed alone, so the same seed leads to the same round again.
[[noreturn]] void Fail(const char* what, unsigned seed, int round) {
    std::fprintf(stderr, "fuzz_component_entries: %s (seed %u, round %d)\n", what, seed, round);
    std::abort();
}

// Some pieces are awkward on purpose: 99999999999 does not fit 32 bits, and the double parenthesis
// opens groups that may never close.
const char* const Pieces[] = {"*",   "~",       "=",  "~=",          "Group", "name", "(",
                              ")",   ":",       "12", "259670018",   " ",     "a, b", "Date and Time",
                              "wep", "DllMain", "x",  "99999999999", "(("};
const uint32_t Tags[] = {KindTagJ2ER, KindTagK7ER, KindTagJ4MP, KindTag7FNC, KindTag7CMD, KindTag7EXT,
                         KindTag7EVH, KindTag7FLD, KindTag7OBJ, KindTag7SQL, 0x21212121};

// Joins 0 to 7 pieces, with about one in six replaced by a random byte, which may be a zero. One
// time in twenty the whole text gives way to a run of up to 299 letters, to try the name fields'
// limits.
std::string RandomString(std::mt19937& random) {
    std::string text;
    int pieces = static_cast<int>(random() % 8);
    for (int i = 0; i < pieces; ++i) {
        if (random() % 6 == 0)
            text += static_cast<char>(random() % 256);
        else
            text += Pieces[random() % std::size(Pieces)];
    }
    if (random() % 20 == 0)
        text.assign(random() % 300, 'n');
    // The cut keeps every text at least one byte shorter than the entry string buffer, however
    // many pieces were joined.
    return text.substr(0, EntryStringBufferSize - 1);
}

// Steps from item to item by the length byte plus the bytes it announces. The bytes 3, a, b, c, 0
// lead from 0 to 4 to 5, the exact end; a length of 5 with only three bytes behind it leads to 6
// where the size is 4, and fails. An empty catalogue passes.
void CheckCatalogue(const ExternalManager& manager, unsigned seed, int round) {
    std::string bytes = manager.Catalogue().Bytes();
    size_t at = 0;
    while (at < bytes.size())
        at += 1 + static_cast<uint8_t>(bytes[at]);
    if (at != bytes.size())
        Fail("the catalogue is no run of whole items", seed, round);
}

// Follows the manager's linked list once, testing each entry and counting as it goes, then
// compares the counts with the manager's own answers. It must run after numbering, since entries
// without a key space skip the lookup tests.
void CheckEntries(ExternalManager& manager, unsigned seed, int round) {
    int32_t all = 0, listed = 0;
    for (ExternalEntry* entry = manager.FirstEntry(); entry != nullptr; entry = entry->m_next) {
        ++all;
        // Entries of this one kind are left out of the externals list, so they count in all but
        // not in listed.
        if (entry->m_kindTag != KindTagJ4MP)
            ++listed;
        if (entry->m_entryName.Length() > EntryNameCapacity)
            Fail("a name outgrew its field", seed, round);
        // Compares addresses, not values: entries of one library must point at the same counter,
        // or a load through one would go unnoticed by the others.
        if (entry->m_libraryHead != nullptr && entry->m_loadCounter != &entry->m_libraryHead->m_loadCount)
            Fail("an entry does not share its library's load count", seed, round);
        // Also catches two entries with the same key in one space, because the lookup can return
        // only one of their ids.
        if (entry->m_keySpace != KeySpaceNone &&
            manager.EntryIdByKeys(entry->m_key, entry->m_keySpace) != entry->m_entryId)
            Fail("a numbered entry is not found by its keys", seed, round);
        if (entry->m_keySpace != KeySpaceNone &&
            manager.EntryNameByKeys(entry->m_key, entry->m_keySpace) != entry->EntryName())
            Fail("a numbered entry's name is not found by its keys", seed, round);
    }
    // Kind 0 asks for the entries of all kinds, so the answer must equal the number walked.
    if (manager.CountEntriesOfKind(0) != all)
        Fail("the count of all entries is wrong", seed, round);
    if (static_cast<int32_t>(manager.ExternalListRows().size()) != listed)
        Fail("the externals list has another count of rows", seed, round);
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    // The seed handed over is the fixed 90, not a random one as in the other harnesses.
    unsigned seed = fuzz_run::RunSeed(argc, argv, 90);
    std::mt19937 random(seed);
    auto stop = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int round = 0;
    for (; std::chrono::steady_clock::now() < stop; ++round) {
        // Each round has a manager of its own, so entries and keys of one round cannot reach the
        // next.
        ExternalManager manager;
        int libraries = 1 + static_cast<int>(random() % 4);
        for (int library = 0; library < libraries; ++library) {
            // Usually 14 bytes, but one time in eight 0 to 15, so that resources too short for
            // their fields are registered as well.
            std::vector<uint8_t> info(random() % 8 == 0 ? random() % 16 : 14);
            for (uint8_t& byte : info)
                byte = static_cast<uint8_t>(random());
            uint32_t tag = Tags[random() % std::size(Tags)];
            // Three times in four the first id is 1 to 8, otherwise any 16-bit number.
            uint16_t first = static_cast<uint16_t>(random() % 4 == 0 ? random() : 1 + random() % 8);
            // Writes the tag into bytes 0 to 3 and the first id into 4 and 5, low byte first: id
            // 258 becomes 2, 1. One time in eight the random bytes stay, and the tag then is most
            // likely unknown.
            if (info.size() >= 6 && random() % 8 != 0) {
                for (int i = 0; i < 4; ++i)
                    info[i] = static_cast<uint8_t>(tag >> (8 * i));
                info[4] = static_cast<uint8_t>(first);
                info[5] = static_cast<uint8_t>(first >> 8);
            }
            std::map<uint32_t, std::string> table;
            int count = static_cast<int>(random() % 10);
            for (int i = 0; i < count; ++i)
                table[first + static_cast<uint32_t>(random() % 2 == 0 ? i : random() % 12)] =
                    RandomString(random);
            std::string path = "/fuzz/LIB" + std::to_string(library) + ".so";
            manager.RegisterLibraryResource(
                path, info.data(), static_cast<uint32_t>(info.size()),
                [&table](uint32_t id) {
                    auto found = table.find(id);
                    return found == table.end() ? std::string() : found->second;
                },
                0);
        }
        // The count is taken before numbering starts, and each call then numbers one more entry,
        // so functions get consecutive keys from FirstExternalFunctionKey on: three functions get
        // that key, plus 1 and plus 2. Commands follow the same way in their own key space.
        int32_t functions = manager.CountEntriesOfKind(KindTag7FNC);
        for (int32_t i = 0; i < functions; ++i)
            manager.NumberNextEntry(KindTag7FNC, KeySpaceFunctions,
                                    static_cast<int16_t>(FirstExternalFunctionKey + i));
        int32_t commands = manager.CountEntriesOfKind(KindTag7CMD);
        for (int32_t i = 0; i < commands; ++i)
            manager.NumberNextEntry(KindTag7CMD, KeySpaceCommands,
                                    static_cast<int16_t>(FirstExternalCommandKey + i));
        CheckCatalogue(manager, seed, round);
        CheckEntries(manager, seed, round);
        // Shutdown comes after the checks because it has to leave both the entry list and the
        // catalogue empty.
        manager.Shutdown();
        if (manager.FirstEntry() != nullptr || !manager.Catalogue().Bytes().empty())
            Fail("shutdown left entries or catalogue", seed, round);
    }
    std::printf("fuzz_component_entries: %d rounds, seed %u\n", round, seed);
    return 0;
}
