// The command template listing: the file "CMDTMPL.TXT", one line for every
// built-in command of the method editor's command list, telling its number,
// its name and how its parts are written, in the order the line parser reads
// them, with the prompt texts in the parts' places.
//
// While the style flag is on (Shift not held as a line is built) a line
// begins with a header, the command number, "!", its default name (text
// 2000 + number, cut to 30, upper-cased, without "&") and "!", and the part
// prompts carry two-byte style marks for a reader that shows them:
//
//   BYTES   MARK
//   14 2    TemplateMarkPrompt: a prompt begins
//   14 4    TemplateMarkOption: the options of a bracket begin, or a first
//           reference's prompt is followed by its wrapper words
//   14 1    TemplateMarkEnd: back to plain text
//
// With Shift held the lines are bare usage lines. Every line ends with CR,
// LF; empty lines are not written.
#pragma once

#include <cstdint>
#include <string>

class CountedString;
struct CommandTemplate;

constexpr const char* TemplateListingFileName = "CMDTMPL.TXT";
// The prompts of the listing.
constexpr int32_t TextTemplateReference = 2790;    // a reference place; a declared variable
constexpr int32_t TextTemplateDeclaredType = 2791; // the declared variable's type
constexpr int32_t TextTemplateInitialValue = 2792; // the declared variable's initial value
constexpr int32_t TextTemplateNumber = 2793;       // a number place
constexpr int32_t TextTemplateNumberChoice = 2794; // a keyword-number choice
// The header name is cut to this many characters.
constexpr int32_t TemplateHeaderNameLength = 30;
constexpr uint8_t TemplateMarkLead = 14;
constexpr uint8_t TemplateMarkPrompt = 2;
constexpr uint8_t TemplateMarkOption = 4;
constexpr uint8_t TemplateMarkEnd = 1;

// Writes the file in the folder (ending in a separator; empty for the
// folder the file layer uses for bare names). An old file is deleted
// first. When the file cannot be made nothing is written and nothing is
// reported; a failing write ends the file where it is.
void WriteCommandTemplateFile(const std::string& folder = std::string());

// The line of one command from its template; with nameOnly the line ends
// after the name. A template without a name text gives an empty line. The
// line is cut to the text's capacity.
void FormatTemplateLine(const CommandTemplate& made, bool nameOnly, CountedString& out, int16_t command);
// The line as it stands, of any length.
std::string TemplateLineText(const CommandTemplate& made, bool nameOnly, int16_t command);

// The header's form of a command's default name: cut to 30 characters,
// upper-cased, then without its "&" marks (so it may be shorter than 30).
std::string TemplateHeaderName(const std::string& defaultName);

// The next command of the method editor's command list after the position
// (0 before the first): false at the end of the list (or without a list),
// which resets the position to 0. Entries 1 to 499, 1800 to 1999 and 2000
// on (the external commands) are returned; the group marks and 500 to 1799
// are passed over.
bool NextListedCommand(int32_t& position, int16_t& command);
