/*
 * Turns the text of an SQL command into the statement that the session sends.
 * PrepareSqlStatementText drives the work: statement functions are evaluated first, then brackets
 * become bind markers or calculated values, and last the directives in angle brackets are expanded
 * from their name lists. The first two steps change a local string, while directive expansion
 * appends finished pieces to the session's statement from left to right. Variables met on the way
 * are added to the session's binds, and each marker carries the number of its bind. The smaller
 * helpers for markers, upper case, calculations and column types also serve callers outside.
 */
#include "sql/commands/sql_text_preparation.h"

#include <algorithm>
#include <vector>

#include "core/lists/list_handle.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/memory/scoped_value.h"
#include "core/rows/field_types.h"
#include "core/rows/record_definition.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "method/method_errors.h"
#include "method/text/calculation_words.h"
#include "method/text/field_items.h"
#include "notation/core/notation_errors.h"
#include "sql/commands/sql_file_class_fields.h"
#include "sql/modules/protocol/sql_module_protocol.h"
#include "sql/sql_connection.h"
#include "sql/sql_sessions.h"
#include "sql/sql_statement_text.h"
#include "sql/sql_text_pieces.h"
#include "sql/sql_type_table.h"

namespace {

// The parameter kind of a calculation.
constexpr int16_t CalculationKind = 1;
// The directives, counted from 0.
enum Directive { ColumnList = 0, InsertPart = 1, UpdatePart = 2, ColumnDefinitions = 3, WherePart = 4 };
// The characters of a directive's keyword looked at.
constexpr size_t DirectiveWindow = 15;
// Substitutions that go round without growing (a value that gives back
// another bracket whose value gives back the first) end here as surely as
// those that grow end at the statement's limit.
constexpr int32_t SubstitutionLimit = 4000;
// A name whose first byte is this or above is a stored reference token.
constexpr uint8_t ReferenceTokenFirst = 126;

// Empty parts are kept: "A,,B" gives three parts, "A," gives two, and an empty text gives one
// empty part. The result therefore holds at least one element.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// The text appended to the session's statement: 0, or -8730 with nothing
// appended when the statement would pass its limit.
int16_t Append(SqlSession& session, const std::string& text) {
    return session.AppendStatementText(text) ? 0 : -ErrorLiteralRunTooLong;
}

// Checks a working text that is still outside the session. A text of exactly the limit passes, one
// byte more does not.
bool TooLong(const std::string& text) {
    return text.size() > static_cast<size_t>(SqlStatementLimit);
}

// The variable the name stands for in the caller's scope (a stored token
// decoded), followed to its target; false when it names none.
bool ResolveBindName(const ItemAddress& caller, const std::string& name, VariableReference& out) {
    if (name.empty())
        return false;
    VariableReference reference;
    // Reset comes before the first use and Clear after the last one, on every way out. The
    // functions below keep the same pair around each reference they declare.
    reference.Reset();
    bool found = false;
    if (static_cast<uint8_t>(name[0]) >= ReferenceTokenFirst) {
        int32_t end = static_cast<int32_t>(name.size());
        found = reference.DecodeToken(caller, reinterpret_cast<const uint8_t*>(name.data()), 0, end);
    } else if (name.size() <= 255) {
        // A longer name does not fit a String255, so it is never looked up and counts as not
        // found.
        String255 text;
        text.SetBytes(name.data(), static_cast<int32_t>(name.size()));
        found = ResolveVariableName(caller, text, reference, 0, true) != 0;
    }
    if (found) {
        VariableReference target;
        target.Reset();
        DataSession* data = CurrentDataSession();
        // When the dereference gives no target, the reference found by name is used as it is. The
        // output is written only when a variable was found.
        if (data != nullptr && data->DereferenceVariable(reference, target, true))
            reference.CopyFrom(target);
        target.Clear();
        out.CopyFrom(reference);
    }
    reference.Clear();
    return found;
}

// Only tests the name: the resolved reference is dropped again and nothing is added to the binds.
bool NamesVariable(const ItemAddress& caller, const std::string& name) {
    VariableReference reference;
    reference.Reset();
    bool found = ResolveBindName(caller, name, reference);
    reference.Clear();
    return found;
}

// The statement functions of the text evaluated and replaced by their text.
// They are evaluated as outside an SQL command, so that each gives its text
// (values as "@[" name "]") instead of writing into the statement ahead of
// the text it stands in.
int16_t EvaluateStatementFunctions(const ItemAddress& caller, std::string& text) {
    int32_t substitutions = 0;
    for (const std::string& written : Split(ResourceTextString(TextSqlStatementFunctions), '$')) {
        std::string name = UpperSqlText(written);
        if (name.empty())
            continue;
        for (;;) {
            // The count runs on across all function names, so the limit holds for the whole text
            // and not for each name.
            if (++substitutions > SubstitutionLimit)
                return -ErrorSqlSubstitution;
            // The search starts at the front again after each replacement, so a value that itself
            // contains the function is evaluated too. Upper-casing keeps the length, which makes a
            // position found in the upper-case copy valid in the text itself.
            size_t at = UpperSqlText(text).find(name);
            if (at == std::string::npos)
                break;
            // A name directly after "<" is not evaluated as a function here. It is only written in
            // upper case, which leaves the length of the text unchanged.
            if (at > 0 && text[at - 1] == '<') {
                text.replace(at, name.size(), name);
                break;
            }
            size_t close = text.find(')', at);
            if (close == std::string::npos)
                return ErrorUnclosedBracket;
            std::string value;
            {
                // Limited to this block so that the session flag has its former value again before
                // the text is changed or an error is returned.
                ScopedValue<bool> outside(SqlSessions().inSqlCommand, false);
                value = EvaluateSqlCalculation(caller, text.substr(at, close - at + 1));
            }
            text.replace(at, close - at + 1, value);
            if (TooLong(text))
                return -ErrorSqlSubstitution;
        }
    }
    return 0;
}

// Bind variables become markers, "[[" stays, and every other bracket is a
// calculation replaced by its value, which is scanned in its turn.
int16_t ReplaceBrackets(SqlSession& session, const ItemAddress& caller, std::string& text) {
    size_t at = 0;
    int32_t substitutions = 0;
    while ((at = text.find('[', at)) != std::string::npos) {
        if (at > 0 && text[at - 1] == '@') {
            // A marker that is already in place is stepped over whole. Its number bytes can look
            // like brackets: the low byte of bind 91 is "[" and that of bind 93 is "]", so
            // searching inside a marker would start a false replacement.
            if (IsSqlBindMarkerAt(text, at - 1)) {
                at += SqlBindMarkerSize - 1;
                continue;
            }
            size_t close = text.find(']', at + 1);
            if (close == std::string::npos)
                return -ErrorSqlBindUnclosed;
            VariableReference reference;
            reference.Reset();
            if (!ResolveBindName(caller, text.substr(at + 1, close - at - 1), reference)) {
                reference.Clear();
                return -ErrorSqlSubstitution;
            }
            int32_t n = session.binds.Add(reference);
            reference.Clear();
            // The replaced part runs from "@" to "]". In "x=@[A]" the "@" is at 2, "[" at 3 and
            // "]" at 5, so 4 characters go from position 2 on. The six-byte marker then fills 2 to
            // 7, and the search goes on at 3 + 5 = 8, just after it.
            text.replace(at - 1, close - at + 2, SqlBindMarker(n));
            at += SqlBindMarkerSize - 1;
            continue;
        }
        if (at + 1 < text.size() && text[at + 1] == '[') {
            at += 2;
            continue;
        }
        size_t close = text.find(']', at + 1);
        if (close == std::string::npos || ++substitutions > SubstitutionLimit)
            return -ErrorSqlSubstitution;
        // The bracket without its closing "]" is kept for comparison with the value. If the value
        // starts with the same text, as when "[A]" gives "[A]" again, replacing it would change
        // nothing and the search would find it once more, so this is refused at once. Longer
        // cycles end at the substitution limit.
        std::string own = text.substr(at, close - at);
        std::string value = EvaluateSqlCalculation(caller, own.substr(1));
        if (value.compare(0, own.size(), own) == 0)
            return -ErrorSqlSubstitution;
        // The position is not moved on, so the next search starts at the first character of the
        // inserted value. An empty value simply removes the bracket.
        text.replace(at, close - at + 1, value);
        if (TooLong(text))
            return -ErrorSqlSubstitution;
    }
    return 0;
}

// The item names of a directive's list checked for their suffixes; a file
// class with a suffix stands for its fields, each with the suffix.
int16_t ExpandNameListSuffixes(const ItemAddress& caller, std::string& list, int16_t kind) {
    // Both separators come from the method words, so the list is split and put together with the
    // same characters that the tokeniser is given later.
    char separator = static_cast<char>(MethodWords::Get().Separator());
    char nameSeparator = static_cast<char>(MethodWords::Get().LibrarySeparator());
    std::vector<std::string> items = Split(list, separator);
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        std::string item = items[i];
        // Items without a suffix are passed on as written. None of the checks below is made for
        // them.
        size_t slash = item.find('/');
        if (slash != std::string::npos) {
            std::string suffix = UpperSqlText(SqlTrimmed(item.substr(slash)));
            int32_t option = suffix == "/Q"    ? SqlNameOptionQualified
                             : suffix == "/NN" ? SqlNameOptionNotNull
                             : suffix == "/N"  ? SqlNameOptionNull
                                               : 0;
            if (option == 0)
                return ErrorSqlSuffixUnknown;
            // Both sides equal means a misplaced suffix. "/Q" in a definition list gives true ==
            // true, and "/N" in a plain list gives false == false. So "/N" and "/NN" belong to
            // column definitions only, and "/Q" to the other lists only.
            if ((option == SqlNameOptionQualified) == (kind == SqlDefinitionNameList))
                return ErrorSqlSuffixMisplaced;
            std::string name = SqlTrimmed(item.substr(0, slash));
            if (name.empty())
                return ErrorSqlSuffixWithoutName;
            // A plain variable keeps its item unchanged, suffix included. Otherwise the name is
            // tried as a file class, then as a list after "^", then as a range with "..", and
            // anything else is an error.
            if (!NamesVariable(caller, name)) {
                size_t range = name.find("..");
                SqlFileClassFields found;
                if (FindSqlFileClassFields(caller, name, found)) {
                    std::string fields;
                    for (const SqlFileClassField& field : found.fields) {
                        if (!fields.empty())
                            fields += separator;
                        // With "," and "." as the separators, class F with the fields A and B
                        // turns "F/Q" into "F.A/Q,F.B/Q".
                        fields += name + nameSeparator + field.name + suffix;
                    }
                    item = fields;
                } else if (name[0] == '^') {
                    // Each line of the list names a variable in its first
                    // column.
                    VariableReference listReference;
                    listReference.Reset();
                    bool named = ResolveBindName(caller, SqlTrimmed(name.substr(1)), listReference);
                    // The handle is given the address of the reference, so the reference is
                    // cleared only after the last line has been read, or just before an error
                    // return.
                    ListHandle lines(&listReference);
                    if (!named || !lines.IsValid()) {
                        listReference.Clear();
                        return ErrorNotAList;
                    }
                    std::string names;
                    for (int32_t line = 1; line <= lines.LineCount(); ++line) {
                        FullValueCell cell;
                        lines.GetCellValue(line, 1, TypeCharacter, 0, cell, false);
                        std::string lineName = SqlTrimmed(SqlCellText(cell));
                        // One line that names no variable fails the whole list. The caller's list
                        // is still unchanged then, because it is assigned only after the last
                        // item.
                        if (!NamesVariable(caller, lineName)) {
                            listReference.Clear();
                            return ErrorSqlListLineName;
                        }
                        if (!names.empty())
                            names += separator;
                        names += lineName + suffix;
                    }
                    listReference.Clear();
                    item = names;
                } else if (range != std::string::npos) {
                    VariableReference first, last;
                    first.Reset();
                    last.Reset();
                    bool both = ResolveBindName(caller, SqlTrimmed(name.substr(0, range)), first) &&
                                ResolveBindName(caller, SqlTrimmed(name.substr(range + 2)), last);
                    // The groups are compared before the references are cleared. A range that
                    // passes is not expanded here: the item goes on as written, with its suffix.
                    bool sameClass = both && first.m_group == last.m_group;
                    first.Clear();
                    last.Clear();
                    if (!both)
                        return ErrorSqlRangeEnds;
                    if (!sameClass)
                        return ErrorSqlRangeClasses;
                } else {
                    return ErrorSqlRangeEnds;
                }
            }
        }
        if (i > 0)
            out += separator;
        out += item;
    }
    list = out;
    return 0;
}

