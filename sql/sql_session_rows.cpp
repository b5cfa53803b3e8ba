/*
 * Moves rows into the target a session command has chosen. RunSqlSessionCommand prepares the
 * target and loops; a pass takes its rows from a listing of the sessions, from a description list
 * or from the module. The listings and the description list hand their columns to
 * DeliverSqlColumnValue, which picks the target by the session's fetch mode and converts values
 * with ConvertSqlColumnValue. The pointers to the list and class targets live in the shared
 * registry and are cleared when a run ends. ListAllSqlSessionsNext and
 * ListConnectionSqlSessionsNext must be called before the command whose rows they replace.
 */
#include "sql/sql_session_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/core_errors.h"
#include "core/lists/list_handle.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/text/date_time.h"
#include "core/text/resource_text.h"
#include "core/text/tick_count.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "library/manage/open_libraries.h"
#include "sql/sql_character_tables.h"
#include "sql/sql_class_definition.h"
#include "sql/sql_connection.h"
#include "sql/sql_sessions.h"
#include "sql/sql_statement_execution.h"

namespace {

// The longest character field a description makes.
constexpr int32_t LongestColumn = 10000000;
// The type name text that is never matched.
constexpr int32_t UnusedTypeName = 13;

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

int16_t Mapped(SqlSession& session, int16_t result) {
    int16_t error = 0;
    if (session.connection != nullptr)
        return session.connection->SetResultCode(result, error);
    return SqlConnection::ResultCodeOf(result, error);
}

// One text column of a listing row into the fetch target.
int16_t DeliverText(SqlSession& session, int32_t column, const std::string& text) {
    return DeliverSqlColumnValue(session, column, text.data(), static_cast<int32_t>(text.size()), 0, 0);
}

// A new line of the list target for the listing row.
int16_t NextListingLine(SqlSession& session) {
    if (session.fetchMode != SqlFetchList && session.fetchMode != SqlFetchResultList)
        return 0;
    SqlSessionRegistry& registry = SqlSessions();
    ListObject* list = registry.targetList != nullptr ? registry.targetList->List() : nullptr;
    if (list == nullptr)
        return -1;
    int32_t line = ++registry.targetLine;
    // The list grows only when it is too short, and its count is read again because a line that is
    // not there must not be written to.
    if (list->LineCount() < line && (list->SetLineCount(line) != 0 || list->LineCount() < line))
        return static_cast<int16_t>(ErrorOutOfMemory);
    return 0;
}

SqlSession* OldestSession() {
    SqlSession* oldest = nullptr;
    for (SqlSession* s = NextSqlSession(nullptr); s != nullptr; s = NextSqlSession(s))
        oldest = s;
    return oldest;
}

std::string InfoName(const char* text, size_t size) {
    return std::string(text, strnlen(text, size));
}

// The next session of the listing of all: 0, or -5 at the end.
int16_t ListAllSessionsRow(SqlSession& session) {
    // The session of the last row may have been closed since, so it is checked to be live before
    // its link is followed; if it is gone, the listing ends here.
    SqlSession* next = session.listingPosition == nullptr          ? OldestSession()
                       : IsLiveSqlSession(session.listingPosition) ? session.listingPosition->newer
                                                                   : nullptr;
    if (next == nullptr) {
        // Turning the listing off lets the next command take rows from the module again.
        session.listAll = false;
        session.listingPosition = nullptr;
        return SqlResultNoMoreRows;
    }
    session.listingPosition = next;
    std::string oldestOnConnection = next->name;
    for (SqlSession* s = NextSqlSession(nullptr); s != nullptr; s = NextSqlSession(s))
        if (s->connection == next->connection)
            oldestOnConnection = s->name;
    std::string moduleText, moduleName, shortName;
    if (SqlConnection* connection = next->connection) {
        shortName = connection->shortName;
        if (connection->module != nullptr)
            moduleName = connection->module->name;
        if (connection->started) {
            auto info = std::make_unique<SqlSessionInfoRecord>();
            std::memset(info.get(), 0, sizeof *info);
            SqlSessionRegistry& registry = SqlSessions();
            SqlSession* current = registry.current;
            // The module is asked on behalf of next, so next becomes current for the call.
            // Afterwards the registry gets its former session back and the listing session is made
            // current again, before its columns are delivered.
            registry.current = next;
            next->MakeCurrent(true);
            connection->CallModule(SqlRequestInformation, reinterpret_cast<SqlWord>(info.get()));
            moduleText = InfoName(info->name, sizeof info->name);
            registry.current = current;
            session.MakeCurrent(true);
        }
    }
    int16_t error = NextListingLine(session);
    const std::string columns[] = {next->name, oldestOnConnection, moduleText, moduleName, shortName};
    for (int32_t c = 0; c < 5 && error == 0; ++c)
        error = DeliverText(session, c + 1, columns[c]);
    return error;
}

// The next older session on the session's connection: 0, or -5 at the end.
int16_t ListConnectionSessionsRow(SqlSession& session) {
    SqlSession* from = session.listingPosition;
    // This listing starts at the newest session and follows older, the opposite way to
    // ListAllSessionsRow; a closed position ends it as well.
    SqlSession* next = from == nullptr          ? NextSqlSession(nullptr)
                       : IsLiveSqlSession(from) ? from->older
                                                : nullptr;
    while (next != nullptr && next->connection != session.connection)
        next = next->older;
    if (next == nullptr) {
        session.listConnection = false;
        session.listingPosition = nullptr;
        return SqlResultNoMoreRows;
    }
    session.listingPosition = next;
    int16_t error = NextListingLine(session);
    return error != 0 ? error : DeliverText(session, 1, next->name.substr(0, 80));
}

// The next line of the description list as one row of the class target:
// its seven cells as text, the type name of column 2 as the text it
// matched. 0, -5 past the last line, -8733 for a list not of seven columns.
int16_t DescriptionListRow(SqlSession& session) {
    SqlSessionRegistry& registry = SqlSessions();
    ListObject* list = registry.descriptionList->List();
    if (list == nullptr)
        return -1;
    if (list->ColumnCount() != SqlDescriptionColumns)
        return -ErrorSqlDescriptionColumns;
    const int32_t line = session.rowsFetched + 1;
    if (list->LineCount() < line)
        return SqlResultNoMoreRows;
    for (int16_t column = 1; column <= SqlDescriptionColumns; ++column) {
        FullValueCell cell;
        registry.descriptionList->GetCellValue(line, column, TypeCharacter, 0, cell, false);
        String255 shown;
        cell.FormatText(shown, false);
        int32_t typeName = 0;
        // A match gives a number above 0, and DeliverSqlColumnValue then puts that resource text
        // in place of the cell's, which evens out differences in case; 0 leaves the cell's text.
        if (column == SqlDescriptionTypeName) {
            FieldType type;
            typeName = FieldTypeFromTypeName(
                std::string(reinterpret_cast<const char*>(shown.Text()), shown.Length()), type);
        }
        if (int16_t error = DeliverSqlColumnValue(session, column, shown.Text(), shown.Length(), typeName, 0);
            error != 0)
            return error;
    }
    ++session.rowsFetched;
    return 0;
}

// Clears the command's list target however the loop ends.
struct ListTargetEnd {
    ~ListTargetEnd() { SqlSessions().targetList = nullptr; }
};

} // namespace

