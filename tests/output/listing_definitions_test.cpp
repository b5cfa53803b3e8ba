// The listings of window, report and search classes: each to the output
// file byte for byte, one to the "PDF file" printer, the breaking of long
// option letters, and "Print class" choosing the listing by the kind of
// the class.
#include "tests/output/listing_fixture.h"

#include <filesystem>
#include <regex>

#include "core/values/item_kinds.h"
#include "library/content/line_item_reader.h"
#include "output/listing_definitions.h"
#include "shell/native_windows/class_objects.h"
#include "tests/output/pdf_printer_run.h"
#include "tests/output/record_section_text.h"
#include "tests/platform/print_tools.h"
#include "tests/support/road_library.h"
#include "windows/class_properties.h"

namespace {

using namespace listing_test;
using namespace pdf_printer_test;
using report_class_test::InsertRecordSectionWithText;

class ClassListingTest : public ListingTest {
protected:
    void SetUp() override {
        ListingTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(test_support::AddFileClass(m_library, "ITEMS", test_support::ItemsFields(), m_items), 0);
    }
    // The window class ENTRY with a class method, the method of its fourth
    // field (a push button) and a further method with a block error.
    int32_t EntryClass() {
        int32_t entry = 0;
        std::string message;
        EXPECT_EQ(test_support::AddEntryWindowClass(
                      m_library, {{0, "", "Beep"}, {4, "", "Beep"}, {12, "Extra", "Repeat"}}, entry, message),
                  0)
            << message;
        return entry;
    }
    // The report class Sales: a record section, a text and a field.
    int32_t SalesClass() {
        int32_t report = Create(m_library, "Sales", ClassTypeReport);
        ClassObjectIterator it(m_library, report, true);
        EXPECT_EQ(InsertRecordSectionWithText(it, "in the field"), 0);
        bool redraw = false, reload = false, changed = false;
        EXPECT_EQ(it.InsertObject(0, true, 1, 1500, -1, 2000, true), 0);
        ObjectDescriptor field;
        it.GetObjectDescriptor(field, true);
        ItemAddress scope;
        scope.SetFromLibraryItem(m_library, report);
        EXPECT_TRUE(FindFieldByName(field.variable, scope, String255("ITEMS:NAME"), false));
        it.StoreObjectDescriptor(field, false, redraw, reload, changed, true);
        it.Save(true);
        return report;
    }
    // The search class Finder: a comparison of AMOUNT with 100, a
    // connective and a comment.
    int32_t FinderClass() {
        int32_t search = Create(m_library, "Finder", ClassTypeSearch);
        LineItemReader reader;
        int16_t error = 0;
        reader.LineItemReaderForItem(m_library, search, &error);
        EXPECT_EQ(error, 0);
        ItemAddress scope;
        scope.SetFromLibraryItem(m_library, search);
        reader.SetCurrentLine(0);
        reader.InsertItemLine(LineFieldCondition, LineLimit);
        LineItem item;
        item.kind = ItemAtLeast;
        EXPECT_TRUE(FindFieldByName(item.reference, scope, String255("ITEMS:AMOUNT"), false));
        MemoryBlock compiled;
        int32_t start = 0, end = 0;
        EXPECT_EQ(TokeniseMethodText(scope, 1, reinterpret_cast<const uint8_t*>("100"), 3, compiled, start,
                                     end, true),
                  0);
        item.text.SetBytes(compiled.Data(), compiled.Length());
        reader.StoreItem(item);
        reader.SetCurrentLine(0);
        reader.InsertItemLine(LineAnd, LineLimit);
        reader.SetCurrentLine(0);
        reader.InsertItemLine(LineComment, LineLimit);
        const std::string note = "big ones only";
        reader.SetColumn8Text(reinterpret_cast<const uint8_t*>(note.data()),
                              static_cast<int32_t>(note.size()), false);
        EXPECT_EQ(reader.Save(true), 0);
        reader.Close();
        return search;
    }
    std::string Printed(int32_t type, int32_t item) {
        std::filesystem::path path = m_folder.Path("class.txt");
        EXPECT_EQ(OpenChannel(ChannelOutputFile, String255(path.c_str()), nullptr), 0);
        EXPECT_TRUE(PrintClassListing(type, m_library, item));
        CloseAllChannels();
        Bytes bytes = ReadAll(path);
        return std::string(bytes.begin(), bytes.end());
    }

