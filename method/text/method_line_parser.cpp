/*
 * Turns one typed line of method text into a stored command line. ParseMethodLine walks the
 * commands in the group list's order; where a command's name words fit, BuildCommandPattern writes
 * its template as keywords and "%" places, and LineParser spreads the remaining words over them.
 * The first command whose pattern fits takes the line. Trying a split already writes into the line
 * and, for declarations, into the variable definitions, so places are parsed left to right and the
 * chosen split is parsed once more. What no command takes is tried as an external command and
 * otherwise kept as an invalid line or, in raw mode, as text.
 */
#include "method/text/method_line_parser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "core/host/program_state.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/rows/record_definition.h"
#include "core/text/character_table.h"
#include "core/text/resource_text.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "library/content/definition_reader.h"
#include "method/command_numbers.h"
#include "method/method_errors.h"
#include "method/store/command_templates.h"
#include "method/stored_method_line.h"
#include "method/text/calculation_words.h"
#include "method/text/command_group_list.h"
#include "method/text/method_line_formatter.h"

namespace {

// ---- Words ----

struct Word {
    // Both offsets count from the beginning of the whole text, also when the split began further
    // in. In "ab  c" the words are 0 to 2 and 4 to 5.
    int32_t start; // offset of the first character
    int32_t end;   // offset after the last
};

// Control characters and the 0 byte count as blanks like the space; the unsigned type keeps
// characters from 128 up out of them.
bool IsBlank(uint8_t c) {
    return c <= ' ';
}

// Ends a word at a blank and also right after a semicolon: ";;note" gives ";", ";" and "note".
// Pieces are later cut from the text by offsets, so a piece over these three words reads ";;note"
// again.
std::vector<Word> SplitWords(const std::string& text, int32_t from = 0) {
    std::vector<Word> words;
    int32_t n = static_cast<int32_t>(text.size());
    int32_t i = from;
    while (true) {
        while (i < n && IsBlank(static_cast<uint8_t>(text[i])))
            ++i;
        if (i >= n)
            break;
        int32_t start = i;
        while (i < n && !IsBlank(static_cast<uint8_t>(text[i]))) {
            ++i;
            if (text[i - 1] == ';')
                break;
        }
        words.push_back({start, i});
    }
    return words;
}

// Works byte for byte, so the length and the offsets of the words stay the same.
std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(UpperCaseChar(static_cast<uint8_t>(c)));
    return text;
}

std::string Piece(const std::string& text, const Word& word) {
    return text.substr(static_cast<size_t>(word.start), static_cast<size_t>(word.end - word.start));
}

// The form in which names, options and types are compared: neither the case nor the number of
// blanks between two words counts.
std::vector<std::string> UpperWords(const std::string& text) {
    std::vector<std::string> out;
    for (const Word& word : SplitWords(text))
        out.push_back(Upper(Piece(text, word)));
    return out;
}

