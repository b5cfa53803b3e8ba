/*
 * Rewrites the lines of two general commands by a table: the keyword found near the start of a
 * line's text picks a row of Rules, and that row settles the new command, the first number, option
 * 1 and what parameter 0 becomes. ConvertOldClassContent opens a methods table and hands it to
 * ConvertOldMethodSyntax, which takes the lines of each method through ConvertOldSyntaxLine and
 * stores the methods that changed. The old text is read into strings before the line is altered,
 * because parameters 0 and 1 are both overwritten. A parameter that fails to compile does not stop
 * the conversion; its message goes into the line's comment.
 */
#include "method/text/old_syntax_conversion.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/text/resource_text.h"
#include "data/context/variable_reference.h"
#include "method/method_code.h"
#include "method/store/class_method_table.h"
#include "method/stored_method_line.h"
#include "method/text/parameter_kinds.h"

namespace {

// How much of a line's text the keywords and the choices are looked for in.
constexpr size_t KeywordReach = 15;
// Parameter kinds the new lines take: a name text, an item list of fields,
// raw text (the comment), text with calculations.
constexpr uint8_t KindNameText = 0;
constexpr uint8_t KindFieldList = 3;
constexpr uint8_t KindRawText = 16;
constexpr uint8_t KindServerText = 32;
// The first numbers the table sets.
constexpr int32_t FirstChoice = 23;
constexpr int32_t SecondChoice = 24;

// What the first number of a new line is.
enum class Number : uint8_t {
    None,
    SessionChoice, // A: the session choice named in the text
    CommitChoice,  // B: the commit mode named in the text
    Is23,
    Is24,
};

// One row covers a range of keyword texts that map to commands in step: the new command is
// firstCommand plus the distance of the keyword from firstText. Keyword 3707 in the row 3706 to
// 3708 with command 237 gives 237 + 1 = 238.
struct Rule {
    int32_t firstText;
    int32_t lastText;
    uint16_t firstCommand; // 0: the command stays
    uint8_t kind = KindNameText;
    // The text after the keyword is not compiled into parameter 0, but a session or commit choice
    // is still read from it.
    bool dropsText = false;
    Number number = Number::None;
    bool clearsOption1 = false;
    // A "+" in front of the text sets option 1.
    bool plusSetsOption1 = false;
    // The whole old text is the parameter, keyword and all.
    bool wholeText = false;
};

// The ranges do not overlap and cover every number FindKeyword can return except 0, so a missing
// row means that no keyword was found.
constexpr Rule Rules[] = {
    {3700, 3705, 231},
    {3706, 3708, 237, KindNameText, true},
    {3709, 3712, 370, KindNameText, true},
    {3713, 3713, 374, KindNameText, true, Number::SessionChoice},
    {3714, 3714, 375, KindNameText, true},
    {3715, 3715, 376, KindNameText, true, Number::SessionChoice},
    {3716, 3716, 377, KindNameText, false, Number::None, true},
    {3717, 3717, 378, KindFieldList, false, Number::None, true, true},
    {3718, 3718, 379, KindNameText, true},
    {3719, 3719, 410},
    {3720, 3721, 411, KindNameText, true},
    {3722, 3722, 413, KindNameText, true, Number::CommitChoice},
    {3723, 3723, 414, KindNameText, true},
    {3724, 3724, 415, KindNameText, true, Number::Is23},
    {3725, 3725, 416, KindNameText, false, Number::Is23},
    {3726, 3726, 417},
    {3727, 3731, 0, KindServerText, false, Number::None, false, false, true},
    {3732, 3734, 474},
    {3735, 3735, 416, KindNameText, false, Number::Is24},
    {3736, 3736, 477},
    {3737, 3737, 415, KindNameText, true, Number::Is24},
    {3738, 3739, 470},
    {3740, 3740, 478, KindServerText},
    {3743, 3743, 479},
};

std::string UpperText(const uint8_t* bytes, size_t count) {
    std::string text(reinterpret_cast<const char*>(bytes), count);
    if (!text.empty())
        UpperCaseBytes(text.data(), static_cast<int32_t>(text.size()));
    return text;
}

std::string ResourceUpper(int32_t number) {
    String255 text;
    LoadResourceText(number, text);
    return UpperText(text.Text(), static_cast<size_t>(text.Length()));
}

// Whether the resource text occurs in the first characters of the text
// (upper-cased); an empty resource text never does.
bool OccursNearStart(int32_t number, const std::string& upperStart) {
    std::string wanted = ResourceUpper(number);
    // An empty string would be found at position 0 of any text, hence the test in front of find.
    return !wanted.empty() && upperStart.find(wanted) != std::string::npos;
}

std::string UpperStart(const std::string& text) {
    return UpperText(reinterpret_cast<const uint8_t*>(text.data()), std::min(text.size(), KeywordReach));
}

// The keyword text the old text begins with; 0 when none.
int32_t FindKeyword(const std::string& upperStart) {
    // The lowest number wins when two keyword texts both occur within the reach, so the order of
    // the texts matters. 3741 and 3742 are passed over, and 3743 is tried last.
    for (int32_t number = TextFirstOldKeyword; number <= TextLastOldKeyword; ++number)
        if (OccursNearStart(number, upperStart))
            return number;
    return OccursNearStart(TextOldCharactersKeyword, upperStart) ? TextOldCharactersKeyword : 0;
}

const Rule* RuleOf(int32_t keyword) {
    for (const Rule& rule : Rules)
        if (keyword >= rule.firstText && keyword <= rule.lastText)
            return &rule;
    return nullptr;
}

// The first of the choice texts that occurs near the start of the text:
// 23 for the first, 24 for the next and so on; 23 when none does.
int32_t ChoiceNumber(const std::string& text, int32_t firstText, int32_t count) {
    // The search covers the first 15 characters of the given text. With three choices, a match on
    // the third gives 23 + 2 = 25.
    std::string upperStart = UpperStart(text);
    for (int32_t n = 0; n < count; ++n)
        if (OccursNearStart(firstText + n, upperStart))
            return FirstChoice + n;
    return FirstChoice;
}

std::string ParameterText(const ItemAddress& scope, EditableCommandLine& line, int16_t n, int16_t& kind) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    line.GetParameter(n, kind, bytes, length, false);
    if (bytes == nullptr || length <= 0)
        return {};
    // Raw text is stored as its characters; the other kinds hold tokens and have to be turned back
    // into text in the given scope.
    if (kind == KindRawText)
        return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    std::vector<uint8_t> copy(bytes, bytes + length);
    MemoryBlock text;
    ParameterToText(scope, kind, copy.data(), length, text);
    return std::string(reinterpret_cast<const char*>(text.Data()), static_cast<size_t>(text.Length()));
}

