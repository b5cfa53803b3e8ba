// A search class built through the item-line reader, its condition built
// and run as a selection over 100,000 records: it selects exactly the
// records SQLite returns for the same WHERE.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/memory/memory_block.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/data_errors.h"
#include "data/search/file_class_selection.h"
#include "data/search/search_block.h"
#include "data/search/selection.h"
#include "library/content/line_item_reader.h"
#include "method/command_table.h"
#include "method/text/calculation_words.h"
#include "tests/library/library_fixture.h"
#include "tests/support/resource_library_fixture.h"

namespace {

// Fills a file class with generated records, writes search lines for it through a line reader and
// checks the outcome. The fixture creates the library and the class, then MakeItems adds the data
// file, the field definitions and the records the tests depend on. Comparison and Connective add
// lines to a reader, and the condition built from the saved lines is run by Ours. Sqlite loads
// rows from the same generators, so both sides return sorted codes that compare directly. A second
// test needs no records and checks how a line's field and value are read and changed as text.
constexpr int32_t Records = 100000;
// These have to match the order of the fields array in MakeItems, which numbers its entries from
// 1.
constexpr int16_t NumberField = 1, CodeField = 2, TextField = 3;

// The product does not wrap for n below Records: the largest is 99999 * 7919 = 791892081. For n =
// 127, 1005713 % 1000003 = 5710 gives "c005710-127". The trailing n keeps codes distinct even if
// the six digits coincide, and the longest code, 13 characters, fits the 20 of its field.
std::string CodeOf(int32_t n) {
    char text[24];
    std::snprintf(text, sizeof text, "c%06u-%d", static_cast<uint32_t>(n) * 7919u % 1000003u % 1000000u, n);
    return text;
}
// Here the unsigned product wraps modulo 2^32, which is well defined, so a given n always yields
// the same text. For n = 1, 2654435761 % 1000003 = 427799 gives "t427799". The second remainder
// keeps the number to six digits, as the first can reach 1000002.
std::string TextOf(int32_t n) {
    char text[16];
    std::snprintf(text, sizeof text, "t%06u", static_cast<uint32_t>(n) * 2654435761u % 1000003u % 1000000u);
    return text;
}

class SearchClassRealData : public LibraryTest {
protected:
    // Set in the constructor so that the figure is in place before LibraryTest::SetUp runs.
    SearchClassRealData() { m_cacheFigure = 64000000; }
    void SetUp() override {
        LibraryTest::SetUp();
        MethodWords::Get().Reload();
        CommandTable::BuildCommandTable();
        m_library = CreateLibrary();
        m_address.m_library = m_library;
        // A file class of the library, kept in a data file.
        m_group = Create(m_library, "Items", ClassTypeFile);
    }

    // Relies on m_address and m_group, so it gives a usable reference only once SetUp has created
    // the library and the class.
    VariableReference Field(int16_t field) const {
        VariableReference reference;
        reference.Init();
        reference.SetAddress(m_address);
        reference.m_group = m_group;
        reference.m_field = field;
        return reference;
    }
    void SetText(DataSession* session, int16_t field, const std::string& text) {
        FullValueCell value;
        value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        VariableReference reference = Field(field);
        session->SetValue(reference, value);
    }

    // The file class "Items" of the library in a data file of its own.
    bool MakeItems(int32_t count = Records) {
        DataSession* session = MainDataSession();
        String255 folder = Folder();
        OpenDataFile* link = nullptr;
        // The file must exist before it can be opened; if creation fails, the || skips the open
        // and link stays null.
        if (CreateDataFile(String255("ITEMS.DF1"), &folder, 0, false, false, nullptr) != 0 ||
            OpenDataFileByName(link, String255("ITEMS.DF1"), &folder, false, false, false, nullptr) != 0)
            return false;
        SetFileClassName(m_address, m_group, String255("Items"), false);
        int16_t error = 0;
        auto* definition = new RecordDefinition(error);
        const struct {
            const char* name;
            int32_t type;
            int32_t length;
        } fields[] = {{"Number", TypeInteger, 0}, {"Code", TypeCharacter, 20}, {"Text", TypeCharacter, 20}};
        int16_t n = 0;
        for (const auto& wanted : fields) {
            FieldType type;
            type.valueType = wanted.type;
            type.length = wanted.length;
            definition->SetFieldType(++n, type);
            definition->SetFieldName(n, String255(wanted.name));
        }
        // The record's sequence number makes the key of the index unique.
        FieldType sequenceType;
        sequenceType.valueType = TypeInteger2;
        definition->SetFieldType(4, sequenceType);
        definition->SetFieldName(4, String255("Sequence"));
        // Number is the first segment and Sequence is appended after it. Number alone repeats:
        // 100,000 records share 1,000 values, 100 records to each.
        IndexSegment number;
        number.field = NumberField;
        definition->SetIndexInfo(1, number, 0);
        IndexSegment sequence;
        sequence.field = 4;
        definition->AppendIndexSegment(1, sequence);
        CurrentDataContext()->FindFileClassEntry(m_address, m_group)->SetDefinitions(definition);
        if (!SetFileClassDataFile(m_address, m_group, link, 0)) {
            ADD_FAILURE() << "no data file for the class";
            return false;
        }
        // With a count of 0 the loop is skipped, leaving a class that has its fields and data file
        // but no records.
        for (int32_t record = 0; record < count; ++record) {
            FullValueCell value;
            value.SetInteger(record % 1000);
            VariableReference numberField = Field(NumberField);
            session->SetValue(numberField, value);
            SetText(session, CodeField, CodeOf(record));
            SetText(session, TextField, TextOf(record));
            VariableReference first = Field(NumberField);
            if (int16_t code = session->WriteRecords(true, &first, true)) {
                ADD_FAILURE() << "record " << record << ": " << code;
                return false;
            }
            // Ends the update after every 2,000 records, first at record 1999. The call after the
            // loop covers a last, shorter batch; with 100,000 records the loop has already ended
            // the final one at record 99999.
            if (record % 2000 == 1999 && session->EndUpdate(true, false, false) != 0)
                return false;
        }
        return session->EndUpdate(true, false, false) == 0;
    }

