// The method code holder: replacing, inserting and removing lines, trimming,
// indents, and the 120-line limit of the editing form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/rows/field_types.h"
#include "core/rows/record_definition.h"
#include "core/values/value_types.h"
#include "data/context/variable_reference.h"
#include "method/method_code.h"
#include "method/stored_method_line.h"
#include "tests/data/data_management_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes CodeBytes(const MethodCode& code) {
    return Bytes(code.Code().Data(), code.Code().Data() + code.CodeLength());
}

// A line of the command with option n set (n 0: no option).
void Put(MethodCode& code, int16_t n, uint16_t command, int16_t option = 0) {
    EditableCommandLine line(command);
    if (option != 0)
        line.SetOption(option);
    code.ReplaceLine(n, line);
}

uint16_t CommandOf(const MethodCode& code, int16_t n) {
    CommandLine line;
    code.DecodeLine(n, line);
    return line.Command();
}

// Code of the commands, one line each, built through the holder.
void Build(MethodCode& code, const std::vector<uint16_t>& commands) {
    for (size_t i = 0; i < commands.size(); ++i)
        Put(code, static_cast<int16_t>(i + 1), commands[i]);
}

std::vector<int16_t> Indents(MethodCode& code, size_t count) {
    code.ComputeIndents();
    std::vector<int16_t> indents;
    for (size_t i = 1; i <= count; ++i)
        indents.push_back(code.LineIndent(static_cast<int16_t>(i)));
    return indents;
}

} // namespace

TEST(MethodCode, ReplacingLines) {
    MethodCode code;
    EXPECT_TRUE(code.IsEmpty());
    // In an empty holder the line lands at offset 1 behind a lead byte 0.
    Put(code, 1, 7);
    EXPECT_EQ(code.CodeLength(), 4);
    EXPECT_EQ(code.LineOffset(1), 1);
    EXPECT_EQ(CodeBytes(code), (Bytes{0x00, 0x00, 0x07, 0x00}));

    Put(code, 2, 8);
    Put(code, 3, 9);
    // Line 5 of a method of lines 1 to 3 goes to the end; trimming gives
    // line 4 a blank line.
    Put(code, 5, 11, 1);
    EXPECT_EQ(code.LineOffset(5), 10);
    code.TrimTrailingEmptyLines();
    EXPECT_EQ(code.LineOffset(4), 10);
    EXPECT_EQ(CommandOf(code, 4), 0);
    EXPECT_EQ(CodeBytes(code), (Bytes{0x00, 0x00, 0x07, 0x00, 0x00, 0x08, 0x00, 0x00, 0x09, 0x00, 0x00,
                                      0x00, 0x00, 0x00, 0x0B, 0x05, 0x00, 0x00, 0x01, 0xC7, 0xE0}));

    // A bigger line 2 moves the lines behind it.
    Put(code, 2, 8, 2);
    EXPECT_EQ(code.LineOffset(3), 13); // 9 bytes where 3 were
    EXPECT_EQ(CommandOf(code, 3), 9);
    EXPECT_EQ(CommandOf(code, 5), 11);
    CommandLine last;
    code.DecodeLine(5, last);
    EXPECT_TRUE(last.TestOption(1));
    EXPECT_TRUE(code.IsChanged());
    EXPECT_EQ(code.GetLastLineNumber(), 5);
}

TEST(MethodCode, InsertingAndRemovingSlots) {
    MethodCode code;
    Build(code, {1, 2, 3});
    code.DebuggerMark(2) = 7;
    code.InsertLineSlot(2);
    EXPECT_EQ(code.LineOffset(2), 0);
    EXPECT_EQ(CommandOf(code, 3), 2);
    EXPECT_EQ(code.DebuggerMark(3), 7);
    code.RemoveLineSlot(2);
    EXPECT_EQ(CommandOf(code, 2), 2);
    code.RemoveLineSlot(1);
    EXPECT_EQ(CommandOf(code, 1), 2);
    EXPECT_EQ(CommandOf(code, 2), 3);
    EXPECT_EQ(code.CodeLength(), 7);

    // Line 120's code is pushed out by an insert, and inserting at 120 just
    // empties it.
    MethodCode full;
    for (int16_t n = 1; n <= 120; ++n)
        Put(full, n, static_cast<uint16_t>(n));
    EXPECT_EQ(full.CodeLength(), 1 + 120 * 3);
    full.InsertLineSlot(1);
    EXPECT_EQ(full.CodeLength(), 1 + 119 * 3);
    EXPECT_EQ(CommandOf(full, 120), 119);
    EXPECT_EQ(full.LineOffset(1), 0);
    full.InsertLineSlot(120);
    EXPECT_EQ(full.LineOffset(120), 0);
    EXPECT_EQ(full.CodeLength(), 1 + 118 * 3);
    EXPECT_EQ(CommandOf(full, 119), 118);
}

