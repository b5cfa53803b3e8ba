// The import and export framework: making formats by type, their names and
// OEM conversion by channel kind, and the current import's end with its
// channel.
#include <cstring>

#include "output/import_export_errors.h"
#include "output/import_export_state.h"
#include "tests/output/import_export_fixture.h"

namespace import_export_test {
namespace {

// Checks the format factory, the OEM setting after opening, the lifetime of the current import and
// the blanking of control bytes. Most tests make a format, open it on a channel and look at its
// state, without reading or writing a value. The current import is held by the ImportExportState
// singleton, so the test that sets it also closes its channel to end it.
class ImportExport_ : public FormatTest {};

TEST_F(ImportExport_, FormatsOfTypesOneToEightAndNoOther) {
    // These values lie just outside the range 1 to 8 or below zero; a refused type must also leave
    // the pointer null.
    for (int32_t type : {0, 9, -1}) {
        std::unique_ptr<ImportExportFormat> format;
        EXPECT_EQ(CreateImportExportFormat(format, type), ErrorFormatType) << type;
        EXPECT_EQ(format, nullptr);
    }
    // Indexed by type minus one, so type 1 finds "DIF". The slots of types 3 and 4 are blank and
    // the loop below leaves those types out.
    const char* names[] = {
        "DIF", "SYLK", "", "", "Delimited text", "Tab-delimited text", "One value per line", "Transfer file"};
    for (int32_t type :
         {FormatDif, FormatSylk, FormatDelimited, FormatTabDelimited, FormatLines, FormatTransfer}) {
        std::unique_ptr<ImportExportFormat> format;
        ASSERT_EQ(CreateImportExportFormat(format, type), 0) << type;
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->Columns().formatType, type);
        String255 name;
        format->GetFormatName(name);
        EXPECT_STREQ(name.CText(), names[type - 1]);
    }
}

TEST_F(ImportExport_, TextsAreConvertedToOemOnlyOnFilesThePortAndTheClipboard) {
    for (int16_t kind = 0; kind <= 8; ++kind) {
        auto format = Make(FormatLines, 1);
        // The conversion is requested before Open, and the result is read after it: kinds other
        // than 2, 3, 4 and 8 must then report false. No channel is opened here, yet Open has to
        // return 0 for each kind.
        format->SetOem(true);
        ASSERT_EQ(format->Open(kind, ChannelFile(kind), false), 0);
        bool expected = kind == 2 || kind == 3 || kind == 4 || kind == 8;
        EXPECT_EQ(format->Oem(), expected) << kind;
    }
}

TEST_F(ImportExport_, TheCurrentImportEndsWithTheChannelItReads) {
    std::string path = m_folder->Path("in.txt");
    channel_test::WriteAll(path, "a\r\n");
    ASSERT_EQ(OpenChannel(ChannelInputFile, String255(path.c_str()), nullptr), 0);
    auto format = Make(FormatLines, 1);
    ASSERT_EQ(format->Open(ChannelInputFile, ChannelFile(ChannelInputFile), false), 0);
    String255 name;
    format->GetFileName(name);
    // The name comes back without its folder and in upper case, although the path was given as
    // in.txt.
    EXPECT_STREQ(name.CText(), "IN.TXT");
    // The state takes over the format here, which is why a new one is made for the second half of
    // the test.
    ImportExportState::Instance().SetCurrentImport(std::move(format));

    // Another channel's close leaves it.
    ASSERT_EQ(OpenChannel(ChannelOutputFile, String255(m_folder->Path("out.txt").c_str()), nullptr), 0);
    EXPECT_EQ(CloseChannel(ChannelOutputFile), 0);
    EXPECT_NE(CurrentImport(), nullptr);
    EXPECT_EQ(CloseChannel(ChannelInputFile), 0);
    EXPECT_EQ(CurrentImport(), nullptr);

    // Closing every channel frees the shared column set and the import.
    ASSERT_EQ(OpenChannel(ChannelInputFile, String255(path.c_str()), nullptr), 0);
    format = Make(FormatLines, 1);
    ASSERT_EQ(format->Open(ChannelInputFile, ChannelFile(ChannelInputFile), false), 0);
    ImportExportState::Instance().SetCurrentImport(std::move(format));
    ColumnSet* shared = ImportExportState::Instance().SharedColumns();
    ASSERT_NE(shared, nullptr);
    shared->columnCount = 3;
    EXPECT_EQ(CloseAllChannels(), 0);
    EXPECT_EQ(CurrentImport(), nullptr);
    // The set is fetched again because the close freed the one shared points to; the count of 3
    // must not survive in the new set.
    EXPECT_EQ(ImportExportState::Instance().SharedColumns()->columnCount, 0);
}

TEST_F(ImportExport_, ControlCharactersBlankedTabsKeptWhenAsked) {
    // 31 is the highest control code below the space, so both sides of that limit are covered.
    uint8_t bytes[] = {'a', '\t', '\r', '\n', 1, 31, ' ', 'z'};
    uint8_t kept[sizeof bytes];
    // Blanking works in place, so the second case needs its copy before the first call changes the
    // bytes.
    std::memcpy(kept, bytes, sizeof bytes);
    BlankControlBytes(bytes, sizeof bytes, false);
    // The length stays at 8: five control bytes become spaces and join the space already there,
    // giving six between a and z. With tabs kept, five spaces follow the tab.
    EXPECT_EQ(std::string(bytes, bytes + sizeof bytes), "a      z");
    BlankControlBytes(kept, sizeof kept, true);
    EXPECT_EQ(std::string(kept, kept + sizeof kept), "a\t     z");
}

} // namespace
} // namespace import_export_test
