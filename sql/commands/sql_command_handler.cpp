/*
 * Runs the SQL commands of a method line and turns their outcome into the command flag, an error
 * text or a reported data error. ExecuteSqlCommands switches to a named session if the line gives
 * one, finds or opens a session, reads the operand and lets Dispatch choose the handler;
 * ExecuteAccessModuleCommands builds a statement from tokens instead. The helpers share the
 * session registry, whose active session and connection serve one command and are cleared when it
 * ends. Some handlers return 0 and leave a failure in the connection's lastError, so both entry
 * points read that last.
 */
#include "sql/commands/sql_command_handler.h"
#include "sql/commands/sql_session_operations.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/host/program_state.h"
#include "core/lists/list_handle.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/memory/scoped_value.h"
#include "core/text/number_text.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "library/manage/open_libraries.h"
#include "method/run/run_state.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"
#include "method/text/calculation_words.h"
#include "method/text/field_items.h"
#include "notation/core/notation_errors.h"
#include "sql/sql_bind_text.h"
#include "sql/sql_character_tables.h"
#include "sql/sql_class_definition.h"
#include "sql/sql_connection.h"
#include "sql/sql_errors.h"
#include "sql/sql_list_rows.h"
#include "sql/sql_session_rows.h"
#include "sql/sql_session_start.h"
#include "sql/sql_sessions.h"
#include "sql/sql_statement_execution.h"
#include "sql/sql_statement_text.h"
#include "sql/sql_text_pieces.h"
#include "sql/sql_values.h"