// The text of the directive's entries appended to the statement.
int16_t EmitDirectiveText(SqlSession& session, int directive, const FieldListTable& table,
                          const std::string& joiner, const std::string& comparison) {
    // An INSERT needs the table twice, first for the names and then for the values. The entries A
    // and B give " (A, B) VALUES (", then their two markers with ", " between them, then ")". The
    // other directives write name and value together in one pass.
    int passes = directive == InsertPart ? 2 : 1;
    for (int pass = 1; pass <= passes; ++pass) {
        int32_t written = 0;
        for (int32_t n = 1; n <= table.Count(); ++n) {
            const FieldListEntry& entry = table.Entry(n);
            String255 nameText;
            if (entry.value == SqlNameOptionQualified)
                GetVariableName(entry.reference, true, nameText, true);
            else
                GetVariableBareName(entry.reference, nameText);
            std::string name = SqlTextOf(nameText);
            // Such entries are left out. The test is the same in both INSERT passes, so the
            // columns and the values still match one to one.
            if (name.find('?') != std::string::npos)
                continue;
            std::string piece;
            const char* first = " ";
            if (directive == InsertPart)
                first = " (";
            else if (directive == UpdatePart)
                first = " SET ";
            // The lead depends on the entries written, not on the table index, so a skipped first
            // entry does not cost the list its " SET " or " (". Later entries are joined by ", ",
            // or by the AND or OR of a WHERE list. For A and B an UPDATE gives " SET A=", a
            // marker, ", B=" and a marker.
            piece = written == 0 ? std::string(first) : directive == WherePart ? joiner : std::string(", ");
            bool bind =
                (directive == InsertPart && pass == 2) || directive == UpdatePart || directive == WherePart;
            if (!(directive == InsertPart && pass == 2))
                piece += name;
            if (directive == UpdatePart)
                piece += "=";
            else if (directive == WherePart)
                piece += comparison;
            if (directive == ColumnDefinitions) {
                std::string type;
                int16_t answer = SqlColumnTypeText(session, entry.reference, type);
                if (answer < 0)
                    return answer;
                piece += " " + type;
                if (entry.value == SqlNameOptionNull)
                    piece += " " + SqlModuleText(session, SqlTextNull);
                else if (entry.value == SqlNameOptionNotNull)
                    piece += " " + SqlModuleText(session, SqlTextNotNull);
            }
            // The bind is added while its piece is being built, so within a directive the binds
            // are added in the order in which their markers appear.
            if (bind)
                piece += SqlBindMarker(session.binds.Add(entry.reference));
            if (int16_t error = Append(session, piece); error != 0)
                return error;
            ++written;
        }
        if (directive == InsertPart)
            if (int16_t error = Append(session, pass == 1 ? ") VALUES" : ")"); error != 0)
                return error;
    }
    return 0;
}

