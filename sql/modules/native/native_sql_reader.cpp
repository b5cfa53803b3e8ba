/*
 * Turns the text of one SQL statement into a tree of linked nodes by recursive descent. Read first
 * cuts the text into tokens, then lets the first word choose a statement reader; conditions go
 * down through AND lists, NOT terms, predicates, sums, products and factors to primaries, which
 * climb back to sums for parentheses and arguments. The readers share one token position and one
 * error text. The nodes live in the reader's lists and point at each other, so a tree lasts until
 * the next Read. Repeated elements are linked in front of each other, so a chain starts with the
 * last one written.
 */
#include "sql/modules/native/native_sql_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Bytes from 0x80 up count as letters, so a name with accented characters stays one token. The
// cast is needed because the character functions are undefined for negative values.
bool IsNameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '#' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// The period belongs to the name, so "Invoice.Total" is one token; the readers below rely on
// getting a qualified column whole.
bool IsNamePart(char c) {
    return IsNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '.';
}

// The order matters: ReadPrimary takes the position plus 1 as the aggregate's kind, AVG being 1
// and COUNT 5.
const char* const AggregateNames[] = {"AVG", "MAX", "MIN", "SUM", "COUNT"};

// A word that ends a select item, a table or an expression.
bool IsKeyword(const std::string& text) {
    // These words cannot be names, which is how "FROM t WHERE" ends the table instead of taking
    // WHERE as its alias. The aggregates are left out, so a column may be called Count.
    static const char* const words[] = {"FROM",   "WHERE",   "GROUP", "HAVING", "ORDER", "BY",     "AND",
                                        "OR",     "NOT",     "AS",    "ASC",    "DESC",  "FOR",    "SET",
                                        "VALUES", "BETWEEN", "IN",    "LIKE",   "IS",    "SELECT", "ON"};
    for (const char* word : words)
        if (strcasecmp(text.c_str(), word) == 0)
            return true;
    return false;
}

} // namespace

// Keeps the first message, since the callers further up may fail in turn with a less exact one. It
// answers false so that a reader can return it directly.
bool NativeSqlReader::Fail(const std::string& message) {
    if (m_error.empty()) {
        const Token& token = Peek();
        m_error = message + (token.kind == Token::End ? " at the end" : " near \"" + token.text + "\"");
    }
    return false;
}

// Sets its errors directly and not through Fail, because Fail looks at the current token and there
// may be none yet.
bool NativeSqlReader::Tokenise(const std::string& text) {
    m_tokens.clear();
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            ++i;
            continue;
        }
        Token token;
        token.at = i;
        if (IsNameStart(c)) {
            size_t start = i;
            while (i < text.size() && IsNamePart(text[i]))
                ++i;
            token.kind = Token::Name;
            token.text = text.substr(start, i - start);
        } else if (std::isdigit(static_cast<unsigned char>(c)) != 0 ||
                   (c == '.' && i + 1 < text.size() &&
                    std::isdigit(static_cast<unsigned char>(text[i + 1])) != 0)) {
            size_t start = i;
            while (i < text.size() &&
                   (std::isdigit(static_cast<unsigned char>(text[i])) != 0 || text[i] == '.'))
                ++i;
            // The exponent is taken only when a digit follows: "1e5" is one number, while "1e"
            // gives the number 1 and then the name "e".
            if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
                size_t exponent = i + 1;
                if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
                    ++exponent;
                if (exponent < text.size() && std::isdigit(static_cast<unsigned char>(text[exponent])) != 0) {
                    i = exponent;
                    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0)
                        ++i;
                }
            }
            token.kind = Token::Number;
            token.text = text.substr(start, i - start);
            char* end = nullptr;
            token.number = std::strtod(token.text.c_str(), &end);
            // The loop above gathers digits and periods freely, so "1.2.3" arrives here whole; the
            // conversion stops at the second period and the number is refused.
            if (end == nullptr || *end != '\0') {
                m_error = "A number is malformed near \"" + token.text + "\"";
                return false;
            }
        } else if (c == '\'') {
            // The token keeps its outer quotes and its doubled ones as written: 'it''s' becomes a
            // text of 7 characters. Whoever uses the literal has to undo them.
            size_t start = i++;
            for (;;) {
                if (i >= text.size()) {
                    m_error = "A text has no closing quote";
                    return false;
                }
                if (text[i] == '\'') {
                    if (i + 1 < text.size() && text[i + 1] == '\'') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            token.kind = Token::String;
            token.text = text.substr(start, i - start);
        } else if (c == '?') {
            // The digits after the mark are its number, so "?12" gives 12. A bare "?" gives 0,
            // which ReadPrimary takes to mean that it has no number of its own.
            size_t start = ++i;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0)
                ++i;
            token.kind = Token::Marker;
            token.text = text.substr(start - 1, i - start + 1);
            token.number = i > start ? std::strtod(text.substr(start, i - start).c_str(), nullptr) : 0;
        } else {
            static const char* const pairs[] = {"<>", "!=", "<=", ">="};
            token.kind = Token::Symbol;
            token.text = std::string(1, c);
            // A two-character operator replaces the single character, and the position then moves
            // by the token's length. A lone "!" is refused below, while "!=" passes because its
            // length is 2.
            for (const char* pair : pairs)
                if (text.compare(i, 2, pair) == 0)
                    token.text = pair;
            if (std::strchr("(),*+-/=<>.;", c) == nullptr && token.text.size() == 1) {
                m_error = "The text holds a character the reader does not know near \"" + token.text + "\"";
                return false;
            }
            i += token.text.size();
        }
        m_tokens.push_back(std::move(token));
    }
    // A closing semicolon is taken.
    if (!m_tokens.empty() && m_tokens.back().kind == Token::Symbol && m_tokens.back().text == ";")
        m_tokens.pop_back();
    // This last token is added even for an empty text, so that Peek has something to answer with.
    m_tokens.push_back(Token{});
    return true;
}

