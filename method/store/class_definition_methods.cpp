// The methods of an older class record rebuilt in the current method
// format (ClassDefinitionRecord::ConvertToMethods, declared with the record
// in library/content/class_definition_record.h): each old line becomes an
// editable command line of the same command, the lines that the current
// event model needs are put into the methods of push buttons, and a few
// commands whose parameters named things by their old names are renamed.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/core_errors.h"
#include "core/memory/counted_string.h"
#include "core/rows/record_definition.h"
#include "core/text/resource_text.h"
#include "data/context/variable_reference.h"
#include "library/content/class_definition_record.h"
#include "library/content/old_record_kinds.h"
#include "library/content/old_search_record.h"
#include "library/older/old_library_format.h"
#include "method/command_numbers.h"
#include "method/method_code.h"
#include "method/store/class_method_table.h"
#include "method/store/command_templates.h"
#include "method/stored_method_line.h"

namespace {

// The texts of the lines put into an old push button's method: a comment,
// and the condition that lets the lines run on a click only (compiled, it
// is the reference of "#" variable 73: the bytes 228 and 73).
constexpr int32_t TextButtonCondition = 510;
constexpr int32_t TextButtonComment = 511;
// The old and the new name that the renamed commands carry.
constexpr int32_t TextOldName = 19017;
constexpr int32_t TextNewName = 19018;
constexpr uint8_t ButtonConditionBytes[2] = {228, 73};

// An old line's header word.
constexpr uint16_t OldCommandMask = 0x1FF;
constexpr int OldKindShift = 9;
constexpr uint16_t OldKindBits = 3;
constexpr uint16_t OldOptionBit = 0x800;
constexpr int OldOptionCount = 4;
constexpr int16_t OldKindSecondOperand = 2;
constexpr int16_t OldKindNameList = 3;
constexpr int32_t OldLineHeaderSize = 5;
// The offsets of an entry's data (library/content/class_definition_record.h).
constexpr int32_t DataFirstLineOffset = 2;
constexpr int32_t DataLocalsFlagOffset = 4;
constexpr int32_t DataLocalsLengthOffset = 6;
constexpr int32_t DataLocalsOffset = 8;

// What a command does with the old name.
enum class Renaming : uint8_t {
    CallPrefix,        // a parameter beginning with the name and "/": renamed, compiled again
    NameBeforeSlash,   // "name/rest": the name renamed
    WholeText,         // a text equal to the name: renamed
    WholeTextCompiled, // the same, compiled as a calculation of kind 4
    Option2,           // option 2 set
    NumberPlusOne,     // the first number plus 1
};

struct RenamingRule {
    uint16_t command;
    Renaming renaming;
};

constexpr RenamingRule RenamingRules[] = {
    {40, Renaming::CallPrefix},       {76, Renaming::CallPrefix},
    {244, Renaming::NameBeforeSlash}, {245, Renaming::NameBeforeSlash},
    {280, Renaming::NameBeforeSlash}, {281, Renaming::NameBeforeSlash},
    {282, Renaming::NameBeforeSlash}, {283, Renaming::NameBeforeSlash},
    {79, Renaming::WholeText},        {180, Renaming::WholeTextCompiled},
    {181, Renaming::WholeText},       {248, Renaming::WholeText},
    {72, Renaming::Option2},          {184, Renaming::Option2},
    {392, Renaming::NumberPlusOne},
};
constexpr int16_t KindCompiledName = 4;

const RenamingRule* RenamingOf(uint16_t command) {
    for (const RenamingRule& rule : RenamingRules)
        if (rule.command == command)
            return &rule;
    return nullptr;
}

// One old line as it is stored.
struct OldLine {
    uint16_t header = 0;
    int16_t operand = 0;
    const uint8_t* text = nullptr;
    int32_t length = 0;

