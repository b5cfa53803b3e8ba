/*
 * Compiles a statement text into a run of elements, each a kind byte, a two-byte length and data,
 * and turns such a run back into text or into marked byte ranges. CompileQuotedLiteral looks for
 * special characters, puts out the plain text waiting before each and hands the piece to a helper
 * for a name, a call, a bind reference or a tag. On success a helper moves end to where scanning
 * goes on; -1 means the text stays plain. QuotedLiteralToText walks the elements by their lengths.
 * Both directions read the same list of tag arguments, so they have to change together.
 */
#include "method/text/quoted_literal.h"

#include <cctype>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/text/resource_text.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "method/method_errors.h"
#include "method/text/calculation_text.h"
#include "method/text/calculation_words.h"
#include "method/text/parameter_kinds.h"

namespace {

constexpr int32_t TextLiteralFunctions = 3352;
// The search for ">" gives up after this many characters: a tag text of exactly 80 still counts as
// closed, one of 81 does not.
constexpr int32_t TagTextLimit = 80;
// The characters of a tag before its argument: eleven for words 1 to 4,
// ten for word 5.
constexpr int32_t TagArgumentOffset = 11;
// Both offsets count from the first character after "<" that is not a space. With that character
// at 5, the argument of word 1 starts at 16 and that of word 5 at 15.
constexpr int32_t TagWordsArgumentOffset = 10;

// Empty pieces are dropped, so "A$$B$" gives A and B. CompileTag chooses its argument offset by
// the place of a word in this list, which makes the order of the words in the resource part of the
// rules.
std::vector<std::string> Words(int32_t number) {
    std::vector<std::string> words;
    std::string text = UpperAscii(ResourceTextString(number));
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('$', at);
        if (end == std::string::npos)
            end = text.size();
        if (end > at)
            words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// An element: kind, 2-byte length, data; the length filled in at the end.
class Element {
public:
    // The header is kept as an offset and not as a pointer, so it stays right even if the output
    // moves its buffer while data is appended.
    Element(TokenOutput& out, uint8_t kind) : m_out(out), m_header(out.Length()) {
        AppendTokenByte(kind, out);
        AppendTokenByte(0, out);
        AppendTokenByte(0, out);
    }
    // Counts all that was appended after the 3 header bytes, so it has to run right after the
    // element's data and before anything else is put out. A length of 300 is stored as 1 and 44.
    // Callers that return early on an error skip it, which leaves a zero length in front of
    // whatever data was already written.
    int16_t Finish() {
        int32_t length = m_out.Length() - m_header - 3;
        if (length > LiteralRunLimit)
            return ErrorLiteralRunTooLong;
        m_out.Data()[m_header + 1] = static_cast<uint8_t>(length >> 8);
        m_out.Data()[m_header + 2] = static_cast<uint8_t>(length);
        return 0;
    }

private:
    TokenOutput& m_out;
    int32_t m_header;
};

// An empty run puts out nothing and succeeds, so callers can flush without testing first. The
// length is checked before the element is begun, so a run that is too long leaves no header
// behind.
int16_t Plain(const uint8_t* text, int32_t from, int32_t to, TokenOutput& out, int32_t& errorStart,
              int32_t& errorEnd) {
    if (to <= from)
        return 0;
    if (to - from > LiteralRunLimit) {
        errorStart = from;
        errorEnd = to;
        return ErrorLiteralRunTooLong;
    }
    Element element(out, LiteralPlain);
    AppendTokenBytes(text + from, to - from, 0, out);
    return element.Finish();
}

int16_t CompileBracketName(const ItemAddress& scope, const uint8_t* text, int32_t start, int32_t& end,
                           int32_t& errorStart, int32_t& errorEnd, TokenOutput& out) {
    // A doubled "[" starts no name: both brackets go out as plain text, and end moves past the
    // two, so the second is not taken for the start of a name.
    if (start + 1 < end && text[start + 1] == '[') {
        end = start + 2;
        return Plain(text, start, end, out, errorStart, errorEnd);
    }
    int32_t close = start + 1;
    while (close < end && text[close] != ']')
        ++close;
    if (close >= end) {
        errorStart = start;
        errorEnd = end;
        return ErrorUnclosedSquareBracket;
    }
    Element element(out, LiteralName);
    // CompileName gets a copy of close, so whatever it does to its end argument, scanning goes on
    // right after the bracket found here.
    int32_t nameEnd = close;
    if (int16_t error = CompileName(scope, text, start + 1, nameEnd, nullptr, errorStart, errorEnd, out);
        error != 0)
        return error;
    end = close + 1;
    return element.Finish();
}

// For "@[ab]" at 10 the name starts at 12, close is 14, the length is 2 and end becomes 15. The
// token is built in a local buffer first, so a reference that fails puts nothing into the output.
int16_t CompileBindReference(const ItemAddress& scope, const uint8_t* text, int32_t start, int32_t& end,
                             int32_t& errorStart, int32_t& errorEnd, TokenOutput& out) {
    int32_t close = start + 2;
    while (close < end && text[close] != ']')
        ++close;
    if (close >= end) {
        errorStart = start;
        errorEnd = end;
        return ErrorUnclosedSquareBracket;
    }
    VariableReference reference;
    reference.Init();
    int32_t s = 0, e = 0;
    int16_t parsed = reference.ParseText(scope, text + start + 2, close - start - 2, s, e, false, 0);
    uint8_t token[TokenRoom];
    int32_t length = 0;
    // Encoding is tried only after a parse that returned 0. Clear then runs for both outcomes,
    // ahead of the early return. A failed parse and a failed encoding give the same error, and its
    // range is the whole "@[...]" and not the s and e of the parser.
    bool written = parsed == 0 && reference.EncodeToken(TokenRoom, token, length);
    reference.Clear();
    if (!written) {
        errorStart = start;
        errorEnd = close + 1;
        return ErrorNameNotFound;
    }
    Element element(out, LiteralBind);
    AppendTokenBytes(token, length, 0, out);
    end = close + 1;
    return element.Finish();
}

// The call from nameStart: a listed name compiles as a calculation; answers
// -1 when the name is not listed (the caller keeps the text up to "(").
int16_t CompileFunctionCall(const ItemAddress& scope, const uint8_t* text, int32_t nameStart, int32_t& end,
                            int32_t& errorStart, int32_t& errorEnd, TokenOutput& out) {
    // The caller stands on a "(" with only name characters and spaces between nameStart and it, so
    // this search ends there and open + 1 stays within the text.
    int32_t open = nameStart;
    while (open < end && text[open] != '(')
        ++open;
    std::string name = UpperAscii(
        std::string(reinterpret_cast<const char*>(text + nameStart), static_cast<size_t>(open - nameStart)));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    bool listed = false;
    // A listed word only has to occur somewhere in the name: with ABC listed, "xabc1" counts too.
    // Words gives no empty entries, which would match every name.
    for (const std::string& word : Words(TextLiteralFunctions))
        listed = listed || name.find(word) != std::string::npos;
    if (!listed) {
        end = open + 1;
        return -1;
    }
    // Brackets inside quotes do not count, so in f(")") the call ends at the last bracket. A
    // doubled quote closes and reopens the string at once, which leaves the state right. When the
    // text runs out first, a quote still open decides which of the two errors is given.
    int depth = 0;
    uint8_t quote = 0;
    int32_t close = -1;
    for (int32_t at = open; at < end; ++at) {
        uint8_t c = text[at];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            close = at;
            break;
        }
    }
    if (close < 0) {
        errorStart = nameStart;
        errorEnd = end;
        return quote != 0 ? ErrorUnclosedString : ErrorUnclosedBracket;
    }
    Element element(out, LiteralCall);
    int32_t callEnd = close + 1;
    if (int16_t error =
            CompileCalculation(scope, text, nameStart, callEnd, nullptr, errorStart, errorEnd, out, false);
        error != 0)
        return error;
    end = close + 1;
    return element.Finish();
}

// A tag from "<"; -1 when it is no tag (the "<" stays text).
int16_t CompileTag(const ItemAddress& scope, const uint8_t* text, int32_t start, int32_t& end,
                   int32_t& errorStart, int32_t& errorEnd, TokenOutput& out) {
    int32_t first = start + 1;
    while (first < end && text[first] == ' ')
        ++first;
    int32_t close = first;
    while (close < end && text[close] != '>' && close - first < TagTextLimit)
        ++close;
    bool closed = close < end && text[close] == '>';
    std::string tag = UpperAscii(
        std::string(reinterpret_cast<const char*>(text + first), static_cast<size_t>(close - first)));
    std::vector<std::string> words = Words(TextLiteralFunctions);
    // If several listed words occur in the tag, the one earliest in the list wins, wherever it
    // stands in the tag. Zero means none was found, so the numbers start at 1.
    size_t number = 0;
    for (size_t i = 0; i < words.size() && number == 0; ++i)
        if (tag.find(words[i]) != std::string::npos)
            number = i + 1;
    // Without a listed word the ">" decides: "<b" with none in reach stays text, while "<b>" is an
    // error.
    if (number == 0) {
        if (!closed)
            return -1;
        errorStart = start;
        errorEnd = close + 1;
        return ErrorUnknownTag;
    }
    uint8_t separator = MethodWords::Get().Separator();
    // The tag is rewritten as the text of a call, so that CompileCalculation can serve tags as
    // well as calls.
    std::string call = words[number - 1] + "(";
    std::string original(reinterpret_cast<const char*>(text + first), static_cast<size_t>(close - first));
    if (number <= 4) {
        if (original.size() > static_cast<size_t>(TagArgumentOffset))
            call += original.substr(TagArgumentOffset);
    } else if (number == 5) {
        std::string rest = original.size() > static_cast<size_t>(TagWordsArgumentOffset)
                               ? original.substr(TagWordsArgumentOffset)
                               : "";
        std::vector<std::string> arguments = Words(TextSpecialNames);
        uint8_t library = MethodWords::Get().LibrarySeparator();
        size_t at = 0;
        // Leading known words become quoted arguments. With ONE and TWO known, ";" as separator
        // and ":" as library separator, "one two:x" becomes 'ONE';'TWO';x in the call.
        while (at < rest.size()) {
            while (at < rest.size() && rest[at] == ' ')
                ++at;
            size_t wordEnd = at;
            while (wordEnd < rest.size() && rest[wordEnd] != ' ' &&
                   rest[wordEnd] != static_cast<char>(library))
                ++wordEnd;
            std::string word = UpperAscii(rest.substr(at, wordEnd - at));
            bool known = false;
            for (const std::string& argument : arguments)
                known = known || (!word.empty() && argument == word);
            // The empty word met at a library separator counts as unknown too, so the loop ends
            // there instead of standing still. From here on the text is taken as typed.
            if (!known)
                break;
            call += "'" + word + "'" + static_cast<char>(separator);
            at = wordEnd;
        }
        if (at < rest.size() && rest[at] == static_cast<char>(library))
            ++at;
        call += rest.substr(at < rest.size() ? at : rest.size());
    }
    call += ")";
    Element element(out, LiteralTag);
    int32_t callEnd = static_cast<int32_t>(call.size());
    if (int16_t error = CompileCalculation(scope, reinterpret_cast<const uint8_t*>(call.data()), 0, callEnd,
                                           nullptr, errorStart, errorEnd, out, false);
        error != 0) {
        // The positions reported by the compiler refer to the rebuilt call and mean nothing in the
        // typed text, so the range of the tag replaces them.
        errorStart = start;
        errorEnd = closed ? close + 1 : end;
        return error;
    }
    end = closed ? close + 1 : end;
    return element.Finish();
}

bool IsSpecial(uint8_t c) {
    return c == '@' || c == '[' || c == '<' || c == '(' || c == '\'' || c == '"';
}

} // namespace