// Any position past the end answers the closing token, so the readers can look ahead without
// checking how many tokens are left.
const NativeSqlReader::Token& NativeSqlReader::Peek(size_t ahead) const {
    size_t at = m_at + ahead;
    return at < m_tokens.size() ? m_tokens[at] : m_tokens.back();
}

// Case is ignored, and only a name token can match: the text 'select' in quotes is never taken for
// the word.
bool NativeSqlReader::IsWord(const char* word, size_t ahead) const {
    const Token& token = Peek(ahead);
    return token.kind == Token::Name && strcasecmp(token.text.c_str(), word) == 0;
}

bool NativeSqlReader::IsSymbol(const char* symbol, size_t ahead) const {
    const Token& token = Peek(ahead);
    return token.kind == Token::Symbol && token.text == symbol;
}

// Moves on only when the word matches; after a false answer the position is unchanged and the
// caller can try another form.
bool NativeSqlReader::TakeWord(const char* word) {
    if (!IsWord(word))
        return false;
    ++m_at;
    return true;
}

bool NativeSqlReader::TakeSymbol(const char* symbol) {
    if (!IsSymbol(symbol))
        return false;
    ++m_at;
    return true;
}

bool NativeSqlReader::ExpectWord(const char* word) {
    return TakeWord(word) || Fail(std::string("\"") + word + "\" is missing");
}

bool NativeSqlReader::ExpectSymbol(const char* symbol) {
    return TakeSymbol(symbol) || Fail(std::string("\"") + symbol + "\" is missing");
}

// Refuses keywords, so a name left out before one is reported at that keyword. The output is
// untouched on failure.
bool NativeSqlReader::TakeName(const char*& out) {
    const Token& token = Peek();
    if (token.kind != Token::Name || IsKeyword(token.text))
        return Fail("A name is missing");
    out = Keep(token.text);
    ++m_at;
    return true;
}

// The pointer goes into the tree while more texts are added, so m_texts must not move its elements
// as it grows. The same holds for the node lists, whose elements are linked by address.
const char* NativeSqlReader::Keep(const std::string& text) {
    return m_texts.emplace_back(text).c_str();
}

// Answers a name only when the sum is nothing but a column: "Total" passes, while "-Total", "Total
// + 1" and "(Total)" give null. The tests follow the tree down one level at a time, stopping at
// the first operator or sign.
const char* NativeSqlReader::ColumnOf(const SqlSum* sum) {
    if (sum == nullptr || sum->op != 0 || sum->product == nullptr || sum->product->op != 0 ||
        sum->product->factor == nullptr || sum->product->factor->sign != 0)
        return nullptr;
    const SqlPrimary* primary = sum->product->factor->primary;
    if (primary == nullptr || primary->kind != 0 || primary->literal == nullptr ||
        primary->literal->kind != SqlLiteralColumn)
        return nullptr;
    return primary->literal->text;
}

