/*
 * Offers the data types of a library in two ways: as a list whose types open to show their
 * subtypes, and as a combo with a companion field for the length or the subtype. Both draw on one
 * walk over the library's types. The list keeps an entry for each walked type and rebuilds its
 * lines from those entries, with each entry remembering its line or 0. The combo stores a type
 * code as each line's tag, and CodeOfType and TypeOfCode translate between codes and field types.
 * In the combo, a selection is followed by ShowCompanions, which decides what is visible beside
 * it.
 */
#include "fields/data_type_fields.h"

#include <algorithm>
#include <string>

#include "core/host/action_result.h"
#include "core/memory/fatal_error.h"
#include "core/text/number_text.h"
#include "core/text/resource_text.h"
#include "core/values/value_types.h"
#include "fields/combo_parts.h"
#include "library/content/definition_reader.h"
#include "library/store/drawing_specs.h"
#include "library/manage/format_tables.h"
#include "library/manage/open_libraries.h"
#include "shell/native_windows/event_object.h"
#include "windows/container_object.h"

namespace {

constexpr int16_t NoticeRebuild = 1;
// The length a character field of length 0 is shown with.
constexpr int32_t UnlimitedLength = 10000000;
constexpr int32_t EventFieldChanged = 16;

Library* OrCurrent(Library* library) {
    return library != nullptr ? library : LibraryState().Current();
}

void LineTextOf(int32_t number, CountedString& out) {
    LoadResourceText(number, out);
}

// The subtype combo in a three-dimensional frame (frame style 1): the frame
// takes 2 pixels on every side and the parts go inside it. An entry part
// that takes typing draws the same frame itself.
void FitIntoThreeDFrame(ComboBoxField& combo) {
    PenSpec frame;
    frame.Set(2, 2, 0);
    combo.SetFramePen(frame);
    if (combo.IsEntryCombo()) {
        combo.EntryPart()->m_threeDFrame = combo.m_threeDFrame;
        combo.EntryPart()->SetFramePen(frame);
    } else {
        // With 0 the drop button's left edge stays where it was requested, while its other three
        // sides still move in by 1 pixel.
        combo.FitPartsInFrame(0);
    }
}

// The entries of the data type walk: type, subtype and level (1 for the
// subtypes a type's first entry leads to).
struct WalkedType {
    int32_t valueType;
    uint8_t subtype;
    int16_t level;
};

std::vector<WalkedType> WalkDataTypes(Library* library, size_t most) {
    std::vector<WalkedType> walked;
    DefinitionFieldType type;
    type.valueType = TypeEmpty;
    bool produced = false;
    // NextDataType moves the same variable on at each call, so it must not be reset inside the
    // loop. The walk ends at the limit, on a failure, or when nothing more is produced.
    while (walked.size() < most && DefinitionReader::NextDataType(type, library, produced) && produced)
        walked.push_back({type.valueType, type.subtype, static_cast<int16_t>(type.subtypeStep < 0 ? 0 : 1)});
    return walked;
}

// The subtypes of a type code in walk order: its subtype lines.
std::vector<WalkedType> SubtypesOfCode(int32_t code, Library* library) {
    std::vector<WalkedType> subtypes;
    for (const WalkedType& t : WalkDataTypes(library, 200)) {
        if (t.level == 0)
            continue;
        // Code 3 gathers two value types into one run of lines, so a subtype number alone does not
        // identify a line; CodeOfType compares the value type as well.
        bool number = t.valueType == TypeNumber || t.valueType == TypeInteger;
        if ((code == 3 && number) || (code == 5 && t.valueType == TypeDateTime))
            subtypes.push_back(t);
    }
    return subtypes;
}

} // namespace

// ---- DataTypeList ----

DataTypeList::DataTypeList(int16_t identifier, VisualObject* parent, Rect rect, Library* library)
    : ListFieldBase(identifier, parent, rect), m_library(OrCurrent(library)) {
    ReadTypes();
    m_currentEntry = m_entries.empty() ? 0 : 1;
}

