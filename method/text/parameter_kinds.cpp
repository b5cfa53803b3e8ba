/*
 * Compiles the text of a command parameter into stored bytes, turns stored bytes back into text,
 * and marks in a run map what each stretch of the bytes is. CompileParameter chooses the compiler
 * by kind number; ParameterToText and BuildRunMap both go through Dispatch, where the mode selects
 * writing text or marking positions. Lists share one layout, a count byte followed by entries with
 * a 2- or 3-byte header: FinishEntry completes such headers, ReadEntryHeader reads them, and the
 * sub-parameter functions find, append or replace entries in it. Compilers return an error number
 * with the failing range of the text.
 */
#include "method/text/parameter_kinds.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/text/key_code.h"
#include "data/context/variable_reference.h"
#include "method/method_errors.h"
#include "method/text/calculation_text.h"
#include "method/text/calculation_words.h"
#include "method/text/field_items.h"
#include "method/text/quoted_literal.h"

namespace {

// Takes the place of the "[" that opens a calculation in kind 14; names store "[" itself.
constexpr uint8_t BracketMarker = 31;
// First byte of a compiled kind 21 parameter.
constexpr uint8_t ShortcutListMark = 21;
// The largest length that the two length bytes of a long header can hold.
constexpr int32_t LongEntryLimit = 65535;
// The capacity an output gets at least before writing begins.
constexpr int32_t ReservedBytes = 255;

bool IsListKind(int16_t kind) {
    return (kind >= 3 && kind <= 11) || (kind >= 60 && kind <= 63);
}

// These lists consist of items alone, so their text is not searched for a head or for enclosing
// parentheses.
bool IsPlainListKind(int16_t kind) {
    return kind == 3 || kind == 7 || kind == 9 || kind == 10 || kind == 11 || kind == 60 || kind == 61;
}

// These lists begin with a head entry and show their items in parentheses. Kind 62 is a list kind
// in neither group: CompileItemList takes off parentheses around its whole text, and
// ItemListToText does not put them back.
bool IsHeadStyle(int16_t kind) {
    return kind == 4 || kind == 5 || kind == 6 || kind == 8 || kind == 63;
}

bool InStops(const StopSet* stops, uint8_t c) {
    return stops != nullptr && stops->find(static_cast<char>(c)) != std::string::npos;
}

// Makes the entry whose 2-byte header stands at header hold the bytes from
// dataStart to the output's end: the short header up to 255 bytes, else the
// long one (the bytes after the header move up by one). False, and the
// entry taken back, when the data is over 65535 bytes.
bool FinishEntry(TokenOutput& out, int32_t header, uint8_t kind, int32_t dataStart) {
    // An option byte standing between the header and dataStart is not counted in this length.
    int32_t length = out.Length() - dataStart;
    if (length > LongEntryLimit) {
        out.Truncate(header);
        return false;
    }
    if (length <= 255) {
        out.Data()[header] = kind;
        out.Data()[header + 1] = static_cast<uint8_t>(length);
        return true;
    }
    // The extra byte makes room for the third header byte. The move starts at header + 2, so an
    // option byte in front of the data moves along with it, and the data pointer is taken after
    // the append, which may move the memory. A length of 300 is stored as 1 and 44, since 256 + 44
    // = 300.
    AppendTokenByte(0, out);
    uint8_t* data = out.Data();
    std::memmove(data + header + 3, data + header + 2, static_cast<size_t>(out.Length() - header - 3));
    data[header] = static_cast<uint8_t>(kind | EntryLongHeader);
    data[header + 1] = static_cast<uint8_t>(length >> 8);
    data[header + 2] = static_cast<uint8_t>(length);
    return true;
}

// Reads an entry header at at (before end): kind, header size and the data
// length cut to what remains. False when no header fits.
bool ReadEntryHeader(const uint8_t* bytes, int32_t at, int32_t end, uint8_t& kind, int32_t& headerSize,
                     int32_t& length) {
    if (at + 2 > end)
        return false;
    uint8_t first = bytes[at];
    if ((first & EntryLongHeader) != 0) {
        kind = first & 0x7F;
        // A long header cut off after two bytes is read as an empty entry reaching to end, so a
        // walk over the entries finishes there.
        if (at + 3 > end) {
            headerSize = end - at;
            length = 0;
            return true;
        }
        headerSize = 3;
        length = (bytes[at + 1] << 8) | bytes[at + 2];
    } else {
        kind = first;
        headerSize = 2;
        length = bytes[at + 1];
    }
    // A stored length that runs past end is cut: with at 5, end 12 and a 2-byte header, a length
    // of 10 becomes 5.
    int32_t remaining = end - at - headerSize;
    if (length > remaining)
        length = remaining < 0 ? 0 : remaining;
    return true;
}

// Copies plain text as it stands and compiles a bracketed part into the marker, the calculation's
// tokens and "]". A doubled "[" stands for the character itself: "a[[b" becomes a, the marker, "["
// and b. On success end is the position of the stop that ended the name, or stays as given when
// none did.
int16_t CompileBracketedName(const ItemAddress& scope, const uint8_t* text, int32_t start, int32_t& end,
                             const StopSet* stops, int32_t& errorStart, int32_t& errorEnd, TokenOutput& out,
                             uint8_t marker) {
    // The calculation also ends at the caller's stops, so a missing "]" does not let it run on
    // into what follows the name.
    StopSet embedded = "]";
    if (stops != nullptr)
        embedded += *stops;
    int32_t at = start;
    while (at < end) {
        int32_t bracket = at;
        while (bracket < end && text[bracket] != '[')
            ++bracket;
        if (stops != nullptr)
            for (int32_t i = at; i < bracket; ++i)
                if (InStops(stops, text[i])) {
                    // The text in front of the stop is still written, and end moves to the stop so
                    // that the caller can go on from there.
                    AppendTokenBytes(text + at, i - at, 0, out);
                    end = i;
                    return 0;
                }
        AppendTokenBytes(text + at, bracket - at, 0, out);
        if (bracket >= end)
            return 0;
        AppendTokenByte(marker, out);
        at = bracket + 1;
        if (at < end && text[at] == '[') {
            AppendTokenByte('[', out);
            ++at;
            continue;
        }
        int32_t calculationEnd = end;
        if (int16_t error = CompileCalculation(scope, text, at, calculationEnd, &embedded, errorStart,
                                               errorEnd, out, false);
            error != 0)
            return error;
        // The closing bracket is stored even when the text lacks it. If a caller's stop ended the
        // calculation, the next pass meets that stop at its first character and returns.
        AppendTokenByte(']', out);
        at = calculationEnd;
        if (at < end && text[at] == ']')
            ++at;
    }
    return 0;
}

// The reverse of CompileBracketedName; marker must be the one the bytes were compiled with. In map
// mode no text is written: positions in the stored bytes are marked, which is why offsets into
// them are handed to the mark calls.
void BracketedNameToText(ConvertMode mode, const ItemAddress& scope, const uint8_t* bytes, int32_t start,
                         int32_t& end, TokenOutput& out, uint8_t marker) {
    bool map = mode == ConvertMode::Map;
    int32_t at = start;
    int32_t limit = end;
    while (at < limit) {
        int32_t run = at;
        while (run < limit && bytes[run] != marker)
            ++run;
        if (run > at) {
            if (map)
                MarkRunAt(at, run - at, RunLiteral, out);
            else
                AppendTokenBytes(bytes + at, run - at, 0, out);
        }
        if (run >= limit)
            break;
        if (map)
            MarkRunAt(run, 1, RunStructure, out);
        else
            AppendTokenByte('[', out);
        at = run + 1;
        // A "[" right after the marker is the doubled bracket, so both are shown and no
        // calculation follows.
        if (at < limit && bytes[at] == '[') {
            if (map)
                MarkRunAt(at, 1, RunStructure, out);
            else
                AppendTokenByte('[', out);
            ++at;
            continue;
        }
        int32_t calculationEnd = limit;
        CalculationToText(mode, scope, bytes, at, calculationEnd, out);
        // CalculationToText reports through calculationEnd where the tokens end; a value not
        // beyond at is ignored, so the walk cannot go back.
        at = calculationEnd > at ? calculationEnd : at;
        if (at < limit && bytes[at] == ']') {
            if (map)
                MarkRunAt(at, 1, RunStructure, out);
            else
                AppendTokenByte(']', out);
            ++at;
        }
    }
    end = limit;
}

// Text and map use the same choice of converter, so both read the stored bytes in the same way. A
// kind without a case here writes nothing.
void Dispatch(ConvertMode mode, const ItemAddress& scope, int16_t kind, const uint8_t* bytes, int32_t length,
              TokenOutput& out) {
    int32_t end = length;
    switch (kind) {
    case 0:
        NameToText(mode, scope, bytes, 0, end, out);
        return;
    case 1:
    case 2:
    case 28:
        CalculationToText(mode, scope, bytes, 0, end, out);
        return;
    case 14:
        Kind14ToText(mode, scope, bytes, 0, end, out);
        return;
    case 16:
        if (mode == ConvertMode::Map)
            MarkRunAt(0, length, RunLiteral, out);
        else
            AppendTokenBytes(bytes, length, 0, out);
        return;
    case 21:
        Kind21ToText(mode, scope, bytes, 0, end, out);
        return;
    case 32:
        QuotedLiteralToText(mode, scope, bytes, 0, end, out);
        return;
    default:
        break;
    }
    if (IsListKind(kind)) {
        ItemListToText(mode, scope, kind, bytes, 0, end, out);
    } else if (kind >= 128 && kind <= 255) {
        // Kinds 128 to 255 mean one entry of a compound parameter: 128 is the first and 130 the
        // third (130 - 127 = 3). The offset counts from the start of the whole parameter, so in
        // map mode the entry is marked at its true place.
        uint8_t entryKind = 0;
        int32_t offset = 0, dataLength = 0;
        if (LocateSubParameter(kind - 127, bytes, length, entryKind, offset, dataLength, false))
            EntryToText(mode, scope, entryKind, bytes, offset, offset + dataLength, out);
    }
}

} // namespace

