// The commands of the import source run in methods: a format found by its
// name in any case, the flag of a source that cannot be read, the import of
// a record without a source or a window, and the source's end with command
// 96 and with the closing of its channel.
#include <gtest/gtest.h>

#include <string>

#include "method/command_numbers.h"
#include "output/channels.h"
#include "output/commands/channel_commands.h"
#include "output/commands/import_export_commands.h"
#include "output/import_export_state.h"
#include "output/output_errors.h"
#include "tests/method/method_lines_fixture.h"
#include "tests/output/channel_fixture.h"

using namespace method_lines_test;
using namespace channel_test;

namespace {

class ImportExportCommands : public MethodLinesTest {
protected:
    Line OpenInput(const std::string& name) {
        return {CommandOpenInputFile, "'" + m_folder.Path(name) + "'"};
    }

    ChannelFolder m_folder;
};

const std::string Dif =
    "TABLE\r\n0,1\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n-1,0\r\nBOT\r\n1,0\r\n\"a\"\r\n-1,0\r\nEOD\r\n";

TEST_F(ImportExportCommands, TheFormatIsFoundByItsNameInAnyCase) {
    WriteAll(m_folder.Path("in.dif"), Dif);
    RunState().commandFlag = 0;
    Store(1, {OpenInput("in.dif"), {CommandOpenImportFile, "'dif'"}});
    EXPECT_EQ(RunAlone(1), CommandMethodEnds);
    EXPECT_EQ(RunState().commandFlag, 1);
    ASSERT_NE(CurrentImport(), nullptr);
    EXPECT_EQ(CurrentImport()->Columns().formatType, 1);

    Store(2, {{CommandOpenImportFile, "'no such format'"}});
    EXPECT_EQ(RunAlone(2), ErrorNoImportFormatOfName);
    EXPECT_EQ(CurrentImport(), nullptr) << "the old source is closed first";
}

TEST_F(ImportExportCommands, ASourceTheFormatCannotReadClearsTheFlag) {
    WriteAll(m_folder.Path("in.txt"), "not a transfer file");
    RunState().commandFlag = 1;
    Store(1, {OpenInput("in.txt"), {CommandOpenImportFile, "'Transfer file'"}});
    EXPECT_EQ(RunAlone(1), CommandMethodEnds);
    EXPECT_EQ(RunState().commandFlag, 0);
    EXPECT_EQ(CurrentImport(), nullptr);
    // Without an open input file the channel's error ends the method.
    Store(2, {{CommandCloseInputFile}, {CommandOpenImportFile, "'DIF'"}});
    EXPECT_EQ(RunAlone(2), ErrorInputFileNotOpen);
}

TEST_F(ImportExportCommands, ImportingARecordNeedsASourceAndAWindowInFront) {
    Store(1, {{CommandImportRecord}});
    EXPECT_EQ(RunAlone(1), ErrorNoImportSource);
    WriteAll(m_folder.Path("in.dif"), Dif);
    Store(2, {OpenInput("in.dif"), {CommandOpenImportFile, "'DIF'"}, {CommandImportRecord}});
    EXPECT_EQ(RunAlone(2), ErrorNoImportWindow);
}

TEST_F(ImportExportCommands, TheSourceEndsWithItsCommandAndWithItsChannel) {
    WriteAll(m_folder.Path("in.dif"), Dif);
    Store(1, {OpenInput("in.dif"), {CommandOpenImportFile, "'DIF'"}});
    EXPECT_EQ(RunAlone(1), CommandMethodEnds);
    ASSERT_NE(CurrentImport(), nullptr);
    Store(2, {{CommandCloseImport}});
    EXPECT_EQ(RunAlone(2), CommandMethodEnds);
    EXPECT_EQ(CurrentImport(), nullptr);

    EXPECT_EQ(RunAlone(1), CommandMethodEnds);
    ASSERT_NE(CurrentImport(), nullptr);
    Store(3, {{CommandCloseInputFile}});
    EXPECT_EQ(RunAlone(3), CommandMethodEnds);
    EXPECT_EQ(CurrentImport(), nullptr);
}

} // namespace
