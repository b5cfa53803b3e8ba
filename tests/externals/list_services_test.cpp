// The list, record and other host services as a component calls them: list
// cells read and written, the column statistics, the names of the columns,
// the shared values, hexadecimal data, the variable records and help.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/lists/list_handle.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "externals/host/record_services.h"
#include "method/run/run_state.h"
#include "platform/help/win_help.h"
#include "tests/externals/component_services_fixture.h"

namespace {

using namespace component_services_test;

// Each test passes a line, a service number and word-sized arguments, often the addresses of
// records or buffers, through Call, then checks the answer and what was written into them. For the
// list tests the order matters: DefineColumnVariables gives the library variables their names and
// types, then MakeList builds a list with one column for each variable and stores it in #L1, which
// FirstHashList selects. A column is afterwards named by its variable's packed field number, not
// by its position. The shared values live outside the fixture object, so they are emptied around
// each test.
constexpr int16_t LibraryVariable = 125;
// #L1 holds the list of the tests.
constexpr ComponentWord FirstHashList = 1;

class ListServices : public ComponentServicesTest {
protected:
    void SetUp() override {
        ComponentServicesTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the code below would run on a fixture that was never finished.
        if (HasFatalFailure())
            return;
        // Values left by an earlier test would otherwise make the first lookup of a name succeed.
        SharedValues().Clear();
    }
    void TearDown() override {
        SharedValues().Clear();
        ComponentServicesTest::TearDown();
    }

    // The library variables of the columns, all numbers, by their names.
    static void DefineColumnVariables(const std::vector<std::string>& names) {
        int16_t error = 0;
        // Not deleted here: the raw pointer is handed to SetDefinitions below, so it must not
        // become a local object.
        auto* definition = new RecordDefinition(error);
        int16_t field = 0;
        for (const std::string& name : names) {
            FieldType type;
            type.valueType = TypeNumber;
            type.subtype = 2;
            // The increment comes first, so fields count from 1 and the name set on the next line
            // goes to the same field: for A, BB the fields are 1 and 2.
            definition->SetFieldType(++field, type);
            definition->SetFieldName(field, String255(name.c_str()));
        }
        // Replaces the earlier definitions, so a test may call this again with other names, but
        // must then make its list anew.
        CurrentDataContext()
            ->FindFileClassEntry(LibraryScope(), GroupLibraryVariables)
            ->SetDefinitions(definition);
    }
    // The variable number stands above the low byte and the field is added to it: field 1 is 125 *
    // 256 + 1 = 32001.
    VariableReference Column(int16_t field) const { return Hash(LibraryVariable * 256 + field); }
    // #L1 becomes a list of one column a variable, each of the columns
    // given, with the lines of numbers (one row a line).
    void MakeList(int16_t columns, const std::vector<std::vector<double>>& lines) {
        ListHandle list;
        // An ASSERT in this helper ends the helper and not the test that called it; the test goes
        // on with whatever #L1 held before.
        ASSERT_EQ(list.ResetList(0), 0);
        for (int16_t c = 1; c <= columns; ++c) {
            VariableReference column = Column(c);
            // The answer must be the position asked for, so that variable n is column n; the cell
            // loop below and the tests count on this.
            ASSERT_EQ(list.AddColumnFromReference(c, &column, 0), c);
        }
        // The lines must exist before their cells are set. With no lines given the list keeps its
        // columns and has a line count of 0.
        ASSERT_EQ(list.SetLineCount(static_cast<int32_t>(lines.size())), 0);
        for (size_t n = 0; n < lines.size(); ++n)
            for (size_t c = 0; c < lines[n].size(); ++c) {
                FullValueCell value;
                value.SetNumber(lines[n][c], 2);
                list.SetCellValue(static_cast<int32_t>(n + 1), static_cast<int16_t>(c + 1), value, false);
            }
        FullValueCell held;
        held.SetList(list.List(), true);
        // #L1 in the same packing as the columns: 100 * 256 + 231 = 25831.
        VariableReference variable = Hash(100 * 256 + 231);
        SetVariableValue(variable, held, false);
    }
    int16_t ColumnField(int16_t field) const { return static_cast<int16_t>(LibraryVariable * 256 + field); }