bool NativeSqlReader::Read(const std::string& text, std::string& error) {
    m_tokens.clear();
    m_at = 0;
    m_depth = 0;
    m_markerPlace = 0;
    m_parameterCount = 0;
    m_error.clear();
    m_statement = SqlStatementRecord{};
    // The nodes of the text before: its statement has ended.
    auto clear = [](auto&... lists) { (lists.clear(), ...); };
    // The lists are emptied together because their nodes point across them; keeping one would
    // leave it with pointers to destroyed nodes.
    clear(m_texts, m_literals, m_primaries, m_factors, m_products, m_sums, m_functions, m_comparisons,
          m_likes, m_nullTests, m_classTests, m_predicates, m_conditionFactors, m_notTerms, m_andLists,
          m_conditions, m_items, m_orders, m_groups, m_selects, m_tables, m_sets, m_names, m_inserts,
          m_updates, m_deletes, m_types, m_columnRecords, m_columnItems, m_creates, m_indexes);
    bool ok = false;
    if (text.size() > NativeSqlTextLimit) {
        m_error = "The statement is longer than 32000 bytes";
    } else if (Tokenise(text)) {
        if (IsWord("SELECT")) {
            const SqlSelectNode* select = nullptr;
            ok = ReadSelect(select);
            m_statement.kind = SqlStatementSelect;
            m_statement.select = select;
        } else if (IsWord("INSERT")) {
            ok = ReadInsert();
        } else if (IsWord("UPDATE")) {
            ok = ReadUpdate();
        } else if (IsWord("DELETE")) {
            ok = ReadDelete();
        } else if (IsWord("CREATE")) {
            ok = ReadCreate();
        } else if (TakeWord("DROP")) {
            const char* name = nullptr;
            if (TakeWord("INDEX")) {
                ok = TakeName(name);
                m_statement.kind = SqlStatementDropIndex;
                m_statement.dropIndex = name;
            } else {
                ok = ExpectWord("TABLE") && TakeName(name);
                m_statement.kind = SqlStatementDropClass;
                m_statement.dropClass = name;
            }
        } else {
            Fail("The statement is not one the reader knows");
        }
        // Leftover tokens make the statement fail: in "DELETE FROM t x" the reader stops before
        // "x", which is reported here.
        if (ok && Peek().kind != Token::End)
            ok = Fail("The statement goes on");
    }
    // A branch may have set the kind and a null node before failing, so the whole record is reset
    // and the caller never sees half a statement.
    if (!ok) {
        error = m_error.empty() ? "The statement is malformed" : m_error;
        m_statement = SqlStatementRecord{};
    }
    return ok;
}

// The depth is lowered only on success. That is enough because a failure ends the whole read,
// except in ReadNotTerm, which puts the depth back itself.
bool NativeSqlReader::ReadSelect(const SqlSelectNode*& out) {
    if (++m_depth > NativeSqlNestingLimit)
        return Fail("The statement is nested too deeply");
    if (!ExpectWord("SELECT"))
        return false;
    SqlSelectNode node{};
    // 1 stands for all rows, whether or not ALL is written, and 2 for DISTINCT.
    node.distinct = 1;
    if (TakeWord("DISTINCT"))
        node.distinct = 2;
    else
        TakeWord("ALL");
    do {
        // The new item points at the one before it: "SELECT a, b" leaves b at the head with a
        // behind it.
        SqlSelectItem item{node.items, nullptr, 0, nullptr};
        if (TakeSymbol("*")) {
            item.star = 1;
        } else if (Peek().kind == Token::Name && IsSymbol(".", 1) && IsSymbol("*", 2)) {
            // Reached when a space parts the name from the period, as in "t .*"; written together,
            // the period is part of the name token.
            item.star = 1;
            item.starTable = Keep(Peek().text);
            m_at += 3;
        } else if (Peek().kind == Token::Name && Peek().text.size() > 2 &&
                   Peek().text.compare(Peek().text.size() - 1, 1, ".") == 0 && IsSymbol("*", 1)) {
            // "t.*" read as the name "t." and a star.
            item.star = 1;
            item.starTable = Keep(Peek().text.substr(0, Peek().text.size() - 1));
            m_at += 2;
        } else if (!ReadSum(item.expression)) {
            return false;
        }
        node.items = &m_items.emplace_back(item);
    } while (TakeSymbol(","));
    if (!ExpectWord("FROM") || !ReadTables(node.tables))
        return false;
    if (TakeWord("WHERE") && !ReadCondition(node.where))
        return false;
    const SqlNameItem* groupColumns = nullptr;
    const SqlCondition* having = nullptr;
    if (TakeWord("GROUP")) {
        if (!ExpectWord("BY"))
            return false;
        if (!ReadNameList(groupColumns))
            return false;
    }
    if (TakeWord("HAVING") && !ReadCondition(having))
        return false;
    // HAVING without GROUP BY still makes a group node, with null columns; with neither there is
    // no node.
    if (groupColumns != nullptr || having != nullptr)
        node.group = &m_groups.emplace_back(SqlGroupNode{groupColumns, having});
    if (TakeWord("ORDER")) {
        if (!ExpectWord("BY"))
            return false;
        do {
            const char* name = nullptr;
            if (!TakeName(name))
                return false;
            // 1 is ascending, also when no direction is written, and 2 is descending.
            uint8_t direction = 1;
            if (TakeWord("DESC"))
                direction = 2;
            else
                TakeWord("ASC");
            node.order = &m_orders.emplace_back(SqlOrderItem{node.order, name, direction});
        } while (TakeSymbol(","));
    }
    if (TakeWord("FOR")) {
        if (!ExpectWord("UPDATE"))
            return false;
        node.lock = 1;
    }
    --m_depth;
    out = &m_selects.emplace_back(node);
    return true;
}

