// The whole record road against SQLite: records of about 100 bytes (an
// integer key, a text key and a text payload) in a file class bound to a data
// file, written, found, scanned, rewritten and deleted through the main data
// session, and the same work on an SQLite table with two indexes through its
// C API. Each work item runs at block-cache sizes of 5, 23 and 59 entries
// (the three budgets of the machine's memory figure) and of 1024 entries.
//
// SQLite is set up to be comparable:
// - 512-byte pages, and a cache of as many pages as our cache has entries.
//   (SQLite keeps at least 10 pages whatever it is asked for.)
// - As many changed pages in memory on both sides before they spill:
//   SQLite's cache_spill of 16,384 pages (8 MiB of page bytes, which SQLite
//   then spills to the database), and held-block memory for 16,384 cache
//   entries on our side (which spills to a temporary file). Each side pays
//   its own bookkeeping per page on top (an entry of ours takes about 620 bytes).
// - Rollback journal (DELETE), synchronous FULL. Each of our commits saves
//   the blocks it will overwrite in its rollback journal and syncs it,
//   writes the blocks, syncs the data file and clears the journal with a
//   sync; SQLite's rollback journal at FULL syncs the journal, the database
//   and (deleting the journal) its folder. CommitEach counts the syncs per
//   commit of both sides (fsync and fdatasync calls of the process).
//
// Each run also reports "peak MB": the most resident memory the process had
// during the run above what it had when the run began (the store's making
// included). Free heap is handed back to the system and the kernel's
// high-water mark reset before each run, and the bench's own key arrays are
// made before that, so neither side is charged for what the other side, an
// earlier run or the bench itself holds.
//
// Names are "Record<Work>-<cache entries>/ours" and ".../sqlite". The record
// count is 100,000; the environment variable ZERVA_BENCH_RECORDS sets another
// (the CI smoke run uses a small one). One commit per record is measured on
// a twentieth of the count, added to a file that holds the full count: every
// commit syncs, so the full count would take minutes on either side.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "bench/bench_size.h"
#include "core/memory/counted_string.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "data/data_errors.h"
#include "data/files/block_cache.h"
#include "data/files/storage_manager.h"

namespace {

constexpr int DefaultRecordCount = 100000;
constexpr int CacheSizes[] = {5, 23, 59, 1024};
constexpr int PayloadLength = 76;
// Changed pages either side keeps in memory before it spills.
constexpr int HeldPages = 16384;
constexpr int32_t RecordsClass = 7;
constexpr int16_t IdField = 1;
constexpr int16_t NameField = 2;
constexpr int16_t PayloadField = 3;

int RecordCount() {
    static const int count = BenchRecordCount(DefaultRecordCount);
    return count;
}

int CommitCount() {
    return std::max(1, RecordCount() / 20);
}

// The keys 1 .. count in a random order: the order records are written in.
std::vector<int32_t> ShuffledIds(int count, unsigned seed) {
    std::vector<int32_t> ids(static_cast<size_t>(count));
    std::iota(ids.begin(), ids.end(), 1);
    std::shuffle(ids.begin(), ids.end(), std::mt19937(seed));
    return ids;
}

const std::vector<int32_t>& InsertedIds() {
    static const std::vector<int32_t> ids = ShuffledIds(RecordCount(), 1);
    return ids;
}

// Keys to look up, update and delete: every record once, in another order.
const std::vector<int32_t>& ProbeIds() {
    static const std::vector<int32_t> ids = ShuffledIds(RecordCount(), 2);
    return ids;
}

// The text key of a record: unique, and in an order unrelated to its id.
std::string NameOf(int32_t id) {
    char text[24];
    std::snprintf(text, sizeof text, "n%08u-%d", (static_cast<uint32_t>(id) * 2654435761u) % 100000000u, id);
    return text;
}

// A payload of the record's own letters; the generation changes it in place
// (same length) for the updates.
std::string PayloadOf(int32_t id, int generation) {
    std::string text(PayloadLength, ' ');
    for (int n = 0; n < PayloadLength; ++n)
        text[static_cast<size_t>(n)] = static_cast<char>('a' + (id + n + generation) % 26);
    return text;
}

std::string TempFolder() {
    char pattern[] = "/tmp/zerva-bench-XXXXXX";
    return ::mkdtemp(pattern);
}

// Any address names the library that owns the file class; nothing reads
// through it.
Library* BenchLibrary() {
    static char library;
    return reinterpret_cast<Library*>(&library);
}

// Data management started with a cache of the given entries, a data file in
// a temporary folder and file class 7 "Records" bound to it: Id (integer,
// unique index), Name (characters, index) and Payload (characters).
class OurRecords {
public:
    explicit OurRecords(int cacheEntries) : m_folder(TempFolder()) {
        ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
        m_ok = StartDataManagement() == 0;
        if (!m_ok)
            return;
        m_session = MainDataSession();
        // Sized before any file is open, so no block is cached yet.
        m_ok = TheStorageManager()->Cache().Allocate(cacheEntries);
        TheStorageManager()->Cache().SetHeldBlockMemory(static_cast<int64_t>(HeldPages) *
                                                        static_cast<int64_t>(sizeof(CacheEntry)));
        String255 folder((m_folder + "/").c_str());
        m_ok =
            m_ok && CreateDataFile(String255("RECORDS.DF1"), &folder, 0, false, false, nullptr) == 0 &&
            OpenDataFileByName(m_link, String255("RECORDS.DF1"), &folder, false, false, false, nullptr) == 0;
        if (!m_ok)
            return;
        m_address.m_library = BenchLibrary();
        SetFileClassName(m_address, RecordsClass, String255("Records"), false);
        CurrentDataContext()->FindFileClassEntry(m_address, RecordsClass)->SetDefinitions(Definition());
        m_ok = SetFileClassDataFile(m_address, RecordsClass, m_link, 0);
        m_id = Reference(IdField);
        m_name = Reference(NameField);
        m_payload = Reference(PayloadField);
    }
    ~OurRecords() {
        if (m_session != nullptr && m_session->IsUpdating())
            m_session->EndUpdate(false, false, false);
        StopDataManagement();
        ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_folder);
    }
    bool Ok() const { return m_ok; }