void SetTextParameter(EditableCommandLine& line, int16_t n, const std::string& text) {
    line.SetParameter(n, KindRawText, reinterpret_cast<const uint8_t*>(text.data()),
                      static_cast<int32_t>(text.size()));
}

} // namespace

// False leaves the line untouched: it has another command, or its text does not begin with "<".
// True is returned even when the keyword is unknown or the rest does not compile, so the caller
// then has to write the line back.
bool ConvertOldSyntaxLine(const ItemAddress& scope, EditableCommandLine& line) {
    if (line.Command() != CommandOldServerText && line.Command() != CommandOldModuleText)
        return false;
    int16_t kind = 0;
    std::string old = ParameterText(scope, line, 0, kind);
    if (old.empty() || old[0] != '<')
        return false;
    int32_t keyword = FindKeyword(UpperStart(old));
    const Rule* rule = RuleOf(keyword);
    if (rule == nullptr) {
        line.SetCommand(CommandUnknownOldKeyword);
        SetTextParameter(line, 1, old);
        return true;
    }
    int16_t commentKind = 0;
    std::string comment = ParameterText(scope, line, 1, commentKind);
    if (!comment.empty())
        comment += " // ";
    // The comment "x" and the text "<CLOSE> All sessions" give "x // <CLOSE> All sessions";
    // without a comment the old text stands alone.
    comment += old;

    // Without a ">" the rest stays empty, unless the whole text is wanted; parameter 0 is then
    // left empty and the text lives on in the comment.
    std::string rest;
    if (rule->wholeText) {
        rest = old;
    } else if (size_t close = old.find('>'); close != std::string::npos) {
        rest = old.substr(close + 1);
    }
    // For an empty or all-blank rest find_first_not_of returns npos; min turns that into the full
    // size, so erase empties the string.
    auto skipBlanks = [&rest] { rest.erase(0, std::min(rest.find_first_not_of(' '), rest.size())); };
    skipBlanks();
    if (rule->firstCommand != 0)
        line.SetCommand(static_cast<uint16_t>(rule->firstCommand + (keyword - rule->firstText)));
    // Clearing comes before the "+" test, since a row may ask for both: option 1 then ends up set
    // exactly when the rest begins with "+".
    if (rule->clearsOption1)
        line.ClearOption(1);
    if (rule->plusSetsOption1 && !rest.empty() && rest[0] == '+') {
        line.SetOption(1);
        rest.erase(0, 1);
        skipBlanks();
    }
    switch (rule->number) {
    case Number::SessionChoice:
        line.SetFirstNumber(ChoiceNumber(rest, TextCurrentSessionChoice, 3));
        break;
    case Number::CommitChoice:
        line.SetFirstNumber(ChoiceNumber(rest, TextAutomaticCommitChoice, 2));
        break;
    case Number::Is23:
        line.SetFirstNumber(FirstChoice);
        break;
    case Number::Is24:
        line.SetFirstNumber(SecondChoice);
        break;
    case Number::None:
        break;
    }
    // Parameter 0 still holds the old text, so it is first emptied in the row's kind; rows that
    // drop the text, and an empty rest, leave it that way.
    line.SetParameter(0, rule->kind, nullptr, 0);
    if (!rule->dropsText && !rest.empty()) {
        int16_t error =
            line.CompileParameter(0, scope, rule->kind, reinterpret_cast<const uint8_t*>(rest.data()),
                                  static_cast<int32_t>(rest.size()));
        // The error number is also the number of its message text. The parameter is emptied again
        // so that nothing of the failed attempt remains in it.
        if (error != 0) {
            line.SetParameter(0, rule->kind, nullptr, 0);
            String255 why;
            LoadResourceText(error, why);
            comment += " // ";
            comment.append(reinterpret_cast<const char*>(why.Text()), static_cast<size_t>(why.Length()));
        }
    }
    // Written last, because a failed compile may just have added its message to the comment.
    SetTextParameter(line, 1, comment);
    return true;
}

