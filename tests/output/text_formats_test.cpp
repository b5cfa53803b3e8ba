// The delimited, line and transfer formats: the bytes they write, and what
// they read from files written by hand, by older versions and by other
// programs.
#include "output/delimited_format.h"
#include "output/import_export_errors.h"
#include "output/line_format.h"
#include "output/transfer_format.h"
#include "tests/output/import_export_fixture.h"

namespace import_export_test {
namespace {

using V = Value;

class DelimitedFormat_ : public FormatTest {};
class LineFormat_ : public FormatTest {};
class TransferFormat_ : public FormatTest {};

// Closes a record that has another after it. In the delimited and transfer files the last record
// ends with 22 instead.
const Read Finish{0, "finish"};

// The null is written without quotes even though texts are quoted here, which keeps it apart from
// a text that reads NULL.
TEST_F(DelimitedFormat_, TabDelimitedWithQuotedTextsWritesTextsNumbersAndNull) {
    auto format = Make(FormatTabDelimited, 3);
    static_cast<DelimitedFormat&>(*format).SetQuoteTexts(true);
    EXPECT_EQ(Text(Write(*format, {{V::T("abc"), V::N(12.5), V::Nul()}})), "\"abc\"\t12.5\tNULL\r\n");
}

// Quotes are added just where reading would go wrong: around a comma, a quote or the word NULL.
// The tab stays bare, since it is no delimiter here. A carriage return and a line feed each become
// a space, which gives the two spaces in the second output, and an empty text gives an empty line.
TEST_F(DelimitedFormat_, TextsThatWouldReadOtherwiseAreQuotedWithTheirQuotesDoubled) {
    // Unquoted texts by the library's setting; a comma is the standard
    // delimiter of text 660.
    EXPECT_EQ(Text(Write(FormatDelimited, {{V::T("say \"hi\""), V::T("a,b"), V::T("NULL"), V::T("plain"),
                                            V::T("tab\there"), V::I(-7)}})),
              "\"say \"\"hi\"\"\",\"a,b\",\"NULL\",plain,tab\there,-7\r\n");
    // Line breaks inside a text cannot be kept on one line.
    EXPECT_EQ(Text(Write(FormatDelimited, {{V::T("two\r\nlines")}, {V::T("")}})), "two  lines\r\n\r\n");
    // Now the tab is the delimiter and texts are quoted throughout. A text of one quote becomes
    // four: the quote doubled, inside an outer pair.
    auto quoting = Make(FormatTabDelimited, 2);
    static_cast<DelimitedFormat&>(*quoting).SetQuoteTexts(true);
    EXPECT_EQ(Text(Write(*quoting, {{V::T("a\tb"), V::T("\"")}})), "\"a\tb\"\t\"\"\"\"\r\n");
}

TEST_F(DelimitedFormat_, FieldsQuotedOrNotAsWrittenHereByOlderVersionsAndByOthers) {
    struct Case {
        std::string line;
        std::vector<Read> reads;
    };
    // A doubled quote before a comma reads in two ways. In "a"",",x it is one quote and the field
    // goes on, giving a", as the text. In "say "hi"",x, where a quote stood alone before it, it is
    // an inner quote and the closing one. A field missing at the end of a line reads as status 1,
    // and fields beyond the second are dropped.
    const Case cases[] = {
        {"\"a,b\",c\r\n", {{0, "a,b"}, {0, "c"}, Finish}},
        {"\"say \"\"hi\"\"\",x\r\n", {{0, "say \"hi\""}, {0, "x"}, Finish}},
        // Older versions wrote inner quotes once.
        {"\"say \"hi\"\",x\r\n", {{0, "say \"hi\""}, {0, "x"}, Finish}},
        {"x,\"say \"hi\"\"\r\n", {{0, "x"}, {0, "say \"hi\""}, Finish}},
        {"\"a \"b\" c\",x\r\n", {{0, "a \"b\" c"}, {0, "x"}, Finish}},
        {"\"a\"\",\",x\r\n", {{0, "a\","}, {0, "x"}, Finish}},
        {"\"\"\"\",\"\"\r\n", {{0, "\""}, {0, "<empty>"}, Finish}},
        // A quote that never closes is part of the field.
        {"\"open,x\r\n", {{0, "\"open"}, {0, "x"}, Finish}},
        {"NULL,\"NULL\"\r\n", {{0, "<null>"}, {0, "NULL"}, Finish}},
        // Fewer fields than columns, then more.
        {"only\r\n", {{0, "only"}, {1, ""}, Finish}},
        {"a,b,c,d\r\n", {{0, "a"}, {0, "b"}, Finish}},
        {"a,\r\n", {{0, "a"}, {0, "<empty>"}, Finish}},
    };
    for (const Case& c : cases) {
        auto format = Make(FormatDelimited, 2);
        // The second line shows whether reading the first one stopped at the right place: a field
        // that ran on, or surplus fields left unread, would spoil it.
        ASSERT_EQ(Open(*format, c.line + "next,line\r\n"), 0);
        auto records = ReadRecords(*format, 2);
        // Must hold before the records are indexed, and names the input line if it doesn't.
        ASSERT_EQ(records.size(), 2u) << c.line;
        EXPECT_EQ(records[0], c.reads) << c.line;
        std::vector<Read> next{{0, "next"}, {0, "line"}, {22, "finish"}};
        EXPECT_EQ(records[1], next) << c.line;
        CloseChannel(ChannelInputFile);
    }
}

// The comma is ordinary text in a tab delimited file, and a tab inside quotes doesn't end the
// field. The last line counts in full although the file ends without a line end.
TEST_F(DelimitedFormat_, TabsAndTheLastLineWithoutLineEnd) {
    auto format = Make(FormatTabDelimited, 2);
    ASSERT_EQ(Open(*format, "a,b\t\"c\td\"\r\nlast\tone"), 0);
    auto records = ReadRecords(*format, 3);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], (std::vector<Read>{{0, "a,b"}, {0, "c\td"}, Finish}));
    EXPECT_EQ(records[1], (std::vector<Read>{{0, "last"}, {0, "one"}, {22, "finish"}}));
    CloseChannel(ChannelInputFile);
}

