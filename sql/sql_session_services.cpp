#include "sql/sql_session_services.h"

#include <algorithm>
#include <utility>

#include "core/host/combo_lines.h"
#include "core/host/user_dialogs.h"
#include "core/lists/list_handle.h"
#include "core/memory/counted_string.h"
#include "core/memory/scoped_value.h"
#include "core/rows/field_types.h"
#include "core/text/character_table.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/variable_reference.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "sql/modules/protocol/sql_module_protocol.h"
#include "sql/sql_connection.h"
#include "sql/sql_session_rows.h"
#include "sql/sql_statement_execution.h"
#include "sql/sql_statement_text.h"
#include "sql/sql_text_command.h"

namespace {

// The type that asks a value as it comes.
constexpr int32_t TypeAsItComes = 127;
// The open kind of entering a session.
constexpr int16_t OpenKindEnter = 20;
// The widths of the seven column descriptions.
constexpr int32_t ColumnDescriptionWidths[] = {256, 64, 4, 4, 4, 4, 256};
// Result lists hold at most this many lines.
constexpr int32_t ResultListLines = 100000;

bool IsConnected(const SqlSession& session) {
    return IsLiveSqlSession(&session) && session.connection != nullptr && session.connection->connected;
}

// The current library, with no item, as the scope of a service's names.
ItemAddress LibraryScope() {
    ItemAddress scope;
    scope.m_library = LibraryState().Current();
    return scope;
}

int16_t Mapped(SqlSession& session, int16_t result) {
    int16_t error = 0;
    if (session.connection != nullptr)
        return session.connection->SetResultCode(result, error);
    return SqlConnection::ResultCodeOf(result, error);
}

// The session's result list emptied, with character columns of the widths.
ListHandle& ResetResultList(SqlSession& session, const int32_t* widths, int16_t count) {
    if (session.resultList == nullptr)
        session.resultList = std::make_unique<ListHandle>();
    ListHandle& list = *session.resultList;
    list.ResetList(1);
    for (int16_t c = 1; c <= count; ++c) {
        FieldType type;
        type.valueType = TypeCharacter;
        type.length = widths[c - 1];
        list.DefineColumn(c, type);
    }
    list.SetMaximumLineCount(ResultListLines);
    return list;
}

// A listing of the session: the operation, then its rows into the result
// list, the listing option set around it when asked.
int16_t RunListing(SqlSession& session, int16_t operation, const std::string& table, bool option,
                   const int32_t* widths, int16_t count) {
    if (!IsConnected(session))
        return 1;
    SqlSessionVisit visit(session);
    ItemAddress scope = LibraryScope();
    ScopedValue<const ItemAddress*> names(SqlSessions().nameScope, &scope);
    SqlConnection& connection = *session.connection;
    int32_t saved = 0;
    if (option) {
        saved = GetSqlSessionOption();
        SetSqlSessionOption(scope, connection, TextSqlOptionOn);
    }
    int16_t result = 0;
    ResetSqlSessionStatements(SqlScopeCurrent);
    if (operation == SqlOperationTables)
        result = connection.CallModule(SqlRequestCommand, 0);
    else
        result = connection.CallModule(SqlRequestCommandText, reinterpret_cast<SqlWord>(table.c_str()));
    if (result >= 0) {
        ListHandle& list = ResetResultList(session, widths, count);
        result = RunSqlSessionCommand(session, SqlFetchCodeResultList, &list, false, 0);
    } else {
        result = Mapped(session, result);
    }
    if (option)
        SetSqlSessionOption(scope, connection, saved);
    return result;
}

// The variables of one list moved to the other, which held none.
void MoveSlotVariables(SqlBindList& from, SqlBindList& to) {
    to.Clear();
    for (int32_t n = 1; n <= from.Count(); ++n)
        to.Add(*from.At(n));
    from.Clear();
}

// The statement's column slots and their variables back from the spare set.
void SwapBackColumnSlots(SqlSession& session) {
    if (!session.spareColumnSlots)
        return;
    std::swap(session.columnSlots, session.spareColumnSlots);
    MoveSlotVariables(session.spareSlotVariables, session.slotVariables);
}

// The session's bound entry of the field the reference names (taken
// through its owner object when it has one); null when none binds it.
SqlBoundField* BoundEntryFor(SqlSession& session, const VariableReference& reference) {
    ItemAddress address;
    int32_t group = 0;
    int16_t field = 0;
    OpenDataFile* link = nullptr;
    if (!reference.GetResolvedParts(address, group, field, link))
        return nullptr;
    for (SqlBoundField& bound : session.boundFields)
        if (bound.group == group && bound.field == field)
            return &bound;
    return nullptr;
}

// The entry's value as a value of its own, converted unless asked as it is.
void CopyBoundValue(const SqlBoundField& field, int32_t type, uint8_t subtype, ValueCell& out) {
    out.Assign(*field.value);
    out.MakeIndependent();
    if (type != TypeAsItComes)
        out.ConvertTo(type, subtype);
}

} // namespace

