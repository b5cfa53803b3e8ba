/*
 * Runs an SQL statement through the access module and hands the rows to the target of the fetch
 * mode. ExecuteAndBindSqlStatement builds and prepares the text, fills the bind set and executes;
 * a fetch then describes the result once, asks for a batch when the buffered rows are used up, and
 * delivers from the buffer. The session's flags sendStatement, rebuildBinds and describeResult
 * decide which of these steps are repeated, and ResetSqlStatement sets them all again.
 * PrepareSqlFetchTarget has to choose the mode before rows are fetched, since both the batch size
 * and the delivery depend on it.
 */
#include "sql/sql_statement_execution.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/core_errors.h"
#include "core/lists/list_handle.h"
#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/text/character_table.h"
#include "core/text/date_time.h"
#include "core/text/resource_text.h"
#include "core/values/date_format.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "library/manage/open_libraries.h"
#include "sql/sql_bind_text.h"
#include "sql/sql_character_tables.h"
#include "sql/sql_class_definition.h"
#include "sql/sql_column_set.h"
#include "sql/sql_column_value.h"
#include "sql/sql_connection.h"
#include "sql/sql_list_delivery.h"
#include "sql/sql_sessions.h"
#include "sql/sql_statement_text.h"
#include "sql/sql_text_pieces.h"
#include "sql/sql_type_table.h"