// For a text of blanks alone first runs to the end and last stops there, so the result is empty.
std::string Trimmed(const std::string& text) {
    size_t first = 0;
    while (first < text.size() && IsBlank(static_cast<uint8_t>(text[first])))
        ++first;
    size_t last = text.size();
    while (last > first && IsBlank(static_cast<uint8_t>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

std::string Text(int32_t number) {
    return ResourceTextString(number);
}

// Word by word, upper-cased; both run out together.
bool WordsEqual(const std::string& first, const std::string& second) {
    // Comparing the lists compares their lengths too, so a text that is just the beginning of the
    // other is not equal to it.
    return UpperWords(first) == UpperWords(second);
}

// ---- The name tables ----

constexpr int32_t NameSlots = 700;
// Commands 1 to 499 are their own slots. The high commands follow directly: 1801 - 1301 is slot
// 500 and 1999 - 1301 is slot 698, so one array of 700 holds both ranges.
constexpr int16_t LastLowCommand = 499;
constexpr int16_t FirstHighCommand = 1801;
constexpr int16_t LastHighCommand = 1999;
constexpr int16_t HighSlotOffset = 1301;

// Keeps the name text number and the first letter by slot, so that the walk over the commands can
// pass over one by comparing a byte, before it loads a name.
class CommandNameTables {
public:
    // One set for the whole process. The null pointer is the mark that the tables are not built,
    // which BuildCommandNameTable tests.
    static std::unique_ptr<CommandNameTables>& Instance() {
        static std::unique_ptr<CommandNameTables> tables;
        return tables;
    }
    // Starts at slot 1, because SlotOf answers 0 for a command without a slot.
    void Build() {
        for (int32_t slot = 1; slot < NameSlots; ++slot) {
            int16_t command = static_cast<int16_t>(slot <= LastLowCommand ? slot : slot + HighSlotOffset);
            CommandTemplate made;
            GetCommandTemplate(made, command, 0);
            m_names[slot] = made.nameText;
            String255 text;
            LoadResourceText(made.nameText, text);
            // At counts from 1. A command without a name gets the letter 0; a line cannot begin
            // with that, since a 0 byte is trimmed away as a blank.
            m_letters[slot] = text.IsEmpty() ? 0 : UpperCaseChar(text.At(1));
            // The name of the assignment is kept as text, so the walk gets it without loading a
            // resource text.
            if (command == CommandAssign)
                m_assignName.Copy(text);
        }
    }
    int32_t NameText(int32_t slot) const { return m_names[slot]; }
    uint8_t Letter(int32_t slot) const { return m_letters[slot]; }
    std::string AssignName() const {
        return std::string(reinterpret_cast<const char*>(m_assignName.Text()), m_assignName.Length());
    }

private:
    int32_t m_names[NameSlots] = {};
    uint8_t m_letters[NameSlots] = {};
    CountedText<80> m_assignName;
};

// The slot of a command the walk tries; 0 for numbers it passes over (1800
// among them: it has no slot of its own).
int32_t SlotOf(int16_t command) {
    if (command >= 1 && command <= LastLowCommand)
        return command;
    if (command >= FirstHighCommand && command <= LastHighCommand)
        return command - HighSlotOffset;
    return 0;
}

// Decides how ReportUnparsedLine stores a line that nothing took. It is shared by all parses, and
// RawParseModeScope sets it for a time.
bool g_rawMode = false;

// ---- Patterns ----

struct Element {
    // For a place it is the upper-cased letter after the "%" of the pattern word.
    char letter;      // 'S' for a keyword
    std::string word; // the keyword of an 'S' element
};

// The outcome of one element over one piece.
struct Fit {
    // A piece that does not fit ends the split. A piece that fits with score 0 lets the split go
    // on, but keeps it from ending the search at once.
    bool fits = false;
    int16_t score = 0;
};

// How surely a part that did not fit tells why its line does not parse: a
// calculation the line put in braces is surely a calculation, an option
// list in parentheses surely options; a text that only might be the part
// tells least.
enum class FailureStrength { None, Unbraced, Option, Braced };

// A part that did not fit, kept while the splits and the commands are
// tried: its error and the range of the line text it covers (offsets, end
// after the last character; start -1 when no range can be told). The one
// told is the surest, then the one that reaches furthest into the line.
struct PartFailure {
    // 0 means that nothing was noted; Take ignores such a failure.
    int32_t error = 0;
    int32_t start = -1;
    int32_t end = -1;
    FailureStrength strength = FailureStrength::None;

    // Strength compares by the order of the enum. An Option failure ending at 12 gives way to a
    // Braced one ending at 8, but not to an Unbraced one ending at 30. With equal strength and
    // equal end the earlier one stays.
    void Take(const PartFailure& other) {
        if (other.error == 0)
            return;
        if (error == 0 || other.strength > strength || (other.strength == strength && other.end > end))
            *this = other;
    }
};

// Tries one line against one command. It keeps references to the address, the template, the line
// and the text, so these must outlive it. The elements and the best split are not emptied at the
// start of ParseByPattern, so an object serves for one call.
class LineParser {
public:
    LineParser(const ItemAddress& address, const CommandTemplate& made, EditableCommandLine& line,
               const std::string& text)
        : m_address(address), m_made(made), m_line(line), m_text(text) {}

    // 0 parsed, 1 does not fit, 1109 too many places.
    int16_t ParseByPattern(const std::vector<std::string>& patternWords, int32_t from, int32_t& errorText);
    // Why a part did not fit, when a part's own compiler or options said so.
    const PartFailure& Failure() const { return m_failure; }

private:
    Fit ParseElement(const Element& element, const std::string& piece);
    Fit Options(const std::string& piece);
    Fit MainParameter(char letter, const std::string& piece);
    Fit NumberKeyword(const std::string& piece);
    Fit Reference(bool first, const std::string& piece);
    Fit Comment(const std::string& piece);
    Fit DataType(const std::string& piece);
    bool DeclaredVariable(VariableReference& out);
    // The declared variable's initial value (none without bytes).
    void SetInitialValue(const uint8_t* bytes, int32_t length, int16_t kind);
    void Search(size_t element, int32_t word, int32_t total, bool allScored);
    std::string PieceText(int32_t firstWord, int32_t endWord) const;
    // The offset of the piece that begins at the word.
    int32_t PieceStart(int32_t firstWord) const;
    // A main parameter's text that does not fit: the compiler's error over
    // it, when it has one; offset is where the text stands in the line.
    void NoteCompileFailure(int16_t kind, const std::string& text, int32_t offset, bool braced);

    const ItemAddress& m_address;
    const CommandTemplate& m_made;
    EditableCommandLine& m_line;
    const std::string& m_text;
    std::vector<Element> m_elements;
    std::vector<Word> m_words;
    // The split being tried (piece ends by element) and the best one.
    std::vector<int32_t> m_ends;
    std::vector<int32_t> m_best;
    // Below any total, so that the first split to reach the end of the line is kept even when it
    // scores 0.
    int32_t m_bestTotal = -1;
    // Set by the first split in which each place scored; it stops the loops of Search at every
    // depth.
    bool m_done = false;
    // The offset of the piece being parsed.
    int32_t m_pieceStart = 0;
    // Gathered over all the splits tried, so it can hold a reason even from a split that was given
    // up early.
    PartFailure m_failure;
};

int32_t LineParser::PieceStart(int32_t firstWord) const {
    // Past the last word an empty piece stands at the end of the text, so a failure there still
    // has an offset.
    if (firstWord < static_cast<int32_t>(m_words.size()))
        return m_words[static_cast<size_t>(firstWord)].start;
    return static_cast<int32_t>(m_text.size());
}

void LineParser::NoteCompileFailure(int16_t kind, const std::string& text, int32_t offset, bool braced) {
    // A text that opens a brace it does not close is no part of this kind
    // at all: the split, not the part, is wrong.
    if (!braced && !text.empty() && text.front() == '{')
        return;
    // The text is compiled here for its error and range alone; the tokens are dropped.
    MemoryBlock tokens;
    int32_t errorStart = 0;
    int32_t errorEnd = 0;
    int16_t error = TokeniseMethodText(m_address, kind, reinterpret_cast<const uint8_t*>(text.data()),
                                       static_cast<int32_t>(text.size()), tokens, errorStart, errorEnd, true);
    // 0 comes up when the quick check refused a text that does compile; then there is no error to
    // keep.
    if (error == 0 || error == 1)
        return;
    int32_t length = static_cast<int32_t>(text.size());
    // The range is forced into the text and made at least one character wide, so that there is
    // something to mark. An error from 5 to 5 in a text of 5 characters at offset 10 becomes start
    // 14 and end 15.
    errorStart = std::clamp(errorStart, 0, length);
    errorEnd = std::clamp(errorEnd, errorStart, length);
    PartFailure failure;
    failure.error = error;
    failure.start = offset + std::min(errorStart, std::max(length - 1, 0));
    failure.end = offset + std::max(errorEnd, failure.start - offset + 1);
    failure.strength = braced ? FailureStrength::Braced : FailureStrength::Unbraced;
    m_failure.Take(failure);
}

// Cut out by offsets instead of joined from words, so the blanks between the words stay as typed,
// as they must inside quoted text.
std::string LineParser::PieceText(int32_t firstWord, int32_t endWord) const {
    if (endWord <= firstWord)
        return {};
    const Word& first = m_words[static_cast<size_t>(firstWord)];
    const Word& last = m_words[static_cast<size_t>(endWord - 1)];
    return m_text.substr(static_cast<size_t>(first.start), static_cast<size_t>(last.end - first.start));
}

int16_t LineParser::ParseByPattern(const std::vector<std::string>& patternWords, int32_t from,
                                   int32_t& errorText) {
    for (size_t i = 0; i < patternWords.size(); ++i) {
        const std::string& word = patternWords[i];
        Element element;
        if (word.size() >= 2 && word[0] == '%') {
            // The character after the "%" alone counts, so the pattern word "%T)" of a declaration
            // becomes the place T and its ")" falls away.
            element.letter = static_cast<char>(UpperCaseChar(static_cast<uint8_t>(word[1])));
        } else if (word == "(" && i + 1 < patternWords.size() && patternWords[i + 1].size() >= 2 &&
                   patternWords[i + 1][0] == '%' &&
                   (patternWords[i + 1][1] == 'T' || patternWords[i + 1][1] == 't')) {
            // The data type of a declaration and its parentheses are one
            // place: the line writes them as one word group "(type)".
            continue;
        } else {
            element.letter = 'S';
            element.word = Upper(word);
        }
        // Neither "parsed" nor "does not fit": ParseMethodLine stops the whole walk on this result
        // instead of trying the next command.
        if (m_elements.size() == MaximumPatternElements)
            return ErrorOutOfMemory;
        m_elements.push_back(element);
    }
    m_words = SplitWords(m_text, from);
    m_ends.assign(m_elements.size(), 0);
    Search(0, 0, 0, true);
    // ParseMethodLine comes here with at least one pattern word, so an empty best split means that
    // no split covered the line.
    if (m_best.empty()) {
        errorText = TextPartsDoNotFit;
        return 1;
    }
    // The chosen split is parsed once more, so that what it stores is what
    // the line keeps.
    uint16_t command = m_line.Command();
    // The line still holds the parts of the split tried last, which need not be the chosen one.
    // The command is set again after the reset.
    m_line.Reset();
    m_line.SetCommand(command);
    int32_t word = 0;
    // The order matters: the type and the initial value read back the first reference, which the
    // place F must have stored before them. The results are not tested, since the same pieces
    // fitted during the search.
    for (size_t i = 0; i < m_elements.size(); ++i) {
        m_pieceStart = PieceStart(word);
        ParseElement(m_elements[i], PieceText(word, m_best[i]));
        word = m_best[i];
    }
    return 0;
}

// Gives the element the empty piece first, then one word more each time, and lets the next element
// begin where it ended. For the words A and B the first element is tried with "", "A" and "A B".
// Its score goes into the total, and allScored stays true while the scores are above 0.
void LineParser::Search(size_t element, int32_t word, int32_t total, bool allScored) {
    if (m_done)
        return;
    int32_t count = static_cast<int32_t>(m_words.size());
    if (element == m_elements.size()) {
        // Words are left over, so the split does not cover the line.
        if (word != count)
            return;
        // A split with a score in each place ends the search. Otherwise the highest total wins,
        // and on equal totals the split found first. An empty comment scores 0, so a line without
        // a comment is decided by the total when its pattern ends in "%K".
        if (allScored) {
            m_best = m_ends;
            m_done = true;
        } else if (total > m_bestTotal) {
            m_best = m_ends;
            m_bestTotal = total;
        }
        return;
    }
    for (int32_t end = word; end <= count && !m_done; ++end) {
        // Set in each round, because the deeper calls of the round before have moved it on.
        m_pieceStart = PieceStart(word);
        Fit fit = ParseElement(m_elements[element], PieceText(word, end));
        if (!fit.fits)
            continue;
        m_ends[element] = end;
        Search(element + 1, end, total + fit.score, allScored && fit.score > 0);
    }
}

// Checks a piece and, where it is a part of the command, also stores it into the line. A part left
// from one try is therefore still there in the next, until ParseByPattern resets the line.
Fit LineParser::ParseElement(const Element& element, const std::string& piece) {
    switch (element.letter) {
    case 'S':
        // The keyword is one word, so neither an empty piece nor one of two words fits.
        return {Upper(piece) == element.word, 4};
    case 'B':
        return Options(piece);
    case 'C':
    case 'E':
    case 'I':
        return MainParameter(element.letter, piece);
    case 'D':
        return NumberKeyword(piece);
    case 'F':
    case 'G':
        return Reference(element.letter == 'F', piece);
    case 'K':
        return Comment(piece);
    case 'T':
        return DataType(piece);
    default:
        // A letter without a rule of its own can hold nothing: the empty piece fits, with score 0.
        return {piece.empty(), 0};
    }
}

Fit LineParser::Options(const std::string& piece) {
    // A longer or shorter piece tried before may have set these options.
    for (int16_t k = 1; k <= 4; ++k)
        if (m_line.TestOption(k))
            m_line.ClearOption(k);
    if (piece.empty())
        return {true, 0};
    // One character cannot be both parentheses, so past this test the piece has at least two and
    // the length taken below is not negative.
    if (piece.front() != '(' || piece.back() != ')')
        return {};
    std::string inner = piece.substr(1, piece.size() - 2);
    bool matched = false;
    size_t at = 0;
    // Runs once more when a comma is the last character, with an empty option that is skipped.
    // Without another comma the position is set past the end, which ends the loop.
    while (at <= inner.size()) {
        size_t comma = inner.find(',', at);
        size_t optionStart = at;
        while (optionStart < inner.size() && IsBlank(static_cast<uint8_t>(inner[optionStart])))
            ++optionStart;
        std::string option =
            Trimmed(inner.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        at = comma == std::string::npos ? inner.size() + 1 : comma + 1;
        if (option.empty())
            continue;
        bool found = false;
        auto tryText = [&](int16_t slot, auto&& take) {
            int32_t number = m_made.Slot(slot);
            // The slots are tried in order and the first text that matches takes the option; found
            // keeps later slots from changing anything. A slot without a text number is passed
            // over.
            if (!found && number > 0 && WordsEqual(WithoutAmpersands(Text(number)), option)) {
                take();
                found = true;
            }
        };
        for (int16_t k = 1; k <= 4; ++k)
            tryText(static_cast<int16_t>(SlotOption1 + k - 1), [&] { m_line.SetOption(k); });
        // Options 1 and 2 can have a second text each, which sets the same option.
        for (int16_t k = 1; k <= 2; ++k)
            tryText(static_cast<int16_t>(SlotOption1Second + k - 1), [&] { m_line.SetOption(k); });
        for (int16_t k = 5; k <= 8; ++k)
            tryText(static_cast<int16_t>(SlotOption5 + k - 5), [&] { m_line.SetOption(k); });
        // These slots set no option: the number of the slot itself, 23 to 26, is stored as the
        // first number.
        for (int16_t k = 23; k <= 26; ++k)
            tryText(k, [&] { m_line.SetFirstNumber(k); });
        // One text that is no option of the command refuses the whole list, not just that entry.
        if (!found) {
            PartFailure failure;
            failure.error = ErrorOptionNotAllowed;
            // Past the "(" that opens the list.
            failure.start = m_pieceStart + 1 + static_cast<int32_t>(optionStart);
            failure.end = failure.start + static_cast<int32_t>(option.size());
            failure.strength = FailureStrength::Option;
            m_failure.Take(failure);
            return {};
        }
        matched = true;
    }
    // Found options score 5, more than the 4 of a keyword or a plain parameter, so a total prefers
    // to read them as options. Empty parentheses fit but score 0.
    return {true, static_cast<int16_t>(matched ? 5 : 0)};
}

// Whether the text is one pair of braces around the rest.
bool EnclosedInBraces(const std::string& text) {
    // "{a {b}}" is one pair. "{a} {b}" also begins and ends with braces, but its first brace
    // closes before the end.
    if (text.size() < 2 || text.front() != '{' || text.back() != '}')
        return false;
    int depth = 0;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Inside quotes braces do not count, and the other kind of quote does not end the text.
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            // The outer brace has closed although text follows, so the last brace belongs to
            // another pair.
            if (--depth == 0 && i + 1 != text.size())
                return false;
        }
    }
    return depth == 0;
}

// Takes off what the formatter writes around the text, checks the rest quickly, then compiles it.
// The offset moves along with each piece cut from the front, so that an error range still points
// into the line.
Fit LineParser::MainParameter(char letter, const std::string& piece) {
    int16_t kind = m_made.parameterKind;
    if (piece.empty()) {
        // Stored empty instead of left alone, because an earlier try may have put tokens there.
        // For a declaration the initial value is emptied too.
        m_line.SetParameter(0, static_cast<uint8_t>(kind), nullptr, 0);
        if (letter == 'I')
            SetInitialValue(nullptr, 0, kind);
        return {true, 0};
    }
    std::string text = piece;
    // Where the text stands in the line.
    int32_t offset = m_pieceStart;
    bool braced = false;
    if (letter == 'I') {
        // An initial value needs a declared variable to hold it: without one
        // it would be stored where nothing shows it again.
        VariableReference declared;
        declared.Init();
        bool hasVariable = DeclaredVariable(declared);
        declared.Clear();
        if (text.front() != '=' || !hasVariable)
            return {};
        size_t skip = 1;
        while (skip < text.size() && IsBlank(static_cast<uint8_t>(text[skip])))
            ++skip;
        // For "= 5" at offset 20 the sign and one blank are skipped, so the value stands at 22.
        offset += static_cast<int32_t>(skip);
        text = Trimmed(text.substr(1));
    } else if (m_made.Slot(SlotClassNameDisplay) > 0 || m_made.Slot(SlotMethodNameDisplay) > 0
                   ? EnclosedInBraces(text)
                   : text.size() >= 2 && text.front() == '{' && text.back() == '}') {
        // The braces the formatter writes around the parameter; a parameter
        // followed by a resolved name in braces keeps its own.
        text = text.substr(1, text.size() - 2);
        ++offset;
        braced = true;
    }
    if (m_made.Slot(SlotClassNameDisplay) > 0 || m_made.Slot(SlotMethodNameDisplay) > 0) {
        // The resolved name the formatter shows after the parameter.
        if (!text.empty() && text.back() == '}') {
            // "Foo {Bar}" becomes "Foo". A brace that begins the text or follows a character
            // directly belongs to the parameter and stays.
            size_t open = text.rfind('{');
            if (open != std::string::npos && open > 0 && IsBlank(static_cast<uint8_t>(text[open - 1])))
                text = Trimmed(text.substr(0, open));
        }
    }
    // Tested after the braces are taken off, since only then is it known whether the line wrote
    // them. An empty parameter has already been accepted above.
    if (m_made.bracesRequired && !braced)
        return {};
    // Refuses open quotes and brackets without a compile; the splits of a longer parameter often
    // cut it in such places.
    if (!IsPlausibleParameterText(kind, reinterpret_cast<const uint8_t*>(text.data()),
                                  static_cast<int32_t>(text.size()))) {
        NoteCompileFailure(kind, text, offset, braced);
        return {};
    }
    MemoryBlock tokens;
    int32_t errorStart = 0;
    int32_t errorEnd = 0;
    if (TokeniseMethodText(m_address, kind, reinterpret_cast<const uint8_t*>(text.data()),
                           static_cast<int32_t>(text.size()), tokens, errorStart, errorEnd, true) != 0) {
        NoteCompileFailure(kind, text, offset, braced);
        return {};
    }
    // The tokens are stored, not the text.
    m_line.SetParameter(0, static_cast<uint8_t>(kind), tokens.Data(), tokens.Length());
    if (letter == 'I')
        SetInitialValue(tokens.Data(), tokens.Length(), kind);
    // In a place E braces score 6 instead of 4, so where the total decides, the split that reads
    // the braced text as the parameter is preferred.
    return {true, static_cast<int16_t>(letter == 'E' && braced ? 6 : 4)};
}

// An empty piece stores 0 and scores 0; otherwise the value comes from the keyword's resource
// text.
Fit LineParser::NumberKeyword(const std::string& piece) {
    if (piece.empty()) {
        m_line.SetFirstNumber(0);
        return {true, 0};
    }
    // The keyword texts are numbered without gaps: the first empty one ends the list, and the
    // piece is then no keyword.
    for (int32_t k = 1;; ++k) {
        String255 text;
        LoadResourceText(TextNumberKeywordBase + k, text);
        if (text.IsEmpty())
            return {};
        // Each text is a keyword with its value behind it. The number is taken off first, so that
        // the keyword alone is compared with the piece.
        int32_t value = text.TakeTrailingNumber();
        if (WordsEqual(std::string(reinterpret_cast<const char*>(text.Text()), text.Length()), piece)) {
            m_line.SetFirstNumber(value);
            return {true, 4};
        }
    }
}

// The group a declaring command declares into.
int32_t DeclaredGroup(int32_t command) {
    // Parameters of a method share the group of its locals; DefineVariable is told by a separate
    // flag that a parameter is declared.
    switch (command) {
    case CommandDeclareClassVariable:
        return GroupClassVariables;
    case CommandDeclareLibraryVariable:
        return GroupLibraryVariables;
    default:
        return GroupMethodLocals;
    }
}

// At most nine characters, the sign included, so the conversion cannot overflow: 999999999 fits
// into 32 bits. A "-" alone and a leading "+" are refused.
bool IsInteger(const std::string& text, int32_t& value) {
    if (text.empty() || text.size() > 9)
        return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size())
        return false;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9')
            return false;
    value = std::stoi(text);
    return true;
}

// What a reference may be depends on the command's style: a number or a calculation in brackets, a
// name text, a new variable in a declaration, or else a variable that can be resolved. first
// chooses which of the line's two places gets it.
Fit LineParser::Reference(bool first, const std::string& piece) {
    // Scores 4 although nothing is stored, so a reference left out does not keep a split from
    // scoring in each place.
    if (piece.empty())
        return {true, 4};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(piece.data());
    int32_t length = static_cast<int32_t>(piece.size());
    int16_t style = m_made.referenceStyle;
    if (style == ReferenceStyleNumber) {
        int32_t value = 0;
        if (IsInteger(piece, value)) {
            // An integer outside the command's limits does not fit at all: with limits 1 and 10,
            // "12" is refused and not read as something else.
            if (value < m_made.firstNumberMinimum || value > m_made.firstNumberMaximum)
                return {};
            if (first)
                m_line.SetFirstNumber(value);
            else
                m_line.SetSecondNumber(value);
            return {true, 4};
        }
        // A calculation may stand for the number when it is in brackets. The brackets only mark it
        // and are not compiled with it.
        if (piece.size() < 2 || piece.front() != '[' || piece.back() != ']')
            return {};
        std::string inner = piece.substr(1, piece.size() - 2);
        MemoryBlock tokens;
        int32_t errorStart = 0, errorEnd = 0;
        if (TokeniseMethodText(m_address, KindCalculation, reinterpret_cast<const uint8_t*>(inner.data()),
                               static_cast<int32_t>(inner.size()), tokens, errorStart, errorEnd, true) != 0)
            return {};
        if (first)
            m_line.SetFirstNumberTokens(KindCalculation, tokens.Data(), tokens.Length());
        else
            m_line.SetSecondNumberTokens(KindCalculation, tokens.Data(), tokens.Length());
        return {true, 4};
    }
    if (style == ReferenceStyleNameText) {
        MemoryBlock tokens;
        int32_t errorStart = 0, errorEnd = 0;
        if (TokeniseMethodText(m_address, KindNameText, bytes, length, tokens, errorStart, errorEnd, true) !=
            0)
            return {};
        if (first)
            m_line.SetFirstNumberTokens(KindNameText, tokens.Data(), tokens.Length());
        else
            m_line.SetSecondNumberTokens(KindNameText, tokens.Data(), tokens.Length());
        return {true, 4};
    }
    if (!IsPlausibleParameterText(KindVariableName, bytes, length))
        return {};
    VariableReference reference;
    reference.Init();
    bool found = false;
    if (m_made.IsDeclaration()) {
        // A declared name is one word: the search declares what it tries.
        if (piece.find(' ') != std::string::npos)
            return {};
        DataContext* context = CurrentDataContext();
        int32_t command = m_made.Slot(SlotDeclaringCommand);
        FieldType type;
        // A type for the time being: DataType defines the field again when the line names a type.
        // Without one the variable stays a character variable of this length.
        type.valueType = TypeCharacter;
        type.length = 10000000;
        int16_t field = 0;
        bool changed = false;
        String255 name;
        name.SetBytes(piece.data(), length);
        String255 converted;
        if (context != nullptr &&
            context->DefineVariable(m_address, DeclaredGroup(command), 0, command == CommandDeclareParameter,
                                    ConvertedName(name, true, converted), type, field, changed) == 0 &&
            field > 0) {
            reference.SetAddress(m_address);
            // Group and field together are what DeclaredVariable later reads back from the line to
            // find the variable.
            reference.m_group = DeclaredGroup(command);
            reference.m_field = field;
            found = true;
        }
    } else {
        // Outside declarations the name must resolve. A name that does not is no fit, which is how
        // the search finds where the reference ends.
        String255 name;
        name.SetBytes(piece.data(), length);
        found = ResolveVariableName(m_address, name, reference, style == ReferenceStyleListVariable ? 1 : 0,
                                    true) != 0;
    }
    if (found) {
        if (first)
            m_line.SetFirstReference(m_address, reference);
        else
            m_line.SetSecondReference(m_address, reference);
    }
    reference.Clear();
    return {found, 4};
}

// Stored as raw text in parameter 1, apart from the command's own parameter 0, and without the two
// semicolons: ";;  note" keeps "note".
Fit LineParser::Comment(const std::string& piece) {
    if (piece.empty())
        return {true, 0};
    if (piece.size() < 2 || piece[0] != ';' || piece[1] != ';')
        return {};
    std::string text = piece.substr(2);
    size_t first = 0;
    while (first < text.size() && IsBlank(static_cast<uint8_t>(text[first])))
        ++first;
    text.erase(0, first);
    // Changes the bytes in place; without an active table they are stored as they came.
    if (WindowsToStoredTable().IsActive())
        WindowsToStoredTable().TranslateBytes(text.data(), static_cast<int32_t>(text.size()));
    // A ";;" with nothing behind it fits but leaves the line without a comment.
    if (!text.empty())
        m_line.SetParameter(1, KindRawText, reinterpret_cast<const uint8_t*>(text.data()),
                            static_cast<int32_t>(text.size()));
    // The lowest score above 0: enough to count as scored, while adding little where totals are
    // compared.
    return {true, 1};
}

// Writes the value into the definition of the declared variable, beside the parameter that
// MainParameter stores in the line. Null bytes with length 0 take an earlier value away.
void LineParser::SetInitialValue(const uint8_t* bytes, int32_t length, int16_t kind) {
    VariableReference declared;
    declared.Init();
    if (DeclaredVariable(declared)) {
        RecordDefinition* definitions = nullptr;
        bool ignoreCase = false;
        DataContext* context = CurrentDataContext();
        // The field must lie within the definitions before its column is written; otherwise
        // nothing is stored.
        if (context != nullptr &&
            context->GetVariableDefinitions(definitions, declared, declared.m_group, ignoreCase) &&
            definitions != nullptr && declared.m_field <= definitions->FieldCount())
            definitions->SetFieldColumn8Bytes(declared.m_field, bytes, length, static_cast<uint8_t>(kind));
    }
    declared.Clear();
}

// Answers from the line's first reference, so it holds only after the place F was parsed. The
// caller initialises the reference before and clears it after.
bool LineParser::DeclaredVariable(VariableReference& out) {
    m_line.GetFirstReference(m_address, out);
    return (out.m_group == GroupLibraryVariables || out.m_group == GroupClassVariables ||
            out.m_group == GroupMethodLocals) &&
           out.m_field > 0;
}

// The data types by their names, in the order of their value types and
// subtypes (the second integer form is passed over).
struct NamedType {
    // Upper-cased, to be compared word by word with the upper-cased words of the line.
    std::vector<std::string> words;
    int32_t valueType;
    uint8_t subtype;
};

const std::vector<NamedType>& NamedTypes() {
    static std::vector<NamedType> types;
    // The list is made at the first call and kept, so the names stay those the resource texts had
    // then.
    if (!types.empty())
        return types;
    std::map<int32_t, bool> seen;
    for (int32_t valueType = TypeCharacter; valueType <= TypeBinary37; ++valueType) {
        if (valueType == TypeInteger2)
            continue;
        for (int32_t subtype = 0; subtype <= 255; ++subtype) {
            int32_t number = DataTypeTextNumber(valueType, static_cast<uint8_t>(subtype));
            // 0 is no text for this pair. Where several subtypes share a text, the lowest one
            // stands for the name.
            if (number == 0 || seen.count(number) != 0)
                continue;
            seen[number] = true;
            types.push_back({UpperWords(Text(number)), valueType, static_cast<uint8_t>(subtype)});
        }
    }
    return types;
}

// The type is optional. When given it must be in parentheses and match a known name word by word.
Fit LineParser::DataType(const std::string& piece) {
    if (piece.empty())
        return {true, 0};
    if (piece.size() < 2 || piece.front() != '(' || piece.back() != ')')
        return {};
    std::vector<std::string> words = UpperWords(piece.substr(1, piece.size() - 2));
    for (const NamedType& named : NamedTypes()) {
        // The character type may have one word more than its name, the length: if the name is one
        // word, "(name 30)" has two words and gives length 30.
        bool withLength = named.valueType == TypeCharacter && words.size() == named.words.size() + 1;
        if (words.size() != named.words.size() && !withLength)
            continue;
        // Compares as many words as the name has; the size test above makes sure that the line has
        // that many.
        if (!std::equal(named.words.begin(), named.words.end(), words.begin()))
            continue;
        FieldType type;
        type.valueType = named.valueType;
        type.subtype = named.subtype;
        if (withLength && !IsInteger(words.back(), type.length))
            return {};
        // The same length that Reference uses for a new variable, so naming the character type
        // without a length changes nothing in it.
        if (named.valueType == TypeCharacter && !withLength)
            type.length = 10000000;
        VariableReference declared;
        declared.Init();
        int16_t score = 0;
        DataContext* context = CurrentDataContext();
        // The place F has defined the variable already. It is defined again under its field number
        // and its name, now with the type from the line.
        if (DeclaredVariable(declared) && context != nullptr) {
            String255 name;
            GetVariableName(declared, false, name, false);
            int16_t field = 0;
            bool changed = false;
            int32_t command = m_made.Slot(SlotDeclaringCommand);
            if (context->DefineVariable(m_address, declared.m_group, declared.m_field,
                                        command == CommandDeclareParameter, name, type, field, changed) == 0)
                score = 4;
        }
        declared.Clear();
        // A known type fits even when there was no variable to give it to, but then with score 0.
        return {true, score};
    }
    return {};
}

// ---- External command lines ----

bool ParseExternalCommandLine(const ItemAddress& address, const std::string& text,
                              EditableCommandLine& line) {
    // The name is the longest run of words before the first "(" that a
    // component library registered as a command, or "X" and an entry id (as
    // a line of an entry no library has shows).
    size_t end = text.find('(');
    // Without a "(" the end is the largest offset, and the whole text is taken.
    std::string words = text.substr(0, end);
    while (!words.empty() && words.back() == ' ')
        words.pop_back();
    uint32_t id = 0;
    while (!words.empty() && id == 0) {
        // "X12" is entry 12, and no library is asked. "X0" gives id 0, which counts as not found.
        bool numbered = words.size() > 1 && (words[0] == 'X' || words[0] == 'x') &&
                        words.find_first_not_of("0123456789", 1) == std::string::npos;
        if (numbered) {
            id = static_cast<uint32_t>(std::strtoul(words.c_str() + 1, nullptr, 10));
        } else {
            CountedText<255> wanted(words.c_str());
            id = ProgramState().externals.entryIdByName(wanted, ExternalCommandKeySpace);
        }
        if (id != 0)
            break;
        // The last word is dropped and the shorter run is tried, so the longest registered name
        // wins.
        size_t blank = words.find_last_of(' ');
        words = blank == std::string::npos ? std::string() : words.substr(0, blank);
        while (!words.empty() && words.back() == ' ')
            words.pop_back();
    }
    if (id == 0)
        return false;
    // The words are still the beginning of the text, so their length is where the rest begins.
    // Words dropped from the name are in the rest, which then does not begin with "(" and refuses
    // the line.
    end = words.size();
    std::string rest = text.substr(end);
    size_t first = rest.find_first_not_of(' ');
    size_t last = rest.find_last_not_of(' ');
    rest = first == std::string::npos ? std::string() : rest.substr(first, last - first + 1);
    // The parameters are in parentheses, or there are none; anything else
    // after the name (a comment) is no external command's.
    if (rest.empty())
        rest = "()";
    else if (!(rest.front() == '(' && rest.back() == ')'))
        return false;
    // The form that is compiled is the id directly followed by the parameters: "X12 (a,b)" becomes
    // "12(a,b)", and "X12" alone becomes "12()".
    std::string stored = std::to_string(id) + rest;
    MemoryBlock compiled;
    int32_t errorStart = 0, errorEnd = 0;
    if (TokeniseMethodText(address, KindExternalCall, reinterpret_cast<const uint8_t*>(stored.data()),
                           static_cast<int32_t>(stored.size()), compiled, errorStart, errorEnd, true) != 0)
        return false;
    // Only reached when the call has compiled; where the answer is false, the line is not touched
    // here.
    line.Reset();
    line.SetCommand(CommandExternal);
    line.SetParameter(0, KindExternalCall, compiled.Data(), compiled.Length());
    return true;
}

// ---- Unparsed lines ----

void ReportUnparsedLine(const ItemAddress& address, int32_t errorTextId, const std::string& text,
                        EditableCommandLine& line, CountedString& errorText) {
    // The message's own full stop gives way to the line it is about.
    std::string reason = Text(errorTextId);
    if (!reason.empty() && reason.back() == '.')
        reason.pop_back();
    std::string message = reason + ": " + text;
    // An error text that is already there stays. Here the message is cut to 255 characters; the
    // line below holds it whole.
    if (errorText.IsEmpty())
        errorText.SetBytes(message.data(), static_cast<int32_t>(std::min<size_t>(message.size(), 255)));
    // Takes away the parts that the commands tried before have left in the line.
    line.Reset();
    if (g_rawMode) {
        // The text line keeps the text as it stands.
        line.SetCommand(CommandCommentB);
        line.SetParameter(0, KindRawText, reinterpret_cast<const uint8_t*>(text.data()),
                          static_cast<int32_t>(text.size()));
        return;
    }
    // The invalid line holds the message as a name text; a message that
    // does not compile as one (a "[" left open) is kept as raw text.
    line.SetCommand(CommandInvalidLine);
    MemoryBlock tokens;
    int32_t errorStart = 0;
    int32_t errorEnd = 0;
    if (TokeniseMethodText(address, KindNameText, reinterpret_cast<const uint8_t*>(message.data()),
                           static_cast<int32_t>(message.size()), tokens, errorStart, errorEnd, false) == 0)
        line.SetParameter(0, KindNameText, tokens.Data(), tokens.Length());
    else
        line.SetParameter(0, KindRawText, reinterpret_cast<const uint8_t*>(message.data()),
                          static_cast<int32_t>(message.size()));
}

// The loop commands write their range as the words of the range text; the
// taken words become the value list "(a,b,c)" their parameter holds.
bool RewriteLoopRange(int16_t command, std::string& text, const std::vector<Word>& words, size_t afterName) {
    std::vector<std::string> range;
    std::string rangeText = Text(TextLoopRange);
    for (const Word& word : SplitWords(rangeText))
        range.push_back(Piece(rangeText, word));
    // The range is found by its first word, so a range text that begins with a part gives nothing
    // to look for.
    if (range.empty() || range[0][0] == '$')
        return false;
    size_t first = std::string::npos;
    for (size_t i = afterName; i < words.size(); ++i)
        if (Upper(Piece(text, words[i])) == Upper(range[0])) {
            first = i;
            break;
        }
    if (first == std::string::npos)
        return false;
    // For this command at most two words may stand between its name and the range.
    if (command == CommandForNumber && first - afterName > 2)
        return false;
    std::vector<std::string> taken;
    // Walks the range text and the line side by side: a "$" takes one word of the line, any other
    // word must be the same. With a range text such as "from $ to $ step $", "from 1 to 9 step 2"
    // takes 1, 9 and 2. A value with a blank in it is more than one word and does not fit.
    size_t at = first + 1;
    for (size_t k = 1; k < range.size(); ++k, ++at) {
        if (at >= words.size())
            return false;
        std::string word = Piece(text, words[at]);
        if (range[k][0] == '$')
            taken.push_back(word);
        else if (Upper(word) != Upper(range[k]))
            return false;
    }
    std::string list = "($,$,$)";
    // The list is compiled as a parameter later, so it needs the separator of the method words,
    // which may be another character than the comma.
    const char separator = static_cast<char>(MethodWords::Get().Separator());
    for (char& c : list)
        if (c == ',')
            c = separator;
    for (const std::string& word : taken) {
        size_t dollar = list.find('$');
        if (dollar == std::string::npos)
            break;
        list.replace(dollar, 1, word);
    }
    // Replaces the words from the first range word to the last one taken; what follows stays. The
    // offsets in words belong to the old text afterwards, so the caller splits the changed text
    // again.
    size_t start = static_cast<size_t>(words[first].start);
    size_t end = static_cast<size_t>(words[at - 1].end);
    text = text.substr(0, start) + list + text.substr(end);
    return true;
}

// The line's words are upper-cased already. The search begins after the command's name, so a word
// of the name does not count.
bool AnyWordOf(int32_t textNumber, const std::vector<std::string>& lineWords, size_t from) {
    for (const std::string& word : UpperWords(Text(textNumber)))
        for (size_t i = from; i < lineWords.size(); ++i)
            if (lineWords[i] == word)
                return true;
    return false;
}

} // namespace