TEST_F(DelimitedFormat_, AnEmptyFileCannotBeReadAtTheFirstValue) {
    auto format = Make(FormatDelimited, 2);
    // Opening an empty file succeeds; the error comes with the first value that is asked for.
    ASSERT_EQ(Open(*format, ""), 0);
    FullValueCell cell;
    cell.SetEmptyOfType(TypeCharacter, 0);
    EXPECT_EQ(format->ReadValue(1, cell), ErrorFieldRead);
    CloseChannel(ChannelInputFile);
}

// A text is put in quotes when it reads NULL or already has a matching pair around it, single or
// double, because reading takes one pair off. A text with a quote at one end only would lose
// nothing and is written as it is.
TEST_F(LineFormat_, NullAndTextsThatWouldLoseTheirQuotesOrReadAsNull) {
    EXPECT_EQ(Text(Write(FormatLines, {{V::T("NULL"), V::Nul(), V::T("'x'"), V::T("\"y\""), V::T("a\tb"),
                                        V::N(2.25), V::T("\"half")}})),
              "\"NULL\"\r\nNULL\r\n\"'x'\"\r\n\"\"y\"\"\r\na\tb\r\n2.25\r\n\"half\r\n");
    auto format = Make(FormatLines, 7);
    // The 'z' line was not written by this format: its single quotes are taken off just like
    // double ones. The empty line reads as an empty value, not as null.
    ASSERT_EQ(Open(*format, "\"NULL\"\r\nNULL\r\n\"'x'\"\r\n\"\"y\"\"\r\n'z'\r\n\r\n\"half\r\n"), 0);
    auto records = ReadRecords(*format, 2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], (std::vector<Read>{{0, "NULL"},
                                             {0, "<null>"},
                                             {0, "'x'"},
                                             {0, "\"y\""},
                                             {0, "z"},
                                             {0, "<empty>"},
                                             {0, "\"half"},
                                             Finish}));
    // The end shows one step later than in the delimited format: the only full record still
    // finishes with 0, and the first value of the next one reports 22.
    EXPECT_EQ(records[1], (std::vector<Read>{{22, ""}}));
    CloseChannel(ChannelInputFile);
}

// The transfer file's bytes, as the offset table of transfer_format.h gives
// them.
std::string Chunk(uint8_t tag, const std::string& data) {
    // A tag byte, a length byte and the data. This form holds up to 253 bytes of data, as the
    // length bytes 254 and 255 announce a longer length.
    std::string out(1, static_cast<char>(tag));
    out += static_cast<char>(data.size());
    return out + data;
}

// The length of 6 is given because the bytes contain zeros, at the first of which a plain literal
// would end. The length byte 8 covers the last four bytes here and the four count bytes that the
// tests append.
const std::string Information = std::string("\xF0\x08\x00\x02\x00\x02", 6);