TEST(MethodCode, DeletedLineCodeLeavesTheSlotEmpty) {
    // Deleting a line's code and storing the line again must not take the
    // next line's code for the old line's.
    MethodCode code;
    Build(code, {1, 2, 3});
    code.DeleteLineCode(2);
    EXPECT_EQ(code.LineOffset(2), 0);
    EXPECT_EQ(CommandOf(code, 3), 3);
    Put(code, 2, 22);
    EXPECT_EQ(CommandOf(code, 1), 1);
    EXPECT_EQ(CommandOf(code, 2), 22);
    EXPECT_EQ(CommandOf(code, 3), 3);
    EXPECT_EQ(code.CodeLength(), 10);
}

TEST(MethodCode, TrimmingBlankCode) {
    MethodCode code;
    Build(code, {0, 0, 0});
    code.TrimTrailingEmptyLines();
    EXPECT_EQ(code.CodeLength(), 1);
    EXPECT_EQ(code.Code().Data()[0], 0);
    EXPECT_EQ(code.GetLastLineNumber(), 0);

    MethodCode tail;
    Build(tail, {5, 0, 0});
    tail.TrimTrailingEmptyLines();
    EXPECT_EQ(tail.CodeLength(), 4);
    EXPECT_EQ(tail.GetLastLineNumber(), 1);
}