// ---- Entry points ----

int16_t CompileParameter(const ItemAddress& scope, int16_t kind, const uint8_t* text, int32_t length,
                         MemoryBlock& out, int32_t& errorStart, int32_t& errorEnd) {
    // Earlier content of out is lost, also on failure. A null text or a negative length compiles
    // as an empty text, and a kind without a case gives 0 with an empty out.
    errorStart = errorEnd = 0;
    out.SetLength(0);
    if (out.Capacity() < ReservedBytes && !out.Resize(ReservedBytes))
        FatalOutOfMemory();
    TokenOutput tokens(out);
    AppendTokenBytes(nullptr, 0, RunReset, tokens);
    if (text == nullptr || length < 0)
        length = 0;
    int32_t end = length;
    int16_t error = 0;
    switch (kind) {
    case 0:
        error = CompileName(scope, text, 0, end, nullptr, errorStart, errorEnd, tokens);
        break;
    case 1:
    case 28:
        error = CompileCalculation(scope, text, 0, end, nullptr, errorStart, errorEnd, tokens, false);
        break;
    case 14:
        error = CompileKind14(scope, text, 0, end, nullptr, errorStart, errorEnd, tokens);
        break;
    case 16:
        AppendTokenBytes(text, length, 0, tokens);
        break;
    case 21:
        error = CompileKind21(scope, text, 0, end, errorStart, errorEnd, tokens);
        break;
    case 32:
        error = CompileQuotedLiteral(scope, text, 0, end, nullptr, errorStart, errorEnd, tokens);
        break;
    default:
        if (IsListKind(kind))
            error = CompileItemList(scope, kind, text, 0, end, nullptr, errorStart, errorEnd, tokens);
        break;
    }
    // Tokens written before the error are dropped, while the error range stays set for the caller.
    if (error != 0)
        out.SetLength(0);
    return error;
}

