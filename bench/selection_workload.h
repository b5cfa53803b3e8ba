// The selection workload, on our data engine and on SQLite, shared by the
// selection benchmark and by the test that checks both sides select the
// same records.
//
// Items: count records of Number (integer, indexed: n mod 1000), Code (text,
// indexed, unique: a scrambled number), Text (text, no index: another
// scrambled number) and a connection to one of 1,000 Owners (n mod 1000),
// whose Name is indexed. The works:
//   Equal      Number = 123
//   Range      Number >= 100 and < 200 (10%)
//   Prefix     Code like "c1%"
//   Unindexed  Text like "t1%"
//   Sort       every item ordered by Text
//   Join       every item with its owner, ordered by the owner's name
// Each work answers the Code of every item selected, in the order selected
// (for the sort "text/code", for the join "name/code"). Both sides read each
// selected record whole: ours loads it into its record buffer, SQLite's
// query fetches every column. The order of an unsorted work is the order of
// the index it walks (the record's number, SQLite's row id, after the key),
// which SQLite's order clauses name.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "data/data_errors.h"
#include "data/search/file_class_selection.h"
#include "data/search/search_block.h"
#include "data/search/search_calculations.h"
#include "data/search/sort_fields.h"
#include "data/search/sorted_selection.h"

namespace selection_workload {

constexpr int32_t OwnerCount = 1000;
constexpr int32_t ItemsClass = 301;
constexpr int32_t OwnersClass = 300;
constexpr int16_t NumberField = 1;
constexpr int16_t CodeField = 2;
constexpr int16_t TextField = 3;
constexpr int16_t OwnerNameField = 1;

enum class Work { Equal, Range, Prefix, Unindexed, Sort, Join };

inline std::string CodeOf(int32_t n) {
    char text[16];
    std::snprintf(text, sizeof text, "c%06u", static_cast<uint32_t>(n) * 7919u % 1000003u % 1000000u);
    return std::string(text) + "-" + std::to_string(n);
}
inline std::string TextOf(int32_t n) {
    char text[16];
    std::snprintf(text, sizeof text, "t%06u", static_cast<uint32_t>(n) * 2654435761u % 1000003u % 1000000u);
    return text;
}
inline std::string OwnerNameOf(int32_t owner) {
    char text[16];
    std::snprintf(text, sizeof text, "o%04u", static_cast<uint32_t>(owner) * 617u % 1009u);
    return std::string(text) + "-" + std::to_string(owner);
}

inline Library* WorkloadLibrary() {
    static char library;
    return reinterpret_cast<Library*>(&library);
}

// Our side: data management must be started; the data file goes into the
// folder.
class OurSelections {
public:
    OurSelections(const std::string& folder, int32_t count) : m_count(count) {
        m_session = MainDataSession();
        String255 path((folder + "/").c_str());
        m_ok = CreateDataFile(String255("SELECT.DF1"), &path, 0, false, false, nullptr) == 0 &&
               OpenDataFileByName(m_link, String255("SELECT.DF1"), &path, false, false, false, nullptr) == 0;
        if (!m_ok)
            return;
        m_address.m_library = WorkloadLibrary();
        DataContext* context = CurrentDataContext();
        SetFileClassName(m_address, OwnersClass, String255("Owners"), false);
        RecordDefinition* owners = Definition({{"Name", TypeCharacter, 20}});
        Index(owners, 1, OwnerNameField, 20, 2);
        context->FindFileClassEntry(m_address, OwnersClass)->SetDefinitions(owners);
        m_ok = SetFileClassDataFile(m_address, OwnersClass, m_link, 0);
        SetFileClassName(m_address, ItemsClass, String255("Items"), false);
        RecordDefinition* items = Definition(
            {{"Number", TypeInteger, 0}, {"Code", TypeCharacter, 20}, {"Text", TypeCharacter, 20}});
        Index(items, 1, NumberField, 0, 4);
        Index(items, 2, CodeField, 20, 4);
        items->AddNameToBlock(String255("Owners"), true, false);
        context->FindFileClassEntry(m_address, ItemsClass)->SetDefinitions(items);
        m_ok = m_ok && SetFileClassDataFile(m_address, ItemsClass, m_link, 0);
        if (!m_ok)
            return;
        // Owners first, then the items, each naming its owner; updates of
        // 2,000 records.
        for (int32_t owner = 0; owner < OwnerCount && m_ok; ++owner) {
            SetText(Field(OwnersClass, OwnerNameField), OwnerNameOf(owner));
            m_ok = WriteNew(OwnersClass);
        }
        m_ok = m_ok && m_session->EndUpdate(true, false, false) == 0;
        VariableReference ownerName = Field(OwnersClass, OwnerNameField);
        for (int32_t n = 0; n < count && m_ok; ++n) {
            FullValueCell name;
            std::string text = OwnerNameOf(n % OwnerCount);
            name.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
            m_ok = m_session->FindByIndex(ownerName, true, &name, false) == DataFoundEqual;
            FullValueCell number;
            number.SetInteger(n % 1000);
            VariableReference numberField = Field(ItemsClass, NumberField);
            m_session->SetValue(numberField, number);
            SetText(Field(ItemsClass, CodeField), CodeOf(n));
            SetText(Field(ItemsClass, TextField), TextOf(n));
            m_ok = m_ok && WriteNew(ItemsClass);
            if (n % 2000 == 1999)
                m_ok = m_ok && m_session->EndUpdate(true, false, false) == 0;
        }
        m_ok = m_ok && m_session->EndUpdate(true, false, false) == 0;
    }
    ~OurSelections() {
        if (m_session != nullptr && m_session->IsUpdating())
            m_session->EndUpdate(false, false, false);
    }
    bool Ok() const { return m_ok; }