TEST(MethodCode, LineForOffset) {
    MethodCode code;
    Build(code, {1, 2, 3});
    struct Case {
        int32_t offset;
        int16_t line;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {2, 2}, {4, 2}, {7, 3}, {10, 4}, {11, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(code.LineForOffset(c.offset), c.line) << c.offset;
}

TEST(MethodCode, Indents) {
    struct Case {
        const char* name;
        std::vector<uint16_t> commands;
        std::vector<int16_t> indents;
    };
    const std::vector<Case> cases = {
        {"switch with two cases", {174, 175, 1, 175, 1, 177}, {0, 1, 2, 1, 2, 0}},
        {"switch with a default", {174, 175, 1, 176, 1, 177}, {0, 1, 2, 1, 2, 0}},
        {"if inside a while", {32, 20, 1, 27, 35}, {0, 1, 2, 1, 0}},
        {"a closer at level 0", {27, 1}, {0, 0}},
        {"else forms", {20, 1, 23, 1, 27}, {0, 1, 0, 1, 0}},
        {"eleven openers",
         {20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 1},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MethodCode code;
        Build(code, c.commands);
        EXPECT_EQ(Indents(code, c.commands.size()), c.indents);
    }
}

TEST(MethodCode, SwitchFlagsStartAfreshInEachPass) {
    // A switch left open: the flag it sets must not reach another method.
    MethodCode open;
    Build(open, {174});
    Indents(open, 1);
    MethodCode loose;
    Build(loose, {175, 1});
    EXPECT_EQ(Indents(loose, 2), (std::vector<int16_t>{0, 0}));
    // Nor the next pass over the same method.
    MethodCode again;
    Build(again, {1, 174});
    Indents(again, 2);
    Put(again, 1, 175);
    Put(again, 2, 1);
    EXPECT_EQ(Indents(again, 2), (std::vector<int16_t>{0, 0}));
}

TEST(MethodCode, TheEditingFormHoldsAtMost120Lines) {
    // Stored code of 121 lines: the editing form refuses it and fills no
    // entry; 120 lines are taken.
    for (int lines : {120, 121}) {
        Bytes stored = {0x00};
        for (int i = 0; i < lines; ++i) {
            stored.push_back(0x00);
            stored.push_back(static_cast<uint8_t>(i + 1));
            stored.push_back(0x00);
        }
        MethodCode code;
        ASSERT_TRUE(code.SetCode(stored.data(), static_cast<int32_t>(stored.size())));
        int16_t result = code.BuildLineOffsets();
        if (lines == 120) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(code.GetLastLineNumber(), 120);
            EXPECT_EQ(code.LineOffset(120), 1 + 119 * 3);
        } else {
            EXPECT_EQ(result, ErrorTooManyMethodLines);
            EXPECT_EQ(code.GetLastLineNumber(), 0);
        }
        // The code itself is kept whole.
        EXPECT_EQ(code.CodeLength(), static_cast<int32_t>(stored.size()));
    }
}

TEST(MethodCode, BuildLineOffsetsStopsAtALineRunningPastTheCode) {
    const Bytes stored = {0x00, 0x00, 0x05, 0x00, 0x00, 0x06, 0x40, 0x01};
    MethodCode code;
    ASSERT_TRUE(code.SetCode(stored.data(), static_cast<int32_t>(stored.size())));
    EXPECT_EQ(code.BuildLineOffsets(), 0);
    EXPECT_EQ(code.GetLastLineNumber(), 1);
    EXPECT_EQ(CommandOf(code, 2), 0);
}

TEST(MethodCode, BestMatchLine) {
    struct Line {
        uint16_t command;
        bool option1;
        bool option2;
        const char* text;
    };
    auto make = [](MethodCode& code, const std::vector<Line>& lines) {
        for (size_t i = 0; i < lines.size(); ++i) {
            EditableCommandLine line(lines[i].command);
            if (lines[i].option1)
                line.SetOption(1);
            if (lines[i].option2)
                line.SetOption(2);
            std::string text = lines[i].text;
            line.SetParameter(0, 14, reinterpret_cast<const uint8_t*>(text.data()),
                              static_cast<int32_t>(text.size()));
            code.ReplaceLine(static_cast<int16_t>(i + 1), line);
        }
    };
    MethodCode code;
    // Scores 1, 3, 3 behind a comment: the first 3 wins.
    make(code, {{79, false, false, "note"},
                {147, false, true, "one"},
                {147, true, true, "first three"},
                {147, true, true, "second three"},
                {1, false, false, "end"},
                {147, true, true, "after the end"}});
    String255 out;
    EXPECT_TRUE(code.FindBestMatchLine(3, out));
    EXPECT_EQ(std::string(out.Text(), out.Text() + out.Length()), "first three");
    // Lines with option 1 are passed over when bit 0 is not allowed.
    EXPECT_TRUE(code.FindBestMatchLine(2, out));
    EXPECT_EQ(std::string(out.Text(), out.Text() + out.Length()), "one");
    EXPECT_FALSE(code.FindBestMatchLine(0, out));
}

namespace {

// Definitions keep their fields in lists, which need data management.
class LocalVariablesTest : public DataManagementTest {
protected:
    void SetUp() override {
        DataManagementTest::SetUp();
        int16_t error = 0;
        m_locals = new RecordDefinition(error);
        FieldType integer;
        integer.valueType = TypeInteger;
        for (int16_t n = 1; n <= 4; ++n)
            m_locals->SetFieldType(n, integer);
    }
    void TearDown() override {
        delete m_locals;
        DataManagementTest::TearDown();
    }

    // A declaring line (command 360) of local n, or another command.
    void Declare(int16_t line, uint16_t command, int16_t field) {
        EditableCommandLine declaring(command);
        if (field != 0) {
            VariableReference reference;
            reference.Init();
            reference.m_group = 127;
            reference.m_field = field;
            declaring.SetFirstReference(ItemAddress{}, reference);
        }
        m_code.ReplaceLine(line, declaring);
    }
    int16_t Position(int16_t field, int16_t& high) const { return m_locals->FieldColumn6(field, high); }

    MethodCode m_code;
    RecordDefinition* m_locals = nullptr;
};

} // namespace

TEST_F(LocalVariablesTest, PositionsFollowTheDeclaringLines) {
    // Field 3 was declared once (position 5) and is declared no more; field
    // 4 keeps its position without a line, but loses its before-368 flag.
    m_locals->SetFieldColumn6Word(3, 5);
    m_locals->SetFieldColumn6Word(4, 7 | ((LocalFlagKeepPosition | LocalFlagBeforeParametersEnd) << 16));
    Declare(1, CommandDeclareParameter, 2);
    Declare(2, CommandEndOfParameters, 0);
    Declare(3, CommandDeclareParameter, 1);
    Declare(4, CommandDeclareParameter, 2); // a second declaration counts a place
    Declare(5, CommandDeclareParameter, 9); // beyond the fields: counts a place too
    Declare(6, CommandDeclareParameter, 4);
    m_code.ReconcileLocalVariables(ItemAddress{}, m_locals);
    struct Case {
        int16_t field;
        int16_t low;
        int16_t high;
    };
    const Case cases[] = {
        {2, 1, LocalFlagBeforeParametersEnd},
        {1, 2, 0},
        {3, 0, 0},
        {4, 7, LocalFlagKeepPosition},
    };
    for (const Case& c : cases) {
        int16_t high = -1;
        EXPECT_EQ(Position(c.field, high), c.low) << c.field;
        EXPECT_EQ(high, c.high) << c.field;
    }
}

TEST_F(LocalVariablesTest, SetLocalVariables) {
    EXPECT_EQ(m_code.SetLocalVariables(ItemAddress{}, nullptr, false, false), 1);
    m_locals->ClearChanged();
    EXPECT_EQ(m_code.SetLocalVariables(ItemAddress{}, m_locals, false, false), 1);
    EXPECT_EQ(m_code.GetLocalVariables(false), nullptr);
    // Forced: the holder takes a copy of its own.
    EXPECT_EQ(m_code.SetLocalVariables(ItemAddress{}, m_locals, false, true), 0);
    RecordDefinition* held = m_code.GetLocalVariables(false);
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held, m_locals);
    EXPECT_EQ(held->FieldCount(), 4);
    RecordDefinition* copy = m_code.GetLocalVariables(true);
    EXPECT_NE(copy, held);
    // Adopted: the copy itself is held.
    EXPECT_EQ(m_code.SetLocalVariables(ItemAddress{}, copy, true, true), 0);
    EXPECT_EQ(m_code.GetLocalVariables(false), copy);
    MethodCode other;
    other.CopyFrom(m_code);
    EXPECT_NE(other.GetLocalVariables(false), copy);
    EXPECT_EQ(other.GetLocalVariables(false)->FieldCount(), 4);
}