bool NativeSqlReader::ReadTables(const SqlTableItem*& out) {
    do {
        const char* name = nullptr;
        if (!TakeName(name))
            return false;
        const char* alias = nullptr;
        bool as = TakeWord("AS");
        // After AS a name must follow, so a keyword there is an error. Without AS a keyword simply
        // means that the table has no alias.
        if (as || (Peek().kind == Token::Name && !IsKeyword(Peek().text))) {
            if (!TakeName(alias))
                return false;
        }
        out = &m_tables.emplace_back(SqlTableItem{out, name, alias});
    } while (TakeSymbol(","));
    return true;
}

// Names separated by commas, the last first.
bool NativeSqlReader::ReadNameList(const SqlNameItem*& out) {
    do {
        const char* name = nullptr;
        if (!TakeName(name))
            return false;
        out = &m_names.emplace_back(SqlNameItem{out, name});
    } while (TakeSymbol(","));
    return true;
}

// The one table an UPDATE or DELETE changes: a name, no alias.
bool NativeSqlReader::ReadTargetTable(const SqlTableItem*& out) {
    const char* name = nullptr;
    if (!TakeName(name))
        return false;
    out = &m_tables.emplace_back(SqlTableItem{nullptr, name, nullptr});
    return true;
}

// Takes its rows either from a SELECT or from one VALUES list, so only one of query and values is
// set.
bool NativeSqlReader::ReadInsert() {
    if (!ExpectWord("INSERT") || !ExpectWord("INTO"))
        return false;
    SqlInsertNode node{};
    if (!TakeName(node.className))
        return false;
    if (TakeSymbol("(")) {
        if (!ReadNameList(node.columns))
            return false;
        if (!ExpectSymbol(")"))
            return false;
    }
    if (IsWord("SELECT")) {
        if (!ReadSelect(node.query))
            return false;
    } else {
        if (!ExpectWord("VALUES") || !ExpectSymbol("("))
            return false;
        do {
            // The column stays null because VALUES names none. The column list is linked last
            // first as well, so in "(a, b) VALUES (1, 2)" both chains start with b and 2 and still
            // match by position.
            SqlSetItem item{node.values, nullptr, nullptr};
            if (!ReadSum(item.expression))
                return false;
            node.values = &m_sets.emplace_back(item);
        } while (TakeSymbol(","));
        if (!ExpectSymbol(")"))
            return false;
    }
    m_statement.kind = SqlStatementInsert;
    m_statement.insertRows = &m_inserts.emplace_back(node);
    return true;
}

bool NativeSqlReader::ReadSetList(const SqlSetItem*& out) {
    do {
        // The item before is reached through out itself, so the caller must pass in a null pointer
        // for the first.
        SqlSetItem item{out, nullptr, nullptr};
        if (!TakeName(item.column) || !ExpectSymbol("=") || !ReadSum(item.expression))
            return false;
        out = &m_sets.emplace_back(item);
    } while (TakeSymbol(","));
    return true;
}

bool NativeSqlReader::ReadUpdate() {
    if (!ExpectWord("UPDATE"))
        return false;
    SqlUpdateNode node{};
    if (!ReadTargetTable(node.tables))
        return false;
    if (!ExpectWord("SET") || !ReadSetList(node.set))
        return false;
    // Without a WHERE the condition stays null, and the statement names no restriction on the
    // rows.
    if (TakeWord("WHERE") && !ReadCondition(node.where))
        return false;
    m_statement.kind = SqlStatementUpdate;
    m_statement.updateRows = &m_updates.emplace_back(node);
    return true;
}

bool NativeSqlReader::ReadDelete() {
    if (!ExpectWord("DELETE") || !ExpectWord("FROM"))
        return false;
    SqlDeleteNode node{};
    if (!ReadTargetTable(node.tables))
        return false;
    if (TakeWord("WHERE") && !ReadCondition(node.where))
        return false;
    m_statement.kind = SqlStatementDelete;
    m_statement.deleteRows = &m_deletes.emplace_back(node);
    return true;
}

// The subtype of a number shown with the decimals it has.
constexpr int16_t FloatingDecimals = 24;