    std::vector<std::string> Run(Work work) {
        std::vector<std::string> out;
        MemoryBlock search;
        auto token = [&](int32_t code, const VariableReference* reference, ValueCell* value) {
            m_ok =
                AddSearchToken(m_session, search, code, reference, value, false, SearchValueConstant) == 0 &&
                m_ok;
        };
        auto integerLeaf = [&](int32_t code, int32_t number) {
            VariableReference reference = Field(ItemsClass, NumberField);
            FullValueCell value;
            value.SetInteger(number);
            token(code, &reference, &value);
        };
        auto textLeaf = [&](int32_t code, int16_t field, const char* text) {
            VariableReference reference = Field(ItemsClass, field);
            FullValueCell value;
            value.SetData(TypeCharacter, text, static_cast<int32_t>(std::string(text).size()), 0);
            token(code, &reference, &value);
        };
        SortFieldList sort;
        bool useSort = false;
        if (work != Work::Sort && work != Work::Join)
            token(SearchReset, nullptr, nullptr);
        switch (work) {
        case Work::Equal:
            integerLeaf(SearchEqual, 123);
            break;
        case Work::Range:
            integerLeaf(SearchGreaterOrEqual, 100);
            token(SearchAnd, nullptr, nullptr);
            integerLeaf(SearchLess, 200);
            break;
        case Work::Prefix:
            textLeaf(SearchLike, CodeField, "c1%");
            break;
        case Work::Unindexed:
            textLeaf(SearchLike, TextField, "t1%");
            break;
        case Work::Sort:
            sort.count = 1;
            sort.fields[1].reference = Field(ItemsClass, TextField);
            useSort = true;
            break;
        case Work::Join:
            sort.count = 1;
            sort.fields[1].reference = Field(OwnersClass, OwnerNameField);
            useSort = true;
            break;
        }
        if (work != Work::Sort && work != Work::Join)
            token(SearchFinish, nullptr, nullptr);
        Selection* selection = nullptr;
        if (work == Work::Join) {
            VariableReference classes[3] = {Field(OwnersClass, 0), Field(ItemsClass, 0), Field(0, 0)};
            // The row limit a search class has would cut a join of more
            // items short: the limit is never below the count.
            int32_t rowLimit = std::max(SearchClassRowLimit, m_count);
            m_ok = CreateSortedSelection(m_session, nullptr, classes, nullptr, &sort, false, false, false,
                                         rowLimit, selection, false, nullptr) == 0 &&
                   m_ok;
        } else {
            VariableReference items = Field(ItemsClass, 0);
            m_ok = CreateSelection(m_session, items, nullptr, false, search.HasMemory() ? &search : nullptr,
                                   useSort ? &sort : nullptr, selection) == 0 &&
                   m_ok;
        }
        if (selection == nullptr) {
            m_ok = false;
            return out;
        }
        for (int16_t code = StepSelection(m_session, selection, StepFirst); code == 0;
             code = StepSelection(m_session, selection, StepNext)) {
            if (work == Work::Join)
                out.push_back(Text(Field(OwnersClass, OwnerNameField)) + "/" +
                              Text(Field(ItemsClass, CodeField)));
            else if (work == Work::Sort)
                out.push_back(Text(Field(ItemsClass, TextField)) + "/" + Text(Field(ItemsClass, CodeField)));
            else
                out.push_back(Text(Field(ItemsClass, CodeField)));
        }
        DeleteSelection(selection);
        return out;
    }

private:
    struct Spec {
        const char* name;
        int32_t type;
        int32_t length;
    };
    static RecordDefinition* Definition(std::initializer_list<Spec> fields) {
        int16_t error = 0;
        auto* definition = new RecordDefinition(error);
        int16_t n = 0;
        for (const Spec& spec : fields) {
            ++n;
            FieldType type;
            type.valueType = spec.type;
            type.length = spec.length;
            definition->SetFieldType(n, type);
            definition->SetFieldName(n, String255(spec.name));
        }
        FieldType sequence;
        sequence.valueType = TypeInteger2;
        definition->SetFieldType(static_cast<int16_t>(n + 1), sequence);
        definition->SetFieldName(static_cast<int16_t>(n + 1), String255("Sequence"));
        return definition;
    }
    static void Index(RecordDefinition* definition, int16_t n, int16_t field, uint8_t length,
                      int16_t sequence) {
        IndexSegment segment;
        segment.field = field;
        segment.length = length;
        definition->SetIndexInfo(n, segment, 0);
        IndexSegment number;
        number.field = sequence;
        definition->AppendIndexSegment(n, number);
    }
    VariableReference Field(int32_t group, int16_t field) const {
        VariableReference reference;
        reference.Init();
        reference.SetAddress(m_address);
        reference.m_group = group;
        reference.m_field = field;
        return reference;
    }
    void SetText(VariableReference reference, const std::string& text) {
        FullValueCell value;
        value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        m_session->SetValue(reference, value);
    }
    std::string Text(VariableReference reference) {
        FullValueCell value;
        m_session->GetValue(reference, TypeCharacter, 0, value);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetText(bytes, length, false);
        return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    }
    bool WriteNew(int32_t group) {
        VariableReference reference = Field(group, 1);
        return m_session->WriteRecords(true, &reference, true) == 0;
    }

