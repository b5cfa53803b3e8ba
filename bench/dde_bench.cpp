// DDE text tables: a list of 100,000 lines by 5 columns written as a text
// table and read back into a list, against the same text built and cut with
// plain strings; and that table requested from another process over DDE,
// against the same bytes over a plain socket pair. Both sides of a text
// conversion count their result (the table's bytes, the cells read back);
// the main prints the conversions' ratios beside their goals.
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/bench_goals.h"
#include "bench/bench_size.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/rows/row_services.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "platform/ipc/dde.h"
#include "shell/dde/dde_data.h"

using namespace platform;

namespace {

// Builds the same cells twice, as a ListObject and as rows of strings, and times turning each into
// a text table and back within one process. For the requests it forks a child that serves the
// string table, over DDE or over a socket pair, while the parent asks for it once per pass. The
// table is built before either fork, so the child inherits it ready made. One client DDE instance
// is shared by the conversions and the requests.
constexpr int16_t Columns = 5;

// A goal of 1.5 is still met by 30 ms of ours against 20 ms of the peer's.
const BenchGoal ListToTextGoal("DdeListToText", 1.5);
const BenchGoal TextToListGoal("DdeTextToList", 1.5);

int32_t Lines() {
    return BenchRecordCount(100000);
}

std::string CellText(int32_t line, int16_t column) {
    return "cell" + std::to_string(line) + "." + std::to_string(column);
}

// The list's definition: five character columns (the row code asks only for
// the count and the types).
void InstallDefinition() {
    // The general set goes in first, so that it cannot overwrite the three replacements below.
    InstallRowOperations();
    DefinitionOperations& d = RowServices().definitions;
    d.fieldCount = [](const RecordDefinition*) -> int16_t { return Columns; };
    d.fieldType = [](const RecordDefinition*, int16_t field, FieldType& out) {
        out = field >= 1 && field <= Columns ? FieldType{TypeCharacter, 0, 40} : FieldType{TypeBinary, 0, 0};
    };
    d.fieldOptions = [](const RecordDefinition*, int16_t) { return 0; };
}

// The definition is only the address of a static int, never a real RecordDefinition. This works
// because the installed functions ignore the pointer; code that reads through it would break. The
// caller owns the list and ends it with ListObject::Destroy.
ListObject* MakeList() {
    static int definition = 0;
    InstallDefinition();
    auto* list = new ListObject();
    int16_t error = 0;
    list->InitListWithDefinition(1, reinterpret_cast<RecordDefinition*>(&definition), true, false, error);
    // SetColumnValue names a column but no line, so the line just added is loaded before its cells
    // are set.
    for (int32_t line = 1; line <= Lines(); ++line) {
        int32_t added = 0;
        list->AddLine(added);
        list->LoadLine(added, true);
        for (int16_t c = 1; c <= Columns; ++c) {
            std::string text = CellText(line, c);
            FullValueCell cell;
            cell.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), SubtypeNotGiven);
            list->SetColumnValue(c, cell, false, false);
        }
    }
    list->LoadLine(-1, false);
    return list;
}

// Lines count from 1 as in the list, the vector from 0, hence line - 1.
std::vector<std::vector<std::string>> MakeRows() {
    std::vector<std::vector<std::string>> rows(static_cast<size_t>(Lines()));
    for (int32_t line = 1; line <= Lines(); ++line)
        for (int16_t c = 1; c <= Columns; ++c)
            rows[static_cast<size_t>(line - 1)].push_back(CellText(line, c));
    return rows;
}

// Tabs stand between cells, CR LF ends a row and one zero byte ends the table, which size()
// counts: the row "a", "b" gives a, tab, b, CR, LF, zero, six bytes. A tab or line break inside a
// cell becomes a blank, since it would otherwise split the cell.
std::string StringTable(const std::vector<std::vector<std::string>>& rows) {
    std::string table;
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) {
            if (c > 0)
                table += '\t';
            for (char ch : row[c])
                table += (ch == '\t' || ch == '\r' || ch == '\n') ? ' ' : ch;
        }
        table += "\r\n";
    }
    table += '\0';
    return table;
}

// Initialized on the first call and reused. The callback answers nothing, as this instance is a
// client only. Should the instance stay 0, the next call tries again.
uint32_t BenchInstance() {
    static uint32_t instance = 0;
    if (instance == 0)
        DdeInitialize(
            &instance,
            [](uint32_t, uint32_t, HCONV, HSZ, HSZ, HDDEDATA, uintptr_t, uintptr_t) -> HDDEDATA {
                return nullptr;
            },
            APPCMD_CLIENTONLY, 0);
    return instance;
}