// Every entry starts again without a line and not excluded. A caller that wants to keep the
// exclusions has to save them first, as Notify does.
void DataTypeList::ReadTypes() {
    m_entries.clear();
    for (const WalkedType& t : WalkDataTypes(m_library, MaximumEntries))
        m_entries.push_back(DataTypeEntry{t.level, t.valueType, t.subtype, 0, false});
}

// Entries count from 1. The last entry has no successor to compare with and gives false, and so
// does 0, which lets callers pass on the result of EntryOfLine without a test.
bool DataTypeList::HasSubtypes(int32_t entry) const {
    return entry >= 1 && entry < EntryCount() && Entry(entry + 1).level > Entry(entry).level;
}

void DataTypeList::EntryText(int32_t entry, CountedString& out) {
    out.SetLength(0);
    if (entry < 1 || entry > EntryCount())
        return;
    const DataTypeEntry& e = Entry(entry);
    DefinitionFieldType type;
    type.valueType = e.valueType;
    type.subtype = e.subtype;
    String255 name;
    DataTypeText(type, m_library, name, true, false, false);
    if (HasSubtypes(entry))
        name.Append(String255("..."));
    for (int32_t blank = 0; blank < 2 * e.level && out.Length() < 255; ++blank)
        out.AppendChar(' ');
    // The indent is written first and the name is cut to what remains: at level 1 there are 2
    // blanks, which leaves 253 characters.
    int32_t room = 255 - out.Length();
    name.SetLength(std::min<int32_t>(name.Length(), room));
    out.Append(name);
}

int32_t DataTypeList::EntryOfLine(int32_t line) const {
    if (line < 1)
        return 0;
    for (int32_t entry = 1; entry <= EntryCount(); ++entry)
        if (Entry(entry).line == line)
            return entry;
    return 0;
}

// Rebuilds the lines around one entry, so that its neighbours on the same level and the entries
// above it show while the subtypes of other types stay closed. An entry number out of range is
// brought to the nearest end; the test for an empty list must come first, as the clamp needs an
// upper limit of at least 1.
void DataTypeList::ShowEntries(int32_t a) {
    if (EntryCount() == 0)
        return;
    a = std::clamp(a, 1, EntryCount());
    m_currentEntry = a;
    std::vector<bool> shown(static_cast<size_t>(EntryCount()) + 1, false);
    // Back to entry 1, then on to the last: an entry is shown when it is
    // no deeper than the shallowest level seen on the way.
    for (int step : {-1, 1}) {
        // With levels 0, 1, 1, 0, 1 and a = 3, the way back shows entries 3, 2 and 1, and the way
        // on shows entry 4, whose level 0 then hides entry 5. With a = 1 only entries 1 and 4
        // show.
        int16_t bound = 9999;
        for (int32_t e = a; e >= 1 && e <= EntryCount(); e += step) {
            DataTypeEntry& entry = m_entries[static_cast<size_t>(e - 1)];
            if (!entry.excluded && entry.level <= bound) {
                shown[static_cast<size_t>(e)] = true;
                bound = entry.level;
            }
        }
    }
    SetUpdateMode(true, true, false);
    m_lines.ClearLines();
    int32_t lines = 0;
    for (int32_t e = 1; e <= EntryCount(); ++e) {
        DataTypeEntry& entry = m_entries[static_cast<size_t>(e - 1)];
        entry.line = 0;
        if (!shown[static_cast<size_t>(e)])
            continue;
        String255 text;
        EntryText(e, text);
        // The line's value joins type and subtype: value type 12 with subtype 5 would give 12005.
        // A subtype is at most 255, so two types cannot run into each other. Top-level lines and
        // entries without a named subtype carry 0.
        uint32_t value = entry.subtype == NoSubtypeNamed || entry.level == 0
                             ? 0
                             : static_cast<uint32_t>(entry.subtype + entry.valueType * 1000);
        if (m_lines.InsertLine(0, &text, value) < 0)
            FatalOutOfMemory();
        // Counting along gives the right number only because the line inserted at 0 goes to the
        // end of the list.
        entry.line = ++lines;
    }
    m_lines.SetCurrentLine(Entry(a).line);
    SetUpdateMode(false, false, false);
    RefreshAll(false);
}