    // A comparison line whose value is the calculation of the text.
    void Comparison(LineItemReader& reader, int16_t itemKind, int16_t field, const std::string& calculation) {
        reader.SetCurrentLine(0);
        reader.InsertItemLine(LineFieldCondition, LineLimit);
        ItemAddress scope;
        reader.GetAddress(scope);
        MemoryBlock compiled;
        int32_t start = 0, end = 0;
        // The value is compiled as a calculation, so a text constant must carry its own quotes, as
        // in "\"t1\"", while a number is written bare. A failed assertion returns from this helper
        // only; the calling test carries on with a line that never had its item stored.
        ASSERT_EQ(TokeniseMethodText(scope, 1, reinterpret_cast<const uint8_t*>(calculation.data()),
                                     static_cast<int32_t>(calculation.size()), compiled, start, end, false),
                  0)
            << calculation;
        LineItem item;
        item.kind = itemKind;
        item.reference = Field(field);
        item.text.SetBytes(compiled.Data(), compiled.Length());
        reader.StoreItem(item);
    }
    void Connective(LineItemReader& reader, int16_t kind) {
        reader.SetCurrentLine(0);
        reader.InsertItemLine(kind, LineLimit);
    }

    std::vector<std::string> Ours(MemoryBlock& search) {
        std::vector<std::string> codes;
        DataSession* session = MainDataSession();
        Selection* selection = nullptr;
        // Fields are numbered from 1, so 0 refers to the class itself and not to one of its
        // fields.
        VariableReference items = Field(0);
        EXPECT_EQ(CreateSelection(session, items, nullptr, false, &search, nullptr, selection), 0);
        if (selection == nullptr)
            return codes;
        // Any nonzero code ends the loop, an error as much as the end of the selection. A run cut
        // short therefore shows up as missing codes when the lists are compared.
        for (int16_t code = StepSelection(session, selection, StepFirst); code == 0;
             code = StepSelection(session, selection, StepNext)) {
            FullValueCell value;
            VariableReference reference = Field(CodeField);
            session->GetValue(reference, TypeCharacter, 0, value);
            const uint8_t* bytes = nullptr;
            int32_t length = 0;
            value.GetText(bytes, length, false);
            codes.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
        }
        DeleteSelection(selection);
        // The selection and the SQL query promise no common order, so both lists are sorted. As
        // codes are distinct, equal sorted lists mean the same set of records.
        std::sort(codes.begin(), codes.end());
        return codes;
    }