void EnterSqlSessionFor(SqlSession& session, SqlSavedSession& saved) {
    SqlSessionRegistry& registry = SqlSessions();
    saved.name = registry.current != nullptr ? registry.current->name : std::string();
    saved.active = registry.active;
    saved.activeConnection = registry.activeConnection != nullptr ? registry.activeConnection->LiveId() : 0;
    if (OpenSqlSession(false, session.name, true) == 0 && registry.current != nullptr)
        registry.current->MakeCurrent(true);
    (void)OpenKindEnter;
}

int16_t LeaveSqlSessionFor(const SqlSavedSession& saved) {
    SqlSessionRegistry& registry = SqlSessions();
    int16_t result = 0;
    if (!saved.name.empty())
        result = OpenSqlSession(false, saved.name, true);
    // The work done in the session may have closed the session that was
    // active before, and its connection with it: neither comes back then.
    bool live = saved.active == nullptr || IsLiveSqlSession(saved.active);
    registry.active = live ? saved.active : nullptr;
    registry.activeConnection = live ? SqlConnection::Find(saved.activeConnection) : nullptr;
    return result;
}

int16_t BindSqlSessionFields(SqlSession& session, std::vector<SqlBoundField> fields) {
    if (!IsConnected(session))
        return 1;
    SqlSessionVisit visit(session);
    // The bound fields' slots take the place of the statement's, which wait
    // in the spare set until the fields are unbound.
    if (!session.boundFields.empty())
        SwapBackColumnSlots(session);
    if (!session.spareColumnSlots)
        session.spareColumnSlots = std::make_unique<SqlColumnSlots>();
    std::swap(session.columnSlots, session.spareColumnSlots);
    MoveSlotVariables(session.slotVariables, session.spareSlotVariables);
    SqlColumnSlots& slots = *session.columnSlots;
    slots.count = static_cast<int16_t>(std::min<size_t>(fields.size(), SqlColumnSlotLimit));
    for (int16_t i = 0; i < slots.count; ++i) {
        const SqlBoundField& field = fields[static_cast<size_t>(i)];
        slots.slots[i].valueType = static_cast<int16_t>(field.valueType);
        slots.slots[i].subtype = field.subtype;
        slots.slots[i].length = field.length;
    }
    session.boundFields = std::move(fields);
    session.rowCells.clear();
    for (size_t i = 0; i < session.boundFields.size(); ++i)
        session.rowCells.push_back(std::make_unique<FullValueCell>());
    return 0;
}

void UnbindSqlSessionFields(SqlSession& session) {
    if (!IsLiveSqlSession(&session))
        return;
    bool bound = !session.boundFields.empty();
    session.boundFields.clear();
    session.rowCells.clear();
    if (IsConnected(session)) {
        SqlSessionVisit visit(session);
        ResetSqlSessionStatements(SqlScopeCurrent);
    }
    if (bound)
        SwapBackColumnSlots(session);
}

