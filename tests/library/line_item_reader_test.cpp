// The item-line reader: lines and their limit, items decoded and stored,
// levels of connectives, and the tokens of the search condition built from
// the lines.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/values/value_cell.h"
#include "data/search/search_block.h"
#include "library/content/line_item_reader.h"
#include "library/store/integer_map.h"
#include "tests/library/library_fixture.h"

namespace {

// A token as the condition receives it: its code, and for a comparison the
// field number and the value text.
struct Token {
    int32_t code;
    int16_t field = 0;
    std::string text = {};
    bool operator==(const Token& other) const {
        return code == other.code && field == other.field && text == other.text;
    }
};

// GoogleTest prints tokens with this when two lists differ: a comparison as 11(1:A), a bracket or
// connective as its bare code, such as 43.
std::ostream& operator<<(std::ostream& out, const Token& token) {
    out << token.code;
    if (token.field != 0)
        out << "(" << token.field << ":" << token.text << ")";
    return out;
}

// Each test starts with a new library holding one search class without lines, and m_reader open on
// it. The reader has one current line, which StoreItem, DecodeItem and the column setters work on.
// The helpers below move it, so a test must select its line again after using them.
class LineItemReaderTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        m_library = CreateLibrary();
        m_item = Create(m_library, "Finder", ClassTypeSearch);
        int16_t error = 0;
        m_reader.LineItemReaderForItem(m_library, m_item, &error);
        ASSERT_EQ(error, 0);
    }
    // The reader is closed first, while the library it was opened on is still open. A test that
    // closes m_reader itself therefore opens it again before it ends.
    void TearDown() override {
        m_reader.Close();
        CloseAll();
        LibraryTest::TearDown();
    }

    VariableReference Field(int16_t field) {
        VariableReference reference;
        reference.Init();
        reference.m_library = m_library;
        // References made here share group 1, so two of them name the same variable exactly when
        // their fields are equal.
        reference.m_group = 1;
        reference.m_field = field;
        return reference;
    }
    // Appends a comparison line on the field.
    void Comparison(int16_t itemKind, int16_t field, const char* text) {
        m_reader.SetCurrentLine(0);
        m_reader.InsertItemLine(LineFieldCondition, LineLimit);
        LineItem item;
        item.kind = itemKind;
        item.reference = Field(field);
        item.text.SetText(text);
        m_reader.StoreItem(item);
    }
    void Connective(int16_t kind, int16_t level) {
        m_reader.SetCurrentLine(0);
        m_reader.InsertItemLine(kind, LineLimit);
        m_reader.SetCurrentLine(m_reader.UsedLineCount(false));
        FullValueCell cell;
        cell.SetInteger(level);
        // Writes the level straight into the list, past the checks of SetLevel, so that a test can
        // start from levels that are not yet in order.
        m_reader.Lines()->SetCellValue(m_reader.CurrentLine(), LineColumnLevel, cell, false);
    }
    // A kind-1 line with a block of several comparisons.
    void Block(int16_t field, const std::vector<std::pair<uint8_t, std::string>>& comparisons) {
        m_reader.SetCurrentLine(0);
        m_reader.InsertItemLine(LineFieldCondition, LineLimit);
        VariableReference reference = Field(field);
        m_reader.SetReference(reference);
        // The block is a count byte followed by the entries. An entry is its marker, a length
        // byte, the comparison code, a zero byte and the text; the length counts what follows it,
        // so the text "x" gives 1 + 2 = 3. Since the length is one byte, a text here can have at
        // most 253 characters.
        std::vector<uint8_t> bytes{static_cast<uint8_t>(comparisons.size())};
        for (const auto& [code, text] : comparisons) {
            bytes.push_back(BlockEntryComparison);
            bytes.push_back(static_cast<uint8_t>(2 + text.size()));
            bytes.push_back(code);
            bytes.push_back(0);
            bytes.insert(bytes.end(), text.begin(), text.end());
        }
        m_reader.SetDataBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    std::vector<Token> Tokens() {
        std::vector<Token> tokens;
        ItemAddress context;
        context.m_library = m_library;
        EXPECT_EQ(m_reader.BuildConditionTokens(context,
                                                [&](int32_t code, const VariableReference* reference,
                                                    ValueCell* value, bool, int16_t) -> int16_t {
                                                    Token token{code};
                                                    // Codes from SearchAnd upwards are connectives,
                                                    // brackets and the like, and take no field or value.
                                                    // The text is copied at once, because the bytes
                                                    // belong to the value cell handed to this call.
                                                    if (reference != nullptr && code < SearchAnd) {
                                                        token.field = reference->m_field;
                                                        const uint8_t* bytes = nullptr;
                                                        int32_t length = 0;
                                                        value->GetText(bytes, length, false);
                                                        token.text.assign(
                                                            reinterpret_cast<const char*>(bytes),
                                                            bytes != nullptr ? length : 0);
                                                    }
                                                    tokens.push_back(token);
                                                    return 0;
                                                }),
                  0);
        return tokens;
    }
    // Collects the levels of the connectives in line order; lines that report NoLevel are passed
    // over. The last used line is current afterwards.
    std::vector<int32_t> Levels() {
        std::vector<int32_t> levels;
        for (int32_t line = 1; line <= m_reader.UsedLineCount(false); ++line) {
            m_reader.SetCurrentLine(line);
            if (m_reader.GetLevel() != NoLevel)
                levels.push_back(m_reader.GetLevel());
        }
        return levels;
    }

    LibraryFile* m_library = nullptr;
    int32_t m_item = 0;
    LineItemReader m_reader;
};

