/*
 * Turns compiled method text into an SQL statement with placeholders for its variables, and a
 * statement back into method text. BuildElements walks the tokens, adding text to
 * session.statement and passing variables to AppendSqlBindVariable, which extends session.binds
 * and writes the placeholder in one step. Statement and list must therefore change together, or
 * the placeholders no longer match the bind numbers. CollectSqlBindVariables drives both
 * directions and empties both before it reads a variable's text, while BuildSqlTextFromTokens only
 * appends. Compile errors go to the session's connection and are not returned.
 */
#include "sql/sql_bind_text.h"

#include <algorithm>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "library/store/library.h"
#include "sql/sql_connection.h"
#include "sql/sql_sessions.h"
#include "sql/sql_statement_text.h"
#include "sql/sql_text_pieces.h"

namespace {

// The element kinds of compiled SQL text.
constexpr uint8_t ElementName = 0;
constexpr uint8_t ElementCall = 1;
constexpr uint8_t ElementBind = 33;
constexpr uint8_t ElementTag = 34;
constexpr uint8_t ElementPlain = 35;
// The compile error that leaves a name text as it stands, silently.
constexpr int16_t ErrorUnclosedQuote = 810;
// The type that asks a value as it comes.
constexpr int32_t TypeAsItComes = 127;

// One buffer serves the calls in turn, so each text is copied out before the next call. The
// library name stays empty when the reference has no library.
SqlBindName NamesOf(const VariableReference& reference) {
    SqlBindName names;
    String255 text;
    GetVariableBareName(reference, text);
    names.bareName = SqlTextOf(text);
    GetVariableName(reference, true, text, true);
    names.prefixedName = SqlTextOf(text);
    if (reference.m_library != nullptr) {
        reference.m_library->GetName(text);
        names.libraryName = SqlTextOf(text);
    }
    return names;
}

void SetConnectionError(SqlSession& session, int16_t result) {
    int16_t error = 0;
    if (session.connection != nullptr)
        session.connection->SetResultCode(result, error);
}

// An element is a kind byte, a two-byte size with the high byte first, then the data. Size bytes 1
// and 4 give 256 + 4 = 260, so the next element starts 263 bytes further on. Fewer than 3 bytes at
// the end hold no header and are ignored.
void BuildElements(const ItemAddress& address, const uint8_t* tokens, int32_t length, SqlSession& session) {
    int32_t at = 0;
    while (at + 3 <= length) {
        uint8_t kind = tokens[at];
        int32_t size = (tokens[at + 1] << 8) | tokens[at + 2];
        const uint8_t* data = tokens + at + 3;
        // A size that runs past the end is cut to what is left: with length 10, at 0 and size 20,
        // 7 bytes are used and the loop ends.
        if (size > length - at - 3)
            size = length - at - 3;
        at += 3 + size;
        switch (kind) {
        case ElementName: {
            // The calculated value is itself method text. It is compiled and walked by this same
            // function, so variables inside it become binds at their place in the statement.
            FullValueCell value;
            EvaluateCompiledCalculation(address, ElementName, data, size, TypeCharacter, 0, value, true);
            std::string text = SqlCellText(value);
            MemoryBlock compiled;
            int32_t errorStart = 0, errorEnd = 0;
            int16_t error = TokeniseMethodText(
                address, SqlTextParameterKind, reinterpret_cast<const uint8_t*>(text.data()),
                static_cast<int32_t>(text.size()), compiled, errorStart, errorEnd, true);
            // Text that does not compile enters the statement unchanged; errors other than the
            // unclosed quote are also set on the connection.
            if (error != 0) {
                if (error != ErrorUnclosedQuote)
                    SetConnectionError(session, error);
                session.statement += text;
            } else {
                BuildElements(address, compiled.Data(), compiled.Length(), session);
            }
            break;
        }
        case ElementCall:
        case ElementTag: {
            // Evaluated only for its effects: the value is dropped and nothing is added to the
            // statement here. A tag is evaluated under the call kind too.
            FullValueCell value;
            EvaluateCompiledCalculation(address, ElementCall, data, size, TypeAsItComes, SubtypeNotGiven,
                                        value, false);
            break;
        }
        case ElementBind: {
            VariableReference reference;
            reference.Reset();
            int32_t end = size;
            if (size > 0 && reference.DecodeToken(address, data, 0, end)) {
                // The variable the reference leads to is bound if it can be dereferenced, else the
                // reference itself. The list takes its own copy, so both locals can be cleared
                // afterwards.
                VariableReference target;
                target.Reset();
                DataSession* data = CurrentDataSession();
                if (data != nullptr && data->DereferenceVariable(reference, target, true))
                    reference.CopyFrom(target);
                AppendSqlBindVariable(session, reference);
                target.Clear();
            }
            reference.Clear();
            break;
        }
        case ElementPlain:
            // A leading double bracket stands for a single one: "[[a]" is written as "[a]".
            if (size >= 2 && data[0] == '[' && data[1] == '[')
                session.statement.append(reinterpret_cast<const char*>(data) + 1,
                                         static_cast<size_t>(size - 1));
            else
                session.statement.append(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
            break;
        // Other kinds are skipped whole, as at has already moved past their data.
        default:
            break;
        }
    }
}

} // namespace

void AppendSqlBindVariable(SqlSession& session, const VariableReference& reference) {
    // Add must come first, since the suffix is made from the number it returns.
    int32_t n = session.binds.Add(reference);
    const std::string& placeholder = SqlModuleText(session, SqlTextPlaceholder);
    session.statement += placeholder + SqlPlaceholderSuffix(session.placeholderStyle, n, NamesOf(reference));
}

std::string SqlBindPlaceholder(SqlSession& session, int32_t n) {
    const VariableReference* reference = session.binds.At(n);
    const std::string& placeholder = SqlModuleText(session, SqlTextPlaceholder);
    if (reference == nullptr)
        return placeholder;
    // Styles 0 and 1 write no name: the names are read only for the others.
    SqlBindName names = session.placeholderStyle >= 2 ? NamesOf(*reference) : SqlBindName{};
    return placeholder + SqlPlaceholderSuffix(session.placeholderStyle, n, names);
}

void BuildSqlTextFromTokens(const ItemAddress& address, const uint8_t* tokens, int32_t length,
                            SqlSession& session, bool leadingBlank) {
    // The blank separates this text from what is already there, so an empty statement gets none.
    if (leadingBlank && !session.statement.empty())
        session.statement += ' ';
    if (tokens != nullptr && length > 0)
        BuildElements(address, tokens, length, session);
}

int16_t CollectSqlBindVariables(SqlSession& session, const std::string& variableName, int16_t direction,
                                const ItemAddress& caller) {
    VariableReference variable;
    variable.Reset();
    String255 name;
    name.SetBytes(variableName.data(), static_cast<int32_t>(std::min<size_t>(variableName.size(), 255)));
    if (variableName.empty() || ResolveVariableName(caller, name, variable, 0, true) == 0) {
        variable.Clear();
        // The code set on the connection is the negated constant; the return value only tells the
        // caller that an error was set.
        SetConnectionError(session, -ErrorSqlBindVariableName);
        return SqlResultErrorSet;
    }
    FullValueCell value;
    if (direction == 0) {
        // Both are emptied before the variable is read, so when the compile fails the statement
        // stays empty, the connection has the error and the result is still 0.
        session.statement.clear();
        session.binds.Clear();
        GetVariableValue(variable, TypeCharacter, 0, value, true);
        std::string text = SqlCellText(value);
        MemoryBlock compiled;
        int32_t errorStart = 0, errorEnd = 0;
        int16_t error =
            TokeniseMethodText(caller, SqlTextParameterKind, reinterpret_cast<const uint8_t*>(text.data()),
                               static_cast<int32_t>(text.size()), compiled, errorStart, errorEnd, true);
        if (error != 0)
            SetConnectionError(session, error);
        else
            BuildSqlTextFromTokens(caller, compiled.Data(), compiled.Length(), session, false);
    } else {
        std::string text;
        // An empty statement skips the conversion, and the variable is then set to empty text.
        if (!session.statement.empty()) {
            VariableReference scope;
            scope.Reset();
            scope.SetAddress(caller);
            std::vector<SqlBindName> binds;
            for (int32_t n = 1; n <= session.binds.Count(); ++n) {
                const VariableReference& bind = *session.binds.At(n);
                SqlBindName names = NamesOf(bind);
                // A bind in the caller's own group instance gets its name without the prefix;
                // another is written as library name, dot, prefixed name.
                if (bind.SameGroupInstance(scope, bind.m_group)) {
                    String255 own;
                    GetVariableName(bind, false, own, true);
                    names.methodName = SqlTextOf(own);
                } else {
                    names.methodName = names.libraryName + "." + names.prefixedName;
                }
                binds.push_back(names);
            }
            const std::string& placeholder = SqlModuleText(session, SqlTextPlaceholder);
            text = SqlStatementToMethodText(session.statement, placeholder, session.placeholderStyle, binds);
        }
        value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        SetVariableValue(variable, value, true);
    }
    variable.Clear();
    return 0;
}