// Option texts carry the mark in the resource, while a line shows them without it; both characters
// of a doubled "&&" go.
std::string WithoutAmpersands(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '&')
            out.push_back(c);
    return out;
}

// Costs nothing once the tables exist, so ParseMethodLine calls it for each line.
void BuildCommandNameTable() {
    auto& tables = CommandNameTables::Instance();
    if (tables != nullptr)
        return;
    tables = std::make_unique<CommandNameTables>();
    tables->Build();
}

// Not final: the next line parsed builds the tables again.
void FreeCommandNameTables() {
    CommandNameTables::Instance().reset();
}

bool RawParseMode() {
    return g_rawMode;
}

// The old mode is saved before the new one is set, so scopes can be nested and each gives back the
// mode it found.
RawParseModeScope::RawParseModeScope(bool on) : m_saved(g_rawMode) {
    g_rawMode = on;
}

RawParseModeScope::~RawParseModeScope() {
    g_rawMode = m_saved;
}

void BuildCommandPattern(const CommandTemplate& made, bool nameOnly, std::string& out, int16_t command) {
    (void)command;
    out = Text(made.nameText);
    if (made.nameInsertText > 0) {
        // Done before the parts are placed, so the inserted text takes the first "$" and the parts
        // get those that remain.
        size_t dollar = out.find('$');
        if (dollar != std::string::npos)
            out.replace(dollar, 1, Text(made.nameInsertText));
    }
    if (nameOnly || out.empty())
        return;
    // The answer tells whether the name had a place left; where it had none, the caller appends
    // the part.
    auto replaceFirstDollar = [&out](const std::string& with) {
        size_t dollar = out.find('$');
        if (dollar == std::string::npos)
            return false;
        out.replace(dollar, 1, with);
        return true;
    };
    if (made.IsDeclaration()) {
        // A declaration has this one form, whatever prompts and options its template holds.
        out += " %F ( %T) %I %K";
        return;
    }
    // The order of the sections decides which part gets the next free "$" of the name, and also
    // the order of the parts appended behind it.
    for (int section : made.reverseOrder ? std::vector<int>{3, 2, 1} : std::vector<int>{1, 2, 3}) {
        if (section == 1) {
            if (made.Slot(SlotFirstReferencePrompt) > 0 && made.Slot(SlotSecondReferencePrompt) > 0) {
                // The text for two references gives its first "$" to F and its second to G, and is
                // appended as a whole, without using a "$" of the name.
                std::string both = Text(TextTwoReferences);
                size_t dollar = both.find('$');
                if (dollar != std::string::npos)
                    both.replace(dollar, 1, "%F");
                dollar = both.find('$');
                if (dollar != std::string::npos)
                    both.replace(dollar, 1, "%G");
                out += " " + both;
            } else if (made.Slot(SlotFirstReferencePrompt) > 0) {
                std::string place = "%F";
                // A lead word stands before the place as a keyword of its own. The statement and
                // fetch texts instead hold the place inside them and go into the pattern together
                // with it.
                if (made.referenceWrapper2641 || made.referenceWrapper2649) {
                    out += " " + Text(made.referenceWrapper2649 ? TextReferenceLeadB : TextReferenceLead);
                } else if (made.referenceWrapper3371 || made.referenceWrapper3372) {
                    place = Text(made.referenceWrapper3371 ? TextStatementReference : TextFetchReference);
                    size_t dollar = place.find('$');
                    if (dollar != std::string::npos)
                        place.replace(dollar, 1, "%F");
                }
                if (!replaceFirstDollar(place))
                    out += " " + place;
            } else if (made.Slot(SlotNumberChoice) > 0) {
                out += ": %D";
            }
        } else if (section == 2) {
            if (made.HasOptionTexts())
                out += " %B";
        } else if (made.Slot(SlotParameterPrompt) > 0) {
            // The wrapper text goes into the name first; a "$" it brings along can then take the
            // parameter in the next step.
            if (made.parameterWrapper3373)
                replaceFirstDollar(Text(TextStatementParameters));
            if (!replaceFirstDollar(" %C")) {
                // A parameter that is appended becomes E when it is shown in braces and C when it
                // is plain or has a resolved name after it. MainParameter scores the braces higher
                // for E alone.
                if (made.plainParameter || made.Slot(SlotClassNameDisplay) > 0 ||
                    made.Slot(SlotMethodNameDisplay) > 0)
                    out += " %C";
                else
                    out += " %E";
            }
        }
    }
    // The comment comes last, also when the sections are reversed.
    out += " %K";
}

