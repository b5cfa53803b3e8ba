// The system tables of libraries opened into the open-library list: every
// table is written when a new library opens, a second library without
// colours or date formats takes the current library's, and the data facade
// reads the current library's date formats.

#include <gtest/gtest.h>

#include "core/host/system_sources.h"
#include "core/values/value_environment.h"
#include "data/context/data_facade.h"
#include "library/manage/colours.h"
#include "library/manage/format_tables.h"
#include "library/manage/open_libraries.h"
#include "library/manage/system_tables.h"
#include "tests/library/library_fixture.h"

namespace {

class OpenLibraryTablesTest : public LibraryTest {
protected:
    void TearDown() override {
        CloseLibrary(nullptr, nullptr, true);
        LibraryTest::TearDown();
    }
    Library* Open(const char* file) {
        Library* library = nullptr;
        String255 folder = Folder();
        EXPECT_EQ(::OpenLibrary(nullptr, library, String255(file), &folder, true, false, false, nullptr,
                                nullptr, false, false),
                  0);
        return library;
    }
};

TEST_F(OpenLibraryTablesTest, ASecondLibraryTakesTheCurrentLibrarysColoursAndDateFormats) {
    Library* first = Open("FIRST.LBS");
    ASSERT_NE(first, nullptr);
    SetCurrentLibrary(nullptr, first, false);
    ASSERT_EQ(LibraryState().Current(), first);

    String255 format;
    EXPECT_TRUE(GetLibraryDateFormat(nullptr, 1, format));
    String255 expanded;
    ExpandDateFormat(format, expanded);
    EXPECT_EQ(Text(expanded), "D m Y");
    EXPECT_FALSE(GetLibraryDateFormat(first, 31, format));
    // The value cells reach the current library's formats while data
    // management runs.
    ASSERT_NE(SystemSources().dates.libraryDateFormat.Installation(), DateDefaults::NoLibraryDateFormat);
    String255 throughCells;
    EXPECT_TRUE(SystemSources().dates.libraryDateFormat(1, throughCells));
    ExpandDateFormat(throughCells, expanded);
    EXPECT_EQ(Text(expanded), "D m Y");

    SetLibraryUserColour(first, 3, 0x123456);
    SetDateFormatEntry(first, 1, String255("Y"));
    Library* second = Open("SECOND.LBS");
    ASSERT_NE(second, nullptr);
    // Its tables were read while the first library was current.
    EXPECT_EQ(second->m_colours[3], 0x123456u);
    GetDateFormatEntry(second, 1, format, true);
    EXPECT_EQ(Text(format), "Y");
    // Both tables were written at once into the second library.
    int32_t item = 0;
    int32_t type = 0;
    EXPECT_TRUE(second->FindItem(String255(SystemTableColours), item, type, true, true));
    EXPECT_TRUE(second->FindItem(String255(SystemTableDateFormats), item, type, true, true));
}

} // namespace
