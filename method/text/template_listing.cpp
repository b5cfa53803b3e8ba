/*
 * Builds a one-line description of a command from its template and can write the lines of the
 * listed commands to a file. TemplateLineText starts with the command's name and lets a
 * LineBuilder add references, options and parameter prompt, each of which may fill a "$" in the
 * line or append to it, so their order shapes the result. WriteCommandTemplateFile steps through
 * the command group list with NextListedCommand, fetches each template and writes its line at a
 * running file position.
 */
#include "method/text/template_listing.h"

#include "core/memory/counted_string.h"
#include "core/text/key_code.h"
#include "core/text/number_text.h"
#include "core/text/resource_text.h"
#include "data/files/disk_file.h"
#include "method/store/command_templates.h"
#include "method/text/command_group_list.h"
#include "method/text/method_line_formatter.h"
#include "method/text/method_line_parser.h"

namespace {

constexpr int16_t FirstHighCommand = 1800;
constexpr int16_t LastHighCommand = 1999;
constexpr int16_t LastLowCommand = 499;

std::string Text(int32_t number) {
    return ResourceTextString(number);
}

// A text of the template with its "&" marks removed.
std::string PlainText(int32_t number) {
    return WithoutAmpersands(Text(number));
}

// Only one colon is removed, and an empty text is returned as it is.
std::string WithoutTrailingColon(std::string text) {
    if (!text.empty() && text.back() == ':')
        text.pop_back();
    return text;
}

// Replaces the first "$" at or after from by the insert; the position after
// the insert, or npos when there was no "$".
size_t ReplaceDollar(std::string& line, const std::string& insert, size_t from = 0) {
    size_t at = line.find('$', from);
    if (at == std::string::npos)
        return at;
    line.replace(at, 1, insert);
    return at + insert.size();
}

class LineBuilder {
public:
    LineBuilder(const CommandTemplate& made, bool styled) : m_made(made), m_styled(styled) {}

    // A mark is two characters, the lead and the kind. Unstyled lines get an empty string here, so
    // the other methods build both forms without testing for it.
    std::string Mark(uint8_t kind) const {
        if (!m_styled)
            return std::string();
        return std::string{static_cast<char>(TemplateMarkLead), static_cast<char>(kind)};
    }
    std::string M1() const { return Mark(TemplateMarkEnd); }
    std::string M2() const { return Mark(TemplateMarkPrompt); }
    std::string M4() const { return Mark(TemplateMarkOption); }

    // The prompt of a reference place.
    std::string ReferencePrompt() const {
        if (m_made.referenceStyle == ReferenceStyleNumber)
            return Text(TextTemplateNumber);
        if (m_made.referenceStyle == ReferenceStyleNameText)
            return " " + WithoutTrailingColon(Text(m_made.Slot(SlotFirstReferencePrompt)));
        return Text(TextTemplateReference);
    }

    void Declaration(std::string& line) const {
        line += M2() + Text(TextTemplateReference) + M1() + " (" + M2() + Text(TextTemplateDeclaredType) +
                M1() + ")" + M4() + Text(TextTemplateInitialValue) + M1();
    }