    const std::string m_line = "X500101";
};

TEST_F(ListServices, StatisticsAreThoseOfTheValues) {
    DefineColumnVariables({"A"});
    // The averages are exact in binary (21 / 3 = 7, -4 / 2 = -2), so they can be compared with ==.
    // The all-negative case fails if the maximum starts from zero, since -1 is expected and not 0.
    const struct {
        std::vector<double> values;
        double minimum, maximum, average, sum;
    } cases[] = {
        {{5, 7, 9}, 5, 9, 7, 21},
        {{-3, -1}, -3, -1, -2, -4},
        {{4}, 4, 4, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values.size());
        std::vector<std::vector<double>> lines;
        for (double v : c.values)
            lines.push_back({v});
        MakeList(1, lines);
        ComponentColumnStatistics record{};
        // The one input of the record; the service turns the field number into the list position,
        // checked as column 1 below.
        record.columnField = ColumnField(1);
        RunState().commandFlag = 1;
        EXPECT_EQ(Call(m_line, ServiceListColumnStatistics, FirstHashList, Word(&record)), 1);
        EXPECT_EQ(record.lineCount, static_cast<int32_t>(c.values.size()));
        EXPECT_EQ(record.column, 1);
        EXPECT_EQ(record.minimum, c.minimum);
        EXPECT_EQ(record.maximum, c.maximum);
        EXPECT_EQ(record.average, c.average);
        EXPECT_EQ(record.sum, c.sum);
    }
    // No lines: zeros and 0; without a column field only the counts, 1.
    MakeList(1, {});
    ComponentColumnStatistics empty{};
    empty.columnField = ColumnField(1);
    // Preset to a value that is not expected, so the zeros below prove that the service wrote
    // them.
    empty.minimum = empty.maximum = 99;
    EXPECT_EQ(Call(m_line, ServiceListColumnStatistics, FirstHashList, Word(&empty)), 0);
    EXPECT_EQ(empty.minimum, 0);
    EXPECT_EQ(empty.maximum, 0);
    MakeList(1, {{1}, {2}});
    // Here columnField stays 0: the two lines are counted, yet the sum stays 0 although the column
    // holds 1 + 2.
    ComponentColumnStatistics counts{};
    EXPECT_EQ(Call(m_line, ServiceListColumnStatistics, FirstHashList, Word(&counts)), 1);
    EXPECT_EQ(counts.lineCount, 2);
    EXPECT_EQ(counts.sum, 0);
    // A selection that holds no list.
    EXPECT_EQ(Call(m_line, ServiceListColumnStatistics, HashTextField, Word(&counts)), 0);
}

TEST_F(ListServices, CellsAreReadAndWrittenByTheirColumnVariable) {
    DefineColumnVariables({"A", "B"});
    MakeList(2, {{1, 2}, {3, 4}});
    double read = 0;
    Call(m_line, ServiceGetListCellNumber, FirstHashList, 2, ColumnField(2), Word(&read));
    EXPECT_EQ(read, 4);
    double written = 12.5;
    Call(m_line, ServiceSetListCellNumber, FirstHashList, 1, ColumnField(2), Word(&written));
    ComponentPair lineAndMax{1, 0};
    // Room for a length byte and 255 characters. The filler makes a service that writes nothing
    // show up as a length of 238.
    std::vector<uint8_t> text(256, 0xEE);
    Call(m_line, ServiceGetListCell, FirstHashList, ColumnField(2), ComponentValueCountedText,
         Word(text.data()), Word(&lineAndMax));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data() + 1), text[0]), "12.50");
    // A line or a column that is not there reads empty and takes nothing.
    read = 7;
    Call(m_line, ServiceGetListCellNumber, FirstHashList, 9, ColumnField(1), Word(&read));
    EXPECT_EQ(read, 0);
    Call(m_line, ServiceSetListCellNumber, FirstHashList, 9, ColumnField(1), Word(&written));
    read = 7;
    Call(m_line, ServiceGetListCellNumber, FirstHashList, 1, HashNumberField, Word(&read));
    EXPECT_EQ(read, 0);
    // This service takes the column before the line, the reverse of the number services above. A
    // missing line answers 0 like a filled cell, so 0 does not prove that the cell exists.
    EXPECT_EQ(Call(m_line, ServiceIsListCellNull, FirstHashList, ColumnField(1), 1), 0);
    EXPECT_EQ(Call(m_line, ServiceIsListCellNull, FirstHashList, ColumnField(1), 9), 0);
}