// A quick look at quotes, brackets and characters before the compiler is asked. True does not mean
// that the text compiles; false means that MainParameter and Reference do not take it.
bool IsPlausibleParameterText(int16_t kind, const uint8_t* text, int32_t length) {
    if (kind == KindNameText || kind == KindRawText)
        return true;
    if (length > 0 && text[0] == '{' && text[length - 1] != '}')
        return false;
    const uint8_t separator = MethodWords::Get().LibrarySeparator();
    if (kind == KindVariableName) {
        bool quoted = false;
        // Backquotes may enclose any characters of a name. Outside them a "[" accepts the text at
        // once, and from a "(" on the rest is checked as a calculation: "List(3" fails, because
        // its parenthesis stays open.
        for (int32_t i = 0; i < length; ++i) {
            uint8_t c = text[i];
            if (c == '`') {
                quoted = !quoted;
                continue;
            }
            if (quoted)
                continue;
            if (c == '[')
                return true;
            if (c == '(')
                return IsPlausibleParameterText(KindCalculation, text + i, length - i);
            bool nameChar = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '_' || c >= 128;
            if (!nameChar && c != '#' && c != '%' && c != '$' && c != ' ' && c != separator)
                return false;
        }
        return !quoted;
    }
    int depth = 0;
    char quote = 0;
    for (int32_t i = 0; i < length; ++i) {
        char c = static_cast<char>(text[i]);
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'' || c == '`') {
            quote = c;
            continue;
        }
        // For this kind brackets are not counted; only the quotes must be closed.
        if (kind == 32)
            continue;
        // The three kinds of brackets share one count. A closing one too many fails at once, so
        // ")(" is refused although its count ends at 0.
        if (c == '(' || c == '[' || c == '{')
            ++depth;
        else if (c == ')' || c == ']' || c == '}')
            --depth;
        if (depth < 0)
            return false;
    }
    return quote == 0 && (kind == 32 || depth == 0);
}

