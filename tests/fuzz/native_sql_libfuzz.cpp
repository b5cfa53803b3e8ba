// The coverage-guided harness over the native module's statement text
// reader and the program's side of its statements: each input is a
// statement text, read into a parse tree; a tree is walked node by node
// (every link followed, every text read to its end) and, when it is a
// SELECT, INSERT, UPDATE or DELETE, carried out by the query builder and
// the statement services on a small data file opened as a connection's
// file list: ITEMS (30 records, some nulls) and OWNERS (5). Its markers
// take three character parameters. A SELECT's rows are stepped (at most
// 200) and every column's heading asked for; a change that succeeds is
// undone by laying the rows out afresh. A text must end in an error or in
// a result: nothing may crash or draw a sanitizer report, and a statement
// the program refuses must leave every record as it was. A statement that
// changes the structure (CREATE, DROP) is carried out too: the data file
// must check clean after it, and the fixture is laid out again (what it made
// dropped, what it dropped made afresh), so that every record and column is
// as before.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_file_admin.h"
#include "platform/modules/modules.h"
#include "shell/app/application_host.h"
#include "shell/app/program_message_box.h"
#include "sql/module_callback.h"
#include "sql/modules/native/native_sql_reader.h"
#include "sql/modules/protocol/sql_module_protocol.h"
#include "sql/sql_connection.h"
#include "sql/sql_sessions.h"
#include "tests/fuzz/readers/reader_support.h"
#include "tests/sql/cell_address_columns.h"

namespace {

// The program's resource library beside the harness's folder.
std::string ResourceLibraryPath() {
    char self[4096];
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, length > 0 ? static_cast<size_t>(length) : 0);
    path = path.substr(0, path.find_last_of('/'));
    return path.substr(0, path.find_last_of('/')) + "/bin/zervares.so";
}

// The folder of the run, removed at its end.
std::string& RunFolder() {
    static std::string folder;
    return folder;
}

[[noreturn]] void Trap(const char* what, const std::string& text) {
    std::fprintf(stderr, "native SQL harness: %s: %s\n", what, text.c_str());
    std::abort();
}

// Every node of a tree visited: the links followed and the texts read, so
// that a link or a text the reader left wrong is seen by the sanitizers.
class TreeWalk {
public:
    size_t Bytes() const { return m_bytes; }