// An entry that already has a line only needs the selection moved. Any other number, 0 included,
// goes through a full rebuild, which brings it into range.
void DataTypeList::MakeEntryCurrent(int32_t entry) {
    if (entry >= 1 && entry <= EntryCount() && Entry(entry).line != 0) {
        m_currentEntry = entry;
        SetCurrentLine(Entry(entry).line, true);
    } else {
        ShowEntries(entry);
    }
}

void DataTypeList::Realise() {
    ListFieldBase::Realise();
    // A type selected before this point has already filled the list, and that choice is kept.
    if (LineCount() == 0)
        ShowEntries(1);
}

void DataTypeList::HandleEvent(PendingAction& action, ActionResult& result) {
    auto* event = action.Kind() == PendingActionEvent ? dynamic_cast<EventObject*>(&action) : nullptr;
    if (event != nullptr && event->Type() == EventField) {
        int32_t entry = EntryOfLine(CurrentLine());
        if (HasSubtypes(entry) && event->Value() == FieldEventClick) {
            // The click on a type with subtypes is swallowed.
            event->SetValue(0);
        } else if (HasSubtypes(entry) && event->Value() == FieldEventDoubleClick) {
            // Opening makes the first subtype the current entry. The double click is then answered
            // with a click event of this list, raised also when the subtypes were already open,
            // and the base handling is left out.
            if (Entry(entry + 1).line == 0)
                ShowEntries(entry + 1);
            result.Replace(NewFieldEvent22(this, FieldEventClick));
            return;
        }
    }
    ListFieldBase::HandleEvent(action, result);
}

void DataTypeList::Notify(int16_t code, intptr_t value, int32_t value2) {
    if (code == NoticeRebuild) {
        // The current type and the exclusions must be taken before ReadTypes discards the entries.
        // At most RememberedExclusions of them are carried over, matched by value type and subtype
        // because entry numbers may differ after the new walk.
        FieldType current;
        GetCurrentType(current);
        std::vector<std::pair<int32_t, uint8_t>> excluded;
        for (const DataTypeEntry& entry : m_entries)
            if (entry.excluded && excluded.size() < RememberedExclusions)
                excluded.emplace_back(entry.valueType, entry.subtype);
        ReadTypes();
        for (DataTypeEntry& entry : m_entries)
            for (const auto& [valueType, subtype] : excluded)
                if (entry.valueType == valueType && entry.subtype == subtype)
                    entry.excluded = true;
        // After ReadTypes no entry has a line, so SelectType ends in ShowEntries and the lines are
        // rebuilt, not merely selected.
        if (current.valueType != TypeEmpty)
            SelectType(current);
        else
            ShowEntries(1);
    }
    ListFieldBase::Notify(code, value, value2);
}

void DataTypeList::ExcludeType(int32_t valueType) {
    for (int32_t e = 1; e <= EntryCount(); ++e) {
        DataTypeEntry& entry = m_entries[static_cast<size_t>(e - 1)];
        if (entry.valueType != valueType || entry.excluded)
            continue;
        entry.excluded = true;
        if (entry.line == 0)
            continue;
        int32_t line = entry.line;
        entry.line = 0;
        DeleteLine(line);
        for (DataTypeEntry& behind : m_entries)
            if (behind.line > line)
                --behind.line;
    }
}