    // Writes the records, perUpdate of them in each update.
    void InsertAll(const std::vector<int32_t>& ids, size_t perUpdate = SIZE_MAX) {
        for (size_t from = 0; from < ids.size(); from += perUpdate) {
            m_ok = m_ok && m_session->BeginUpdate(true) == 0;
            for (size_t n = from; n < ids.size() && n - from < perUpdate; ++n)
                Insert(ids[n]);
            m_ok = m_session->EndUpdate(true, false, false) == 0 && m_ok;
        }
    }
    void InsertEachCommitted(const std::vector<int32_t>& ids) {
        for (int32_t id : ids) {
            Insert(id);
            m_ok = m_session->EndUpdate(true, false, false) == 0 && m_ok;
        }
    }
    int FindIds(const std::vector<int32_t>& ids) {
        int found = 0;
        ValueCell value;
        for (int32_t id : ids) {
            value.SetInteger(id);
            if (m_session->FindByIndex(m_id, true, &value, false) == DataFoundEqual && Integer(m_id) == id)
                ++found;
        }
        return found;
    }
    int FindNames(const std::vector<int32_t>& ids) {
        int found = 0;
        ValueCell value;
        for (int32_t id : ids) {
            std::string name = NameOf(id);
            value.SetData(TypeCharacter, name.data(), static_cast<int32_t>(name.size()), 0);
            if (m_session->FindByIndex(m_name, true, &value, false) == DataFoundEqual && Integer(m_id) == id)
                ++found;
        }
        return found;
    }
    // Every record in the order of the integer index, its payload read;
    // answers how many were read.
    int Scan() {
        ValueCell first;
        first.SetInteger(0);
        int16_t code = m_session->FindByIndex(m_id, true, &first, false);
        int read = 0;
        while (code == 0 || code == DataFoundEqual) {
            ValueCell payload;
            m_session->GetValue(m_payload, TypeCharacter, 0, payload);
            const uint8_t* bytes = nullptr;
            int32_t length = 0;
            payload.GetBytes(bytes, length);
            read += length == PayloadLength ? 1 : 0;
            code = m_session->StepIndex(m_id, true, 0, false, nullptr);
        }
        return read;
    }
    // Each record found by its id and rewritten with a new payload of the
    // same length, in one update; answers how many were rewritten.
    int UpdateAll(const std::vector<int32_t>& ids, int generation) {
        int updated = 0;
        m_ok = m_ok && m_session->BeginUpdate(true) == 0;
        ValueCell value;
        for (int32_t id : ids) {
            value.SetInteger(id);
            if (m_session->FindByIndex(m_id, true, &value, false) != DataFoundEqual)
                continue;
            SetText(m_payload, PayloadOf(id, generation));
            updated += m_session->WriteRecords(false, &m_payload, true) == 0 ? 1 : 0;
        }
        m_ok = m_session->EndUpdate(true, false, false) == 0 && m_ok;
        return updated;
    }
    int DeleteAll(const std::vector<int32_t>& ids) {
        int deleted = 0;
        m_ok = m_ok && m_session->BeginUpdate(true) == 0;
        ValueCell value;
        for (int32_t id : ids) {
            value.SetInteger(id);
            if (m_session->FindByIndex(m_id, true, &value, false) == DataFoundEqual)
                deleted += m_session->DeleteRecord(m_id, true) == 0 ? 1 : 0;
        }
        m_ok = m_session->EndUpdate(true, false, false) == 0 && m_ok;
        return deleted;
    }
    std::string PayloadOfRecord(int32_t id) {
        ValueCell value;
        value.SetInteger(id);
        if (m_session->FindByIndex(m_id, true, &value, false) != DataFoundEqual)
            return std::string();
        return Text(m_payload);
    }

private:
    static RecordDefinition* Definition() {
        int16_t error = 0;
        auto* definition = new RecordDefinition(error);
        FieldType integer;
        integer.valueType = TypeInteger;
        definition->SetFieldType(IdField, integer);
        definition->SetFieldName(IdField, String255("Id"));
        FieldType name;
        name.valueType = TypeCharacter;
        name.length = 20;
        definition->SetFieldType(NameField, name);
        definition->SetFieldName(NameField, String255("Name"));
        FieldType payload;
        payload.valueType = TypeCharacter;
        payload.length = 80;
        definition->SetFieldType(PayloadField, payload);
        definition->SetFieldName(PayloadField, String255("Payload"));
        IndexSegment id;
        id.field = IdField;
        definition->SetIndexInfo(1, id, 1); // unique
        IndexSegment text;
        text.field = NameField;
        text.length = 20;
        definition->SetIndexInfo(2, text, 0);
        return definition;
    }
    VariableReference Reference(int16_t field) const {
        VariableReference reference;
        reference.Init();
        reference.SetAddress(m_address);
        reference.m_group = RecordsClass;
        reference.m_field = field;
        return reference;
    }
    void Insert(int32_t id) {
        ValueCell value;
        value.SetInteger(id);
        m_session->SetValue(m_id, value);
        SetText(m_name, NameOf(id));
        SetText(m_payload, PayloadOf(id, 0));
        m_ok = m_session->WriteRecords(true, &m_id, true) == 0 && m_ok;
    }
    void SetText(VariableReference& reference, const std::string& text) {
        ValueCell value;
        value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        m_session->SetValue(reference, value);
    }
    std::string Text(VariableReference& reference) {
        ValueCell value;
        m_session->GetValue(reference, TypeCharacter, 0, value);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetBytes(bytes, length);
        return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    }
    int32_t Integer(VariableReference& reference) {
        ValueCell value;
        m_session->GetValue(reference, TypeInteger, 0, value);
        return value.GetInteger();
    }