    void Statement(const SqlStatementRecord& s) {
        switch (s.kind) {
        case SqlStatementSelect:
            Select(s.select);
            break;
        case SqlStatementInsert:
            if (s.insertRows != nullptr) {
                Text(s.insertRows->className);
                Names(s.insertRows->columns);
                Sets(s.insertRows->values);
                Select(s.insertRows->query);
            }
            break;
        case SqlStatementUpdate:
            if (s.updateRows != nullptr) {
                Tables(s.updateRows->tables);
                Sets(s.updateRows->set);
                Condition(s.updateRows->where);
            }
            break;
        case SqlStatementDelete:
            if (s.deleteRows != nullptr) {
                Tables(s.deleteRows->tables);
                Condition(s.deleteRows->where);
            }
            break;
        case SqlStatementCreateClass:
            if (s.createClass != nullptr) {
                Text(s.createClass->className);
                Columns(s.createClass->columns);
                Names(s.createClass->connections);
            }
            break;
        case SqlStatementCreateIndex:
            if (s.createIndex != nullptr) {
                Text(s.createIndex->indexName);
                Text(s.createIndex->className);
                Names(s.createIndex->columns);
            }
            break;
        case SqlStatementDropIndex:
            Text(s.dropIndex);
            break;
        case SqlStatementDropClass:
            Text(s.dropClass);
            break;
        default:
            break;
        }
    }

private:
    void Text(const char* text) {
        if (text != nullptr)
            m_bytes += std::strlen(text);
    }
    void Columns(const SqlColumnItem* columns) {
        for (const SqlColumnItem* c = columns; c != nullptr; c = c->next)
            if (c->column != nullptr) {
                Text(c->column->name);
                if (c->column->type != nullptr)
                    m_bytes += static_cast<size_t>(c->column->type->length & 1);
            }
    }
    void Names(const SqlNameItem* names) {
        for (; names != nullptr; names = names->next)
            Text(names->name);
    }
    void Tables(const SqlTableItem* tables) {
        for (; tables != nullptr; tables = tables->next) {
            Text(tables->name);
            Text(tables->alias);
        }
    }
    void Sets(const SqlSetItem* items) {
        for (; items != nullptr; items = items->next) {
            Text(items->column);
            Sum(items->expression);
        }
    }
    void Select(const SqlSelectNode* select) {
        if (select == nullptr)
            return;
        for (const SqlSelectItem* item = select->items; item != nullptr; item = item->next) {
            Sum(item->expression);
            Text(item->starTable);
        }
        Tables(select->tables);
        Condition(select->where);
        if (select->group != nullptr) {
            Names(select->group->columns);
            Condition(select->group->having);
        }
        for (const SqlOrderItem* item = select->order; item != nullptr; item = item->next)
            Text(item->column);
    }
    void Condition(const SqlCondition* condition) {
        for (; condition != nullptr; condition = condition->more != 0 ? condition->next : nullptr)
            for (const SqlAndList* a = condition->terms; a != nullptr; a = a->more != 0 ? a->next : nullptr) {
                if (a->term == nullptr || a->term->factor == nullptr)
                    continue;
                const SqlFactor* factor = a->term->factor;
                if (factor->plain == 0) {
                    Condition(factor->condition);
                    continue;
                }
                const SqlPredicate* p = factor->predicate;
                if (p == nullptr)
                    continue;
                for (const SqlComparison* c : {p->comparison, p->between})
                    if (c != nullptr) {
                        Sum(c->left);
                        Sum(c->right);
                        Sum(c->upper);
                    }
                if (p->in != nullptr) {
                    Sum(p->in->left);
                    for (const SqlSum* value = p->in->right; value != nullptr; value = value->next)
                        Sum(value);
                }
                if (p->like != nullptr) {
                    Text(p->like->column);
                    Sum(p->like->pattern);
                }
                if (p->nullTest != nullptr)
                    Text(p->nullTest->column);
                if (p->classTest != nullptr) {
                    Text(p->classTest->className);
                    Text(p->classTest->otherClass);
                }
            }
    }
    void Sum(const SqlSum* sum) {
        for (; sum != nullptr; sum = sum->left)
            for (const SqlProduct* product = sum->product; product != nullptr; product = product->left) {
                const SqlPrimary* primary = product->factor != nullptr ? product->factor->primary : nullptr;
                if (primary == nullptr)
                    continue;
                if (primary->literal != nullptr)
                    Text(primary->literal->text);
                if (primary->kind == SqlPrimaryParenthesised)
                    Sum(primary->inner);
                if (primary->kind == SqlPrimaryFunction && primary->function != nullptr) {
                    Text(primary->function->name);
                    for (const SqlSum* argument = primary->function->arguments; argument != nullptr;
                         argument = argument->next)
                        Sum(argument);
                }
            }
    }

    size_t m_bytes = 0;
};

// Three character parameters for the markers, one of them null.
class Parameters {
public:
    Parameters() {
        const char* texts[] = {"7", "item 3", ""};
        for (int n = 0; n < 3; ++n) {
            std::memcpy(m_data[n], texts[n], std::strlen(texts[n]));
            m_lengths[n] = static_cast<int32_t>(std::strlen(texts[n]));
            m_indicators[n] = n == 2 ? -1 : 0;
            SqlColumn& column = m_columns[n];
            column.valueType = TypeCharacter;
            column.moduleType = SqlTypeCharacters;
            column.width = 16;
            column.lengths = &m_lengths[n];
            column.data = reinterpret_cast<uint8_t*>(m_data[n]);
            column.indicators = &m_indicators[n];
        }
        m_set.columnCount = 3;
        m_set.rowsPerBatch = 1;
        m_set.columns = m_columns;
    }
    const SqlColumnSet* Set() const { return &m_set; }

private:
    char m_data[3][16] = {};
    int32_t m_lengths[3] = {};
    int16_t m_indicators[3] = {};
    SqlColumn m_columns[3] = {};
    SqlColumnSet m_set{};
};

struct Harness {
    std::string folder;
    OpenDataFile* link = nullptr;
    Parameters parameters;
    long inputs = 0;
    // Every record of the fixture as Snapshot gives it.
    std::string fixture;