void ConvertSqlColumnValue(const SqlSession& session, int32_t type, uint8_t subtype, int16_t kind,
                           int32_t length, const void* bytes, FullValueCell& out) {
    // Null bytes and negative lengths both become 0 here, so the branches that copy by length do
    // not read from null.
    length = bytes != nullptr ? std::max(length, 0) : 0;
    switch (kind) {
    case SqlColumnBytes:
        if (length == 0) {
            out.SetEmptyOfType(type, subtype);
            return;
        }
        if (type == TypeBinary27 || type == TypeBinary) {
            out.SetData(type, bytes, length, subtype);
            return;
        }
        // The bytes become text first because the character table works on text, and a conversion
        // to another type must see the translated characters. Types outside the range
        // TypeCharacter to TypeBinary keep the text.
        out.SetData(TypeCharacter, bytes, length, 0);
        TranslateSqlIncomingValue(session, out);
        if (type != TypeCharacter && type >= TypeCharacter && type <= TypeBinary)
            out.ConvertTo(type, subtype);
        return;
    case SqlColumnDate: {
        DateTime date;
        // A value too short for the whole structure would be read past its end, so it gives an
        // empty date instead.
        if (length < static_cast<int32_t>(sizeof date)) {
            out.SetEmptyOfType(TypeDateTime, SubtypeNotGiven);
            return;
        }
        std::memcpy(&date, bytes, sizeof date);
        uint8_t dateSubtype = date.hasDate != 0 && date.hasTime == 0   ? 1
                              : date.hasDate == 0 && date.hasTime != 0 ? 6
                                                                       : 4;
        out.SetDateTime(date, dateSubtype);
        return;
    }
    case SqlColumnCell:
        if (bytes != nullptr)
            out.Assign(*static_cast<ValueCell*>(const_cast<void*>(bytes)));
        else
            out.SetEmptyOfType(type, subtype);
        return;
    case SqlColumnDouble: {
        double number = 0;
        // Both lengths copy 8 bytes; with 10 the last two are not read. Another length leaves 0.
        if (length == 8 || length == 10)
            std::memcpy(&number, bytes, sizeof number);
        out.SetNumber(number, SubtypeFloating);
        return;
    }
    case SqlColumnNull:
        // The target's type is not used: a null comes out as a character null for a number column
        // too.
        out.SetNullOfType(TypeCharacter, 0);
        return;
    default:
        out.SetData(TypeCharacter, bytes, length, 0);
        TranslateSqlIncomingValue(session, out);
        return;
    }
}