TEST_F(LineItemReaderTest, ConnectivesNestRunsIntoGroups) {
    Comparison(ItemAtLeast, 1, "A");
    Connective(LineAnd, 1);
    Comparison(ItemAtLeast, 2, "B");
    Connective(LineAnd, 0);
    Comparison(ItemAtLeast, 3, "C");
    // Codes 47 and 48 start and finish the condition, 43 and 45 open and close a group, 40 is the
    // and. The connective with level 1 binds tighter than the one with level 0, so A and B are put
    // in a group of their own before C is joined: ((A) and (B)) and (C).
    std::vector<Token> expected = {{47}, {43}, {43}, {11, 1, "A"}, {45},         {40}, {43}, {11, 2, "B"},
                                   {45}, {45}, {40}, {43},         {11, 3, "C"}, {45}, {48}};
    EXPECT_EQ(Tokens(), expected);
}

TEST_F(LineItemReaderTest, EqualitiesOnOneFieldFormAnOrGroupAfterTheOtherComparisons) {
    Block(1, {{SearchEqual, "x"}, {SearchEqual, "y"}});
    Block(2, {{SearchGreater, "5"}});
    // No connective stands between the two lines, so they form one run in one group. The
    // comparison on field 2 comes first although its line is second; the two equalities on field 1
    // follow as a group joined by 41, the or. Read as a condition: field 2 above 5, and field 1
    // equal to x or y.
    std::vector<Token> expected = {{47}, {43},         {10, 2, "5"}, {40}, {43}, {20, 1, "x"},
                                   {41}, {20, 1, "y"}, {45},         {45}, {48}};
    EXPECT_EQ(Tokens(), expected);
}

TEST_F(LineItemReaderTest, EmptyListsAndRunsWithoutComparisonsAlwaysHold) {
    // Code 30 stands in where there is nothing to compare: bare for a list without lines, inside
    // the brackets of its run for a line without a block.
    EXPECT_EQ(Tokens(), (std::vector<Token>{{47}, {30}, {48}}));
    m_reader.InsertItemLine(LineFieldCondition, LineLimit); // no block
    EXPECT_EQ(Tokens(), (std::vector<Token>{{47}, {43}, {30}, {45}, {48}}));
}

TEST_F(LineItemReaderTest, AShortEntryEndsTheWalkOfAStoredBlock) {
    m_reader.InsertItemLine(LineFieldCondition, LineLimit);
    VariableReference reference = Field(4);
    m_reader.SetReference(reference);
    // The count says three entries; the second claims more bytes than the
    // value holds.
    const uint8_t bytes[] = {3,   BlockEntryComparison, 3,  SearchEqual, 0,
                             'k', BlockEntryComparison, 90, SearchLess};
    // The first entry is whole: its length 3 covers the code, the zero byte and the k. The second
    // says 90 with a single byte left, so the walk stops there, whatever the count promised. The
    // entry already read is kept, both in the tokens and by DecodeItem.
    m_reader.SetDataBytes(bytes, sizeof bytes);
    EXPECT_EQ(Tokens(), (std::vector<Token>{{47}, {43}, {43}, {20, 4, "k"}, {45}, {45}, {48}}));
    LineItem item;
    m_reader.DecodeItem(item);
    EXPECT_EQ(item.kind, ItemEqual);
    EXPECT_EQ(Text(item.text), "k");
}