TEST_F(ListServices, ColumnNamesNeverRunPastTheTextLimit) {
    DefineColumnVariables({"A", "BB", "CCCCCCCCCC"});
    MakeList(3, {{1, 2, 3}});
    // Two names and the comma after them, counted with the third name.
    std::vector<char> text(16, '\x7f');
    ComponentListColumnsRequest request{};
    request.wantText = 1;
    // A,BB, takes 5 characters and the third name 10 more, which passes the limit of 10. That name
    // is left out whole, not cut, and the comma before it stays.
    request.maximumTextLength = 10;
    request.text = text.data();
    EXPECT_EQ(Call(m_line, ServiceGetListColumns, FirstHashList, Word(&request)), 0);
    EXPECT_EQ(std::string(text.data()), "A,BB,");
    // Not the length of the text written, which is 5 here, so a caller must not use it to index
    // the buffer.
    EXPECT_EQ(request.textLength, 19);
    EXPECT_EQ(request.columnCount, 3);

    // 256 long names into ten bytes: nothing past the tenth is written.
    std::vector<std::string> names;
    // COLUMN1000 to COLUMN1255 have 10 characters each, so not even the first fits in ten bytes
    // with its ending zero.
    for (int i = 0; i < 256; ++i)
        names.push_back("COLUMN" + std::to_string(1000 + i));
    DefineColumnVariables(names);
    MakeList(256, {});
    // The 32 bytes behind the limit are guards: a write past the tenth byte changes the filler.
    std::vector<char> guarded(10 + 32, '\x7f');
    ComponentListColumnsRequest many{};
    many.wantText = 1;
    many.maximumTextLength = 10;
    many.text = guarded.data();
    EXPECT_EQ(Call(m_line, ServiceGetListColumns, FirstHashList, Word(&many)), 0);
    EXPECT_LT(std::strlen(guarded.data()), 10u);
    for (size_t i = 10; i < guarded.size(); ++i)
        EXPECT_EQ(guarded[i], '\x7f') << i;
    // The columns are counted even when their names found no room, and the count goes past what
    // one byte holds.
    EXPECT_EQ(many.columnCount, 256);

    // Field numbers, ended by 0, no more than the names asked for.
    DefineColumnVariables({"A", "BB", "CCCCCCCCCC"});
    MakeList(3, {});
    // The untouched -7 in the fourth place shows where writing stops. The ending 0 comes on top of
    // maximumNames, so a limit of 2 needs room for three numbers.
    std::vector<int16_t> numbers(8, -7);
    ComponentListColumnsRequest fields{};
    fields.wantFieldNumbers = 1;
    fields.maximumNames = 2;
    fields.fieldNumbers = numbers.data();
    EXPECT_EQ(Call(m_line, ServiceGetListColumns, FirstHashList, Word(&fields)), 0);
    EXPECT_EQ(numbers[0], ColumnField(1));
    EXPECT_EQ(numbers[1], ColumnField(2));
    EXPECT_EQ(numbers[2], 0);
    EXPECT_EQ(numbers[3], -7);
    // A null request and a selection without a list both answer -1, apart from the 0 of success.
    EXPECT_EQ(Call(m_line, ServiceGetListColumns, FirstHashList, 0), -1);
    EXPECT_EQ(Call(m_line, ServiceGetListColumns, HashTextField, Word(&fields)), -1);

    std::vector<char> joined(64, '\x7f');
    // Unlike the column request above, this service leaves no comma at the end.
    Call(m_line, ServiceGetColumnNames, FirstHashList, 60, Word(joined.data()));
    EXPECT_EQ(std::string(joined.data()), "A,BB,CCCCCCCCCC");
}