int16_t DeliverSqlColumnValue(SqlSession& session, int32_t column, const void* bytes, int32_t length,
                              int32_t textNumber, int16_t kind) {
    // Declared outside the if because bytes may point into it until the value has been delivered.
    std::string resource;
    if (textNumber >= 1) {
        resource = ResourceTextString(textNumber);
        bytes = resource.data();
        length = static_cast<int32_t>(resource.size());
        kind = 0;
    }
    SqlSessionRegistry& registry = SqlSessions();
    // Values of the raw kinds keep their blanks; others lose the trailing
    // ones while the name scope's library has setting 17 on.
    if ((kind < SqlColumnBytes || kind > SqlColumnNull) && bytes != nullptr &&
        registry.nameScope != nullptr && *OpenLibraries::CachedSetting17(registry.nameScope->m_library) != 0)
        while (length > 0 && static_cast<const char*>(bytes)[length - 1] == ' ')
            --length;
    FullValueCell cell;
    switch (session.fetchMode) {
    case SqlFetchVariables: {
        VariableReference reference;
        reference.Reset();
        DataSession* data = CurrentDataSession();
        // A column beyond the slots, or one whose slot yields no reference, is dropped and still
        // gives 0, so a result wider than the slots does not stop the run.
        if (data != nullptr && column <= session.columnSlots->count &&
            session.slotVariables.Get(column, reference)) {
            FieldType type;
            data->GetFieldType(reference, type);
            ConvertSqlColumnValue(session, type.valueType, type.subtype, kind, length, bytes, cell);
            data->SetValue(reference, cell);
        }
        reference.Clear();
        return 0;
    }
    case SqlFetchList:
    case SqlFetchResultList: {
        ListObject* list = registry.targetList != nullptr ? registry.targetList->List() : nullptr;
        if (list == nullptr)
            return -1;
        // Extra columns are dropped without an error. targetLine must already stand on the row's
        // line, as NextListingLine sets it for the listings.
        if (column <= list->ColumnCount()) {
            ConvertSqlColumnValue(session, TypeCharacter, 0, kind, length, bytes, cell);
            list->SetCellValue(registry.targetLine, static_cast<int16_t>(column), cell,
                               registry.targetTranslate);
        }
        return 0;
    }
    case SqlFetchFile: {
        // Dates and doubles ignore the type asked for and keep their own, so they are converted to
        // text afterwards.
        ConvertSqlColumnValue(session, TypeCharacter, 0, kind, length, bytes, cell);
        if (cell.Type() != TypeCharacter)
            cell.ConvertTo(TypeCharacter, 0);
        String255 text;
        cell.FormatText(text, false);
        // A tab follows every column, the last one too, and RunSqlSessionCommand ends the row with
        // a carriage return: columns a and b give a, tab, b, tab, return.
        return session.fetchFile.Append(text.Text(), text.Length()) != 0 ||
                       session.fetchFile.Append("\t", 1) != 0
                   ? -1
                   : 0;
    }
    case SqlFetchClass: {
        SqlClassTarget* target = registry.targetClass;
        RecordDefinition* definition = target != nullptr ? target->Definition() : nullptr;
        if (definition == nullptr)
            return -1;
        ConvertSqlColumnValue(session, TypeCharacter, 0, kind, length, bytes, cell);
        String255 text;
        cell.FormatText(text, false);
        return SetSqlColumnDescription(
            *definition, target->naming, session.rowsFetched + 1, static_cast<int16_t>(column),
            std::string(reinterpret_cast<const char*>(text.Text()), text.Length()));
    }
    case SqlFetchRowCells:
        if (column >= 1 && column <= static_cast<int32_t>(session.rowCells.size()))
            ConvertSqlColumnValue(session, TypeCharacter, 0, kind, length, bytes,
                                  *session.rowCells[column - 1]);
        return 0;
    default:
        return 0;
    }
}

