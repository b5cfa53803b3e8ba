// The data commands that call the library's data-file and class services:
// opening, making current and closing data files, and clearing the search.

#include <filesystem>

#include "data/files/open_data_file.h"
#include "method/run/data_commands.h"
#include "method/run/data_run_state.h"
#include "library/manage/open_data_files.h"
#include "shell/app/application_record.h"
#include "tests/method/record_commands_fixture.h"

namespace record_commands_test {
namespace {

using DataFileCommandTest = RecordCommandsTest;

TEST_F(DataFileCommandTest, OpenSplitsAtTheLastCommaAndOpensUnderTheAlias) {
    std::string path = m_folder + "/sales,2024/SALES.DF1";
    std::filesystem::create_directories(m_folder + "/sales,2024");
    ASSERT_EQ(Call({CommandCreateDataFile, "'" + path + ",shop'", Calculation, "", {1}}), 0);
    EXPECT_EQ(Flag(), 1);
    ASSERT_NE(OpenDataFiles::FindByName(Application(), String255("shop")), nullptr);
    // The folder's comma is part of the name; the alias is in use now, for
    // another file (the same file opened again replaces its link).
    std::string other = m_folder + "/OTHER.DF1";
    ASSERT_EQ(Call({CommandCreateDataFile, "'" + other + ",spare'", Calculation, "", {1}}), 0);
    EXPECT_EQ(Call({CommandOpenDataFile, "'" + other + ",shop'"}), DataFileAliasInUse);
    EXPECT_EQ(Call({CommandOpenDataFile, "'" + path + ",shop'"}), 0);
    // An empty text opens nothing.
    ASSERT_EQ(Call({CommandOpenDataFile, "''"}), 0);
    EXPECT_EQ(Flag(), 0);
}

TEST_F(DataFileCommandTest, MakeCurrentAndCloseByAlias) {
    std::string path = m_folder + "/OTHER.DF1";
    ASSERT_EQ(Call({CommandCreateDataFile, "'" + path + ",other'", Calculation, "", {1}}), 0);
    EXPECT_EQ(Call({CommandMakeDataFileCurrent, "'nowhere'"}), ErrorDataFileNotOpen);
    EXPECT_EQ(Call({CommandMakeDataFileCurrent, "''"}), ErrorDataFileNotOpen);
    ASSERT_EQ(Call({CommandMakeDataFileCurrent, "'other'"}), 0);
    EXPECT_EQ(GetCurrentDataFile(), OpenDataFiles::FindByName(Application(), String255("other")));
    // An unknown name closes nothing and clears the flag.
    ASSERT_EQ(Call({CommandCloseDataFile, "'nowhere'"}), 0);
    EXPECT_EQ(Flag(), 0);
    ASSERT_EQ(Call({CommandCloseDataFile, "'other'"}), 0);
    EXPECT_EQ(Flag(), 1);
    EXPECT_EQ(OpenDataFiles::FindByName(Application(), String255("other")), nullptr);
}

TEST_F(DataFileCommandTest, CloseWithAnEmptyNameClosesEveryDataFile) {
    ASSERT_EQ(Call({CommandCloseDataFile, "''"}), 0);
    EXPECT_EQ(Flag(), 1);
    EXPECT_EQ(NextOpenDataFile(nullptr, true), nullptr);
}

TEST_F(DataFileCommandTest, NoSearchClassClearsTheSearch) {
    int owner = 0;
    RunState().searchClass = ClassRef{reinterpret_cast<Library*>(&owner), 12};
    ASSERT_EQ(Call({CommandNoSearchClass}), 0);
    EXPECT_EQ(RunState().searchClass.classItem, 0);
    EXPECT_EQ(DataState().PrepareSearchCondition(true, 1), 1);
    // A calculation replaces a search class.
    RunState().searchClass = ClassRef{reinterpret_cast<Library*>(&owner), 12};
    ASSERT_EQ(Call({CommandSearchByCalculation, "QTY>50"}), 0);
    EXPECT_EQ(RunState().searchClass.classItem, 0);
    EXPECT_EQ(DataState().PrepareSearchCondition(true, 1), 0);
}

} // namespace
} // namespace record_commands_test
