// Lines of the older server syntax (a general command whose text begins
// with a keyword in angle brackets) rewritten into the dedicated commands,
// one row of the table each, with the old text kept in the comment; and an
// older library whose window and menu classes are converted as they load,
// written when converted and found the same on the next open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/text/resource_text.h"
#include "data/context/variable_reference.h"
#include "library/store/class_content.h"
#include "library/store/class_index.h"
#include "library/store/library_file.h"
#include "method/method_code.h"
#include "method/method_errors.h"
#include "method/store/class_method_table.h"
#include "method/stored_method_line.h"
#include "method/text/old_syntax_conversion.h"
#include "method/text/parameter_kinds.h"
#include "tests/library/library_resources_fixture.h"

namespace {

// Checks how ConvertOldSyntaxLine turns old lines into commands, first on single lines and then
// through the opening of a whole library. The fixture's OldLine builds a line in the old stored
// form, Convert passes it to the conversion, and Read flattens the result into a Converted value
// that a test can compare in one step. The last test stores old lines in two classes, gives them
// an earlier content version and opens the library twice. The tests share m_scope, which SetUp
// takes from a newly made library.
constexpr uint8_t ServerTextKind = 32;
// Bytes of this kind are the text itself with no token in front, so Parameter returns them
// unchanged. Comments are stored this way.
constexpr uint8_t RawTextKind = 16;

// What a converted line holds.
struct Converted {
    uint16_t command = 0;
    int32_t firstNumber = 0;
    bool option1 = false;
    std::string parameter; // parameter 0 as text; "-" when absent
    std::string comment;   // parameter 1
    // Compares all five fields, so a new field joins the comparisons by itself. The tests fill
    // this type by position, as in {374, 25, false, "-", ""}, so a field put in the middle would
    // shift the values after it.
    bool operator==(const Converted&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Converted. The values {374, 25, false, "-", "old"} are printed as 374 #25 [-] // old.
std::ostream& operator<<(std::ostream& out, const Converted& c) {
    return out << c.command << " #" << c.firstNumber << (c.option1 ? " (1)" : "") << " [" << c.parameter
               << "] // " << c.comment;
}

class OldSyntaxConversion : public LibraryResourcesTest {
protected:
    void SetUp() override {
        LibraryResourcesTest::SetUp();
        // An ASSERT that fails in the base SetUp leaves only that function, so this check keeps a
        // library from being made on a half-built fixture.
        if (HasFatalFailure())
            return;
        m_library = CreateLibrary();
        m_scope.SetFromLibraryItem(m_library, 0);
    }
    // An old line of the command: its text held as the plain text of a
    // statement text parameter (as the older libraries stored it), a
    // comment when given, option 1 when asked.
    void OldLine(EditableCommandLine& line, const std::string& text, const std::string& comment = "",
                 bool option1 = false, uint16_t command = CommandOldServerText) {
        line.SetCommand(command);
        // The stored form is the byte 35, the length in two bytes with the high one first, then
        // the characters. A text of 8 characters starts with 35, 0, 8 and takes 11 bytes; the two
        // length bytes reach no further than 65535.
        std::vector<uint8_t> stored = {35, static_cast<uint8_t>(text.size() >> 8),
                                       static_cast<uint8_t>(text.size() & 0xFF)};
        stored.insert(stored.end(), text.begin(), text.end());
        line.SetParameter(0, ServerTextKind, stored.data(), static_cast<int32_t>(stored.size()));
        if (!comment.empty())
            line.SetParameter(1, RawTextKind, reinterpret_cast<const uint8_t*>(comment.data()),
                              static_cast<int32_t>(comment.size()));
        if (option1)
            line.SetOption(1);
    }
    // Returns parameter n as readable text: raw text byte for byte, other kinds by way of
    // ParameterToText. An absent or empty parameter gives "-", so a stored text of just "-" cannot
    // be told from none.
    std::string Parameter(EditableCommandLine& line, int16_t n) {
        int16_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        line.GetParameter(n, kind, bytes, length, false);
        if (bytes == nullptr || length <= 0)
            return "-";
        if (kind == RawTextKind)
            return std::string(reinterpret_cast<const char*>(bytes), length);
        // ParameterToText gets a writable pointer, so it is given a copy and the bytes held by the
        // line stay as they were.
        std::vector<uint8_t> copy(bytes, bytes + length);
        MemoryBlock text;
        ParameterToText(m_scope, kind, copy.data(), length, text);
        return std::string(reinterpret_cast<const char*>(text.Data()), text.Length());
    }
    int16_t ParameterKind(EditableCommandLine& line, int16_t n) {
        int16_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        line.GetParameter(n, kind, bytes, length, false);
        return kind;
    }
    Converted Read(EditableCommandLine& line) {
        Converted out;
        out.command = line.Command();
        out.firstNumber = line.GetFirstNumber(m_scope);
        out.option1 = line.TestOption(1);
        out.parameter = Parameter(line, 0);
        // The "-" for an absent comment is turned into an empty text, so expected values can leave
        // the comment as "".
        std::string comment = Parameter(line, 1);
        out.comment = comment == "-" ? "" : comment;
        return out;
    }
    // Builds an old line, converts it and reads it back. The check is an EXPECT because an ASSERT
    // cannot stand in a function that returns a value; after a failure the line is still read, so
    // the caller's comparison shows what it held.
    Converted Convert(const std::string& text, const std::string& comment = "", bool option1 = false,
                      uint16_t command = CommandOldServerText) {
        EditableCommandLine line;
        OldLine(line, text, comment, option1, command);
        EXPECT_TRUE(ConvertOldSyntaxLine(m_scope, line)) << text;
        return Read(line);
    }
    // Loads the message from the resources, so an expected comment follows the wording there and
    // need not be spelled out in a test.
    static std::string ResourceText(int32_t number) {
        String255 text;
        LoadResourceText(number, text);
        return Text(text);
    }

    LibraryFile* m_library = nullptr;
    ItemAddress m_scope;
};

TEST_F(OldSyntaxConversion, EachKeywordBecomesItsCommandWithTheOldTextInTheComment) {
    // The rows leave the comment empty, and the loop below fills it from the old text. Where two
    // keywords share a command, the first number tells them apart: TABLES and VIEWS both give 415,
    // with 23 and 24.
    struct Case {
        std::string old;
        Converted wanted;
    } cases[] = {
        {"<START SESSION> Sales", {231, 0, false, "Sales", ""}},
        {"<DATA SOURCE> Books", {232, 0, false, "Books", ""}},
        {"<DELETE FILE> old.txt", {236, 0, false, "old.txt", ""}},
        // The text is dropped.
        {"<OPEN FILE> rows.txt", {237, 0, false, "-", ""}},
        {"<LOG ON>", {239, 0, false, "-", ""}},
        {"<LOG OFF>", {370, 0, false, "-", ""}},
        {"<RUN> now", {373, 0, false, "-", ""}},
        // The session choice: none is the current session.
        {"<CLOSE>", {374, 23, false, "-", ""}},
        {"<CLOSE> This library", {374, 24, false, "-", ""}},
        {"<CLOSE> all sessions", {374, 25, false, "-", ""}},
        {"<FETCH TO FILE> f", {375, 0, false, "-", ""}},
        {"<END ALL> All sessions", {376, 25, false, "-", ""}},
        {"<FETCH LIST> Names", {377, 0, false, "Names", ""}},
        {"<FETCH ROW>", {379, 0, false, "-", ""}},
        {"<SESSION> Two", {410, 0, false, "Two", ""}},
        {"<COMMIT>", {411, 0, false, "-", ""}},
        {"<ROLLBACK>", {412, 0, false, "-", ""}},
        // The commit mode: none is automatic.
        {"<COMMIT MODE> Manual", {413, 24, false, "-", ""}},
        {"<COMMIT MODE> automatic", {413, 23, false, "-", ""}},
        {"<COMMIT MODE>", {413, 23, false, "-", ""}},
        {"<SESSIONS>", {414, 0, false, "-", ""}},
        {"<TABLES>", {415, 23, false, "-", ""}},
        {"<VIEWS>", {415, 24, false, "-", ""}},
        {"<COLUMNS OF> Orders", {416, 23, false, "Orders", ""}},
        {"<INDEXES OF> Orders", {416, 24, false, "Orders", ""}},
        {"<DESCRIBE> Orders", {417, 0, false, "Orders", ""}},
        {"<USE SESSION> One", {474, 0, false, "One", ""}},
        {"<FROM VARIABLE> V", {475, 0, false, "V", ""}},
        {"<TO VARIABLE> V", {476, 0, false, "V", ""}},
        {"<MODULES> List", {477, 0, false, "List", ""}},
        {"<SERVER> Name", {470, 0, false, "Name", ""}},
        {"<BATCH ROWS> 10", {471, 0, false, "10", ""}},
        {"<CHARACTERS> Latin", {479, 0, false, "Latin", ""}},
        // The text with calculations, kind and all.
        {"<PREPARE> select 1", {478, 0, false, "select 1", ""}},
        {"<COLUMNLIST #S1>", {97, 0, false, "<COLUMNLIST #S1>", ""}},
        // Letter case does not matter, and blanks after the ">" are skipped.
        {"<start session>    Sales", {231, 0, false, "Sales", ""}},
        // No keyword: command 473, the text in the comment.
        {"<NO SUCH THING> x", {473, 0, false, "<NO SUCH THING> x", ""}},
    };
    // The reference is not const because the expected comment is written into the row. A mismatch
    // is not fatal, so a single run reports all the rows that fail, each with its old text.
    for (Case& c : cases) {
        c.wanted.comment = c.old;
        EXPECT_EQ(Convert(c.old), c.wanted) << c.old;
    }
    // A text that does not compile: no parameter, the error after the old
    // text.
    EXPECT_EQ(Convert("<WHERELIST nothing>"),
              (Converted{97, 0, false, "-", "<WHERELIST nothing> // " + ResourceText(ErrorNameNotFound)}));
    // 478 lines are old lines too.
    EXPECT_EQ(Convert("<LOG ON>", "", false, CommandOldModuleText),
              (Converted{239, 0, false, "-", "<LOG ON>"}));
}

TEST_F(OldSyntaxConversion, TheOptionRulesOfTheFetchAndBindLines) {
    // Fetching into a list clears option 1.
    EXPECT_EQ(Convert("<FETCH LIST> Names", "", true),
              (Converted{377, 0, false, "Names", "<FETCH LIST> Names"}));
    // Binding clears it, and a "+" before the columns sets it.
    Converted plain = Convert("<BIND> #S1", "", true);
    EXPECT_EQ(plain.command, 378);
    EXPECT_FALSE(plain.option1);
    EXPECT_EQ(plain.parameter, "#S1");
    // The option starts off here, so it is the "+" that turns it on. The sign is dropped from the
    // parameter but stays in the comment.
    Converted added = Convert("<BIND> + #S1");
    EXPECT_EQ(added.command, 378);
    EXPECT_TRUE(added.option1);
    EXPECT_EQ(added.parameter, "#S1");
    EXPECT_EQ(added.comment, "<BIND> + #S1");
    // Convert does not report the kind of a parameter, so this line is converted by hand. The
    // columns must end up as kind 3, no longer as the server text they came in as.
    EditableCommandLine line;
    OldLine(line, "<BIND> #S1");
    ASSERT_TRUE(ConvertOldSyntaxLine(m_scope, line));
    EXPECT_EQ(ParameterKind(line, 0), 3);
}

TEST_F(OldSyntaxConversion, ACommentStaysInFrontAndAFailedCompileLeavesNoParameterAndTellsWhy) {
    EXPECT_EQ(Convert("<LOG ON>", "from the old days"),
              (Converted{239, 0, false, "-", "from the old days // <LOG ON>"}));
    // The columns of a bind name no variable.
    EditableCommandLine line;
    OldLine(line, "<BIND> ??");
    // The conversion reports success and switches the command even though the columns do not
    // compile; the failure shows only in the parameter and the comment.
    ASSERT_TRUE(ConvertOldSyntaxLine(m_scope, line));
    Converted failed = Read(line);
    EXPECT_EQ(failed.command, 378);
    EXPECT_EQ(failed.parameter, "-");
    // Only the start of the comment is fixed here, not the wording of the error. The comment must
    // be longer than the 13 characters of the prefix, so one that stops before the message fails.
    std::string prefix = "<BIND> ?? // ";
    ASSERT_GT(failed.comment.size(), prefix.size()) << failed.comment;
    EXPECT_EQ(failed.comment.substr(0, prefix.size()), prefix);
}

TEST_F(OldSyntaxConversion, LinesThatAreNotOldLinesStayAsTheyAre) {
    // A text without a keyword in angle brackets returns false and leaves the line alone. An
    // unknown keyword in brackets is another case: the table above expects it to become command
    // 473.
    for (uint16_t command : {CommandOldServerText, CommandOldModuleText}) {
        EditableCommandLine line;
        OldLine(line, "select * from T", "", false, command);
        EXPECT_FALSE(ConvertOldSyntaxLine(m_scope, line));
        EXPECT_EQ(line.Command(), command);
        EXPECT_EQ(Parameter(line, 0), "select * from T");
    }
    // Another command with such a text is no old line.
    EditableCommandLine other;
    // This text converts under the two old commands, so it is the command number 145 that rules
    // the line out.
    OldLine(other, "<LOG ON>", "", false, 145);
    EXPECT_FALSE(ConvertOldSyntaxLine(m_scope, other));
    EXPECT_EQ(other.Command(), 145);
}

// An older library: its window and menu classes convert as they load and
// are written, and the next open finds the same converted code.
TEST_F(OldSyntaxConversion, AnOlderLibrarysClassesOpenConvertedAndStayAsTheyAre) {
    int32_t window = Create(m_library, "Entry", ClassTypeWindow);
    int32_t menu = Create(m_library, "Tools", ClassTypeMenu);
    // Both classes get the same method 2: two old lines and one plain statement that the
    // conversion has to pass over.
    for (int32_t item : {window, menu}) {
        int16_t error = 0;
        ClassMethodTable table(m_library, item, error);
        ASSERT_EQ(error, 0);
        MethodCode code;
        EditableCommandLine first, second, kept;
        OldLine(first, "<LOG ON>");
        OldLine(second, "<CLOSE> All sessions", "done");
        OldLine(kept, "select 1");
        code.ReplaceLine(1, first);
        code.ReplaceLine(2, second);
        code.ReplaceLine(3, kept);
        code.SetMethodNumber(2);
        ASSERT_EQ(table.StoreMethod(code), 0);
        table.Save(true);
        ListObject* row = nullptr;
        ASSERT_EQ(m_library->LoadItem(item, row), 0);
        // Lowers the version so that the class counts as one from an older library when it is next
        // opened. The column is marked as changed before SaveItem writes the row.
        SetContentInteger(*row, ContentVersion, 2);
        row->MarkColumnChanged(ContentVersion);
        ASSERT_EQ(m_library->SaveItem(item, nullptr), 0);
        m_library->ReleaseItem(item);
        m_library->UnloadItem(item);
        // Set after the last write of the setup, so that a different date later on points to the
        // write made by the conversion.
        SetOldDate(m_library, item);
    }
    CloseAll();
    // Returns the decoded lines of method 2 together with its stored bytes. The method is selected
    // before its code is loaded, and the bytes are copied because the table they come from ends
    // with this lambda.
    auto lines = [this](LibraryFile* library, int32_t item) {
        int16_t error = 0;
        ClassMethodTable table(library, item, error);
        EXPECT_EQ(error, 0);
        table.SelectMethod(2);
        MethodCode code;
        table.LoadMethodWithOffsets(code, true);
        std::vector<Converted> read;
        for (int16_t n = 1; n <= code.GetLastLineNumber(); ++n) {
            EditableCommandLine line;
            code.DecodeLineEditable(n, line);
            read.push_back(Read(line));
        }
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        table.GetMethodCodeBytes(bytes, length);
        return std::make_pair(read, std::vector<uint8_t>(bytes, bytes + length));
    };
    LibraryFile* opened = ReopenLibrary();
    // The second line had "All sessions", hence 25, and its own comment "done" stays in front of
    // the old text. The third has no keyword, so it keeps its text and gains no comment.
    std::vector<Converted> wanted = {{239, 0, false, "-", "<LOG ON>"},
                                     {374, 25, false, "-", "done // <CLOSE> All sessions"},
                                     {97, 0, false, "select 1", ""}};
    // Holds the bytes found on the first open, the window at 0 and the menu at 1. The loop after
    // the second open must visit the items in the same order.
    std::vector<uint8_t> converted[2];
    int n = 0;
    for (int32_t item : {window, menu}) {
        auto [read, bytes] = lines(opened, item);
        EXPECT_EQ(read, wanted) << Name(opened, item);
        ListObject* row = nullptr;
        ASSERT_EQ(opened->LoadItem(item, row), 0);
        EXPECT_EQ(ContentInteger(*row, ContentVersion), CurrentContentVersion);
        opened->ReleaseItem(item);
        // Converting wrote the class.
        EXPECT_NE(IndexDate(opened, item, IndexFieldModified), OldDate);
        converted[n++] = bytes;
    }
    CloseAll();
    LibraryFile* again = ReopenLibrary();
    n = 0;
    for (int32_t item : {window, menu}) {
        auto [read, bytes] = lines(again, item);
        EXPECT_EQ(read, wanted);
        // Equal bytes ask for more than equal Converted values: any change in how the lines are
        // encoded between the two opens would show here.
        EXPECT_EQ(bytes, converted[n++]) << Name(again, item);
    }
}

} // namespace
