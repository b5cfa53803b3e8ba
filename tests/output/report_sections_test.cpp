// Report sections and pages: the section table built from the markers,
// page headers and footers at page breaks, sections that need room, lines
// skipped by their field, position markers, missing subtotal sections.
#include <gtest/gtest.h>

#include "output/report_fields.h"
#include "tests/output/report_fixture.h"

using namespace report_test;

namespace {

class ReportSections : public ReportTest {};

constexpr uint32_t Pages20 = 20;

} // namespace

TEST_F(ReportSections, RecordsPrintOneLineEach) {
    Marker(0, SectionRecord);
    Field(1, 0, 10, S1);
    Marker(2, SectionEndOfLayout);
    std::string text = Run(0, 3, [&](int n) { SetHash(S1, "row" + std::to_string(n)); });
    EXPECT_EQ(text, "row0\r\nrow1\r\nrow2\r\n");
}
