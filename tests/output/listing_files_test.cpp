// The listings of a library and of its data file, to the output file byte
// for byte, and the alignment of a space figure on its "=".
#include "tests/output/listing_fixture.h"

#include "core/text/number_ranges.h"
#include "data/context/data_file_admin.h"
#include "data/files/data_file.h"
#include "library/store/library_file.h"
#include "output/listing_files.h"
#include "tests/support/road_library.h"

namespace {

using namespace listing_test;

class FileListingTest : public ListingTest {
protected:
    void SetUp() override {
        ListingTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(test_support::AddFileClass(m_library, "ITEMS", test_support::ItemsFields(), m_items), 0);
        m_library->SetDescription(m_items, String255("The stock"));
    }
    int32_t m_items = 0;
};

// The classes by type, file classes first (the fixture's window class
// Orders after ITEMS), then the space figures aligned on their "=".
TEST_F(FileListingTest, TheLibraryListing) {
    int32_t menu = Create(m_library, "Main", ClassTypeMenu);
    ASSERT_TRUE(PrintLibraryListing(OutputToFile, m_library));
    int64_t total = 0, used = 0;
    int32_t freeBlocks = 0;
    m_library->GetSpaceFigures(total, freeBlocks, used);
    auto figure = [](std::string text, int64_t value) { return L(text + std::to_string(value)); };
    std::string menuItem = std::to_string(menu), orders = std::to_string(m_class);
    const std::string expected =
        Margin + L(Rule) + TitleLine("Library TEST.LBS   " + Stamp(), 1) + L() +
        L("Name              Type          File  Item  Description") + L(Rule) +
        L("ITEMS             FILE            1     1   The stock") +
        L("Main              MENU              " + std::string(5 - menuItem.size(), ' ') + menuItem) +
        L("Orders            WINDOW            " + std::string(5 - orders.size(), ' ') + orders) + L() +
        L("Space") + L() + L() + figure("Total blocks   = ", total) + figure("Used blocks    = ", used) +
        figure("Free blocks    = ", freeBlocks) + Margin;
    EXPECT_EQ(Output(), expected);
}

// One line a slot in name order, each figure right-aligned under its
// heading and the definition numbers as ranges; then the blocks.
TEST_F(FileListingTest, TheDataFileListingOfTheLibrarysFile) {
    auto* file = dynamic_cast<LibraryFile*>(m_library);
    ASSERT_NE(file, nullptr);
    OpenDataFile* link = file->DataFileLink();
    ASSERT_TRUE(PrintDataFileListing(OutputToFile, link));
    std::string text = Output();
    String255 path;
    GetSegmentPath(link, 1, path, true, false);
    const std::string title = "Data file " + Str(path);
    ASSERT_GT(text.size(), Margin.size() + Rule.size() + 2 + title.size());
    EXPECT_EQ(text.substr(0, Margin.size() + Rule.size() + 2 + title.size()), Margin + L(Rule) + title);
    // The figures of the slots, as the data file gives them.
    int32_t* shares = nullptr;
    ASSERT_EQ(GetSlotSpaceShares(link, shares), 0);
    std::string slots;
    auto right = [](int64_t value, size_t width) {
        std::string number = std::to_string(value);
        return std::string(width > number.size() ? width - number.size() : 0, ' ') + number;
    };
    int32_t slot = 0, count = 0;
    while (NextSlotNumber(link, slot)) {
        String255 name;
        SlotFigures figures;
        GetSlotInfo(link, shares, slot, name, figures, true);
        ASSERT_GE(figures.blockCount, 0);
        String255 ranges;
        FormatNumberRanges(GetSlotDefinitionTag(link, slot), ranges);
        std::string line = Str(name);
        line.resize(21, ' ');
        line += right(figures.fieldCount, 6) + right(figures.recordCount, 9) + right(figures.averageSize, 9) +
                right(figures.largestSize, 9) + right(figures.blockCount, 9) +
                (figures.lockListMode ? "      YES" : "       NO");
        if (!ranges.IsEmpty())
            line += "   " + Str(ranges);
        slots += L(line);
        ++count;
    }
    FreeSlotSpaceShares(link, shares);
    EXPECT_GE(count, 3);
    int64_t total = 0;
    int32_t freeBlocks = 0, administrative = 0;
    GetDataFileSpaceFigures(link, total, freeBlocks, administrative);
    const std::string body =
        L() + L("Slot                  Fields  Records  Average  Largest   Blocks  Locking  Definition") +
        L(Rule) + slots + L() + L() + L("Total blocks          = " + std::to_string(total)) +
        L("Administrative blocks = " + std::to_string(administrative)) +
        L("Free blocks           = " + std::to_string(freeBlocks)) + Margin;
    ASSERT_GE(text.size(), body.size());
    EXPECT_EQ(text.substr(text.size() - body.size()), body);
}

// The text before the "=" is a cell of its own and the "=" starts a cell
// at its own column, so that the "=" of every figure lines up in any font.
TEST(SpaceFigureLine, TheEqualsSignStartsACellAtItsOwnColumn) {
    struct Case {
        std::string text, line;
    };
    for (const Case& c : std::vector<Case>{{"Total = 5", std::string("Total \t\x06= 5")},
                                           {"=x", std::string("\t\x00=x", 4)},
                                           {"no figure", "no figure"},
                                           {"a = b = c", std::string("a \t\x02= b = c")}})
        EXPECT_EQ(SpaceFigureLine(c.text), c.line) << c.text;
}

} // namespace