void ParameterToText(const ItemAddress& scope, int16_t kind, const uint8_t* bytes, int32_t length,
                     MemoryBlock& out) {
    // The output is emptied before the bytes are read, so they must not lie in out's own memory.
    out.SetLength(0);
    if (bytes == nullptr || length <= 0) {
        // An empty result still gets memory behind it.
        if (out.Capacity() < 4 && !out.Resize(4))
            FatalOutOfMemory();
        return;
    }
    if (out.Capacity() < ReservedBytes && !out.Resize(ReservedBytes))
        FatalOutOfMemory();
    TokenOutput text(out);
    Dispatch(ConvertMode::Text, scope, kind, bytes, length, text);
}

void BuildRunMap(const ItemAddress& scope, int16_t kind, const uint8_t* bytes, int32_t length,
                 MemoryBlock& out) {
    if (bytes == nullptr || length < 0)
        length = 0;
    out.Resize(0);
    // The end mark is set at position length, one past the last stored byte, so the map needs more
    // room than the parameter has bytes.
    if (!out.ResizeZeroed(length + 4))
        FatalOutOfMemory();
    out.SetLength(0);
    TokenOutput map(out);
    MarkRun(0, RunReset, map);
    if (length > 0)
        Dispatch(ConvertMode::Map, scope, kind, bytes, length, map);
    MarkRunAt(length, 0, RunEnd, map);
    // The length comes from the parameter and not from what was marked, so the map has one
    // position for each stored byte.
    out.SetLength(length);
}

void EntryToText(ConvertMode mode, const ItemAddress& scope, uint8_t entryKind, const uint8_t* bytes,
                 int32_t start, int32_t end, TokenOutput& out) {
    // Receives the end the converters report. It is not passed on, since callers step over an
    // entry by the length in its header.
    int32_t stop = end;
    switch (entryKind) {
    case EntryName:
        NameToText(mode, scope, bytes, start, stop, out);
        break;
    case EntryCalculation:
    case EntryReference:
    case EntryCalculation28:
        CalculationToText(mode, scope, bytes, start, stop, out);
        break;
    case EntryFieldItem:
        FieldItemToText(mode, scope, bytes, start, stop, out);
        break;
    case EntryCriterion:
        CriterionItemToText(mode, scope, bytes, start, stop, out);
        break;
    default:
        // An entry of another kind, such as an empty one, has no text, but the map still accounts
        // for its bytes.
        if (mode == ConvertMode::Map && end > start)
            MarkRunAt(start, end - start, RunStructure, out);
        break;
    }
}

// ---- Names and bracket texts ----

int16_t CompileName(const ItemAddress& scope, const uint8_t* text, int32_t start, int32_t& end,
                    const StopSet* stops, int32_t& errorStart, int32_t& errorEnd, TokenOutput& out) {
    // With "[" as the marker, a doubled bracket is stored just as it is typed.
    return CompileBracketedName(scope, text, start, end, stops, errorStart, errorEnd, out, '[');
}

void NameToText(ConvertMode mode, const ItemAddress& scope, const uint8_t* bytes, int32_t start, int32_t& end,
                TokenOutput& out) {
    BracketedNameToText(mode, scope, bytes, start, end, out, '[');
}