namespace {

// The parameter kind of a name list.
constexpr int16_t NameListKind = 3;
// The type that asks a value as it comes.
constexpr int32_t TypeAsItComes = 127;
// The open kind that needs an existing session.
constexpr int16_t OpenExisting = 33;

// These numbers are positive here and are negated on their way into Mapped, so a missing table
// name travels as -8725.
constexpr int16_t ErrorSqlTableNameMissing = 8725;
constexpr int16_t ErrorSqlIndexTableMissing = 8735;
constexpr int16_t ErrorSqlNumberNotInteger = 8743;
constexpr int16_t ErrorSqlIndexKind = 8744;
constexpr int16_t ErrorSqlNumberNegative = 8745;
constexpr int16_t ErrorSqlNumberRefused = 8746;

// The bytes into the block (they may live in the shared parameter row,
// which evaluating the line rebinds).
void CopyInto(MemoryBlock& block, const uint8_t* bytes, int32_t length) {
    // Without bytes the block stays as the caller made it, which is a fresh, empty block in the
    // calls of this file.
    if (length <= 0 || !block.Resize(length))
        return;
    block.SetLength(length);
    std::memcpy(block.Data(), bytes, static_cast<size_t>(length));
}

// Gives a raw result its code for the method. With an active connection the result goes through
// that connection's SetResultCode; without one the static ResultCodeOf does the mapping. Because
// the active connection is looked up at the time of the call, a handler that changes session must
// call MakeActive before it maps a result.
int16_t Mapped(int16_t result) {
    int16_t error = 0;
    if (SqlConnection* connection = SqlSessions().activeConnection)
        return connection->SetResultCode(result, error);
    return SqlConnection::ResultCodeOf(result, error);
}

// Puts the program's separators back when the command ends.
class SavedSeparators {
public:
    // The separators are read when the object is made, so it has to stand before the first
    // SetNumberSeparators of the command. The destructor then restores them on early returns too.
    SavedSeparators() : m_decimal(DecimalSeparator()), m_thousands(ThousandsSeparator()) {}
    ~SavedSeparators() { SetNumberSeparators(m_decimal, m_thousands); }
    SavedSeparators(const SavedSeparators&) = delete;
    SavedSeparators& operator=(const SavedSeparators&) = delete;

private:
    uint8_t m_decimal;
    uint8_t m_thousands;
};

// Clears the active session and connection when the command ends.
struct ActiveEnd {
    // Covers the early returns of the entry points, which would otherwise leave the registry
    // pointing at a session that a later command may close.
    ~ActiveEnd() {
        SqlSessions().active = nullptr;
        SqlSessions().activeConnection = nullptr;
    }
};

// The current session and its connection made active; neither without one.
void MakeActive() {
    SqlSessionRegistry& registry = SqlSessions();
    // Active follows current here and not the other way round. Code that assigns registry.current
    // must call this afterwards, or the handlers go on with the session that was active before.
    if (registry.current != nullptr) {
        registry.current->MakeCurrent(true);
    } else {
        registry.active = nullptr;
        registry.activeConnection = nullptr;
    }
}

// Opens or switches to the named session and makes it active. The kind matters just as equal to
// OpenExisting or not: 33 passes true as the last argument of OpenSqlSession, while the 20 used by
// Dispatch passes false. An empty name is refused before the registry is touched.
int16_t OpenSessionByName(int16_t kind, const std::string& name, bool share) {
    if (name.empty())
        return Mapped(-ErrorSqlSessionNameLength);
    int16_t result = OpenSqlSession(share, name, kind == OpenExisting);
    // Comes before the mapping, so that the result is recorded with the connection that is current
    // after the attempt.
    MakeActive();
    return Mapped(result);
}

// The command's session: the current one, else the newest, else the
// default session made. False with the result when the command ends here.
bool FindSession(uint16_t command, int16_t& result) {
    SqlSessionRegistry& registry = SqlSessions();
    MakeActive();
    // The open and use commands go on without a session, since Dispatch opens one for them from
    // their text operand.
    if (registry.active != nullptr || command == CommandSqlOpenSession || command == CommandSqlUseSession)
        return true;
    if (registry.newest != nullptr) {
        registry.current = registry.newest;
        MakeActive();
        return true;
    }
    // These commands do not bring a session into being. The error and the cleared flag are set
    // right here, and the result 0 with the answer false tells ExecuteSqlCommands to leave at
    // once; passing that 0 through MethodResult would set the flag to 1 again.
    if (command == CommandSqlFetchIntoList || command == CommandSqlListSessions ||
        command == CommandSqlListConnectionSessions) {
        ProgramState().application.setErrorCodeAndText(ErrorSqlConnectionInfo, nullptr);
        RunState().commandFlag = 0;
        result = 0;
        return false;
    }
    int16_t opened = OpenSqlSession(false, ResourceTextString(TextSqlDefaultSession), false);
    MakeActive();
    // A negative answer alone counts as failure; zero or a positive one lets the command go on
    // with the default session.
    if (opened < 0) {
        result = Mapped(opened);
        return false;
    }
    return true;
}

// The session name of the first number column's calculation, as text.
std::string SessionNameOf(CommandLine& line, const ItemAddress& caller) {
    uint8_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    line.GetFirstNumberTokens(kind, bytes, length, false);
    // Without a calculation the name is empty, and the fetch then stays with the current session.
    if (bytes == nullptr || length <= 0)
        return std::string();
    MemoryBlock copy;
    CopyInto(copy, bytes, length);
    FullValueCell value;
    EvaluateCompiledCalculation(caller, kind, copy.Data(), length, TypeAsItComes, SubtypeNotGiven, value,
                                false);
    String255 text;
    value.FormatText(text, false);
    return SqlTextOf(text);
}

// Binds the references of the name list in parameter 0 as column slots.
int16_t BindNameList(CommandLine& line, const ItemAddress& caller, SqlSession& session, bool clearFirst,
                     bool asText) {
    int16_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    line.GetParameter(0, kind, bytes, length, false);
    MemoryBlock list;
    // A parameter of kind 0 is turned back into text and tokenised again as a name list, so names
    // given as text bind like a real list. A text that does not parse ends the command with the
    // tokeniser's error, before a slot is changed.
    if (asText && kind == 0) {
        MemoryBlock text;
        DetokeniseMethodText(caller, kind, bytes, length, text, false);
        int32_t errorStart = 0, errorEnd = 0;
        int16_t error = TokeniseMethodText(caller, NameListKind, text.Data(), text.Length(), list, errorStart,
                                           errorEnd, false);
        if (error != 0)
            return error;
    } else {
        if (kind != NameListKind || length <= 0)
            return 0;
        CopyInto(list, bytes, length);
    }
    FieldListTable table;
    ResolveNameListParameter(caller, list.Data(), list.Length(), table, false, true);
    // A row fetch whose list resolves to nothing keeps the slots bound earlier. In the asText case
    // an empty table goes on, so that the slots are still cleared when clearFirst is set.
    if (table.Count() == 0 && !asText)
        return 0;
    if (clearFirst)
        ClearSqlColumnSlots(session);
    // Table entries count from 1, and binding in their order makes the first name the first slot
    // added.
    for (int32_t n = 1; n <= table.Count(); ++n) {
        VariableReference reference;
        reference.Reset();
        reference.CopyFrom(table.Entry(n).reference);
        BindSqlColumn(session, reference);
        reference.Clear();
    }
    return 0;
}

// The text operand: for 377 with a name list, the name of its first entry.
std::string TextOperand(CommandLine& line, const ItemAddress& caller, uint16_t command) {
    if (command == CommandSqlFetchIntoList) {
        int16_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        line.GetParameter(0, kind, bytes, length, false);
        if (kind == NameListKind && length > 0) {
            MemoryBlock list;
            CopyInto(list, bytes, length);
            FieldListTable table;
            ResolveNameListParameter(caller, list.Data(), list.Length(), table, false, true);
            // An empty answer makes FetchCommand fall back on the method's current list.
            if (table.Count() == 0)
                return std::string();
            String255 name;
            GetVariableName(table.Entry(1).reference, false, name, true);
            return SqlTextOf(name);
        }
    }
    String255 text;
    GetParameterText(line, caller, text, true);
    return SqlTextOf(text);
}

// Sends the session's statement if its connection is up. The missing connection is mapped from -1,
// whereas the answer of SendSqlStatement is passed on as it comes.
int16_t RunStatement(SqlSession& session) {
    if (session.connection == nullptr || !session.connection->connected)
        return Mapped(-1);
    return SendSqlStatement(session);
}

// Closes sessions by scope number. Besides the scopes for everything and for one connection, any
// other number, 0 for example, closes the current session.
int16_t CloseSessionsByScope(int32_t scope) {
    SqlSessionRegistry& registry = SqlSessions();
    if (scope == SqlScopeAll) {
        CloseSqlSessions(SqlCloseAll, true);
        return 0;
    }
    CloseSqlSessions(scope == SqlScopeConnection ? SqlCloseConnection : SqlCloseCurrent, true);
    // The closed session may have been the current one, so the newest remaining session takes its
    // place. MakeActive has to follow, because ExecuteSqlCommands still reads lastError through
    // the active connection; with no newest session both active pointers become null.
    registry.current = registry.newest;
    MakeActive();
    return 0;
}

// Makes the reference the method's current list and puts the previous one
// back when it ends.
class CurrentListSwap {
public:
    // The old reference is saved before the new one is assigned, and the destructor assigns it
    // back on whichever path the fetch ends.
    explicit CurrentListSwap(const VariableReference& reference) {
        m_saved.Init();
        m_saved.Assign(RunState().currentList);
        RunState().currentList.Assign(reference);
    }
    ~CurrentListSwap() {
        RunState().currentList.Assign(m_saved);
        m_saved.Clear();
    }
    CurrentListSwap(const CurrentListSwap&) = delete;
    CurrentListSwap& operator=(const CurrentListSwap&) = delete;

private:
    VariableReference m_saved;
};

// The fetch commands: the list's or the slot variables' rows.
int16_t FetchCommand(SqlSession& session, const ItemAddress& caller, int16_t fetchCode,
                     const std::string& text, int16_t direction, bool option1, bool option2) {
    SqlConnection* connection = session.connection;
    // A session that is listing sessions takes its rows from the registry's side and not from a
    // server, so it may fetch without a connection.
    bool listing = session.listAll || session.listConnection;
    if (!listing && (connection == nullptr || !connection->connected))
        return Mapped(-1);
    // For the row commands the variables were bound as column slots beforehand by BindNameList, so
    // neither a list nor the text is needed here; the direction, 1 to 5, selects the kind of row
    // step.
    if (fetchCode != SqlFetchCodeList)
        return RunSqlSessionCommand(session, fetchCode, nullptr, false, direction);
    VariableReference reference;
    reference.Reset();
    if (!text.empty()) {
        String255 name;
        name.SetBytes(text.data(), static_cast<int32_t>(text.size()));
        VariableReference named;
        named.Reset();
        bool found = ResolveVariableName(caller, name, named, 0, true) != 0;
        DataSession* data = CurrentDataSession();
        // A name may stand for a variable that refers to another one. The target is preferred, and
        // the named variable itself is taken when there is no data session or nothing to
        // dereference.
        if (found && data != nullptr && data->DereferenceVariable(named, reference, true))
            found = true;
        else if (found)
            reference.CopyFrom(named);
        named.Clear();
        if (!found) {
            reference.Clear();
            return Mapped(-ErrorNotAList);
        }
    } else {
        // No name was given, so the rows go to the method's current list.
        reference.Assign(RunState().currentList);
    }
    ListHandle list(&reference);
    if (!list.IsValid()) {
        reference.Clear();
        return Mapped(-ErrorNotAList);
    }
    // The list is the method's current list while the rows come.
    CurrentListSwap current(reference);
    // The swap above has already assigned the reference to the run state, so it can be released
    // now; clearing it earlier would make an empty reference the current list.
    reference.Clear();
    // Option 2 replaces the list's lines and without it they stay. Option 1 is handed on to
    // RunSqlSessionCommand unchanged.
    if (option2)
        list.ClearLines();
    return RunSqlSessionCommand(session, SqlFetchCodeList, &list, option1, 0);
}

// Command 417: "class" or "library.class", then optionally the separator
// and a list variable (a leading "^" dropped) whose lines describe the
// fields in place of the module's rows.
int16_t ClassDefinitionCommand(SqlSession& session, const ItemAddress& caller, const std::string& text) {
    const MethodWords& words = MethodWords::Get();
    std::string className = text;
    std::unique_ptr<ListHandle> descriptions;
    VariableReference reference;
    reference.Reset();
    // The text is cut at the first separator. With a comma as separator and a full stop as library
    // separator, "LIB.cOrder, ^fList" gives the class part "LIB.cOrder" and the list name "fList",
    // once the leading blanks and then the "^" are dropped.
    if (size_t cut = text.find(static_cast<char>(words.Separator())); cut != std::string::npos) {
        className = text.substr(0, cut);
        std::string listName = text.substr(cut + 1);
        // A name made of blanks alone becomes empty, which fails below as not a list.
        listName.erase(0, listName.find_first_not_of(' ') == std::string::npos
                              ? listName.size()
                              : listName.find_first_not_of(' '));
        if (!listName.empty() && listName[0] == '^')
            listName.erase(0, 1);
        String255 name;
        name.SetBytes(listName.data(), static_cast<int32_t>(std::min<size_t>(listName.size(), 255)));
        VariableReference named;
        named.Reset();
        // Once a separator is present the list is required: an empty or unknown name, or a
        // variable that is no list, ends the command before the class is looked at.
        bool found = !listName.empty() && ResolveVariableName(caller, name, named, 0, true) != 0;
        DataSession* data = CurrentDataSession();
        if (found && !(data != nullptr && data->DereferenceVariable(named, reference, true)))
            reference.CopyFrom(named);
        named.Clear();
        if (found)
            descriptions = std::make_unique<ListHandle>(&reference);
        reference.Clear();
        if (!descriptions || !descriptions->IsValid())
            return Mapped(-ErrorNotAList);
    }
    Library* library = caller.m_library;
    // A library name stands before the library separator, from the second
    // character on, with no name quote at or before it.
    size_t separator = className.find(static_cast<char>(words.LibrarySeparator()));
    size_t quote = words.NameQuote().empty() ? std::string::npos : className.find(words.NameQuote());
    // "LIB.cOrder" is split at position 3. In ".cOrder" the separator is at position 0, and in a
    // name that opens with the quote the quote comes first; both keep the whole text as the class
    // name and the caller's own library.
    if (separator != std::string::npos && separator >= 1 &&
        (quote == std::string::npos || quote > separator)) {
        std::string libraryName = className.substr(0, separator);
        library = OpenLibraries::Find(String255(libraryName.c_str()));
        // The library has to be open already; it is not opened on demand.
        if (library == nullptr)
            return Mapped(-ErrorSqlLibraryNotOpen);
        className = className.substr(separator + 1);
    }
    return RunSqlClassDefinition(session, library, className, descriptions.get());
}

// Stores the commit mode on the connection and tells the module about it if the connection is up.
// The scope numbers for current, connection and all become the modes 1, 0 and 2.
int16_t CommitMode(SqlConnection& connection, int32_t number) {
    switch (number) {
    case SqlScopeCurrent:
        connection.commitMode = 1;
        break;
    case SqlScopeConnection:
        connection.commitMode = 0;
        break;
    case SqlScopeAll:
        connection.commitMode = 2;
        break;
    default:
        if (!connection.connected)
            return Mapped(-ErrorSqlScope);
        break;
    }
    // Before log-on the mode is just remembered in the connection, which counts as success.
    if (!connection.connected)
        return 0;
    return Mapped(connection.CallModule(SqlRequestCommitMode, connection.commitMode));
}

// Asks the module for one of four listings: the number selects between two kinds, and withText
// narrows each to the table named in the text. A number other than the current or connection scope
// is refused first.
int16_t Listing(SqlSession& session, int32_t number, const std::string& text, bool withText) {
    if (number != SqlScopeCurrent && number != SqlScopeConnection)
        return Mapped(-ErrorSqlScope);
    // The session's statements are reset before the connection is checked, so they are gone even
    // if the listing then fails with -1.
    ResetSqlSessionStatements(SqlScopeCurrent);
    SqlConnection* connection = session.connection;
    if (connection == nullptr || !connection->connected)
        return Mapped(-1);
    if (!withText)
        return Mapped(
            connection->CallModule(number == SqlScopeCurrent ? SqlRequestCommand : SqlRequestSavepoint, 0));
    if (number == SqlScopeCurrent) {
        if (text.empty())
            return Mapped(-ErrorSqlTableNameMissing);
        return Mapped(connection->CallModule(SqlRequestCommandText, reinterpret_cast<SqlWord>(text.c_str())));
    }
    if (text.empty())
        return Mapped(-ErrorSqlIndexTableMissing);
    std::string table = text;
    int16_t kind = 0;
    // An index listing can end in a slash and a letter: N gives kind 1, U kind 0 and A kind 2, in
    // either case. "Orders /N" finds the slash at 7, takes kind 1, shortens the table to "Orders "
    // and then to "Orders" at its first blank. Without a slash the kind is 0 and the text is used
    // unchanged; "Orders/" has no letter and is refused.
    size_t slash = table.find('/');
    if (slash != std::string::npos) {
        char letter = slash + 1 < table.size() ? table[slash + 1] : 0;
        if (letter == 'N' || letter == 'n')
            kind = 1;
        else if (letter == 'U' || letter == 'u')
            kind = 0;
        else if (letter == 'A' || letter == 'a')
            kind = 2;
        else
            return Mapped(-ErrorSqlIndexKind);
        table.resize(slash);
        size_t blank = table.find(' ');
        if (blank != std::string::npos)
            table.resize(blank);
    }
    // The record points at the local table name and kind, so it is good for the duration of this
    // call and must not be kept.
    SqlTextKindRecord record{table.c_str(), &kind};
    return Mapped(connection->CallModule(SqlRequestTextKind, reinterpret_cast<SqlWord>(&record)));
}

// Sets the module's number from text. The thousands separator in force is skipped along with
// blanks, so with a comma "1,000" is read as 1000; ExecuteSqlCommands has put the session's
// separators in force by then.
int16_t BatchRows(SqlConnection& connection, const std::string& text) {
    if (!connection.connected)
        return Mapped(-1);
    std::string digits;
    for (char c : text)
        if (static_cast<uint8_t>(c) != ThousandsSeparator() && c != ' ')
            digits += c;
    char* end = nullptr;
    long number = digits.empty() ? 0 : std::strtol(digits.c_str(), &end, 10);
    // The whole text must be used up by the conversion: "12a" stops at the "a" and is refused, as
    // is a text with nothing left after the blanks are removed.
    if (digits.empty() || end == nullptr || *end != 0)
        return Mapped(-ErrorSqlNumberNotInteger);
    if (number < 0)
        return Mapped(-ErrorSqlNumberNegative);
    // A number too large for 32 bits is limited, not refused: 3000000000 is sent as 2147483647.
    SqlNumberRecord record{static_cast<int32_t>(number > INT32_MAX ? INT32_MAX : number)};
    if (connection.CallModule(SqlRequestSetNumber, reinterpret_cast<SqlWord>(&record)) != 0)
        return Mapped(-ErrorSqlNumberRefused);
    return 0;
}

// Command 470: the text behind the server prefix goes to the module's
// rewriting (request 18), whose answer becomes the session's statement;
// the text's first 15 characters then name the connection in the session
// listing.
int16_t SendPrefixedText(SqlConnection& connection, SqlSession& session, const std::string& text) {
    int16_t error = 0;
    // On failure the connection keeps its earlier short name, since that is assigned after a
    // successful rewrite.
    if (!SqlRewriteText(connection, session, ResourceTextString(TextSqlServerPrefix) + text, error))
        return error;
    connection.shortName = text.substr(0, SqlSessionNameLimit);
    return 0;
}

// Command 479: an empty name drops the session's character tables; another
// loads both from the files of the name (1 when either cannot be read,
// both dropped then).
int16_t CharacterTablesByName(SqlSession& session, const std::string& name) {
    if (name.empty()) {
        DropSqlCharacterTables(session);
        return 0;
    }
    // The 1 is no SQL error code. MethodResult treats it as a quiet failure: the flag is cleared,
    // an error text is set and the method receives 0.
    return LoadSqlCharacterTables(session, name) ? 1 : 0;
}

// Calls the handler of one command. The session and connection are taken once at the start, so a
// case that changes the active session must read the registry again instead of using these two.
int16_t Dispatch(CommandLine& line, const ItemAddress& caller, uint16_t command, const std::string& text) {
    SqlSessionRegistry& registry = SqlSessions();
    SqlSession* session = registry.active;
    SqlConnection* connection = registry.activeConnection;
    // With nothing active just the open and use commands can proceed, and here their own result is
    // returned. Another command ends with the mapped -1.
    if (session == nullptr || connection == nullptr) {
        if (command == CommandSqlOpenSession || command == CommandSqlUseSession)
            return OpenSessionByName(command == CommandSqlUseSession ? OpenExisting : 20, text, false);
        return Mapped(-1);
    }
    switch (command) {
    case CommandSqlStartSession:
        return Mapped(StartSqlSession(*connection, text));
    case CommandSqlDataSource:
        connection->SetDataSourceName(text);
        return 0;
    case CommandSqlUserName:
        connection->SetUserName(text);
        return 0;
    case CommandSqlPassword:
        connection->SetPassword(text.data(), text.size());
        return 0;
    case CommandSqlFetchFileName:
        session->fetchFile.SetName(text);
        return 0;
    case CommandSqlDeleteFetchFile:
        session->fetchFile.Delete();
        return 0;
    case CommandSqlOpenFetchFile:
        return session->fetchFile.Open() ? 0 : Mapped(-1);
    case CommandSqlCloseFetchFile:
        session->fetchFile.Close();
        return 0;
    case CommandSqlFetchIntoFile:
        return RunSqlSessionCommand(*session, SqlFetchCodeFile, nullptr, false, 0);
    case CommandSqlLogOn:
        return ReconnectSqlSession(SqlReconnectLogOn);
    case CommandSqlLogOff:
        return ReconnectSqlSession(10);
    case CommandSqlResetStatement:
        return ResetSqlSessionStatements(SqlScopeCurrent);
    case CommandSqlRunStatement:
        return RunStatement(*session);
    case CommandSqlCloseSessions:
        return CloseSessionsByScope(line.GetFirstNumber(caller));
    case CommandSqlResetStatements:
        return ResetSqlSessionStatements(static_cast<int16_t>(line.GetFirstNumber(caller)));
    case CommandSqlFetchIntoList:
        return FetchCommand(*session, caller, SqlFetchCodeList, text, 0, line.TestOption(1),
                            line.TestOption(2));
    case CommandSqlBindColumns:
        // Option 1 adds the new names to the slots already bound; without it the slots are cleared
        // first.
        return BindNameList(line, caller, *session, !line.TestOption(1), true);
    case CommandSqlFetchRow:
        return FetchCommand(*session, caller, SqlFetchCodeVariables, text, 1, false, false);
    case CommandSqlFetchRowNext:
        return FetchCommand(*session, caller, SqlFetchCodeVariables, text, 2, false, false);
    case CommandSqlFetchRowFirst:
        return FetchCommand(*session, caller, SqlFetchCodeVariables, text, 3, false, false);
    case CommandSqlFetchRowPrior:
        return FetchCommand(*session, caller, SqlFetchCodeVariables, text, 4, false, false);
    case CommandSqlFetchRowLast:
        return FetchCommand(*session, caller, SqlFetchCodeVariables, text, 5, false, false);
    case CommandSqlOpenSession:
        // The answer is dropped on purpose of the flow below: OpenSessionByName has changed the
        // active connection, and ExecuteSqlCommands takes the outcome from that connection's
        // lastError.
        OpenSessionByName(20, text, false);
        return 0;
    case CommandSqlUseSession:
        OpenSessionByName(OpenExisting, text, false);
        return 0;
    case CommandSqlListSessions:
        ListAllSqlSessionsNext(*session);
        return 0;
    case CommandSqlListConnectionSessions:
        ListConnectionSqlSessionsNext(*session);
        return 0;
    case CommandSqlCommit:
    case CommandSqlRollback:
        // Without a connection there is no transaction to end, so the command succeeds without
        // calling the module.
        if (!connection->connected)
            return 0;
        return Mapped(
            connection->CallModule(command == CommandSqlCommit ? SqlRequestCommit : SqlRequestRollback, 0));
    case CommandSqlCommitMode:
    case CommandSqlCommitModeAgain:
        return CommitMode(*connection, line.GetFirstNumber(caller));
    case CommandSqlTables:
        return Listing(*session, line.GetFirstNumber(caller), text, false);
    case CommandSqlTableColumns:
        return Listing(*session, line.GetFirstNumber(caller), text, true);
    case CommandSqlClassDefinition:
        return ClassDefinitionCommand(*session, caller, text);
    case CommandSqlPrefixedText:
        return SendPrefixedText(*connection, *session, text);
    case CommandSqlBatchRows:
        // As with opening a session, the outcome reaches the method through lastError and not
        // through this return value.
        BatchRows(*connection, text);
        return 0;
    case CommandSqlCharacterTables:
        return CharacterTablesByName(*session, text);
    case CommandSqlStatementFromVariable:
        return CollectSqlBindVariables(*session, text, 1, caller);
    case CommandSqlStatementIntoVariable:
        return CollectSqlBindVariables(*session, text, 0, caller);
    case CommandSqlModuleList: {
        int16_t error = 0;
        return FillSqlListFromModule(*connection, error);
    }
    case CommandSqlExecute:
        return ExecuteSqlStatement(*session);
    case CommandSqlSeparators:
        return SetSqlSeparators(*session, text);
    case CommandSqlTypeScheme:
        return connection->ApplyTypeScheme(static_cast<int16_t>(line.GetFirstNumber(caller)), text);
    case CommandSqlCloseNamed:
    case CommandSqlRunNamed:
        // An empty name leaves the current session in place, and the close or run applies to that
        // one. A name that cannot be opened ends the command, so a wrong name does not close or
        // run another session.
        if (!text.empty()) {
            int16_t opened = OpenSessionByName(OpenExisting, text, command == CommandSqlRunNamed);
            if (opened != 0)
                return opened;
        }
        if (command == CommandSqlCloseNamed)
            return CloseSessionsByScope(SqlScopeCurrent);
        // Read from the registry, because the local session still points at the one that was
        // active before the name was opened.
        return registry.active != nullptr ? RunStatement(*registry.active) : Mapped(-1);
    default:
        return 0;
    }
}

// The fetch commands, whose first number column may hold a calculation giving the session's name.
bool TakesSessionName(uint16_t command) {
    return command == CommandSqlFetchIntoList || command == CommandSqlFetchRow ||
           command == CommandSqlFetchRowLast || command == CommandSqlFetchRowPrior ||
           command == CommandSqlFetchRowFirst || command == CommandSqlFetchRowNext;
}

// The result as the method sees it.
int16_t MethodResult(int16_t result) {
    // Success sets the flag to 1. The results 1 and -6 clear it and leave an error text, but
    // return 0, so the method is not given an error to handle. Other values go to ReportDataError,
    // whose answer is returned.
    if (result == 0) {
        RunState().commandFlag = 1;
        return 0;
    }
    RunState().commandFlag = 0;
    if (result == 1 || result == -6) {
        ProgramState().application.setErrorCodeAndText(
            result == 1 ? ErrorSqlConnectionInfo : ErrorSqlModuleNotLoaded, nullptr);
        return 0;
    }
    return ReportDataError(result);
}

} // namespace