namespace {

// The type that asks a value as it is stored.
constexpr int32_t TypeAsItComes = 127;

// With a connection the result goes through that connection's SetResultCode; without one the
// static conversion yields the error alone.
int16_t Mapped(SqlSession& session, int16_t result) {
    int16_t error = 0;
    if (session.connection != nullptr)
        session.connection->SetResultCode(result, error);
    else
        SqlConnection::ResultCodeOf(result, error);
    return error;
}

// The bytes at offsets 3 and 4 are not tested, so any value there still makes a marker. The length
// test comes first and keeps the reads inside the text.
bool IsMarkerAt(const std::string& text, size_t at) {
    return at + SqlBindMarkerSize <= text.size() && text[at] == '@' && text[at + 1] == '[' &&
           static_cast<uint8_t>(text[at + 2]) == SqlBindMarkerByte && text[at + 5] == ']';
}

// The subtype under which a bind variable's type is looked up.
int16_t TableSubtype(const SqlBindVariable& variable) {
    // Binary values are looked up without a subtype and date-times with their whole one; other
    // types keep just the SqlIntegerSubtype bits, so subtypes that differ elsewhere share a table
    // entry.
    if (variable.type == SqlValueBinary)
        return 0;
    if (variable.type == SqlValueDateTime)
        return variable.subtype;
    return static_cast<int16_t>(variable.subtype & SqlIntegerSubtype);
}

// The literal of the bind variable's current value.
std::string LiteralOf(SqlSession& session, VariableReference& reference, const SqlBindVariable& variable,
                      const SqlTypeTable& table) {
    auto type = static_cast<uint8_t>(variable.type);
    int16_t subtype = TableSubtype(variable);
    FullValueCell value;
    // Read as stored, so that a null is recognised before any conversion to text and a date-time
    // keeps its own subtype.
    GetVariableValue(reference, TypeAsItComes, SubtypeNotGiven, value, false);
    // The null text goes out bare, without the prefix and suffix of the type.
    if (value.IsNull())
        return SqlModuleText(session, SqlTextNull);
    std::string prefix = table.LiteralPrefix(type, subtype);
    std::string suffix = table.LiteralSuffix(type, subtype);
    std::string format = table.TypeText(type, subtype);
    std::string text;
    // For a date-time the table's type text serves as the date pattern. When it is empty, the
    // value takes the character conversion below like other types.
    if (variable.type == TypeDateTime && !format.empty()) {
        DateTime date;
        bool ok = true;
        value.GetDateTime(date, value.Subtype(), ok);
        String255 pattern, formatted;
        pattern.SetBytes(format.data(), static_cast<int32_t>(format.size()));
        ConvertDateFormatWords(pattern, false);
        FormatDateTime(date, pattern, formatted);
        text.assign(reinterpret_cast<const char*>(formatted.Text()), formatted.Length());
    } else {
        FullValueCell character;
        GetVariableValue(reference, TypeCharacter, 0, character, true);
        text = SqlCellText(character);
    }
    std::string literal = prefix;
    // A character equal to the first byte of the prefix is preceded by the prefix once more, so it
    // does not end the literal: with a single quote as prefix and suffix, O'Brien becomes
    // 'O''Brien'. Other types are copied unchanged.
    if (!prefix.empty() && variable.type == TypeCharacter) {
        for (char c : text) {
            if (c == prefix[0])
                literal += prefix;
            literal += c;
        }
    } else {
        literal += text;
    }
    return literal + suffix;
}

// Frees the buffers the program laid out for the result.
void FreeFetchBuffers(SqlSession& session) {
    session.fetchBuffers.clear();
}

uint8_t* AddFetchBuffer(SqlSession& session, size_t size) {
    // At least one byte is allocated, so a zero size still gives a usable pointer, and the
    // trailing parentheses fill the buffer with zeros. The session owns it; the address stays good
    // while the vector grows, because only the owning pointers move.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[std::max<size_t>(size, 1)]());
    if (!buffer)
        return nullptr;
    session.fetchBuffers.push_back(std::move(buffer));
    return session.fetchBuffers.back().get();
}

// The type a fetched column takes for the variable of its slot.
SqlValueTarget SlotTarget(const SqlSession& session, int32_t slot) {
    // The slot counts from 0 here, while slotVariables and the column numbers count from 1.
    SqlValueTarget target;
    const SqlColumnSlot& entry = session.columnSlots->slots[slot];
    target.type = entry.valueType;
    target.subtype = static_cast<uint8_t>(entry.subtype);
    return target;
}

// Hands one row of the result to the target of the fetch mode.
int16_t DeliverRow(SqlSession& session, int32_t row) {
    // List modes have their own delivery for the whole row; the loop below serves the other modes
    // column by column.
    if (session.fetchMode == SqlFetchList || session.fetchMode == SqlFetchResultList)
        return DeliverSqlListRow(session, row);
    SqlColumnSet& set = *session.resultSet;
    SqlSessionRegistry& registry = SqlSessions();
    FullValueCell cell;
    for (int32_t i = 1; i <= set.columnCount; ++i) {
        SqlColumn& column = set.columns[i - 1];
        // A skipped column leaves its variable, cell or text untouched and the next column keeps
        // its own number.
        if (IsSqlColumnSkipped(column, row))
            continue;
        switch (session.fetchMode) {
        case SqlFetchVariables: {
            // Columns beyond the bound slots are dropped without an error: with 3 slots, a row of
            // 5 columns fills 3 variables and succeeds.
            if (session.columnSlots->count < i)
                return 0;
            VariableReference reference;
            reference.Reset();
            if (!session.slotVariables.Get(i, reference))
                continue;
            SqlValueTarget target = SlotTarget(session, i - 1);
            int16_t error = SqlColumnToValueCell(column, cell, &target, session, row,
                                                 session.trimFetchedTexts, static_cast<int16_t>(i), nullptr);
            TranslateSqlIncomingValue(session, cell);
            if (error == 0) {
                if (DataSession* data = CurrentDataSession())
                    data->SetValue(reference, cell);
            }
            // The reference is released before the error is looked at, so both ways out leave it
            // cleared.
            reference.Clear();
            if (error != 0)
                return error;
            break;
        }
        case SqlFetchFile: {
            // Each value as display text and a tab.
            int16_t error = SqlColumnToValueCell(column, cell, nullptr, session, row,
                                                 session.trimFetchedTexts, static_cast<int16_t>(i), nullptr);
            if (error != 0)
                return error;
            TranslateSqlIncomingValue(session, cell);
            String255 text;
            cell.FormatText(text, false);
            // The tab follows the last value of the row too. A failed write ends the row with -1.
            if (session.fetchFile.Append(text.Text(), text.Length()) != 0 ||
                session.fetchFile.Append("\t", 1) != 0)
                return -1;
            break;
        }
        case SqlFetchClass: {
            // Each row describes one field; its columns are the items.
            SqlClassTarget* target = registry.targetClass;
            RecordDefinition* definition = target != nullptr ? target->Definition() : nullptr;
            if (definition == nullptr)
                return -1;
            int16_t error = SqlColumnToValueCell(column, cell, nullptr, session, row,
                                                 session.trimFetchedTexts, static_cast<int16_t>(i), nullptr);
            if (error != 0)
                return error;
            TranslateSqlIncomingValue(session, cell);
            String255 text;
            cell.FormatText(text, false);
            // The row number is the field number: rowsFetched rises only after a row is delivered,
            // so with 2 rows done this one describes field 3.
            error = SetSqlColumnDescription(
                *definition, target->naming, session.rowsFetched + 1, static_cast<int16_t>(i),
                std::string(reinterpret_cast<const char*>(text.Text()), text.Length()));
            if (error != 0)
                return error;
            break;
        }
        case SqlFetchRowCells: {
            // Values go straight into the session's cells without the local one; a result wider
            // than the row of cells ends here with success.
            if (static_cast<int32_t>(session.rowCells.size()) < i)
                return 0;
            int16_t error = SqlColumnToValueCell(column, *session.rowCells[i - 1], nullptr, session, row,
                                                 session.trimFetchedTexts, static_cast<int16_t>(i), nullptr);
            if (error != 0)
                return error;
            TranslateSqlIncomingValue(session, *session.rowCells[i - 1]);
            break;
        }
        default:
            return 0;
        }
    }
    return 0;
}

// The rows request 5 asks for in the session's fetch mode.
int32_t RowsWanted(const SqlSession& session) {
    // For lists the answer is the room left: a list limited to 100 lines that holds 40 asks for
    // 60, and a full one for 0. A class fetch counts down from its limit, and variables and row
    // cells take one row at a time.
    switch (session.fetchMode) {
    case SqlFetchFile:
        return SqlFetchAllRows;
    case SqlFetchList:
    case SqlFetchResultList: {
        ListHandle* list = SqlSessions().targetList;
        if (list == nullptr || !list->IsValid())
            return 0;
        return std::max(list->MaximumLineCount() - list->LineCount(), 0);
    }
    case SqlFetchClass:
        return std::max(SqlClassFetchLimit - session.rowsFetched, 0);
    default:
        return 1;
    }
}

} // namespace