    std::vector<std::string> Sqlite(const std::string& where) {
        std::vector<std::string> codes;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        sqlite3_exec(
            db,
            "PRAGMA case_sensitive_like=ON; CREATE TABLE items(number INTEGER, code TEXT, text TEXT);"
            "BEGIN",
            nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO items VALUES(?, ?, ?)", -1, &insert, nullptr);
        for (int32_t record = 0; record < Records; ++record) {
            std::string code = CodeOf(record), text = TextOf(record);
            sqlite3_bind_int(insert, 1, record % 1000);
            // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes, so the binding does
            // not depend on the lifetime of these loop-local strings.
            sqlite3_bind_text(insert, 2, code.data(), static_cast<int>(code.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            // A statement that has been stepped must be reset before new values can be bound for
            // the next row.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_stmt* query = nullptr;
        std::string sql = "SELECT code FROM items WHERE " + where;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr), SQLITE_OK) << sql;
        while (sqlite3_step(query) == SQLITE_ROW)
            codes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
        // Statements are finalized before the close, because sqlite3_close refuses with
        // SQLITE_BUSY while one is outstanding.
        sqlite3_finalize(query);
        sqlite3_close(db);
        std::sort(codes.begin(), codes.end());
        return codes;
    }

    LibraryFile* m_library = nullptr;
    ItemAddress m_address;
    int32_t m_group = 0;
    test_support::ResourceLibraryScope m_texts;
};

TEST_F(SearchClassRealData, TheSearchClassSelectsTheRecordsSqliteSelects) {
    ASSERT_TRUE(MakeItems());
    int32_t item = Create(m_library, "Chosen items", ClassTypeSearch);
    LineItemReader reader;
    int16_t error = 0;
    reader.LineItemReaderForItem(m_library, item, &error);
    ASSERT_EQ(error, 0);
    // Number from 100 to 400 whose text begins with "t1", or number 7 or 9,
    // or a code containing "-4242".
    Comparison(reader, ItemAtLeast, NumberField, "100");
    Comparison(reader, ItemAtMost, NumberField, "400");
    Comparison(reader, ItemBeginsWith, TextField, "\"t1\"");
    // Separates the groups: the lines before it have to hold together, and the whole group is an
    // alternative to the next one.
    Connective(reader, LineOr);
    // Two equality lines on the same field are expected to act as alternatives, unlike the range
    // lines above. Joined by AND, they could match no record.
    Comparison(reader, ItemEqual, NumberField, "7");
    Comparison(reader, ItemEqual, NumberField, "9");
    Connective(reader, LineOr);
    // The dash occurs once in a code, just before the record number, so this matches numbers
    // starting with 4242: 4242 itself and 42420 to 42429, 11 records.
    Comparison(reader, ItemContains, CodeField, "\"-4242\"");
    ASSERT_EQ(reader.Save(true), 0);
    reader.Close();

    // The class as stored.
    LineItemReader stored;
    // A second reader loads the item after the first has saved and closed, so the condition comes
    // from what was stored and not from the first reader's state.
    stored.LineItemReaderForItem(m_library, item, &error);
    ASSERT_EQ(error, 0);
    MemoryBlock search;
    ASSERT_EQ(stored.BuildCondition(m_address, search, false), 0);
    stored.Close();
    std::vector<std::string> ours = Ours(search);
    // Freed only after Ours has returned, since the selection was created from this condition and
    // is deleted there.
    FreeSearchCondition(MainDataSession(), search);
    std::vector<std::string> theirs =
        Sqlite("(number >= 100 AND number <= 400 AND text LIKE 't1%') OR (number = 7 OR number = 9) OR "
               "instr(code, '-4242') > 0");
    // Keeps two empty or tiny lists from passing as a match. Numbers 7 and 9 give 200 records and
    // the code test at most 11, so exceeding 1,000 also proves that the range group contributed.
    EXPECT_GT(theirs.size(), 1000u);
    EXPECT_EQ(ours.size(), theirs.size());
    EXPECT_TRUE(ours == theirs);
}

TEST_F(SearchClassRealData, ALineNamesItsFieldAndShowsItsValueAsText) {
    // The line properties need the class and its field names but no data, so no records are
    // written.
    ASSERT_TRUE(MakeItems(0));
    int32_t item = Create(m_library, "Named", ClassTypeSearch);
    LineItemReader reader;
    int16_t error = 0;
    reader.LineItemReaderForItem(m_library, item, &error);
    ASSERT_EQ(error, 0);
    Comparison(reader, ItemAtLeast, NumberField, "100");
    reader.SetCurrentLine(1);
    FullValueCell out;
    // Formats whatever out holds at the moment of the call, so each use has to follow the Get
    // whose result it checks.
    auto text = [&] {
        String255 shown;
        out.FormatText(shown, false);
        return std::string(reinterpret_cast<const char*>(shown.Text()), shown.Length());
    };
    ASSERT_TRUE(reader.InvokeLineProperty(LinePropertyName, LineRequestGet, 0, nullptr, out));
    EXPECT_NE(text().find("Number"), std::string::npos) << text();
    // The line holds the compiled calculation, so reading this property has to turn it back into
    // the text it was made from.
    ASSERT_TRUE(reader.InvokeLineProperty(LinePropertyValueText, LineRequestGet, 0, nullptr, out));
    EXPECT_EQ(text(), "100");
    FullValueCell given;
    given.SetData(TypeCharacter, "250", 3, 0);
    ASSERT_TRUE(reader.InvokeLineProperty(LinePropertyValueText, LineRequestSet, 1, &given, out));
    ASSERT_TRUE(reader.InvokeLineProperty(LinePropertyValueText, LineRequestGet, 0, nullptr, out));
    EXPECT_EQ(text(), "250");
    // Names are given as the library shows them, here with the class.
    given.SetData(TypeCharacter, "Items:Code", 10, 0);
    ASSERT_TRUE(reader.InvokeLineProperty(LinePropertyName, LineRequestSet, 1, &given, out));
    LineItem decoded;
    // Decodes the line again to show that setting the name changed the field from Number to Code
    // and left the comparison kind as it was.
    reader.DecodeItem(decoded);
    EXPECT_EQ(decoded.reference.m_field, CodeField);
    EXPECT_EQ(decoded.kind, ItemAtLeast);
    reader.Close();
}

} // namespace
