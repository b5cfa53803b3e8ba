// The query road: the example's library with a start-up method that fills
// its data file and leaves the program waiting, and the example's query
// file ITEMS.QRY beside it (the example's tool makes both); the real program
// started with it on a private Xvfb server and driven by the query road's
// probe as a user drives it (query_road_probe.cpp tells the steps): the
// query opened from the SQL menu, its preview and layout, its page settings
// changed, the query printed to the text file road-query.txt and the window
// closed without saving. The program ends with exit code 0 within two
// minutes and nothing on standard error; the file holds the items the
// query selects, in its order.
#include "main_road_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace main_road;

// The items the start-up method writes: ID n, NAME "Item n", AMOUNT n / 4.
constexpr int ItemCount = 1000;
const std::string QueryRoadStart = "End of parameters\r\n"
                                   "Local variable I (Long integer)\r\n"
                                   "Create data file {road-query}\r\n"
                                   "Set main file {ITEMS}\r\n"
                                   "For I from 1 to " + std::to_string(ItemCount) + " step 1\r\n"
                                   "Prepare for insert\r\n"
                                   "Calculate ITEMS:ID as {I}\r\n"
                                   "Calculate ITEMS:NAME as {con('Item ';I)}\r\n"
                                   "Calculate ITEMS:AMOUNT as {I/4}\r\n"
                                   "Update files\r\n"
                                   "End for\r\n";

struct Row {
    std::string id, name, amount;
    bool operator==(const Row&) const = default;
};
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.id << "|" << row.name << "|" << row.amount;
}

// The rows the query selects, worked out from the data: the items whose
// amount is over 100, by name.
std::vector<Row> ExpectedRows() {
    std::vector<Row> rows;
    for (int n = 1; n <= ItemCount; ++n)
        if (n / 4.0 > 100) {
            char amount[32];
            std::snprintf(amount, sizeof amount, "%.2f", n / 4.0);
            rows.push_back({std::to_string(n), "Item " + std::to_string(n), amount});
        }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
    return rows;
}

// The rows of the printed file, which is in the data interchange form (the
// destination dialog's first form): after DATA each row opens with "-1,0"
// and BOT, then each value is a pair of lines, "0,<number>" and V, or "1,0"
// and the quoted text; EOD ends the rows.
std::vector<Row> PrintedRows(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    std::vector<Row> rows;
    std::vector<std::string> values;
    auto flush = [&] {
        if (values.size() == 3)
            rows.push_back({values[0], values[1], values[2]});
        else if (!values.empty())
            rows.push_back({"?", "?", std::to_string(values.size()) + " values"});
        values.clear();
    };
    auto data = std::find(lines.begin(), lines.end(), "DATA");
    for (size_t n = data == lines.end() ? lines.size() : static_cast<size_t>(data - lines.begin()) + 3;
         n + 1 < lines.size(); n += 2) {
        const std::string& kind = lines[n];
        const std::string& value = lines[n + 1];
        if (kind == "-1,0") {
            flush();
            if (value == "EOD")
                break;
        } else if (kind.rfind("0,", 0) == 0 && value == "V") {
            values.push_back(kind.substr(2));
        } else if (kind == "1,0" && value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            values.push_back(value.substr(1, value.size() - 2));
        } else {
            values.push_back("unreadable " + kind + " " + value);
        }
    }
    return rows;
}

class QueryRoad : public MainRoadTest {};

TEST_F(QueryRoad, UnderXvfb) {
    if (std::string(ZERVA_QUERY_ROAD_PROBE).empty())
        GTEST_SKIP() << "the query road's probe needs X11 with XTest and cairo";
    const std::string name = "QUERY.zv7";
    Outcome made = MakeLibrary(name, QueryRoadStart.c_str(), {}, true);
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    ASSERT_TRUE(fs::exists(Work() / "ITEMS.QRY"));

    if (!ExpectCleanProbeRun(ZERVA_QUERY_ROAD_PROBE, "QUERY"))
        return;
    std::string printed = ReadFile(Work() / "road-query.txt");
    EXPECT_EQ(PrintedRows(printed), ExpectedRows()) << printed.substr(0, 2000);
}

} // namespace