// The type codes of the type names a column may be given.
bool TypeCode(const std::string& name, uint8_t& code, int32_t& length) {
    static const struct {
        const char* name;
        uint8_t code;
        int32_t length;
    } types[] = {{"CHAR", 0, 1},   {"CHARACTER", 0, 1}, {"TEXT", 0, 255},     {"VARCHAR", 5, 255},
                 {"BIGINT", 1, 8}, {"BOOLEAN", 2, 1},   {"TIME", 6, 0},       {"DATE", 7, 0},
                 {"REAL", 9, 8},   {"FLOAT", 9, 8},     {"DOUBLE", 9, 8},     {"INTEGER", 10, 4},
                 {"INT", 10, 4},   {"SMALLINT", 12, 2}, {"PICTURE", 14, 0},   {"BLOB", 15, 0},
                 {"LIST", 16, 0},  {"DATETIME", 17, 0}, {"TIMESTAMP", 17, 0}, {"SEQUENCE", 24, 4}};
    // The length found here is only the default for the type; ReadCreate replaces it when the
    // column gives one in parentheses.
    for (const auto& type : types)
        if (strcasecmp(name.c_str(), type.name) == 0) {
            code = type.code;
            length = type.length;
            return true;
        }
    return false;
}

bool NativeSqlReader::ReadCreate() {
    if (!ExpectWord("CREATE"))
        return false;
    // Only looked at, not taken: the node's first field below takes UNIQUE if it is there, and
    // INDEX must follow either way.
    if (IsWord("UNIQUE") || IsWord("INDEX")) {
        // An index: kind 0 unique, 1 not.
        SqlCreateIndexNode node{static_cast<uint8_t>(TakeWord("UNIQUE") ? 0 : 1), 0, nullptr, nullptr,
                                nullptr};
        if (!ExpectWord("INDEX") || !TakeName(node.indexName) || !ExpectWord("ON") ||
            !TakeName(node.className) || !ExpectSymbol("(") || !ReadNameList(node.columns) ||
            !ExpectSymbol(")"))
            return false;
        m_statement.kind = SqlStatementCreateIndex;
        m_statement.createIndex = &m_indexes.emplace_back(node);
        return true;
    }
    if (!ExpectWord("TABLE"))
        return false;
    SqlCreateClassNode node{};
    if (!TakeName(node.className) || !ExpectSymbol("("))
        return false;
    do {
        const char* name = nullptr;
        if (!TakeName(name))
            return false;
        SqlTypeRecord type{0, 0, 0};
        if (Peek().kind != Token::Name || !TypeCode(Peek().text, type.code, type.length))
            return Fail("A column type is missing or unknown");
        // A floating-point column keeps every decimal it is given.
        if (type.code == 9)
            type.subtype = FloatingDecimals;
        // The type name is passed over only after the lookup, so that an unknown type is still the
        // current token and is named in the error.
        ++m_at;
        if (TakeSymbol("(")) {
            // VARCHAR(40) puts 40 in place of the default 255. Fractions are dropped by the
            // conversion, so the lower limit of 1 keeps the result from becoming 0.
            if (Peek().kind != Token::Number || Peek().number < 1 || Peek().number > 32000)
                return Fail("A column length is malformed");
            type.length = static_cast<int32_t>(Peek().number);
            ++m_at;
            if (!ExpectSymbol(")"))
                return false;
        }
        // 0 means that the column says nothing about nulls, 1 that it says NULL and 2 that it says
        // NOT NULL.
        uint8_t nullOption = 0;
        if (TakeWord("NOT")) {
            if (!ExpectWord("NULL"))
                return false;
            nullOption = 2;
        } else if (TakeWord("NULL")) {
            nullOption = 1;
        }
        SqlTypeRecord* kept = &m_types.emplace_back(type);
        SqlColumnRecord* column = &m_columnRecords.emplace_back(SqlColumnRecord{0, name, kept});
        node.columns = &m_columnItems.emplace_back(SqlColumnItem{node.columns, column, nullOption});
    } while (TakeSymbol(","));
    if (!ExpectSymbol(")"))
        return false;
    m_statement.kind = SqlStatementCreateClass;
    m_statement.createClass = &m_creates.emplace_back(node);
    return true;
}

// OR terms, the last first.
bool NativeSqlReader::ReadCondition(const SqlCondition*& out) {
    if (++m_depth > NativeSqlNestingLimit)
        return Fail("The statement is nested too deeply");
    const SqlCondition* head = nullptr;
    do {
        const SqlAndList* terms = nullptr;
        if (!ReadAndList(terms))
            return false;
        // The middle field tells whether an earlier term follows: for "a OR b OR c" the head is c
        // with 1, then b with 1, then a with 0.
        head = &m_conditions.emplace_back(SqlCondition{terms, static_cast<uint8_t>(head != nullptr), head});
    } while (TakeWord("OR"));
    --m_depth;
    out = head;
    return true;
}