int16_t ExecuteSqlSessionText(SqlSession& session, const std::string& text) {
    if (!IsConnected(session))
        return 1;
    SqlSessionVisit visit(session);
    ItemAddress scope = LibraryScope();
    ResetSqlStatement(session);
    // The text is held as the program holds its texts (a query document's
    // statement, say): it reaches the statement through the program's
    // character table.
    std::string translated = text;
    StoredToWindowsTable().TranslateBytes(translated.data(), static_cast<int32_t>(translated.size()));
    int16_t result = RunSqlTextCommand(scope, translated.data(), static_cast<int32_t>(translated.size()));
    // A keyword statement that closes the session ends the run with it.
    if (result != 0 || !IsLiveSqlSession(&session))
        return result;
    session.listAll = false;
    session.listConnection = false;
    session.rowsFetched = 0;
    session.MakeCurrent(true);
    result = SendSqlStatement(session);
    return result;
}

int16_t FetchSqlSessionBoundCells(SqlSession& session) {
    if (!IsLiveSqlSession(&session))
        return 1;
    for (SqlBoundField& field : session.boundFields)
        field.value->SetEmpty();
    SqlSessionVisit visit(session);
    ItemAddress scope = LibraryScope();
    ScopedValue<const ItemAddress*> names(SqlSessions().nameScope, &scope);
    while (session.rowCells.size() < session.boundFields.size())
        session.rowCells.push_back(std::make_unique<FullValueCell>());
    PrepareSqlFetchTarget(session, SqlFetchCodeRowCells, nullptr, false);
    int16_t result = FetchSqlBatch(session, 0);
    if (result == SqlResultNoMoreRows)
        return SqlNoRowLeft;
    if (result != 0) {
        int16_t error = Mapped(session, result);
        return error != 0 ? error : 1;
    }
    // Each value takes its field's type, as a value stored into the field
    // would (a number field keeps its places).
    for (size_t i = 0; i < session.boundFields.size() && i < session.rowCells.size(); ++i) {
        SqlBoundField& field = session.boundFields[i];
        field.value->Assign(*session.rowCells[i]);
        if (field.valueType != 0 && field.valueType != TypeAsItComes && !field.value->IsEmpty()) {
            field.value->MakeIndependent();
            field.value->ConvertTo(field.valueType, static_cast<uint8_t>(field.subtype));
        }
    }
    return 0;
}

bool GetSqlBoundColumnValue(SqlSession& session, const VariableReference& reference, int32_t type,
                            uint8_t subtype, ValueCell& out) {
    out.SetEmpty();
    const SqlBoundField* field = BoundEntryFor(session, reference);
    if (field == nullptr)
        return false;
    CopyBoundValue(*field, type, subtype, out);
    StoredToWindowsTable().TranslateValue(out);
    return true;
}

bool SetSqlBoundColumnValue(SqlSession& session, const VariableReference& reference, ValueCell& value) {
    SqlBoundField* field = BoundEntryFor(session, reference);
    if (field == nullptr)
        return false;
    field->value->SetEmpty();
    field->value->Assign(value);
    field->value->MakeIndependent();
    return true;
}

namespace {

// ReadSqlBoundColumnValue once some session holds bound fields.
[[gnu::noinline]] bool ReadHeldBoundColumnValue(const VariableReference* reference, int32_t type,
                                                uint8_t subtype, ValueCell& out) {
    // A field of a library bound to a session (a query document of an SQL
    // query) reads that session's value when the session still lives.
    Library* owner = reference->m_library;
    if (owner != nullptr && IsLibraryObject(owner) && owner->ServesSql() && owner->GetSqlSession() != nullptr) {
        for (SqlSession* session = NextSqlSession(nullptr); session != nullptr;
             session = NextSqlSession(session)) {
            if (session != owner->GetSqlSession())
                continue;
            const SqlBoundField* field = BoundEntryFor(*session, *reference);
            if (field == nullptr)
                break;
            CopyBoundValue(*field, type, subtype, out);
            return true;
        }
    }
    for (SqlSession* session = NextSqlSession(nullptr); session != nullptr; session = NextSqlSession(session)) {
        if (session->boundFields.empty())
            continue;
        if (const SqlBoundField* field = BoundEntryFor(*session, *reference)) {
            CopyBoundValue(*field, type, subtype, out);
            return true;
        }
    }
    return false;
}

} // namespace

