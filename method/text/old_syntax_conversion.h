// The conversion of the older syntax of server commands.
//
// Methods of older libraries wrote many server and session commands as one
// general command (97, and 478) whose text began with a keyword in angle
// brackets: "<LOG ON>", "<CLOSE> All sessions", "<COLUMNLIST ...". When
// such a library is opened, the lines of its window and menu classes are
// rewritten into the dedicated commands that replaced them. The keyword is
// the first of the keyword texts (3700 to 3740 and 3743) found anywhere in
// the first 15 characters of the line's text, both upper-cased; what
// follows the first ">" (blanks skipped) is compiled as the new command's
// parameter, unless the new command takes none. A line keeps its old text
// in its comment (parameter 1), after the comment it had and " // ", and,
// when the rest did not compile, followed by " // " and the text of the
// error. An old line without a keyword becomes command 473 with its text as
// the comment.
#pragma once

#include <cstdint>

class ClassMethodTable;
class EditableCommandLine;
class Library;
class ListObject;
struct ItemAddress;

// The general commands whose lines may be in the old syntax.
constexpr uint16_t CommandOldServerText = 97;
constexpr uint16_t CommandOldModuleText = 478;
// An old line whose keyword is not known.
constexpr uint16_t CommandUnknownOldKeyword = 473;

// Keyword texts: 3700 to 3740, then 3743.
constexpr int32_t TextFirstOldKeyword = 3700;
constexpr int32_t TextLastOldKeyword = 3740;
constexpr int32_t TextOldCharactersKeyword = 3743;
// The session choices of "<CLOSE>" and "<END ALL>" (first number 23 to 25)
// and the commit modes of "<COMMIT MODE>" (23 and 24).
constexpr int32_t TextCurrentSessionChoice = 3354;
constexpr int32_t TextAutomaticCommitChoice = 3321;

// Rewrites one line when it is in the old syntax; true when it changed.
bool ConvertOldSyntaxLine(const ItemAddress& scope, EditableCommandLine& line);

// Converts every method of the class the table holds; each method that
// changed is stored once. A method whose converted code is too long to be
// stored keeps its old lines. True when any method was converted.
bool ConvertOldMethodSyntax(ClassMethodTable& table, Library* library, int32_t item);
// The conversion of a window or menu class content row being upgraded as
// it loads, through a methods table opened over the row: 0, or the error
// of opening the row's methods.
int16_t ConvertOldClassContent(Library* library, int32_t item, ListObject& content);