    uint16_t Command() const { return header & OldCommandMask; }
    int16_t Kind() const { return static_cast<int16_t>((header >> OldKindShift) & OldKindBits); }
};

// The lines of an entry's data (already brought to this machine's order
// and checked by the record's conversion; a line that runs past the data
// ends the walk).
std::vector<OldLine> OldLinesOf(const uint8_t* code, int32_t length) {
    std::vector<OldLine> lines;
    int32_t at = 1;
    if (length > 3 && code[0] != 0)
        at = ReadOld16(code + DataFirstLineOffset, false);
    while (at >= 1 && at + OldLineHeaderSize <= length) {
        OldLine line;
        line.header = ReadOld16(code + at, false);
        line.operand = static_cast<int16_t>(ReadOld16(code + at + 2, false));
        line.length = code[at + 4];
        line.text = code + at + OldLineHeaderSize;
        if (at + OldLineHeaderSize + line.length > length)
            break;
        lines.push_back(line);
        at += OldLineHeaderSize + line.length;
    }
    return lines;
}

bool IsButtonConditionLine(const OldLine& line) {
    return line.Command() == CommandIfCalculation && line.Kind() == KindCalculation && line.length == 2 &&
           std::memcmp(line.text, ButtonConditionBytes, 2) == 0;
}

bool StartsWith(const uint8_t* text, int32_t length, const CountedString& prefix) {
    return prefix.Length() > 0 && length >= prefix.Length() &&
           std::memcmp(text, prefix.Text(), static_cast<size_t>(prefix.Length())) == 0;
}

class MethodConverter {
public:
    explicit MethodConverter(const ItemAddress& address) : m_address(address) {
        LoadResourceText(TextOldName, m_oldName);
        LoadResourceText(TextNewName, m_newName);
    }

    // The line from an old line; 0 or the compiler's error.
    int16_t ConvertLine(const OldLine& old, EditableCommandLine& line) {
        uint16_t command = old.Command();
        line.Reset();
        line.SetCommand(command);
        CommandTemplate pattern;
        GetCommandTemplate(pattern, static_cast<int16_t>(command), 0);
        for (int n = 0; n < OldOptionCount; ++n)
            if ((old.header & (OldOptionBit << n)) != 0)
                line.SetOption(static_cast<int16_t>(n + 1));
        const RenamingRule* rule = RenamingOf(command);
        if (old.operand < 0) {
            int32_t number = ~old.operand;
            // A numbered reference where the template's first place is one,
            // else the first number.
            if (pattern.referenceStyle == ReferenceStyleNumber) {
                SetReference(line, number, 0, true, true);
            } else {
                if (rule != nullptr && rule->renaming == Renaming::NumberPlusOne)
                    ++number;
                line.SetFirstNumber(number);
            }
        } else if (old.operand > 0) {
            SetReference(line, old.operand >> 8, static_cast<int16_t>(old.operand & 0xFF), false, true);
        }
        if (rule != nullptr && rule->renaming == Renaming::Option2)
            line.SetOption(2);
        if (old.Kind() == OldKindSecondOperand) {
            if (old.length == 2) {
                int16_t second = static_cast<int16_t>(ReadOld16(old.text, false));
                if (second < 0)
                    line.SetSecondNumber(~second);
                else if (second > 0)
                    SetReference(line, second >> 8, static_cast<int16_t>(second & 0xFF), false, false);
            }
            return 0;
        }
        return ConvertText(old, rule, pattern, line);
    }

    // The two lines put before an old button method's lines, and the line
    // that ends them.
    int16_t InsertedLine(uint16_t command, int32_t text, EditableCommandLine& line) {
        line.Reset();
        line.SetCommand(command);
        if (text == 0)
            return 0;
        CommandTemplate pattern;
        GetCommandTemplate(pattern, static_cast<int16_t>(command), 0);
        String255 value;
        LoadResourceText(text, value);
        return line.CompileParameter(0, m_address, static_cast<uint8_t>(pattern.parameterKind), value.Text(),
                                     value.Length());
    }

private:
    void SetReference(EditableCommandLine& line, int32_t group, int16_t field, bool numbered, bool first) {
        VariableReference reference;
        reference.Init();
        MakeVariableReference(group, field, m_address, reference, numbered);
        if (first)
            line.SetFirstReference(m_address, reference);
        else
            line.SetSecondReference(m_address, reference);
        reference.Clear();
    }

