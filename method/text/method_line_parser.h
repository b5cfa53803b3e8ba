// The method line parser: one typed method line turned into a stored line.
//
// A line is a command name of one or more words, the command's parts in the
// order and form its name pattern prescribes, and optionally a comment
// after two semicolons. The parser finds the command by its name, trying
// the commands in the order of the method editor's command groups
// (method/text/command_group_list.h), builds the command's pattern from its
// template (method/store/command_templates.h), gives the remaining words to
// the pattern's places and compiles each part by its parameter kind. A line
// that fits no command still becomes a line: an invalid-line command (388)
// holding the message, or in raw mode a text line (145) holding the text;
// the message goes to the error text.
//
// A pattern is a text of words: "%" and a letter is a place for a part, any
// other word a keyword the line must repeat. The places:
//
//   LETTER  PART
//   B       options in parentheses, separated by commas
//   C       parameter 0 as it stands
//   D       a keyword that stands for a number
//   E       parameter 0, shown in braces
//   F, G    the first and the second reference or number
//   I       the initial value of a declared variable, after "="
//   K       a comment after ";;"
//   T       the data type of a declared variable, in parentheses
//
// Matching is by words (runs of characters above the blank; a ";" ends a
// word and belongs to it), upper-cased.
#pragma once

#include <cstdint>
#include <string>

class ClassMethodTable;
class CountedString;
class EditableCommandLine;
struct CommandTemplate;
struct ItemAddress;

// Messages of lines that do not parse.
constexpr int32_t TextNoCommandFits = 24060;
constexpr int32_t TextWordsLeftOver = 24061;
constexpr int32_t TextPartsDoNotFit = 24062;
constexpr int32_t TextLoopRangeDoesNotFit = 24063;
// Keywords of particular commands.
constexpr int32_t TextCallRejectWords = 24017;
constexpr int32_t TextFieldMenuWordA = 24018;
constexpr int32_t TextFieldMenuWordB = 24019;
constexpr int32_t TextWithoutStatement = 24030;
constexpr int32_t TextFetchInto = 24031;
// The keywords of the D place: 20460 + k for k from 1 while not empty.
constexpr int32_t TextNumberKeywordBase = 20460;

// The invalid-line command that holds the message of a line that does not
// parse.
constexpr uint16_t CommandInvalidLine = 388;
// The most places a pattern may have.
constexpr int32_t MaximumPatternElements = 10;

// Why a line did not parse: the number of the message's text and, where
// the parser can tell them, the columns of the line text (1-based, the
// first and the last character) that do not fit; 0 when it cannot. A line
// whose command name fits but one of whose parts does not compile is told
// by that part's error (800 to 839 and the like, from the parameter
// compilers), an option that is none of the command's by 839, and a loop
// whose range is not written as its command needs by 24063; otherwise the
// text is 24060, 24061 or 24062.
struct LineParseFailure {
    int32_t text = 0;
    int32_t firstColumn = 0;
    int32_t lastColumn = 0;
};

// Parses the text into the line; the scope is the class being edited (or
// none) and the address the method whose lines they are (its library,
// execution context and class). 0, also for a line that does not parse
// (the error text then holds its message when it was empty, and failure,
// when given, why), or 1109 when a pattern has more than 10 places.
int16_t ParseMethodLine(ClassMethodTable* scope, const ItemAddress& address, const uint8_t* text,
                        int32_t length, EditableCommandLine& line, CountedString& errorText,
                        LineParseFailure* failure = nullptr);

// The text with its "&" marks removed.
std::string WithoutAmpersands(const std::string& text);

// The name tables: the name text and its first letter for each command,
// built on first use and freed at shutdown.
void BuildCommandNameTable();
void FreeCommandNameTables();

// The command's pattern: its name text (with the name insert in place of
// its first "$") and, unless only the name is asked for, its places and a
// closing comment place.
void BuildCommandPattern(const CommandTemplate& made, bool nameOnly, std::string& out, int16_t command);

// False when the text cannot be a parameter of the kind (a brace or
// bracket left open, a quote left open, a name with characters no name
// has).
bool IsPlausibleParameterText(int16_t kind, const uint8_t* text, int32_t length);

// While set, a line that does not parse becomes a text line of its text
// (the method text compiler sets it for one compilation).
bool RawParseMode();
class RawParseModeScope {
public:
    explicit RawParseModeScope(bool on);
    ~RawParseModeScope();
    RawParseModeScope(const RawParseModeScope&) = delete;
    RawParseModeScope& operator=(const RawParseModeScope&) = delete;

private:
    bool m_saved;
};
