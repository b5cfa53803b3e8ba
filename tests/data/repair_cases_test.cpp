// Files of people the mutation run (tests/fuzz/data_block_fuzz.cpp) once
// left damaged after a repair, or whose repair lost records that still
// read: each is repaired clean in one run, keeps every record that read
// before, and is clean again when opened anew.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "stress_people.h"

namespace {

// The records that load by number, with their names.
std::map<int32_t, std::string> LoadableNames(PeopleFile& file) {
    // Maps each record number that loads to its name. A number that doesn't load has no entry, and
    // a file on which Begin fails gives an empty map, which the callers' checks on the result then
    // report.
    std::map<int32_t, std::string> found;
    if (!file.Begin())
        return found;
    // Only numbers 1 to 600 are tried, so a saved file with higher record numbers needs a larger
    // bound, or their loss would go unseen.
    for (int32_t number = 1; number <= 600; ++number)
        if (file.Load(number))
            found[number] = file.Row().Text(PeopleFile::Name);
    file.Session()->EndUpdate(false, false, false);
    return found;
}

// Each case works on its own copy: names are read and the damage confirmed, then one repair runs
// and a check follows. A second PeopleFile then repeats the check and the reading on the same
// folder.
TEST(RepairCases, EachSavedFileIsRepairedCleanInOneRunAndKeepsEveryRecordThatRead) {
    struct Case {
        const char* file;
        const char* damage;
    };
    // The damage text only labels a failure through SCOPED_TRACE; the test doesn't compare it with
    // what Check reports.
    const Case cases[] = {
        {"segment_size_below_its_file.DF1", "segment 1's size cut below the blocks in use"},
        {"directory_index_key_skips_leading_bytes.DF1",
         "the record of the index directory's number index says its key skips leading bytes"},
        {"directory_counts_after_slot_repairs.DF1",
         "a slot's repair rewrites its directory record after the directory was counted"},
        {"slot_number_index_names_another_slot.DF1",
         "the slot directory's number index lists the directory's own record as slot 259, and nothing else"},
        {"record_block_class_word_says_long_values.DF1",
         "the class word of a block of records gives it a class of long values"},
        {"row_end_lost_in_a_long_record.DF1",
         "the end byte of a long record's row is damaged, its values all read"},
        {"index_directory_number_page_overwritten.DF1",
         "the page of the index directory's number index is written over with a record block, and a "
         "record's number turned into another's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.damage);
        std::string folder = MakeTempFolder("repair-case");
        // The repair writes to the file, so it gets a copy and the saved case stays damaged for
        // the next run. This copy_file throws when the source is missing or the target exists.
        std::filesystem::copy_file(std::string(ZERVA_FUZZ_CASES_DIR) + "/data_blocks/" + c.file,
                                   folder + "/PEOPLE.DF1");
        std::map<int32_t, std::string> before;
        {
            // The inner block ends this object's life before the folder is opened again, while the
            // names in before outlive it for the final comparison.
            PeopleFile file;
            ASSERT_TRUE(file.Open(folder, false, false));
            before = LoadableNames(file);
            // With no names read, the loop at the end would have nothing to compare and would
            // pass.
            EXPECT_FALSE(before.empty());
            std::string found;
            int16_t checked = file.Check(false, &found);
            // Either sign of damage is enough: a result of 0 with text in found passes, and only 0
            // with no text fails.
            EXPECT_FALSE(checked == 0 && found.empty()) << "the file is damaged";
            std::string repaired;
            EXPECT_EQ(file.Check(true, &repaired), 0);
            std::string after;
            EXPECT_EQ(file.Check(false, &after), 0);
            EXPECT_EQ(after, "") << "after the repair (it reported " << repaired << ")";
        }
        PeopleFile reopened;
        ASSERT_TRUE(reopened.Open(folder, false, false));
        std::string again;
        EXPECT_EQ(reopened.Check(false, &again), 0);
        EXPECT_EQ(again, "") << "opened anew";
        std::map<int32_t, std::string> after = LoadableNames(reopened);
        // The comparison runs one way: a record that loads only after the repair is accepted,
        // while one that is missing or has another name fails.
        for (const auto& [number, name] : before) {
            auto kept = after.find(number);
            EXPECT_TRUE(kept != after.end() && kept->second == name) << "record " << number << " lost";
        }
        reopened.Close();
        std::filesystem::remove_all(folder);
    }
}

// A block written over with a copy of another of its slot's blocks leads
// a record's chain on into the other's continuation: of the two records that
// then share a piece, the one the copy leads astray is dropped and the
// other kept whole.
TEST(RepairCases, OfTwoRecordsSharingAPieceThroughACopiedBlockOnlyTheOneLedAstrayIsDropped) {
    struct Case {
        const char* file;
        const char* damage;
        // Record kept must bear keptName before and after the repair; record dropped must load
        // before it and no longer after it.
        int32_t kept;
        const char* keptName;
        int32_t dropped;
    };
    const Case cases[] = {
        {"block_copied_over_one_with_first_pieces.DF1",
         "the copy's first pieces are not where the number index files them", 28, "person27", 54},
        {"block_copied_over_a_lone_continuation.DF1",
         "the copy holds one continuation piece, its links those of the block it copies", 21, "person20", 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.damage);
        std::string folder = MakeTempFolder("repair-case");
        std::filesystem::copy_file(std::string(ZERVA_FUZZ_CASES_DIR) + "/data_blocks/" + c.file,
                                   folder + "/PEOPLE.DF1");
        PeopleFile file;
        ASSERT_TRUE(file.Open(folder, false, false));
        std::map<int32_t, std::string> before = LoadableNames(file);
        ASSERT_EQ(before[c.kept], c.keptName);
        // Shows that the dropped record still loads at first, so its absence below comes from the
        // repair.
        ASSERT_EQ(before.count(c.dropped), 1u);
        EXPECT_EQ(file.Check(true), 0);
        std::string after;
        EXPECT_EQ(file.Check(false, &after), 0);
        EXPECT_EQ(after, "");
        std::map<int32_t, std::string> kept = LoadableNames(file);
        EXPECT_EQ(kept[c.kept], c.keptName);
        // Uses count because kept[c.dropped] would insert an empty entry and make the number look
        // present.
        EXPECT_EQ(kept.count(c.dropped), 0u);
        // A lost record reads here as an empty name and so differs from its earlier one. In the
        // first case 54 is exempt, and every other number must keep its name, as 28 keeps
        // person27.
        for (const auto& [number, name] : before)
            EXPECT_TRUE(number == c.dropped || kept[number] == name) << "record " << number << " lost";
        file.Close();
        std::filesystem::remove_all(folder);
    }
}

} // namespace