TEST_F(LineItemReaderTest, AStoredCodeOfABracketOrConnectiveIsNoComparison) {
    Block(1, {{SearchCloseGroup, "z"}, {SearchGreater, "1"}, {SearchOr, "y"}});
    // Of the three stored entries only the middle one becomes a token. If the stored code of a
    // closing bracket were passed on, the groups of the condition would no longer balance.
    EXPECT_EQ(Tokens(), (std::vector<Token>{{47}, {43}, {10, 1, "1"}, {45}, {48}}));
}

TEST_F(LineItemReaderTest, AnItemOfKind13SurvivesStoringAndDecoding) {
    Comparison(ItemEqual, 5, "abc");
    m_reader.SetCurrentLine(1);
    EXPECT_EQ(m_reader.CurrentKind(), LineFieldCondition);
    LineItem item;
    m_reader.DecodeItem(item);
    EXPECT_EQ(item.kind, ItemEqual);
    EXPECT_EQ(item.reference.m_group, 1);
    EXPECT_EQ(item.reference.m_field, 5);
    EXPECT_EQ(Text(item.text), "abc");
    EXPECT_EQ(item.dataKind, 0);
    // Saved and read again through a new reader.
    ASSERT_EQ(m_reader.Save(true), 0);
    m_reader.Close();
    LineItemReader again;
    int16_t error = 0;
    // The new reader has to get the line from the saved class, since the one that wrote it is
    // closed.
    again.LineItemReaderForItem(m_library, m_item, &error);
    ASSERT_EQ(error, 0);
    again.SetCurrentLine(1);
    LineItem read;
    again.DecodeItem(read);
    EXPECT_EQ(read.kind, ItemEqual);
    EXPECT_EQ(read.reference.m_field, 5);
    EXPECT_EQ(Text(read.text), "abc");
    again.Close();
    m_reader.LineItemReaderForItem(m_library, m_item, &error);
}

// A comment read as an item and stored again, on its own line or on
// another, keeps its text.
TEST_F(LineItemReaderTest, ACommentLineCopiedKeepsItsText) {
    m_reader.InsertItemLine(LineComment, LineLimit);
    LineItem note;
    note.kind = LineComment;
    note.text = String255("check the totals");
    m_reader.StoreItem(note);
    m_reader.SetCurrentLine(1);
    LineItem read;
    m_reader.DecodeItem(read);
    ASSERT_EQ(read.kind, LineComment);
    EXPECT_EQ(Text(read.text), "check the totals");
    m_reader.SetCurrentLine(0);
    m_reader.InsertItemLine(LineComment, LineLimit);
    m_reader.StoreItem(read);
    m_reader.SetCurrentLine(2);
    LineItem copy;
    m_reader.DecodeItem(copy);
    EXPECT_EQ(copy.kind, LineComment);
    EXPECT_EQ(Text(copy.text), "check the totals");
    read.reference.Clear();
    copy.reference.Clear();
    note.reference.Clear();
}

TEST_F(LineItemReaderTest, AtMost2000LinesAndLine2001SelectsNone) {
    // Selecting a line past the end of the list extends the list up to it, which gives a full list
    // without 2000 inserts. The last line is then marked as a comment, to show whether a refused
    // insert pushes it out.
    m_reader.SetCurrentLine(LineLimit);
    EXPECT_EQ(m_reader.UsedLineCount(false), LineLimit);
    m_reader.SetCurrentLine(LineLimit);
    FullValueCell marker;
    marker.SetInteger(LineComment);
    m_reader.Lines()->SetCellValue(LineLimit, LineColumnKind, marker, false);
    m_reader.SetCurrentLine(1);
    const int16_t firstKind = m_reader.CurrentKind();
    // A full list refuses the line and loses none: no line is current for
    // the caller to write over.
    EXPECT_FALSE(m_reader.InsertItemLine(LineAnd, LineLimit));
    EXPECT_EQ(m_reader.UsedLineCount(false), LineLimit);
    EXPECT_EQ(m_reader.CurrentLine(), 0);
    m_reader.SetCurrentLine(1);
    EXPECT_EQ(m_reader.CurrentKind(), firstKind);
    m_reader.SetCurrentLine(LineLimit);
    EXPECT_EQ(m_reader.CurrentKind(), LineComment) << "the last line is kept";
    // Below the limit a line goes in before the current one.
    m_reader.SetCurrentLine(LineLimit);
    m_reader.DeleteCurrentLine();
    m_reader.SetCurrentLine(1);
    EXPECT_TRUE(m_reader.InsertItemLine(LineAnd, LineLimit));
    EXPECT_EQ(m_reader.CurrentLine(), 1);
    EXPECT_EQ(m_reader.CurrentKind(), LineAnd);
    m_reader.SetCurrentLine(2);
    EXPECT_EQ(m_reader.CurrentKind(), firstKind);
    m_reader.SetCurrentLine(LineLimit + 1);
    EXPECT_EQ(m_reader.CurrentLine(), 0);
    EXPECT_EQ(m_reader.UsedLineCount(false), LineLimit);
}