    int32_t m_items = 0;
};

// The name column is fitted to the widest field name (fifteen zeros and
// two digit widths, and two more); each field's line is followed by its
// calculation when it has one and by its own method, the further methods
// and the closing table come last.
TEST_F(ClassListingTest, TheEntryWindowClassListing) {
    int32_t entry = EntryClass();
    ASSERT_TRUE(PrintWindowClassListing(OutputToFile, m_library, entry));
    const std::string expected =
        Margin + L(Rule) + TitleLine("Window class ENTRY   " + Stamp(), 1) + L() +
        L("No.  Type           Name               Top    Left   Options                        Align") +
        L(Rule) + L() + L("0") + L("-") + L("Beep") +
        L("1    Bordered entry ITEMS:ID           12     90                                    Left") + L() +
        L("2    Bordered entry ITEMS:NAME         42     90                                    Left") + L() +
        L("3    Bordered entry ITEMS:AMOUNT       72     90     D                              Left") + L() +
        L("4    Push button    OK                 110    90     J                              Centre") +
        L("                                       Variable OK") + L("  Beep") + L() +
        L("5    Push button    Cancel             110    182    J                              Centre") +
        L("                                       Variable Cancel") + L() +
        L("6    Push button    Push button        110    274    J                              Centre") +
        L("                                       Variable Find") + L() +
        L("7                                      15     12                                    Left") +
        L("                                       Variable ID") + L() +
        L("8                                      45     12                                    Left") +
        L("                                       Variable Name") + L() +
        L("9                                      75     12                                    Left") +
        L("                                       Variable Amount") + L() +
        L("10   Push button    Push button        110    8      J                              Centre") +
        L("                                       Variable Lines") + L() + L() + L("12  Extra") +
        L("---------") + L("Repeat") + L("Error:   Repeat is not ended.") + L() +
        L("                        Methods    Fields   Objects    Errors") + L(Rule) +
        L("                             3        10        10         1") + L() + L("1 errors found.") +
        Margin;
    EXPECT_EQ(Output(), expected);
    EXPECT_EQ(Printed(ClassTypeWindow, entry), expected);
}

// A section marker is a heading of its own (its name over a rule, then its
// break and spacing); the report's settings follow the objects.
TEST_F(ClassListingTest, TheSalesReportClassListing) {
    int32_t report = SalesClass();
    ASSERT_TRUE(PrintReportClassListing(OutputToFile, m_library, report));
    const std::string expected =
        Margin + L(Rule) + TitleLine("Report class Sales   " + Stamp(), 1) + L() +
        L("No.  Name               Line   Left   Options                        Align") + L(Rule) + L() +
        L("Record") + L("------") + L("Break when 0.00 ins\\Space 0.00 ins") +
        L("2                       1      0.00                                  Left") +
        L("                               Field in the field") +
        L("3    ITEMS:NAME         1      1.50   T                              Left") + L() +
        L("Left margin                   0") + L("Top margin                    0") +
        L("Bottom margin                 0") + L("Record spacing                0") +
        L("Repeat count                  1") + L("Several columns               NO") +
        L("Column count                  1") + L("Column width                  3500") +
        L("Export mode                   NO") + L("Export type                   0") +
        L("No totals                     NO") + L("Print from list               NO") + L("Main file") +
        L("Report list") + L("Not used                      NO") + L("Horizontal paging             NO") +
        L() + L("                        Methods    Fields   Objects    Errors") + L(Rule) +
        L("                             0         3         3         0") + L() + L("No line has an error.") +
        Margin;
    EXPECT_EQ(Output(), expected);
    EXPECT_EQ(Printed(ClassTypeReport, report), expected);
}

// A comparison shows its field, its kind and its value turned back into
// text; a connective only its kind; a comment its text.
TEST_F(ClassListingTest, TheFinderSearchClassListing) {
    int32_t search = FinderClass();
    ASSERT_TRUE(PrintLineItemClassListing(OutputToFile, m_library, search));
    std::string kind;
    {
        String255 name;
        LineItemReader reader;
        int16_t error = 0;
        reader.LineItemReaderForItem(m_library, search, &error);
        ASSERT_EQ(error, 0);
        reader.SetCurrentLine(1);
        LineItem item;
        reader.DecodeItem(item);
        ItemKindName(item.kind, name);
        kind = Str(name);
        reader.Close();
    }
    kind.resize(21, ' ');
    const std::string expected = Margin + L(Rule) + TitleLine("Search class Finder   " + Stamp(), 1) + L() +
                                 L("No.  Field              Item                 Value") + L(Rule) +
                                 L("1    ITEMS:AMOUNT       " + kind + "100") +
                                 L("2                       all records") +
                                 L("3                                            big ones only") + Margin;
    EXPECT_EQ(Output(), expected);
    EXPECT_EQ(Printed(ClassTypeSearch, search), expected);
}

// A search class kept as a list of lines is not listed: the message says
// so and nothing is printed.
TEST_F(ClassListingTest, ASearchClassKeptAsALineListIsNotListed) {
    int32_t search = FinderClass();
    {
        LineItemReader reader;
        int16_t error = 0;
        reader.LineItemReaderForItem(m_library, search, &error);
        ASSERT_EQ(error, 0);
        reader.SetLineListFlag();
        ASSERT_EQ(reader.Save(true), 0);
        reader.Close();
    }
    EXPECT_FALSE(PrintLineItemClassListing(OutputToFile, m_library, search));
    EXPECT_EQ(Output(), "");
}

// Pieces of at most thirty zeros' width: after the last break character
// that fits, else where the text stops fitting; nothing lost or repeated.
TEST_F(ClassListingTest, OptionLettersAreBrokenAfterTheLastBreakThatFits) {
    int16_t error = 0;
    auto* job = new ListingJob(OutputToFile, nullptr, 0, 0, nullptr, error, &Title("Letters"));
    ASSERT_EQ(error, 0);
    const int32_t limit = job->MeasureText(std::string(ListingOptionCharacters, '0'));
    const std::string thirty(30, 'A');
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"ABC[x]", {"ABC[x]"}},
        {thirty, {thirty}},
        {thirty + "B", {thirty, "B"}},
        {"ABCDEFGHIJ[0123456789],KLMNOPQRSTUVWXYZ", {"ABCDEFGHIJ[0123456789],", "KLMNOPQRSTUVWXYZ"}},
        {"A;B" + std::string(40, 'C'), {"A;", "B" + std::string(29, 'C'), std::string(11, 'C')}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> pieces = WrapOptionLetters(*job, c.text, limit);
        EXPECT_EQ(pieces, c.pieces) << c.text;
        std::string joined;
        for (const std::string& piece : pieces)
            joined += piece;
        EXPECT_EQ(joined, c.text);
    }
    job->End();
}