// The functions from here to ExecuteSqlCommands offer the helpers above to other code. They do not
// set up the registry, the separators or the clean-up, so SqlOperationMakeActive has to come first
// where a result should be mapped by the current connection.
int16_t SqlOperationMapped(int16_t result) {
    return Mapped(result);
}

void SqlOperationMakeActive() {
    MakeActive();
}

int16_t SqlOperationOpenSession(int16_t kind, const std::string& name) {
    return OpenSessionByName(kind, name, false);
}

int16_t SqlOperationRunStatement(SqlSession& session) {
    return RunStatement(session);
}

int16_t SqlOperationFetch(SqlSession& session, const ItemAddress& caller, int16_t fetchCode,
                          const std::string& text) {
    // Fixed as direction 0, option 1 on and option 2 off, so a list keeps the lines it already
    // has.
    return FetchCommand(session, caller, fetchCode, text, 0, true, false);
}

int16_t SqlOperationListing(SqlSession& session, int32_t scope, const std::string& text, bool withText) {
    return Listing(session, scope, text, withText);
}

int16_t SqlOperationBatchRows(SqlConnection& connection, const std::string& text) {
    // Here the caller gets the result directly, and the thousands separator skipped is whichever
    // is in force at the time.
    return BatchRows(connection, text);
}