TEST_F(ListServices, SharedValuesNewestFirst) {
    // The record is plain bytes with fields at fixed offsets, so numbers go in and out by memcpy,
    // which needs no alignment.
    auto record = [](const std::string& name, int16_t operation, int32_t value) {
        std::vector<uint8_t> bytes(ComponentVariableRecordSize, 0);
        bytes[VariableRecordNameLength] = static_cast<uint8_t>(name.size());
        std::memcpy(&bytes[VariableRecordName], name.data(), name.size());
        std::memcpy(&bytes[VariableRecordOperation], &operation, 2);
        std::memcpy(&bytes[VariableRecordValue], &value, 4);
        return bytes;
    };
    auto status = [](const std::vector<uint8_t>& bytes) {
        int16_t s;
        std::memcpy(&s, &bytes[VariableRecordStatus], 2);
        return s;
    };
    auto value = [](const std::vector<uint8_t>& bytes) {
        int32_t v;
        std::memcpy(&v, &bytes[VariableRecordValue], 4);
        return v;
    };
    // The steps share one store, so their order matters. Creating TOTAL twice stacks 2 over 1; Get
    // and Set reach the newest, and a Delete uncovers the older 1. Names match by case, so total
    // is not found. A step that fails gives status 0 and leaves the record's value as passed: 5, 9
    // and 4.
    const struct {
        int16_t operation;
        const char* name;
        int32_t value;
        int16_t status;
        int32_t out;
    } steps[] = {
        {SharedValueGet, "TOTAL", 0, 0, 0},    {SharedValueCreate, "TOTAL", 1, 1, 1},
        {SharedValueCreate, "TOTAL", 2, 1, 2}, {SharedValueGet, "TOTAL", 0, 1, 2},
        {SharedValueGet, "total", 5, 0, 5},    {SharedValueSet, "TOTAL", 3, 1, 3},
        {SharedValueDelete, "TOTAL", 9, 1, 0}, {SharedValueGet, "TOTAL", 0, 1, 1},
        {SharedValueDelete, "TOTAL", 9, 1, 0}, {SharedValueDelete, "TOTAL", 9, 0, 9},
        {SharedValueSet, "MISSING", 4, 0, 4},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.operation) + " " + s.name);
        std::vector<uint8_t> bytes = record(s.name, s.operation, s.value);
        Call(m_line, ServiceSharedValue, Word(bytes.data()));
        EXPECT_EQ(status(bytes), s.status);
        EXPECT_EQ(value(bytes), s.out);
    }
    // Two creates were matched by two deletes, and setting MISSING must not have created it.
    EXPECT_EQ(SharedValues().Count(), 0u);
}

TEST_F(ListServices, HexDataAndTheServicesWithoutTheirParts) {
    // Decoding stops at the first closing bracket, so the second DATA group is ignored. Without
    // DATA( the first four characters are skipped: abcd gives no bytes although they are hex
    // digits. The odd 0a1 before a bracket gives nothing, while 123 without one gives 0x12 and
    // drops the 3.
    const struct {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"DATA(0AFF)", {0x0A, 0xFF}}, {"xx DATA(10) DATA(20)", {0x10}},
        {"abcd0102)", {0x01, 0x02}},  {"DATA(0a1)", {}},
        {"DATA(123", {0x12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<uint8_t> text = Counted(c.text);
        // One byte more than the data size, so there is a byte to check behind even the longest
        // result.
        std::vector<uint8_t> out(ComponentHexDataSize + 1, 0xEE);
        Call(m_line, ServiceDecodeHexData, Word(text.data()), Word(out.data()));
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(c.bytes.size())),
                  c.bytes);
        // The service adds no terminator: the byte after the last one decoded keeps its filler,
        // and so does the first byte when nothing is decoded.
        EXPECT_EQ(out[c.bytes.size()], 0xEE);
    }
    // No SQL session: no characters are converted.
    std::vector<uint8_t> bytes = Counted("abc");
    // The characters start after the length byte, and their count of 3 is passed on its own.
    for (ComponentWord direction : {1, 2, 3})
        EXPECT_EQ(Call(m_line, ServiceConvertCharacters, Word(bytes.data() + 1), 3, direction), -2);
    // Help of another command shows nothing.
    EXPECT_EQ(static_cast<uint16_t>(Call(m_line, ServiceRunHelp, Word("PROGRAM.HLP"), 2, 0)), 0xFFFF);
    EXPECT_EQ(platform::FindHelpWindow("PROGRAM.HLP"), nullptr);
}