// Each OR term is a whole AND list, which makes AND bind tighter: "a OR b AND c" is a, or else b
// and c together.
bool NativeSqlReader::ReadAndList(const SqlAndList*& out) {
    const SqlAndList* head = nullptr;
    do {
        const SqlNotTerm* term = nullptr;
        if (!ReadNotTerm(term))
            return false;
        head = &m_andLists.emplace_back(SqlAndList{term, static_cast<uint8_t>(head != nullptr), head});
    } while (TakeWord("AND"));
    out = head;
    return true;
}

bool NativeSqlReader::ReadNotTerm(const SqlNotTerm*& out) {
    uint8_t negated = TakeWord("NOT") ? 1 : 0;
    SqlFactor factor{1, nullptr, nullptr};
    if (IsSymbol("(")) {
        // A parenthesised condition, or a predicate whose left side starts
        // with a parenthesis: the condition is tried first.
        size_t saved = m_at;
        // The depth is saved because a reader that fails leaves it raised. The error is saved
        // because Fail keeps the first message, and one from the abandoned try would hide the real
        // one.
        int savedDepth = m_depth;
        std::string savedError = m_error;
        ++m_at;
        const SqlCondition* condition = nullptr;
        // In "(a + b) > 5" the try reads the sum, finds no comparison before the parenthesis and
        // fails, so the text is read again as a predicate. A condition that does succeed counts
        // only if the next token can follow one. Nodes from an abandoned try stay in the lists,
        // unlinked, until the next Read.
        if (ReadCondition(condition) && TakeSymbol(")") &&
            (Peek().kind == Token::End || IsWord("AND") || IsWord("OR") || IsSymbol(")") || IsWord("GROUP") ||
             IsWord("ORDER") || IsWord("HAVING") || IsWord("FOR"))) {
            // 0 marks a parenthesised condition and 1 a predicate; just one of the two pointers is
            // set.
            factor.plain = 0;
            factor.condition = condition;
        } else {
            m_at = saved;
            m_error = savedError;
            m_depth = savedDepth;
        }
    }
    if (factor.plain != 0 && !ReadPredicate(factor.predicate))
        return false;
    const SqlFactor& kept = m_conditionFactors.emplace_back(factor);
    out = &m_notTerms.emplace_back(SqlNotTerm{negated, &kept});
    return true;
}

bool NativeSqlReader::ReadPredicate(const SqlPredicate*& out) {
    SqlPredicate predicate{};
    // A file class's connection: "A [NOT] CHILD OF B", "A [NOT] PARENT OF B".
    size_t word = IsWord("NOT", 1) ? 2 : 1;
    // Here word is the distance to CHILD or PARENT: 1 in "A CHILD OF B" and 2 when NOT stands
    // between. This form is tried before the sum, which would take A for a column and leave CHILD
    // unread.
    if (Peek().kind == Token::Name && !IsKeyword(Peek().text) &&
        (IsWord("CHILD", word) || IsWord("PARENT", word)) && IsWord("OF", word + 1)) {
        SqlClassTest test{static_cast<uint8_t>(IsWord("CHILD", word) ? 1 : 0),
                          static_cast<uint8_t>(word == 2), Keep(Peek().text), nullptr};
        // Passes the class, the optional NOT, the relation and OF: 4 tokens with NOT, 3 without.
        m_at += word + 2;
        if (!TakeName(test.otherClass))
            return false;
        predicate.classTest = &m_classTests.emplace_back(test);
        out = &m_predicates.emplace_back(predicate);
        return true;
    }
    const SqlSum* left = nullptr;
    if (!ReadSum(left))
        return false;
    static const struct {
        const char* symbol;
        uint8_t code;
    } comparisons[] = {{"<", SqlCompareLess},        {">", SqlCompareGreater},
                       {"=", SqlCompareEqual},       {"<>", SqlCompareNotEqual},
                       {"!=", SqlCompareNotEqual},   {">=", SqlCompareGreaterOrEqual},
                       {"<=", SqlCompareLessOrEqual}};
    // The order of the table does not matter, since "<=" is a single token and cannot match "<".
    for (const auto& comparison : comparisons)
        if (TakeSymbol(comparison.symbol)) {
            SqlComparison node{left, comparison.code, nullptr, nullptr};
            if (!ReadSum(node.right))
                return false;
            predicate.comparison = &m_comparisons.emplace_back(node);
            out = &m_predicates.emplace_back(predicate);
            return true;
        }
    if (TakeWord("IS")) {
        uint8_t negated = TakeWord("NOT") ? 1 : 0;
        if (!ExpectWord("NULL"))
            return false;
        // The tree stores just a column name for this test, so an expression such as "a + 1 IS
        // NULL" is refused.
        const char* column = ColumnOf(left);
        if (column == nullptr)
            return Fail("IS NULL needs a column");
        predicate.nullTest = &m_nullTests.emplace_back(SqlNullTest{column, negated});
        out = &m_predicates.emplace_back(predicate);
        return true;
    }
    // This NOT stands after the left side, as in "a NOT IN (1)"; one in front of the predicate was
    // already taken by ReadNotTerm.
    uint8_t negated = TakeWord("NOT") ? 1 : 0;
    if (TakeWord("BETWEEN")) {
        // For BETWEEN and IN the field that otherwise holds the comparison's code carries the
        // negation.
        SqlComparison node{left, negated, nullptr, nullptr};
        // The AND of BETWEEN is taken here. In "a BETWEEN 1 AND 5 AND b = 2" only the second AND
        // is therefore left for ReadAndList.
        if (!ReadSum(node.right) || !ExpectWord("AND") || !ReadSum(node.upper))
            return false;
        predicate.between = &m_comparisons.emplace_back(node);
    } else if (TakeWord("IN")) {
        SqlComparison node{left, negated, nullptr, nullptr};
        if (!ExpectSymbol("("))
            return false;
        do {
            const SqlSum* value = nullptr;
            if (!ReadSum(value))
                return false;
            // The sum read is constant, so a copy carries the link to the value before: "IN (1, 2,
            // 3)" starts at 3 and leads back to 1.
            SqlSum linked = *value;
            linked.next = node.right;
            node.right = &m_sums.emplace_back(linked);
        } while (TakeSymbol(","));
        if (!ExpectSymbol(")"))
            return false;
        predicate.in = &m_comparisons.emplace_back(node);
    } else if (TakeWord("LIKE")) {
        const char* column = ColumnOf(left);
        if (column == nullptr)
            return Fail("LIKE needs a column");
        SqlLike like{column, negated, nullptr};
        if (!ReadSum(like.pattern))
            return false;
        predicate.like = &m_likes.emplace_back(like);
    } else {
        return Fail("A comparison is missing");
    }
    out = &m_predicates.emplace_back(predicate);
    return true;
}