void ListToText_ours(benchmark::State& state) {
    ListObject* list = MakeList();
    uint32_t size = 0;
    for (auto _ : state) {
        HDDEDATA data = ListToDdeText(*list, nullptr, BenchInstance());
        // A null buffer asks only for the size, so no bytes are copied out.
        size = DdeGetData(data, nullptr, 0, 0);
        DdeFreeDataHandle(data);
    }
    state.counters["bytes"] = size;
    state.counters[BenchResultCounter] = size;
    state.counters["lines"] = list->LineCount();
    state.counters["columns"] = list->ColumnCount();
    ListObject::Destroy(list);
}

// The rows are made before the loop, so only the joining is timed.
void ListToText_string(benchmark::State& state) {
    auto rows = MakeRows();
    size_t size = 0;
    for (auto _ : state) {
        std::string table = StringTable(rows);
        size = table.size();
        benchmark::DoNotOptimize(table.data());
    }
    state.counters["bytes"] = static_cast<double>(size);
    state.counters[BenchResultCounter] = static_cast<double>(size);
}

void TextToList_ours(benchmark::State& state) {
    ListObject* list = MakeList();
    HDDEDATA data = ListToDdeText(*list, nullptr, BenchInstance());
    uint32_t size = 0;
    // The bytes belong to the data handle, so it is freed only after the loop.
    const uint8_t* bytes = DdeAccessData(data, &size);
    double cells = 0;
    for (auto _ : state) {
        FullValueCell value;
        // The length leaves out the last byte, the table's closing zero.
        DdeTextToList(bytes, static_cast<int32_t>(size - 1), list, value);
        auto* read = static_cast<ListObject*>(value.GetList(false));
        benchmark::DoNotOptimize(read);
        // Lines times columns: 100,000 lines of 5 give 500,000 cells. The list is read while
        // value, which handed it out, is still in scope.
        cells = read != nullptr ? static_cast<double>(read->LineCount()) * read->ColumnCount() : 0;
    }
    state.counters[BenchResultCounter] = cells;
    DdeFreeDataHandle(data);
    ListObject::Destroy(list);
}

void TextToList_string(benchmark::State& state) {
    std::string table = StringTable(MakeRows());
    double cells = 0;
    for (auto _ : state) {
        std::vector<std::vector<std::string>> rows;
        size_t at = 0;
        // Leaves out the closing zero byte, so the loop stops right after the last CR LF.
        size_t end = table.size() - 1;
        while (at < end) {
            size_t lineEnd = table.find("\r\n", at);
            if (lineEnd == std::string::npos)
                lineEnd = end;
            std::vector<std::string> row;
            size_t cell = at;
            // The test includes lineEnd so that an empty last cell still counts: in a, tab, CR, LF
            // the line ends at 2, the cell after the tab starts at 2, and an empty string is
            // added.
            while (cell <= lineEnd) {
                size_t tab = table.find('\t', cell);
                // The search may run on into the next line; a tab found there is cut back to this
                // line's end.
                if (tab == std::string::npos || tab > lineEnd)
                    tab = lineEnd;
                row.push_back(table.substr(cell, tab - cell));
                cell = tab + 1;
            }
            rows.push_back(std::move(row));
            at = lineEnd + 2;
        }
        benchmark::DoNotOptimize(rows.data());
        // Starts over in each pass, so the counter reports one pass and not the sum of them.
        cells = 0;
        for (const auto& row : rows)
            cells += static_cast<double>(row.size());
    }
    state.counters[BenchResultCounter] = cells;
}

// ---- Across processes ----

std::string& Table() {
    // A built table has at least its zero byte, so empty means not built yet.
    static std::string table;
    if (table.empty())
        table = StringTable(MakeRows());
    return table;
}

HDDEDATA ServeTable(uint32_t type, uint32_t, HCONV, HSZ, HSZ, HDDEDATA, uintptr_t, uintptr_t);
// Set only in the forked child; the parent's copy stays 0.
uint32_t serverInstance = 0;

// Accepts any conversation and answers any request with the whole table, whatever topic or item is
// named. Its size includes the zero byte that ends CF_TEXT data.
HDDEDATA ServeTable(uint32_t type, uint32_t, HCONV, HSZ, HSZ, HDDEDATA, uintptr_t, uintptr_t) {
    if (type == XTYP_CONNECT)
        return reinterpret_cast<HDDEDATA>(1);
    if (type == XTYP_REQUEST)
        return DdeCreateDataHandle(serverInstance, Table().data(), static_cast<uint32_t>(Table().size()), 0,
                                   nullptr, CF_TEXT, 0);
    return nullptr;
}

