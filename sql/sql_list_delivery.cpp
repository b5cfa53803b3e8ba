#include "sql/sql_list_delivery.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/core_errors.h"
#include "core/lists/list_handle.h"
#include "core/rows/list_object.h"
#include "core/text/character_table.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "sql/sql_character_tables.h"
#include "sql/sql_column_set.h"
#include "sql/sql_column_value.h"
#include "sql/sql_sessions.h"

namespace {

// What a run of rows is delivered with: the target list, the columns
// taken of each row and how their texts are translated.
struct RunTarget {
    SqlSession& session;
    SqlColumnSet& set;
    ListObject& list;
    int32_t columns; // of each row: the list's, or the result's when it has fewer
    bool whole;      // the row has a value for every column of the list
    bool translate;  // texts go into the stored characters
    const CharacterTable* incoming;
    FullValueCell* cells;
};

void EnsureLineCells(SqlSession& session, int32_t columns) {
    if (session.lineCellCount < columns) {
        session.lineCells = std::make_unique<FullValueCell[]>(static_cast<size_t>(columns));
        session.lineCellCount = columns;
    }
}

// The value of the column at the row into its line cell, translated as
// the run asks.
int16_t ReadCell(RunTarget& run, int32_t index, int32_t row) {
    FullValueCell& cell = run.cells[index];
    int16_t error =
        SqlColumnToValueCell(run.set.columns[index], cell, nullptr, run.session, row,
                             run.session.trimFetchedTexts, static_cast<int16_t>(index + 1), nullptr);
    if (error != 0)
        return error;
    if (run.incoming != nullptr)
        TranslateSqlIncomingValue(run.session, cell);
    if (run.translate)
        WindowsToStoredTable().TranslateValue(cell);
    return 0;
}

// The next line of the list, added when the list has no such line yet:
// 0, or 1109 when it cannot grow.
int16_t NextLine(RunTarget& run, int32_t& line) {
    line = ++SqlSessions().targetLine;
    ListObject& list = run.list;
    if (list.LineCount() < line && (list.SetLineCount(line) != 0 || list.LineCount() < line))
        return static_cast<int16_t>(ErrorOutOfMemory);
    return 0;
}

// The line stored from the line cells of the columns read (those of
// inCell, or every column not skipped): packed once when the row has every
// column, else cell by cell.
void StoreLineOfCells(RunTarget& run, int32_t line, int32_t row, int32_t read, bool whole,
                      const uint8_t* inCell) {
    ListObject& list = run.list;
    const int32_t* lengths = static_cast<int32_t>(run.session.lineFieldLengths.size()) == list.ColumnCount()
                                 ? run.session.lineFieldLengths.data()
                                 : nullptr;
    if (whole && list.SetPackedLineValues(line, static_cast<int16_t>(read), run.cells, lengths))
        return;
    for (int32_t i = 0; i < read; ++i)
        if (inCell != nullptr ? inCell[i] != 0 : !IsSqlColumnSkipped(run.set.columns[i], row)) {
            list.SetCellValue(line, static_cast<int16_t>(i + 1), run.cells[i], false);
            // The column's cell took what the line cell held, which goes
            // with the line: the line cell lets go of it before the next
            // row.
            run.cells[i].SetEmpty();
        }
}

// One row into the next line, cell by cell: the columns the list has are
// read into the line cells first, then the line is packed once from them
// when it can be (every column of the list delivered), else stored cell
// by cell.
int16_t DeliverRowByCells(RunTarget& run, int32_t row) {
    int32_t line = 0;
    if (int16_t error = NextLine(run, line); error != 0 || run.columns <= 0)
        return error;
    bool whole = run.whole;
    int16_t error = 0;
    int32_t read = 0;
    for (; read < run.columns; ++read) {
        if (IsSqlColumnSkipped(run.set.columns[read], row)) {
            whole = false;
            continue;
        }
        error = ReadCell(run, read, row);
        if (error != 0)
            break;
    }
    StoreLineOfCells(run, line, row, read, error == 0 && whole, nullptr);
    return error;
}

// The text of a module text column at the row as SqlColumnToValueCell
// makes it, when it is an ordinary text of at least one character: its
// bytes where they lie, or translated in the column's room. False for any
// other value (a null, a long value, an empty text).
bool DirectText(RunTarget& run, SqlListDelivery& delivery, int32_t index, int32_t row, const uint8_t*& bytes,
                int32_t& count) {
    const SqlColumn& column = run.set.columns[index];
    const int16_t indicator = column.indicators != nullptr ? column.indicators[row] : 0;
    if (indicator == -1 || indicator == -2 || column.data == nullptr ||
        (column.longLengths != nullptr && column.longLengths[row] >= 1))
        return false;
    const int32_t length = column.lengths != nullptr ? column.lengths[row] : 0;
    const int32_t width = std::max(column.width, 0);
    count = std::clamp(length, 0, width);
    if (length == 0 || count == 0)
        return false;
    const uint8_t* data = column.data + static_cast<size_t>(row) * static_cast<size_t>(width);
    if (run.session.trimFetchedTexts)
        while (count > 0 && data[count - 1] == ' ')
            --count;
    if (count == 0)
        return false;
    bytes = data;
    const bool incoming = run.incoming != nullptr && run.incoming->IsActive();
    const bool stored = run.translate && WindowsToStoredTable().IsActive();
    if (!incoming && !stored)
        return true;
    std::vector<uint8_t>& room = delivery.translated[static_cast<size_t>(index)];
    room.assign(data, data + count);
    if (incoming)
        run.incoming->TranslateBytes(room.data(), count);
    if (stored)
        WindowsToStoredTable().TranslateBytes(room.data(), count);
    bytes = room.data();
    return true;
}

// One row packed into a line behind the list's last line. A row the
// appender does not take whole (a column not delivered, a value it does
// not pack, a column in error) is stored cell by cell from the columns
// read, its texts read into their cells first.
int16_t AppendRow(RunTarget& run, SqlListDelivery& delivery, int32_t row) {
    PackedLineAppender& appender = delivery.appender;
    uint8_t* inCell = delivery.inCell.data();
    appender.BeginLine();
    bool appending = true;
    bool whole = true;
    int16_t error = 0;
    int32_t read = 0;
    for (; read < run.columns; ++read) {
        inCell[read] = 0;
        if (IsSqlColumnSkipped(run.set.columns[read], row)) {
            appending = false;
            whole = false;
            continue;
        }
        if (appending && delivery.directFigure[static_cast<size_t>(read)] != 0) {
            ValueCell& figure = delivery.figures[read];
            if (SqlColumnFigure(run.set.columns[read], row, figure)) {
                if (appender.PutFigure(figure) || appender.PutValue(figure))
                    continue;
                appending = false;
            }
        }
        if (appending && delivery.directText[static_cast<size_t>(read)] != 0) {
            const uint8_t* bytes = nullptr;
            int32_t count = 0;
            if (DirectText(run, delivery, read, row, bytes, count)) {
                if (appender.PutText(bytes, count))
                    continue;
                appending = false;
            }
        }
        error = ReadCell(run, read, row);
        if (error != 0)
            break;
        inCell[read] = 1;
        if (appending && !appender.PutValue(run.cells[read]))
            appending = false;
    }
    if (error == 0 && appending) {
        if (appender.EndLine() == 0) {
            ++SqlSessions().targetLine;
            return 0;
        }
    }
    appender.DropLine();
    // The texts and figures put from the module's bytes go into their
    // cells: read again, they are what they were.
    for (int32_t i = 0; i < read; ++i)
        if (inCell[i] == 0 && !IsSqlColumnSkipped(run.set.columns[i], row)) {
            if (int16_t failed = ReadCell(run, i, row); failed != 0)
                return failed;
            inCell[i] = 1;
        }
    int32_t line = 0;
    if (int16_t grown = NextLine(run, line); grown != 0)
        return grown;
    StoreLineOfCells(run, line, row, read, error == 0 && whole, inCell);
    return error;
}

// Opens the appender for the run's rows: the list takes lines so, every
// column of it comes from the row, and the next row goes behind its last
// line. The module's text columns into character columns go as bytes.
bool OpenAppender(RunTarget& run, SqlListDelivery& delivery, int32_t rows) {
    const int32_t listColumns = run.list.ColumnCount();
    if (run.columns <= 0 || run.columns != listColumns || SqlSessions().targetLine != run.list.LineCount())
        return false;
    const std::vector<int32_t>& lengths = run.session.lineFieldLengths;
    if (!delivery.appender.Open(run.list, static_cast<int32_t>(lengths.size()) == listColumns ? lengths.data()
                                                                                              : nullptr))
        return false;
    if (delivery.appender.Reserve(rows) != 0) {
        delivery.appender.Close();
        return false;
    }
    const auto columns = static_cast<size_t>(run.columns);
    delivery.directText.assign(columns, 0);
    delivery.inCell.assign(columns, 0);
    if (delivery.translated.size() < columns)
        delivery.translated.resize(columns);
    delivery.directFigure.assign(columns, 0);
    if (delivery.figureCount < run.columns) {
        delivery.figures = std::make_unique<ValueCell[]>(columns);
        delivery.figureCount = run.columns;
    }
    for (int32_t i = 0; i < run.columns; ++i) {
        const int32_t type = delivery.appender.ColumnType(static_cast<int16_t>(i + 1));
        const int16_t code = run.set.columns[i].moduleType;
        delivery.directText[static_cast<size_t>(i)] = code == SqlTypeCharacters && type == TypeCharacter;
        delivery.directFigure[static_cast<size_t>(i)] =
            (type == TypeNumber || type == TypeInteger) &&
            (code == SqlTypeInt16 || code == SqlTypeInt32 || code == SqlTypeUnsignedByte ||
             code == SqlTypeSignedByte || code == SqlTypeFloat || code == SqlTypeDouble ||
             code == SqlTypeNumber);
    }
    return true;
}

// The run of rows into the registry's target list, its line cells made
// ready; none without a target list or a result.
std::optional<RunTarget> MakeRunTarget(SqlSession& session) {
    SqlSessionRegistry& registry = SqlSessions();
    ListObject* list = registry.targetList != nullptr ? registry.targetList->List() : nullptr;
    if (list == nullptr || session.resultSet == nullptr)
        return std::nullopt;
    SqlColumnSet& set = *session.resultSet;
    const int16_t listColumns = list->ColumnCount();
    const int32_t columns = std::min<int32_t>(listColumns, set.columnCount);
    EnsureLineCells(session, columns);
    // Text lines take their text untranslated, as SetCellValue leaves it.
    return RunTarget{session,
                     set,
                     *list,
                     columns,
                     columns == listColumns,
                     registry.targetTranslate && list->StorageKind() != 2,
                     session.incomingTable.get(),
                     session.lineCells.get()};
}

} // namespace