// The result set belongs to the module, so its pointer is only forgotten, while the buffers its
// columns may point into are freed. Column slots and their variables are kept; ClearSqlColumnSlots
// empties those.
void ResetSqlStatement(SqlSession& session) {
    session.bindSet.reset();
    session.hasBindSet = false;
    session.sendStatement = true;
    session.describeResult = true;
    session.rebuildBinds = true;
    session.literalSubstituted = false;
    session.statement.clear();
    session.binds.Clear();
    FreeFetchBuffers(session);
    session.resultSet = nullptr;
}

void ReplaceControlCharacters(std::string& text) {
    for (size_t i = 0; i < text.size();) {
        // A bind marker is stepped over whole, because bytes inside it may lie below 32 and a
        // blank written there could spoil it.
        if (IsMarkerAt(text, i)) {
            i += SqlBindMarkerSize;
            continue;
        }
        // Each control byte becomes one blank, so tabs and line ends go but the length stays. The
        // unsigned cast keeps bytes from 128 up from counting as negative.
        if (static_cast<uint8_t>(text[i]) < 32)
            text[i] = ' ';
        ++i;
    }
}

int16_t BuildSqlStatementText(SqlSession& session, std::string& out) {
    const std::string& text = session.statement;
    out.clear();
    if (session.connection == nullptr) {
        out = text;
        return 0;
    }
    const SqlTypeTable& table = session.connection->typeTable;
    // Three positions are kept: copied is the end of the source text already in out, scan is where
    // the next search starts, and skip counts placeholders that must stay and have not been passed
    // yet.
    size_t copied = 0;
    size_t scan = 0;
    int32_t skip = 0;
    for (int32_t n = 1; n <= session.binds.Count(); ++n) {
        VariableReference reference;
        reference.Reset();
        session.binds.Get(n, reference);
        SqlBindVariable variable = SqlBindVariableOf(reference);
        auto type = static_cast<uint8_t>(variable.type);
        int16_t subtype = TableSubtype(variable);
        // Index 0 means the type table has no entry for the variable, so it can neither be bound
        // nor written as a literal.
        if (table.IndexOf(type, SqlTypeTable::NormalisedSubtype(type, subtype)) == 0) {
            reference.Clear();
            return ErrorSqlBindLengthMissing;
        }
        // A variable the module can bind keeps its placeholder; it is only counted, so that the
        // next literal passes over it.
        if (!table.NeedsLiteral(type, subtype)) {
            ++skip;
            reference.Clear();
            continue;
        }
        std::string marker = SqlBindPlaceholder(session, n);
        while (!marker.empty()) {
            // The search runs over the source text and not over out, so a placeholder inside a
            // literal already written is never found. With "a=? and b=?" and only the second
            // variable as a literal, skip is 1: the "?" at 2 is passed, the one at 10 is replaced.
            size_t at = text.find(marker, scan);
            if (at == std::string::npos)
                break;
            scan = at + marker.size();
            if (skip > 0) {
                --skip;
                continue;
            }
            out.append(text, copied, at - copied);
            // The mark keeps the variable out of the bind set: CountUnmarked and FillSqlBindSet
            // leave it out.
            session.binds.Mark(n);
            out += LiteralOf(session, reference, variable, table);
            copied = scan;
            session.literalSubstituted = true;
            break;
        }
        reference.Clear();
    }
    out.append(text, copied, std::string::npos);
    return 0;
}