    void References(std::string& line) const {
        std::string prompt = ReferencePrompt();
        // Two references share a text of their own with a "$" for each. It is appended to the
        // line, so a "$" in the command name stays free for the parameter prompt.
        if (m_made.Slot(SlotFirstReferencePrompt) > 0 && m_made.Slot(SlotSecondReferencePrompt) > 0) {
            std::string both = Text(TextTwoReferences);
            size_t next = ReplaceDollar(both, M2() + prompt + M4());
            if (next != std::string::npos)
                ReplaceDollar(both, prompt + M1(), next);
            line += " " + both;
            return;
        }
        if (m_made.Slot(SlotFirstReferencePrompt) > 0) {
            std::string place = M2() + prompt + M4();
            // The lead text is appended before the search for "$" below, so a "$" in it can take
            // the prompt as well. The other wrappers go around the place instead, and show only
            // when the line has no "$" and the place is appended.
            if (m_made.referenceWrapper2641 != 0 || m_made.referenceWrapper2649 != 0) {
                line += " " +
                        PlainText(m_made.referenceWrapper2649 != 0 ? TextReferenceLeadB : TextReferenceLead);
            } else if (m_made.referenceWrapper3371 != 0 || m_made.referenceWrapper3372 != 0) {
                std::string wrapper =
                    PlainText(m_made.referenceWrapper3371 != 0 ? TextStatementReference : TextFetchReference);
                ReplaceDollar(wrapper, place);
                place = wrapper;
            }
            if (ReplaceDollar(line, M2() + prompt + M1()) == std::string::npos)
                line += " " + place;
            line += M1();
            return;
        }
        if (m_made.Slot(SlotNumberChoice) > 0)
            line += ": " + M2() + Text(TextTemplateNumberChoice) + M1();
    }

    // Slots without a text are passed over, and with none set not even the brackets appear.
    // Choices are separated by "|" and options by a comma: choices X and Y with option Z give " (
    // X | Y, Z )" when unstyled.
    void Options(std::string& line) const {
        struct Walked {
            int16_t first;
            int16_t last;
            bool choice;
        };
        static constexpr Walked Walk[] = {{SlotChoice23, SlotChoice23 + 3, true},
                                          {SlotOption1, SlotOption1 + 3, false},
                                          {SlotOption5, SlotOption5 + 3, false}};
        bool first = true;
        bool firstOption = true;
        for (const Walked& part : Walk) {
            for (int16_t slot = part.first; slot <= part.last; ++slot) {
                int32_t number = m_made.Slot(slot);
                if (number <= 0)
                    continue;
                if (first) {
                    line += " (";
                    if (part.choice)
                        line += M2();
                } else {
                    line += part.choice ? " |" : ",";
                }
                first = false;
                // The option mark is written once, before the first option, and covers the rest up
                // to the end mark after the loops.
                if (!part.choice && firstOption) {
                    line += M4();
                    firstOption = false;
                }
                line += " " + PlainText(number);
            }
        }
        if (!first)
            line += M1() + " )";
    }

    void ParameterZero(std::string& line) const {
        int32_t prompt = m_made.Slot(SlotParameterPrompt);
        if (prompt <= 0)
            return;
        std::string shown = " " + M2() + WithoutTrailingColon(Text(prompt)) + " " + M1();
        // The statement text takes the "$" of the line first; if it holds a "$" itself, the prompt
        // can then go there in the next step.
        if (m_made.parameterWrapper3373 != 0)
            ReplaceDollar(line, PlainText(TextStatementParameters));
        if (ReplaceDollar(line, shown) == std::string::npos)
            line += shown;
    }

private:
    const CommandTemplate& m_made;
    bool m_styled;
};

bool IsWrittenCommand(int16_t command) {
    return (command >= 1 && command <= LastLowCommand) ||
           (command >= FirstHighCommand && command <= LastHighCommand);
}

} // namespace

// The name is cut before its "&" marks are removed, so they count towards the length and the
// result can be shorter than TemplateHeaderNameLength.
std::string TemplateHeaderName(const std::string& defaultName) {
    String255 name;
    name.SetBytes(defaultName.data(), static_cast<int32_t>(defaultName.size()));
    if (name.Length() > TemplateHeaderNameLength)
        name.SetLength(TemplateHeaderNameLength);
    name.UpperCase();
    return WithoutAmpersands(std::string(reinterpret_cast<const char*>(name.Text()), name.Length()));
}

