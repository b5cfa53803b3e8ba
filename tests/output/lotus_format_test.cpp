// The Lotus worksheet format: the records it writes, the row limit, and
// rows read from files with cells left out.
#include "output/import_export_errors.h"
#include "output/lotus_format.h"
#include "tests/output/import_export_fixture.h"

namespace import_export_test {
namespace {

using V = Value;

// The underscore keeps the fixture's name apart from the class LotusFormat, whose translation
// functions the first test calls.
class LotusFormat_ : public FormatTest {};

const Read Finish{0, "finish"};

// The type and the body's length take two bytes each, low byte first: Record(7, "window") begins
// 07 00 06 00.
std::string Record(uint16_t type, const std::string& body) {
    std::string out;
    out += static_cast<char>(type & 0xFF);
    out += static_cast<char>(type >> 8);
    out += static_cast<char>(body.size() & 0xFF);
    out += static_cast<char>(body.size() >> 8);
    return out + body;
}

// Five bytes go before the value: 0xFF, then column and row, low byte first. Their high bytes are
// fixed at 0, so a column or row above 255 can't be built here.
std::string Cell(uint16_t type, int column, int row, const std::string& value) {
    std::string body = {'\xFF', static_cast<char>(column), 0, static_cast<char>(row), 0};
    return Record(type, body + value);
}

const std::string Beginning = Record(0, "\x04\x04");
const std::string End = Record(1, "");

TEST_F(LotusFormat_, LabelsNumbersAndTheTranslatedCharacters) {
    Bytes bytes = Write(FormatLotus, {{V::N(1.5), V::T("abc")}, {V::T("\xE9"), V::Nul()}});
    // The literals hold zero bytes, so they are given their lengths; without them the strings
    // would end at the first zero. The label "abc" is spelled out: its length 0x0A is the 5 bytes
    // before the value, then ', abc and a closing zero. A null value is written as an empty label.
    EXPECT_EQ(Text(bytes), Beginning + Cell(14, 0, 0, std::string("\0\0\0\0\0\0\xF8\x3F", 8)) +
                               std::string("\x0F\x00\x0A\x00\xFF\x01\x00\x00\x00\x27\x61\x62\x63\x00", 14) +
                               Cell(15, 0, 1, std::string("'\xCC\0", 3)) +
                               Cell(15, 1, 1, std::string("'\0", 2)) + End);
    // The way there and back must give the same character, so no two characters from 0x80 up may
    // share a translation.
    for (int c = 0x80; c <= 0xFF; ++c)
        ASSERT_EQ(LotusFormat::FromLotus(LotusFormat::ToLotus(static_cast<uint8_t>(c))), c);
}

TEST_F(LotusFormat_, TheRecordAfter32000RowsFails) {
    auto format = Make(FormatLotus, 1);
    std::string path = m_folder->Path("big.wks");
    ASSERT_EQ(OpenChannel(ChannelOutputFile, String255(path.c_str()), nullptr), 0);
    ASSERT_EQ(format->Open(ChannelOutputFile, ChannelFile(ChannelOutputFile), false), 0);
    ASSERT_EQ(format->WriteHeader(), 0);
    FullValueCell cell;
    cell.SetInteger(1);
    for (int row = 1; row <= LotusMaximumRows; ++row) {
        ASSERT_EQ(format->WriteValue(1, cell), 0);
        ASSERT_EQ(format->EndRecord(), 0) << row;
    }
    // The extra row's cell is still accepted; the limit shows when the record is ended.
    ASSERT_EQ(format->WriteValue(1, cell), 0);
    EXPECT_EQ(format->EndRecord(), ErrorLotusRead);
    CloseChannel(ChannelOutputFile);
}

TEST_F(LotusFormat_, RowsWithCellsLeftOutAndRecordsPassedOver) {
    auto format = Make(FormatLotus, 3);
    std::string file = Beginning + Record(7, "window") +
                       Cell(14, 0, 0, std::string("\0\0\0\0\0\0\xF0\x3F", 8)) +
                       Cell(15, 2, 0, std::string("'c\0", 3)) + Cell(13, 1, 1, std::string("\x07\x00", 2)) +
                       Cell(51, 0, 2, std::string("zz\0", 3)) + Cell(16, 1, 2, "formula") + End;
    ASSERT_EQ(Open(*format, file), 0);
    auto records = ReadRecords(*format, 4);
    ASSERT_EQ(records.size(), 3u);
    // Row 0 has no cell in column 1: that column reads as empty and the cell of column 2 still
    // comes third.
    EXPECT_EQ(records[0], (std::vector<Read>{{0, "1"}, {0, "<empty>"}, {0, "c"}, Finish}));
    // The row ends where the next row's cell begins.
    EXPECT_EQ(records[1], (std::vector<Read>{{0, "<empty>"}, {0, "7"}, {1, ""}, Finish}));
    // A formula is an empty text.
    EXPECT_EQ(records[2], (std::vector<Read>{{0, "zz"}, {0, ""}, {22, ""}}));
    CloseChannel(ChannelInputFile);
}

TEST_F(LotusFormat_, AFileThatIsNoWorksheetIsRefused) {
    auto format = Make(FormatLotus, 1);
    EXPECT_EQ(Open(*format, Record(14, "x") + End), ErrorNotLotus);
    CloseChannel(ChannelInputFile);
}

} // namespace
} // namespace import_export_test