    std::string m_folder;
    bool m_ok = false;
    DataSession* m_session = nullptr;
    OpenDataFile* m_link = nullptr;
    ItemAddress m_address;
    VariableReference m_id;
    VariableReference m_name;
    VariableReference m_payload;
};

// The same table in SQLite: a rowid table with a unique index on the integer
// and an index on the text, so that both sides keep records and indexes
// apart.
class SqliteRecords {
public:
    explicit SqliteRecords(int cacheEntries) : m_folder(TempFolder()) {
        m_ok = sqlite3_open((m_folder + "/records.db").c_str(), &m_db) == SQLITE_OK;
        std::string setup =
            "PRAGMA page_size=512; PRAGMA cache_size=" + std::to_string(cacheEntries) +
            "; PRAGMA cache_spill=" + std::to_string(HeldPages) +
            // A number sets the threshold but is also read as the on/off
            // flag from its low byte (0 for 16,384): spilling is switched on
            // again by name, and the threshold read back below.
            "; PRAGMA cache_spill=ON; PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=DELETE;"
            "PRAGMA synchronous=FULL;"
            "CREATE TABLE t(id INTEGER, name TEXT, payload TEXT);"
            "CREATE UNIQUE INDEX t_id ON t(id); CREATE INDEX t_name ON t(name);";
        m_ok = m_ok && Exec(setup.c_str()) && SpillThreshold() == HeldPages;
        m_insert = Prepare("INSERT INTO t VALUES(?, ?, ?)");
        m_findId = Prepare("SELECT id, name, payload FROM t WHERE id = ?");
        m_findName = Prepare("SELECT id, name, payload FROM t WHERE name = ?");
        m_update = Prepare("UPDATE t SET payload = ? WHERE id = ?");
        m_delete = Prepare("DELETE FROM t WHERE id = ?");
    }
    ~SqliteRecords() {
        for (sqlite3_stmt* statement : {m_insert, m_findId, m_findName, m_update, m_delete})
            sqlite3_finalize(statement);
        sqlite3_close(m_db);
        std::filesystem::remove_all(m_folder);
    }
    bool Ok() const { return m_ok; }

