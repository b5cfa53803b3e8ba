// Report fields: value maps, number decorations, empty values, repeated
// sort values, lines cut with periods, boxes of a fixed number of lines
// against growing ones, and floating objects.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "output/page_store.h"
#include "output/report_fields.h"
#include "output/screen_page_cache.h"
#include "shell/drawing/picture_block.h"
#include "shell/drawing/stored_pictures.h"
#include "sql/sql_sessions.h"
#include "tests/output/report_fixture.h"

using namespace report_test;

namespace {

class ReportFields : public ReportTest {
protected:
    // A report of one record line holding the field that add() makes.
    std::string OneRecord(const std::function<void()>& add, const std::function<void()>& values) {
        // Tests call this in loops, so the layout of the round before has to go first.
        m_it->DeleteAllObjects();
        Marker(0, SectionRecord);
        add();
        Marker(10, SectionEndOfLayout);
        return Run(0, 1, [&](int) { values(); });
    }
    // The picture in a box designed 10 points high on the one line of the
    // record section, growing to its natural height or not, printed to the
    // screen for two records.
    void PrintPictureForTwoRecords(const std::string& picture, bool grows);
};

} // namespace

TEST_F(ReportFields, AValueMapPrintsTheLabelTheDefaultOrNothing) {
    // The part before the first slash is the default, and value=label pairs follow. With
    // "none/1=One/2=Two" the value 2 prints Two and 7 prints none. In "/1=One" the default is
    // empty, so 7 prints nothing, not even a line end.
    struct Case {
        const char* map;
        double value;
        const char* printed;
    } cases[] = {{"none/1=One/2=Two", 2, "Two\r\n"}, {"none/1=One/2=Two", 7, "none\r\n"}, {"/1=One", 7, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        std::string text = OneRecord(
            [&] {
                Field(1, 0, 10, 2);
                SetText(c.map);
            },
            [&] { SetHash(2, c.value); });
        EXPECT_EQ(text, c.printed);
    }
}

TEST_F(ReportFields, NegativesInParenthesesAndThousandsSeparators) {
    // A value that is not negative ends in a no-break space where the closing parenthesis would
    // stand, which keeps the digits of both kinds in line: "1,234.5" plus that space against
    // "(1,234,567.5)".
    struct Case {
        double value;
        std::string printed;
    } cases[] = {{-1234567.5, "(1,234,567.5)"}, {1234.5, "1,234.5\xA0"}, {12, "12.0\xA0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::string text = OneRecord(
            [&] {
                Field(1, 0, 20, 2, {ReportOptionParentheses, ReportOptionThousands});
                // #2 shown with one decimal place.
                ObjectDescriptor descriptor;
                m_it->GetObjectDescriptor(descriptor, true);
                // The number of decimals is part of the variable's group, so one above the first
                // decimals group shows 12 as 12.0. The descriptor has to be read, changed and
                // stored back for this.
                descriptor.variable.m_group = GroupHashFirstDecimals + 1;
                bool redraw = false, reload = false, changed = false;
                m_it->StoreObjectDescriptor(descriptor, false, redraw, reload, changed, false);
            },
            [&] { SetHash(2, c.value); });
        EXPECT_EQ(text, c.printed + "\r\n");
    }
    uint8_t text[32] = "abc";
    int32_t length = 3;
    // Text that is not a number is refused and keeps its length, even with both decorations asked
    // for and room to spare in the buffer.
    EXPECT_FALSE(DecorateNumberText(text, length, 32, true, true));
    EXPECT_EQ(length, 3);
}

TEST_F(ReportFields, AnEmptyValuePrintsItsTextWithTheOption) {
    for (bool option : {false, true}) {
        std::string text = OneRecord(
            [&] {
                if (option) {
                    Field(1, 0, 10, S1, {ReportOptionEmptyText});
                } else {
                    Field(1, 0, 10, S1);
                }
            },
            [&] { SetHash(S1, ""); });
        // Without the option the empty value leaves no line at all, so the whole output is empty.
        EXPECT_EQ(text, option ? "NULL\r\n" : "");
    }
}

TEST_F(ReportFields, ATooWideSingleLineEndsInPeriodsOnlyWithTheOption) {
    // The box is 8 characters wide and the periods count towards that: "a rat" takes 5 and the
    // periods 3.
    for (bool option : {false, true}) {
        std::string text = OneRecord(
            [&] {
                if (option) {
                    Field(1, 0, 8, S1, {ReportOptionEllipsis});
                } else {
                    Field(1, 0, 8, S1);
                }
            },
            [&] { SetHash(S1, "a rather long text"); });
        // Without the option the line is widened to the body.
        EXPECT_EQ(text, option ? "a rat...\r\n" : "a rather long text\r\n");
    }
}

TEST_F(ReportFields, AFixedBoxLosesTheLinesBeyondItAndAGrowingOneTakesThemAll) {
    for (bool grow : {false, true}) {
        std::string text = OneRecord(
            [&] {
                // Two lines of 12 points.
                Field(1, 0, 5, S1, {}, 24);
                // The alignment applies to the field just added, so it has to be set before the
                // next object is placed. The value 3 makes the box grow.
                if (grow)
                    SetAlignment(3);
                // What follows the section starts below the box.
                Marker(2, SectionTotals);
                Field(3, 0, 5, S2);
            },
            [&] {
                // At 5 characters a line the text wraps into four lines. The fixed box of two
                // lines keeps aaaa and bbbb, and next follows as the third line; the growing box
                // keeps all four, and next becomes the fifth.
                SetHash(S1, "aaaa bbbb cccc dddd");
                SetHash(S2, "next");
            });
        EXPECT_EQ(text, grow ? "aaaa\r\nbbbb\r\ncccc\r\ndddd\r\nnext\r\n" : "aaaa\r\nbbbb\r\nnext\r\n");
    }
}

TEST_F(ReportFields, RepeatedSortValuesAreLeftOut) {
    m_settings.sortCount = 1;
    // The sort fields count from 1: with a sortCount of 1, element 1 is the one in use.
    m_settings.sortFields[1].reference.CopyFrom(Hash(S1));
    Marker(0, SectionRecord);
    Field(1, 0, 5, S1, {ReportOptionSuppressRepeats});
    Field(1, 5, 5, S2);
    Marker(2, SectionEndOfLayout);
    const char* rows[][2] = {{"A", "1"}, {"A", "2"}, {"B", "3"}, {"B", "4"}};
    std::string text = Run(0, 4, [&](int n) {
        SetHash(S1, rows[n][0]);
        SetHash(S2, rows[n][1]);
    });
    // Only a change of the sort value prints it again, at the first A and the first B. The second
    // field keeps its column 5 on the other lines, which is why they begin with five spaces.
    EXPECT_EQ(text, "A    1\r\n     2\r\nB    3\r\n     4\r\n");
}

TEST_F(ReportFields, FloatingObjectsCloseTheGapsEarlierOnesLeave) {
    for (bool floating : {false, true}) {
        SCOPED_TRACE(floating);
        std::string text = OneRecord(
            [&] {
                // Both fields have the ellipsis option and so keep their boxes of 10 characters;
                // without it a line is widened to the body.
                Field(1, 0, 10, S1, {ReportOptionEllipsis});
                if (floating) {
                    Field(1, 10, 10, S2, {ReportOptionFloating, ReportOptionEllipsis});
                } else {
                    Field(1, 10, 10, S2, {ReportOptionEllipsis});
                }
            },
            [&] {
                SetHash(S1, "ab");
                SetHash(S2, "cd");
            });
        // The first text fills 2 of its 10 characters. The floating field moves left over the 8
        // that are unused, while the other one stays at column 10.
        EXPECT_EQ(text, floating ? "abcd\r\n" : "ab        cd\r\n");
    }
}

TEST_F(ReportFields, ALookupFieldLoadsTheRecordOfItsKeyOrClearsTheBuffer) {
    MakeItemFile();
    WriteItem("g", "first", 1, 1);
    WriteItem("g", "second", 2, 2);
    CommitItems();
    // Key 2 is that of the second record written above; 9 belongs to none.
    for (const char* key : {"2", "9"}) {
        SCOPED_TRACE(key);
        std::string text = OneRecord(
            [&] {
                Add(ObjectTypeEntry, 1, 0, 5 * Char, -1, {ReportOptionCalculated, ReportOptionLookup},
                    [&](ObjectDescriptor& d) { d.variable.CopyFrom(ItemField(ItemId)); });
                SetCalculation(key);
                // This field has no lookup of its own. It prints the name that the lookup before
                // it left in the file's buffer, where "left over" stood until then, so the old
                // text in the output would mean that the buffer had not been replaced.
                Add(ObjectTypeEntry, 1, 5 * Char, 10 * Char, -1, {},
                    [&](ObjectDescriptor& d) { d.variable.CopyFrom(ItemField(ItemName)); });
            },
            [&] { SetItem(ItemName, "left over"); });
        // An unknown key leaves an empty record: 0 and an empty name.
        EXPECT_EQ(text, std::string(key) == "2" ? "2    second\r\n" : "0    \r\n");
    }
}

TEST_F(ReportFields, FloatingRightAlignedObjectsGoFromRightToLeft) {
    for (bool floating : {false, true}) {
        SCOPED_TRACE(floating);
        std::string text = OneRecord(
            [&] {
                for (int16_t column : {0, 10}) {
                    if (floating) {
                        Field(1, column, 10, column == 0 ? S1 : S2,
                              {ReportOptionFloating, ReportOptionEllipsis});
                    } else {
                        Field(1, column, 10, column == 0 ? S1 : S2, {ReportOptionEllipsis});
                    }
                    // Set inside the loop, because it applies only to the field just added; 1
                    // aligns to the right.
                    SetAlignment(1);
                }
            },
            [&] {
                SetHash(S1, "ab");
                SetHash(S2, "cd");
            });
        // Both boxes together reach to column 20. The right one stays at that edge in both cases.
        // When floating, ab moves right until it touches cd, which gives 16 spaces and 4 letters;
        // otherwise each text ends at the edge of its own box.
        EXPECT_EQ(text,
                  floating ? std::string(16, ' ') + "abcd\r\n" : std::string(8, ' ') + "ab        cd\r\n");
    }
}

namespace {

// The object kind of a picture field.
constexpr int16_t PictureFieldKind = 6;

// A picture block of the program's own bitmap kind, one bit a pixel: the
// header, the frame of width by height, the rows.
std::string PixelMapPicture(int16_t width, int16_t height) {
    // Rounds the bits of a row up to whole bytes and then to an even number of bytes. A width of 8
    // needs 1 byte and gets 2; a width of 17 needs 3 and gets 4.
    int32_t rowBytes = ((width + 7) / 8 + 1) / 2 * 2;
    // Header fields that are not written below stay zero.
    std::string block(PictureHeaderSize + PortableHeaderSize, '\0');
    block[1] = static_cast<char>(PictureKindPixelMap);
    // Writes 16 bits with the high byte first, at an offset counted from the end of the picture
    // header.
    auto put16 = [&](int32_t at, int32_t value) {
        block[PictureHeaderSize + at] = static_cast<char>(value >> 8);
        block[PictureHeaderSize + at + 1] = static_cast<char>(value);
    };
    put16(0, PortableHeaderSize);
    block[PictureHeaderSize + 2] = static_cast<char>(PortableMarker);
    block[PictureHeaderSize + 3] = static_cast<char>(PortableVersion);
    put16(4, rowBytes);
    put16(10, height);
    put16(12, width);
    put16(16, 1);
    put16(18, 1);
    put16(20, 1);
    int32_t pixels = rowBytes * height;
    // The size of the pixels takes 32 bits, written as two halves with the high one first. A
    // picture of 8 by 60 has 2 * 60 = 120 bytes, so the halves are 0 and 120.
    put16(24, pixels >> 16);
    put16(26, pixels & 0xFFFF);
    block.append(static_cast<size_t>(pixels), '\x55');
    return block;
}

void ReportFields::PrintPictureForTwoRecords(const std::string& picture, bool grows) {
    // Leaves the finished job behind: the caller gets it from NewestOutputJob and has to delete
    // it.
    m_it->DeleteAllObjects();
    Marker(0, SectionRecord);
    Add(PictureFieldKind, 1, 0, 10 * Char, 10, {},
        [&](ObjectDescriptor& d) { d.variable.CopyFrom(Hash(S1)); });
    if (grows)
        SetAlignment(3);
    Marker(2, SectionEndOfLayout);
    // StartReport is given the settings but not the layout being edited, so the layout is saved
    // first.
    SaveClass();
    m_settings.destination = OutputToScreen;
    m_settings.continueOption = 1;
    int16_t error = 0;
    // In a function without a result this assertion only returns from the function itself, so the
    // callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(StartReport(nullptr, OutputToScreen, m_settings, m_settings.mainFile, nullptr, &error));
    // Set once for both records, so the two pictures are the same and only their places differ.
    SetHash(S1, picture);
    EXPECT_TRUE(PrintRecordCommand());
    EXPECT_TRUE(PrintRecordCommand());
    EXPECT_TRUE(EndReportCommand(&error));
}

} // namespace

TEST_F(ReportFields, AGrowingPictureTakesItsNaturalHeightAndPushesTheNextSection) {
    // A picture 60 points high in a box designed 10 points high on the one
    // line of the record section, printed for two records.
    std::string picture = PixelMapPicture(8, 60);
    for (bool grows : {false, true}) {
        SCOPED_TRACE(grows);
        ASSERT_NO_FATAL_FAILURE(PrintPictureForTwoRecords(picture, grows));
        OutputJob* job = NewestOutputJob();
        ASSERT_NE(job, nullptr);
        std::vector<PrintItemHeader> pictures;
        {
            // The inner scope ends the cache before the job whose pages it reads is deleted.
            ScreenPageCache cache;
            const PageHeader* page = cache.GetCachedPage(*job, 0);
            ASSERT_NE(page, nullptr);
            PrintItemWalk walk(page->block.Data(), page->fields.used, page->fields.first);
            PrintItemHeader item;
            int32_t offset = 0;
            // The headers are copied into the vector, so they can still be compared after the page
            // has been released.
            while (walk.Next(item, offset))
                if (item.kind == PrintItemPicture)
                    pictures.push_back(item);
            cache.ReleaseCachedPage(0);
        }
        ASSERT_EQ(pictures.size(), 2u);
        // Item heights are in the units of the job, so the 60 and 10 points have to be converted
        // before they are compared.
        int32_t natural = job->PointsToVertical(60);
        EXPECT_EQ(pictures[0].height, grows ? natural : job->PointsToVertical(10));
        // The next record's section starts below the grown picture, and
        // one line lower without growing.
        if (grows)
            EXPECT_GE(pictures[1].top - pictures[0].top, natural);
        else
            EXPECT_LT(pictures[1].top - pictures[0].top, natural);
        // Deleted in each round, so that the next one finds its own job as the newest and nothing
        // is left for later tests.
        delete job;
    }
}

TEST_F(ReportFields, AGrowingPictureThatDoesNotFitAboveTheFooterStartsANewPage) {
    // Two pictures of 500 points do not fit on one page one below the other.
    std::string picture = PixelMapPicture(8, 500);
    for (bool grows : {false, true}) {
        SCOPED_TRACE(grows);
        ASSERT_NO_FATAL_FAILURE(PrintPictureForTwoRecords(picture, grows));
        OutputJob* job = NewestOutputJob();
        ASSERT_NE(job, nullptr);
        // These two checks secure the premise: one picture of 500 points fits in the body and two
        // do not. Only then does a second page prove that the box has grown; a box that stays at
        // 10 points leaves both records on one page.
        ASSERT_LT(job->PointsToVertical(500), job->bodyHeight);
        ASSERT_GT(2 * job->PointsToVertical(500), job->bodyHeight);
        EXPECT_EQ(job->storedPages, grows ? 2 : 1);
        delete job;
    }
}

TEST_F(ReportFields, AVariableBoundToAnSqlSessionPrintsAndTakesTheSessionsValue) {
    StartSqlLayer();
    ASSERT_EQ(OpenSqlSession(false, "BOUND", false), 0);
    SqlSession* session = SqlSessions().current;
    ASSERT_NE(session, nullptr);
    // Binds the first two variables and leaves S3 out, so that one line of output shows both
    // kinds.
    for (int16_t n : {S1, S2}) {
        SqlBoundField field;
        field.group = GroupHashVariables;
        field.field = n;
        field.valueType = TypeCharacter;
        field.length = 20;
        session->boundFields.push_back(std::move(field));
    }
    // Only the cell of S1 gets a value here. That of S2 stays as it is until the calculated field
    // stores its result there.
    session->boundFields[0].value->SetData(TypeCharacter, "bound", 5, 0);
    std::string text = OneRecord(
        [&] {
            Field(1, 0, 10, S1);
            Add(ObjectTypeEntry, 1, 10 * Char, 10 * Char, -1, {ReportOptionCalculated},
                [&](ObjectDescriptor& d) { d.variable.CopyFrom(Hash(S2)); });
            SetCalculation("'calc'");
            Field(1, 20, 10, S3);
        },
        [&] {
            // These are the variables' own values. For S1 the output must show bound instead, and
            // for S2 the value data must come back once the session is gone.
            SetHash(S1, "data");
            SetHash(S2, "data");
            SetHash(S3, "plain");
        });
    // The bound variable prints the session's value, the calculation goes
    // into the session's cell, and a variable bound to nothing is the data
    // session's.
    EXPECT_EQ(text, "bound     calc      plain\r\n");
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    session->boundFields[1].value->GetBytes(bytes, length);
    // GetBytes gives a pointer and a length, so the string is built from both and does not rely on
    // a closing zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)), "calc");
    // While the session binds it, the data context reads the session's value;
    // once the session is gone, the variable's own value is there unchanged.
    VariableReference s2 = Hash(S2);
    FullValueCell bound;
    GetVariableValue(s2, TypeCharacter, 0, bound, false);
    bound.GetBytes(bytes, length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)), "calc");
    // The session ends here, so neither its pointer nor its cells may be used below this line.
    StopSqlLayer();
    FullValueCell kept;
    GetVariableValue(s2, TypeCharacter, 0, kept, false);
    kept.GetBytes(bytes, length);
    // The calculation went only into the session's cell: the variable still holds the data it was
    // given before printing.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)), "data");
}