// A template without a name text gives an empty line, which WriteCommandTemplateFile takes as a
// sign to skip the command.
std::string TemplateLineText(const CommandTemplate& made, bool nameOnly, int16_t command) {
    std::string line;
    if (made.nameText <= 0)
        return line;
    // The Shift key is read at each call, so the same template can give a styled or a plain line.
    // Only the styled one has the number and header name in front, each closed by "!".
    bool styled = !IsShiftDown();
    LineBuilder builder(made, styled);
    if (styled) {
        String255 number;
        IntegerToText(command, number);
        line += std::string(reinterpret_cast<const char*>(number.Text()), number.Length()) + "!" +
                TemplateHeaderName(Text(CommandNameTextBase + command)) + "!";
    }
    line += PlainText(made.nameText);
    if (made.nameInsertText > 0)
        ReplaceDollar(line, PlainText(made.nameInsertText));
    if (nameOnly || line.empty())
        return line;
    if (made.IsDeclaration()) {
        builder.Declaration(line);
        return line;
    }
    // Whichever of references and parameter prompt comes first gets the first "$". For a name like
    // "A $ B $" with a single reference, the normal order puts the reference at the first and the
    // prompt at the second.
    if (made.reverseOrder != 0) {
        builder.ParameterZero(line);
        builder.Options(line);
        builder.References(line);
    } else {
        builder.References(line);
        builder.Options(line);
        builder.ParameterZero(line);
    }
    return line;
}

void FormatTemplateLine(const CommandTemplate& made, bool nameOnly, CountedString& out, int16_t command) {
    std::string line = TemplateLineText(made, nameOnly, command);
    out.SetBytes(line.data(), static_cast<int32_t>(line.size()));
}

// position is a cursor the caller keeps; it is raised before reading, so a start at 0 reads entry
// 1 first. A zero entry, the end of the list or no list at all gives false and sets position back
// to 0, so the next call starts over.
bool NextListedCommand(int32_t& position, int16_t& command) {
    CommandGroupList* list = CommandGroupList::Instance();
    while (list != nullptr && position + 1 < list->Capacity()) {
        ++position;
        int16_t entry = list->Word(position);
        if (entry == 0)
            break;
        // There is no upper limit here, so numbers above LastHighCommand are answered too; the
        // file writer leaves those out through IsWrittenCommand.
        if ((entry >= 1 && entry <= LastLowCommand) || entry >= FirstHighCommand) {
            command = entry;
            return true;
        }
    }
    position = 0;
    command = 0;
    return false;
}

void WriteCommandTemplateFile(const std::string& folder) {
    String255 folderText;
    folderText.AssignCText(folder.c_str());
    // An empty folder is passed on as a null pointer. Otherwise this points into folderText, which
    // has to live as long as the file calls use it.
    const CountedString* where = folder.empty() ? nullptr : &folderText;
    String255 name(TemplateListingFileName);
    {
        // A listing that can be opened is closed and deleted before the new one is created. The
        // inner block ends the life of old before that.
        DiskFile old;
        if (old.Open(name, where, true, false) == 0) {
            old.Close();
            DeleteDiskFile(name, where);
        }
    }
    DiskFile file;
    if (file.Create(name, where, false) != 0)
        return;
    static const char LineEnd[2] = {'\r', '\n'};
    int32_t position = 0;
    int32_t listPosition = 0;
    int16_t command = 0;
    while (NextListedCommand(listPosition, command)) {
        if (!IsWrittenCommand(command))
            continue;
        CommandTemplate made;
        GetCommandTemplate(made, command, 0);
        std::string line = TemplateLineText(made, false, command);
        if (line.empty())
            continue;
        // The position is given with each write: a line of 20 characters at 0 puts its line end at
        // 20 and the next line at 22. A failed write ends the loop, and the file is still closed
        // below with what it holds by then.
        if (file.Write(line.data(), position, static_cast<int32_t>(line.size())) != 0 ||
            file.Write(LineEnd, position + static_cast<int32_t>(line.size()), 2) != 0)
            break;
        position += static_cast<int32_t>(line.size()) + 2;
    }
    file.Close();
}
