// Columns of lists defined from references over real record definitions,
// lines filled from and stored to their sources, and columns copied.
#include "core/rows/record_definition.h"
#include "core/text/character_table.h"
#include "tests/core/row_test_support.h"

using namespace row_test;

namespace {

class ListColumnsTest : public RealDefinitionsTest {
protected:
    void SetUp() override {
        RealDefinitionsTest::SetUp();
        InstallReferences(RowServices());
    }
    void TearDown() override {
        m_lists.clear();
        RealDefinitionsTest::TearDown();
    }
    ListObject* NewList(int32_t kind) {
        auto* list = new ListObject();
        int16_t error = -1;
        list->InitList(kind, error);
        EXPECT_EQ(error, 0);
        m_lists.emplace_back(list);
        return list;
    }
    static FieldType Type(int32_t valueType, int32_t length = 0) {
        FieldType type;
        type.valueType = valueType;
        type.length = length;
        return type;
    }
    static RecordDefinition& DefinitionOf(ListObject& list) { return *list.Definition(); }

    struct Deleter {
        void operator()(ListObject* list) const { delete list; }
    };
    std::vector<std::unique_ptr<ListObject, Deleter>> m_lists;
};

TEST_F(ListColumnsTest, DefiningAColumnClearsTheLinesAndAddsAtTheEnd) {
    ListObject* list = NewList(1);
    int16_t column = 0;
    ASSERT_EQ(list->DefineColumn(column, nullptr, Type(TypeInteger)), 0);
    EXPECT_EQ(column, 1);
    ASSERT_NE(list->Definition(), nullptr);
    list->SetLineCount(3);
    column = 7; // beyond the count: a new column
    ASSERT_EQ(list->DefineColumn(column, nullptr, Type(TypeInteger2)), 0);
    EXPECT_EQ(column, 2);
    EXPECT_EQ(list->LineCount(), 0);
    EXPECT_EQ(list->ColumnCount(), 2);
    FieldType type;
    list->ColumnType(2, type);
    EXPECT_EQ(type.valueType, TypeInteger);

    // Redefining column 1 keeps the count.
    column = 1;
    ASSERT_EQ(list->DefineColumn(column, nullptr, Type(TypeCharacter, 30)), 0);
    EXPECT_EQ(list->ColumnCount(), 2);
    list->ColumnType(1, type);
    EXPECT_EQ(type.valueType, TypeCharacter);
    EXPECT_EQ(type.length, 30);

    // Lines of the new columns hold values.
    int32_t line = 0;
    ASSERT_EQ(list->AddLine(line), 0);
    list->LoadLine(line, true);
    SetText(*list, 1, "abc");
    SetInteger(*list, 2, 12);
    FullValueCell value;
    list->GetCellValue(1, 2, TypeAsStored, 0, value, false);
    EXPECT_EQ(value.GetInteger(), 12);

    for (int16_t n = 3; n <= 400; ++n) {
        column = 0;
        ASSERT_EQ(list->DefineColumn(column, nullptr, Type(TypeInteger)), 0);
    }
    column = 0;
    EXPECT_EQ(list->DefineColumn(column, nullptr, Type(TypeInteger)), 1);
    EXPECT_EQ(list->ColumnCount(), 400);
}

TEST_F(ListColumnsTest, FixedWidthLinesTakeNoContainers) {
    ListObject* list = NewList(0);
    struct Case {
        FieldType given;
        int32_t type;
        int32_t length;
    } cases[] = {
        {Type(TypeList), TypeCharacter, 0},
        {Type(TypeRow), TypeCharacter, 0},
        {Type(TypeCharacter, 1000), TypeCharacter, 255},
        {Type(TypeBinary, 300), TypeBinary, 255},
        {Type(TypeNumber), TypeNumber, 0},
    };
    int16_t n = 0;
    for (const Case& c : cases) {
        int16_t column = 0;
        ASSERT_EQ(list->DefineColumn(column, nullptr, c.given), 0);
        EXPECT_EQ(column, ++n);
        FieldType type;
        list->ColumnType(column, type);
        EXPECT_EQ(type.valueType, c.type) << n;
        EXPECT_EQ(type.length, c.length) << n;
    }
}

TEST_F(ListColumnsTest, LinesFilledFromAndStoredToTheirSources) {
    // The sources: two columns of a row.
    ListObject* source = NewList(1);
    int16_t column = 0;
    source->DefineColumn(column, nullptr, Type(TypeInteger));
    column = 0;
    source->DefineColumn(column, nullptr, Type(TypeCharacter));
    SetInteger(*source, 1, 7);
    SetText(*source, 2, "seven");
    FakeReference first{source, 1};
    FakeReference second{source, 2};

    ListObject* list = NewList(1);
    column = 0;
    list->DefineColumn(column, &first.AsReference(), Type(TypeInteger));
    column = 0;
    list->DefineColumn(column, &second.AsReference(), Type(TypeCharacter));
    column = 0;
    list->DefineColumn(column, nullptr, Type(TypeInteger)); // without a source
    list->SetLineCount(2);
    EXPECT_EQ(list->FillLineFromSources(nullptr, 3), 1);
    ASSERT_EQ(list->FillLineFromSources(nullptr, 2), 0);
    FullValueCell value;
    list->GetCellValue(2, 1, TypeAsStored, 0, value, false);
    EXPECT_EQ(value.GetInteger(), 7);
    list->GetCellValue(2, 2, TypeAsStored, 0, value, false);
    EXPECT_EQ(TextOf(value), "seven");

    value.SetInteger(9);
    list->SetCellValue(2, 1, value, false);
    ASSERT_EQ(list->StoreLineToSources(nullptr, 2), 0);
    EXPECT_EQ(source->GetColumnAsInteger(1), 9);
    // Out of range, the sources receive empty values.
    EXPECT_EQ(list->StoreLineToSources(nullptr, 5), 1);
    source->GetColumnValue(2, TypeAsStored, 0, value, false);
    EXPECT_EQ(TextOf(value), "");

    // Copying columns takes the types and the sources.
    ListObject* copy = NewList(1);
    ASSERT_EQ(copy->CopyColumnsFrom(*list, false), 0);
    EXPECT_EQ(copy->ColumnCount(), 3);
    FieldType type;
    copy->ColumnType(2, type);
    EXPECT_EQ(type.valueType, TypeCharacter);
    FakeReference got;
    copy->GetColumnSource(1, *reinterpret_cast<VariableReference*>(&got));
    EXPECT_EQ(got.row, source);
    EXPECT_EQ(got.column, 1);
    // Sources only: this list's columns keep their types.
    ListObject* sourcesOnly = NewList(1);
    column = 0;
    sourcesOnly->DefineColumn(column, nullptr, Type(TypeNumber));
    ASSERT_EQ(sourcesOnly->CopyColumnsFrom(*list, true), 0);
    EXPECT_EQ(sourcesOnly->ColumnCount(), 1);
    sourcesOnly->GetColumnSource(1, *reinterpret_cast<VariableReference*>(&got));
    EXPECT_EQ(got.column, 1);

    ASSERT_EQ(copy->ClearDefinition(), 0);
    EXPECT_EQ(copy->ColumnCount(), 0);
    EXPECT_EQ(copy->LineCount(), 0);
    copy->GetColumnSource(1, *reinterpret_cast<VariableReference*>(&got));
    EXPECT_EQ(got.row, nullptr);
}

// Sources as the fake references name them: the hash variable is a
// reference to no row, its field number held as the column.
void InstallNamingOperations(RowServiceTable& table) {
    VariableReferenceOperations& r = table.references;
    r.equals = [](const VariableReference* first, const VariableReference* second) {
        return FakeReference::Of(first)->row == FakeReference::Of(second)->row &&
               FakeReference::Of(first)->column == FakeReference::Of(second)->column;
    };
    r.hashVariableField = [](const VariableReference* reference) {
        const FakeReference* fake = FakeReference::Of(reference);
        return fake->row == nullptr ? fake->column : int16_t{0};
    };
    r.displayName = [](const VariableReference* reference, CountedString& out) {
        static const char* const names[] = {"", "Customer", "Amount", "CUSTOMER", "Total"};
        int16_t column = FakeReference::Of(reference)->column;
        out.SetText(column >= 1 && column <= 4 ? names[column] : "");
        return true;
    };
}

TEST_F(ListColumnsTest, ReferencesAndNamesFindTheirColumns) {
    ListObject* source = NewList(1); // what the sources name
    ListObject* list = NewList(1);
    CountedText<40> name;
    name.SetText("customer");
    // No sources yet: nothing is found.
    InstallNamingOperations(RowServices());
    EXPECT_EQ(list->FindColumnByName(name, false), 0);

    for (int16_t c = 1; c <= 4; ++c) {
        FakeReference reference{source, c};
        int16_t column = 0;
        ASSERT_EQ(list->DefineColumn(column, &reference.AsReference(), Type(TypeInteger)), 0);
    }
    struct Case {
        ListObject* row;
        int16_t column;
        int16_t expected;
    };
    const Case cases[] = {
        {nullptr, 102, 401}, {nullptr, 104, 402}, {nullptr, 103, 403}, {nullptr, 120, 404}, {nullptr, 105, 0},
        {source, 3, 3},      {source, 1, 1},      {source, 9, 0},      {list, 1, 0},
    };
    for (const Case& c : cases) {
        FakeReference reference{c.row, c.column};
        EXPECT_EQ(list->AttributeForReference(&reference.AsReference()), c.expected) << "field " << c.column;
    }

    // The first of two names that differ only in case; none for a prefix.
    EXPECT_EQ(list->FindColumnByName(name, false), 1);
    name.SetText("AMOUNT");
    EXPECT_EQ(list->FindColumnByName(name, false), 2);
    name.SetText("Amoun");
    EXPECT_EQ(list->FindColumnByName(name, false), 0);

    // Translated for output when asked and active: under a table that turns
    // 'l' into '#', the source named "Total" shows as "Tota#".
    {
        uint8_t map[256];
        for (int code = 0; code < 256; ++code)
            map[code] = static_cast<uint8_t>(code);
        map['l'] = '#';
        StoredToWindowsTable().SetTable(1, map);
        name.SetText("Tota#");
        EXPECT_EQ(list->FindColumnByName(name, true), 4);
        EXPECT_EQ(list->FindColumnByName(name, false), 0);
        StoredToWindowsTable().Reset();
        EXPECT_EQ(list->FindColumnByName(name, true), 0);
    }

    // Without the operations nothing is named.
    RowServices().references.displayName = RowStandIns().references.displayName;
    RowServices().references.equals = RowStandIns().references.equals;
    name.SetText("Amount");
    EXPECT_EQ(list->FindColumnByName(name, false), 0);
    FakeReference reference{source, 2};
    EXPECT_EQ(list->AttributeForReference(&reference.AsReference()), 0);
}

TEST_F(ListColumnsTest, AReadDefinitionGivesItsColumnsSources) {
    static ListObject* target;
    ListObject* source = NewList(1);
    target = source;
    ListObject* list = NewList(1);
    for (int c = 0; c < 3; ++c) {
        int16_t column = 0;
        ASSERT_EQ(list->DefineColumn(column, nullptr, Type(TypeInteger)), 0);
    }
    RecordDefinition& definition = DefinitionOf(*list);
    const char* const names[] = {"Alpha", "Unknown", "Gamma"};
    for (int16_t n = 1; n <= 3; ++n) {
        String255 name;
        name.SetText(names[n - 1]);
        definition.SetFieldName(n, name);
    }
    // Column 5 of a field's line names what the field refers to.
    FullValueCell refersTo;
    refersTo.SetData(TypeCharacter, "Gamma", 5, 0);
    definition.FieldList()->SetCellValue(1, FieldColumnReferenceName, refersTo, false);
    Bytes bytes(static_cast<size_t>(list->StoredSize(false)));
    list->WriteStored(bytes.data(), false);

    auto sources = [this](const Bytes& form) {
        int16_t error = -1;
        ListObject* read = ListObject::ReadStored(form.data(), static_cast<int32_t>(form.size()), error);
        EXPECT_EQ(error, 0);
        std::vector<int16_t> columns;
        if (read == nullptr)
            return columns;
        m_lists.emplace_back(read);
        for (int16_t c = 1; c <= 3; ++c) {
            FakeReference got;
            read->GetColumnSource(c, *reinterpret_cast<VariableReference*>(&got));
            columns.push_back(got.row == target ? got.column : int16_t{0});
        }
        return columns;
    };
    // Without name resolution no column gets a source.
    EXPECT_EQ(sources(bytes), (std::vector<int16_t>{0, 0, 0}));

    RowServices().references.resolveName = [](const CountedString& name, VariableReference* out) {
        String255 alpha;
        alpha.SetText("Alpha");
        String255 gamma;
        gamma.SetText("Gamma");
        int16_t column = name.CompareNoCase(alpha) == 0 ? 1 : name.CompareNoCase(gamma) == 0 ? 3 : 0;
        if (column != 0)
            *FakeReference::Of(out) = FakeReference{target, column};
        return column != 0;
    };
    // By field name; a name that does not resolve gives an empty source.
    EXPECT_EQ(sources(bytes), (std::vector<int16_t>{1, 0, 3}));
    // The form with field references resolves column 5 instead.
    bytes[0] = 0x82;
    EXPECT_EQ(sources(bytes), (std::vector<int16_t>{3, 0, 0}));
    VariableReference* reference = RowServices().references.make();
    EXPECT_FALSE(definition.FieldReference(2, reference));
    EXPECT_TRUE(definition.FieldReference(1, reference));
    EXPECT_EQ(FakeReference::Of(reference)->column, 3);
    RowServices().references.destroy(reference);
}

// References for following and naming: a reference to the chain row
// names, through the variable it holds, column 2 of the target row; a
// reference to no row is the hash variable with its field number as the
// column; names are "File." and the column number.
ListObject* g_chainRow = nullptr;
ListObject* g_targetRow = nullptr;
int32_t g_groupSet = 0;

void InstallFollowingOperations(RowServiceTable& table) {
    InstallNamingOperations(table);
    VariableReferenceOperations& r = table.references;
    r.isUnset = [](const VariableReference* reference) {
        return FakeReference::Of(reference)->row == nullptr && FakeReference::Of(reference)->column == 0;
    };
    r.dereference = [](DataSession*, const VariableReference* reference, VariableReference* out,
                       bool chains) {
        *FakeReference::Of(out) = *FakeReference::Of(reference);
        if (chains && FakeReference::Of(reference)->row == g_chainRow)
            *FakeReference::Of(out) = FakeReference{g_targetRow, 2};
        return true;
    };
    r.isHashVariable = [](const VariableReference* reference) {
        return FakeReference::Of(reference)->row == nullptr;
    };
    r.setGroup = [](VariableReference*, int32_t group) { g_groupSet = group; };
    r.qualifiedName = [](const VariableReference* reference, CountedString& out) {
        out.SetText(("File." + std::to_string(FakeReference::Of(reference)->column)).c_str());
        return true;
    };
}

std::string FieldNameOf(ListObject& list, int16_t column) {
    String255 name;
    list.Definition()->FieldName(column, name);
    return std::string(reinterpret_cast<const char*>(name.Text()), static_cast<size_t>(name.Length()));
}

TEST_F(ListColumnsTest, ColumnsFollowTheirReferencesAndTakeTheirNames) {
    InstallFollowingOperations(RowServices());
    g_chainRow = NewList(1);
    g_targetRow = NewList(1);
    g_groupSet = 0;
    ListObject* list = NewList(1);

    // Defined through the variable that holds a reference: the source is
    // the final target, and the field is named after it.
    FakeReference chain{g_chainRow, 5};
    int16_t column = 0;
    ASSERT_EQ(list->DefineColumn(column, &chain.AsReference(), Type(TypeInteger)), 0);
    EXPECT_EQ(column, 1);
    FakeReference got;
    list->GetColumnSource(1, *reinterpret_cast<VariableReference*>(&got));
    EXPECT_EQ(got.row, g_targetRow);
    EXPECT_EQ(got.column, 2);
    EXPECT_EQ(FieldNameOf(*list, 1), "File.2");

    // The same target again redefines that column and clears the lines.
    column = 0;
    list->DefineColumn(column, nullptr, Type(TypeInteger));
    list->DefineColumn(column = 0, nullptr, Type(TypeInteger));
    list->SetLineCount(4);
    FakeReference target{g_targetRow, 2};
    column = 0;
    ASSERT_EQ(list->DefineColumn(column, &target.AsReference(), Type(TypeCharacter, 10)), 0);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(list->ColumnCount(), 3);
    EXPECT_EQ(list->LineCount(), 0);

    // The hash variable 104 names the line count: always a new column, kept
    // under group 100.
    FakeReference lineCount{nullptr, 104};
    column = 0;
    ASSERT_EQ(list->DefineColumn(column, &lineCount.AsReference(), Type(TypeInteger)), 0);
    EXPECT_EQ(column, 4);
    EXPECT_EQ(g_groupSet, 100);
    list->GetColumnSource(4, *reinterpret_cast<VariableReference*>(&got));
    EXPECT_EQ(got.column, 104);
    EXPECT_EQ(FieldNameOf(*list, 4), "File.104");

    // A source set with its name renames the field; without, not.
    FakeReference other{g_targetRow, 7};
    list->SetColumnSource(2, &other.AsReference(), false);
    EXPECT_EQ(FieldNameOf(*list, 2), "");
    list->SetColumnSource(2, &other.AsReference(), true);
    EXPECT_EQ(FieldNameOf(*list, 2), "File.7");
}

// A calculation for the tests: byte 0 the number of sub-parameters, byte n
// sub-parameter n: 0xFF a skipped one (kind 16), 0x80 + c a reference to
// column c of the target row (kind 2), else a value (0 evaluates empty).
void InstallCalculationOperations(RowServiceTable& table) {
    EvaluatorOperations& e = table.evaluator;
    e.subParameterCount = [](const uint8_t* bytes, int32_t) { return int32_t{bytes[0]}; };
    e.locateSubParameter = [](const uint8_t* bytes, int32_t length, int32_t n, const uint8_t** at,
                              int32_t* size, uint8_t* kind) {
        if (n > bytes[0] || n >= length)
            return false;
        *at = bytes + n;
        *size = 1;
        *kind = bytes[n] == 0xFF ? 16 : (bytes[n] & 0x80) ? 2 : 1;
        return true;
    };
    e.evaluateParameter = [](DataSession*, const void*, const uint8_t* bytes, int32_t, ValueCell& out) {
        if (bytes[0] == 0)
            out.SetEmptyOfType(TypeEmpty, 0);
        else
            out.SetInteger(bytes[0]);
    };
    table.references.decodeToken = [](const void*, const uint8_t* bytes, int32_t, VariableReference* out) {
        *FakeReference::Of(out) = FakeReference{g_targetRow, static_cast<int16_t>(bytes[0] & 0x7F)};
        return true;
    };
}

TEST_F(ListColumnsTest, CalculationsFillAndStoreLines) {
    InstallCalculationOperations(RowServices());
    g_targetRow = NewList(1);
    int16_t column = 0;
    g_targetRow->DefineColumn(column, nullptr, Type(TypeInteger));
    column = 0;
    g_targetRow->DefineColumn(column, nullptr, Type(TypeInteger));
    SetInteger(*g_targetRow, 1, 5);
    SetInteger(*g_targetRow, 2, 6);
    FakeReference first{g_targetRow, 1};

    ListObject* list = NewList(1);
    for (int16_t c = 1; c <= 3; ++c) {
        column = 0;
        list->DefineColumn(column, c == 1 ? &first.AsReference() : nullptr, Type(TypeInteger));
    }
    list->SetLineCount(1);
    list->LoadLine(1, true);
    SetInteger(*list, 2, 99);
    list->LoadLine(-1, false);
    auto cell = [list](int16_t c) {
        FullValueCell value;
        list->GetCellValue(1, c, TypeAsStored, 0, value, false);
        return value.IsEmpty() ? -1 : value.GetInteger();
    };

    // Sub-parameter 2 fills column 1, 3 is skipped, 4 evaluates empty and
    // leaves column 3 as it is; a fifth is missing.
    const uint8_t fill[] = {4, 0, 42, 0xFF, 0};
    ASSERT_EQ(list->FillLineFromSources(nullptr, 1, nullptr, fill, sizeof fill), 0);
    EXPECT_EQ(cell(1), 42);
    EXPECT_EQ(cell(2), 99);
    EXPECT_EQ(cell(3), -1);
    // One sub-parameter counts as none: the sources fill the line.
    const uint8_t single[] = {1, 0};
    ASSERT_EQ(list->FillLineFromSources(nullptr, 1, nullptr, single, sizeof single), 0);
    EXPECT_EQ(cell(1), 5);
    EXPECT_EQ(cell(2), -1) << "a column without a source receives an empty value";
    EXPECT_EQ(list->FillLineFromSources(nullptr, 2, nullptr, fill, sizeof fill), 1);

    // Sub-parameter 2 names where column 1 goes; 3 is a value and stores
    // nothing; the column's own source is not used.
    list->SetCellValue(
        1, 1,
        *[] {
            static FullValueCell seven;
            seven.SetInteger(7);
            return &seven;
        }(),
        false);
    const uint8_t store[] = {3, 0, 0x82, 3};
    ASSERT_EQ(list->StoreLineToSources(nullptr, 1, nullptr, store, sizeof store), 0);
    EXPECT_EQ(g_targetRow->GetColumnAsInteger(2), 7);
    EXPECT_EQ(g_targetRow->GetColumnAsInteger(1), 5);
    EXPECT_EQ(list->StoreLineToSources(nullptr, 3, nullptr, store, sizeof store), 1);
    FullValueCell emptied;
    g_targetRow->GetColumnValue(2, TypeAsStored, 0, emptied, false);
    EXPECT_TRUE(emptied.IsEmpty()) << "out of range: the targets receive empty values";
}

} // namespace
