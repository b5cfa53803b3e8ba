/*
 * Builds the readable text of a stored method line from the template of its command: the name,
 * then references, options and parameter in the order the template sets, then the comment.
 * LineBody assembles these parts and SlotText renders a single one, while places still to be
 * filled travel through the text as zero bytes. The public formatting functions share this path
 * and differ in what receives the text and whether it is cut to 255 characters. Parameter words
 * are also looked up here in numbered resource lists, and ConvertToTextLine uses the formatted
 * text to replace the line itself.
 */
#include "method/text/method_line_formatter.h"

#include <string>
#include <vector>

#include "core/host/program_state.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/text/character_table.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "library/content/definition_reader.h"
#include "method/command_numbers.h"
#include "method/run/method_names.h"
#include "method/store/command_templates.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"
#include "method/text/calculation_words.h"
#include "method/text/class_names.h"

namespace {

// The most characters of the counted form.
constexpr size_t LimitedLength = 255;
// Stands for a place still to be filled. Template texts write it as "$"; changing that to a zero
// byte keeps a "$" inside an inserted name or parameter from being taken for a place.
constexpr char Placeholder = '\0';
// Marks a "$" of a loop piece while the pieces fill the range text.
constexpr char ProtectedDollar = '\1';
// The texts of the parameter word lists.
constexpr int32_t WordList1 = 24101;
// The lists start 50 texts apart and a search stops only at an empty text. A list can therefore
// hold at most 49 words: with 24101 to 24150 all filled, a search of the first list would run on
// into this one.
constexpr int32_t WordList2 = 24151;
constexpr int32_t WordList3 = 24201;
constexpr int32_t WordList4 = 24251;
constexpr int32_t WordList5 = 24301;
// The value type whose declaration shows no length.
constexpr int32_t TypeWithoutLength = TypeBinary;

std::string Bytes(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

std::string Bytes(const MemoryBlock& block) {
    if (block.Data() == nullptr || block.Length() <= 0)
        return {};
    return std::string(reinterpret_cast<const char*>(block.Data()), static_cast<size_t>(block.Length()));
}

// The translate flag is passed on as noConversion: when it is set the text stays as loaded,
// otherwise it is converted to the stored character set. This keeps the template's words in the
// same set as the names and comments joined to them.
std::string TemplateText(int32_t number, bool translate) {
    String255 text;
    LoadTemplateText(number, text, translate);
    return Bytes(text);
}

// Must run on template text before any name or parameter of the line is put in, or a "$" in those
// would become a place too.
void MarkPlaceholders(std::string& text) {
    for (char& c : text)
        if (c == '$')
            c = Placeholder;
}

bool HasPlaceholder(const std::string& text) {
    return text.find(Placeholder) != std::string::npos;
}

// Puts the insert in place of the first marker; false when there is none.
// An empty part between two blanks takes one of them along, so that a
// line without the part reads as typed.
bool SubstituteFirst(std::string& text, char marker, const std::string& insert) {
    size_t at = text.find(marker);
    if (at == std::string::npos)
        return false;
    // In "Set $ now" the marker is at index 4; erasing two characters there leaves "Set now" with
    // a single blank. A marker at either end of the text, or without blanks on both sides, is
    // removed alone.
    if (insert.empty() && at > 0 && at + 1 < text.size() && text[at - 1] == ' ' && text[at + 1] == ' ')
        text.erase(at, 2);
    else
        text.replace(at, 1, insert);
    return true;
}

// Drops the "&" that marks a shortcut letter in Windows prompts, since option texts may carry one
// and it means nothing within a line.
std::string WithoutAmpersands(std::string text) {
    std::string out;
    for (char c : text)
        if (c != '&')
            out.push_back(c);
    return out;
}

// The results of the calls that fetch a reference are not used; this test on a freshly initialised
// reference decides whether the line has one. Any one of the three parts is enough.
bool NamesSomething(const VariableReference& reference) {
    return reference.m_group != 0 || reference.m_field != 0 || reference.m_ownerObject != nullptr;
}

std::string VariableNameOf(const VariableReference& reference, bool translate) {
    String255 name;
    GetVariableName(reference, false, name, translate);
    return Bytes(name);
}

std::string Detokenised(const ItemAddress& address, int16_t kind, const uint8_t* bytes, int32_t length,
                        bool translate) {
    if (bytes == nullptr || length <= 0)
        return {};
    // The conversion is given a copy, so the bytes owned by the line or the variable stay
    // unchanged whatever it does with its input.
    std::vector<uint8_t> copy(bytes, bytes + length);
    MemoryBlock out;
    DetokeniseMethodText(address, kind, copy.data(), length, out, translate);
    return Bytes(out);
}

// Renders one part of the line. The parameter slot of a declaration shows the variable's initial
// value instead of parameter 0. A reference slot tries three sources in turn: the variable's name,
// the tokens of a calculated number, then the plain number column.
std::string SlotText(CommandLine& line, const ItemAddress& address, int16_t slotKind,
                     const CommandTemplate& made, bool translate) {
    if (slotKind == LineSlotParameter) {
        if (!made.IsDeclaration()) {
            MemoryBlock text;
            GetParameterAsText(line, 0, address, false, text, translate);
            return Bytes(text);
        }
        VariableReference reference;
        reference.Init();
        line.GetFirstReference(address, reference);
        std::string text;
        DataContext* context = CurrentDataContext();
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        int16_t kind = 0;
        // Without a named variable, a current context or an initial value the text stays empty,
        // and LineBody then writes no " = " after the declaration.
        if (NamesSomething(reference) && context != nullptr &&
            context->GetVariableInitialValue(reference, bytes, length, kind))
            text = Detokenised(address, kind, bytes, length, translate);
        reference.Clear();
        return text;
    }
    bool first = slotKind == LineSlotFirst;
    VariableReference reference;
    reference.Init();
    if (first)
        line.GetFirstReference(address, reference);
    else
        line.GetSecondReference(address, reference);
    std::string text;
    if (NamesSomething(reference)) {
        text = VariableNameOf(reference, translate);
        reference.Clear();
        return text;
    }
    reference.Clear();
    uint8_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    if (first)
        line.GetFirstNumberTokens(kind, bytes, length, false);
    else
        line.GetSecondNumberTokens(kind, bytes, length, false);
    if (length > 0) {
        text = Detokenised(address, kind, bytes, length, true);
        // With this style the calculated text 5 shows as "[5]", which sets it apart from a
        // variable name in the same slot.
        if (made.referenceStyle == ReferenceStyleNumber)
            text = "[" + text + "]";
        return text;
    }
    int32_t number = line.GetNumberColumn(first ? LineColumnFirstNumber : LineColumnSecondNumber);
    // A zero column counts as not given and yields an empty text. LineBody relies on that, for
    // instance to repeat the first reference when there is no second.
    return number != 0 ? std::to_string(number) : std::string();
}

// The loop commands write their range through the range text: up to three
// pieces of parameter 0 (start, end, step), each "1" unless given; the
// list loop counts to the list's line count ("#LN") from its start, or
// from there when it runs backwards (option 3).
std::string LoopText(const std::string& parameter, CommandLine& line, const CommandTemplate& made,
                     bool translate) {
    std::string range = TemplateText(TextLoopRange, translate);
    std::string pieces[3] = {"1", "1", "1"};
    if (made.nameText == TextForListLinesName) {
        if (line.TestOption(3))
            pieces[0] = "#LN";
        else
            pieces[1] = "#LN";
    }
    const char separator = static_cast<char>(MethodWords::Get().Separator());
    std::string rest = parameter;
    // Pieces that are not given keep their defaults. With "," as separator, "2,10" gives 2, 10 and
    // 1, while a list loop running forwards with just "2" gives 2, #LN and 1. Anything after a
    // third piece is ignored.
    for (int n = 0; n < 3; ++n) {
        if (rest.empty())
            break;
        size_t at = rest.find(separator);
        if (at != std::string::npos && at + 1 == rest.size())
            break;
        pieces[n] = at == std::string::npos ? rest : rest.substr(0, at);
        rest = at == std::string::npos ? std::string() : rest.substr(at + 1);
    }
    // Brackets round the whole parameter end up on the outer pieces: "(2,10,3)" splits into "(2",
    // "10" and "3)", which become 2, 10 and 3.
    if (!pieces[0].empty() && pieces[0].front() == '(')
        pieces[0].erase(0, 1);
    if (!pieces[2].empty() && pieces[2].back() == ')')
        pieces[2].pop_back();
    for (std::string& piece : pieces) {
        // Each piece goes to the first "$" left in the range text. If a piece such as "$a" kept
        // its own "$", the next piece would land inside it, so these are hidden until all three
        // are placed.
        for (char& c : piece)
            if (c == '$')
                c = ProtectedDollar;
        SubstituteFirst(range, '$', piece);
    }
    for (char& c : range)
        if (c == ProtectedDollar)
            c = '$';
    return range;
}

// The line's text without its comment; declared tells whether the line
// declares a variable.
std::string LineBody(CommandLine& line, const ResolvedClass& owner, const ItemAddress& address,
                     bool translate, bool limited) {
    uint16_t command = line.Command();
    // The entry number lets the template lookup tell external commands apart; for other commands
    // it is 0.
    int32_t externalEntry = command == CommandExternal ? GetExternalCommandNumber(line, address) : 0;
    CommandTemplate made;
    GetCommandTemplate(made, static_cast<int16_t>(command), externalEntry);

    std::string out;
    if (made.nameText > 0) {
        if (command == CommandExternal) {
            // An external command shows by its entry's name; an id no entry
            // has as "X" and the id.
            String255 entryName;
            ProgramState().externals.entryNameById(static_cast<uint32_t>(externalEntry),
                                                   ExternalCommandKeySpace, entryName);
            out = entryName.IsEmpty() ? "X" + std::to_string(externalEntry) : Bytes(entryName);
        } else
            out = TemplateText(made.nameText, translate);
        // The name's first "$" is filled before the others become places. After marking there
        // would be no "$" left to find, and the inserted text would be lost.
        if (made.nameInsertText > 0)
            SubstituteFirst(out, '$', TemplateText(made.nameInsertText, translate));
        MarkPlaceholders(out);
    }
    // A command without a name shows only the fixed text, without references, options or
    // parameter. LineText still adds the comment.
    if (out.empty())
        return TemplateText(TextNamelessCommand, translate);

    bool declared = false;
    // Parts are numbered 1 for references, 2 for options and 3 for the parameter. A reversed
    // template starts at 3 and counts down.
    int order = made.reverseOrder ? 3 : 1;
    if (made.IsDeclaration()) {
        declared = true;
        VariableReference reference;
        reference.Init();
        line.GetFirstReference(address, reference);
        if (!NamesSomething(reference)) {
            reference.Clear();
            return out;
        }
        out += " " + VariableNameOf(reference, translate);
        FieldType type;
        DataContext* context = CurrentDataContext();
        if (context != nullptr && context->GetReferenceType(reference, type)) {
            DefinitionFieldType shown;
            // Only the FieldType part is assigned; the members that DefinitionFieldType adds keep
            // their initial values.
            static_cast<FieldType&>(shown) = type;
            String255 typeText;
            DataTypeText(shown, owner.library, typeText, true, true, type.valueType != TypeWithoutLength);
            if (!typeText.IsEmpty())
                out += " (" + Bytes(typeText) + ")";
        }
        reference.Clear();
        // The variable is already written, so the loop starts at the parameter. Forwards it ends
        // after that; reversed it goes on to the options and then skips the references because
        // declared is set.
        order = 3;
    }

    // The bounds cover both directions: counting up ends at 4 and counting down ends at 0.
    for (; order >= 1 && order <= 3; order += made.reverseOrder ? -1 : 1) {
        if (order == 1) {
            if (declared)
                continue;
            if (made.Slot(SlotFirstReferencePrompt) > 0 && made.Slot(SlotSecondReferencePrompt) > 0) {
                std::string both = TemplateText(TextTwoReferences, translate);
                MarkPlaceholders(both);
                // Read before the places are filled because an empty second reference is replaced
                // by the first: a line with only A shows A in both places.
                std::string second = SlotText(line, address, LineSlotSecond, made, translate);
                SubstituteFirst(both, Placeholder, SlotText(line, address, LineSlotFirst, made, translate));
                SubstituteFirst(both, Placeholder,
                                second.empty() ? SlotText(line, address, LineSlotFirst, made, translate)
                                               : second);
                out += " " + both;
            } else if (made.Slot(SlotFirstReferencePrompt) > 0) {
                std::string text = SlotText(line, address, LineSlotFirst, made, translate);
                // Extra words are added only round a reference that is there. A lead joins the
                // line with its "$" turned into a place, which the substitution below fills unless
                // the name still holds an earlier one. A wrapper takes the reference into itself
                // first, and the combined text is then placed as a whole.
                if (!text.empty()) {
                    if (made.referenceWrapper2641 || made.referenceWrapper2649) {
                        std::string lead = TemplateText(
                            made.referenceWrapper2649 ? TextReferenceLeadB : TextReferenceLead, translate);
                        MarkPlaceholders(lead);
                        out += " " + lead;
                    } else if (made.referenceWrapper3371 || made.referenceWrapper3372) {
                        std::string wrapper = TemplateText(made.referenceWrapper3371 ? TextStatementReference
                                                                                     : TextFetchReference,
                                                           translate);
                        SubstituteFirst(wrapper, '$', text);
                        text = wrapper;
                    } else if (command == CommandExternal) {
                        out += " " + TemplateText(TextExternalResult, translate);
                    }
                }
                if (!SubstituteFirst(out, Placeholder, text))
                    out += " " + text;
            } else if (made.Slot(SlotNumberChoice) > 0) {
                // Each choice text ends with the number it stands for, which is taken off before
                // the words are shown. A negative number shows no choice, and the search ends at
                // the first empty text or after the last of the range.
                int32_t number = line.GetFirstNumber(address);
                for (int32_t n = TextFirstNumberChoice; number >= 0 && n <= TextLastNumberChoice; ++n) {
                    String255 choice;
                    LoadTemplateText(n, choice, translate);
                    if (choice.IsEmpty())
                        break;
                    if (choice.TakeTrailingNumber() == number) {
                        out += " " + Bytes(choice);
                        break;
                    }
                }
            }
        } else if (order == 2) {
            // The texts are collected first so that brackets and commas depend on what was found:
            // "&One" and "Two" become " (One,Two)", and no options add nothing.
            std::vector<std::string> taken;
            bool numberRead = false;
            int32_t firstNumber = 0;
            // These slots exclude each other: the line's first number is itself the slot number of
            // the chosen text, so 24 selects slot 24. The number is read once, and only if the
            // template uses one of these slots.
            for (int16_t k = 23; k <= 26; ++k) {
                if (made.Slot(k) <= 0)
                    continue;
                if (!numberRead) {
                    firstNumber = line.GetFirstNumber(address);
                    numberRead = true;
                }
                if (firstNumber == k)
                    taken.push_back(TemplateText(made.Slot(k), translate));
            }
            // Options 1 to 4 take their text from slots 8 to 11, or from a second group when that
            // slot is 0. Option 2, for example, looks in slot 9 and then in slot 30.
            for (int16_t k = 1; k <= 4; ++k) {
                int32_t text = made.Slot(static_cast<int16_t>(7 + k));
                if (text == 0)
                    text = made.Slot(static_cast<int16_t>(28 + k));
                if (text > 0 && line.TestOption(k))
                    taken.push_back(TemplateText(text, translate));
            }
            // Here k is offset by 4 for the option and by 31 for the text, so k = 2 tests option 6
            // and shows slot 33.
            for (int16_t k = 1; k <= 4; ++k) {
                int32_t text = made.Slot(static_cast<int16_t>(31 + k));
                if (text > 0 && line.TestOption(static_cast<int16_t>(k + 4)))
                    taken.push_back(TemplateText(text, translate));
            }
            for (size_t i = 0; i < taken.size(); ++i)
                out += (i == 0 ? " (" : ",") + WithoutAmpersands(taken[i]);
            if (!taken.empty())
                out += ")";
        } else if (made.Slot(SlotParameterPrompt) > 0) {
            bool shown = made.plainParameter != 0;
            std::string text = SlotText(line, address, LineSlotParameter, made, translate);
            if (!text.empty() && made.parameterWrapper3373) {
                std::string wrapper = TemplateText(TextStatementParameters, translate);
                SubstituteFirst(wrapper, '$', text);
                text = wrapper;
            }
            // A class or method display makes the parameter plain, since the braces are needed for
            // the resolved name: "A/3" with a method named Print becomes "A/3 {Print}". The number
            // starts at -1 so that a target without a method number adds no name.
            if (made.Slot(SlotClassNameDisplay) > 0 || made.Slot(SlotMethodNameDisplay) > 0) {
                shown = true;
                ResolvedClass target;
                int16_t number = -1;
                int16_t resolved = 1;
                if (command == CommandCall || command == CommandCallReturning) {
                    CallParameterBytes parameters;
                    resolved = ResolveMethodCallParameter(line, owner.library, owner.classItem, address,
                                                          target, number, parameters, false);
                } else {
                    resolved = ResolveClassNameParameter(line, false, owner.library, owner.classItem, address,
                                                         target, number, true, true, WindowOrMenuKind, 0);
                }
                String255 name;
                int16_t found = 0;
                if (resolved == 0 && number >= 0 &&
                    GetMethodNameForCall(target.library, target.classItem, number, name, found) &&
                    !name.IsEmpty())
                    text += " {" + Bytes(name) + "}";
            }
            // The forms are tried in this order and only one applies. A loop writes its range, and
            // a place left in the text takes the parameter. Otherwise a text 5 appears as " {5}"
            // when it is not plain, " 5" when it is, or " = 5" as the initial value of a
            // declaration.
            if (made.nameText == TextForNumberName || made.nameText == TextForListLinesName) {
                out += " " + LoopText(text, line, made, translate);
            } else if (HasPlaceholder(out)) {
                // Shortens the parameter rather than the words behind its place, which a cut at
                // the end would remove. With 55 characters in the line, 54 remain once the marker
                // is replaced, so the parameter may have 201 to reach 255.
                size_t rest = out.size() - 1;
                if (limited && rest + text.size() > LimitedLength)
                    text.resize(rest < LimitedLength ? LimitedLength - rest : 0);
                SubstituteFirst(out, Placeholder, text);
            } else if (!shown) {
                if (!text.empty())
                    out += " {" + text + "}";
            } else if (!declared) {
                out += " " + text;
            } else if (!text.empty()) {
                out += " = " + text;
            }
        }
    }
    // Places no part filled stay empty.
    std::string cleaned;
    for (char c : out)
        if (c != Placeholder)
            cleaned.push_back(c);
    return cleaned;
}

// Parameter 1 holds the comment as raw bytes in the stored character set. They are copied before
// translation, so the line itself is not changed.
std::string CommentText(CommandLine& line, bool translate, bool limited) {
    int16_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    line.GetParameter(1, kind, bytes, length, false);
    if (bytes == nullptr || length <= 0)
        return {};
    if (limited && length > static_cast<int32_t>(LimitedLength))
        length = static_cast<int32_t>(LimitedLength);
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    if (translate)
        StoredToWindowsTable().TranslateBytes(text.data(), static_cast<int32_t>(text.size()));
    return std::string(CommentLeadBlanks, ' ') + ";; " + text;
}

std::string LineText(CommandLine& line, const ResolvedClass& owner, const ItemAddress& address,
                     bool translate, bool limited) {
    // A blank line gives an empty text at once; neither a template nor a comment is looked up for
    // it.
    if (line.Command() == BlankLineCommand)
        return {};
    return LineBody(line, owner, address, translate, limited) + CommentText(line, translate, limited);
}

void Store(const std::string& text, CountedString& out) {
    // The cut is made at the end of the finished text, so a comment is shortened before the
    // command in front of it.
    size_t length = text.size() < LimitedLength ? text.size() : LimitedLength;
    out.SetBytes(text.data(), static_cast<int32_t>(length));
}

// Compares parameter 0, trimmed and in upper case, with the words of the list that starts at
// firstText. If an entry has the word Left and the number 2, the parameter " left " gives code 2
// and result 0. When the list ends without a match the result is 1 and the code 0.
int16_t FindWordCode(CommandLine& line, const ItemAddress& address, int32_t firstText, int32_t& code) {
    code = 0;
    MemoryBlock block;
    GetParameterAsText(line, 0, address, true, block, true);
    String255 word;
    word.SetBytes(block.Data(), block.Length());
    word.Trim(true, true);
    word.UpperCase();
    for (int32_t n = firstText;; ++n) {
        String255 text;
        LoadResourceText(n, text);
        if (text.IsEmpty())
            return 1;
        // The number has to come off before the comparison, as it would otherwise count as part of
        // the word.
        int32_t number = text.TakeTrailingNumber();
        text.UpperCase();
        if (text.Compare(word) == 0) {
            code = number;
            return 0;
        }
    }
}

} // namespace

// Converts the loaded text in place, and only when a conversion table is active; otherwise both
// settings of noConversion give the same text.
void LoadTemplateText(int32_t number, CountedString& out, bool noConversion) {
    LoadResourceText(number, out);
    if (!noConversion && WindowsToStoredTable().IsActive())
        WindowsToStoredTable().TranslateBytes(out.Text(), out.Length());
}

void FormatMethodLine(CommandLine& line, const ResolvedClass& owner, const ItemAddress& address,
                      CountedString& out, bool translate) {
    Store(LineText(line, owner, address, translate, true), out);
}

// Nothing is cut here, so long parameters and comments stay whole. FormatMethodLineToValue, and
// through it ConvertToTextLine, depends on that.
std::string FormatMethodLineText(CommandLine& line, const ResolvedClass& owner, const ItemAddress& address,
                                 bool translate) {
    return LineText(line, owner, address, translate, false);
}

void FormatMethodLineToValue(CommandLine& line, const ResolvedClass& owner, const ItemAddress& address,
                             ValueCell& out, bool translate) {
    std::string text = FormatMethodLineText(line, owner, address, translate);
    out.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
}

// The template must be the one for this line's command, because it decides whether the parameter
// slot means an initial value and whether a number gets square brackets.
void FormatLineSlot(CommandLine& line, const ItemAddress& address, int16_t slotKind, CountedString& out,
                    const CommandTemplate& made, bool translate) {
    Store(SlotText(line, address, slotKind, made, translate), out);
}

void FormatLineSlotToValue(CommandLine& line, const ItemAddress& address, int16_t slotKind, ValueCell& out,
                           const CommandTemplate& made, bool translate) {
    std::string text = SlotText(line, address, slotKind, made, translate);
    out.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
}

int16_t FindParameterWordCode(CommandLine& line, const ItemAddress& address, int32_t& code) {
    return FindWordCode(line, address, WordList1, code);
}
int16_t FindParameterWordCode2(CommandLine& line, const ItemAddress& address, int32_t& code) {
    return FindWordCode(line, address, WordList2, code);
}
int16_t FindParameterWordCode3(CommandLine& line, const ItemAddress& address, int32_t& code) {
    return FindWordCode(line, address, WordList3, code);
}
int16_t FindParameterWordCode4(CommandLine& line, const ItemAddress& address, int32_t& code) {
    return FindWordCode(line, address, WordList4, code);
}
int16_t FindParameterWordCode5(CommandLine& line, const ItemAddress& address, int32_t& code) {
    return FindWordCode(line, address, WordList5, code);
}

// ---- Turning a line into a text line ----

int16_t EditableCommandLine::ConvertToTextLine(const ItemAddress& classAddress, const ItemAddress& address) {
    if (Command() == CommandCommentB)
        return 1;
    ResolvedClass owner;
    owner.library = classAddress.m_library;
    // The class item is stored with LibraryItemBias added, so a word of the bias plus 7 means item
    // 7. A smaller word names no item and leaves the owner's initial value.
    if (classAddress.m_word2 >= LibraryItemBias)
        owner.classItem = static_cast<int32_t>(classAddress.m_word2 - LibraryItemBias);
    FullValueCell text;
    // Formatted without translation, because the text goes back into the method and must stay in
    // the stored character set.
    FormatMethodLineToValue(*this, owner, address, text, false);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    text.GetBytes(bytes, length);
    std::vector<uint8_t> copy(bytes, bytes + (bytes != nullptr && length > 0 ? length : 0));
    MemoryBlock compiled;
    int32_t errorStart = 0;
    int32_t errorEnd = 0;
    // The line is not touched until its text has compiled to something; on failure or an empty
    // result it keeps its command and parameters and the caller gets 1.
    if (TokeniseMethodText(address, KindRawText, copy.data(), static_cast<int32_t>(copy.size()), compiled,
                           errorStart, errorEnd, false) != 0 ||
        compiled.Length() <= 0)
        return 1;
    // Clears the old command, references and options before the new content is set. The old
    // comment is not lost, as it is already part of the compiled text.
    Reset();
    SetCommand(CommandCommentB);
    SetParameter(0, KindRawText, compiled.Data(), compiled.Length());
    return 0;
}
