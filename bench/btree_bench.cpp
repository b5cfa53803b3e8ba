// 100,000 inserts of 8-byte keys into a B-tree index in one update, and
// 100,000 random finds in it, against SQLite doing the same in one
// transaction (512-byte pages, a cache of the size of the blocks an update
// may hold, no syncing) in two forms: a rowid table with a unique index on
// the key ("sqlite", two B-trees, as our index beside its records), and a
// WITHOUT ROWID table whose primary key is the key ("sqlite-norowid", one
// B-tree, as our index alone). ZERVA_BENCH_RECORDS sets another key count.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bench_size.h"
#include "core/memory/byte_order.h"
#include "core/memory/counted_string.h"
#include "data/context/data_session.h"
#include "data/files/block_cache.h"
#include "data/files/data_file.h"
#include "data/files/storage_manager.h"
#include "data/records/data_file_slot.h"
#include "data/records/index_cursor.h"

namespace {

// Runs two workloads, a bulk insert and random lookups, over two index classes that offer the same
// InsertAll and FindAll, so the templates InsertKeys and FindKeys drive either one unchanged. The
// keys come from one fixed seed and are shared by the benchmarks, so both sides insert the same
// keys in the same order. An index object makes a temporary folder when built and removes it when
// destroyed. The key count is read once and kept, so the keys, the final check and the reported
// item counts agree.
int KeyCount() {
    static const int count = BenchRecordCount(100000);
    return count;
}

// The same seed gives the same keys on each run. Duplicates are not filtered out: among 100,000
// draws from 2^63 values one is very unlikely.
std::vector<uint64_t> RandomKeys(unsigned seed) {
    std::mt19937_64 random(seed);
    std::vector<uint64_t> keys(static_cast<size_t>(KeyCount()));
    for (auto& key : keys)
        key = random() >> 1; // positive, for SQLite's signed integers
    return keys;
}

// Callers share this one list by reference; whoever needs another order takes a copy, as FindKeys
// does.
const std::vector<uint64_t>& InsertedKeys() {
    static const std::vector<uint64_t> keys = RandomKeys(1);
    return keys;
}

// Most significant byte first, so comparing the bytes from the left orders keys as their numbers
// do: 1 ends in 00 01, 256 in 01 00, and 1 sorts first.
void KeyBytes(uint64_t value, uint8_t* out) {
    WriteBigEndian32(static_cast<int32_t>(value >> 32), out);
    WriteBigEndian32(static_cast<int32_t>(value), out + 4);
}

// mkdtemp writes the folder's name over the six X's, so the pattern must be a writable array; the
// returned string copies it before the array goes away.
std::string TempFolder() {
    char pattern[] = "/tmp/zerva-bench-XXXXXX";
    return ::mkdtemp(pattern);
}

// One data file with one index of 8-byte keys (a single binary segment).
class OurIndex {
public:
    OurIndex() : m_folder(TempFolder()) {
        ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
        // The variable is set first, so a lookup of the XDG configuration folder from here on
        // lands in the temporary folder and not in the user's own.
        OpenDataEnvironment(m_context);
        m_manager = TheStorageManager();
        String255 folder((m_folder + "/").c_str());
        m_manager->CreateDataFile(m_context, String255("BENCH.DF1"), &folder, 0, false, false, nullptr);
        std::string path = m_folder + "/BENCH.DF1";
        m_manager->OpenDataFile(m_context, m_file, String255(path.c_str()), nullptr, false, false, false,
                                nullptr);
        m_session = std::make_unique<DataSession>(m_manager, m_context, nullptr);
        m_slot = std::make_unique<DataFileSlot>(m_file, 300);
        // The cursor is given the slot as a raw pointer, so the destructor drops the cursor before
        // the slot.
        m_cursor = std::make_unique<IndexCursor>(m_slot.get(), 1000, RecordAddress());
        KeyDescriptor key;
        const uint8_t stored[] = {0, 1, 0, 1, 12, 0, 8, 0, 0, 1};
        key.ReadStored(true, stored, sizeof stored);
        m_cursor->MakeDefinition(key, true, 0);
    }
    // The resets are explicit because members are otherwise destroyed only after this body, when
    // the file and the environment they were built on would already be closed. The folder goes
    // last, once nothing has the file open.
    ~OurIndex() {
        m_cursor.reset();
        m_slot.reset();
        m_session.reset();
        m_manager->CloseDataFile(m_file, false);
        CloseDataEnvironment(m_context);
        std::filesystem::remove_all(m_folder);
    }
    // All keys go in between one BeginUpdate and one EndUpdate, the counterpart of the single
    // transaction on the SQLite side.
    void InsertAll(const std::vector<uint64_t>& keys) {
        m_session->BeginUpdate(true);
        uint8_t key[8];
        RecordAddress address;
        address.segment = 1;
        for (size_t i = 0; i < keys.size(); ++i) {
            KeyBytes(keys[i], key);
            // No records exist behind these addresses; they only have to differ. A hundred go to a
            // block, both parts counted from 1: key 0 gets block 1 offset 1, key 99 block 1 offset
            // 100, key 250 block 3 offset 51.
            address.block = static_cast<int32_t>(i / 100 + 1);
            address.offset = static_cast<int16_t>(i % 100 + 1);
            m_cursor->Insert(m_session.get(), key, address);
        }
        m_session->EndUpdate(true, false, false);
    }
    int FindAll(const std::vector<uint64_t>& keys) {
        int found = 0;
        uint8_t key[8];
        for (uint64_t value : keys) {
            KeyBytes(value, key);
            // Both results start afresh for each key, so an earlier hit cannot be counted again
            // for a key that is missing.
            RecordAddress address;
            bool equal = false;
            m_cursor->FindExact(m_session.get(), key, address, equal, false, false);
            found += equal ? 1 : 0;
        }
        return found;
    }

private:
    std::string m_folder;
    // These three are plain pointers: the file and the context are given back through their close
    // calls in the destructor, and the manager is not deleted here.
    DataContext* m_context = nullptr;
    StorageManager* m_manager = nullptr;
    DataFile* m_file = nullptr;
    std::unique_ptr<DataSession> m_session;
    std::unique_ptr<DataFileSlot> m_slot;
    std::unique_ptr<IndexCursor> m_cursor;
};

// The key table; WithoutRowid picks the one-B-tree form.
template <bool WithoutRowid> class SqliteIndex {
public:
    // The page size comes before CREATE TABLE because SQLite fixes it once the database has
    // content. A negative cache size counts KiB, so -8192 is about 8 MiB, or some 16,000 pages of
    // 512 bytes.
    SqliteIndex() : m_folder(TempFolder()) {
        sqlite3_open((m_folder + "/bench.db").c_str(), &m_db);
        // The cache holds as much as the blocks of one of our updates.
        sqlite3_exec(m_db,
                     WithoutRowid ? "PRAGMA page_size=512; PRAGMA cache_size=-8192; PRAGMA synchronous=OFF;"
                                    "CREATE TABLE t(k INTEGER PRIMARY KEY, r INTEGER) WITHOUT ROWID;"
                                  : "PRAGMA page_size=512; PRAGMA cache_size=-8192; PRAGMA synchronous=OFF;"
                                    "CREATE TABLE t(k INTEGER, r INTEGER); CREATE UNIQUE INDEX tk ON t(k);",
                     nullptr, nullptr, nullptr);
    }
    // sqlite3_close refuses while prepared statements are left, so InsertAll and FindAll each
    // finalize theirs.
    ~SqliteIndex() {
        sqlite3_close(m_db);
        std::filesystem::remove_all(m_folder);
    }
    void InsertAll(const std::vector<uint64_t>& keys) {
        // Without an explicit transaction, each INSERT would commit by itself.
        sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(m_db, "INSERT INTO t VALUES(?, ?)", -1, &insert, nullptr);
        for (size_t i = 0; i < keys.size(); ++i) {
            sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(keys[i]));
            sqlite3_bind_int64(insert, 2, static_cast<sqlite3_int64>(i));
            sqlite3_step(insert);
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    }
    int FindAll(const std::vector<uint64_t>& keys) {
        int found = 0;
        sqlite3_stmt* select = nullptr;
        // With a rowid the lookup goes through the unique index and then to the table for r;
        // without one, r lies beside the key in the same tree.
        sqlite3_prepare_v2(m_db, "SELECT r FROM t WHERE k = ?", -1, &select, nullptr);
        for (uint64_t value : keys) {
            sqlite3_bind_int64(select, 1, static_cast<sqlite3_int64>(value));
            found += sqlite3_step(select) == SQLITE_ROW ? 1 : 0;
            sqlite3_reset(select);
        }
        sqlite3_finalize(select);
        return found;
    }

private:
    std::string m_folder;
    sqlite3* m_db = nullptr;
};

// Each pass needs an empty index, since the same keys are inserted again. Building and removing it
// happen with the clock stopped.
template <typename Index> void InsertKeys(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto index = std::make_unique<Index>();
        state.ResumeTiming();
        index->InsertAll(InsertedKeys());
        state.PauseTiming();
        index.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * KeyCount());
}

