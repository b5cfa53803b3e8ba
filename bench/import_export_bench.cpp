// Exporting and importing delimited text against the sqlite3 shell and
// Python: 100,000 rows (an indexed integer, a text of about 30 characters
// with quotes and commas, a number of two decimals) written as CSV from a
// file class, and read back from that CSV into an empty file class with
// the integer indexed.
//
// The peers do the same work on the same rows: the sqlite3 shell with
// ".mode csv" writes the rows of a table to a file, and ".import" reads the
// file into a table with an index on the integer; a Python script does both
// with its csv and sqlite3 modules. The peers run as child processes, so
// every side's time is its CPU time (ours the process's, the peers' their
// children's) given as the benchmark's manual time: the "real" column of the
// ratios holds CPU times here. Each side counts the rows it wrote or read.
//
// Names: "ImportExportExport/ours", ".../sqlite3", ".../python";
// "ImportExportImport/..." alike. ZERVA_BENCH_RECORDS sets the row count.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "bench/bench_cpu_times.h"
#include "bench/bench_goals.h"
#include "bench/bench_size.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "output/channels.h"
#include "output/import_export_format.h"
#include "output/import_export_runs.h"

namespace {

// Each goal names a benchmark and a peer as they appear in the registered names, with the highest
// ratio allowed: 1.5 times sqlite3's time for the export and 2.0 for the import, and no more than
// Python's time for either.
BenchGoal exportGoal("ImportExportExport", "sqlite3", 1.5);
BenchGoal exportPythonGoal("ImportExportExport", "python", 1.0);
BenchGoal importGoal("ImportExportImport", "sqlite3", 2.0);
BenchGoal importPythonGoal("ImportExportImport", "python", 1.0);

constexpr int32_t SourceClass = 7;
constexpr int32_t TargetClass = 8;
// The field numbers serve as column positions too, so they have to run from 1 without gaps;
// Columns relies on it. Field 0 in a reference stands for the record as a whole.
constexpr int16_t IdField = 1, NameField = 2, AmountField = 3;

int RowCount() {
    // Read once, so that the rows made by Stores and the counts compared with them agree for the
    // whole process.
    static const int count = BenchRecordCount(100000);
    return count;
}

// Row 3 gives Name "21", of row 3. The quotes and the comma make a CSV writer quote the field and
// double its inner quotes. Row 100,000 gives 28 characters, well within the 40 that Define allows
// the column. The product id * 7 fits an int up to about 306 million rows.
std::string NameOf(int id) {
    char text[48];
    std::snprintf(text, sizeof text, "Name \"%d\", of row %d", id * 7, id);
    return text;
}

Library* BenchLibrary() {
    // Just the address counts here: it gives the file classes a library to belong to. There is no
    // Library object behind it, so it must not be dereferenced.
    static char library;
    return reinterpret_cast<Library*>(&library);
}

// Stands in for the message box, so that a question asked during the run gets a yes instead of
// waiting for a user.
bool AnswerYes(bool, bool, int16_t, bool, int32_t, const CountedString*) {
    return true;
}

// Gives the status of the shell command; the callers test it for 0, which means success.
long Run(const std::string& command) {
    return std::system(command.c_str());
}

// The file classes, their data file, the sqlite3 database of the same rows
// and the CSV file all sides read.
class Stores {
public:
    // Builds all the data before anything is timed. The order matters: the folder and the message
    // box come before data management starts, the data file before the classes, the classes before
    // their rows, and the rows before the CSV. Each step is chained on m_ok, so a failure skips
    // the later steps that depend on it and is seen through Ok.
    Stores() {
        // A writable array, because mkdtemp puts the name it chose over the X characters.
        char pattern[] = "/tmp/zerva-bench-ie-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
        m_savedBox = UserDialogs().messageBox.Installation();
        UserDialogs().messageBox = AnswerYes;
        m_ok = StartDataManagement() == 0;
        String255 folder((m_folder + "/").c_str());
        m_ok = m_ok && CreateDataFile(String255("IE.DF1"), &folder, 0, false, false, nullptr) == 0 &&
               OpenDataFileByName(m_link, String255("IE.DF1"), &folder, false, false, false, nullptr) == 0;
        // The constructor still completes here, so the destructor runs at exit and clears up after
        // a failed start too.
        if (!m_ok)
            return;
        SetCurrentDataFile(m_link);
        // Define and Reference both read this address, so it is set before either is called.
        m_address.m_library = BenchLibrary();
        Define(SourceClass, "Source");
        Define(TargetClass, "Target");
        DataSession* session = MainDataSession();
        for (int id = 1; id <= RowCount() && m_ok; ++id) {
            FullValueCell value;
            value.SetInteger(id);
            VariableReference field = Reference(SourceClass, IdField);
            session->SetValue(field, value);
            std::string name = NameOf(id);
            value.SetData(TypeCharacter, name.data(), static_cast<int32_t>(name.size()), 0);
            field = Reference(SourceClass, NameField);
            session->SetValue(field, value);
            // Quarters are exact in binary, so row 3 is 0.75 on every side and two decimals lose
            // nothing to rounding.
            value.SetNumber(id / 4.0, 2);
            field = Reference(SourceClass, AmountField);
            session->SetValue(field, value);
            VariableReference record = Reference(SourceClass, 0);
            m_ok = session->WriteRecords(true, &record, true) == 0;
            // Ends the update every 1000 rows to keep it small. With 2500 rows that happens at
            // 1000 and 2000, and the call after the loop takes the last 500.
            if (id % 1000 == 0)
                m_ok = m_ok && session->EndUpdate(true, false, false) == 0;
        }
        m_ok = m_ok && session->EndUpdate(true, false, false) == 0;
        VariableReference record = Reference(SourceClass, 0);
        session->ClearRecord(record);
        // This file is the input of all three imports, written by our own export. Its line count
        // can be compared with the row count because the names hold no line breaks.
        m_ok = m_ok && Export(Path("rows.csv")) == RowCount();
        // The same rows in sqlite3.
        sqlite3* db = nullptr;
        m_ok = m_ok && sqlite3_open(Path("rows.db").c_str(), &db) == SQLITE_OK;
        if (m_ok) {
            // One transaction around all the inserts spares a commit for each row; the index is
            // built afterwards over the filled table.
            sqlite3_exec(db, "create table t(id integer, name text, amount real); begin", nullptr, nullptr,
                         nullptr);
            sqlite3_stmt* insert = nullptr;
            sqlite3_prepare_v2(db, "insert into t values(?,?,?)", -1, &insert, nullptr);
            for (int id = 1; id <= RowCount(); ++id) {
                std::string name = NameOf(id);
                sqlite3_bind_int(insert, 1, id);
                // SQLITE_TRANSIENT makes SQLite copy the text. The binding outlasts the reset
                // below, while name is gone at the end of the pass.
                sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_double(insert, 3, id / 4.0);
                sqlite3_step(insert);
                // A statement that was stepped has to be reset before new values can be bound to
                // it.
                sqlite3_reset(insert);
            }
            sqlite3_finalize(insert);
            sqlite3_exec(db, "commit; create index ti on t(id)", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        // The stream is a temporary, so the script is flushed and closed when this statement ends.
        // It formats the amount with two decimals and orders by id, as the sqlite3 command does.
        std::ofstream(Path("export.py"))
            << "import csv, sqlite3, sys\n"
               "db = sqlite3.connect(sys.argv[1])\n"
               "with open(sys.argv[2], 'w', newline='') as f:\n"
               "    w = csv.writer(f)\n"
               "    for row in db.execute('select id, name, amount from t order by id'):\n"
               "        w.writerow(('%d' % row[0], row[1], '%.2f' % row[2]))\n";
        // The index is created before the rows go in, so its upkeep is part of the import as it is
        // for the other sides. The printed count is what Import_python reads back.
        std::ofstream(Path("import.py"))
            << "import csv, sqlite3, sys\n"
               "db = sqlite3.connect(sys.argv[1])\n"
               "db.execute('create table t(id integer, name text, amount real)')\n"
               "db.execute('create index ti on t(id)')\n"
               "with open(sys.argv[2], newline='') as f:\n"
               "    db.executemany('insert into t values(?,?,?)', csv.reader(f))\n"
               "db.commit()\n"
               "print(db.execute('select count(*) from t').fetchone()[0])\n";
    }
    // Data management stops first, since its data file lies in the folder removed last. The
    // message box is put back after the stop, so a question asked while stopping is still
    // answered.
    ~Stores() {
        StopDataManagement();
        UserDialogs().messageBox = m_savedBox;
        ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_folder);
    }
    bool Ok() const { return m_ok; }
    std::string Path(const std::string& name) const { return m_folder + "/" + name; }

    // A delimited format over the columns of a class, opened on the file of a
    // channel for export or import; none when the columns or the file fail.
    std::unique_ptr<ImportExportFormat> OpenDelimited(ColumnSet& columns, int32_t classItem,
                                                      int32_t direction, int32_t option, int16_t channel,
                                                      const std::string& path) {
        // The format is given a pointer to the column set, so the set has to outlive it; both
        // callers declare the set first, which destroys it last.
        Columns(columns, classItem);
        if (columns.Validate(direction) != 0)
            return nullptr;
        std::unique_ptr<ImportExportFormat> format;
        CreateImportExportFormat(format, FormatDelimited);
        format->SetOptions(option, &columns);
        // The channel is opened first because ChannelFile then supplies the file the format works
        // on.
        if (OpenChannel(channel, String255(path.c_str()), nullptr) != 0 ||
            format->Open(channel, ChannelFile(channel), false) != 0)
            return nullptr;
        return format;
    }
    // Our export of the source class: the rows written.
    long Export(const std::string& path) {
        auto columns = std::make_unique<ColumnSet>();
        std::unique_ptr<ImportExportFormat> format =
            OpenDelimited(*columns, SourceClass, 0, OptionExport, ChannelOutputFile, path);
        if (!format)
            return -1;
        int16_t code = RunExport(*format, {});
        // The format goes before its channel is closed, so it never outlives the file it writes
        // to. The lines are counted after the close, when the output is complete.
        format.reset();
        CloseChannel(ChannelOutputFile);
        return code == 0 ? CountLines(path) : -1;
    }
    // Our import of the CSV into an emptied target class: the rows written.
    long Import(const std::string& path) {
        // Emptying is done by defining the class anew under a fresh name, Target1, then Target2
        // and so on, rather than by deleting the rows of the import before.
        Define(TargetClass, ("Target" + std::to_string(++m_targets)).c_str());
        auto columns = std::make_unique<ColumnSet>();
        std::unique_ptr<ImportExportFormat> format =
            OpenDelimited(*columns, TargetClass, 1, OptionImportInsert, ChannelInputFile, path);
        // The header is read before the run, and a failure there ends the import with -1.
        if (!format || format->ReadHeader(m_address) != 0)
            return -1;
        int16_t code = RunImport(*format, {});
        format.reset();
        CloseChannel(ChannelInputFile);
        // Gives 0 for success and not a number of rows; Import_ours gets that from TargetRows.
        return code == 0 ? 0 : -1;
    }
    // The records of the target class, counted along its index.
    long TargetRows() {
        DataSession* session = MainDataSession();
        VariableReference record = Reference(TargetClass, 0);
        // Cleared so that the walk does not start from a record left by an earlier step, and
        // cleared again below so that it leaves none behind. Any nonzero code from StepIndex ends
        // the count.
        session->ClearRecord(record);
        VariableReference id = Reference(TargetClass, IdField);
        long rows = 0;
        while (session->StepIndex(id, true, 0, true, nullptr) == 0)
            ++rows;
        session->ClearRecord(record);
        return rows;
    }

private:
    void Define(int32_t group, const char* name) {
        int16_t error = 0;
        // Handed to the file class entry by SetDefinitions below and not deleted here.
        auto* definition = new RecordDefinition(error);
        FieldType integer;
        integer.valueType = TypeInteger;
        definition->SetFieldType(IdField, integer);
        definition->SetFieldName(IdField, String255("ID"));
        FieldType text;
        text.valueType = TypeCharacter;
        text.length = 40;
        definition->SetFieldType(NameField, text);
        definition->SetFieldName(NameField, String255("NAME"));
        FieldType number;
        number.valueType = TypeNumber;
        // Two decimals, in agreement with the 2 passed to SetNumber when the rows are made.
        number.subtype = 2;
        definition->SetFieldType(AmountField, number);
        definition->SetFieldName(AmountField, String255("AMOUNT"));
        // The one index, on the integer alone; TargetRows walks it, so an import that failed to
        // keep it up would show in the count.
        IndexSegment id;
        id.field = IdField;
        definition->SetIndexInfo(1, id, 0);
        // The class is named before its entry is looked up, because the entry found is used at
        // once without a test.
        SetFileClassName(m_address, group, String255(name), false);
        CurrentDataContext()->FindFileClassEntry(m_address, group)->SetDefinitions(definition);
        m_ok = m_ok && SetFileClassDataFile(m_address, group, m_link, 0);
    }
    VariableReference Reference(int32_t group, int16_t field) const {
        VariableReference reference;
        reference.Init();
        reference.SetAddress(m_address);
        reference.m_group = group;
        reference.m_field = field;
        return reference;
    }
    void Columns(ColumnSet& set, int32_t group) const {
        set.Init();
        // Field 0 makes this a reference to the record. The columns follow at positions 1 to 3 in
        // the order ID, NAME, AMOUNT, the same order in which the peers select them.
        set.mainFile.CopyFrom(Reference(group, 0));
        for (int16_t field : {IdField, NameField, AmountField})
            set.columns[field].CopyFrom(Reference(group, field));
        set.columnCount = 3;
    }

    std::string m_folder;
    bool m_ok = false;
    OpenDataFile* m_link = nullptr;
    ItemAddress m_address;
    // Numbers the names of the target class, so that no two imports use the same one.
    int m_targets = 0;
    decltype(UserDialogs().messageBox)::Function m_savedBox = nullptr;
};

Stores& TheStores() {
    // Built on the first call and shared by all six benchmarks, which keeps the set-up out of
    // their timed parts. Its destructor runs at exit and removes the folder.
    static Stores stores;
    return stores;
}

void Export_ours(benchmark::State& state) {
    Stores& stores = TheStores();
    if (!stores.Ok())
        return state.SkipWithError("no stores");
    TimeOurs(state, [&] { return stores.Export(stores.Path("ours.csv")); });
}

void Export_sqlite3(benchmark::State& state) {
    Stores& stores = TheStores();
    if (!stores.Ok())
        return state.SkipWithError("no stores");
    std::string out = stores.Path("sqlite.csv");
    // The .once command sends the output of the next query to the file. The printf is needed
    // because a plain real would come out as 0.5 where the other sides write 0.50. The query sits
    // in double quotes since it contains single ones.
    std::string command = "sqlite3 -batch '" + stores.Path("rows.db") + "' '.mode csv' '.once " + out +
                          "' \"select id, name, printf('%.2f', amount) from t order by id\"";
    // A failed command reports -1 as its count, so it cannot pass for an export of no rows.
    TimeChild(state, [&] { return Run(command) == 0 ? CountLines(out) : -1; });
}

void Export_python(benchmark::State& state) {
    Stores& stores = TheStores();
    if (!stores.Ok())
        return state.SkipWithError("no stores");
    std::string out = stores.Path("python.csv");
    std::string command =
        "/usr/bin/python3 '" + stores.Path("export.py") + "' '" + stores.Path("rows.db") + "' '" + out + "'";
    TimeChild(state, [&] { return Run(command) == 0 ? CountLines(out) : -1; });
}

void Import_ours(benchmark::State& state) {
    Stores& stores = TheStores();
    if (!stores.Ok())
        return state.SkipWithError("no stores");
    // Has its own loop so that just the import lies between the two clock readings; the walk over
    // the index in TargetRows comes after the time is taken.
    for (auto _ : state) {
        double before = ProcessSeconds();
        long code = stores.Import(stores.Path("rows.csv"));
        state.SetIterationTime(ProcessSeconds() - before);
        state.counters[BenchResultCounter] = code == 0 ? static_cast<double>(stores.TargetRows()) : -1.0;
    }
}

void Import_sqlite3(benchmark::State& state) {
    Stores& stores = TheStores();
    if (!stores.Ok())
        return state.SkipWithError("no stores");
    std::string db = stores.Path("imported.db");
    std::string count = stores.Path("count.txt");
    // The old database is removed first, since creating the table would fail on the one left by
    // the iteration before. The removal and the final count run in the child too, and so are part
    // of its time.
    std::string command = "rm -f '" + db + "' && sqlite3 -batch '" + db +
                          "' 'create table t(id integer, name text, amount real)' 'create index ti on t(id)' "
                          "'.import --csv " +
                          stores.Path("rows.csv") + " t' 'select count(*) from t' > '" + count + "'";
    TimeChild(state, [&] {
        // The suffix matters: both returns of the lambda must have the same type, and rows is a
        // long.
        if (Run(command) != 0)
            return -1L;
        std::ifstream in(count);
        // Stays at -1 when the count file is missing or empty.
        long rows = -1;
        in >> rows;
        return rows;
    });
}

void Import_python(benchmark::State& state) {
    Stores& stores = TheStores();
    if (!stores.Ok())
        return state.SkipWithError("no stores");
    std::string db = stores.Path("python.db");
    std::string count = stores.Path("python-count.txt");
    // Uses a database and a count file of its own, so the two peers never read each other's
    // result. The script makes the table itself and therefore needs the old database gone.
    std::string command = "rm -f '" + db + "' && /usr/bin/python3 '" + stores.Path("import.py") + "' '" + db +
                          "' '" + stores.Path("rows.csv") + "' > '" + count + "'";
    TimeChild(state, [&] {
        if (Run(command) != 0)
            return -1L;
        std::ifstream in(count);
        long rows = -1;
        in >> rows;
        return rows;
    });
}

} // namespace

// UseManualTime makes the library report the CPU seconds handed to it for each iteration instead
// of its own clock. The part of each name before the slash has to match the goals at the top.
BENCHMARK(Export_ours)->Name("ImportExportExport/ours")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Export_sqlite3)->Name("ImportExportExport/sqlite3")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Export_python)->Name("ImportExportExport/python")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Import_ours)->Name("ImportExportImport/ours")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Import_sqlite3)->Name("ImportExportImport/sqlite3")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Import_python)->Name("ImportExportImport/python")->UseManualTime()->Unit(benchmark::kMillisecond);