int16_t CompileKind14(const ItemAddress& scope, const uint8_t* text, int32_t start, int32_t& end,
                      const StopSet* stops, int32_t& errorStart, int32_t& errorEnd, TokenOutput& out) {
    // The walk is the one used for names, but with another marker, so the bytes have to go back
    // through Kind14ToText, which looks for that same marker.
    return CompileBracketedName(scope, text, start, end, stops, errorStart, errorEnd, out, BracketMarker);
}

void Kind14ToText(ConvertMode mode, const ItemAddress& scope, const uint8_t* bytes, int32_t start,
                  int32_t& end, TokenOutput& out) {
    BracketedNameToText(mode, scope, bytes, start, end, out, BracketMarker);
}

// ---- Shortcut lists ----

int16_t CompileKind21(const ItemAddress& scope, const uint8_t* text, int32_t start, int32_t& end,
                      int32_t& errorStart, int32_t& errorEnd, TokenOutput& out) {
    struct Word {
        int32_t from, to;
    };
    // The words are kept as positions in the text, so that an error range can point at the one
    // that failed.
    std::vector<Word> words;
    for (int32_t at = start; at < end;) {
        while (at < end && text[at] == ' ')
            ++at;
        int32_t from = at;
        while (at < end && text[at] != ' ')
            ++at;
        if (at > from)
            words.push_back({from, at});
    }
    auto parse = [&](const Word& word, ShortcutSpec& spec) {
        // The piece holds at most 255 characters; a longer word is refused instead of being cut.
        if (word.to - word.from > 255)
            return false;
        CountedText<255> piece;
        piece.SetBytes(text + word.from, word.to - word.from);
        return spec.Parse(piece);
    };
    // Stored form: the mark, a form byte, then for form 0 two bytes for each shortcut (key and
    // flags), or for form 1 the tokens of a calculation. Two shortcuts take 2 + 4 = 6 bytes; a
    // blank text is form 0 without shortcuts.
    AppendTokenByte(ShortcutListMark, out);
    if (words.empty()) {
        AppendTokenByte(0, out);
        return 0;
    }
    ShortcutSpec spec;
    // The first word alone decides the form: when it is no shortcut, the whole text from start on
    // is compiled as a calculation.
    if (!parse(words[0], spec)) {
        AppendTokenByte(1, out);
        StopSet separator(1, static_cast<char>(MethodWords::Get().Separator()));
        int32_t calculationEnd = end;
        int16_t error = CompileCalculation(scope, text, start, calculationEnd, &separator, errorStart,
                                           errorEnd, out, false);
        // An error no later than the first word leaves open which form was meant, so the error for
        // either form is returned with that word as its range. An error further on keeps the
        // calculation's own number and range.
        if (error != 0 && errorStart <= words[0].from && errorEnd <= words[0].to) {
            errorStart = words[0].from;
            errorEnd = words[0].to;
            return ErrorBadShortcutOrCalculation;
        }
        return error;
    }
    AppendTokenByte(0, out);
    for (size_t i = 0; i < words.size(); ++i) {
        // For the first word spec still holds the result of the parse above. From the second word
        // on, a word that is no shortcut is an error, as the list form is already settled.
        if (i > 0 && !parse(words[i], spec)) {
            errorStart = words[i].from;
            errorEnd = words[i].to;
            return ErrorBadShortcut;
        }
        AppendTokenByte(spec.key, out);
        AppendTokenByte(spec.flags, out);
    }
    return 0;
}

void Kind21ToText(ConvertMode mode, const ItemAddress& scope, const uint8_t* bytes, int32_t start,
                  int32_t& end, TokenOutput& out) {
    int32_t limit = end;
    // Without both the mark and the form byte there is nothing to show.
    if (limit - start < 2) {
        if (mode == ConvertMode::Map && limit > start)
            MarkRunAt(start, limit - start, RunStructure, out);
        return;
    }
    if (bytes[start + 1] == 1) {
        if (mode == ConvertMode::Map)
            MarkRunAt(start, 2, RunStructure, out);
        int32_t calculationEnd = limit;
        CalculationToText(mode, scope, bytes, start + 2, calculationEnd, out);
        return;
    }
    if (mode == ConvertMode::Map) {
        MarkRunAt(start, limit - start, RunStructure, out);
        return;
    }
    // Follows what was written and not the position: a shortcut without a name is passed over and
    // must not leave a blank behind.
    bool first = true;
    // The condition asks for a full pair of key and flags, so a lone last byte is passed over.
    for (int32_t at = start + 2; at + 2 <= limit; at += 2) {
        ShortcutSpec spec;
        spec.key = bytes[at];
        spec.flags = bytes[at + 1];
        CountedText<255> name;
        spec.Format(name);
        if (name.IsEmpty())
            continue;
        if (!first)
            AppendTokenByte(' ', out);
        AppendTokenBytes(name.Text(), name.Length(), 0, out);
        first = false;
    }
}

// ---- Item lists ----