TEST_F(LineItemReaderTest, SavingDropsOnlyTrailingEmptyLines) {
    m_reader.InsertItemLine(LineEmpty, LineLimit);
    Comparison(ItemEqual, 1, "x");
    m_reader.SetCurrentLine(0);
    m_reader.InsertItemLine(LineEmpty, LineLimit);
    m_reader.SetCurrentLine(0);
    m_reader.InsertItemLine(LineFieldCondition, LineLimit); // no reference
    EXPECT_EQ(m_reader.UsedLineCount(false), 4);
    ASSERT_EQ(m_reader.Save(true), 0);
    EXPECT_EQ(m_reader.UsedLineCount(false), 2);
    m_reader.SetCurrentLine(1);
    EXPECT_TRUE(m_reader.IsEmptyLine());
}

TEST_F(LineItemReaderTest, LevelsAreNormalisedAndCheckedWhenSet) {
    Comparison(ItemEqual, 1, "a");
    Connective(LineAnd, 2);
    Comparison(ItemEqual, 2, "b");
    Connective(LineOr, 2);
    Comparison(ItemEqual, 3, "c");
    EXPECT_TRUE(m_reader.NormaliseAll());
    EXPECT_EQ(Levels(), (std::vector<int32_t>{1, 0}));
    EXPECT_TRUE(m_reader.CheckLevels(false));
    // A level of 5 cannot stand; the levels stay as they were.
    m_reader.SetCurrentLine(2);
    EXPECT_FALSE(m_reader.SetLevel(5, false));
    EXPECT_EQ(Levels(), (std::vector<int32_t>{1, 0}));
    m_reader.SetCurrentLine(2);
    EXPECT_TRUE(m_reader.SetLevel(0, true)); // acceptable, but only tested
    EXPECT_EQ(Levels(), (std::vector<int32_t>{1, 0}));
    m_reader.SetCurrentLine(1);
    EXPECT_FALSE(m_reader.SetLevel(1, false)); // not a connective
    m_reader.SetCurrentLine(3);
    EXPECT_EQ(m_reader.SuggestedLevel(), 2);
}

TEST_F(LineItemReaderTest, SubReferencesAreKeptOncePerFileClass) {
    EXPECT_FALSE(m_reader.LineListFlag());
    m_reader.AddSubReference(7);
    m_reader.AddSubReference(9);
    m_reader.AddSubReference(7);
    EXPECT_TRUE(m_reader.LineListFlag());
    std::vector<int32_t> codes;
    int32_t position = 0, code = 0;
    // The position starts at 0 and is moved on by each call until one returns false. The second 7
    // added nothing, and the order of adding is kept.
    while (m_reader.NextSubReference(position, code))
        codes.push_back(code);
    EXPECT_EQ(codes, (std::vector<int32_t>{7, 9}));
    m_reader.RemoveSubReference(7);
    EXPECT_FALSE(m_reader.IsSubReference(7));
    EXPECT_TRUE(m_reader.IsSubReference(9));
    m_reader.ClearSubReferences();
    EXPECT_FALSE(m_reader.IsSubReference(9));
}

