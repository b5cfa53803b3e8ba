// Library files against SQLite: opening a library of classes, and finding
// and loading each class by name with its content read whole. Our side is
// a LibraryFile (its class index and item cache over the data engine); the
// peer is an SQLite table classes(name, type, flags, content BLOB) with an
// index on the name, set up as bench/record_road_bench.cpp sets SQLite up:
// 512-byte pages, a page cache of as many pages as our block cache has
// entries (59), cache_spill at 8 MiB, exclusive locking, the rollback
// journal (DELETE) and synchronous NORMAL.
//
// The library holds 1,000 classes of every type with contents of 100 bytes
// to 20 KB (every 25th a large one); ZERVA_BENCH_RECORDS (the CI smoke run's
// small record count) makes it a twentieth of that count when smaller. Both
// files are made once, before the first measurement; each measurement opens
// them anew.
//
// Names are "LibraryOpen/ours", "LibraryOpen/sqlite", "LibraryLoadByName/..."
// and the main prints the ratios beside their goals. Both sides count their
// result: the type of the first class by name when opening, the bytes of
// all contents read when loading.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bench_goals.h"
#include "bench/bench_paths.h"
#include "bench/bench_size.h"
#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/files/block_cache.h"
#include "data/files/storage_manager.h"
#include "library/store/class_content.h"
#include "library/store/class_store.h"
#include "library/store/library_file.h"
#include "platform/modules/modules.h"

namespace {

const BenchGoal OpenGoal("LibraryOpen", 1.0);
const BenchGoal LoadGoal("LibraryLoadByName", 1.0);

constexpr int DefaultClassCount = 1000;
constexpr int CacheEntries = 59;
constexpr int16_t PayloadColumn = ContentFileClassTable;

int ClassCount() {
    // A twentieth of the record count, at least 10 and at most the default.
    static const int count =
        std::min(DefaultClassCount, std::max(10, BenchRecordCount(DefaultClassCount * 20) / 20));
    return count;
}

std::string NameOf(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "Class%04d", n);
    return name;
}

int32_t TypeOf(int n) {
    return 1 + n % 13;
}

std::vector<uint8_t> PayloadOf(int n) {
    size_t length =
        n % 25 == 0 ? 20480 - static_cast<size_t>(n % 97) * 37 : 100 + static_cast<size_t>(n * 131) % 2000;
    std::vector<uint8_t> bytes(length);
    uint32_t state = 2166136261u ^ static_cast<uint32_t>(n);
    for (auto& byte : bytes) {
        state = state * 16777619u + 0x9E37u;
        byte = static_cast<uint8_t>(state >> 13);
    }
    return bytes;
}

// Data management started for one measurement with a block cache of 59
// entries and the resource library's texts (the class index is named by
// one); stopped again at its end.
class DataEnvironment {
public:
    explicit DataEnvironment(const std::string& folder) {
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        m_previous = ResourceLibrary();
        m_texts = platform::LoadLibrary(BenchResourceLibraryPath().c_str());
        if (m_texts != nullptr)
            SetResourceLibrary(m_texts);
        m_ok = StartDataManagement() == 0 && TheStorageManager()->Cache().Allocate(CacheEntries);
    }
    ~DataEnvironment() {
        StopDataManagement();
        SetResourceLibrary(m_previous);
        if (m_texts != nullptr)
            platform::FreeLibrary(m_texts);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    bool Ok() const { return m_ok && m_texts != nullptr; }

private:
    platform::HMODULE m_texts = nullptr;
    platform::HMODULE m_previous = nullptr;
    bool m_ok = false;
};

int16_t OpenOurs(LibraryFile& library, const std::string& folder, bool create) {
    String255 folderText((folder + "/").c_str());
    return library.Open(nullptr, String255("CLASSES.LBS"), &folderText, 0, false, create, false, true,
                        nullptr);
}

// Both files, made once for the whole run.
struct Files {
    std::string folder;
    bool ok = false;

    Files() {
        char pattern[] = "/tmp/zerva-bench-library-XXXXXX";
        folder = ::mkdtemp(pattern);
        ok = MakeOurs() && MakeSqlite();
    }
    ~Files() { std::filesystem::remove_all(folder); }

    bool MakeOurs() {
        DataEnvironment environment(folder);
        if (!environment.Ok())
            return false;
        auto library = std::make_unique<LibraryFile>();
        if (OpenOurs(*library, folder, true) != 0)
            return false;
        for (int n = 0; n < ClassCount(); ++n) {
            int32_t item = 0;
            if (library->CreateItem(String255(NameOf(n).c_str()), TypeOf(n), item) != 0)
                return false;
            ListObject* row = nullptr;
            if (library->LoadItem(item, row) != 0)
                return false;
            std::vector<uint8_t> payload = PayloadOf(n);
            FullValueCell cell;
            cell.SetData(TypeBinary, payload.data(), static_cast<int32_t>(payload.size()), 0);
            row->SetColumnValue(PayloadColumn, cell, false, false);
            row->MarkColumnChanged(PayloadColumn);
            if (library->SaveItem(item, nullptr) != 0)
                return false;
            library->ReleaseItem(item);
        }
        library->Close();
        return true;
    }