int16_t RunSqlSessionCommand(SqlSession& session, int16_t command, ListHandle* list, bool translate,
                             int16_t direction) {
    SqlSessionRegistry& registry = SqlSessions();
    // Made before the target is prepared, so that every return below clears the list pointer.
    ListTargetEnd end;
    PrepareSqlFetchTarget(session, command, list, translate);
    bool oneRow = command == SqlFetchCodeVariables || command == SqlFetchCodeRowCells;
    bool toList = command == SqlFetchCodeList || command == SqlFetchCodeResultList;
    session.rowsFetched = 0;
    registry.fetchDepth = 0;
    int32_t sinceClockRead = 0;
    // With 99 tests to skip, IdleWait is asked once 100 rows have come in.
    const int32_t pollEvery = IdleWaitTestsSkipped() + 1;
    for (;;) {
        ++registry.fetchDepth;
        int16_t result = 0;
        int32_t rows = 1;
        // The order of the tests decides the source: a full or lost list ends the run before a row
        // is taken, and a pending listing or description list comes before the module. With a
        // maximum of 3 lines and targetLine at 3, 3 < 4 gives SqlResultListFull, and no row is
        // fetched that could not be stored.
        ListObject* target = toList && list != nullptr ? list->List() : nullptr;
        if (toList && (target == nullptr || target->MaximumLineCount() < registry.targetLine + 1))
            result = target == nullptr ? -1 : SqlResultListFull;
        else if (session.listAll)
            result = ListAllSessionsRow(session);
        else if (session.listConnection)
            result = ListConnectionSessionsRow(session);
        else if (registry.descriptionList != nullptr && command == SqlFetchCodeClass)
            result = DescriptionListRow(session);
        else if (toList)
            // The rows up to the next poll, as many as the list has room
            // for, in one run.
            result = FetchSqlListRows(
                session, direction,
                std::min(pollEvery - sinceClockRead, target->MaximumLineCount() - registry.targetLine), rows);
        else
            result = FetchSqlBatch(session, direction);
        if (result != 0) {
            // The pass brought no row, so it is not counted. For a one-row command even the end of
            // the rows is an error, while the others return 0 when the rows run out or the list is
            // full.
            --registry.fetchDepth;
            if (oneRow)
                return Mapped(session, -1);
            if (result == SqlResultListFull || result == SqlResultNoMoreRows)
                return 0;
            return Mapped(session, result);
        }
        if (oneRow)
            return 0;
        // The user's stop is asked for at most once a tick, not at every
        // row, which would cost more than the row; a row takes far less
        // than a step of the clock, so the clock is read only at some.
        sinceClockRead += rows;
        // FetchSqlListRows may report more than one row. With pollEvery at 100 and 70 rows since
        // the last poll, it is asked for at most 30, so a long run does not put off the user's
        // stop.
        if (sinceClockRead >= pollEvery) {
            sinceClockRead = 0;
            if (IdleWait(true, 0))
                return Mapped(session, SqlResultStopped);
        }
        if (command == SqlFetchCodeFile && session.fetchFile.Append("\r", 1) != 0)
            return Mapped(session, -1);
    }
}

namespace {

// Clears the class target and its description list however the loop ends.
struct ClassTargetEnd {
    ~ClassTargetEnd() {
        SqlSessions().targetClass = nullptr;
        SqlSessions().descriptionList = nullptr;
    }
};

} // namespace