    int16_t ConvertText(const OldLine& old, const RenamingRule* rule, const CommandTemplate& pattern,
                        EditableCommandLine& line) {
        int16_t kind = old.Kind();
        if (kind == OldKindNameList && old.length > 0 &&
            ((old.text[0] >= 3 && old.text[0] <= 11) || (old.text[0] >= 60 && old.text[0] <= 63)))
            kind = old.text[0];
        std::vector<uint8_t> text(old.text, old.text + old.length);
        Renaming renaming = rule == nullptr ? Renaming::Option2 : rule->renaming;
        bool compile = false;
        // Compiled in the parameter kind of the command's template.
        uint8_t compileKind = static_cast<uint8_t>(pattern.parameterKind);
        if (rule != nullptr && StartsWith(text.data(), static_cast<int32_t>(text.size()), m_oldName)) {
            bool slashFollows = static_cast<int32_t>(text.size()) > m_oldName.Length() &&
                                text[static_cast<size_t>(m_oldName.Length())] == '/';
            bool whole = static_cast<int32_t>(text.size()) == m_oldName.Length();
            if (((renaming == Renaming::CallPrefix || renaming == Renaming::NameBeforeSlash) &&
                 slashFollows) ||
                ((renaming == Renaming::WholeText || renaming == Renaming::WholeTextCompiled) && whole)) {
                text.erase(text.begin(), text.begin() + m_oldName.Length());
                text.insert(text.begin(), m_newName.Text(), m_newName.Text() + m_newName.Length());
                compile = renaming == Renaming::CallPrefix || renaming == Renaming::WholeTextCompiled;
                if (renaming == Renaming::WholeTextCompiled)
                    compileKind = KindCompiledName;
            }
        }
        if (compile)
            return line.CompileParameter(0, m_address, compileKind, text.data(),
                                         static_cast<int32_t>(text.size()));
        if (text.empty())
            return 0;
        MemoryBlock converted;
        ConvertOldEntryText(kind, text.data(), static_cast<int32_t>(text.size()), m_address, converted);
        line.SetParameter(0, static_cast<uint8_t>(kind), converted.Data(), converted.Length());
        return 0;
    }

    const ItemAddress& m_address;
    String255 m_oldName;
    String255 m_newName;
};

// A nested variable record as a definition (null when it has no fields).
RecordDefinition* DefinitionOf(const uint8_t* bytes, int32_t length, int16_t& error) {
    error = 0;
    if (length < NamedEntryHeaderLength)
        return nullptr;
    MemoryBlock copy;
    if (!copy.ResizeZeroed(length)) {
        error = ErrorOutOfMemory;
        return nullptr;
    }
    std::memcpy(copy.Data(), bytes, static_cast<size_t>(length));
    copy.SetLength(length);
    NamedEntryRecord record;
    record.Attach(copy, nullptr, NamedEntryElementSize, OldNamedEntryKind, NamedEntryHeaderLength, &error);
    if (error != 0) {
        error = 0;
        return nullptr;
    }
    if (record.Count() < 1)
        return nullptr;
    RecordDefinition* definition = RecordDefinition::RecordDefinitionFromClass(record, false, error, nullptr);
    if (definition == nullptr && error == 0)
        error = ErrorOutOfMemory;
    return definition;
}

void NameShortened(const ClassMethodTable& table, const CountedString& method, std::string* shortened) {
    if (shortened == nullptr)
        return;
    String255 className;
    table.GetClassName(className);
    if (!shortened->empty())
        *shortened += ", ";
    shortened->append(reinterpret_cast<const char*>(className.Text()), className.Length());
    *shortened += ".";
    shortened->append(reinterpret_cast<const char*>(method.Text()), method.Length());
}

} // namespace