// Sums and products are linked left to right: each holds the part standing
// left of its operator.
bool NativeSqlReader::ReadSum(const SqlSum*& out) {
    if (++m_depth > NativeSqlNestingLimit)
        return Fail("The statement is nested too deeply");
    // NULL is a whole sum of its own, marked by a flag and without a product, so no operator can
    // follow it.
    if (TakeWord("NULL")) {
        out = &m_sums.emplace_back(SqlSum{nullptr, nullptr, 0, 1, nullptr});
        --m_depth;
        return true;
    }
    const SqlProduct* product = nullptr;
    if (!ReadProduct(product))
        return false;
    const SqlSum* sum = &m_sums.emplace_back(SqlSum{nullptr, product, 0, 0, nullptr});
    while (IsSymbol("+") || IsSymbol("-")) {
        // For "a - b + c" the top node holds c with 1 for plus; behind it is b with 2 for minus,
        // then a with 0. Evaluation from the left gives (a - b) + c.
        uint8_t op = IsSymbol("+") ? 1 : 2;
        ++m_at;
        if (!ReadProduct(product))
            return false;
        sum = &m_sums.emplace_back(SqlSum{nullptr, product, op, 0, sum});
    }
    --m_depth;
    out = sum;
    return true;
}

bool NativeSqlReader::ReadProduct(const SqlProduct*& out) {
    const SqlSignedFactor* factor = nullptr;
    if (!ReadFactor(factor))
        return false;
    const SqlProduct* product = &m_products.emplace_back(SqlProduct{factor, 0, nullptr});
    // Loops here before returning to ReadSum, so products bind tighter: "a + b * c" adds a to the
    // whole product.
    while (IsSymbol("*") || IsSymbol("/")) {
        uint8_t op = IsSymbol("*") ? 1 : 2;
        ++m_at;
        if (!ReadFactor(factor))
            return false;
        product = &m_products.emplace_back(SqlProduct{factor, op, product});
    }
    out = product;
    return true;
}

// Takes at most one sign, because a second one is not a value for ReadPrimary. Numbers are read
// without a sign, so "-5" is sign 2 on the number 5. Counting depth here as well as in ReadSum
// makes each pair of parentheses cost two levels.
bool NativeSqlReader::ReadFactor(const SqlSignedFactor*& out) {
    if (++m_depth > NativeSqlNestingLimit)
        return Fail("The statement is nested too deeply");
    uint8_t sign = 0;
    if (TakeSymbol("+"))
        sign = 1;
    else if (TakeSymbol("-"))
        sign = 2;
    const SqlPrimary* primary = nullptr;
    if (!ReadPrimary(primary))
        return false;
    --m_depth;
    out = &m_factors.emplace_back(SqlSignedFactor{sign, primary});
    return true;
}