int16_t ExecuteSqlStatement(SqlSession& session) {
    SqlConnection* connection = session.connection;
    if (connection == nullptr || !connection->started)
        return Mapped(session, -1);
    if (connection->module == nullptr || connection->module->interfaceVersion < SqlModuleInterfaceVersion)
        return ErrorSqlInterfaceTooOld;
    // The statement is already prepared and holds no literal, so the module can execute it again
    // as it stands.
    if (!session.sendStatement)
        return 0;
    session.literalSubstituted = false;
    ReplaceControlCharacters(session.statement);
    std::string text;
    if (int16_t error = BuildSqlStatementText(session, text); error != 0)
        return error;
    // Only the built copy is translated. The session's statement stays in the program's
    // characters, so a later build starts from the same text.
    TranslateSqlOutgoingText(session, text);
    // The record points into the local text, which lives only until this function returns.
    SqlPrepareRecord record{text.c_str(), static_cast<int32_t>(text.size()), 0, session.columnSlots.get()};
    int16_t result = connection->CallModule(SqlRequestPrepare, reinterpret_cast<SqlWord>(&record));
    // A text with literals carries the values of this run, so it must be built and sent again next
    // time; with placeholders alone the prepared text serves further runs.
    session.sendStatement = session.literalSubstituted;
    return result != 0 ? Mapped(session, result) : 0;
}

int16_t ExecuteAndBindSqlStatement(SqlSession& session) {
    // Preparing comes first because building the text marks the variables written as literals, and
    // the count of unmarked ones below depends on that.
    if (int16_t error = ExecuteSqlStatement(session); error != 0)
        return error;
    if (session.rebuildBinds) {
        session.bindSet.reset();
        // One column is made for each variable left to bind: 3 variables with one written as a
        // literal give 2 columns, and with none left the module gets 0 in place of a set.
        int32_t count = session.binds.CountUnmarked();
        session.hasBindSet = false;
        if (count > 0) {
            auto set = std::make_unique<SqlColumnSetStore>();
            // The limit is tested before the count is narrowed to 16 bits. On failure rebuildBinds
            // stays set, so the next execution tries again.
            if (count > SqlColumnSetLimit ||
                set->Make(static_cast<int16_t>(count), 1, SqlSupplyLongBindValue) != 0)
                return static_cast<int16_t>(ErrorOutOfMemory);
            session.bindSet = std::move(set);
            session.hasBindSet = true;
        }
        session.rebuildBinds = false;
    }
    // Values are stored on each execution, also when the set is reused, so the statement runs with
    // what the variables hold now.
    if (session.hasBindSet)
        if (int16_t error = FillSqlBindSet(session); error != 0)
            return error;
    SqlWord argument = session.hasBindSet ? reinterpret_cast<SqlWord>(&session.bindSet->Set()) : 0;
    int16_t result = session.connection->CallModule(SqlRequestExecute, argument);
    return result != 0 ? Mapped(session, result) : 0;
}