    void InsertAll(const std::vector<int32_t>& ids, size_t perUpdate = SIZE_MAX) {
        for (size_t from = 0; from < ids.size(); from += perUpdate) {
            m_ok = Exec("BEGIN") && m_ok;
            for (size_t n = from; n < ids.size() && n - from < perUpdate; ++n)
                Insert(ids[n]);
            m_ok = Exec("COMMIT") && m_ok;
        }
    }
    void InsertEachCommitted(const std::vector<int32_t>& ids) {
        for (int32_t id : ids)
            Insert(id);
    }
    int FindIds(const std::vector<int32_t>& ids) {
        int found = 0;
        for (int32_t id : ids) {
            sqlite3_bind_int(m_findId, 1, id);
            if (sqlite3_step(m_findId) == SQLITE_ROW && sqlite3_column_int(m_findId, 0) == id)
                ++found;
            sqlite3_reset(m_findId);
        }
        return found;
    }
    int FindNames(const std::vector<int32_t>& ids) {
        int found = 0;
        for (int32_t id : ids) {
            std::string name = NameOf(id);
            sqlite3_bind_text(m_findName, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(m_findName) == SQLITE_ROW && sqlite3_column_int(m_findName, 0) == id)
                ++found;
            sqlite3_reset(m_findName);
        }
        return found;
    }
    int Scan() {
        sqlite3_stmt* scan = Prepare("SELECT id, name, payload FROM t ORDER BY id");
        int read = 0;
        while (sqlite3_step(scan) == SQLITE_ROW)
            read += sqlite3_column_bytes(scan, 2) == PayloadLength ? 1 : 0;
        sqlite3_finalize(scan);
        return read;
    }
    int UpdateAll(const std::vector<int32_t>& ids, int generation) {
        int updated = 0;
        m_ok = Exec("BEGIN") && m_ok;
        for (int32_t id : ids) {
            std::string payload = PayloadOf(id, generation);
            sqlite3_bind_text(m_update, 1, payload.data(), static_cast<int>(payload.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_int(m_update, 2, id);
            if (sqlite3_step(m_update) == SQLITE_DONE && sqlite3_changes(m_db) == 1)
                ++updated;
            sqlite3_reset(m_update);
        }
        m_ok = Exec("COMMIT") && m_ok;
        return updated;
    }
    int DeleteAll(const std::vector<int32_t>& ids) {
        int deleted = 0;
        m_ok = Exec("BEGIN") && m_ok;
        for (int32_t id : ids) {
            sqlite3_bind_int(m_delete, 1, id);
            if (sqlite3_step(m_delete) == SQLITE_DONE && sqlite3_changes(m_db) == 1)
                ++deleted;
            sqlite3_reset(m_delete);
        }
        m_ok = Exec("COMMIT") && m_ok;
        return deleted;
    }
    std::string PayloadOfRecord(int32_t id) {
        std::string payload;
        sqlite3_bind_int(m_findId, 1, id);
        if (sqlite3_step(m_findId) == SQLITE_ROW)
            payload.assign(reinterpret_cast<const char*>(sqlite3_column_text(m_findId, 2)),
                           static_cast<size_t>(sqlite3_column_bytes(m_findId, 2)));
        sqlite3_reset(m_findId);
        return payload;
    }

private:
    bool Exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    // The pages SQLite holds changed before it spills (0 when it never does).
    int SpillThreshold() {
        sqlite3_stmt* statement = Prepare("PRAGMA cache_spill");
        int pages = statement && sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
        sqlite3_finalize(statement);
        return pages;
    }
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            m_ok = false;
        return statement;
    }
    void Insert(int32_t id) {
        std::string name = NameOf(id);
        std::string payload = PayloadOf(id, 0);
        sqlite3_bind_int(m_insert, 1, id);
        sqlite3_bind_text(m_insert, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(m_insert, 3, payload.data(), static_cast<int>(payload.size()), SQLITE_TRANSIENT);
        m_ok = sqlite3_step(m_insert) == SQLITE_DONE && m_ok;
        sqlite3_reset(m_insert);
    }

    std::string m_folder;
    bool m_ok = false;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_findId = nullptr;
    sqlite3_stmt* m_findName = nullptr;
    sqlite3_stmt* m_update = nullptr;
    sqlite3_stmt* m_delete = nullptr;
};

// A store of the full count of records, made outside the timing in updates
// of 1,000 records: one update of them all takes many times longer on our
// side (what BulkInsert measures), which would only slow the run down.
template <typename Store> std::unique_ptr<Store> FilledStore(benchmark::State& state, int cacheEntries) {
    auto store = std::make_unique<Store>(cacheEntries);
    store->InsertAll(InsertedIds(), 1000);
    if (!store->Ok())
        state.SkipWithError("the records could not be written");
    return store;
}

template <typename Store> void BulkInsert(benchmark::State& state, int cacheEntries) {
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<Store>(cacheEntries);
        state.ResumeTiming();
        store->InsertAll(InsertedIds());
        state.PauseTiming();
        bool ok = store->Ok() && store->FindIds({InsertedIds().front(), InsertedIds().back()}) == 2;
        store.reset();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the records were not written");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * RecordCount());
}

// The syncs of the process: fsync and fdatasync of this program and of the
// SQLite library go through these (the program's definitions come first).
int64_t& SyncCount() {
    static int64_t count = 0;
    return count;
}

} // namespace

extern "C" int fsync(int handle) {
    ++SyncCount();
    return static_cast<int>(::syscall(SYS_fsync, handle));
}

extern "C" int fdatasync(int handle) {
    ++SyncCount();
    return static_cast<int>(::syscall(SYS_fdatasync, handle));
}

namespace {

// A twentieth of the count more, one commit each, onto the full count.
template <typename Store> void CommitEach(benchmark::State& state, int cacheEntries) {
    std::vector<int32_t> added(static_cast<size_t>(CommitCount()));
    std::iota(added.begin(), added.end(), RecordCount() + 1);
    for (auto _ : state) {
        state.PauseTiming();
        auto store = FilledStore<Store>(state, cacheEntries);
        state.ResumeTiming();
        int64_t syncs = SyncCount();
        store->InsertEachCommitted(added);
        state.counters["syncs/commit"] = static_cast<double>(SyncCount() - syncs) / CommitCount();
        state.PauseTiming();
        bool ok = store->Ok() && store->FindIds(added) == CommitCount();
        store.reset();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the committed records were not all written");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * CommitCount());
}

template <typename Store> void FindById(benchmark::State& state, int cacheEntries) {
    auto store = FilledStore<Store>(state, cacheEntries);
    int found = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(found = store->FindIds(ProbeIds()));
    if (found != RecordCount())
        state.SkipWithError("not every id was found");
    state.SetItemsProcessed(state.iterations() * RecordCount());
}

template <typename Store> void FindByName(benchmark::State& state, int cacheEntries) {
    auto store = FilledStore<Store>(state, cacheEntries);
    int found = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(found = store->FindNames(ProbeIds()));
    if (found != RecordCount())
        state.SkipWithError("not every name was found");
    state.SetItemsProcessed(state.iterations() * RecordCount());
}

template <typename Store> void Scan(benchmark::State& state, int cacheEntries) {
    auto store = FilledStore<Store>(state, cacheEntries);
    int read = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(read = store->Scan());
    if (read != RecordCount())
        state.SkipWithError("the scan did not read every record");
    state.SetItemsProcessed(state.iterations() * RecordCount());
}

template <typename Store> void Update(benchmark::State& state, int cacheEntries) {
    auto store = FilledStore<Store>(state, cacheEntries);
    int generation = 0;
    int updated = 0;
    for (auto _ : state)
        updated = store->UpdateAll(ProbeIds(), ++generation);
    int32_t last = ProbeIds().back();
    if (updated != RecordCount() || !store->Ok() ||
        store->PayloadOfRecord(last) != PayloadOf(last, generation))
        state.SkipWithError("not every record was rewritten");
    state.SetItemsProcessed(state.iterations() * RecordCount());
}

template <typename Store> void Delete(benchmark::State& state, int cacheEntries) {
    for (auto _ : state) {
        state.PauseTiming();
        auto store = FilledStore<Store>(state, cacheEntries);
        state.ResumeTiming();
        int deleted = store->DeleteAll(ProbeIds());
        state.PauseTiming();
        bool ok = deleted == RecordCount() && store->Ok() && store->FindIds({ProbeIds().front()}) == 0;
        store.reset();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("not every record was deleted");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * RecordCount());
}

// A figure of /proc/self/status in kilobytes ("VmRSS:", "VmHWM:"); -1 when
// it cannot be read.
int64_t StatusKilobytes(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return -1;
    int64_t kilobytes = -1;
    char line[256];
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, field, length) == 0) {
            kilobytes = std::strtoll(line + length, nullptr, 10);
            break;
        }
    std::fclose(status);
    return kilobytes;
}

// The peak of resident memory over one run, above the resident memory at its
// start. The kernel's high-water mark is reset when the run begins, after
// the free heap has been handed back, so that memory an earlier run left
// behind counts for no one.
class PeakMemory {
public:
    PeakMemory() {
        // The bench's key arrays belong to neither side.
        InsertedIds();
        ProbeIds();
        ::malloc_trim(0);
        std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
        bool reset = refs != nullptr && std::fputs("5", refs) >= 0;
        if (refs != nullptr)
            reset = std::fclose(refs) == 0 && reset;
        m_start = reset ? StatusKilobytes("VmRSS:") : -1;
    }
    // Sets the "peak MB" counter; nothing when the mark could not be reset
    // (the figure would then be the process's peak so far).
    void Report(benchmark::State& state) const {
        const int64_t peak = m_start >= 0 ? StatusKilobytes("VmHWM:") : -1;
        if (peak >= 0)
            state.counters["peak MB"] = static_cast<double>(std::max<int64_t>(peak - m_start, 0)) / 1024.0;
    }

private:
    int64_t m_start = -1;
};

using Work = void (*)(benchmark::State&, int);

void Register(const char* work, Work ours, Work sqlite, int cacheEntries) {
    std::string name = std::string("Record") + work + "-" + std::to_string(cacheEntries);
    auto measured = [](benchmark::State& state, Work run, int entries) {
        PeakMemory peak;
        run(state, entries);
        peak.Report(state);
    };
    benchmark::RegisterBenchmark((name + "/ours").c_str(), measured, ours, cacheEntries)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/sqlite").c_str(), measured, sqlite, cacheEntries)
        ->Unit(benchmark::kMillisecond);
}

const bool registered = [] {
    for (int entries : CacheSizes) {
        Register("BulkInsert", BulkInsert<OurRecords>, BulkInsert<SqliteRecords>, entries);
        Register("CommitEach", CommitEach<OurRecords>, CommitEach<SqliteRecords>, entries);
        Register("FindById", FindById<OurRecords>, FindById<SqliteRecords>, entries);
        Register("FindByName", FindByName<OurRecords>, FindByName<SqliteRecords>, entries);
        Register("Scan", Scan<OurRecords>, Scan<SqliteRecords>, entries);
        Register("Update", Update<OurRecords>, Update<SqliteRecords>, entries);
        Register("Delete", Delete<OurRecords>, Delete<SqliteRecords>, entries);
    }
    return true;
}();

} // namespace