int16_t ClassDefinitionRecord::ConvertToMethods(ClassMethodTable& table,
                                                const ClassDefinitionRecord* oldClass,
                                                std::string* shortened) {
    if (!HasBlock())
        return 0;
    ItemAddress address;
    table.GetAddress(address);
    // 1. The class variables.
    MemoryBlock variables;
    ReadVariableRecord(variables);
    int16_t error = 0;
    RecordDefinition* definition = DefinitionOf(variables.Data(), variables.Length(), error);
    if (error != 0)
        return error;
    if (definition != nullptr) {
        error = table.StoreClassVariables(definition, true, true);
        if (error != 0 && error != 1)
            return error;
    }
    MethodConverter converter(address);
    int32_t count = std::min<int32_t>(EntryCount(), ClassDefinitionEntryLimit);
    for (int32_t n = 0; n < count; ++n) {
        // 2. The entry, as method n.
        bool button = oldClass != nullptr && n != 0 && oldClass->IsPushButtonMethod(n);
        SelectEntry(n);
        OldMethodEntry entry;
        if (!ReadEntry(entry) || (entry.name.IsEmpty() && entry.length == 0))
            continue;
        table.SelectMethod(static_cast<int16_t>(n));
        MethodCode holder;
        table.LoadMethod(holder, true);
        holder.Clear();
        holder.SetMethodNumber(entry.value);
        holder.Name().Copy(entry.name);
        table.SetMethodName(entry.name);
        // 3. The lines, with those a button method needs.
        std::vector<OldLine> lines = OldLinesOf(entry.data.Data(), entry.length);
        size_t insertAt = lines.size();
        bool insert = false;
        if (button) {
            insertAt = 0;
            while (insertAt < lines.size() && (lines[insertAt].Command() == CommandCommentB ||
                                               lines[insertAt].Command() == CommandMatchLine))
                ++insertAt;
            insert = insertAt == lines.size() || !IsButtonConditionLine(lines[insertAt]);
        }
        // At most 120 lines; in a button method the final command 27 stays,
        // the old lines give way.
        size_t extra = insert ? 3 : 0;
        size_t keep = std::min(lines.size(), static_cast<size_t>(ConvertedMethodLineLimit) - extra);
        if (keep < lines.size()) {
            lines.resize(keep);
            insertAt = std::min(insertAt, keep);
            NameShortened(table, entry.name, shortened);
        }
        // 4-6. Each line stored in its place.
        int16_t k = 0;
        auto store = [&](EditableCommandLine& line) { holder.ReplaceLine(++k, line); };
        for (size_t i = 0; i <= lines.size() && error == 0; ++i) {
            if (insert && i == insertAt) {
                EditableCommandLine comment, condition;
                error = converter.InsertedLine(CommandCommentB, TextButtonComment, comment);
                if (error == 0)
                    error = converter.InsertedLine(CommandIfCalculation, TextButtonCondition, condition);
                if (error != 0)
                    break;
                store(comment);
                store(condition);
            }
            if (i == lines.size())
                break;
            EditableCommandLine line;
            error = converter.ConvertLine(lines[i], line);
            if (error == 0)
                store(line);
        }
        if (error == 0 && insert) {
            EditableCommandLine end;
            converter.InsertedLine(CommandEndIf, 0, end);
            store(end);
        }
        if (error != 0)
            return error;
        // The local variables.
        const uint8_t* data = entry.data.Data();
        if (entry.length >= DataLocalsOffset && data[0] != 0 && data[DataLocalsFlagOffset] == 1) {
            int32_t localsLength = ReadOld16(data + DataLocalsLengthOffset, false);
            if (localsLength >= 4 && DataLocalsFlagOffset + localsLength <= entry.length) {
                RecordDefinition* locals = DefinitionOf(data + DataLocalsOffset, localsLength - 4, error);
                if (error != 0)
                    return error;
                if (locals != nullptr)
                    holder.SetLocalVariables(address, locals, true, true);
            }
        }
        error = table.StoreMethod(holder, true);
        if (error != 0)
            return error;
    }
    table.SelectMethod(-1);
    return 0;
}