int16_t CompileQuotedLiteral(const ItemAddress& scope, const uint8_t* text, int32_t start, int32_t& end,
                             const StopSet* stops, int32_t& errorStart, int32_t& errorEnd, TokenOutput& out) {
    int32_t at = start;
    while (at < end && text[at] == ' ')
        ++at;
    // The first stop character ends the literal wherever it stands, even inside quotes or
    // brackets; a string cut that way is reported as unclosed. Through end the caller learns where
    // the literal stopped.
    if (stops != nullptr)
        for (int32_t i = at; i < end; ++i)
            if (stops->find(static_cast<char>(text[i])) != std::string::npos) {
                end = i;
                break;
            }
    int32_t limit = end;
    // Everything before plainFrom is already in the output, and the text from plainFrom to at is
    // waiting to go out as one plain run. Each finished element moves both to the same place.
    int32_t plainFrom = at;
    while (at < limit) {
        uint8_t c = text[at];
        if (!IsSpecial(c)) {
            ++at;
            continue;
        }
        // A quoted string is no element of its own: its quotes and content stay in the waiting
        // plain run, so "<", "@" and "(" have no effect inside it. Only "[" is still compiled
        // there.
        if (c == '\'' || c == '"') {
            int32_t stringFrom = at;
            int32_t q = at + 1;
            bool closed = false;
            while (q < limit) {
                if (text[q] == c) {
                    // A doubled quote belongs to the string: in 'a''b' the scan steps over
                    // positions 2 and 3 and closes at 5.
                    if (q + 1 < limit && text[q + 1] == c) {
                        q += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                if (text[q] == '[') {
                    if (int16_t error = Plain(text, plainFrom, q, out, errorStart, errorEnd); error != 0)
                        return error;
                    int32_t nameEnd = limit;
                    if (int16_t error =
                            CompileBracketName(scope, text, q, nameEnd, errorStart, errorEnd, out);
                        error != 0)
                        return error;
                    plainFrom = q = nameEnd;
                    continue;
                }
                ++q;
            }
            if (!closed) {
                errorStart = stringFrom;
                errorEnd = limit;
                return ErrorUnclosedString;
            }
            at = q + 1;
            continue;
        }
        int32_t elementEnd = limit;
        int16_t result = 0;
        if (c == '(') {
            int32_t nameStart = at;
            // The name before the bracket was passed as plain text and is now fetched back, spaces
            // first. In "a foo (x)" the bracket is at 6, the spaces lead back to 5 and the name to
            // 2, so "a " goes out plain and the call starts at 2. Stopping at plainFrom keeps text
            // already put out from being used twice.
            while (nameStart > plainFrom && text[nameStart - 1] == ' ')
                --nameStart;
            while (nameStart > plainFrom && IsNameCharacter(text[nameStart - 1]))
                --nameStart;
            if (int16_t error = Plain(text, plainFrom, nameStart, out, errorStart, errorEnd); error != 0)
                return error;
            result = CompileFunctionCall(scope, text, nameStart, elementEnd, errorStart, errorEnd, out);
            if (result == -1) {
                // Not a listed call: its name and bracket are text, and what
                // follows is scanned on.
                if (int16_t error = Plain(text, nameStart, elementEnd, out, errorStart, errorEnd); error != 0)
                    return error;
                plainFrom = at = elementEnd;
                continue;
            }
        } else {
            if (int16_t error = Plain(text, plainFrom, at, out, errorStart, errorEnd); error != 0)
                return error;
            if (c == '<') {
                result = CompileTag(scope, text, at, elementEnd, errorStart, errorEnd, out);
            } else if (c == '@') {
                result = at + 1 < limit && text[at + 1] == '['
                             ? CompileBindReference(scope, text, at, elementEnd, errorStart, errorEnd, out)
                             : -1;
            } else {
                result = CompileBracketName(scope, text, at, elementEnd, errorStart, errorEnd, out);
            }
            // "a<b" thus gives three plain elements, "a", "<" and "b", which read back as the same
            // text.
            if (result == -1) {
                // A lone "<" or "@" is text of its own.
                if (int16_t error = Plain(text, at, at + 1, out, errorStart, errorEnd); error != 0)
                    return error;
                plainFrom = at = at + 1;
                continue;
            }
        }
        if (result != 0)
            return result;
        plainFrom = at = elementEnd;
    }
    return Plain(text, plainFrom, limit, out, errorStart, errorEnd);
}

// In map mode out receives marks for ranges of bytes, in the other modes the text itself.
// Positions in marks are those in bytes, so each element has to be marked at its own place.
void QuotedLiteralToText(ConvertMode mode, const ItemAddress& scope, const uint8_t* bytes, int32_t start,
                         int32_t& end, TokenOutput& out) {
    bool map = mode == ConvertMode::Map;
    int32_t limit = end;
    int32_t at = start;
    while (at < limit) {
        uint8_t kind = bytes[at];
        // Fewer than 3 bytes cannot hold a header; the remainder is marked in map mode and
        // otherwise left out.
        if (at + 3 > limit) {
            if (map)
                MarkRunAt(at, limit - at, RunStructure, out);
            break;
        }
        int32_t length = (bytes[at + 1] << 8) | bytes[at + 2];
        // A length that reaches past the end is cut to what is there, so the converters below do
        // not get a range beyond limit. With limit 10 and an element at 4, at most 3 data bytes
        // remain.
        if (length > limit - at - 3)
            length = limit - at - 3;
        if (map) {
            MarkRunAt(at, 1, RunStructure, out);
            MarkRunAt(at + 1, 2, RunWideLength, out);
        }
        int32_t data = at + 3;
        int32_t dataEnd = data + length;
        // The converters get this copy as their end, while dataEnd alone sets the next element.
        // Each round moves on by at least the 3 header bytes, so the loop ends even on empty
        // elements.
        int32_t stop = dataEnd;
        switch (kind) {
        case LiteralPlain:
            if (map)
                MarkRunAt(data, length, RunStructure, out);
            else
                AppendTokenBytes(bytes + data, length, 0, out);
            break;
        case LiteralName:
            // Shown in its brackets, so that the text compiles to it again.
            if (!map)
                AppendTokenByte('[', out);
            NameToText(mode, scope, bytes, data, stop, out);
            if (!map)
                AppendTokenByte(']', out);
            break;
        case LiteralCall:
            CalculationToText(mode, scope, bytes, data, stop, out);
            break;
        case LiteralBind:
            if (!map)
                AppendTokenText("@[", out);
            if (length > 0)
                ReferenceTokenToText(mode, scope, bytes, data, stop, out);
            if (!map)
                AppendTokenByte(']', out);
            break;
        case LiteralTag: {
            if (map) {
                CalculationToText(mode, scope, bytes, data, stop, out);
                break;
            }
            MemoryBlock work;
            // The call goes into a block of its own first, because its text still has to be
            // reshaped into a tag.
            TokenOutput call(work);
            CalculationToText(mode, scope, bytes, data, stop, call);
            std::string text(reinterpret_cast<const char*>(call.Data()), static_cast<size_t>(call.Length()));
            size_t open = text.find('(');
            std::string name = UpperAscii(text.substr(0, open == std::string::npos ? text.size() : open));
            if (name.size() > 15)
                name.resize(15);
            // With the words ONE and TWO known and ";" as separator, the arguments 'ONE';'TWO';x
            // of a call WORD come out as "<WORD ONE TWO x>".
            std::string tag = "<" + name + " ";
            if (open != std::string::npos) {
                std::string arguments = text.substr(open + 1);
                if (!arguments.empty() && arguments.back() == ')')
                    arguments.pop_back();
                char separator = static_cast<char>(MethodWords::Get().Separator());
                // Only the tag's own words lose their quotes: a quoted
                // text that is none, or that runs on, keeps them, so that the
                // tag reads back as it was.
                std::vector<std::string> known = Words(TextSpecialNames);
                size_t i = 0;
                while (i < arguments.size() && arguments[i] == '\'') {
                    // An opening quote without a partner ends the loop, and the remaining text is
                    // appended unchanged.
                    size_t closeQuote = arguments.find('\'', i + 1);
                    if (closeQuote == std::string::npos)
                        break;
                    std::string word = arguments.substr(i + 1, closeQuote - i - 1);
                    bool ends = closeQuote + 1 == arguments.size() || arguments[closeQuote + 1] == separator;
                    bool isKnown = false;
                    for (const std::string& argument : known)
                        isKnown = isKnown || argument == UpperAscii(word);
                    if (!ends || !isKnown)
                        break;
                    tag += word;
                    i = closeQuote + 1;
                    if (i < arguments.size() && arguments[i] == separator) {
                        tag += ' ';
                        ++i;
                    }
                }
                tag += arguments.substr(i);
            }
            tag += ">";
            AppendTokenBytes(tag.data(), static_cast<int32_t>(tag.size()), 0, out);
            break;
        }
        // An element of unknown kind adds nothing to the text, but its length still leads to the
        // next one.
        default:
            if (map && length > 0)
                MarkRunAt(data, length, RunStructure, out);
            break;
        }
        at = dataEnd;
    }
    end = limit;
}