bool ConvertOldMethodSyntax(ClassMethodTable& table, Library* library, int32_t item) {
    ItemAddress scope;
    // The scope names the class and no method, so the same one serves for all the methods.
    scope.SetFromLibraryItem(library, item);
    bool any = false;
    int16_t count = table.GetMethodCount();
    for (int16_t n = 0; n < count; ++n) {
        table.SelectMethod(n);
        MethodCode holder;
        table.LoadMethodWithOffsets(holder, true);
        if (holder.IsEmpty())
            continue;
        bool changed = false;
        int16_t last = holder.GetLastLineNumber();
        // Methods are numbered from 0 but lines from 1. A line is replaced under its own number,
        // so last stays valid while the loop runs.
        for (int16_t number = 1; number <= last; ++number) {
            EditableCommandLine line;
            holder.DecodeLineEditable(number, line);
            if (!ConvertOldSyntaxLine(scope, line))
                continue;
            holder.ReplaceLine(number, line);
            changed = true;
        }
        // A method whose converted code cannot be stored (grown past the
        // size a method may have) keeps its old lines.
        if (changed && table.StoreMethod(holder, true) == 0)
            any = true;
    }
    table.SelectMethod(-1);
    return any;
}

int16_t ConvertOldClassContent(Library* library, int32_t item, ListObject& content) {
    ClassMethodTable table;
    if (int16_t error = table.OpenForList(&content, false, library); error != 0)
        return error;
    // Whether anything was converted is not passed on: 0 means that the methods could be opened,
    // not that a line changed.
    ConvertOldMethodSyntax(table, library, item);
    return 0;
}