int16_t FillSqlBindSet(SqlSession& session) {
    SqlColumnSetStore& set = *session.bindSet;
    // Taken once before the loop, so that all columns of a pass are treated alike: they are
    // described while the value pool is still empty, and later passes only store values.
    bool first = set.Set().valuePoolCount == 0;
    const SqlTypeTable& table = session.connection->typeTable;
    int32_t n = 0;
    for (int32_t i = 0; i < set.Set().columnCount; ++i) {
        // Variables and columns are numbered apart, as marked variables have no column: with
        // variable 2 of 3 marked, columns 0 and 1 take variables 1 and 3. The range test stands
        // first, so IsMarked is not asked beyond the last variable.
        do
            ++n;
        while (n <= session.binds.Count() && session.binds.IsMarked(n));
        VariableReference reference;
        reference.Reset();
        if (!session.binds.Get(n, reference))
            return 0;
        SqlColumn& column = set.Column(i);
        int16_t error = 0;
        if (first)
            error =
                DescribeSqlBind(column, SqlBindVariableOf(reference), table, static_cast<int16_t>(n), set);
        if (error == 0) {
            FullValueCell value;
            GetVariableValue(reference, TypeAsItComes, SubtypeNotGiven, value, false);
            error = StoreSqlBindValue(set, column, value, table, i);
        }
        reference.Clear();
        if (error != 0)
            return error;
    }
    return 0;
}

int16_t DescribeSqlResult(SqlSession& session) {
    if (!session.describeResult)
        return 0;
    SqlDescribeRecord record{session.columnSlots.get(), nullptr, 1};
    int16_t result = session.connection->CallModule(SqlRequestDescribe, reinterpret_cast<SqlWord>(&record));
    if (result != 0)
        return Mapped(session, result);
    // A statement without a result leaves describeResult set, so the next fetch asks again.
    if (record.result == nullptr) {
        session.resultSet = nullptr;
        return 0;
    }
    session.resultSet = record.result;
    if (record.programBuffers != 0) {
        // Buffers of an earlier description are released before new ones are laid out for this
        // result.
        FreeFetchBuffers(session);
        SqlColumnSet& set = *record.result;
        size_t rows = static_cast<size_t>(std::max<int16_t>(set.rowsPerBatch, 1));
        const SqlTypeTable& table = session.connection->typeTable;
        for (int32_t i = 0; i < set.columnCount; ++i) {
            SqlColumn& column = set.columns[i];
            size_t width = static_cast<size_t>(std::max(column.width, 0));
            // A type outside 0 to 255 cannot index the table and counts as maximum 0, which sizes
            // its buffer by the column's own width.
            int32_t maximum = column.valueType >= 0 && column.valueType < 256
                                  ? table.MaximumLength(static_cast<uint8_t>(column.valueType), 0)
                                  : 0;
            // With 10 rows, a width of 300 and a maximum of 200 take 3000 bytes, while a width of
            // 4000 under a maximum of 1000 takes 10000. A maximum of -1 gets 4 bytes in all,
            // whatever the number of rows.
            size_t size = maximum >= 0 && maximum <= 255 ? rows * width
                          : maximum == -1                ? 4
                                          : rows * std::min(width, static_cast<size_t>(maximum));
            column.data = AddFetchBuffer(session, size);
            column.lengths = reinterpret_cast<int32_t*>(AddFetchBuffer(session, rows * 4));
            column.indicators = reinterpret_cast<int16_t*>(AddFetchBuffer(session, rows * 2));
            column.longLengths = reinterpret_cast<int32_t*>(AddFetchBuffer(session, rows * 4));
            if (column.data == nullptr || column.lengths == nullptr || column.indicators == nullptr ||
                column.longLengths == nullptr)
                return static_cast<int16_t>(ErrorOutOfMemory);
            // The width is brought in line with the buffer just made: 4000 under a maximum of 1000
            // becomes 1000, and -1 gives 0. Up to a maximum of 255 it stays as the module
            // described it.
            if (maximum == -1)
                column.width = 0;
            else if (maximum > 255)
                column.width = static_cast<int32_t>(std::min(width, static_cast<size_t>(maximum)));
        }
    }
    session.describeResult = false;
    return 0;
}