void DataTypeList::IncludeType(int32_t valueType) {
    for (DataTypeEntry& entry : m_entries)
        if (entry.valueType == valueType)
            entry.excluded = false;
    // Before the list is realised only the marks change.
    if (m_realised)
        ShowEntries(m_currentEntry);
}

void DataTypeList::GetCurrentType(FieldType& out) {
    out = FieldType{};
    out.valueType = TypeEmpty;
    int32_t entry = EntryOfLine(CurrentLine());
    // No current line, or an entry that names no subtype, is reported as TypeEmpty, which Notify
    // reads as nothing to restore.
    if (entry == 0 || Entry(entry).subtype == NoSubtypeNamed)
        return;
    out.valueType = Entry(entry).valueType;
    out.subtype = Entry(entry).subtype;
}

// The first pass wants type and subtype to match, and the second settles for the first entry of
// the same value type. Excluded entries are passed over in both, and when neither finds one, entry
// 1 is taken.
void DataTypeList::SelectType(const FieldType& type) {
    int32_t found = 0;
    for (int32_t e = 1; e <= EntryCount() && found == 0; ++e)
        if (!Entry(e).excluded && Entry(e).valueType == type.valueType && Entry(e).subtype == type.subtype)
            found = e;
    for (int32_t e = 1; e <= EntryCount() && found == 0; ++e)
        if (!Entry(e).excluded && Entry(e).valueType == type.valueType)
            found = e;
    MakeEntryCurrent(found == 0 ? 1 : found);
}

// The search runs over the entries and not the lines, so it also finds subtypes that are closed,
// and MakeEntryCurrent opens them. From current entry 4 it starts at 5, or at 3 going backward,
// and it does not wrap round. A match on the current entry returns true without raising an event.
bool DataTypeList::FindByTyping(const CountedString* const* parts, int count, bool backward, bool fromCurrent,
                                ActionResult& result) {
    int32_t step = backward ? -1 : 1;
    int32_t current = EntryOfLine(CurrentLine());
    int32_t entry = fromCurrent && current != 0 ? current + step : 1;
    for (; entry >= 1 && entry <= EntryCount(); entry += step) {
        if (Entry(entry).excluded)
            continue;
        String255 text;
        EntryText(entry, text);
        if (!LineMatchesTyping(text, parts, count))
            continue;
        if (entry != current) {
            MakeEntryCurrent(entry);
            RaiseLineEvent(FieldEventClick, 0, result);
        }
        return true;
    }
    return false;
}

// ---- DataTypeChooser ----

DataTypeChooser::DataTypeChooser(int16_t identifier, int32_t subtypeIdent, int32_t lengthIdent,
                                 VisualObject* parent, Rect rect, Library* library)
    : ComboBoxField(identifier, parent, rect), m_library(OrCurrent(library)), m_subtypeIdent(subtypeIdent),
      m_lengthIdent(lengthIdent) {
    m_address.SetFromLibraryItem(m_library, 0);
    // The subtype field becomes a combo box of its own, in its place.
    if (VisualObject* old = Companion(subtypeIdent)) {
        auto* combo = new ComboBoxField(static_cast<int16_t>(subtypeIdent), nullptr, old->m_rect);
        combo->CopyPropertiesFrom(*old);
        if (combo->m_threeDFrame == 1)
            FitIntoThreeDFrame(*combo);
        auto* container = static_cast<ContainerObject*>(old->m_parent);
        // The old field must be out of the container before it is deleted, and the new combo takes
        // its place there only after the properties are copied from it.
        container->ReplaceChild(combo, old);
        delete old;
        combo->SetVisible(false, false);
        m_subtypeCombo = combo;
    }
    m_lengthField = Companion(lengthIdent);
    if (m_lengthField != nullptr)
        m_lengthField->SetVisible(false, false);
    String255 names;
    LineTextOf(TextDataTypeNames, names);
    SetLinesFromText(names);
    ListHandle& lines = ListPart()->GetLineList();
    for (int32_t line = 1; line <= lines.LineCount(); ++line) {
        String255 text;
        lines.LineText(line, text);
        lines.SetLineData(line, &text, static_cast<uint32_t>(line));
    }
}

