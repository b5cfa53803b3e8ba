// The method line formatter: a stored method line turned back into the text
// the method editor shows, listings print and text lines keep.
//
// The text follows the command's template (method/store/command_templates.h):
// the command's name, then its parts in template order (references,
// options, parameter 0), then the line's comment. The surface pieces are
// the ones the line parser (method_line_parser.h) reads back:
//
//   " ("  ","  ")"   the options of a line, by their texts without "&"
//   " {"  "}"        parameter 0 of a command that shows it in braces, and
//                    the resolved name after a class or method parameter
//   " = "            the initial value of a declared variable
//   "     ;; "       five blanks and two semicolons before a comment
//
// The name text and the wrapper texts mark with "$" where a part goes; the
// formatter turns each remaining "$" of the name into a placeholder (a 0
// byte) and puts the parts into the placeholders in turn.
#pragma once

#include <cstdint>
#include <string>

class CommandLine;
class CountedString;
class ValueCell;
struct CommandTemplate;
struct ItemAddress;
struct ResolvedClass;

// Texts of the surface syntax.
constexpr int32_t TextTwoReferences = 2640;   // "$" "$": first and second reference
constexpr int32_t TextReferenceLead = 2641;   // the word before a first reference
constexpr int32_t TextReferenceLeadB = 2649;  // the other word before a first reference
constexpr int32_t TextNamelessCommand = 2695; // a command without a name
constexpr int32_t TextLoopRange = 2768;       // "$" "$" "$": the loop commands' range
constexpr int32_t TextStatementReference = 3371;
constexpr int32_t TextFetchReference = 3372;
constexpr int32_t TextStatementParameters = 3373;
constexpr int32_t TextExternalResult = 25002; // before the variable of an external result
constexpr int32_t TextFirstNumberChoice = 20461;
constexpr int32_t TextLastNumberChoice = 20480;

// What stands before a comment, and the comment's own mark.
constexpr int32_t CommentLeadBlanks = 5;

// The part kinds of FormatLineSlot.
constexpr int16_t LineSlotParameter = 5;
constexpr int16_t LineSlotFirst = 6;
constexpr int16_t LineSlotSecond = 7;

// The text of the line, cut to 255 characters. With translate every text
// taken from the line is converted for output and the resource texts are
// taken as they stand.
void FormatMethodLine(CommandLine& line, const ResolvedClass& owner, const ItemAddress& address,
                      CountedString& out, bool translate);
// The text of the line at any length; the comment is whole.
std::string FormatMethodLineText(CommandLine& line, const ResolvedClass& owner, const ItemAddress& address,
                                 bool translate);
// The same text as a character value.
void FormatMethodLineToValue(CommandLine& line, const ResolvedClass& owner, const ItemAddress& address,
                             ValueCell& out, bool translate);
// The text of one part: parameter 0 (kind 5), the first (6) or the second
// (any other) reference or number.
void FormatLineSlot(CommandLine& line, const ItemAddress& address, int16_t slotKind, CountedString& out,
                    const CommandTemplate& made, bool translate);
void FormatLineSlotToValue(CommandLine& line, const ItemAddress& address, int16_t slotKind, ValueCell& out,
                           const CommandTemplate& made, bool translate);
// A resource text, converted from the Windows set unless asked not to.
void LoadTemplateText(int32_t number, CountedString& out, bool noConversion);

// Parameter 0's word looked up in a list of texts (each a word and its
// code number): 0 with the code, or 1 and code 0. The lists begin at 24101,
// 24151, 24201, 24251 and 24301.
int16_t FindParameterWordCode(CommandLine& line, const ItemAddress& address, int32_t& code);
int16_t FindParameterWordCode2(CommandLine& line, const ItemAddress& address, int32_t& code);
int16_t FindParameterWordCode3(CommandLine& line, const ItemAddress& address, int32_t& code);
int16_t FindParameterWordCode4(CommandLine& line, const ItemAddress& address, int32_t& code);
int16_t FindParameterWordCode5(CommandLine& line, const ItemAddress& address, int32_t& code);