// The index is filled once, before the timed loop. The probes are the inserted keys shuffled with
// a seed of their own, so the lookups do not follow the insertion order.
template <typename Index> void FindKeys(benchmark::State& state) {
    Index index;
    index.InsertAll(InsertedKeys());
    std::vector<uint64_t> probes = InsertedKeys();
    std::shuffle(probes.begin(), probes.end(), std::mt19937(2));
    int found = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(found = index.FindAll(probes));
    // Each probe was inserted, so a smaller count means the lookups failed and their time would
    // say nothing.
    if (found != KeyCount())
        state.SkipWithError("not every key was found");
    state.SetItemsProcessed(state.iterations() * KeyCount());
}

void BTreeInsert_ours(benchmark::State& state) {
    InsertKeys<OurIndex>(state);
}
void BTreeInsert_sqlite(benchmark::State& state) {
    InsertKeys<SqliteIndex<false>>(state);
}
void BTreeInsert_sqliteNoRowid(benchmark::State& state) {
    InsertKeys<SqliteIndex<true>>(state);
}
void BTreeFind_ours(benchmark::State& state) {
    FindKeys<OurIndex>(state);
}
void BTreeFind_sqlite(benchmark::State& state) {
    FindKeys<SqliteIndex<false>>(state);
}
void BTreeFind_sqliteNoRowid(benchmark::State& state) {
    FindKeys<SqliteIndex<true>>(state);
}

} // namespace

// The work stands before the slash and the side after it, so a filter such as BTreeFind/ runs all
// sides of one work.
BENCHMARK(BTreeInsert_ours)->Name("BTreeInsert/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BTreeInsert_sqlite)->Name("BTreeInsert/sqlite")->Unit(benchmark::kMillisecond);
BENCHMARK(BTreeInsert_sqliteNoRowid)->Name("BTreeInsert/sqlite-norowid")->Unit(benchmark::kMillisecond);
BENCHMARK(BTreeFind_ours)->Name("BTreeFind/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BTreeFind_sqlite)->Name("BTreeFind/sqlite")->Unit(benchmark::kMillisecond);
BENCHMARK(BTreeFind_sqliteNoRowid)->Name("BTreeFind/sqlite-norowid")->Unit(benchmark::kMillisecond);