int16_t RunSqlClassDefinition(SqlSession& session, Library* library, const std::string& className,
                              ListHandle* descriptions) {
    SqlClassTarget target;
    if (int16_t error = OpenSqlClassTarget(target, library, className); error != 0)
        return Mapped(session, error);
    // Declared after target, so it is destroyed first and the registry lets go of the pointer
    // while target still exists.
    ClassTargetEnd end;
    SqlSessions().targetClass = &target;
    SqlSessions().descriptionList = descriptions;
    int16_t result = RunSqlSessionCommand(session, SqlFetchCodeClass, nullptr, false, 0);
    int16_t nameTaken = Mapped(session, ErrorSqlFieldNameTaken);
    // A refused name is the one failure after which the class is still finished. The run returns
    // mapped codes, so the code compared with it is mapped as well. Other errors return before
    // FinishSqlClassTarget.
    if (result != 0 && result != nameTaken)
        return result;
    int16_t error = FinishSqlClassTarget(target);
    // An error in finishing wins over the refused name, which is otherwise still reported.
    return error != 0 ? Mapped(session, error) : result;
}

void ListAllSqlSessionsNext(SqlSession& session) {
    // RunSqlSessionCommand tests listAll first, so setting one listing turns the other off; the
    // null position makes this one start with the oldest session.
    session.listAll = true;
    session.listConnection = false;
    session.listingPosition = nullptr;
}

void ListConnectionSqlSessionsNext(SqlSession& session) {
    session.listConnection = true;
    session.listAll = false;
    session.listingPosition = nullptr;
}

int32_t FieldTypeFromTypeName(const std::string& name, FieldType& out) {
    std::string wanted = Upper(name);
    while (!wanted.empty() && wanted.back() == ' ')
        wanted.pop_back();
    int32_t found = -1;
    // n is the text's offset from the first one, and the cases below depend on it: a match on text
    // 8764 gives found 4, a DateTime of subtype 1, and the return value 8764. The first empty text
    // ends the search, so the texts must stand without gaps.
    for (int32_t n = 0; TextSqlTypeNames + n <= TextSqlTypeNamesLast; ++n) {
        std::string text = ResourceTextString(TextSqlTypeNames + n);
        if (text.empty())
            break;
        if (n != UnusedTypeName && Upper(text) == wanted) {
            found = n;
            break;
        }
    }
    out = FieldType{};
    auto set = [&out](int32_t type, uint8_t subtype, int32_t length) {
        out.valueType = type;
        out.subtype = subtype;
        out.length = length;
    };
    switch (found) {
    case 1:
        set(TypeCharacter, 1, LongestColumn);
        break;
    case 2:
    case 17:
        set(TypeNumber, 24, 0);
        break;
    case 3:
        set(TypeBoolean, 0, 0);
        break;
    case 4:
        set(TypeDateTime, 1, 0);
        break;
    case 5:
        set(TypeDateTime, 6, 0);
        break;
    case 6:
        set(TypeInteger2, 0, 0);
        break;
    case 7:
        set(TypeBinary27, 0, 0);
        break;
    case 8:
        set(TypeBinary, 0, 0);
        break;
    case 9:
        set(TypeDateTime, 4, 0);
        break;
    case 14:
        set(TypeInteger, 32, 0);
        break;
    case 15:
        set(TypeNumber, 32, 0);
        break;
    case 16:
        set(TypeInteger, 0, 0);
        break;
    case 19:
        set(TypeList, 24, 0);
        break;
    // Taken without a match and also for matched offsets that have no case, such as 10; only the
    // return value shows the difference.
    default:
        set(TypeCharacter, 0, LongestColumn);
        break;
    }
    return found < 0 ? 0 : TextSqlTypeNames + found;
}

int32_t ParseColumnLength(const std::string& text) {
    char* end = nullptr;
    // strtod stops at the first character it cannot use, so "12 bytes" gives 12; a text that does
    // not begin with a number, an infinity and a NaN give 0.
    double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(value))
        return 0;
    value = std::round(value);
    if (value < 0)
        return 0;
    // Compared while still a double, since casting a value that int32_t cannot hold is undefined:
    // 1e12 gives 10000000. Halves were rounded away from zero, so 2.5 gives 3.
    return value > LongestColumn ? LongestColumn : static_cast<int32_t>(value);
}