// The first directive of the text expanded: 0 with the text after it left
// in text, 1 when there is none (the text stays), or 2 with the error.
int ExpandDirective(SqlSession& session, const ItemAddress& caller, std::string& text, int16_t& error) {
    std::string upper = UpperSqlText(text);
    size_t open = upper.find('<');
    if (open == std::string::npos)
        return 1;
    std::string window = upper.substr(open, DirectiveWindow);
    int directive = -1;
    std::string keyword;
    // The keywords are tried in the order of the directive numbers, and the first one found in the
    // window is taken. An empty resource text is passed over, since it would be found in any
    // window.
    for (int d = 0; d < SqlDirectiveCount && directive < 0; ++d) {
        keyword = UpperSqlText(ResourceTextString(TextSqlFirstDirective + d));
        if (!keyword.empty() && window.find(keyword) != std::string::npos)
            directive = d;
    }
    if (directive < 0)
        return 1;
    // The text in front has to reach the statement before the directive's own pieces do, because
    // both are appended at its end. It stays there even if the directive then fails.
    if ((error = Append(session, text.substr(0, open))) != 0)
        return 2;
    size_t at = open + keyword.size();
    std::string joiner = " AND ";
    std::string comparison = " = ";
    if (directive == WherePart) {
        while (at < text.size() && text[at] == ' ')
            ++at;
        std::string collected;
        while (at < text.size() && std::string("=<>!").find(text[at]) != std::string::npos) {
            // A repeated character is an error, so "==" is refused. Two different ones form the
            // operator: ">=" gives " >= ". A further different character is read over without
            // being kept, and with no operator at all " = " is used.
            if (collected.find(text[at]) != std::string::npos) {
                error = -ErrorSqlWhereDirective;
                return 2;
            }
            if (collected.size() < 2)
                collected += text[at];
            ++at;
        }
        comparison = " " + (collected.empty() ? std::string("=") : collected) + " ";
        while (at < text.size() && text[at] == ' ')
            ++at;
        // The blank belongs to the comparison, so a name such as ORDERNO is not taken for the word
        // OR. AND is already the default joiner and only has to be skipped. The test uses the
        // upper-case copy, while the list below is cut from the text as written.
        if (upper.compare(at, 4, "AND ") == 0) {
            at += 4;
        } else if (upper.compare(at, 3, "OR ") == 0) {
            joiner = " OR ";
            at += 3;
        }
    }
    size_t close = text.find('>', at);
    // Only a WHERE list insists on its closing ">". For the other directives a missing one makes
    // the whole remaining text the list and leaves nothing after it.
    if (close == std::string::npos && directive == WherePart) {
        error = -ErrorSqlWhereDirective;
        return 2;
    }
    std::string list = text.substr(at, close == std::string::npos ? std::string::npos : close - at);
    std::string rest = close == std::string::npos ? std::string() : text.substr(close + 1);
    int16_t kind = directive == ColumnDefinitions ? SqlDefinitionNameList
                   : directive == WherePart       ? SqlWhereNameList
                                                  : SqlPlainNameList;
    // Suffixes are checked and classes expanded before tokenising, so the tokeniser already sees
    // one suffixed name for each field.
    if ((error = ExpandNameListSuffixes(caller, list, kind)) != 0)
        return 2;
    MemoryBlock tokens;
    int32_t errorStart = 0, errorEnd = 0;
    error = TokeniseMethodText(caller, kind, reinterpret_cast<const uint8_t*>(list.data()),
                               static_cast<int32_t>(list.size()), tokens, errorStart, errorEnd, true);
    if (error != 0)
        return 2;
    FieldListTable table;
    ResolveNameListParameter(caller, tokens.Data(), tokens.Length(), table, false, true);
    if ((error = EmitDirectiveText(session, directive, table, joiner, comparison)) != 0)
        return 2;
    text = rest;
    return 0;
}

} // namespace