namespace {

// The result described, and a new batch fetched when the buffered rows are
// used up: 0 with rows to deliver, -5 when no more came, or the error.
int16_t BufferedRows(SqlSession& session, int16_t direction) {
    // Describing comes first, as it sets the result set that the row counters below are read from.
    if (int16_t error = DescribeSqlResult(session); error != 0)
        return error;
    if (session.resultSet == nullptr)
        return SqlResultNoMoreRows;
    SqlColumnSet& set = *session.resultSet;
    // With 10 rows delivered and nextRow at 7, three are still buffered and the module is not
    // asked. At 10, or with both at 0 before the first batch, a new batch is requested.
    if (set.rowsDelivered <= set.nextRow) {
        set.nextRow = 0;
        SqlFetchRecord record{RowsWanted(session), direction, SqlReceiveLongPiece};
        int16_t result = session.connection->CallModule(SqlRequestFetch, reinterpret_cast<SqlWord>(&record));
        if (result == SqlResultNoMoreRows) {
            // At the end of the rows the description is given up, so a further fetch describes the
            // result anew.
            session.describeResult = true;
            return SqlResultNoMoreRows;
        }
        if (result != 0)
            return Mapped(session, result);
        if (set.rowsDelivered <= 0)
            return SqlResultNoMoreRows;
    }
    return 0;
}

} // namespace

int16_t FetchSqlListRows(SqlSession& session, int16_t direction, int32_t limit, int32_t& delivered) {
    delivered = 0;
    if (int16_t result = BufferedRows(session, direction); result != 0)
        return result;
    SqlColumnSet& set = *session.resultSet;
    // A limit below 1 counts as 1, and the run stops at the end of the buffer: a limit of 50 with
    // 20 rows delivered and nextRow 5 gives 15.
    const int32_t count = std::min(std::max(limit, 1), set.rowsDelivered - set.nextRow);
    int16_t error = DeliverSqlListRows(session, set.nextRow, count, delivered);
    // A row that failed is passed over as well.
    set.nextRow += delivered + (error != 0 ? 1 : 0);
    session.rowsFetched += delivered;
    return error;
}

// Delivers one row a call, whatever the size of the batch; the module is asked only when the
// buffer is used up.
int16_t FetchSqlBatch(SqlSession& session, int16_t direction) {
    if (int16_t result = BufferedRows(session, direction); result != 0)
        return result;
    SqlColumnSet& set = *session.resultSet;
    int32_t row = set.nextRow;
    int16_t error = DeliverRow(session, row);
    // The row counts as used even when its delivery failed, so the next call goes on with the
    // following one; rowsFetched counts successes only.
    ++set.nextRow;
    if (error == 0)
        ++session.rowsFetched;
    return error;
}

int16_t SendSqlStatement(SqlSession& session) {
    return ExecuteAndBindSqlStatement(session);
}