// "Print class" of a menu class prints its methods.
TEST_F(ClassListingTest, PrintClassOfAMenuClassPrintsItsMethods) {
    int32_t menu = Create(m_library, "Main", ClassTypeMenu);
    StoreMethod(menu, 1, "Shown", "Beep");
    EXPECT_EQ(Printed(ClassTypeMenu, menu), Margin + Heading("Methods of Main   " + Stamp(), 1) + L() +
                                                L("1  Shown") + L("--------") + L("Beep") + L() +
                                                L("No line has an error.") + Margin);
}

// The window class listing on the "PDF file" printer: the rules are 200
// characters wide and every line of the listing is in the document.
TEST_F(ClassListingTest, TheWindowClassListingOnThePrinter) {
    int32_t entry = EntryClass();
    PdfPrinterRun run = PrintToPdfFolder("/tmp/zerva-class-listing-XXXXXX", [&] {
        return PrintWindowClassListing(OutputToPrinter, m_library, entry);
    });
    const std::string& home = run.home;
    const std::vector<std::string>& printed = run.documents;
    EXPECT_TRUE(run.printed);
    ASSERT_EQ(printed.size(), 1u);
    if (!HavePrintTool("pdftotext")) {
        std::filesystem::remove_all(home);
        GTEST_SKIP() << "pdftotext is needed to read the document";
    }
    std::string text = RunPrintTool("pdftotext -layout '" + printed[0] + "' -");
    std::filesystem::remove_all(home);
    for (const char* shown : {"Window class ENTRY", "ITEMS:AMOUNT", "Variable Cancel", "Extra",
                              "Repeat is not ended.", "Methods", "1 errors found."})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    // The default button is named by its kind.
    EXPECT_TRUE(std::regex_search(text, std::regex("Push button +OK +110"))) << text;
    EXPECT_NE(text.find(std::string(200, '-')), std::string::npos) << text;
}

} // namespace
