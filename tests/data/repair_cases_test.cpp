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
    std::map<int32_t, std::string> found;
    if (!file.Begin())
        return found;
    for (int32_t number = 1; number <= 600; ++number)
        if (file.Load(number))
            found[number] = file.Row().Text(PeopleFile::Name);
    file.Session()->EndUpdate(false, false, false);
    return found;
}

TEST(RepairCases, EachSavedFileIsRepairedCleanInOneRunAndKeepsEveryRecordThatRead) {
    struct Case {
        const char* file;
        const char* damage;
    };
    const Case cases[] = {
        {"segment_size_below_its_file.DF1", "segment 1's size cut below the blocks in use"},
        {"directory_index_key_skips_leading_bytes.DF1",
         "the record of the index directory's number index says its key skips leading bytes"},
        {"directory_counts_after_slot_repairs.DF1",
         "a slot's repair rewrites its directory record after the directory was counted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.damage);
        std::string folder = MakeTempFolder("repair-case");
        std::filesystem::copy_file(std::string(ZERVA_FUZZ_CASES_DIR) + "/data_blocks/" + c.file,
                                   folder + "/PEOPLE.DF1");
        std::map<int32_t, std::string> before;
        {
            PeopleFile file;
            ASSERT_TRUE(file.Open(folder, false, false));
            before = LoadableNames(file);
            EXPECT_FALSE(before.empty());
            std::string found;
            int16_t checked = file.Check(false, &found);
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
        for (const auto& [number, name] : before) {
            auto kept = after.find(number);
            EXPECT_TRUE(kept != after.end() && kept->second == name) << "record " << number << " lost";
        }
        reopened.Close();
        std::filesystem::remove_all(folder);
    }
}

} // namespace