void PrepareSqlFetchTarget(SqlSession& session, int16_t fetchCode, ListHandle* list, bool translate) {
    SqlSessionRegistry& registry = SqlSessions();
    session.trimFetchedTexts = *OpenLibraries::CachedSetting17(LibraryState().Current()) != 0;
    switch (fetchCode) {
    case SqlFetchCodeVariables:
        session.fetchMode = SqlFetchVariables;
        break;
    case SqlFetchCodeFile:
        session.fetchMode = SqlFetchFile;
        break;
    case SqlFetchCodeList:
    case SqlFetchCodeResultList:
        session.fetchMode = fetchCode == SqlFetchCodeList ? SqlFetchList : SqlFetchResultList;
        registry.targetList = list;
        // Rows are added after the lines the list already has; without a valid list the count
        // starts at 0.
        registry.targetLine = list != nullptr && list->IsValid() ? list->LineCount() : 0;
        registry.targetTranslate = fetchCode == SqlFetchCodeList && translate;
        session.lineFieldLengths.clear();
        // The lengths are stored from index 0 for column 1 on; with no valid list the vector stays
        // empty.
        if (ListObject* target = list != nullptr && list->IsValid() ? list->List() : nullptr)
            for (int16_t column = 1; column <= target->ColumnCount(); ++column)
                session.lineFieldLengths.push_back(target->CharacterFieldLength(column));
        break;
    case SqlFetchCodeClass:
        session.fetchMode = SqlFetchClass;
        break;
    case SqlFetchCodeRowCells:
        session.fetchMode = SqlFetchRowCells;
        break;
    default:
        break;
    }
}

namespace {

int16_t ResetOne(SqlSession& session) {
    // The session's own state is dropped in any case, and the module is told only over a started
    // connection.
    ResetSqlStatement(session);
    if (session.connection == nullptr || !session.connection->started)
        return 0;
    int16_t error = 0;
    session.connection->SetResultCode(session.connection->CallModule(SqlRequestEndStatement, 0), error);
    return error;
}

} // namespace

int16_t ResetSqlSessionStatements(int16_t scope) {
    SqlSessionRegistry& registry = SqlSessions();
    SqlSession* current = registry.current;
    // A scope other than the connection or all sessions means the current session alone.
    if (scope != SqlScopeConnection && scope != SqlScopeAll) {
        if (current == nullptr)
            return 0;
        current->MakeCurrent(true);
        return ResetOne(*current);
    }
    SqlSession* oldest = nullptr;
    // Walks to the end of the list first, so that the sessions are then reset from oldest to
    // newest.
    for (SqlSession* s = NextSqlSession(nullptr); s != nullptr; s = NextSqlSession(s))
        oldest = s;
    int16_t last = 0;
    for (SqlSession* s = oldest; s != nullptr; s = s->newer) {
        if (scope == SqlScopeConnection && (current == nullptr || s->connection != current->connection))
            continue;
        // Each session is made current before MakeCurrent, which activates nothing while the
        // registry has no current session. The caller's current session is put back after the
        // loop.
        registry.current = s;
        s->MakeCurrent(true);
        if (s->connection != nullptr && s->connection->started)
            last = ResetOne(*s);
        else
            ResetSqlStatement(*s);
        registry.current = nullptr;
        s->MakeCurrent(false);
    }
    registry.current = current;
    if (current != nullptr)
        current->MakeCurrent(true);
    return last;
}

void ClearSqlColumnSlots(SqlSession& session) {
    // Setting the count to 0 is enough, since binding overwrites the old entries; the variables
    // are cleared with it because both are numbered alike.
    session.columnSlots->count = 0;
    session.slotVariables.Clear();
}

void BindSqlColumn(SqlSession& session, VariableReference& reference) {
    SqlColumnSlots& slots = *session.columnSlots;
    // Once the slots are full, further variables are ignored without an error.
    if (slots.count >= SqlColumnSlotLimit)
        return;
    SqlBindVariable variable = SqlBindVariableOf(reference);
    if (variable.name.find('?') != std::string::npos)
        return;
    // The slot and its variable are added together, so that slot 0 belongs to variable 1;
    // DeliverRow relies on this pairing.
    SqlColumnSlot& slot = slots.slots[slots.count++];
    slot.valueType = static_cast<int16_t>(variable.type);
    slot.subtype = variable.subtype;
    slot.length = variable.declaredLength;
    session.slotVariables.Add(reference);
}
