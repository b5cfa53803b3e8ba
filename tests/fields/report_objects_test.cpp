// The order of a report class's objects: section markers on lines of their
// own, other objects moved off the markers' lines, and the list sorted by
// line and position with the current object followed.
#include <gtest/gtest.h>

#include <vector>

#include "shell/native_windows/class_objects.h"
#include "tests/library/library_fixture.h"

namespace {

class ReportObjects : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        if (HasFatalFailure())
            return;
        LibraryFile* library = CreateLibrary();
        m_it =
            std::make_unique<ClassObjectIterator>(library, Create(library, "Sheet", ClassTypeReport), true);
    }
    void TearDown() override {
        m_it.reset();
        LibraryTest::TearDown();
    }
    // Adds an object; its serial.
    int32_t Add(int16_t type, int32_t line, int32_t left) {
        EXPECT_EQ(m_it->InsertObject(type, true, line, left, 0, 0, true), 0);
        return m_it->GetColumn(ObjectColumnSerial);
    }
    // Serial and line of every object in list order.
    std::vector<std::pair<int32_t, int32_t>> Order() {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t n = 1; n <= m_it->FieldCount(); ++n) {
            m_it->SeekIndex(n);
            out.emplace_back(m_it->GetColumn(ObjectColumnSerial), m_it->GetColumn(ObjectColumnTop));
        }
        return out;
    }
    std::unique_ptr<ClassObjectIterator> m_it;
};

} // namespace

TEST_F(ReportObjects, MarkersTakeFreeLinesAndTheOthersLeaveThem) {
    int32_t field = Add(ObjectTypeEntry, 3, 500);
    int32_t first = Add(ObjectTypeSection, 2, 0);
    int32_t second = Add(ObjectTypeSection, 2, 0);
    int32_t text = Add(ObjectTypeText, 3, 100);
    int32_t last = Add(ObjectTypeSection, 239, 0);
    int32_t crowded = Add(ObjectTypeSection, 239, 0);
    int16_t current = 1; // the field
    EXPECT_TRUE(m_it->SortReportObjects(false, current));
    // The second marker of line 2 goes to line 3, the field and text of line
    // 3 to line 4; a marker with no free line below goes up; the objects
    // keep the order of the lines they had, by position.
    using Entry = std::pair<int32_t, int32_t>;
    EXPECT_EQ(Order(), (std::vector<Entry>{
                           {first, 2}, {second, 3}, {text, 4}, {field, 4}, {crowded, 238}, {last, 239}}));
    m_it->SeekIndex(current);
    EXPECT_EQ(m_it->GetColumn(ObjectColumnSerial), field);
    EXPECT_EQ(current, m_it->CurrentIndex());
}

TEST_F(ReportObjects, SortingAloneIsNoChangeOfLine) {
    int32_t b = Add(ObjectTypeEntry, 5, 900);
    int32_t a = Add(ObjectTypeEntry, 5, 100);
    int32_t marker = Add(ObjectTypeSection, 1, 0);
    int16_t current = 3;
    EXPECT_FALSE(m_it->SortReportObjects(false, current));
    using Entry = std::pair<int32_t, int32_t>;
    EXPECT_EQ(Order(), (std::vector<Entry>{{marker, 1}, {a, 5}, {b, 5}}));
    EXPECT_EQ(current, 1);
}

TEST_F(ReportObjects, InsertingALineMovesTheLinesBelowAndDropsTheLast) {
    int32_t above = Add(ObjectTypeEntry, 4, 100);
    int32_t at = Add(ObjectTypeSection, 5, 0);
    int32_t below = Add(ObjectTypeText, 238, 100);
    Add(ObjectTypeEntry, 239, 300);
    m_it->InsertReportLine(5);
    using Entry = std::pair<int32_t, int32_t>;
    EXPECT_EQ(Order(), (std::vector<Entry>{{above, 4}, {at, 6}, {below, 239}}));
}

TEST_F(ReportObjects, ALineInsertedAtTheLastLineDropsEveryObjectOnIt) {
    for (int n = 0; n < 240; ++n)
        Add(ObjectTypeEntry, 239, n);
    m_it->InsertReportLine(239);
    EXPECT_EQ(m_it->FieldCount(), 0);
}

TEST_F(ReportObjects, DeletingLinesDropsTheirObjectsAndRaisesTheRest) {
    int32_t kept = Add(ObjectTypeEntry, 4, 100);
    for (int line : {5, 6, 7})
        Add(ObjectTypeText, line, 100);
    int32_t moved = Add(ObjectTypeEntry, 9, 100);
    struct Case {
        int32_t first;
        int32_t last;
    };
    // Reversed and overlong ranges change nothing.
    for (Case none : {Case{7, 5}, Case{0, 40000}}) {
        m_it->DeleteReportLines(none.first, none.last);
        EXPECT_EQ(m_it->FieldCount(), 5);
    }
    m_it->DeleteReportLines(5, 7);
    using Entry = std::pair<int32_t, int32_t>;
    EXPECT_EQ(Order(), (std::vector<Entry>{{kept, 4}, {moved, 6}}));
}
