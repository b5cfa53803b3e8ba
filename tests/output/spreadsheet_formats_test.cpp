// The DIF and SYLK formats: the bytes they write, the counts filled in on a
// file, and what they read from files written here and by other programs.
#include "output/dif_format.h"
#include "output/import_export_errors.h"
#include "output/sylk_format.h"
#include "tests/output/import_export_fixture.h"

namespace import_export_test {
namespace {

using V = Value;

class DifFormat_ : public FormatTest {};
class SylkFormat_ : public FormatTest {};

// The entry that closes a record while more follow. After the last record of a file the same entry
// comes with 22 in place of 0.
const Read Finish{0, "finish"};

// Two values a record give VECTORS 2, and two records give TUPLES 2. That count takes ten digits
// with leading zeros, so filling it in afterwards moves no other byte. Quotes inside a text are
// written as they are, not doubled.
TEST_F(DifFormat_, TheHeaderCountsTheTuplesOnAFile) {
    EXPECT_EQ(Text(Write(FormatDif, {{V::T("x"), V::I(5)}, {V::T("say \"hi\""), V::N(2.5)}})),
              "TABLE\r\n0,1\r\n\"ZERVA 7\"\r\n"
              "VECTORS\r\n0,2\r\n\"\"\r\n"
              "TUPLES\r\n0,0000000002\r\n\"\"\r\n"
              "DATA\r\n0,0\r\n\"\"\r\n"
              "-1,0\r\nBOT\r\n1,0\r\n\"x\"\r\n0,5\r\nV\r\n"
              "-1,0\r\nBOT\r\n1,0\r\n\"say \"hi\"\"\r\n0,2.5\r\nV\r\n"
              "-1,0\r\nEOD\r\n");
}

// The input departs from what is written here: the first keyword is in lower case, TUPLES is
// missing, lines end in a line feed alone, and one text stands in single quotes. All of it has to
// be accepted.
TEST_F(DifFormat_, ValuesOfTuplesInAnyCaseWithLineFeedsAlone) {
    auto format = Make(FormatDif, 2);
    ASSERT_EQ(Open(*format,
                   "table\n0,1\n\"t\"\nVECTORS\n0,2\n\"\"\nDATA\n0,0\n\"\"\n"
                   "-1,0\nBOT\n1,0\n\"say \"hi\"\"\n0,5\nV\n-1,0\nBOT\n1,0\n'b'\n1,0\n\"q \"\"x\"\"\"\n"
                   "-1,0\nEOD\n"),
              0);
    // Three records are asked for and two come back, since reading stops at the 22 after the last
    // one.
    auto records = ReadRecords(*format, 3);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], (std::vector<Read>{{0, "say \"hi\""}, {0, "5"}, Finish}));
    // Quotes written once, or all doubled as some writers do.
    EXPECT_EQ(records[1], (std::vector<Read>{{0, "b"}, {0, "q \"x\""}, {22, "finish"}}));
    CloseChannel(ChannelInputFile);
}

TEST_F(DifFormat_, FilesThatAreRefused) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"no title", "VECTORS\r\n0,1\r\n\"\"\r\n"},
        {"no data item", "TABLE\r\n0,1\r\n\"\"\r\n"},
        {"the end inside the header",
         "TABLE\r\n0,1\r\n\"\"\r\nEOD\r\n-1,0\r\nEOD\r\nDATA\r\n0,0\r\n\"\"\r\n"},
        {"no tuple after the header", "TABLE\r\n0,1\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n-1,0\r\nEOD\r\n"},
    };
    for (const Case& c : cases) {
        // A new format for each case, so that nothing left over from a refused file can affect the
        // next.
        auto format = Make(FormatDif, 1);
        EXPECT_EQ(Open(*format, c.bytes), ErrorDifRead) << c.what;
        // The input channel is closed after a refusal too, because the next pass opens its own
        // bytes on it.
        CloseChannel(ChannelInputFile);
    }
}

// The bounds give three rows, in ten digits, and two columns. A semicolon inside a text is
// doubled, as it separates fields. Null and the empty text are both written as K"", so the file
// doesn't tell them apart. Y appears just on the first cell of a row.
TEST_F(SylkFormat_, TheBoundsRecordCountsTheRowsOnAFile) {
    EXPECT_EQ(Text(Write(FormatSylk, {{V::T("a;b"), V::I(1)}, {V::Nul(), V::N(0.5)}, {V::T(""), V::I(-3)}})),
              "ID;P05\r\nB;Y0000000003;X2\r\n"
              "C;Y1;X1;K\"a;;b\"\r\nC;X2;K1\r\n"
              "C;Y2;X1;K\"\"\r\nC;X2;K.5\r\n"
              "C;Y3;X1;K\"\"\r\nC;X2;K-3\r\n"
              "E\r\n");
}

// Row 1 leaves out its second cell and row 2 has nothing but its second; the gaps must read as
// empty, not shift later values to the left. Row 3 names X before Y once and repeats Y on each
// cell. The P and F records add no values.
TEST_F(SylkFormat_, CellsArePlacedByTheirColumnWhenOthersLeaveEmptyOnesOut) {
    auto format = Make(FormatSylk, 3);
    ASSERT_EQ(Open(*format, "ID;PWXL;N;E\r\nP;PGeneral\r\nF;P0;DG0G8;M255\r\nB;Y3;X3;D0 0 2 2\r\n"
                            "C;Y1;X1;K1\r\nC;X3;K\"c;;d\"\r\n"
                            "C;Y2;X2;K\"ab\"\r\n"
                            "C;X1;Y3;K7\r\nC;Y3;X2;K8\r\nC;Y3;X3;K9\r\nE\r\n"),
              0);
    auto records = ReadRecords(*format, 4);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], (std::vector<Read>{{0, "1"}, {0, "<empty>"}, {0, "c;d"}, Finish}));
    EXPECT_EQ(records[1], (std::vector<Read>{{0, "<empty>"}, {0, "ab"}, {0, "<empty>"}, Finish}));
    EXPECT_EQ(records[2], (std::vector<Read>{{0, "7"}, {0, "8"}, {0, "9"}, {22, "finish"}}));
    CloseChannel(ChannelInputFile);
}

// Going by the rule in the name, 367 stands for day 367 - 366 = 1, so the cell must show the same
// date as the integer 1 converted to one.
TEST_F(SylkFormat_, AnIntegerReadIntoADateIsItsDayNumberPlus366) {
    auto format = Make(FormatSylk, 1);
    ASSERT_EQ(Open(*format, "ID;P\r\nC;Y1;X1;K367\r\nE\r\n"), 0);
    FullValueCell date;
    // The cell is made a date before the read, as it is the target's type that calls for the day
    // number to be shifted.
    date.SetEmptyOfType(TypeDateTime, SubtypeDefaultDate);
    ASSERT_EQ(format->ReadValue(1, date), 0);
    FullValueCell one;
    one.SetInteger(1);
    one.ConvertTo(TypeDateTime, SubtypeDefaultDate);
    EXPECT_EQ(date.Type(), TypeDateTime);
    EXPECT_EQ(Show(date), Show(one));
    CloseChannel(ChannelInputFile);
}

TEST_F(SylkFormat_, AFileWithoutIdentificationIsRefused) {
    auto format = Make(FormatSylk, 1);
    // The file is refused on opening, though its cell record is well formed: the ID record has to
    // come first.
    EXPECT_EQ(Open(*format, "C;Y1;X1;K1\r\nE\r\n"), ErrorSylkIdentification);
    CloseChannel(ChannelInputFile);
}

} // namespace
} // namespace import_export_test