SqlListDelivery::SqlListDelivery() = default;
SqlListDelivery::~SqlListDelivery() = default;

int16_t DeliverSqlListRows(SqlSession& session, int32_t first, int32_t count, int32_t& delivered) {
    delivered = 0;
    std::optional<RunTarget> target = MakeRunTarget(session);
    if (!target)
        return -1;
    RunTarget& run = *target;
    if (!session.listDelivery)
        session.listDelivery = std::make_unique<SqlListDelivery>();
    SqlListDelivery& delivery = *session.listDelivery;
    bool appending = OpenAppender(run, delivery, count);
    for (int32_t n = 0; n < count; ++n) {
        const int32_t row = first + n;
        int16_t error = appending ? AppendRow(run, delivery, row) : DeliverRowByCells(run, row);
        if (error != 0) {
            delivery.appender.Close();
            return error;
        }
        ++delivered;
        // A list's first line sets up its line storage; the lines after
        // it are appended.
        if (!appending && n + 1 < count)
            appending = OpenAppender(run, delivery, count - n - 1);
    }
    delivery.appender.Close();
    return 0;
}

int16_t DeliverSqlListRow(SqlSession& session, int32_t row) {
    std::optional<RunTarget> target = MakeRunTarget(session);
    if (!target)
        return -1;
    return DeliverRowByCells(*target, row);
}