    bool m_ok = false;
    int32_t m_count = 0;
    DataSession* m_session = nullptr;
    OpenDataFile* m_link = nullptr;
    ItemAddress m_address;
};

// The same tables in SQLite with indexes on the same fields, set up as the
// record road benchmark sets it up (512-byte pages, rollback journal,
// synchronous NORMAL); LIKE compares case-sensitively, as ours does, so
// that a prefix can use the index.
class SqliteSelections {
public:
    SqliteSelections(const std::string& folder, int32_t count, int cachePages = 1024) {
        m_ok = sqlite3_open((folder + "/select.db").c_str(), &m_db) == SQLITE_OK;
        std::string setup =
            "PRAGMA page_size=512; PRAGMA cache_size=" + std::to_string(cachePages) +
            "; PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=DELETE; PRAGMA synchronous=NORMAL;"
            "PRAGMA case_sensitive_like=ON;"
            "CREATE TABLE owners(id INTEGER PRIMARY KEY, name TEXT);"
            "CREATE INDEX owners_name ON owners(name);"
            "CREATE TABLE items(number INTEGER, code TEXT, text TEXT, owner INTEGER);"
            "CREATE INDEX items_number ON items(number); CREATE INDEX items_code ON items(code);"
            "CREATE INDEX items_owner ON items(owner);";
        m_ok = m_ok && Exec(setup.c_str()) && Exec("BEGIN");
        sqlite3_stmt* owner = Prepare("INSERT INTO owners VALUES(?, ?)");
        for (int32_t n = 0; n < OwnerCount && m_ok; ++n) {
            std::string name = OwnerNameOf(n);
            sqlite3_bind_int(owner, 1, n + 1);
            sqlite3_bind_text(owner, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            m_ok = sqlite3_step(owner) == SQLITE_DONE;
            sqlite3_reset(owner);
        }
        sqlite3_finalize(owner);
        sqlite3_stmt* item = Prepare("INSERT INTO items VALUES(?, ?, ?, ?)");
        for (int32_t n = 0; n < count && m_ok; ++n) {
            std::string code = CodeOf(n);
            std::string text = TextOf(n);
            sqlite3_bind_int(item, 1, n % 1000);
            sqlite3_bind_text(item, 2, code.data(), static_cast<int>(code.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(item, 3, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(item, 4, n % OwnerCount + 1);
            m_ok = sqlite3_step(item) == SQLITE_DONE;
            sqlite3_reset(item);
        }
        sqlite3_finalize(item);
        m_ok = m_ok && Exec("COMMIT") && Exec("ANALYZE");
    }
    ~SqliteSelections() { sqlite3_close(m_db); }
    bool Ok() const { return m_ok; }

    // Every row is read whole, as a selection loads whole records: each
    // column of the items (and of the owner for the join) is fetched. The
    // order clauses name what the indexes give already (the row id after
    // the key), so that the answer's order is fixed without a sort of its
    // own.
    std::vector<std::string> Run(Work work) {
        const char* sql = nullptr;
        switch (work) {
        case Work::Equal:
            sql = "SELECT number, code, text, owner FROM items WHERE number = 123 ORDER BY number, rowid";
            break;
        case Work::Range:
            sql = "SELECT number, code, text, owner FROM items WHERE number >= 100 AND number < 200"
                  " ORDER BY number, rowid";
            break;
        case Work::Prefix:
            sql = "SELECT number, code, text, owner FROM items WHERE code LIKE 'c1%' ORDER BY code, rowid";
            break;
        case Work::Unindexed:
            sql = "SELECT number, code, text, owner FROM items WHERE text LIKE 't1%' ORDER BY rowid";
            break;
        case Work::Sort:
            sql = "SELECT number, code, text, owner FROM items ORDER BY text";
            break;
        case Work::Join:
            sql = "SELECT i.number, i.code, i.text, i.owner, o.name FROM items i JOIN owners o ON i.owner = "
                  "o.id"
                  " ORDER BY o.name";
            break;
        }
        std::vector<std::string> out;
        sqlite3_stmt* statement = Prepare(sql);
        while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
            int number = sqlite3_column_int(statement, 0);
            std::string code = Column(statement, 1);
            std::string text = Column(statement, 2);
            int owner = sqlite3_column_int(statement, 3);
            m_checksum += static_cast<uint32_t>(number) + static_cast<uint32_t>(owner);
            if (work == Work::Join)
                out.push_back(Column(statement, 4) + "/" + code);
            else if (work == Work::Sort)
                out.push_back(text + "/" + code);
            else
                out.push_back(code);
        }
        sqlite3_finalize(statement);
        return out;
    }
    // The sum of the number and owner columns read so far (kept so that
    // their reads are not dropped).
    uint32_t Checksum() const { return m_checksum; }

private:
    bool Exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            m_ok = false;
        return statement;
    }

    static std::string Column(sqlite3_stmt* statement, int column) {
        const unsigned char* text = sqlite3_column_text(statement, column);
        return std::string(reinterpret_cast<const char*>(text),
                           static_cast<size_t>(sqlite3_column_bytes(statement, column)));
    }

    bool m_ok = false;
    sqlite3* m_db = nullptr;
    uint32_t m_checksum = 0;
};

} // namespace selection_workload