DataTypeChooser::~DataTypeChooser() {
    Binding().DataName().ClearIfSet();
}

// Gives null when the parent is not a container or has no such field, so each companion is
// optional and is tested before use.
VisualObject* DataTypeChooser::Companion(int32_t ident) const {
    auto* container = dynamic_cast<ContainerObject*>(m_parent);
    return container != nullptr ? container->FindChild(ident, false) : nullptr;
}

int32_t DataTypeChooser::CurrentCode() {
    ListHandle& lines = ListPart()->GetLineList();
    int32_t line = lines.CurrentLine();
    if (line < 1)
        return 0;
    uint32_t tag = 0;
    lines.LineTag(line, tag);
    return static_cast<int32_t>(tag);
}

void DataTypeChooser::SelectTypeCode(int32_t code) {
    ListHandle& lines = ListPart()->GetLineList();
    int32_t chosen = 1;
    for (int32_t line = 1; line <= lines.LineCount(); ++line) {
        uint32_t tag = 0;
        lines.LineTag(line, tag);
        if (static_cast<int32_t>(tag) == code) {
            chosen = line;
            break;
        }
    }
    SelectLine(chosen);
}

// Needs the subtype combo to exist, which ShowCompanions checks. The order of the lines matters:
// GetType hands the chosen line's number to TypeOfCode, which uses it as a position in the
// library's walk of subtypes.
void DataTypeChooser::FillSubtypeLines(int32_t code) {
    String255 joined;
    std::string text;
    if (code == 3) {
        for (int32_t number = TextFirstNumberSubtype; number <= TextLastNumberSubtype; ++number) {
            LineTextOf(number, joined);
            text.append(reinterpret_cast<const char*>(joined.Text()), joined.Length());
        }
    } else {
        for (int32_t number = TextFirstDateSubtype; number <= TextLastDateSubtype; ++number) {
            LineTextOf(number, joined);
            text.append(reinterpret_cast<const char*>(joined.Text()), joined.Length());
        }
        String255 prefix;
        LineTextOf(TextDateFormatSubtype, prefix);
        for (int n = 1; m_library != nullptr && n <= DateFormatCount(m_library); ++n) {
            String255 format;
            GetDateFormatEntry(m_library, n, format, true);
            text.append(reinterpret_cast<const char*>(prefix.Text()), prefix.Length());
            text.append(reinterpret_cast<const char*>(format.Text()), format.Length());
            text.push_back('+');
        }
    }
    // The combo's lines are read from one text of at most 255 characters.
    if (text.size() > 255)
        text.resize(255);
    m_subtypeCombo->SetLinesFromText(String255(text.c_str()));
}

