// Printing a saved query file through the query tool, as the report
// layer's print command does: the saved document runs to the destination
// and gives the text its data gives.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "data/files/disk_file.h"
#include "output/channel_file_dialogs.h"
#include "output/channels.h"
#include "output/query_tool.h"
#include "sql/query_document.h"
#include "sql/query_run.h"
#include "tests/output/channel_fixture.h"
#include "tests/sql/query_runs_fixture.h"

namespace {

using query_run_test::QueryRunsTest;

class QueryToolPrintTest : public QueryRunsTest {
protected:
    void SetUp() override {
        QueryRunsTest::SetUp();
        if (HasFatalFailure())
            return;
        InstallQueryTool();
    }
    // The output of printing the saved file with the command to the file
    // channel.
    std::string Print(int32_t command, int16_t& result) {
        String255 folder = Folder();
        std::string path = m_folder + "/out.txt";
        std::remove(path.c_str());
        EXPECT_EQ(OpenChannel(ChannelOutputFile, String255(path.c_str()), nullptr), 0);
        result = OpenSavedQueryFile(command, String255("SAVED.QRY"), &folder, QueryToFile, false, false);
        CloseAllChannels();
        channel_test::Bytes bytes = channel_test::ReadAll(path);
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(QueryToolPrintTest, ASavedQueryPrintsWhatItsDataGives) {
    WriteItems(300);
    MakeStandardQuery("30");
    String255 folder = Folder();
    DiskFile file;
    ASSERT_EQ(file.Create(String255("SAVED.QRY"), &folder, true), 0);
    ASSERT_EQ(m_document->SaveInto(file), 0);
    file.Close();
    const std::string expected = ExpectedText(300, 30);
    ASSERT_FALSE(expected.empty());
    for (int32_t command : {QueryCallerRun, QueryCallerRunFlagged}) {
        SCOPED_TRACE(command);
        int16_t result = -1;
        std::string text = Print(command, result);
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(text == expected) << text.substr(0, 400);
    }
}

} // namespace