namespace {

// Where the "(" matching a final ")" at close stands, scanning back over
// quoted strings; -1 when none.
int32_t MatchingOpen(const uint8_t* text, int32_t start, int32_t close) {
    // In "f(a)(b)" with close at 6, the scan meets the "(" at 4 while depth is 0 and returns it,
    // so that "f(a)" can become the head.
    int depth = 0;
    for (int32_t at = close - 1; at >= start; --at) {
        uint8_t c = text[at];
        if (c == '\'' || c == '"') {
            // A quoted string is jumped over as a whole, so parentheses inside it do not count; a
            // quote without its partner gives -1.
            int32_t other = at - 1;
            while (other >= start && text[other] != c)
                --other;
            if (other < start)
                return -1;
            at = other;
        } else if (c == ')') {
            ++depth;
        } else if (c == '(') {
            if (depth == 0)
                return at;
            --depth;
        }
    }
    return -1;
}

// Writes the first entry of a list that has a head. Without a head the entry is still written, but
// empty, because the reading side takes the first entry as the head. Kinds 4 and 63 hold a name
// there, the others a calculation.
int16_t CompileHead(const ItemAddress& scope, int16_t kind, const uint8_t* text, int32_t headStart,
                    int32_t headEnd, bool hasHead, int32_t& errorStart, int32_t& errorEnd, TokenOutput& out) {
    int32_t header = out.Length();
    AppendTokenByte(EntryEmpty, out);
    AppendTokenByte(0, out);
    uint8_t option = HeadOptionNone;
    if (kind == 63 && hasHead) {
        int32_t cut = headEnd;
        int32_t optionLength = 0;
        FindHeadOption(text, headStart, cut, option, optionLength);
        if (option != HeadOptionNone) {
            // Behind the option only blanks and tabs may stand before the head ends; anything else
            // is reported from that character on.
            for (int32_t at = cut + optionLength; at < headEnd; ++at)
                if (text[at] != ' ' && text[at] != '\t') {
                    errorStart = at;
                    errorEnd = headEnd;
                    return ErrorBadNumber;
                }
            headEnd = cut;
        }
    }
    // The option byte stands between the header and the data and is left out of the entry's
    // length, so a reader has to step over it separately, as LocateSubParameter does with
    // optionByte.
    if (kind == 63)
        AppendTokenByte(option, out);
    int32_t dataStart = out.Length();
    uint8_t entryKind = EntryEmpty;
    if (hasHead) {
        int32_t end = headEnd;
        if (kind == 4 || kind == 63) {
            entryKind = EntryName;
            if (int16_t error = CompileName(scope, text, headStart, end, nullptr, errorStart, errorEnd, out);
                error != 0)
                return error;
            // ItemListToText puts its own blank in front of "(", so blanks at the end of the name
            // are taken off. The comparison with dataStart keeps the option byte from being
            // removed as well.
            while (out.Length() > dataStart && out.Data()[out.Length() - 1] == ' ')
                out.Truncate(out.Length() - 1);
        } else {
            entryKind = EntryCalculation;
            if (int16_t error = CompileCalculation(scope, text, headStart, end, nullptr, errorStart, errorEnd,
                                                   out, false);
                error != 0)
                return error;
        }
    }
    if (!FinishEntry(out, header, entryKind, dataStart)) {
        // Too long a head stays as an empty entry.
        AppendTokenByte(entryKind, out);
        // FinishEntry has cut the output back to where the header began, so the header and, for
        // kind 63, the option have to be written once more.
        AppendTokenByte(0, out);
        if (kind == 63)
            AppendTokenByte(option, out);
    }
    return 0;
}

} // namespace