// The number is stored low byte first. Bind 300 is 1 * 256 + 44, so its bytes are 44 and then 1.
// Two bytes hold numbers up to 65535.
std::string SqlBindMarker(int32_t n) {
    std::string marker = "@[";
    marker += static_cast<char>(SqlBindMarkerByte);
    marker += static_cast<char>(n & 0xFF);
    marker += static_cast<char>((n >> 8) & 0xFF);
    marker += ']';
    return marker;
}

// The length is tested first so that the fixed positions can be read. The two number bytes may
// have any value and are not looked at.
bool IsSqlBindMarkerAt(const std::string& text, size_t at) {
    return at + SqlBindMarkerSize <= text.size() && text[at] == '@' && text[at + 1] == '[' &&
           static_cast<uint8_t>(text[at + 2]) == SqlBindMarkerByte && text[at + 5] == ']';
}

// Changes only the letters a to z and keeps the length, so callers can use positions found in the
// result on the original text.
std::string UpperSqlText(const std::string& text) {
    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// A calculation that cannot be tokenised gives an empty string and no error, so a caller that
// inserts the result loses the bracket without notice.
std::string EvaluateSqlCalculation(const ItemAddress& caller, const std::string& calculation) {
    MemoryBlock compiled;
    int32_t errorStart = 0, errorEnd = 0;
    if (TokeniseMethodText(caller, CalculationKind, reinterpret_cast<const uint8_t*>(calculation.data()),
                           static_cast<int32_t>(calculation.size()), compiled, errorStart, errorEnd,
                           true) != 0)
        return std::string();
    FullValueCell value;
    EvaluateCompiledCalculation(caller, CalculationKind, compiled.Data(), compiled.Length(), TypeCharacter, 0,
                                value, true);
    return SqlCellText(value);
}

// Simpler than the replacement for statements: each "[" starts a calculation, with no special
// meaning for "@[" or "[[", and no error is reported. An unclosed bracket or the substitution
// limit leaves the rest as it stands, and a text that grows too long is cut to the statement
// limit. Inserted values are scanned again here as well.
std::string SubstituteSqlBracketCalculations(const ItemAddress& caller, const std::string& given) {
    std::string text = given;
    size_t at = 0;
    int32_t substitutions = 0;
    while ((at = text.find('[', at)) != std::string::npos) {
        size_t close = text.find(']', at + 1);
        if (close == std::string::npos || ++substitutions > SubstitutionLimit)
            break;
        std::string value = EvaluateSqlCalculation(caller, text.substr(at + 1, close - at - 1));
        text.replace(at, close - at + 1, value);
        if (TooLong(text)) {
            text.resize(static_cast<size_t>(SqlStatementLimit));
            break;
        }
    }
    return text;
}

// With a connection the code is set on that connection, otherwise the static mapping is used. The
// preparation passes its errors through here before returning them.
int16_t SqlPreparationError(SqlSession& session, int16_t code) {
    int16_t error = 0;
    if (SqlConnection* connection = session.connection)
        return connection->SetResultCode(code, error);
    return SqlConnection::ResultCodeOf(code, error);
}

// Without a connection there is no module to ask, so the text stays empty and the answer is 0.
// Negative module answers are passed on, and any other becomes 0.
int16_t SqlColumnTypeText(SqlSession& session, const VariableReference& given, std::string& out) {
    out.clear();
    SqlConnection* connection = session.connection;
    if (connection == nullptr)
        return 0;
    VariableReference reference;
    reference.Reset();
    reference.CopyFrom(given);
    FieldType type;
    if (DataSession* data = CurrentDataSession())
        data->GetFieldType(reference, type);
    reference.Clear();
    SqlColumn column{};
    int16_t classValue = 0;
    bool integer = (type.subtype & SubtypeStoredSmall) != 0;
    // The class value stays 0 except for numbers stored as integers and for date-time types. It
    // selects the module type together with the value type.
    if ((type.valueType == TypeNumber || type.valueType == TypeInteger) && integer)
        classValue = SqlIntegerSubtype;
    else if (type.valueType == TypeDateTime)
        classValue = SqlTypeTable::NormalisedSubtype(SqlValueDateTime, type.subtype);
    column.valueType = static_cast<int16_t>(type.valueType);
    column.moduleType =
        connection->typeTable.ModuleTypeCode(static_cast<uint8_t>(type.valueType), classValue);
    // What remains of the subtype after the class part is taken off is passed as the decimals.
    // With class value 0 that is the whole subtype.
    column.decimals = static_cast<int16_t>(type.subtype - classValue);
    column.width = type.length;
    std::vector<char> text(SqlAskAnswerSize, 0);
    // The record only points to the column and the buffer, so both must stay alive until the
    // module has answered.
    SqlColumnTypeTextRecord record{&column, text.data()};
    int16_t answer = connection->CallModule(SqlRequestColumnTypeText, reinterpret_cast<SqlWord>(&record));
    // Ends the text even if the module filled the whole buffer, since the assignment below reads
    // up to the first zero byte.
    text.back() = 0;
    out = text.data();
    return answer < 0 ? answer : 0;
}

int16_t PrepareSqlStatementText(SqlSession& session, const ItemAddress& caller,
                                const std::string& statement) {
    // A further text is joined to an existing statement by a carriage return, and the first one
    // starts without it.
    if (!session.statement.empty())
        if (int16_t error = Append(session, "\r"); error != 0)
            return SqlPreparationError(session, error);
    std::string text = statement;
    // The functions have to come before the brackets because they give their values as "@[" name
    // "]", which the bracket step then turns into markers. Brackets come before directives so that
    // a calculation inside a directive can supply names for its list.
    if (int16_t error = EvaluateStatementFunctions(caller, text); error != 0)
        return SqlPreparationError(session, error);
    if (int16_t error = ReplaceBrackets(session, caller, text); error != 0)
        return SqlPreparationError(session, error);
    // Each round appends one directive and the text before it, and leaves the remainder in the
    // local text. Binds from brackets were all added earlier, so a directive's marker can have a
    // higher number than one that stands after it in the statement.
    for (;;) {
        int16_t error = 0;
        int answer = ExpandDirective(session, caller, text, error);
        if (answer == 2)
            return SqlPreparationError(session, error);
        if (answer == 1)
            break;
    }
    // Whatever follows the last directive, or the whole text if there was none, is appended here.
    if (int16_t error = Append(session, text); error != 0)
        return SqlPreparationError(session, error);
    return 0;
}
