/*
 * Converts the items of field lists and the search criteria between typed text and stored bytes,
 * and expands stored field lists into references at run time. The compile functions take the limit
 * in end and, when they succeed, return in it where the item stopped; otherwise they return an
 * error code with the faulty stretch in errorStart and errorEnd. CompileFieldItem's bytes are read
 * by FieldItemToText and ResolveNameListParameter, CompileCriterionItem's by CriterionItemToText,
 * so a change to either layout has to reach its readers too. In Map mode the two item-to-text
 * functions mark runs of the stored bytes instead of writing text.
 */
#include "method/text/field_items.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/rows/record_definition.h"
#include "core/text/resource_text.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "method/method_errors.h"
#include "method/text/calculation_text.h"
#include "method/text/calculation_words.h"
#include "method/text/parameter_kinds.h"

namespace {

constexpr int32_t TextHeadOption40 = 8210;
constexpr int32_t TextHeadOption39 = 8211;
constexpr int32_t TextHeadOption39Too = 8212;
constexpr int32_t TextFirstCriterion = 22100;
// The limit counts from the opening apostrophe, so at most 14 characters after it enter the name.
constexpr size_t SpecialNameLimit = 15;
// A stop set lists single characters, so the two periods go in as this one code; the loop here
// that scans text by hand tests for the periods itself.
constexpr uint8_t StopTwoPeriods = 31;

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    size_t at = 0;
    // The comparison includes the end, so a last empty word is kept and an empty text gives one
    // empty word. A$$B gives A, an empty word and B: the position of each word is preserved, which
    // SpecialNamePosition relies on.
    while (at <= text.size()) {
        size_t end = text.find('$', at);
        if (end == std::string::npos)
            end = text.size();
        words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

bool InStops(const StopSet* stops, uint8_t c) {
    return stops != nullptr && stops->find(static_cast<char>(c)) != std::string::npos;
}

// Compiles one calculation that must be a single reference token into
// token; false with error 822 (or the calculation's error) otherwise.
int16_t SingleReference(const ItemAddress& scope, const uint8_t* text, int32_t start, int32_t& end,
                        const StopSet* stops, int32_t& errorStart, int32_t& errorEnd, TokenOutput& out,
                        std::vector<uint8_t>& token) {
    // The output serves as scratch space: the token is compiled behind the mark, copied out and
    // cut off again, so the caller can decide later where it goes.
    int32_t mark = out.Length();
    if (int16_t error = CompileCalculation(scope, text, start, end, stops, errorStart, errorEnd, out, true);
        error != 0)
        return error;
    const uint8_t* bytes = out.Data() + mark;
    int32_t length = out.Length() - mark;
    bool single = IsSingleReferenceToken(scope, bytes, length);
    if (single)
        token.assign(bytes, bytes + length);
    out.Truncate(mark);
    if (!single) {
        errorStart = start;
        errorEnd = end;
        return ErrorSingleReferenceExpected;
    }
    return 0;
}

bool DecodeReference(const ItemAddress& scope, const std::vector<uint8_t>& token, VariableReference& out) {
    // Init comes before the test for an empty token, so callers can call Clear after a false
    // result too.
    out.Init();
    int32_t end = static_cast<int32_t>(token.size());
    return !token.empty() && out.DecodeToken(scope, token.data(), 0, end);
}

} // namespace

int32_t SpecialNamePosition(const std::string& name) {
    // The caller must pass the name in upper case, as only the listed words are converted here.
    // Empty words never match but still count, and the number found becomes the field number in
    // ResolveNameListParameter, so the order of the words in the text resource matters.
    std::vector<std::string> names = Words(ResourceTextString(TextSpecialNames));
    for (size_t i = 0; i < names.size(); ++i)
        if (!names[i].empty() && UpperAscii(names[i]) == name)
            return static_cast<int32_t>(i + 1);
    return 0;
}

int16_t CompileFieldItem(const ItemAddress& scope, const uint8_t* text, int32_t start, int32_t& end,
                         const StopSet* stops, int32_t& errorStart, int32_t& errorEnd, TokenOutput& out,
                         bool allowQuotedNames, bool allowQ, bool allowN) {
    // A reference in a field item is no expression, so the minus, slash and caret end it here; the
    // slash then begins the option.
    StopSet calculationStops = "-/^";
    calculationStops += static_cast<char>(MethodWords::Get().Separator());
    calculationStops += static_cast<char>(StopTwoPeriods);
    if (stops != nullptr)
        calculationStops += *stops;
    int32_t limit = end;
    int32_t at = start;
    while (at < limit && text[at] == ' ')
        ++at;
    uint8_t type = FieldPlain;
    bool prefix = false;
    bool openStart = false;
    if (at < limit && (text[at] == '^' || text[at] == '-')) {
        type = text[at] == '^' ? FieldIndirect : FieldDescending;
        prefix = true;
        ++at;
    } else if (at + 1 < limit && text[at] == '.' && text[at + 1] == '.') {
        openStart = true;
    }
    // The option comes last in the text but first in the bytes, so the tokens and names wait here
    // until the whole item has been read and checked.
    std::vector<uint8_t> startToken, endToken;
    std::string body;
    bool quoted = false;
    int32_t itemStart = at;
    int32_t itemEnd = at;
    if (!openStart) {
        itemEnd = limit;
        if (allowQuotedNames && at < limit && text[at] == '\'') {
            // Compiling the quoted name only tells where it ends and whether it compiles at all;
            // its output is dropped and the name is read from the text again.
            int32_t mark = out.Length();
            if (int16_t error = CompileCalculation(scope, text, at, itemEnd, &calculationStops, errorStart,
                                                   errorEnd, out, true);
                error != 0)
                return error;
            out.Truncate(mark);
            std::string name;
            // Blanks and apostrophes fall out and letters become upper case, so 'ab c' is looked
            // up as ABC.
            for (int32_t i = at; i < itemEnd && i < at + static_cast<int32_t>(SpecialNameLimit); ++i)
                if (text[i] != ' ' && text[i] != '\'')
                    name += static_cast<char>(std::toupper(text[i]));
            if (SpecialNamePosition(name) == 0) {
                errorStart = at;
                errorEnd = itemEnd;
                return ErrorUnknownSpecialName;
            }
            quoted = true;
            type = FieldSpecialName;
            body = name;
        } else {
            int16_t error = SingleReference(scope, text, at, itemEnd, &calculationStops, errorStart, errorEnd,
                                            out, startToken);
            if (error == ErrorNameNotFound && !prefix) {
                // A file class named by itself stands for its fields. The
                // failed calculation left no end: the item ends at its first
                // stop character.
                itemEnd = at;
                while (itemEnd < limit && !InStops(&calculationStops, text[itemEnd]) &&
                       !(text[itemEnd] == '.' && itemEnd + 1 < limit && text[itemEnd + 1] == '.'))
                    ++itemEnd;
                int32_t trimmed = itemEnd;
                while (trimmed > at && text[trimmed - 1] == ' ')
                    --trimmed;
                CountedText<255> name;
                name.SetBytes(text + at, trimmed - at > 255 ? 255 : trimmed - at);
                int32_t group = 0;
                DataContext* context = CurrentDataContext();
                // A longer name is not looked up: 255 is what the lookup name holds and also what
                // the length byte written for it further down can express.
                if (context != nullptr && trimmed - at <= 255 &&
                    context->FindFileClassByNameInScope(scope, name, group)) {
                    // The class goes in as its text, not as a number; ResolveNameListParameter
                    // looks it up again each time it runs.
                    type = FieldNameText;
                    body.assign(reinterpret_cast<const char*>(text + at), static_cast<size_t>(trimmed - at));
                    error = 0;
                }
            }
            if (error != 0)
                return error;
        }
    }
    at = itemEnd;
    bool range = openStart;
    if (!prefix && !quoted && type != FieldNameText && at + 1 < limit && text[at] == '.' &&
        text[at + 1] == '.')
        range = true;
    if (range) {
        type = FieldRange;
        // With an open start, at still stands on the periods, since itemEnd was never moved, so
        // this step serves both forms.
        at += 2;
        if (at < limit && !InStops(&calculationStops, text[at]) && text[at] != ' ') {
            int32_t rangeEnd = limit;
            if (int16_t error = SingleReference(scope, text, at, rangeEnd, &calculationStops, errorStart,
                                                errorEnd, out, endToken);
                error != 0)
                return error;
            at = rangeEnd;
        }
        // A token that decodes without a field number counts as a missing end. The groups have to
        // be compared before Clear, and a range open on one side passes that comparison.
        VariableReference first, last;
        bool hasFirst = DecodeReference(scope, startToken, first) && first.m_field != 0;
        bool hasLast = DecodeReference(scope, endToken, last) && last.m_field != 0;
        bool sameGroup = !hasFirst || !hasLast || GroupCodesMatch(first, first.m_group, last, last.m_group);
        first.Clear();
        last.Clear();
        if (!hasFirst && !hasLast) {
            errorStart = itemStart;
            errorEnd = at;
            return ErrorEmptyRange;
        }
        if (!sameGroup) {
            errorStart = itemStart;
            errorEnd = at;
            return ErrorRangeGroups;
        }
    }
    uint8_t option = 0;
    int32_t width = 0;
    if (at < limit && text[at] == '/') {
        int32_t slash = at++;
        while (at < limit && text[at] == ' ')
            ++at;
        // Widths belong to lists that allow neither N nor Q; where one of these is allowed, both
        // digit loops read nothing and a slash with digits fails with ErrorBadWidth.
        bool widthsAllowed = !allowQ && !allowN;
        uint8_t letter = at < limit ? static_cast<uint8_t>(std::toupper(text[at])) : 0;
        if (letter == 'N' || letter == 'Q') {
            bool allowed = letter == 'N' ? allowN : allowQ;
            if (!allowed) {
                errorStart = slash;
                errorEnd = at + 1;
                return ErrorOptionNotAllowed;
            }
            ++at;
            if (letter == 'Q') {
                option = FieldOptionQ;
            } else if (at < limit && std::toupper(text[at]) == 'N') {
                option = FieldOptionNN;
                ++at;
            } else {
                option = FieldOptionN;
            }
        } else {
            int32_t digits = at;
            int64_t value = 0;
            // Adding stops once the value passes 65535, which keeps it from growing without limit;
            // the second loop takes the digits left so that the error covers them. For 123456789
            // the value stops at 123456, and 789 is skipped.
            while (widthsAllowed && at < limit && std::isdigit(text[at]) && value <= 65535)
                value = value * 10 + (text[at++] - '0');
            while (widthsAllowed && at < limit && std::isdigit(text[at]))
                ++at;
            if (at == digits || value < 1 || value > 65535) {
                errorStart = slash;
                errorEnd = at > slash + 1 ? at : slash + 1;
                return ErrorBadWidth;
            }
            option = FieldOptionWidth;
            width = static_cast<int32_t>(value);
        }
        while (at < limit && text[at] == ' ')
            ++at;
    }
    if (option != 0) {
        AppendTokenByte(FieldOptionMark, out);
        AppendTokenByte(option, out);
        if (option == FieldOptionWidth) {
            // The high byte goes first: width 300 is stored as 1 and 44.
            AppendTokenByte(static_cast<uint8_t>(width >> 8), out);
            AppendTokenByte(static_cast<uint8_t>(width), out);
        }
    }
    AppendTokenByte(type, out);
    // A missing end still gets a token, so a stored range holds two of them and readers can step
    // from the first to the second.
    static const uint8_t omitted[] = {TokenShortReference, 0};
    if (type == FieldNameText) {
        AppendTokenByte(static_cast<uint8_t>(body.size()), out);
        AppendTokenBytes(body.data(), static_cast<int32_t>(body.size()), 0, out);
    } else if (type == FieldSpecialName) {
        // The apostrophes are stored with the name, so FieldItemToText can hand the bytes to
        // CalculationToText as they are.
        AppendTokenByte('\'', out);
        AppendTokenBytes(body.data(), static_cast<int32_t>(body.size()), 0, out);
        AppendTokenByte('\'', out);
    } else {
        if (startToken.empty())
            AppendTokenBytes(omitted, 2, 0, out);
        else
            AppendTokenBytes(startToken.data(), static_cast<int32_t>(startToken.size()), 0, out);
        if (type == FieldRange) {
            if (endToken.empty())
                AppendTokenBytes(omitted, 2, 0, out);
            else
                AppendTokenBytes(endToken.data(), static_cast<int32_t>(endToken.size()), 0, out);
        }
    }
    end = at;
    return 0;
}

namespace {

void AppendOptionText(uint8_t option, int32_t width, TokenOutput& out) {
    switch (option) {
    case FieldOptionWidth: {
        std::string text = "/" + std::to_string(width);
        AppendTokenBytes(text.data(), static_cast<int32_t>(text.size()), 0, out);
        break;
    }
    case FieldOptionN:
        AppendTokenText("/N", out);
        break;
    case FieldOptionNN:
        AppendTokenText("/NN", out);
        break;
    case FieldOptionQ:
        AppendTokenText("/Q", out);
        break;
    default:
        break;
    }
}

} // namespace

void FieldItemToText(ConvertMode mode, const ItemAddress& scope, const uint8_t* bytes, int32_t start,
                     int32_t& end, TokenOutput& out) {
    bool map = mode == ConvertMode::Map;
    int32_t limit = end;
    int32_t at = start;
    uint8_t option = 0;
    int32_t width = 0;
    // The option stands first in the bytes but is written last, after the name, so it is kept in
    // option and width until then.
    if (at + 2 <= limit && bytes[at] == FieldOptionMark) {
        option = bytes[at + 1];
        int32_t size = 2;
        if (option == FieldOptionWidth && at + 4 <= limit) {
            width = (bytes[at + 2] << 8) | bytes[at + 3];
            size = 4;
        }
        if (map)
            MarkRunAt(at, size, RunStructure, out);
        at += size;
    }
    if (at >= limit)
        return;
    uint8_t type = bytes[at];
    if (map)
        MarkRunAt(at, 1, RunStructure, out);
    ++at;
    auto token = [&]() {
        if (at >= limit)
            return;
        // The walk has to move forward: if no end beyond the start comes back, the rest of the
        // item counts as used.
        int32_t tokenEnd = limit;
        ReferenceTokenToText(mode, scope, bytes, at, tokenEnd, out);
        at = tokenEnd > at ? tokenEnd : limit;
    };
    int32_t olderWidth = 0;
    switch (type) {
    case FieldNameText: {
        if (at >= limit)
            break;
        int32_t length = bytes[at];
        // A length byte that claims more than the item holds is cut to what is left, so the name
        // is not read past the limit.
        if (length > limit - at - 1)
            length = limit - at - 1;
        if (map) {
            MarkRunAt(at, 1, RunStructure, out);
            if (length > 0)
                MarkRunAt(at + 1, length, RunFieldName, out);
        } else {
            AppendTokenBytes(bytes + at + 1, length, 0, out);
        }
        at += 1 + length;
        break;
    }
    case FieldSpecialName: {
        int32_t stop = limit;
        CalculationToText(mode, scope, bytes, at, stop, out);
        at = limit;
        break;
    }
    case 26:
        if (at + 2 <= limit) {
            olderWidth = (bytes[at] << 8) | bytes[at + 1];
            if (map)
                MarkRunAt(at, 2, RunStructure, out);
            at += 2;
        }
        token();
        break;
    case FieldRange:
        token();
        // The periods are not stored, so in Map mode there is no byte to mark for them; the last
        // class is reset between the two tokens instead.
        if (!map)
            AppendTokenText("..", out);
        else
            out.m_lastClass = RunReset;
        token();
        break;
    default:
        if (!map && type == FieldDescending)
            AppendTokenByte('-', out);
        if (!map && type == FieldIndirect)
            AppendTokenByte('^', out);
        token();
        break;
    }
    if (!map) {
        // Older items carry the option in the type byte: 26 has a width between type and token,
        // and the N, NN and Q codes stand where the type would. They are written with the same
        // text as the present form.
        if (type == 26)
            AppendOptionText(FieldOptionWidth, olderWidth, out);
        else if (type == FieldOptionN || type == FieldOptionNN || type == FieldOptionQ)
            AppendOptionText(type, 0, out);
        if (option != 0)
            AppendOptionText(option, width, out);
    }
    end = at < limit ? at : limit;
}

// ---- Head options of kind-63 lists ----

bool FindSlashKeyword(const uint8_t* text, int32_t length, uint8_t character, const char* keyword,
                      int32_t& position, int32_t& end) {
    int32_t keywordLength = static_cast<int32_t>(std::strlen(keyword));
    if (keywordLength == 0)
        return false;
    // Positions are relative to the text passed in, so FindHeadOption adds its start. After a
    // failed comparison the scan goes on from the character that differed, so in //X the second
    // slash is still tried. Nothing is asked of the character after the keyword.
    int32_t at = 0;
    while (at < length) {
        if (text[at] != character) {
            ++at;
            continue;
        }
        int32_t slash = at++;
        while (at < length && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        int32_t k = 0;
        while (k < keywordLength && at < length &&
               std::toupper(text[at]) == std::toupper(static_cast<unsigned char>(keyword[k]))) {
            ++at;
            ++k;
        }
        if (k == keywordLength) {
            position = slash;
            end = at;
            return true;
        }
        if (k == 0 && at == slash + 1)
            continue;
    }
    return false;
}

void FindHeadOption(const uint8_t* text, int32_t start, int32_t& headEnd, uint8_t& code,
                    int32_t& optionLength) {
    // Set first, so a head without an option comes back with HeadOptionNone, length 0 and headEnd
    // untouched.
    code = HeadOptionNone;
    optionLength = 0;
    struct Option {
        int32_t text;
        uint8_t code;
    } const options[] = {{TextHeadOption40, HeadOption40},
                         {TextHeadOption39, HeadOption39},
                         {TextHeadOption39Too, HeadOption39}};
    // The order of this table decides which option is found, not their order in the text.
    for (const Option& option : options) {
        std::string keyword = ResourceTextString(option.text);
        int32_t position = 0, end = 0;
        if (!keyword.empty() &&
            FindSlashKeyword(text + start, headEnd - start, '/', keyword.c_str(), position, end)) {
            // For ABC /X at start 10 and keyword X, position is 4 and end 6: the length is 2 and
            // headEnd becomes 14, so the head keeps its trailing blank and loses the option.
            code = option.code;
            optionLength = end - position;
            headEnd = start + position;
            return;
        }
    }
}

void HeadOptionToText(uint8_t code, TokenOutput& out) {
    // Two keywords compile to HeadOption39, and the first of their texts is written back, so a
    // head typed with the other one returns with the first. Other codes write nothing.
    int32_t number = code == HeadOption39 ? TextHeadOption39 : (code == HeadOption40 ? TextHeadOption40 : 0);
    if (number == 0)
        return;
    std::string text = "/" + ResourceTextString(number);
    AppendTokenBytes(text.data(), static_cast<int32_t>(text.size()), 0, out);
}

// ---- Search criteria ----

namespace {

// Value types fill the second byte of a criterion and criterion codes the first. The two sets of
// numbers overlap, 11, 17 and 28 being used in both, so they must not be mixed up.
constexpr uint8_t ValueName = 0;
constexpr uint8_t ValueCalculation = 1;
constexpr uint8_t ValueReference = 2;
constexpr uint8_t ValueHeadList = 4;
constexpr uint8_t ValuePair = 11;
constexpr uint8_t ValueApostropheString = 17;
constexpr uint8_t ValueQuotedString = 18;
constexpr uint8_t ValueFileClass = 19;
constexpr uint8_t ValueBracketedReference = 20;
// CompileCriterionItem does not produce this type; CriterionItemToText still writes it out as a
// calculation.
constexpr uint8_t ValueCalculation28 = 28;

// The order in which the keywords are tried, so that no keyword hides one
// that follows.
constexpr uint8_t KeywordOrder[] = {11, 13, 14, 20, 10, 12, 22, 16, 21, 15, 23,
                                    24, 25, 17, 26, 27, 28, 29, 1,  3,  2,  4};

bool TakesNoValue(uint8_t code) {
    return code == 16 || code == 17 || code == 22;
}

bool TakesField(uint8_t code) {
    return code >= 1 && code <= 4;
}

// Whether the depth-0, outside-quotes "and" starts at at.
bool IsAndAt(const uint8_t* text, int32_t at, int32_t end) {
    return at + 3 <= end && std::toupper(text[at]) == 'A' && std::toupper(text[at + 1]) == 'N' &&
           std::toupper(text[at + 2]) == 'D';
}

} // namespace

int16_t CompileCriterionItem(const ItemAddress& scope, const uint8_t* text, int32_t start, int32_t& end,
                             const StopSet* stops, int32_t& errorStart, int32_t& errorEnd, TokenOutput& out) {
    int32_t limit = end;
    int32_t at = start;
    while (at < limit && text[at] == ' ')
        ++at;
    int32_t itemEnd = at;
    // This copy serves the keyword search and its error; the value is read from the text up to
    // limit, so the cap of 255 does not shorten it.
    while (itemEnd < limit && !InStops(stops, text[itemEnd]) && itemEnd - at < 255)
        ++itemEnd;
    std::string item =
        UpperAscii(std::string(reinterpret_cast<const char*>(text + at), static_cast<size_t>(itemEnd - at)));
    uint8_t code = 0;
    size_t keywordLength = 0;
    for (uint8_t candidate : KeywordOrder) {
        // A criterion text may hold several keywords split by a dollar sign. Any that is not empty
        // is accepted here, while CriterionItemToText writes the first. An item matches by its
        // beginning alone, which is why the order of the candidates matters.
        for (const std::string& name : Words(ResourceTextString(TextFirstCriterion + candidate))) {
            std::string upper = UpperAscii(name);
            if (!upper.empty() && item.compare(0, upper.size(), upper) == 0) {
                code = candidate;
                keywordLength = upper.size();
                break;
            }
        }
        if (code != 0)
            break;
    }
    if (code == 0) {
        errorStart = at;
        errorEnd = itemEnd;
        return ErrorNoCriterionKeyword;
    }
    // The two header bytes go out before the value so that the value can be appended behind them;
    // the type is a provisional one and is replaced at the end by way of this offset. On an error
    // the bytes written so far stay in out.
    int32_t header = out.Length();
    AppendTokenByte(code, out);
    AppendTokenByte(ValueCalculation, out);
    int32_t valueAt = at + static_cast<int32_t>(keywordLength);
    uint8_t separator = MethodWords::Get().Separator();
    uint8_t valueType = ValueCalculation;
    bool hasValue = false;
    int32_t valueStart = valueAt;
    if (code == 26 || code == 27) {
        valueType = ValuePair;
        // The text is rewritten as an item list with the separator in place of the word "and": 1
        // and 5 becomes 1;5 where the separator is a semicolon. Blanks outside quotes and brackets
        // drop out on the way.
        std::string work;
        int depth = 0;
        uint8_t quote = 0;
        bool joined = false;
        int32_t p = valueAt;
        for (; p < limit; ++p) {
            uint8_t c = text[p];
            if (quote != 0) {
                if (c == quote)
                    quote = 0;
                work += static_cast<char>(c);
                continue;
            }
            // A stop character counts only once the "and" has been found.
            if (depth == 0 && joined && InStops(stops, c))
                break;
            if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                --depth;
            } else if (depth == 0 && c == ' ') {
                continue;
            } else if (depth == 0 && IsAndAt(text, p, limit)) {
                work += static_cast<char>(separator);
                joined = true;
                p += 2;
                continue;
            }
            work += static_cast<char>(c);
        }
        if (!joined) {
            errorStart = valueAt;
            errorEnd = p;
            return ErrorCriterionForm;
        }
        int32_t listStart = out.Length();
        int32_t workEnd = static_cast<int32_t>(work.size());
        if (int16_t error = CompileItemList(scope, 11, reinterpret_cast<const uint8_t*>(work.data()), 0,
                                            workEnd, nullptr, errorStart, errorEnd, out);
            error != 0) {
            // The positions reported refer to the rewritten text, so they are replaced by the
            // whole value in the typed one.
            errorStart = valueAt;
            errorEnd = p;
            return error;
        }
        // Two values, neither of them empty.
        bool twoValues = out.Length() > listStart && out.Data()[listStart] == 2;
        // The list begins with its number of entries, so a further "and" fails before the loop;
        // the loop then asks for two entries that are not empty.
        for (int32_t n = 1; twoValues && n <= 2; ++n) {
            uint8_t kind = 0;
            int32_t offset = 0, length = 0;
            twoValues = LocateSubParameter(n, out.Data() + listStart, out.Length() - listStart, kind, offset,
                                           length, false) &&
                        length > 0;
        }
        if (!twoValues) {
            errorStart = valueAt;
            errorEnd = p;
            return ErrorCriterionTwoValues;
        }
        hasValue = true;
        at = p;
    } else if (code == 28 || code == 29) {
        valueType = ValueHeadList;
        // The head name begins after the blank that follows the keyword.
        while (valueAt < limit && text[valueAt] == ' ')
            ++valueAt;
        int32_t open = valueAt;
        while (open < limit && text[open] != '(')
            ++open;
        int32_t close = -1;
        uint8_t quote = 0;
        // Each ) outside quotes replaces the one before, and a stop character ends the search only
        // after one has been seen, so separators ahead of it stay part of the list.
        for (int32_t p = open + 1; p < limit; ++p) {
            uint8_t c = text[p];
            if (quote != 0) {
                if (c == quote)
                    quote = 0;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == ')') {
                close = p;
            } else if (close >= 0 && c != ' ' && InStops(stops, c)) {
                break;
            }
        }
        // The ")" must end the item: only blanks may follow it before the
        // end or a stop character.
        int32_t after = close + 1;
        while (close >= 0 && after < limit && text[after] == ' ')
            ++after;
        // The brackets are required even when the list holds the head alone, which is why
        // CriterionItemToText adds an empty pair in that case.
        if (open >= limit || close < 0 || (after < limit && !InStops(stops, text[after]))) {
            errorStart = valueAt;
            errorEnd = limit;
            return ErrorCriterionForm;
        }
        int32_t listEnd = close + 1;
        if (int16_t error =
                CompileItemList(scope, 4, text, valueAt, listEnd, nullptr, errorStart, errorEnd, out);
            error != 0)
            return error;
        hasValue = true;
        at = close + 1;
    } else {
        int32_t p = valueAt;
        while (p < limit && text[p] == ' ')
            ++p;
        valueStart = p;
        if (p < limit && (text[p] == '\'' || text[p] == '"')) {
            uint8_t quote = text[p];
            valueType = quote == '\'' ? ValueApostropheString : ValueQuotedString;
            int32_t q = p + 1;
            bool closed = false;
            while (q < limit) {
                if (text[q] == quote) {
                    // A doubled quote stands for one in the string: 'it''s' is stored as it's, and
                    // CriterionItemToText doubles it again.
                    if (q + 1 < limit && text[q + 1] == quote) {
                        AppendTokenByte(quote, out);
                        q += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                AppendTokenByte(text[q], out);
                ++q;
            }
            if (!closed) {
                errorStart = p + 1;
                errorEnd = limit;
                return ErrorUnclosedString;
            }
            ++q;
            int32_t after = q;
            while (q < limit && text[q] == ' ')
                ++q;
            if (q < limit && !InStops(stops, text[q])) {
                errorStart = after;
                errorEnd = limit;
                return ErrorTextAfterCriterionString;
            }
            // An empty string is a value too. It adds no bytes, so only the value type tells it
            // from a missing one.
            hasValue = true;
            at = q;
        } else {
            int32_t valueEnd = p;
            while (valueEnd < limit && !InStops(stops, text[valueEnd]))
                ++valueEnd;
            int32_t trimmed = valueEnd;
            while (trimmed > p && text[trimmed - 1] == ' ')
                --trimmed;
            hasValue = trimmed > p;
            if (hasValue) {
                std::string value(reinterpret_cast<const char*>(text + p), static_cast<size_t>(trimmed - p));
                // The first sign decides. A[1+2] has its bracket before the plus and goes to
                // CompileName, A+B[1] has the plus first and goes to CompileCalculation, and a
                // leading ( makes a calculation in either case. A value with neither kind of sign
                // has to be looked up.
                size_t bracket = value.find('[');
                size_t calc = value.find_first_of("(+-*/");
                bool calculation = false;
                bool fileClass = false;
                int32_t group = 0;
                if (value[0] == '(') {
                    calculation = true;
                } else if (bracket != std::string::npos && (calc == std::string::npos || bracket < calc)) {
                    calculation = false;
                } else if (calc != std::string::npos) {
                    calculation = true;
                } else if (DataContext* context = CurrentDataContext()) {
                    CountedText<255> name;
                    name.SetBytes(value.data(),
                                  static_cast<int32_t>(value.size() > 255 ? 255 : value.size()));
                    VariableReference reference;
                    reference.Init();
                    // A name that resolves in the scope is compiled as a calculation, which may
                    // turn out below to be a single reference. Only if that fails is it tried as a
                    // file class, and only for codes 1 to 4, so a variable hides a class of the
                    // same name.
                    calculation = value.size() <= 255 && context->ResolveName(scope, name, reference, 0) != 0;
                    reference.Clear();
                    if (!calculation && TakesField(code) && value.size() <= 255)
                        fileClass = context->FindFileClassByNameInScope(scope, name, group);
                }
                int32_t stop = trimmed;
                if (fileClass) {
                    valueType = ValueFileClass;
                    // Unlike a field item, which keeps the class name as text, a criterion keeps
                    // the group in one byte, and the name is fetched again when the text is
                    // written.
                    AppendTokenByte(static_cast<uint8_t>(group), out);
                } else if (calculation) {
                    int32_t mark = out.Length();
                    if (int16_t error = CompileCalculation(scope, text, p, stop, nullptr, errorStart,
                                                           errorEnd, out, false);
                        error != 0)
                        return error;
                    const uint8_t* bytes = out.Data() + mark;
                    int32_t length = out.Length() - mark;
                    // What was compiled sets the type: one reference alone, one reference between
                    // the bytes 5 and 6, or else a calculation as preset. The first two are what
                    // the field criteria accept besides a file class.
                    if (IsSingleReferenceToken(scope, bytes, length))
                        valueType = ValueReference;
                    else if (length >= 4 && bytes[0] == 5 && bytes[length - 1] == 6 &&
                             IsSingleReferenceToken(scope, bytes + 1, length - 2))
                        valueType = ValueBracketedReference;
                } else {
                    valueType = ValueName;
                    if (int16_t error = CompileName(scope, text, p, stop, nullptr, errorStart, errorEnd, out);
                        error != 0)
                        return error;
                }
            }
            at = valueEnd;
        }
    }
    if (!TakesNoValue(code) && !hasValue) {
        errorStart = valueStart;
        errorEnd = at;
        return ErrorCriterionNeedsValue;
    }
    if (TakesNoValue(code) && hasValue) {
        errorStart = valueStart;
        errorEnd = at;
        return ErrorCriterionTakesNoValue;
    }
    // Strings, names and longer calculations have compiled by now but are refused for codes 1 to
    // 4.
    if (TakesField(code) && valueType != ValueReference && valueType != ValueBracketedReference &&
        valueType != ValueFileClass) {
        errorStart = valueStart;
        errorEnd = at;
        return ErrorCriterionNeedsField;
    }
    out.Data()[header] = code;
    out.Data()[header + 1] = valueType;
    end = at;
    return 0;
}

void CriterionItemToText(ConvertMode mode, const ItemAddress& scope, const uint8_t* bytes, int32_t start,
                         int32_t& end, TokenOutput& out) {
    bool map = mode == ConvertMode::Map;
    int32_t limit = end;
    if (limit - start < 2) {
        if (map && limit > start)
            MarkRunAt(start, limit - start, RunStructure, out);
        return;
    }
    uint8_t code = bytes[start];
    uint8_t valueType = bytes[start + 1];
    int32_t at = start + 2;
    if (map) {
        MarkRunAt(start, 2, RunStructure, out);
    } else {
        std::vector<std::string> names = Words(ResourceTextString(TextFirstCriterion + code));
        std::string keyword = names.empty() ? std::string() : names[0];
        // A quoted string can be empty and have no bytes, yet its quotes are written, so the blank
        // after the keyword is needed there too.
        bool valueFollows =
            at < limit || valueType == ValueApostropheString || valueType == ValueQuotedString;
        if (valueFollows && !keyword.empty())
            keyword += ' ';
        AppendTokenBytes(keyword.data(), static_cast<int32_t>(keyword.size()), 0, out);
    }
    int32_t stop = limit;
    switch (valueType) {
    case ValueName:
        NameToText(mode, scope, bytes, at, stop, out);
        break;
    case ValueCalculation:
    case ValueReference:
    case ValueBracketedReference:
    case ValueCalculation28:
        CalculationToText(mode, scope, bytes, at, stop, out);
        break;
    case ValueHeadList:
        ItemListToText(mode, scope, 4, bytes, at, stop, out);
        // The list keeps its brackets when it holds only its head, so that
        // the text reads back as this criterion.
        if (!map && at < limit && bytes[at] <= 1)
            AppendTokenText(" ()", out);
        break;
    case ValueFileClass:
        if (at < limit) {
            if (map) {
                MarkRunAt(at, 1, RunStructure, out);
            } else if (DataContext* context = CurrentDataContext()) {
                CountedText<255> name;
                context->GetFileClassName(scope, bytes[at], name);
                AppendTokenBytes(name.Text(), name.Length(), 0, out);
            }
        }
        break;
    case ValueApostropheString:
    case ValueQuotedString: {
        uint8_t quote = valueType == ValueApostropheString ? '\'' : '"';
        if (map) {
            if (limit > at)
                MarkRunAt(at, limit - at, RunLiteral, out);
            break;
        }
        AppendTokenByte(quote, out);
        for (int32_t i = at; i < limit; ++i) {
            AppendTokenByte(bytes[i], out);
            if (bytes[i] == quote)
                AppendTokenByte(quote, out);
        }
        AppendTokenByte(quote, out);
        break;
    }
    case ValuePair: {
        if (map) {
            ItemListToText(mode, scope, 11, bytes, at, stop, out);
            break;
        }
        // The list is first written to a scratch output, because its separator must be turned back
        // into a word. Only the first separator outside quotes and brackets is replaced: 1;5
        // becomes 1 and 5. The block has to live as long as pair, which is built on it.
        MemoryBlock work;
        TokenOutput pair(work);
        ItemListToText(mode, scope, 11, bytes, at, stop, pair);
        uint8_t separator = MethodWords::Get().Separator();
        int depth = 0;
        uint8_t quote = 0;
        bool replaced = false;
        for (int32_t i = 0; i < pair.Length(); ++i) {
            uint8_t c = pair.Data()[i];
            if (quote != 0) {
                if (c == quote)
                    quote = 0;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                --depth;
            } else if (c == separator && depth == 0 && !replaced) {
                AppendTokenText(" and ", out);
                replaced = true;
                continue;
            }
            AppendTokenByte(c, out);
        }
        break;
    }
    default:
        if (map && limit > at)
            MarkRunAt(at, limit - at, RunStructure, out);
        break;
    }
    end = limit;
}

// ---- Field lists at run time ----

void FieldListTable::Clear() {
    // Each reference is cleared by hand before the vector drops its entry, as RemoveEqual does
    // too; erasing entries in another way would skip that step.
    for (FieldListEntry& entry : m_entries)
        entry.reference.Clear();
    m_entries.clear();
}

namespace {

bool RemoveEqual(const VariableReference& reference, FieldListTable& table) {
    for (auto it = table.m_entries.begin(); it != table.m_entries.end(); ++it)
        if (it->reference.Equals(reference, false)) {
            // Clear must run while the entry still exists, and the loop has to be left after erase
            // because that invalidates the iterator. Of several equal entries only the first goes.
            it->reference.Clear();
            table.m_entries.erase(it);
            return true;
        }
    return false;
}

// The fields from first to last of the reference's group, up to the
// definitions' count.
void AddFieldRange(const VariableReference& base, int16_t first, int16_t last, int32_t value,
                   FieldListTable& table, bool includeUnnamed, bool allowDuplicates) {
    DataContext* context = CurrentDataContext();
    RecordDefinition* definitions = nullptr;
    if (context == nullptr || !context->GetFieldDefinitions(base, base.m_group, definitions) ||
        definitions == nullptr)
        return;
    // Callers that want the rest of a class pass WholeClass, 400, as last, and it is cut here to
    // the number of fields: with 12 fields, 3 to 400 becomes 3 to 12. A first beyond the count
    // adds nothing.
    int16_t count = definitions->FieldCount();
    if (last > count)
        last = count;
    for (int16_t field = first < 1 ? 1 : first; field <= last; ++field) {
        if (!includeUnnamed) {
            CountedText<255> name;
            definitions->FieldName(field, name);
            if (name.IsEmpty())
                continue;
        }
        VariableReference reference;
        reference.Init();
        reference.SetAddress(base);
        reference.m_group = base.m_group;
        reference.m_field = field;
        reference.m_dataFile = base.m_dataFile;
        AddReferenceToTable(reference, table, value, allowDuplicates);
    }
}

constexpr int16_t WholeClass = 400;

} // namespace

void AddReferenceToTable(const VariableReference& reference, FieldListTable& table, int32_t value,
                         bool allowDuplicates) {
    // Without duplicates a repeated field moves to the end and takes the new value: A, B, A/10
    // leaves B and then A with 10. The reference passed must not be one inside the table, since
    // the equal entry is cleared before it would be copied.
    if (!allowDuplicates)
        RemoveEqual(reference, table);
    FieldListEntry entry;
    entry.reference.Init();
    entry.reference.Assign(reference);
    entry.value = value;
    table.m_entries.push_back(entry);
}

void ResolveNameListParameter(const ItemAddress& scope, const uint8_t* bytes, int32_t length,
                              FieldListTable& table, bool includeUnnamed, bool allowDuplicates) {
    // The table is emptied even if the list turns out empty. Items that cannot be located, decoded
    // or resolved are passed over without an error, so the result may be shorter than the list.
    table.Clear();
    DataContext* context = CurrentDataContext();
    int32_t count = GetSubParameterCount(bytes, length);
    for (int32_t n = 1; n <= count; ++n) {
        uint8_t kind = 0;
        int32_t at = 0, size = 0;
        if (!LocateSubParameter(n, bytes, length, kind, at, size, false) || kind != EntryFieldItem ||
            size == 0)
            continue;
        int32_t end = at + size;
        int32_t value = 0;
        if (at + 2 <= end && bytes[at] == FieldOptionMark) {
            uint8_t option = bytes[at + 1];
            at += 2;
            if (option == FieldOptionWidth && at + 2 <= end) {
                value = (bytes[at] << 8) | bytes[at + 1];
                at += 2;
            } else {
                // The letters share the value with the widths: NN gives 2 just as a width of 2
                // does, so a caller has to know which of them its list allows.
                value = option == FieldOptionN    ? 1
                        : option == FieldOptionNN ? 2
                        : option == FieldOptionQ  ? 3
                                                  : 0;
            }
        }
        if (at >= end)
            continue;
        uint8_t type = bytes[at++];
        if (type == FieldNameText) {
            if (at >= end || context == nullptr)
                continue;
            int32_t nameLength = bytes[at] < end - at - 1 ? bytes[at] : end - at - 1;
            CountedText<255> name;
            name.SetBytes(bytes + at + 1, nameLength);
            ItemAddress owner;
            int32_t group = 0;
            if (!context->ResolveFileClassName(scope, name, owner, group))
                continue;
            VariableReference base;
            base.Init();
            base.SetAddress(owner);
            base.m_group = group;
            AddFieldRange(base, 1, WholeClass, value, table, includeUnnamed, allowDuplicates);
            continue;
        }
        if (type == FieldSpecialName) {
            // CompileFieldItem stores the name in upper case, which the lookup needs; only the
            // apostrophes have to go.
            std::string name;
            for (int32_t i = at; i < end; ++i)
                if (bytes[i] != '\'')
                    name += static_cast<char>(bytes[i]);
            int32_t position = SpecialNamePosition(name);
            if (position == 0)
                continue;
            VariableReference reference;
            reference.Init();
            reference.SetAddress(scope);
            reference.m_group = GroupSpecialNames;
            reference.m_field = static_cast<int16_t>(position);
            // Special names do not carry their option: the value is 1 or 0 by allowDuplicates, and
            // a repeated name replaces the earlier entry even when duplicates are allowed.
            AddReferenceToTable(reference, table, allowDuplicates ? 1 : 0, false);
            continue;
        }
        if (type == 26 && at + 2 <= end) {
            // The older form: the width before the token.
            value = (bytes[at] << 8) | bytes[at + 1];
            at += 2;
        } else if (type == FieldOptionN || type == FieldOptionNN || type == FieldOptionQ) {
            value = type - FieldOptionN + 1;
        }
        VariableReference reference;
        reference.Init();
        // Goes in as the limit and comes back as the end of the first token, which is where the
        // second token of a range begins.
        int32_t tokenEnd = end;
        if (!reference.DecodeToken(scope, bytes, at, tokenEnd)) {
            reference.Clear();
            continue;
        }
        if (reference.HasLiveOwnerObject() && !reference.Resolve(false, false, true)) {
            reference.Clear();
            continue;
        }
        if (type == FieldRange) {
            VariableReference last;
            last.Init();
            int32_t lastEnd = end;
            // An end without a field number counts as open: a first field 3 alone runs towards the
            // end of the class, a last field 4 alone covers 1 to 4.
            bool hasLast =
                tokenEnd < end && last.DecodeToken(scope, bytes, tokenEnd, lastEnd) && last.m_field != 0;
            bool hasFirst = reference.m_field != 0;
            if (hasFirst && hasLast && !GroupCodesMatch(reference, reference.m_group, last, last.m_group)) {
                // Ends in two groups stand for nothing.
            } else if (hasFirst) {
                AddFieldRange(reference, reference.m_field, hasLast ? last.m_field : WholeClass, value, table,
                              includeUnnamed, allowDuplicates);
            } else if (hasLast) {
                AddFieldRange(last, 1, last.m_field, value, table, includeUnnamed, allowDuplicates);
            }
            last.Clear();
        } else if (type == FieldDescending) {
            // A minus takes the field out of what earlier items have gathered, so the order of the
            // items matters: a later item can add it again.
            RemoveEqual(reference, table);
        } else if (type == FieldIndirect) {
            // The lines of a list variable name the fields; lists are read
            // through the evaluator, which is not there yet.
        } else {
            AddReferenceToTable(reference, table, value, allowDuplicates);
        }
        reference.Clear();
    }
}
