// The column set of the export and import dialogs filled from a report
// class: the file class fields of its record section, in the order of the
// report's objects.
#include <gtest/gtest.h>

#include "output/import_export_dialogs.h"
#include "output/import_export_format.h"
#include "tests/output/report_fixture.h"

using namespace report_test;

namespace {

// Builds a small report layout by hand and checks which of its fields FillColumnsFromReport turns
// into columns. The set-up gives the current data context a file class with four integer fields,
// and the helper methods place references to those fields on report lines between section markers.
// The test then fills a column set that already has content, so it covers both what is taken over
// and what is cleared.
constexpr int32_t ItemsClass = 7;

class ImportExportReportColumns : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        // A fatal assertion in the base set-up returns only from that function, so the failure has
        // to be tested here before the data context is used.
        if (HasFatalFailure())
            return;
        int16_t error = 0;
        auto* definition = new RecordDefinition(error);
        for (int16_t n = 1; n <= 4; ++n) {
            FieldType type;
            type.valueType = TypeInteger;
            definition->SetFieldType(n, type);
            definition->SetFieldName(n, String255(("F" + std::to_string(n)).c_str()));
        }
        DataContext* context = CurrentDataContext();
        // The class is named first because the next line looks up its entry and dereferences the
        // result at once.
        context->SetFileClassName(Scope(), ItemsClass, String255("ITEMS"));
        context->FindFileClassEntry(Scope(), ItemsClass)->SetDefinitions(definition);
    }
    ItemAddress Scope() const {
        ItemAddress scope;
        scope.m_library = m_library;
        return scope;
    }
    VariableReference ItemField(int16_t n) const {
        VariableReference reference;
        reference.Init();
        reference.SetAddress(Scope());
        reference.m_group = ItemsClass;
        reference.m_field = n;
        return reference;
    }
    // The column counts characters and is scaled by Char, so column 20 is placed at 20 * Char.
    void ItemsField(int16_t line, int16_t column, int16_t n) {
        VariableReference reference = ItemField(n);
        Add(ObjectTypeEntry, line, static_cast<int16_t>(column * Char), static_cast<int16_t>(10 * Char), -1,
            {}, [&](ObjectDescriptor& d) { d.variable.CopyFrom(reference); });
    }
};

TEST_F(ImportExportReportColumns, TheFileClassFieldsOfTheRecordSectionBecomeTheColumns) {
    Marker(0, 1); // the page header
    ItemsField(0, 0, 1);
    Marker(1, SectionRecord);
    ItemsField(1, 0, 3);
    Field(1, 10, 10, S1); // a "#" variable is no column
    ItemsField(1, 20, 2);
    Marker(2, SectionPositionMarker); // still the record section
    ItemsField(2, 0, 4);
    Marker(3, SectionTotals);
    ItemsField(3, 0, 1);
    Marker(4, SectionEndOfLayout);
    m_it.reset();

    auto set = std::make_unique<ColumnSet>();
    // Column 9 and the sort column are set beforehand to show that filling replaces the old set
    // instead of adding to it.
    set->columns[9].CopyFrom(ItemField(1));
    set->sortColumn = 9;
    ASSERT_TRUE(FillColumnsFromReport(*set, m_library, m_class));
    std::vector<int16_t> fields;
    for (int16_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(set->columns[i].m_group, ItemsClass) << i;
        fields.push_back(set->columns[i].m_field);
    }
    EXPECT_EQ(fields, (std::vector<int16_t>{3, 2, 4}));
    EXPECT_EQ(set->columnCount, 3);
    EXPECT_FALSE(set->InUse(4));
    EXPECT_FALSE(set->InUse(9));
    EXPECT_EQ(set->sortColumn, 0);
}

} // namespace