// Two empty names and tag 242 come before the records; tag 243 opens each record and 244 ends the
// file. A value's data begins with 1, while a null is a single 0 byte. The integer 258 has its
// high byte first, as 1 and 2, unlike the double.
TEST_F(TransferFormat_, TagInformationEmptyNamesRecordsAndTheCountFilledIn) {
    Bytes bytes = Write(FormatTransfer, {{V::T("ab"), V::I(258)}, {V::Nul(), V::N(1.5)}});
    // The text "ab" stands in a literal of its own because a and b are hexadecimal digits and
    // would otherwise be read as part of the escape before them.
    std::string expected = "ZDT " + Information + std::string("\0\0\0\x02", 4) + Chunk(241, "") +
                           Chunk(241, "") + Chunk(242, "") + Chunk(243, "") +
                           Chunk(1, std::string("\x01"
                                                "ab",
                                                3)) +
                           Chunk(4, std::string("\x01\x00\x00\x01\x02", 5)) + Chunk(243, "") +
                           Chunk(1, std::string("\x00", 1));
    // The number 1.5 as a little-endian double.
    expected += Chunk(3, std::string("\x01\x00\x00\x00\x00\x00\x00\xF8\x3F", 9)) + Chunk(244, "");
    EXPECT_EQ(Text(bytes), expected);
}

// The byte in front of each value counts towards its length. 299 characters make 300, or 0x012C,
// written after 254 in two bytes; 70000 make 70001, or 0x00011171, written after 255 in four.
TEST_F(TransferFormat_, ChunkLengthsOfOneTwoAndFourBytes) {
    Bytes bytes = Write(FormatTransfer, {{V::T(std::string(299, 'x'))}, {V::T(std::string(70000, 'y'))}});
    std::string text = Text(bytes);
    size_t first = text.find(std::string("\xF3\x00\x01\xFE\x01\x2C\x01", 7));
    EXPECT_NE(first, std::string::npos) << "a 300-byte value has the length bytes 254, 0x01, 0x2C";
    EXPECT_NE(text.find(std::string("\xF3\x00\x01\xFF\x00\x01\x11\x71\x01", 9)), std::string::npos);

    // The same bytes are then read back, so both longer forms are tested in reading as well as in
    // writing.
    auto format = Make(FormatTransfer, 1);
    ASSERT_EQ(Open(*format, text), 0);
    auto records = ReadRecords(*format, 3);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], (std::vector<Read>{{0, std::string(299, 'x')}, Finish}));
    EXPECT_EQ(records[1], (std::vector<Read>{{0, std::string(70000, 'y')}, {22, "finish"}}));
    CloseChannel(ChannelInputFile);
}

TEST_F(TransferFormat_, FilesThatAreRefused) {
    // A valid start of a file, up to and including one column name. The cases add to it, so each
    // goes wrong at a point of its own.
    const std::string names = "ZDT " + Information + std::string("\0\0\0\x01", 4) + Chunk(241, "");
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"another tag", "ZDX " + Information},
        {"another version", std::string("ZDT \xF0\x08\x00\x03\x00\x01\x00\x00\x00\x00", 14)},
        {"names but no record", names + Chunk(242, "") + Chunk(244, "")},
        {"no end of names", names},
        {"a length past the end", names + std::string("\xF1\xFF\x7F\xFF\xFF\xFF", 6)},
    };
    // Each of these is refused by Open itself, before a value is asked for. The last case claims a
    // name of 0x7FFFFFFF bytes with none following.
    for (const Case& c : cases) {
        auto format = Make(FormatTransfer, 1);
        EXPECT_EQ(Open(*format, c.bytes), ErrorTransferRead) << c.what;
        CloseChannel(ChannelInputFile);
    }
    // A value chunk claiming more than the file holds.
    auto format = Make(FormatTransfer, 1);
    // The names and the start of the record are in order, so opening succeeds. The value claims
    // 0x00900000 bytes, over nine million, and the error has to come from reading it.
    ASSERT_EQ(
        Open(*format, names + Chunk(242, "") + Chunk(243, "") + std::string("\x01\xFF\x00\x90\x00\x00", 6)),
        0);
    FullValueCell cell;
    EXPECT_EQ(format->ReadValue(1, cell), ErrorTransferRead);
    CloseChannel(ChannelInputFile);
}

TEST_F(TransferFormat_, OnlyOnFilesAndThePort) {
    // Goes through the channel kinds 0 to 8: 2, 3 and 8 open, and the others must give the channel
    // kind error. The kind in the message tells which pass failed.
    for (int16_t kind = 0; kind <= 8; ++kind) {
        auto format = Make(FormatTransfer, 1);
        int16_t expected = kind == 2 || kind == 3 || kind == 8 ? 0 : ErrorFormatChannelKind;
        EXPECT_EQ(format->Open(kind, ChannelFile(kind), false), expected) << kind;
    }
}

} // namespace
} // namespace import_export_test