bool ReadSqlBoundColumnValue(const VariableReference* reference, int32_t type, uint8_t subtype,
                             ValueCell& out) {
    // Only a session's bound fields answer here: while no session holds any
    // (every read outside an SQL query's run), the field reads its record.
    if (reference == nullptr || !SqlSessionsHoldBoundFields())
        return false;
    return ReadHeldBoundColumnValue(reference, type, subtype, out);
}

int16_t ListSqlSessionTables(SqlSession& session, bool option) {
    const int32_t widths[] = {SqlListingNameWidth};
    return RunListing(session, SqlOperationTables, std::string(), option, widths, 1);
}

int16_t ListSqlSessionColumns(SqlSession& session, const std::string& table, bool option) {
    return RunListing(session, SqlOperationColumns, table, option, ColumnDescriptionWidths, 7);
}

int32_t GetSqlSessionOption() {
    SqlSession* session = SqlSessions().current;
    if (session == nullptr || session->connection == nullptr)
        return TextSqlOptionOff;
    std::string question = ResourceTextString(TextSqlOptionName);
    std::vector<char> answer(SqlAskAnswerSize + 1, 0);
    int32_t length = static_cast<int32_t>(question.size());
    SqlAskRecord record{&length, question.c_str(), answer.data()};
    if (session->connection->CallModule(SqlRequestAsk, reinterpret_cast<SqlWord>(&record)) != 0 ||
        length < 0 || length > SqlAskAnswerSize)
        return TextSqlOptionOff;
    std::string value(answer.data(), static_cast<size_t>(length));
    return value == ResourceTextString(TextSqlOptionOn) ? TextSqlOptionOn : TextSqlOptionOff;
}

int16_t SetSqlSessionOption(const ItemAddress& caller, SqlConnection& connection, int32_t textNumber) {
    std::string text = ResourceTextString(TextSqlOptionPrefix) + ResourceTextString(textNumber);
    size_t close = text.find('>');
    if (close == std::string::npos)
        return 0;
    SqlSession* session = SqlSessions().current;
    if (session == nullptr)
        return 0;
    // The part after the ">" is a text parameter in the caller's scope.
    text = text.substr(0, close + 1) + SqlTextSteps().evaluateText(caller, text.substr(close + 1));
    int16_t error = 0;
    std::string saved = session->statement;
    SqlRewriteText(connection, *session, text, error);
    session->statement = saved;
    return error;
}

void FillSessionNameCombo(ComboBoxField* combo, const std::string* name) {
    std::string text;
    for (SqlSession* session = NextSqlSession(nullptr); session != nullptr; session = NextSqlSession(session))
        text += session->name + "+";
    ComboLines().setLinesFromText(combo, text);
    if (name != nullptr)
        ComboLines().selectLine(combo, *name);
}

bool CheckSqlDocumentSession(const SqlSessionDocument& document) {
    std::string name = document.SessionName();
    SqlSession* session = FindSqlSessionByName(name);
    if (session != nullptr && IsConnected(*session))
        return true;
    String255 message;
    LoadResourceText(session == nullptr ? TextSqlNoSession : TextSqlNotConnected, message);
    message.SubstituteDollar(String255(name.c_str()));
    return UserDialogs().messageBox(false, false, MessageBoxOk, true, 0, &message);
}