// Writes a count byte, the head entry for the kinds that have one, and one entry for each item. A
// blank text or a kind that is no list writes nothing, not even the count. A caller's stop that
// ends the list moves end to it; kind 9 and the field lists also set end when their text runs out.
int16_t CompileItemList(const ItemAddress& scope, int16_t listKind, const uint8_t* text, int32_t start,
                        int32_t& end, const StopSet* stops, int32_t& errorStart, int32_t& errorEnd,
                        TokenOutput& out) {
    // A text of blanks is no list either.
    int32_t firstCharacter = start;
    while (firstCharacter < end && text[firstCharacter] == ' ')
        ++firstCharacter;
    if (!IsListKind(listKind) || firstCharacter >= end)
        return 0;
    // The place of the count is kept as an index, since the memory may move while items are
    // appended; the number is filled in after the last item.
    int32_t countAt = out.Length();
    AppendTokenByte(0, out);
    int32_t count = 0;
    int32_t itemsStart = start;
    int32_t itemsEnd = end;
    if (!IsPlainListKind(listKind)) {
        int32_t last = end;
        while (last > start && text[last - 1] == ' ')
            --last;
        // In "List (a,b)" the ")" is at 9 and its partner at 5. For a head kind the head is then 0
        // up to 5 and the items are 6 up to 9; with a comma as separator the count becomes 3, the
        // head included.
        bool parenthesised = last > start && text[last - 1] == ')';
        int32_t open = parenthesised ? MatchingOpen(text, start, last - 1) : -1;
        bool hasHead = false;
        int32_t headEnd = start;
        if (parenthesised) {
            itemsEnd = last - 1;
            if (open >= 0) {
                hasHead = true;
                headEnd = open;
                itemsStart = open + 1;
            }
        } else if (listKind == 8) {
            // Kind 8 without parentheses is read as items with an empty head; the other head kinds
            // take such a text as a head without items.
            hasHead = false;
        } else {
            hasHead = true;
            headEnd = end;
            itemsStart = itemsEnd = end;
        }
        // Parentheses are taken off only when they enclose the whole text: "(a,b)" is read as the
        // list a,b, while "f(a)" stays as it is. This kind gets no head entry.
        if (listKind == 62) {
            bool blankBefore = true;
            for (int32_t at = start; at < headEnd; ++at)
                blankBefore = blankBefore && text[at] == ' ';
            if (!(parenthesised && open >= 0 && blankBefore)) {
                itemsStart = start;
                itemsEnd = end;
            }
        } else {
            if (int16_t error =
                    CompileHead(scope, listKind, text, start, headEnd, hasHead, errorStart, errorEnd, out);
                error != 0)
                return error;
            // The head is an entry like the items and takes one of the MaximumListItems places.
            count = 1;
        }
    }
    // An item ends at the separator or at a stop of the caller; the two are told apart afterwards,
    // because the first leads to another item and the second ends the list.
    StopSet itemStops(1, static_cast<char>(MethodWords::Get().Separator()));
    if (stops != nullptr)
        itemStops += *stops;
    uint8_t separator = MethodWords::Get().Separator();
    bool fieldItems = listKind == 3 || listKind == 10 || listKind == 60 || listKind == 61;
    bool first = true;
    for (int32_t at = itemsStart; at < itemsEnd;) {
        // The header is reserved before the item is compiled, since its kind and length are known
        // only afterwards.
        int32_t header = out.Length();
        AppendTokenByte(EntryEmpty, out);
        AppendTokenByte(0, out);
        int32_t dataStart = out.Length();
        int32_t itemEnd = itemsEnd;
        uint8_t entryKind = EntryCalculation;
        int16_t error = 0;
        if (fieldItems) {
            entryKind = EntryFieldItem;
            error = CompileFieldItem(scope, text, at, itemEnd, &itemStops, errorStart, errorEnd, out,
                                     listKind == 10, listKind == 10 || listKind == 60, listKind == 61);
        } else if (listKind == 7) {
            entryKind = EntryCriterion;
            error = CompileCriterionItem(scope, text, at, itemEnd, &itemStops, errorStart, errorEnd, out);
        } else {
            error =
                CompileCalculation(scope, text, at, itemEnd, &itemStops, errorStart, errorEnd, out, false);
        }
        if (error != 0)
            return error;
        bool atSeparator = itemEnd < itemsEnd && text[itemEnd] == separator;
        bool atCallerStop = itemEnd < itemsEnd && !atSeparator && InStops(stops, text[itemEnd]);
        bool stored = out.Length() > dataStart;
        bool listEnds = atCallerStop || ((listKind == 9 || fieldItems) && itemEnd >= itemsEnd);
        if (listEnds && (listKind == 9 || fieldItems || atCallerStop))
            end = itemEnd;
        if (listEnds && first && !stored)
            break;
        if (stored) {
            // A calculation made of a single reference token gets an entry kind of its own. Kind 6
            // accepts no other items, though an item that compiled to nothing is not tested.
            if (entryKind == EntryCalculation &&
                IsSingleReferenceToken(scope, out.Data() + dataStart, out.Length() - dataStart))
                entryKind = EntryReference;
            if (listKind == 6 && entryKind != EntryReference) {
                errorStart = at > 0 ? at - 1 : 0;
                errorEnd = itemEnd > 0 ? itemEnd - 1 : 0;
                return ErrorReferenceItemExpected;
            }
            // An item too long for an entry is left out and not counted, and the list goes on
            // behind it.
            if (!FinishEntry(out, header, entryKind, dataStart)) {
                at = atSeparator ? itemEnd + 1 : itemEnd;
                if (listEnds)
                    break;
                continue;
            }
        }
        if (count >= MaximumListItems) {
            errorStart = at;
            errorEnd = itemsEnd;
            return ErrorTooManyItems;
        }
        // An item that compiled to nothing is counted too, with its empty header, so the items
        // after it keep their places. A separator at the very end adds no item, because the loop
        // stops at itemsEnd.
        ++count;
        first = false;
        if (listEnds)
            break;
        int32_t next = atSeparator ? itemEnd + 1 : itemEnd;
        if (next <= at) {
            // An item that took nothing and met no separator: the rest is
            // not a list item.
            errorStart = at;
            errorEnd = itemsEnd;
            return ErrorOperandOrOperator;
        }
        at = next;
    }
    out.Data()[countAt] = static_cast<uint8_t>(count);
    return 0;
}