// Runs one SQL command from start to end. The order matters: a session name is evaluated first,
// then a session is found, its separators are set, the variables are bound and the text is read,
// and Dispatch comes last.
int16_t ExecuteSqlCommands(CommandLine& line, const ItemAddress& caller) {
    SqlSessionRegistry& registry = SqlSessions();
    uint16_t command = line.Command();
    SavedSeparators separators;
    ActiveEnd end;
    int16_t result = 0;
    if (TakesSessionName(command)) {
        // Evaluated while the program's own separators still apply, as the session they would be
        // replaced from is not chosen yet.
        std::string name = SessionNameOf(line, caller);
        if (!name.empty())
            result = OpenSessionByName(OpenExisting, name, command == CommandSqlFetchIntoList);
    }
    if (result == 0) {
        MakeActive();
        // Cleared so that the value read at the end belongs to this command and not to an earlier
        // one.
        if (registry.activeConnection != nullptr)
            registry.activeConnection->lastError = 0;
        ScopedValue<const ItemAddress*> scope(registry.nameScope, &caller);
        ScopedValue<bool> inCommand(registry.inSqlCommand, true);
        if (!FindSession(command, result))
            return result == 0 ? 0 : MethodResult(result);
        // From here numbers in the operand follow the session's separators; SavedSeparators undoes
        // this on return.
        if (registry.active != nullptr)
            SetNumberSeparators(registry.active->decimalSeparator, registry.active->thousandsSeparator);
        // A fetch into a list names its target through the text operand, so it is left out of the
        // binding. The row commands bind the variables of their name list afresh; without a list
        // the earlier slots stay.
        bool rowCommand = TakesSessionName(command) && command != CommandSqlFetchIntoList;
        if (rowCommand && registry.active != nullptr)
            result = BindNameList(line, caller, *registry.active, true, false);
        std::string text =
            command == CommandSqlBindColumns ? std::string() : TextOperand(line, caller, command);
        // Made after FindSession, which may have opened the session whose connection is handed
        // over here.
        SqlCallContextScope callContext(registry.activeConnection, &caller);
        if (result == 0)
            result = Dispatch(line, caller, command, text);
    }
    // A result from the command itself has priority; lastError counts when the command returned 0.
    if (result == 0 && registry.activeConnection != nullptr)
        result = registry.activeConnection->lastError;
    registry.active = nullptr;
    registry.activeConnection = nullptr;
    return MethodResult(result);
}