bool NativeSqlReader::ReadPrimary(const SqlPrimary*& out) {
    // The reference stays good after the position moves on, because the token list does not change
    // once Tokenise is done.
    const Token& token = Peek();
    switch (token.kind) {
    case Token::Number: {
        const SqlLiteral* literal =
            &m_literals.emplace_back(SqlLiteral{0, nullptr, token.number, SqlLiteralNumber});
        ++m_at;
        out = &m_primaries.emplace_back(SqlPrimary{literal, 0, nullptr, nullptr});
        return true;
    }
    case Token::String: {
        const SqlLiteral* literal =
            &m_literals.emplace_back(SqlLiteral{0, Keep(token.text), 0, SqlLiteralString});
        ++m_at;
        out = &m_primaries.emplace_back(SqlPrimary{literal, 0, nullptr, nullptr});
        return true;
    }
    case Token::Marker: {
        ++m_markerPlace;
        double number = token.number > 0 ? token.number : m_markerPlace;
        if (number > 32767)
            return Fail("A parameter number is too large");
        // Keeps the highest number and not how many markers there are: "?2" and "?5" give 5.
        m_parameterCount = std::max(m_parameterCount, static_cast<int32_t>(number));
        // A marker's literal has the same kind as a plain number; only the kind of the primary
        // around it tells the two apart.
        const SqlLiteral* literal =
            &m_literals.emplace_back(SqlLiteral{0, nullptr, number, SqlLiteralNumber});
        ++m_at;
        out = &m_primaries.emplace_back(SqlPrimary{literal, SqlPrimaryMarker, nullptr, nullptr});
        return true;
    }
    case Token::Symbol:
        if (token.text == "(") {
            ++m_at;
            const SqlSum* inner = nullptr;
            if (!ReadSum(inner) || !ExpectSymbol(")"))
                return false;
            out = &m_primaries.emplace_back(SqlPrimary{nullptr, SqlPrimaryParenthesised, inner, nullptr});
            return true;
        }
        return Fail("A value is missing");
    case Token::Name: {
        // An aggregate needs the parenthesis right after its name, so a bare "Count" is still read
        // as a column. This comes before the general function case, which would otherwise take SUM
        // as a function known by its name.
        for (uint8_t kind = 1; kind <= 5; ++kind)
            if (IsWord(AggregateNames[kind - 1]) && IsSymbol("(", 1)) {
                m_at += 2;
                // The quantifier starts at 4, which ALL leaves as it is; DISTINCT makes it 3 and
                // the star of COUNT 2.
                SqlFunction function{nullptr, 4, kind, nullptr};
                if (TakeSymbol("*")) {
                    if (kind != 5)
                        return Fail("Only COUNT takes \"*\"");
                    function.quantifier = 2;
                } else {
                    if (TakeWord("DISTINCT"))
                        function.quantifier = 3;
                    else
                        TakeWord("ALL");
                    if (!ReadSum(function.arguments))
                        return false;
                }
                if (!ExpectSymbol(")"))
                    return false;
                const SqlFunction* kept = &m_functions.emplace_back(function);
                out = &m_primaries.emplace_back(SqlPrimary{nullptr, SqlPrimaryFunction, nullptr, kept});
                return true;
            }
        // Catches a value left out before a keyword, as in "SELECT FROM t", which would otherwise
        // make a column named FROM.
        if (IsKeyword(token.text))
            return Fail("A value is missing");
        if (IsSymbol("(", 1)) {
            // A function of the program's calculations by its name: its
            // arguments linked the last first.
            SqlFunction function{Keep(token.text), 4, 0, nullptr};
            m_at += 2;
            // A call without arguments, such as "F()", leaves the list null.
            if (!IsSymbol(")"))
                do {
                    const SqlSum* argument = nullptr;
                    if (!ReadSum(argument))
                        return false;
                    // Copied for the same reason as the values of IN: for "F(a, b)" the list
                    // starts at b and leads to a.
                    SqlSum linked = *argument;
                    linked.next = function.arguments;
                    function.arguments = &m_sums.emplace_back(linked);
                } while (TakeSymbol(","));
            if (!ExpectSymbol(")"))
                return false;
            const SqlFunction* kept = &m_functions.emplace_back(function);
            out = &m_primaries.emplace_back(SqlPrimary{nullptr, SqlPrimaryFunction, nullptr, kept});
            return true;
        }
        const SqlLiteral* literal =
            &m_literals.emplace_back(SqlLiteral{0, Keep(token.text), 0, SqlLiteralColumn});
        ++m_at;
        out = &m_primaries.emplace_back(SqlPrimary{literal, 0, nullptr, nullptr});
        return true;
    }
    default:
        // Only the closing token comes here, so the message tells that the text stopped where a
        // value was due.
        return Fail("A value is missing");
    }
}