    bool MakeSqlite() {
        sqlite3* db = nullptr;
        if (sqlite3_open((folder + "/classes.db").c_str(), &db) != SQLITE_OK)
            return false;
        bool good =
            sqlite3_exec(db,
                         "PRAGMA page_size=512; PRAGMA journal_mode=DELETE; PRAGMA synchronous=NORMAL;"
                         "CREATE TABLE classes(name TEXT, type INTEGER, flags INTEGER, content BLOB);"
                         "CREATE INDEX classes_name ON classes(name); BEGIN;",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_stmt* insert = nullptr;
        good = good && sqlite3_prepare_v2(db, "INSERT INTO classes VALUES(?, ?, 0, ?)", -1, &insert,
                                          nullptr) == SQLITE_OK;
        for (int n = 0; good && n < ClassCount(); ++n) {
            std::string name = NameOf(n);
            std::vector<uint8_t> payload = PayloadOf(n);
            sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 2, TypeOf(n));
            sqlite3_bind_blob(insert, 3, payload.data(), static_cast<int>(payload.size()), SQLITE_TRANSIENT);
            good = sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        good = good && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return good;
    }
};

Files& TheFiles() {
    static Files files;
    return files;
}

sqlite3* OpenSqlite() {
    sqlite3* db = nullptr;
    if (sqlite3_open((TheFiles().folder + "/classes.db").c_str(), &db) != SQLITE_OK)
        return nullptr;
    std::string setup =
        "PRAGMA cache_size=" + std::to_string(CacheEntries) +
        "; PRAGMA cache_spill=16384; PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=DELETE;"
        "PRAGMA synchronous=NORMAL;";
    sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr);
    return db;
}

void OpenOursBench(benchmark::State& state) {
    if (!TheFiles().ok) {
        state.SkipWithError("files not made");
        return;
    }
    DataEnvironment environment(TheFiles().folder);
    int32_t firstType = 0;
    for (auto _ : state) {
        LibraryFile library;
        if (OpenOurs(library, TheFiles().folder, false) != 0) {
            state.SkipWithError("open failed");
            break;
        }
        int32_t item = 0;
        int32_t type = 0;
        benchmark::DoNotOptimize(library.NextItemByName(item, nullptr, type, true, true));
        firstType = type;
        library.Close();
    }
    state.counters[BenchResultCounter] = firstType;
}

void OpenSqliteBench(benchmark::State& state) {
    if (!TheFiles().ok) {
        state.SkipWithError("files not made");
        return;
    }
    int32_t firstType = 0;
    for (auto _ : state) {
        sqlite3* db = OpenSqlite();
        sqlite3_stmt* first = nullptr;
        sqlite3_prepare_v2(db, "SELECT name, type FROM classes ORDER BY name LIMIT 1", -1, &first, nullptr);
        if (sqlite3_step(first) == SQLITE_ROW)
            firstType = sqlite3_column_int(first, 1);
        sqlite3_finalize(first);
        sqlite3_close(db);
    }
    state.counters[BenchResultCounter] = firstType;
}

void LoadOursBench(benchmark::State& state) {
    if (!TheFiles().ok) {
        state.SkipWithError("files not made");
        return;
    }
    DataEnvironment environment(TheFiles().folder);
    int64_t bytes = 0;
    for (auto _ : state) {
        LibraryFile library;
        if (OpenOurs(library, TheFiles().folder, false) != 0) {
            state.SkipWithError("open failed");
            break;
        }
        for (int n = 0; n < ClassCount(); ++n) {
            int32_t item = 0;
            int32_t type = 0;
            ListObject* row = nullptr;
            if (!library.FindItem(String255(NameOf(n).c_str()), item, type, true, true) ||
                library.LoadItem(item, row) != 0) {
                state.SkipWithError("class not found");
                break;
            }
            FullValueCell cell;
            row->GetColumnValue(PayloadColumn, TypeAsStored, 0, cell, false);
            bytes += cell.DataLength();
            library.ReleaseItem(item);
        }
        library.Close();
    }
    state.SetBytesProcessed(bytes);
    if (state.iterations() > 0)
        state.counters[BenchResultCounter] = static_cast<double>(bytes / state.iterations());
}

void LoadSqliteBench(benchmark::State& state) {
    if (!TheFiles().ok) {
        state.SkipWithError("files not made");
        return;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        sqlite3* db = OpenSqlite();
        sqlite3_stmt* find = nullptr;
        sqlite3_prepare_v2(db, "SELECT type, flags, content FROM classes WHERE name = ?", -1, &find, nullptr);
        for (int n = 0; n < ClassCount(); ++n) {
            std::string name = NameOf(n);
            sqlite3_bind_text(find, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(find) != SQLITE_ROW) {
                state.SkipWithError("class not found");
                break;
            }
            std::vector<uint8_t> content(static_cast<size_t>(sqlite3_column_bytes(find, 2)));
            std::memcpy(content.data(), sqlite3_column_blob(find, 2), content.size());
            bytes += static_cast<int64_t>(content.size());
            sqlite3_reset(find);
        }
        sqlite3_finalize(find);
        sqlite3_close(db);
    }
    state.SetBytesProcessed(bytes);
    if (state.iterations() > 0)
        state.counters[BenchResultCounter] = static_cast<double>(bytes / state.iterations());
}

BENCHMARK(OpenOursBench)->Name("LibraryOpen/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenSqliteBench)->Name("LibraryOpen/sqlite")->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadOursBench)->Name("LibraryLoadByName/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadSqliteBench)->Name("LibraryLoadByName/sqlite")->Unit(benchmark::kMillisecond);

} // namespace