void DataTypeChooser::ShowCompanions(int32_t value, bool force) {
    auto* label = Companion(CompanionLabelIdent);
    int32_t code = CurrentCode();
    // Visibility doubles as the sign that a companion is already filled. Hiding both here, on a
    // new code or by force, makes the branches below fill them again; otherwise a companion that
    // is showing is left alone, and a length typed by the user survives another click on the same
    // type.
    if (force || code != m_codeShown) {
        if (m_subtypeCombo != nullptr)
            m_subtypeCombo->SetVisible(false, true);
        if (m_lengthField != nullptr)
            m_lengthField->SetVisible(false, true);
    }
    m_codeShown = code;
    auto setLabel = [&](int32_t number) {
        if (label == nullptr)
            return;
        String255 text;
        LineTextOf(number, text);
        label->SetText(text, true);
        label->SetVisible(true, true);
    };
    // For these codes the value is a length, and for codes 3 and 5 it is a subtype line. A value
    // of 0 stands for the default, here the unlimited length.
    if (code == 1 || code == 2) {
        if (m_lengthField == nullptr || m_lengthField->IsVisible())
            return;
        setLabel(TextLengthLabel);
        if (m_subtypeCombo != nullptr)
            m_subtypeCombo->SetVisible(false, true);
        m_lengthField->SetText(String255(std::to_string(value == 0 ? UnlimitedLength : value).c_str()), true);
        m_lengthField->SetVisible(true, true);
    } else if (code == 3 || code == 5) {
        if (m_subtypeCombo == nullptr || m_subtypeCombo->IsVisible())
            return;
        setLabel(code == 3 ? TextNumberSubtypeLabel : TextDateSubtypeLabel);
        FillSubtypeLines(code);
        int32_t count = m_subtypeCombo->ListPart()->GetLineList().LineCount();
        m_subtypeCombo->SelectLine(std::clamp(value, 1, std::max(1, count)));
        if (m_lengthField != nullptr)
            m_lengthField->SetVisible(false, true);
        m_subtypeCombo->SetVisible(true, true);
    } else {
        if (label != nullptr)
            label->SetVisible(false, true);
        if (m_subtypeCombo != nullptr)
            m_subtypeCombo->SetVisible(false, true);
        if (m_lengthField != nullptr)
            m_lengthField->SetVisible(false, true);
    }
}

// The whole line of the type's code goes, whatever the subtype: removing one number subtype takes
// away code 3 altogether. The first type is then selected, or the top line if code 1 is the one
// that went.
void DataTypeChooser::RemoveType(const FieldType& type) {
    int32_t code = 0, subtypeLine = 0;
    CodeOfType(type, m_library, code, subtypeLine);
    ListHandle& lines = ListPart()->GetLineList();
    for (int32_t line = 1; line <= lines.LineCount(); ++line) {
        uint32_t tag = 0;
        lines.LineTag(line, tag);
        if (static_cast<int32_t>(tag) == code) {
            lines.DeleteLine(line);
            break;
        }
    }
    SelectTypeCode(1);
    ShowCompanions(0, false);
}

void DataTypeChooser::AddType(const FieldType& type) {
    // Removing first keeps a code from standing in the list twice. The type comes back as a new
    // line with the same code as its tag.
    RemoveType(type);
    int32_t code = 0, subtypeLine = 0;
    CodeOfType(type, m_library, code, subtypeLine);
    DefinitionFieldType named;
    named.valueType = type.valueType;
    named.subtype = type.subtype;
    String255 name;
    DataTypeText(named, m_library, name, true, false, false);
    ListPart()->GetLineList().InsertLine(0, &name, static_cast<uint32_t>(code));
    SelectTypeCode(1);
    ShowCompanions(0, false);
}

void DataTypeChooser::GetType(FieldType& out) {
    out = FieldType{};
    int32_t code = CurrentCode();
    if (code == 0) {
        out.valueType = TypeEmpty;
        return;
    }
    int32_t subtypeLine = 0;
    if ((code == 3 || code == 5) && m_subtypeCombo != nullptr)
        subtypeLine = m_subtypeCombo->ListPart()->GetLineList().CurrentLine();
    TypeOfCode(code, subtypeLine, m_library, out);
    if ((code == 1 || code == 2) && m_lengthField != nullptr) {
        String255 text;
        m_lengthField->GetText(text);
        int32_t length = 0;
        // A text that is not a number leaves the length as TypeOfCode set it.
        if (TextToInteger(text, length))
            out.length = length;
    }
}

void DataTypeChooser::SetType(const FieldType& type) {
    int32_t code = 0, subtypeLine = 0;
    CodeOfType(type, m_library, code, subtypeLine);
    SelectTypeCode(code);
    // Forced, so that the companion takes the new value even when the code stays the same. A
    // character type of length 30, for example, gives code 1 and puts 30 into the length field.
    ShowCompanions(code == 1 || code == 2 ? type.length : subtypeLine, true);
}