    Harness() {
        folder = reader_fuzz::MemoryFolder("nativesql");
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        // The texts: the type names of the columns among them.
        platform::HMODULE texts = platform::LoadLibrary(ResourceLibraryPath().c_str());
        if (texts == nullptr)
            Trap("no resource library", ResourceLibraryPath());
        SetResourceLibrary(texts);
        SetMessageBoxResponder([](int32_t, const CountedString&) { return true; });
        if (StartDataManagement() != 0)
            Trap("no data management", folder);
        StartSqlLayer();
        OpenSqlSession(false, "FUZZ", false);
        SqlSession* session = SqlSessions().current;
        session->MakeCurrent(true);
        String255 path((folder + "/").c_str());
        if (CreateDataFile(String255("NATIVE.DF1"), &path, 0, false, false, nullptr) != 0)
            Trap("no data file", folder);
        if (SqlCallbacks().OpenFileList(session->connection, String255((folder + "/NATIVE.DF1").c_str())) !=
            0)
            Trap("the data file did not open as the file list", folder);
        link = SqlCallbacks().FileListOf(session->connection)->dataFile;
        MakeTables();
        LayOutRows();
        fixture = Snapshot();
        // The sessions end before the program's state goes, as at the
        // program's end; the run's folder goes with them.
        RunFolder() = folder;
        std::atexit([] {
            StopSqlLayer();
            std::error_code ignored;
            std::filesystem::remove_all(RunFolder(), ignored);
        });
    }

    // The statement of the text carried out: 0 or the pending message.
    int16_t Run(const std::string& text, int32_t* count = nullptr) {
        NativeSqlReader reader;
        std::string error;
        if (!reader.Read(text, error))
            Trap("a fixture text did not read", text + ": " + error);
        return RunRecord(reader.Statement(), count);
    }

    // The fixture's two tables and the index of ITEMS.
    void MakeTables() {
        for (const char* sql :
             {"CREATE TABLE OWNERS (ID INTEGER NOT NULL, NAME CHAR(20))",
              "CREATE TABLE ITEMS (ID INTEGER NOT NULL, NAME CHAR(20), AMOUNT FLOAT, N INTEGER, "
              "OWNER INTEGER)",
              "CREATE INDEX ITEMS_N ON ITEMS (N)"})
            if (Run(sql) != 0)
                Trap("the fixture was refused", sql);
    }

    // The statement of a record made here, carried out: 0 or the pending
    // message.
    int16_t RunRecord(const SqlStatementRecord& statement, int32_t* count = nullptr) {
        SqlTextServiceRecord record{&statement, 0, 0, parameters.Set()};
        int16_t answer = SqlModuleCallback(SqlCallbackTextService, reinterpret_cast<SqlWord>(&record));
        if (count != nullptr)
            *count = record.count;
        if (record.builder != 0)
            SqlModuleCallback(SqlCallbackFreeBuilder, record.builder);
        return answer == 0 ? 0 : SqlCallbacks().pendingMessage;
    }

    void CheckFile(const char* when, const std::string& text) {
        if (CheckDataFile(link, nullptr, true, true, true, false) != 0)
            Trap(when, text);
    }

    // A change of the structure carried out, the file checked, and the
    // fixture laid out again: a table or index it made is dropped by its
    // name; after any other change both tables are dropped and made afresh.
    void ChangeStructure(const SqlStatementRecord& statement, const std::string& text) {
        int16_t answer = RunRecord(statement);
        CheckFile("the data file does not check clean after a change of the structure", text);
        if (answer != 0) {
            if (Snapshot() != fixture)
                Trap("a refused change of the structure changed records", text);
            return;
        }
        SqlStatementRecord undo{};
        if (statement.kind == SqlStatementCreateClass && statement.createClass != nullptr) {
            undo.kind = SqlStatementDropClass;
            undo.dropClass = statement.createClass->className;
        } else if (statement.kind == SqlStatementCreateIndex && statement.createIndex != nullptr) {
            undo.kind = SqlStatementDropIndex;
            undo.dropIndex = statement.createIndex->indexName;
        }
        if (undo.kind != 0) {
            if (RunRecord(undo) != 0)
                Trap("what a change of the structure made could not be dropped", text);
        } else {
            for (const char* sql : {"DROP TABLE ITEMS", "DROP TABLE OWNERS"})
                Run(sql);
            MakeTables();
            LayOutRows();
        }
        CheckFile("the data file does not check clean after the fixture was laid out again", text);
        if (Snapshot() != fixture)
            Trap("the fixture did not come back after a change of the structure", text);
    }

    // The rows afresh: every record deleted, then the 5 owners and 30
    // items written.
    void LayOutRows() {
        if (Run("DELETE FROM ITEMS") != 0 || Run("DELETE FROM OWNERS") != 0)
            Trap("the rows could not be cleared", "");
        for (int id = 1; id <= 5; ++id)
            if (Run("INSERT INTO OWNERS VALUES (" + std::to_string(id) + ", 'owner " + std::to_string(id) +
                    "')") != 0)
                Trap("an owner was refused", "");
        for (int id = 1; id <= 30; ++id) {
            std::string name = id % 7 == 0 ? "NULL" : "'item " + std::to_string(id % 9) + "'";
            std::string amount = id % 11 == 0 ? "NULL" : std::to_string(id * 1.25);
            std::string sql = "INSERT INTO ITEMS VALUES (" + std::to_string(id) + ", " + name + ", " +
                              amount + ", " + std::to_string(id % 4) + ", " + std::to_string(id % 6) + ")";
            if (Run(sql) != 0)
                Trap("an item was refused", sql);
        }
    }