TEST_F(LineItemReaderTest, SettersForAVariableReachEveryLineOfIt) {
    Comparison(ItemEqual, 1, "a");
    Comparison(ItemEqual, 2, "b");
    Comparison(ItemAtLeast, 1, "c");
    m_reader.SetCurrentLine(1);
    bool flags[4] = {true, false, true, false};
    m_reader.SetColumn6BitsForReference(3, flags);
    m_reader.SetColumn7Bit1ForReference(true);
    m_reader.SetColumn4TextForReference(String255("Left"), false);
    EXPECT_EQ(m_reader.CurrentLine(), 1); // the current line is restored
    for (int32_t line : {1, 3}) {
        m_reader.SetCurrentLine(line);
        uint8_t position = 0;
        bool got[4];
        m_reader.GetColumn6Bits(position, got);
        EXPECT_EQ(position, 3) << line;
        EXPECT_TRUE(got[0] && !got[1] && got[2] && !got[3]) << line;
        EXPECT_TRUE(m_reader.Column7Bit1()) << line;
        EXPECT_FALSE(m_reader.Column7Bit0()) << line;
        String255 text;
        m_reader.GetColumn4Text(text, false);
        EXPECT_EQ(Text(text), "Left") << line;
    }
    m_reader.SetCurrentLine(2);
    uint8_t position = 0;
    bool got[4];
    m_reader.GetColumn6Bits(position, got);
    EXPECT_EQ(position, 0);

    PositionedLines placed;
    m_reader.GetPositionedLines(placed);
    EXPECT_EQ(placed.count, 3);
    // Positions count from 1 and slots from 0, so position 3 is found in slots[2].
    EXPECT_EQ(placed.slots[2].reference.m_field, 1);
    EXPECT_TRUE(placed.slots[2].flags[2]);

    // A new line of the same variable takes the values of the current one.
    Comparison(ItemNotEqual, 2, "d");
    m_reader.SetCurrentLine(4);
    m_reader.SetColumn5Text(String255("Right"), false);
    m_reader.SetColumn7Bit0(true);
    m_reader.SyncWithSameReference();
    m_reader.SetCurrentLine(2);
    String255 right;
    m_reader.GetColumn5Text(right, false);
    EXPECT_EQ(Text(right), "Right");
    EXPECT_TRUE(m_reader.Column7Bit0());

    LineItemReader other;
    int32_t second = Create(m_library, "Other", ClassTypeSearch);
    int16_t error = 0;
    other.LineItemReaderForItem(m_library, second, &error);
    ASSERT_EQ(error, 0);
    m_reader.SetCurrentLine(2);
    other.CopyLineFrom(m_reader);
    LineItem copied;
    other.DecodeItem(copied);
    EXPECT_EQ(copied.kind, ItemEqual);
    EXPECT_EQ(Text(copied.text), "b");
    String255 copiedText;
    other.GetColumn5Text(copiedText, false);
    EXPECT_EQ(Text(copiedText), "Right");
    other.Close();
    // A second reader of the class finds the first earlier line of the
    // variable.
    LineItemReader same;
    same.LineItemReaderForItem(m_library, m_item, &error);
    ASSERT_EQ(error, 0);
    m_reader.SetCurrentLine(3);
    EXPECT_TRUE(m_reader.FindFirstWithSameReference(same));
    EXPECT_EQ(same.CurrentLine(), 1);
    m_reader.SetCurrentLine(1);
    EXPECT_FALSE(m_reader.FindFirstWithSameReference(same));
    same.Close();
}

TEST_F(LineItemReaderTest, ReferencesAreRenumberedThroughAMap) {
    Comparison(ItemEqual, 1, "a");
    m_reader.AddSubReference(1);
    m_reader.AddSubReference(5);
    IntegerMap map(0, 0);
    // The map translates groups, not fields. The reference has 1 as both, and only its group
    // becomes 7; the sub reference 1 is translated the same way.
    map.Set(1, 7);
    EXPECT_EQ(m_reader.RenumberReferences(&map), 0);
    m_reader.SetCurrentLine(1);
    VariableReference reference;
    m_reader.GetReference(reference);
    EXPECT_EQ(reference.m_group, 7);
    EXPECT_EQ(reference.m_field, 1);
    EXPECT_TRUE(m_reader.IsSubReference(7));
    EXPECT_FALSE(m_reader.IsSubReference(1));
}