void DataTypeChooser::Realise() {
    ComboBoxField::Realise();
    // A chooser that shows no type yet shows the first one and its
    // companion.
    if (CurrentCode() == 0)
        SelectTypeCode(1);
    // A code shown earlier means that SetType has already filled the companion, and filling it
    // again here would replace its value with the default.
    if (m_codeShown == 0)
        ShowCompanions(0, false);
}

void DataTypeChooser::HandleEvent(PendingAction& action, ActionResult& result) {
    auto* event = action.Kind() == PendingActionEvent ? dynamic_cast<EventObject*>(&action) : nullptr;
    if (event != nullptr &&
        (event->Type() == EventFieldChanged || (event->Type() == EventField && event->Value() == FieldEventClick)))
        ShowCompanions(0, false);
    ComboBoxField::HandleEvent(action, result);
}

void DataTypeChooser::Notify(int16_t code, intptr_t value, int32_t value2) {
    // Only the date subtypes include lines made from the library's formats, so only code 5 needs
    // its lines built again. The selection goes back to the first subtype line.
    if (code == NoticeRebuild && CurrentCode() == 5)
        ShowCompanions(0, true);
    ComboBoxField::Notify(code, value, value2);
}

void DataTypeChooser::CodeOfType(const FieldType& type, Library* library, int32_t& code, int32_t& subtypeLine) {
    subtypeLine = 0;
    switch (type.valueType) {
    case TypeCharacter:
        code = type.subtype == 1 ? 2 : 1;
        return;
    case TypeNumber:
    case TypeInteger:
    case TypeDateTime: {
        code = type.valueType == TypeDateTime ? 5 : 3;
        std::vector<WalkedType> subtypes = SubtypesOfCode(code, library);
        // The line is the position in the walk counted from 1, so a match on the third subtype
        // gives 3. With no match it stays 0, which TypeOfCode treats as no subtype chosen.
        for (size_t n = 0; n < subtypes.size(); ++n)
            if (subtypes[n].valueType == type.valueType && subtypes[n].subtype == type.subtype)
                subtypeLine = static_cast<int32_t>(n) + 1;
        return;
    }
    case TypeBoolean:
        code = 4;
        return;
    case TypeInteger2:
        code = 6;
        return;
    case TypeBinary27:
        code = 7;
        return;
    case TypeList:
        code = 8;
        return;
    case TypeObject:
        code = 10;
        return;
    case TypeVariableReference:
        code = 11;
        return;
    default:
        code = 9;
        return;
    }
}

void DataTypeChooser::TypeOfCode(int32_t code, int32_t subtypeLine, Library* library, FieldType& out) {
    out = FieldType{};
    // The code is the index, and slot 0 only fills the place before code 1. Codes outside 1 to 11
    // give TypeBinary, the type of code 9.
    static constexpr int32_t Single[] = {0, TypeCharacter, TypeCharacter, TypeNumber, TypeBoolean, TypeDateTime,
                                         TypeInteger2, TypeBinary27, TypeList, TypeBinary, TypeObject,
                                         TypeVariableReference};
    out.valueType = code >= 1 && code <= 11 ? Single[code] : TypeBinary;
    out.subtype = code == 2 ? 1 : 0;
    if (code == 3 || code == 5) {
        std::vector<WalkedType> subtypes = SubtypesOfCode(code, library);
        // A line outside the walk leaves the plain type of the code, with subtype 0. A valid one
        // replaces the value type too, so code 3 can come out as TypeInteger instead of
        // TypeNumber.
        if (subtypeLine >= 1 && subtypeLine <= static_cast<int32_t>(subtypes.size())) {
            out.valueType = subtypes[static_cast<size_t>(subtypeLine - 1)].valueType;
            out.subtype = subtypes[static_cast<size_t>(subtypeLine - 1)].subtype;
        }
    }
}