// Walks from header to header until the bytes run out; the count byte is not consulted. For a head
// kind with a comma as separator, the entries "List", "a" and "b" give "List (a,b)", while a head
// alone gets no parentheses.
void ItemListToText(ConvertMode mode, const ItemAddress& scope, int16_t listKind, const uint8_t* bytes,
                    int32_t start, int32_t& end, TokenOutput& out) {
    bool map = mode == ConvertMode::Map;
    bool headStyle = IsHeadStyle(listKind);
    int32_t limit = end;
    if (limit - start < 2) {
        if (map && limit > start)
            MarkRunAt(start, limit - start, RunStructure, out);
        return;
    }
    // Lets the opening parenthesis see whether the head wrote any text: behind an empty head it
    // comes without the blank.
    int32_t written = out.Length();
    if (map)
        MarkRunAt(start, 1, RunStructure, out);
    uint8_t separator = MethodWords::Get().Separator();
    int32_t at = start + 1;
    int32_t index = 0;
    while (at + 2 <= limit) {
        if (!map && index > 0) {
            if (headStyle && index == 1)
                AppendTokenText(out.Length() == written ? "(" : " (", out);
            else
                AppendTokenByte(separator, out);
        }
        uint8_t kind = 0;
        int32_t headerSize = 0, length = 0;
        ReadEntryHeader(bytes, at, limit, kind, headerSize, length);
        if (map) {
            MarkRunAt(at, 1, RunStructure, out);
            if (headerSize == 2) {
                MarkRunAt(at + 1, 1, RunEntryLength, out);
            } else if (headerSize == 3) {
                MarkRunAt(at + 1, 1, RunLongEntryLength, out);
                MarkRunAt(at + 2, 1, RunStructure, out);
            }
        }
        int32_t dataStart = at + headerSize;
        uint8_t option = HeadOptionNone;
        // The option is not part of the stored length, so the data begins one byte later and its
        // length is cut again to what remains.
        if (listKind == 63 && index == 0 && dataStart < limit) {
            option = bytes[dataStart];
            if (map)
                MarkRunAt(dataStart, 1, RunStructure, out);
            ++dataStart;
            if (length > limit - dataStart)
                length = limit - dataStart;
        }
        int32_t dataEnd = dataStart + length;
        // The head of kind 8 is stored but not shown as text.
        if (listKind == 8 && index == 0) {
            if (map && length > 0)
                MarkRunAt(dataStart, length, RunStructure, out);
        } else {
            EntryToText(mode, scope, kind, bytes, dataStart, dataEnd, out);
        }
        if (listKind == 63 && index == 0 && !map)
            HeadOptionToText(option, out);
        // The fallback of one byte makes sure that the loop moves on.
        at = dataEnd > at ? dataEnd : at + 1;
        ++index;
    }
    if (!map && headStyle && index > 1)
        AppendTokenByte(')', out);
    end = at < limit ? at : limit;
}

// ---- Compound parameters ----

int32_t GetSubParameterCount(const uint8_t* bytes, int32_t length) {
    // Null or empty bytes count as a parameter without entries.
    return bytes != nullptr && length > 0 ? bytes[0] : 0;
}

// Entries are numbered from 1 and have no index, so the ones before n must be walked over. In the
// bytes 2, kind, 3, a, b, c, kind, 1, d the second header is at 6, which gives offset 8 and
// dataLength 1. On false the kind, offset and length are 0.
bool LocateSubParameter(int32_t n, const uint8_t* bytes, int32_t length, uint8_t& kind, int32_t& offset,
                        int32_t& dataLength, bool optionByte) {
    kind = 0;
    offset = dataLength = 0;
    if (bytes == nullptr || length < 1 || n < 1 || n > bytes[0])
        return false;
    int32_t at = 1;
    for (int32_t i = 1; i <= n; ++i) {
        uint8_t entryKind = 0;
        int32_t headerSize = 0, entryLength = 0;
        if (!ReadEntryHeader(bytes, at, length, entryKind, headerSize, entryLength))
            return false;
        int32_t dataStart = at + headerSize;
        // The caller has to say that the first entry carries an option byte; otherwise the entries
        // after it would be looked for one byte too early.
        if (optionByte && i == 1 && dataStart < length) {
            ++dataStart;
            if (entryLength > length - dataStart)
                entryLength = length - dataStart;
        }
        if (i == n) {
            kind = entryKind;
            offset = dataStart;
            dataLength = entryLength;
            return true;
        }
        at = dataStart + entryLength;
    }
    return false;
}

// The size of the compound parameter beginning at offset, count byte included: the nine bytes of
// the example at LocateSubParameter give 9. When the entries are cut short, the result reaches to
// end.
int32_t GetCompoundLength(const uint8_t* bytes, int32_t offset, int32_t end) {
    if (bytes == nullptr || offset >= end)
        return 0;
    int32_t count = bytes[offset];
    int32_t at = offset + 1;
    for (int32_t i = 0; i < count && at < end; ++i) {
        uint8_t kind = 0;
        int32_t headerSize = 0, length = 0;
        if (!ReadEntryHeader(bytes, at, end, kind, headerSize, length)) {
            at = end;
            break;
        }
        at += headerSize + length;
    }
    return (at < end ? at : end) - offset;
}