TEST_F(LineItemReaderTest, TheNotationPropertiesOfASearchLine) {
    Comparison(ItemEqual, 1, "a");
    Comparison(ItemContains, 2, "b");
    m_reader.SetCurrentLine(2);
    FullValueCell out;
    EXPECT_TRUE(m_reader.InvokeLineProperty(LinePropertyNumber, LineRequestGet, 0, nullptr, out));
    EXPECT_EQ(out.GetInteger(), 2);
    EXPECT_TRUE(m_reader.InvokeLineProperty(LinePropertyNumberText, LineRequestGet, 0, nullptr, out));
    String255 text;
    out.FormatText(text, false);
    EXPECT_EQ(Text(text), "2");
    EXPECT_TRUE(m_reader.InvokeLineProperty(LinePropertyItemKind, LineRequestGet, 0, nullptr, out));
    EXPECT_EQ(out.GetInteger(), ItemContains);
    FullValueCell kind;
    kind.SetInteger(ItemBeginsWith);
    EXPECT_TRUE(m_reader.InvokeLineProperty(LinePropertyItemKind, LineRequestSet, 1, &kind, out));
    LineItem item;
    m_reader.DecodeItem(item);
    EXPECT_EQ(item.kind, ItemBeginsWith);
    EXPECT_EQ(Text(item.text), "b");
    // Property 9 without a notation item for search lines finds no line.
    FullValueCell object;
    // The return value says whether the property is known, the answer itself is in out. Here the
    // call succeeds and the answer is false, while property 77 below makes the call itself fail.
    EXPECT_TRUE(m_reader.InvokeLineProperty(LinePropertyCopy, LineRequestGet, 1, &object, out));
    bool ok = false;
    EXPECT_EQ(out.GetBoolean(ok), 1); // false
    EXPECT_FALSE(m_reader.InvokeLineProperty(77, LineRequestGet, 0, nullptr, out));
}

// Random content rows: every line kind, references and stored bytes of any
// shape go through decoding and the building of the condition without
// reading past a value.
TEST_F(LineItemReaderTest, RandomLinesDecodeAndBuildWithinTheirBytes) {
    // The fixed seed gives the same rows on every run, so a failure can be repeated.
    std::mt19937 random(41);
    for (int round = 0; round < 40; ++round) {
        m_reader.DeleteAllLines();
        int lines = static_cast<int>(random() % 30);
        for (int n = 0; n < lines; ++n) {
            m_reader.SetCurrentLine(0);
            m_reader.InsertItemLine(static_cast<int16_t>(random() % 7), LineLimit);
            if (random() % 2) {
                VariableReference reference = Field(static_cast<int16_t>(1 + random() % 5));
                m_reader.SetReference(reference);
            }
            std::vector<uint8_t> bytes(random() % 40);
            // About a third of the bytes are set to the entry marker, so that the walk often gets
            // into an entry and meets a random length there, instead of stopping at the first
            // byte.
            for (uint8_t& byte : bytes)
                byte = static_cast<uint8_t>(random() % 3 == 0 ? BlockEntryComparison : random());
            if (!bytes.empty())
                m_reader.SetDataBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
            FullValueCell level;
            // Gives levels from -1 to 4, on lines of any kind and without a check.
            level.SetInteger(static_cast<int32_t>(random() % 6) - 1);
            m_reader.Lines()->SetCellValue(m_reader.CurrentLine(), LineColumnLevel, level, false);
        }
        for (int32_t line = 1; line <= m_reader.UsedLineCount(false); ++line) {
            m_reader.SetCurrentLine(line);
            LineItem item;
            m_reader.DecodeItem(item);
            EXPECT_LE(item.text.Length(), 255);
        }
        std::vector<Token> tokens = Tokens();
        ASSERT_FALSE(tokens.empty());
        EXPECT_EQ(tokens.front().code, SearchReset);
        EXPECT_EQ(tokens.back().code, SearchFinish);
        int depth = 0;
        for (const Token& token : tokens) {
            // The depth may not fall below 0 at any token, which would be a closing bracket
            // without its opening one, and must be back at 0 at the end.
            depth += token.code == SearchOpenGroup ? 1 : token.code == SearchCloseGroup ? -1 : 0;
            EXPECT_GE(depth, 0);
        }
        EXPECT_EQ(depth, 0);
        // The levels were written at random and the test does not normalise them itself, yet they
        // must pass the check once the condition has been built.
        EXPECT_TRUE(m_reader.CheckLevels(false));
    }
}

} // namespace