    // Every record of both tables as text, in a fixed order.
    std::string Snapshot() {
        std::string rows;
        for (const char* sql : {"SELECT * FROM ITEMS ORDER BY ID", "SELECT * FROM OWNERS ORDER BY ID"}) {
            NativeSqlReader reader;
            std::string error;
            if (!reader.Read(sql, error))
                Trap("the snapshot did not read", error);
            rows += Rows(reader.Statement(), 1000000, false);
        }
        return rows;
    }

    // The rows of a SELECT as text (at most limit), with the headings when
    // asked; an error as "error N".
    std::string Rows(const SqlStatementRecord& statement, int limit, bool headings) {
        SqlTextServiceRecord record{&statement, 0, 0, parameters.Set()};
        if (SqlModuleCallback(SqlCallbackTextService, reinterpret_cast<SqlWord>(&record)) != 0)
            return "error " + std::to_string(SqlCallbacks().pendingMessage);
        SqlColumnCountRecord count{record.builder, 0};
        SqlModuleCallback(SqlCallbackColumnCount, reinterpret_cast<SqlWord>(&count));
        int n = count.count;
        if (n < 0 || n > 10000)
            Trap("a column count out of range", std::to_string(n));
        std::string text;
        if (headings)
            for (int32_t c = 0; c <= n + 1; ++c) {
                SqlDescribeColumnRecord column{nullptr, c, 0, 0, 0, record.builder, statement.select};
                if (SqlModuleCallback(SqlCallbackDescribeColumn, reinterpret_cast<SqlWord>(&column)) == 0 &&
                    column.text != nullptr)
                    text += std::string(column.text, strnlen(column.text, 256)) + ";";
            }
        CellAddressColumns result(n);
        SqlStepRecord step{record.builder, 0, &result.set};
        int16_t request = SqlCallbackFirstStep;
        for (int row = 0; row < limit; ++row, request = SqlCallbackNextStep) {
            if (SqlModuleCallback(request, reinterpret_cast<SqlWord>(&step)) != 0)
                break;
            for (int k = 0; k < n; ++k) {
                ValueCell* cell = result.cells[k];
                if (cell == nullptr)
                    Trap("a step gave no cell", std::to_string(k));
                if (cell->IsNull() || cell->Type() == TypeEmpty) {
                    text += "NULL|";
                    continue;
                }
                FullValueCell copy;
                copy.Assign(*cell);
                copy.ConvertToCharacter(0, false);
                const uint8_t* bytes = nullptr;
                int32_t length = 0;
                copy.GetBytes(bytes, length);
                text.append(reinterpret_cast<const char*>(bytes),
                            static_cast<size_t>(length > 0 ? length : 0));
                text += "|";
            }
            text += "\n";
        }
        SqlModuleCallback(SqlCallbackFreeBuilder, record.builder);
        return text;
    }
};

Harness& TheHarness() {
    static Harness* harness = new Harness();
    return *harness;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InstallApplicationHost();
    TheHarness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    Harness& harness = TheHarness();
    std::string text(reinterpret_cast<const char*>(bytes), size);
    NativeSqlReader reader;
    std::string error;
    if (!reader.Read(text, error)) {
        if (error.empty())
            Trap("a refusal without a text", text);
        return 0;
    }
    const SqlStatementRecord& statement = reader.Statement();
    TreeWalk walk;
    walk.Statement(statement);
    ++harness.inputs;
    switch (statement.kind) {
    case SqlStatementSelect:
        harness.Rows(statement, 200, true);
        break;
    case SqlStatementInsert:
    case SqlStatementUpdate:
    case SqlStatementDelete: {
        int32_t count = 0;
        if (harness.RunRecord(statement, &count) != 0) {
            if (harness.Snapshot() != harness.fixture)
                Trap("a refused statement changed records", text);
        } else if (count != 0) {
            harness.LayOutRows();
        }
        break;
    }
    case SqlStatementCreateClass:
    case SqlStatementCreateIndex:
    case SqlStatementDropIndex:
    case SqlStatementDropClass:
        harness.ChangeStructure(statement, text);
        break;
    default:
        break;
    }
    // The file stays sound.
    if (harness.inputs % 512 == 0 && CheckDataFile(harness.link, nullptr, true, true, true, false) != 0)
        Trap("the data file does not check clean", text);
    return 0;
}