void Request_ours(benchmark::State& state) {
    // Built before the fork; otherwise the child would build its own table during the first timed
    // request.
    Table();
    char pattern[] = "/tmp/zerva-bench-dde-XXXXXX";
    std::string folder = ::mkdtemp(pattern);
    // Set before the fork so that client and server see the same runtime folder.
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    int ready[2];
    if (pipe(ready) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        DdeInitialize(&serverInstance, ServeTable, 0, 0);
        HSZ service = DdeCreateStringHandle(serverInstance, "BENCH", CP_WINANSI);
        DdeNameService(serverInstance, service, nullptr, DNS_REGISTER);
        char byte = 'r';
        // Written only after the service name is registered, so the parent does not try to connect
        // too early.
        if (write(ready[1], &byte, 1) != 1)
            _exit(1);
        for (;;)
            DdeServe(-1);
    }
    // With the parent's write end closed, a child that dies before reporting gives end of file
    // here instead of a read that waits forever.
    close(ready[1]);
    char byte = 0;
    bool up = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    uint32_t instance = BenchInstance();
    HSZ service = DdeCreateStringHandle(instance, "BENCH", CP_WINANSI);
    HSZ topic = DdeCreateStringHandle(instance, "Table", CP_WINANSI);
    HSZ item = DdeCreateStringHandle(instance, "L", CP_WINANSI);
    HCONV conversation = up ? DdeConnect(instance, service, topic, nullptr) : nullptr;
    if (conversation == nullptr)
        state.SkipWithError("no conversation");
    for (auto _ : state) {
        if (conversation == nullptr)
            break;
        // A synchronous request: the call returns with the data or after at most 60,000 ms.
        HDDEDATA data =
            DdeClientTransaction(nullptr, 0, conversation, item, CF_TEXT, XTYP_REQUEST, 60000, nullptr);
        benchmark::DoNotOptimize(data);
        DdeFreeDataHandle(data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Table().size()));
    if (conversation)
        DdeDisconnect(conversation);
    // The child serves in an endless loop, so it has to be killed; waitpid then collects it, and
    // its folder can go.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(folder);
    unsetenv("XDG_RUNTIME_DIR");
}

// The exchange is one byte as the request, then the size as eight bytes, then the table. Both ends
// run on one machine, so the size needs no fixed byte order.
void Request_socketpair(benchmark::State& state) {
    const std::string& table = Table();
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    pid_t child = fork();
    if (child == 0) {
        // If the child kept this end open, its read would never see end of file and it would not
        // finish.
        close(ends[0]);
        char byte;
        while (read(ends[1], &byte, 1) == 1) {
            uint64_t size = table.size();
            if (write(ends[1], &size, sizeof size) != sizeof size)
                _exit(1);
            // A stream socket may take only part of the bytes per write, so the rest is sent from
            // where it stopped.
            for (size_t at = 0; at < table.size();) {
                ssize_t sent = write(ends[1], table.data() + at, table.size() - at);
                if (sent <= 0)
                    _exit(1);
                at += static_cast<size_t>(sent);
            }
        }
        _exit(0);
    }
    close(ends[1]);
    std::vector<char> got;
    for (auto _ : state) {
        char byte = 'r';
        if (write(ends[0], &byte, 1) != 1)
            break;
        uint64_t size = 0;
        if (read(ends[0], &size, sizeof size) != sizeof size)
            break;
        // The buffer keeps its memory between passes, so only the first one allocates.
        got.resize(size);
        for (size_t at = 0; at < size;) {
            ssize_t n = read(ends[0], got.data() + at, size - at);
            if (n <= 0)
                break;
            at += static_cast<size_t>(n);
        }
        benchmark::DoNotOptimize(got.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(table.size()));
    // Closing comes before waiting: it ends the child's read loop, and in the other order both
    // processes would wait for each other.
    close(ends[0]);
    waitpid(child, nullptr, 0);
}

} // namespace

// Only the conversions have goals and a result counter; the requests report bytes per second.
BENCHMARK(ListToText_ours)->Name("DdeListToText/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ListToText_string)->Name("DdeListToText/string")->Unit(benchmark::kMillisecond);
BENCHMARK(TextToList_ours)->Name("DdeTextToList/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(TextToList_string)->Name("DdeTextToList/string")->Unit(benchmark::kMillisecond);
BENCHMARK(Request_ours)->Name("DdeRequestTable/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Request_socketpair)->Name("DdeRequestTable/socketpair")->Unit(benchmark::kMillisecond);
