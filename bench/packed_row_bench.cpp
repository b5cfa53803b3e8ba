// Packing and unpacking a 60-column row, and reading single columns, against
// copying the same packed bytes with memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/rows/row_services.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"

namespace {

// Times packing a row of mixed columns into bytes, unpacking it, and reading one column, each
// beside a memcpy of the same bytes. One static column table describes the rows; callbacks placed
// in the row services answer from it. The shared fixture installs those callbacks, then fills and
// packs one row, and its bytes feed both the reading rows and the memcpy. Shared() therefore has
// to run before a row is initialised over the definition, and the benchmarks that use rows reach
// it first.
constexpr int16_t Columns = 60;

// The definition: a repeating pattern of integer, text, number, date and
// short integer columns.
struct BenchDefinition {
    // Indexed by column number, which starts at 1; slot 0 is not filled in by the constructor.
    FieldType types[Columns + 1];
    BenchDefinition() {
        const int32_t pattern[] = {TypeInteger, TypeCharacter, TypeNumber, TypeDateTime, TypeInteger};
        for (int16_t c = 1; c <= Columns; ++c) {
            // The remainder picks the type: column 1 is text, 2 a number with subtype 2, 3 a date,
            // 4 an integer with subtype 0x20 and 5 (remainder 0) a plain integer. Column 30 also
            // has remainder 0, so the single-column reads meet a plain integer.
            types[c].valueType = pattern[c % 5];
            types[c].subtype = c % 5 == 4 ? 0x20 : (pattern[c % 5] == TypeNumber ? 2 : 0);
        }
    }
};

BenchDefinition& Definition() {
    static BenchDefinition definition;
    return definition;
}

RecordDefinition* DefinitionHandle() {
    // The address serves only as a handle. The callbacks installed below ignore their definition
    // argument and go to Definition() themselves, so they read nothing through the cast pointer.
    return reinterpret_cast<RecordDefinition*>(&Definition());
}

void InstallDefinition() {
    // Comes before the three assignments so that the callbacks set here are the ones left in
    // place.
    InstallRowOperations();
    DefinitionOperations& d = RowServices().definitions;
    d.fieldCount = [](const RecordDefinition*) { return Columns; };
    d.fieldType = [](const RecordDefinition*, int16_t field, FieldType& out) {
        // Column numbers outside 1 to 60, such as 0 or 61, are answered with an empty binary type
        // instead of reading past the table.
        out = field >= 1 && field <= Columns ? Definition().types[field] : FieldType{TypeBinary, 0, 0};
    };
    d.fieldOptions = [](const RecordDefinition*, int16_t) { return 0; };
}

// Gives every column of the row a value of its type.
void FillRow(ListObject& row) {
    DateTime date;
    date.year = 2031;
    date.month = 7;
    date.day = 15;
    date.hasDate = 1;
    static const std::string text = "a text of some twenty";
    for (int16_t c = 1; c <= Columns; ++c) {
        ValueCell* cell = row.ColumnCell(c, true);
        switch (Definition().types[c].valueType) {
        case TypeCharacter:
            cell->SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
            break;
        case TypeNumber:
            cell->SetNumber(c * 1.25, 2);
            break;
        case TypeDateTime:
            cell->SetDateTime(date, 4);
            break;
        default:
            // Takes both kinds of integer column; column 4 gets 4000 and column 30 gets 30000.
            cell->SetInteger(c * 1000);
            break;
        }
    }
}

struct Fixture {
    ListObject row;
    std::vector<uint8_t> packed;
    Fixture() {
        // Has to precede the row's initialisation, since the handle carries no column data of its
        // own and the callbacks supply it.
        InstallDefinition();
        int16_t error = 0;
        row.InitRowWithDefinition(DefinitionHandle(), false, false, error);
        FillRow(row);
        row.PackRow(false, false);
        // Copies the bytes out, so the vector owns them independently of the row's own buffer.
        packed.assign(row.RowData(), row.RowData() + row.RowDataLength());
    }
};

// Built at the first call and kept for the process, so the callbacks are installed and the row
// packed once, whichever benchmark runs first.
Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// A row over the definition whose data are a copy of the packed bytes that
// it only looks at, as a list line loaded for reading.
struct ReadingRow {
    ListObject row;
    MemoryBlock source;
    int32_t length = 0;
    ReadingRow() {
        // Besides giving the bytes, this call makes sure the callbacks are installed before the
        // row below is initialised.
        const std::vector<uint8_t>& packed = Shared().packed;
        int16_t error = 0;
        row.InitRowWithDefinition(DefinitionHandle(), false, false, error);
        length = static_cast<int32_t>(packed.size());
        source.Resize(length);
        std::memcpy(source.Data(), packed.data(), packed.size());
        // The row is given the block's header and not a copy made here, so source has to stay in
        // place while the row is read.
        row.SetRowData({source.Header(), 0}, length, false);
    }
};

// Baseline for all four row benchmarks. It copies the whole packed row even where its partner
// reads one column. The destination is allocated before the loop, and ClobberMemory makes the
// compiler treat the copied bytes as used, so the copy cannot be dropped.
void CopyPacked(benchmark::State& state) {
    const std::vector<uint8_t>& packed = Shared().packed;
    std::vector<uint8_t> destination(packed.size());
    for (auto _ : state) {
        std::memcpy(destination.data(), packed.data(), packed.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(packed.size()));
}

void PackOurs(benchmark::State& state) {
    // Needed before the row is initialised, because it installs the callbacks; its packed length
    // later gives the byte count.
    Fixture& fixture = Shared();
    ListObject row;
    int16_t error = 0;
    row.InitRowWithDefinition(DefinitionHandle(), false, false, error);
    for (auto _ : state) {
        row.SetRowPresent(false);
        // Setting the sixty values again is part of each measured round, so the time covers
        // filling as well as packing.
        FillRow(row);
        benchmark::DoNotOptimize(row.PackRow(false, false));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fixture.packed.size()));
}

void UnpackOurs(benchmark::State& state) {
    ReadingRow reading;
    FullValueCell value;
    for (auto _ : state) {
        reading.row.SetRowData({reading.source.Header(), 0}, reading.length, false);
        reading.row.SetRowPresent(true);
        for (int16_t c = 1; c <= Columns; ++c) {
            // One value cell is reused for all sixty columns, so it takes text, numbers, dates and
            // integers in turn.
            reading.row.GetColumnValue(c, TypeAsStored, 0, value, true);
            benchmark::DoNotOptimize(value.DataLength());
        }
    }
    state.SetBytesProcessed(state.iterations() * reading.length);
}

// One column near the middle of a row just made present: its offsets are
// walked and its entry decoded, nothing else.
void ReadColumnOurs(benchmark::State& state) {
    ReadingRow reading;
    for (auto _ : state) {
        reading.row.SetRowPresent(true);
        benchmark::DoNotOptimize(reading.row.GetColumnInteger(30));
    }
    // Counts the full packed length though one column is read, so the rate compares rows handled
    // per second with the memcpy on the same scale.
    state.SetBytesProcessed(state.iterations() * reading.length);
}

// The same straight from the packed entry, as the index and sort readers do.
void ReadEntryOurs(benchmark::State& state) {
    ReadingRow reading;
    for (auto _ : state) {
        reading.row.SetRowPresent(true);
        benchmark::DoNotOptimize(reading.row.GetColumnAsInteger(30));
    }
    state.SetBytesProcessed(state.iterations() * reading.length);
}

} // namespace

BENCHMARK(PackOurs)->Name("PackRow60/ours");
BENCHMARK(CopyPacked)->Name("PackRow60/memcpy");
BENCHMARK(UnpackOurs)->Name("UnpackRow60/ours");
BENCHMARK(CopyPacked)->Name("UnpackRow60/memcpy");
BENCHMARK(ReadColumnOurs)->Name("ReadColumn/ours");
BENCHMARK(CopyPacked)->Name("ReadColumn/memcpy");
BENCHMARK(ReadEntryOurs)->Name("ReadEntry/ours");
BENCHMARK(CopyPacked)->Name("ReadEntry/memcpy");