// False means that the length is out of range or that the count is full, and the entries already
// there stay as they were. The data must not point into the holder, whose memory may move while
// bytes are appended.
bool AppendSubParameter(uint8_t kind, const uint8_t* data, int32_t length, MemoryBlock& holder) {
    if (length < 0 || length > LongEntryLimit)
        return false;
    // An empty holder first becomes a compound with count 0. The 4 extra bytes are the count and
    // the longest header, which has 3.
    if (!holder.HasMemory() || holder.Length() == 0) {
        holder.SetLength(0);
        if (holder.Capacity() < length + 4 && !holder.Resize(length + 4))
            FatalOutOfMemory();
        holder.Data()[0] = 0;
        holder.SetLength(1);
    }
    if (holder.Data()[0] >= MaximumListItems)
        return false;
    TokenOutput out(holder);
    if (length < 256) {
        AppendTokenByte(kind, out);
        AppendTokenByte(static_cast<uint8_t>(length), out);
    } else {
        AppendTokenByte(static_cast<uint8_t>(kind | EntryLongHeader), out);
        AppendTokenByte(static_cast<uint8_t>(length >> 8), out);
        AppendTokenByte(static_cast<uint8_t>(length), out);
    }
    AppendTokenBytes(data, length, 0, out);
    // Counted once the entry is complete, through a fresh Data() because the appends may have
    // moved the memory.
    ++holder.Data()[0];
    return true;
}

// Exchanges one entry in place, while the count and the other entries keep their values. When n,
// the length or the stored layout does not fit, it returns without a change and without telling
// the caller.
void ReplaceSubParameter(int32_t n, uint8_t kind, const uint8_t* data, int32_t length, MemoryBlock& holder,
                         bool optionByte) {
    if (!holder.HasMemory() || holder.Length() < 1 || n < 1 || n > holder.Data()[0] || length < 0 ||
        length > LongEntryLimit)
        return;
    int32_t total = holder.Length();
    int32_t at = 1;
    for (int32_t i = 1; i < n; ++i) {
        uint8_t k = 0;
        int32_t headerSize = 0, entryLength = 0;
        if (!ReadEntryHeader(holder.Data(), at, total, k, headerSize, entryLength))
            return;
        at += headerSize + (optionByte && i == 1 ? 1 : 0) + entryLength;
    }
    if (at + 2 > total)
        return;
    // The header is read directly here, because ReadEntryHeader would cut a length that runs past
    // the end; an entry with such a length is to be left alone.
    bool wasLong = (holder.Data()[at] & EntryLongHeader) != 0;
    int32_t oldHeader = wasLong ? 3 : 2;
    if (at + oldHeader > total)
        return;
    int32_t oldLength =
        wasLong ? (holder.Data()[at + 1] << 8) | holder.Data()[at + 2] : holder.Data()[at + 1];
    int32_t option = optionByte && n == 1 ? 1 : 0;
    if (at + oldHeader + option + oldLength > total)
        return;
    // An entry with a long header keeps it even when the new data would fit a short one.
    int32_t newHeader = wasLong || length > 255 ? 3 : 2;
    // The new entry is built aside first, so data may point into the holder, whose bytes are moved
    // further down.
    std::vector<uint8_t> entry;
    if (newHeader == 3) {
        entry = {static_cast<uint8_t>(kind | EntryLongHeader), static_cast<uint8_t>(length >> 8),
                 static_cast<uint8_t>(length)};
    } else {
        entry = {kind, static_cast<uint8_t>(length)};
    }
    // The option is not part of the new data, so the old one is carried over.
    if (option != 0)
        entry.push_back(holder.Data()[at + oldHeader]);
    entry.insert(entry.end(), data, data + length);
    // In such a field item the second data byte is the length of what follows it, so it is set to
    // match the new data: 7 data bytes give 5.
    if (kind == EntryFieldItem && length >= 2 && data[0] == FieldNameText)
        entry[newHeader + option + 1] = static_cast<uint8_t>(length - 2);
    int32_t oldSize = oldHeader + option + oldLength;
    int32_t newSize = static_cast<int32_t>(entry.size());
    int32_t after = total - (at + oldSize);
    if (newSize > oldSize && holder.Capacity() < total + newSize - oldSize &&
        !holder.Resize(total + newSize - oldSize))
        FatalOutOfMemory();
    // The address is read after Resize, which may have moved the memory. The tail has to move
    // before the entry is copied in, or a longer entry would overwrite it; when 5 bytes become 12,
    // the tail goes up by 7.
    uint8_t* bytes = holder.Data();
    std::memmove(bytes + at + newSize, bytes + at + oldSize, static_cast<size_t>(after));
    std::memcpy(bytes + at, entry.data(), entry.size());
    holder.SetLength(total + newSize - oldSize);
}

// Replaces the holder's content by a compound with a single criterion entry: the code, the value
// type and then the value. A value of 3 bytes gives 1 + 2 + 5 = 8 bytes in all; a null value
// leaves just the code and the type.
void MakeCriterionParameter(uint8_t code, uint8_t valueType, const uint8_t* value, int32_t length,
                            MemoryBlock& holder) {
    // Together with the code and the type, 250 bytes make 252, which still fits a short header.
    if (length > 250)
        length = 250;
    if (length < 0)
        length = 0;
    // The value is copied before the holder is emptied, so it may come from the holder itself.
    std::vector<uint8_t> data = {code, valueType};
    if (value != nullptr)
        data.insert(data.end(), value, value + length);
    holder.SetLength(0);
    AppendSubParameter(EntryCriterion, data.data(), static_cast<int32_t>(data.size()), holder);
}
