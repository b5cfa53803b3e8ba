/*
 * Writes the column parts of SQL statements from a list of variables: column lists, insert and
 * update parts, column definitions and where clauses. BuildSqlNameListText turns the function's
 * argument into a table of references, expanding bracketed items on the way, and hands it to the
 * builder for the function's code. The builders name columns through ColumnName and write through
 * TextOutput, which sends the text to the function's value or, inside an SQL command, to the
 * session's statement. Whether an SQL command is running, and for which session, is read from the
 * shared session registry.
 */
#include "sql/commands/sql_name_list_text.h"

#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/rows/record_definition.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "library/store/library.h"
#include "method/method_errors.h"
#include "method/text/calculation_words.h"
#include "method/text/field_items.h"
#include "sql/commands/sql_file_class_fields.h"
#include "sql/commands/sql_text_preparation.h"
#include "sql/module_callback.h"
#include "sql/sql_bind_text.h"
#include "sql/sql_connection.h"
#include "sql/sql_sessions.h"
#include "sql/sql_statement_text.h"
#include "sql/sql_text_pieces.h"

namespace {

// The kind of the functions' compiled argument.
constexpr int16_t NameListKind = 3;
// The operator words that set the joiner, and the one whose operator is a
// text of its own.
constexpr int16_t LastJoinerWord = 2;
constexpr int16_t OwnOperatorWord = 11;

// The items of a list text: separators inside brackets do not split.
std::vector<std::string> Items(const std::string& text, char separator) {
    // With a comma as separator, "A,[x,y],B" gives the three items "A", "[x,y]" and "B". A "]"
    // without its "[" does not change the depth, and an unclosed "[" keeps the rest of the text in
    // one item.
    std::vector<std::string> items;
    std::string item;
    int depth = 0;
    for (char c : text) {
        if (c == '[')
            ++depth;
        else if (c == ']' && depth > 0)
            --depth;
        if (c == separator && depth == 0) {
            items.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    // The last item is added even when empty, so the result has at least one element.
    items.push_back(item);
    return items;
}

// Two references are the same variable when library, group and field agree; nothing else is
// compared.
bool SameVariable(const VariableReference& a, const VariableReference& b) {
    return a.m_library == b.m_library && a.m_group == b.m_group && a.m_field == b.m_field;
}

// Where the pieces of text go: the function's value, or the active
// session's statement inside SQL commands (an append error kept by the
// connection, the function going on).
class TextOutput {
public:
    // The destination is settled once, here, and holds for the whole text. Only a reference to the
    // caller is kept, so the caller must outlive this object.
    explicit TextOutput(const ItemAddress& caller) : m_caller(caller) {
        SqlSessionRegistry& registry = SqlSessions();
        m_inCommand = registry.inSqlCommand;
        m_session = registry.active != nullptr ? registry.active : registry.current;
    }
    void Append(const std::string& text) {
        if (!m_inCommand) {
            m_value += text;
            return;
        }
        // Inside a command but without a session the text has nowhere to go and is dropped.
        if (m_session == nullptr)
            return;
        if (!m_session->AppendStatementText(text)) {
            // The failure is remembered for the builders to ask about, while later pieces are
            // still offered to the statement.
            SqlPreparationError(*m_session, -ErrorLiteralRunTooLong);
            m_failed = true;
        }
    }
    // The value of an entry: a bind variable by name outside SQL
    // commands, the module's placeholder of a new bind inside; false when
    // the entry is to be skipped.
    bool ValueText(const VariableReference& reference, std::string& out) {
        if (!m_inCommand) {
            std::string name;
            if (!GetSqlColumnName(m_caller, reference, 0, name))
                return false;
            // A variable whose column name is Name becomes "@[Name]", to be bound when the text is
            // later used in a statement.
            out = "@[" + name + "]";
            return true;
        }
        // The entry is not skipped here; its value is simply empty, as Append drops the text in
        // this state anyway.
        if (m_session == nullptr) {
            out.clear();
            return true;
        }
        // Each call adds a new bind to the session. It must therefore be made once for each value
        // written, and in the order of writing, or binds and placeholders no longer match.
        out = SqlBindPlaceholder(*m_session, m_session->binds.Add(reference));
        return true;
    }
    bool InCommand() const { return m_inCommand; }
    bool Failed() const { return m_failed; }
    SqlSession* Session() const { return m_session; }
    const std::string& Value() const { return m_value; }

private:
    const ItemAddress& m_caller;
    bool m_inCommand = false;
    bool m_failed = false;
    SqlSession* m_session = nullptr;
    std::string m_value;
};

// Looks at the current session, not the active one. A missing session, connection or module counts
// as no, and so does an empty resource text, which would otherwise match a module without a name.
bool NativeModule() {
    SqlSession* session = SqlSessions().current;
    if (session == nullptr || session->connection == nullptr || session->connection->module == nullptr)
        return false;
    std::string native = UpperSqlText(ResourceTextString(TextSqlNativeModule));
    return !native.empty() && UpperSqlText(session->connection->module->name) == native;
}

// The column name of an entry as the builders write it; false to skip it.
bool ColumnName(const ItemAddress& caller, const FieldListEntry& entry, bool bare, std::string& out) {
    // The native module gets names by the library and class rules of GetSqlColumnName. A bare
    // name, as in column definitions, never takes that way.
    if (NativeModule() && !bare)
        return GetSqlColumnName(caller, entry.reference, entry.value, out);
    String255 name;
    // For other modules the class prefix appears only when the entry asks for it with its option.
    if (entry.value == SqlNameOptionQualified && !bare)
        GetVariableName(entry.reference, true, name, true);
    else
        GetVariableBareName(entry.reference, name);
    out = SqlTextOf(name);
    // A name holding "?" cannot stand in SQL, so the entry is left out.
    return out.find('?') == std::string::npos;
}

void AddEntry(FieldListTable& table, const VariableReference& reference, int32_t option) {
    AddReferenceToTable(reference, table, option, true);
}

// Only the earliest match goes: taking A out of A, B, A leaves B, A. The loop has to end after the
// erase, which makes its iterator invalid.
void RemoveFirst(FieldListTable& table, const VariableReference& reference) {
    for (auto entry = table.m_entries.begin(); entry != table.m_entries.end(); ++entry) {
        if (SameVariable(entry->reference, reference)) {
            entry->reference.Clear();
            table.m_entries.erase(entry);
            return;
        }
    }
}

// The fields of the named file class added with the option.
bool AddFileClassFields(const ItemAddress& caller, const std::string& name, int32_t option,
                        FieldListTable& table) {
    SqlFileClassFields found;
    if (!FindSqlFileClassFields(caller, name, found))
        return false;
    // The class name stands for all its usable fields, and the one option given applies to each of
    // them.
    for (const SqlFileClassField& field : found.fields) {
        VariableReference reference;
        reference.Init();
        reference.SetAddress(found.address);
        reference.m_group = found.group;
        reference.m_field = field.number;
        AddEntry(table, reference, option);
        reference.Clear();
    }
    return true;
}

// A bracketed item: its value's items each excluded, added or standing for
// a file class's fields.
void ExpandBracketedItem(const ItemAddress& caller, const std::string& item, int32_t ownOption,
                         FieldListTable& table) {
    char separator = static_cast<char>(MethodWords::Get().Separator());
    // The calculation is evaluated before the split, so one bracketed item can yield several
    // names. A value of "A,B/N" gives A without an option and B with the null option.
    std::vector<std::string> parts = Items(SubstituteSqlBracketCalculations(caller, item), separator);
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string part = SqlTrimmed(parts[i]);
        bool exclusion = !part.empty() && part[0] == '-';
        if (exclusion)
            part = SqlTrimmed(part.substr(1));
        // The option handed in belongs to the last part only; a suffix written on that part
        // replaces it.
        int32_t option = i + 1 == parts.size() ? ownOption : 0;
        if (!exclusion) {
            size_t slash = part.find('/');
            if (slash != std::string::npos) {
                std::string suffix = UpperSqlText(SqlTrimmed(part.substr(slash)));
                // For "Name /nn" the slash is at 5: the suffix becomes "/NN" and the name "Name".
                // An unknown suffix is cut off as well and leaves option 0.
                option = suffix == "/Q"    ? SqlNameOptionQualified
                         : suffix == "/NN" ? SqlNameOptionNotNull
                         : suffix == "/N"  ? SqlNameOptionNull
                                           : 0;
                part = SqlTrimmed(part.substr(0, slash));
            }
        }
        if (part.empty())
            continue;
        VariableReference reference;
        reference.Reset();
        String255 name;
        name.SetBytes(part.data(), static_cast<int32_t>(std::min<size_t>(part.size(), 255)));
        // A name is tried as a variable first and as a file class only when that fails, so a
        // variable hides a class of the same name.
        bool parsed = ResolveVariableName(caller, name, reference, 0, true) != 0;
        if (parsed && exclusion)
            RemoveFirst(table, reference);
        else if (parsed)
            AddEntry(table, reference, option);
        else if (!exclusion)
            AddFileClassFields(caller, part, option, table);
        reference.Clear();
    }
}

// The entries of the argument text: plain runs of items resolved as a name
// list, bracketed items by the bracket rule, in the order written.
void ExpandColumnNameList(const ItemAddress& caller, const std::string& text, int16_t kind,
                          FieldListTable& table) {
    char separator = static_cast<char>(MethodWords::Get().Separator());
    std::string run;
    // Neighbouring plain items are collected and resolved together as one name list, in the given
    // kind. The run is emptied on both ways out, so no item is resolved twice.
    auto resolveRun = [&]() {
        if (SqlTrimmed(run).empty()) {
            run.clear();
            return;
        }
        MemoryBlock tokens;
        int32_t errorStart = 0, errorEnd = 0;
        if (TokeniseMethodText(caller, kind, reinterpret_cast<const uint8_t*>(run.data()),
                               static_cast<int32_t>(run.size()), tokens, errorStart, errorEnd, true) == 0) {
            FieldListTable resolved;
            ResolveNameListParameter(caller, tokens.Data(), tokens.Length(), resolved, false, true);
            for (const FieldListEntry& entry : resolved.m_entries)
                AddEntry(table, entry.reference, entry.value);
        }
        run.clear();
    };
    for (const std::string& item : Items(text, separator)) {
        if (item.find('[') != std::string::npos) {
            // The plain items before the bracket are resolved first, which keeps the table in
            // written order. In "A,B,[x],C" the run "A,B" comes first, then the bracket, then "C"
            // from the call after the loop.
            resolveRun();
            ExpandBracketedItem(caller, item, 0, table);
            continue;
        }
        // Splitting took the separators away; they are put back so that the run reads as a list
        // again.
        if (!run.empty())
            run += separator;
        run += item;
    }
    resolveRun();
}

void BuildColumnList(const ItemAddress& caller, const FieldListTable& table, TextOutput& out) {
    int32_t written = 0;
    for (const FieldListEntry& entry : table.m_entries) {
        std::string name;
        // Entries of the special names group are operator words, not columns, and the builders
        // leave them out of the columns.
        if (entry.reference.m_group == GroupSpecialNames || !ColumnName(caller, entry, false, name))
            continue;
        // The counter rises only for entries really written, so a skipped first entry leaves no
        // stray comma. Two columns give " Name, City".
        out.Append((written++ == 0 ? " " : ", ") + name);
    }
}

void BuildInsertPart(const ItemAddress& caller, const FieldListTable& table, TextOutput& out) {
    int32_t written = 0;
    // Remembers which entries got a column name, so that the second pass writes exactly one value
    // for each of them, in the same order.
    std::vector<const FieldListEntry*> entries;
    for (const FieldListEntry& entry : table.m_entries) {
        std::string name;
        if (entry.reference.m_group == GroupSpecialNames || !ColumnName(caller, entry, false, name))
            continue;
        // Outside SQL commands a value can fail for want of a name. That is tested before the
        // column is written, as otherwise there would be more columns than values. Inside a
        // command ValueText does not fail.
        if (!out.InCommand()) {
            std::string value;
            if (!GetSqlColumnName(caller, entry.reference, 0, value))
                continue;
        }
        entries.push_back(&entry);
        out.Append((written++ == 0 ? " (" : ", ") + name);
    }
    out.Append(") VALUES");
    written = 0;
    for (const FieldListEntry* entry : entries) {
        std::string value;
        // The result needs no test, because entries without a value were sorted out in the first
        // pass. For Name and City outside a command the whole reads " (Name, City) VALUES
        // (@[Name], @[City])".
        out.ValueText(entry->reference, value);
        out.Append((written++ == 0 ? " (" : ", ") + value);
    }
    out.Append(")");
}

void BuildUpdatePart(const ItemAddress& caller, const FieldListTable& table, TextOutput& out) {
    int32_t written = 0;
    for (const FieldListEntry& entry : table.m_entries) {
        std::string name, value;
        if (entry.reference.m_group == GroupSpecialNames || !ColumnName(caller, entry, false, name))
            continue;
        // The value is asked for only after the column name has passed, so a skipped column leaves
        // no unused bind in the session.
        if (!out.ValueText(entry.reference, value))
            continue;
        // Two entries outside a command give " SET Name=@[Name], City=@[City]".
        out.Append((written++ == 0 ? " SET " : ", ") + name + "=" + value);
    }
}

void BuildColumnDefinitions(const ItemAddress& caller, const FieldListTable& table, TextOutput& out) {
    int32_t written = 0;
    SqlSession* session = SqlSessions().current;
    for (const FieldListEntry& entry : table.m_entries) {
        std::string name;
        // The name is asked for bare: a column being defined takes no class or library prefix,
        // even with the qualified option.
        if (entry.reference.m_group == GroupSpecialNames || !ColumnName(caller, entry, true, name))
            continue;
        std::string text = (written++ == 0 ? " " : ", ") + name;
        std::string type;
        // The type comes from the current session, and so do the words for null and not null
        // below. Without a session the type text stays empty.
        if (session != nullptr)
            SqlColumnTypeText(*session, entry.reference, type);
        if (!out.Failed()) {
            text += " " + type;
            // Entries with neither option get no null wording at all.
            if (entry.value == SqlNameOptionNull && session != nullptr)
                text += " " + SqlModuleText(*session, SqlTextNull);
            else if (entry.value == SqlNameOptionNotNull && session != nullptr)
                text += " " + SqlModuleText(*session, SqlTextNotNull);
        }
        out.Append(text);
    }
}

// Works in two passes: the operator words in the list settle one joiner and one comparison for the
// whole clause, then the columns are written with them. A word therefore counts wherever it stands
// in the list.
void BuildWhereClause(const ItemAddress& caller, const FieldListTable& table, TextOutput& out) {
    std::string joiner = " AND ";
    std::string comparison = " = ";
    bool joinerSet = false, comparisonSet = false;
    std::string words = ResourceTextString(TextSqlOperatorWords);
    for (const FieldListEntry& entry : table.m_entries) {
        if (entry.reference.m_group != GroupSpecialNames)
            continue;
        int16_t n = entry.reference.m_field;
        std::string word;
        size_t start = 0;
        // Moves to the nth of the words parted by "$". In a text "AND$OR$=" word 3 skips two
        // marks, start going from 0 to 4 to 7, and gives "=".
        for (int16_t k = 1; k < n && start != std::string::npos; ++k) {
            start = words.find('$', start);
            if (start != std::string::npos)
                ++start;
        }
        // The last word has no "$" after it; the length is then huge and substr stops at the end
        // of the text.
        if (start != std::string::npos)
            word = words.substr(start, words.find('$', start) - start);
        if (n >= 1 && n <= LastJoinerWord && !joinerSet) {
            joiner = " " + word + " ";
            joinerSet = true;
        } else if (!comparisonSet) {
            // Word 11 takes its operator from a resource text as it stands, while the others get a
            // blank on each side.
            comparison = n == OwnOperatorWord ? ResourceTextString(TextSqlOperatorEleven) : " " + word + " ";
            comparisonSet = true;
        }
    }
    int32_t written = 0;
    for (const FieldListEntry& entry : table.m_entries) {
        std::string name, value;
        if (entry.reference.m_group == GroupSpecialNames || !ColumnName(caller, entry, false, name))
            continue;
        if (!out.ValueText(entry.reference, value))
            continue;
        // With no operator words the clause reads " Name = @[Name] AND City = @[City]": the joiner
        // stands between conditions only, and the first has just a blank before it.
        out.Append((written++ == 0 ? std::string(" ") : joiner) + name + comparison + value);
    }
}

} // namespace

bool GetSqlColumnName(const ItemAddress& caller, const VariableReference& reference, int32_t option,
                      std::string& out) {
    String255 name;
    // While the active connection has a file list open its slots are the
    // classes: a name has its class prefix with the qualified option only,
    // and never a library's name.
    SqlConnection* active = SqlSessions().activeConnection;
    if (active != nullptr && SqlCallbacks().FileListOf(active) != nullptr) {
        if (option == SqlNameOptionQualified)
            GetVariableName(reference, true, name, true);
        else
            GetVariableBareName(reference, name);
        out = SqlTextOf(name);
    } else if (option != SqlNameOptionQualified && reference.m_library == caller.m_library) {
        // A variable of the caller's own library goes without the class prefix unless the
        // qualified option asks for it.
        GetVariableName(reference, false, name, true);
        out = SqlTextOf(name);
    } else {
        GetVariableName(reference, true, name, true);
        out = SqlTextOf(name);
        // Only a foreign library's name is put in front, since the caller's own is understood. A
        // field fCust.Name in library LIB becomes "LIB.fCust.Name".
        if (reference.m_library != nullptr && reference.m_library != caller.m_library) {
            String255 library;
            reference.m_library->GetName(library);
            out = SqlTextOf(library) + "." + out;
        }
    }
    return out.find('?') == std::string::npos;
}

void BuildSqlNameListText(int16_t code, const ItemAddress& caller, ValueCell& value) {
    // The argument comes as the function's compiled name list.
    std::string list = SqlCellText(value);
    MemoryBlock written;
    // The compiled list is turned back into text because only the text shows whether a bracketed
    // item is in it.
    DetokeniseMethodText(caller, NameListKind, reinterpret_cast<const uint8_t*>(list.data()),
                         static_cast<int32_t>(list.size()), written, true);
    std::string text(reinterpret_cast<const char*>(written.Data()), static_cast<size_t>(written.Length()));
    // The kind is used only for lists with brackets, whose plain runs are tokenised anew.
    int16_t kind = code == SqlFunctionColumnDefinitions                              ? SqlDefinitionNameList
                   : code == SqlFunctionWherePart || code == SqlFunctionWherePartToo ? SqlWhereNameList
                                                                                     : SqlPlainNameList;
    FieldListTable table;
    // Without brackets the compiled list is resolved directly, with no second tokenising.
    if (text.find('[') != std::string::npos)
        ExpandColumnNameList(caller, text, kind, table);
    else
        ResolveNameListParameter(caller, reinterpret_cast<const uint8_t*>(list.data()),
                                 static_cast<int32_t>(list.size()), table, false, true);
    TextOutput out(caller);
    switch (code) {
    case SqlFunctionColumnList:
        BuildColumnList(caller, table, out);
        break;
    case SqlFunctionInsertPart:
        BuildInsertPart(caller, table, out);
        break;
    case SqlFunctionUpdatePart:
        BuildUpdatePart(caller, table, out);
        break;
    case SqlFunctionColumnDefinitions:
        BuildColumnDefinitions(caller, table, out);
        break;
    // Both where functions end here, as does any code not named above.
    default:
        BuildWhereClause(caller, table, out);
        break;
    }
    const std::string& result = out.Value();
    // The value held the argument until now and is replaced only after the text is built. Inside
    // an SQL command the text has already gone to the statement, so the function's own value is
    // empty and nothing is written twice.
    value.SetData(TypeCharacter, result.data(), static_cast<int32_t>(result.size()), 0);
}