TEST_F(ListServices, VariablesAreDescribedByNameAndByFieldNumber) {
    // With this filler the field number reads as 0xEEEE, yet TOTAL is still found: a name that is
    // given decides over the number.
    std::vector<uint8_t> record(ComponentVariableRecordSize, 0xEE);
    const std::string name = "TOTAL";
    record[VariableRecordNameLength] = static_cast<uint8_t>(name.size());
    std::memcpy(&record[VariableRecordName], name.data(), name.size());
    Call(m_line, ServiceDescribeVariable, Word(record.data()));
    int16_t status = 0, field = 0, type = 0;
    int32_t length = 0;
    std::memcpy(&status, &record[VariableRecordStatus], 2);
    std::memcpy(&field, &record[VariableRecordField], 2);
    std::memcpy(&type, &record[VariableRecordType], 2);
    std::memcpy(&length, &record[VariableRecordLength], 4);
    EXPECT_EQ(status, 1);
    // This test defines no columns, so TOTAL is field 1 of the variables the base fixture set up:
    // 125 * 256 + 1 = 32001.
    EXPECT_EQ(field, LibraryVariable * 256 + 1);
    EXPECT_EQ(type, 0); // a character field's stored code
    EXPECT_EQ(length, 100);
    EXPECT_EQ(record[VariableRecordPositions], 0);

    // By its field number: the name is written back.
    std::vector<uint8_t> byNumber(ComponentVariableRecordSize, 0);
    // A 16-bit copy, so that exactly the two bytes of the record's field are filled. The name
    // length stays 0, which makes the service look up by number.
    int16_t number = HashNumberField;
    std::memcpy(&byNumber[VariableRecordField], &number, 2);
    Call(m_line, ServiceDescribeVariable, Word(byNumber.data()));
    std::memcpy(&status, &byNumber[VariableRecordStatus], 2);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&byNumber[VariableRecordName]),
                          byNumber[VariableRecordNameLength]),
              "#1");
    // Neither: status 0.
    std::vector<uint8_t> none(ComponentVariableRecordSize, 0);
    Call(m_line, ServiceDescribeVariable, Word(none.data()));
    std::memcpy(&status, &none[VariableRecordStatus], 2);
    EXPECT_EQ(status, 0);

    // Service 63: presence, by name, by number, and the failures.
    ComponentFieldDescription description{};
    // Mode -1 asks whether the service is there; it answers 0 and sets mode to 1.
    description.mode = -1;
    EXPECT_EQ(Call(m_line, ServiceDescribeField, Word(&description)), 0);
    EXPECT_EQ(description.mode, 1);
    // The mode is still the 1 written by the call before, which is the lookup by name, so these
    // two calls must keep their order.
    description.nameLength = static_cast<uint8_t>(name.size());
    std::memcpy(description.name, name.data(), name.size());
    EXPECT_EQ(Call(m_line, ServiceDescribeField, Word(&description)), 0);
    EXPECT_EQ(description.field, LibraryVariable * 256 + 1);
    EXPECT_EQ(description.length, 100);
    ComponentFieldDescription missing{};
    missing.mode = 1;
    missing.nameLength = 3;
    std::memcpy(missing.name, "ZZZ", 3);
    EXPECT_EQ(Call(m_line, ServiceDescribeField, Word(&missing)), 3);
    // The letters ZZZ are still in the record, but a length of 0 means no name: the answer changes
    // from 3, name not found, to 4.
    missing.nameLength = 0;
    EXPECT_EQ(Call(m_line, ServiceDescribeField, Word(&missing)), 4);
    missing.mode = 0;
    EXPECT_EQ(Call(m_line, ServiceDescribeField, Word(&missing)), 1);
}

} // namespace