// Builds the session's statement from the tokens of the first parameter and, for the build-and-run
// command, sends it. It uses the same session search, lastError and result steps as
// ExecuteSqlCommands, but leaves the number separators alone.
int16_t ExecuteAccessModuleCommands(CommandLine& line, const ItemAddress& caller) {
    SqlSessionRegistry& registry = SqlSessions();
    uint16_t command = line.Command();
    ActiveEnd end;
    ScopedValue<const ItemAddress*> scope(registry.nameScope, &caller);
    ScopedValue<bool> inCommand(registry.inSqlCommand, true);
    int16_t result = 0;
    if (command == CommandSqlBuildInSession) {
        std::string name = SessionNameOf(line, caller);
        if (!name.empty())
            result = OpenSessionByName(OpenExisting, name, false);
    }
    if (result == 0) {
        MakeActive();
        if (registry.activeConnection != nullptr)
            registry.activeConnection->lastError = 0;
        if (!FindSession(command, result))
            return MethodResult(result);
        SqlSession* session = registry.active;
        // Plain building keeps the statements the session holds; the other commands start from a
        // reset session.
        if (command != CommandSqlBuildStatement)
            ResetSqlSessionStatements(SqlScopeCurrent);
        int16_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        line.GetParameter(0, kind, bytes, length, false);
        MemoryBlock tokens;
        // A parameter of another kind is turned back into text and tokenised as SQL text. If that
        // fails, its error becomes the result and nothing is built.
        if (kind != SqlTextParameterKind) {
            MemoryBlock text;
            DetokeniseMethodText(caller, kind, bytes, length, text, false);
            int32_t errorStart = 0, errorEnd = 0;
            result = TokeniseMethodText(caller, SqlTextParameterKind, text.Data(), text.Length(), tokens,
                                        errorStart, errorEnd, false);
        } else if (length > 0) {
            CopyInto(tokens, bytes, length);
        }
        if (result == 0 && session != nullptr) {
            BuildSqlTextFromTokens(caller, tokens.Data(), tokens.Length(), *session, true);
            SqlConnection* connection = session->connection;
            // BuildSqlTextFromTokens is called without using an answer, so a failure is noticed
            // through lastError; a statement that was not built properly is then not sent.
            int16_t word = connection != nullptr ? connection->lastError : 0;
            if (command == CommandSqlBuildAndRun && word == 0)
                result = RunStatement(*session);
        }
    }
    if (result == 0 && registry.activeConnection != nullptr)
        result = registry.activeConnection->lastError;
    registry.active = nullptr;
    registry.activeConnection = nullptr;
    return MethodResult(result);
}