// Returns 0 also for a line that nothing took; the stored command, the error text and the failure
// tell of it. A blank line gives the reset line and 0.
int16_t ParseMethodLine(ClassMethodTable*, const ItemAddress& address, const uint8_t* bytes, int32_t length,
                        EditableCommandLine& line, CountedString& errorText, LineParseFailure* failure) {
    BuildCommandNameTable();
    line.Reset();
    if (failure != nullptr)
        *failure = LineParseFailure{};
    std::string original(reinterpret_cast<const char*>(bytes), bytes != nullptr && length > 0 ? length : 0);
    std::string trimmed = Trimmed(original);
    if (trimmed.empty())
        return 0;
    // Where the trimmed text begins in the line as given.
    int32_t lead = 0;
    // Counts what trimming removed in front, so that the columns reported at the end fit the line
    // as given.
    while (lead < static_cast<int32_t>(original.size()) && IsBlank(static_cast<uint8_t>(original[lead])))
        ++lead;
    std::vector<Word> words = SplitWords(trimmed);
    std::vector<std::string> lineWords;
    for (const Word& word : words)
        lineWords.push_back(Upper(Piece(trimmed, word)));
    uint8_t letter = static_cast<uint8_t>(lineWords[0][0]);
    const CommandNameTables& tables = *CommandNameTables::Instance();
    CommandGroupList* order = CommandGroupList::Instance();
    int32_t errorId = TextNoCommandFits;
    // Why a command whose name fits did not take the line, where a part or
    // its range can tell more than that the parts do not fit.
    PartFailure why;

    // The list ends at its first 0. Its order decides between commands whose names begin alike,
    // since the walk stops at the first one that takes the line.
    for (int32_t index = 1; order != nullptr && index < order->Capacity(); ++index) {
        int16_t listed = order->Word(index);
        if (listed == 0)
            break;
        int32_t slot = SlotOf(listed);
        if (slot == 0 || tables.Letter(slot) != letter)
            continue;
        std::string name = listed == CommandAssign ? tables.AssignName() : Text(tables.NameText(slot));
        if (name.empty())
            continue;
        // The name word by word; a word beginning with "$" ends it.
        std::vector<std::string> nameWords = UpperWords(name);
        size_t matched = 0;
        bool fits = true;
        for (const std::string& word : nameWords) {
            if (word[0] == '$')
                break;
            // Each name word before the first "$" must be there in order; matched then counts the
            // words of the line that the name has used.
            if (matched >= lineWords.size() || lineWords[matched] != word) {
                fits = false;
                break;
            }
            ++matched;
        }
        if (!fits)
            continue;
        int16_t command = listed;
        // A copy for this command alone: a loop rewrites its range in it, while later commands and
        // the error message need the text as typed.
        std::string text = trimmed;
        std::string next = matched < lineWords.size() ? lineWords[matched] : std::string();
        std::string upperWithout = Upper(Trimmed(Text(TextWithoutStatement)));
        bool dropStatement = false;
        if (command == 379 || command == 1801 || command == 1804 || command == 1812)
            dropStatement = !next.empty() && next == upperWithout;
        // The same name serves two commands; the word after it decides which template is used.
        if (command == 490 && !next.empty() && next == upperWithout)
            command = 491;
        // With one of these words behind the name the line is left to a later command in the list.
        if (command == 184 && !next.empty() &&
            (next == Upper(Trimmed(Text(TextFieldMenuWordA))) ||
             next == Upper(Trimmed(Text(TextFieldMenuWordB)))))
            continue;
        // A reject word anywhere after the name rules the command out, not just directly behind
        // it.
        if ((command == CommandCall || command == 51 || command == 139) &&
            AnyWordOf(TextCallRejectWords, lineWords, matched))
            continue;
        if (command == CommandForNumber || command == CommandForListLines) {
            if (!RewriteLoopRange(command, text, words, matched)) {
                PartFailure range;
                range.error = TextLoopRangeDoesNotFit;
                // Marks everything after the name, or the end of the line when nothing follows it.
                range.start =
                    matched < words.size() ? words[matched].start : static_cast<int32_t>(trimmed.size());
                range.end = static_cast<int32_t>(trimmed.size());
                range.strength = FailureStrength::Option;
                why.Take(range);
                continue;
            }
        }

        CommandTemplate made;
        GetCommandTemplate(made, command, 0);
        std::string pattern;
        BuildCommandPattern(made, false, pattern, command);
        if (dropStatement) {
            // Turns the text's last "$" into "%" to find where the pattern holds it. If the text
            // were "using $", the pattern has "using %F": the 7 characters of "using %" are found,
            // and 8 are erased to take the letter too.
            std::string optional = Trimmed(Text(TextStatementReference));
            size_t dollar = optional.rfind('$');
            if (dollar != std::string::npos)
                optional[dollar] = '%';
            size_t at = pattern.find(optional);
            if (at != std::string::npos)
                pattern.erase(at, optional.size() + 1);
        }
        // A command tried before may have left parts in the line.
        line.Reset();
        line.SetCommand(static_cast<uint16_t>(command));
        std::vector<std::string> patternWords;
        for (const Word& word : SplitWords(pattern))
            patternWords.push_back(Piece(pattern, word));
        // Split again, because a rewritten range has moved the offsets. The words of the name
        // stand before the range, so matched still counts them.
        std::vector<Word> textWords = SplitWords(text);
        int32_t from = matched == 0 ? 0 : textWords[matched - 1].end;
        std::vector<std::string> rest;
        if (patternWords.size() > matched)
            rest.assign(patternWords.begin() + static_cast<std::ptrdiff_t>(matched), patternWords.end());
        // Without parts no parser would notice extra words: with an empty rest the line would be
        // accepted and the words lost.
        bool onlyComment = rest.empty() || (rest.size() == 1 && Upper(rest[0]) == "%K");
        std::string after = Trimmed(text.substr(static_cast<size_t>(from)));
        if (onlyComment && !after.empty() && after.rfind(";;", 0) != 0) {
            // A command without parts followed by words that are no comment.
            errorId = TextWordsLeftOver;
            continue;
        }
        if (!rest.empty()) {
            LineParser parser(address, made, line, text);
            int32_t patternError = TextPartsDoNotFit;
            int16_t result = parser.ParseByPattern(rest, from, patternError);
            if (result == 1) {
                errorId = patternError;
                PartFailure part = parser.Failure();
                // The range of a rewritten line is not in the line as typed.
                if (text != trimmed)
                    part.start = part.end = -1;
                // Kept while the walk goes on; a later command may still take the line, and then
                // the failure is not reported.
                why.Take(part);
                continue;
            }
            if (result != 0)
                return result;
        }
        // When the fetch word is nowhere in the line as typed, the first number is set to 0
        // whatever the parse has stored.
        if (command == 377 && original.find(Text(TextFetchInto)) == std::string::npos)
            line.SetFirstNumber(0);
        return 0;
    }
    // Comes after the walk, so a command of the list takes a line before an external one with the
    // same name.
    if (ParseExternalCommandLine(address, trimmed, line))
        return 0;
    // The reason of a single part tells more than the general text, so it replaces the message of
    // the command that failed last.
    if (why.error != 0)
        errorId = why.error;
    ReportUnparsedLine(address, errorId, trimmed, line, errorText);
    if (failure != nullptr) {
        failure->text = errorId;
        if (why.error != 0 && why.start >= 0) {
            // Columns count from 1 and the last one is included. With two blanks in front, start 4
            // and end 7 give columns 7 to 9. When no range is known, the columns keep the values
            // they were given at the beginning.
            failure->firstColumn = lead + why.start + 1;
            failure->lastColumn = lead + std::max(why.end, why.start + 1);
        }
    }
    return 0;
}
