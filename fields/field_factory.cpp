/*
 * Turns the stored objects of a class into live field objects. What the kinds have in common is
 * read once into a record; a switch then builds the control for the kind, and the settings shared
 * by all kinds are applied last, where they may override what the switch set. Building a whole
 * container walks the iterator in order, links each new field to the container and gathers the
 * extents. The order matters because the factory remembers the variable of the last radio button
 * between calls, and neighbouring buttons on one variable form a group.
 */
#include "fields/field_factory.h"

#include <algorithm>
#include <cstring>

#include "core/host/program_state.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/text/bit_set.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/stored_calculation.h"
#include "fields/button_fields.h"
#include "fields/combo_fields.h"
#include "fields/combo_parts.h"
#include "fields/entry_field.h"
#include "fields/font_scaling.h"
#include "fields/list_fields.h"
#include "fields/picture_field.h"
#include "fields/popup_menu_field.h"
#include "fields/repeating_row_field.h"
#include "library/manage/style_value.h"
#include "library/store/library.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/native_window.h"
#include "windows/container_object.h"
#include "windows/object_descriptor.h"

namespace {

// The byte a bracketed part of a compiled text begins with (a text typed
// with "[" keeps that byte only while it is not compiled).
constexpr uint8_t CompiledBracketMarker = 31;

// Column 3 of an entry field: framed for 1 to 4, a vertical scroll bar for
// 2 and 4, a horizontal one for 3 and 4.
bool EntryFramed(int32_t subKind) {
    return subKind >= 1 && subKind <= 4;
}
bool EntryWantsVerticalBar(int32_t subKind) {
    return subKind == 2 || subKind == 4;
}
bool EntryWantsHorizontalBar(int32_t subKind) {
    return subKind == 3 || subKind == 4;
}

// What every kind reads of the object before it is built.
struct FieldRecord {
    int16_t kind = 0;
    int32_t ident = 0;
    Rect rect{0, 0, 0, 0};
    // Pattern and colours come resolved from ClassObjectIterator::GetColours, so values like
    // NoColour or a system colour can stand here.
    int16_t pattern = 0;
    uint32_t fore = 0, back = 0, text = 0, frame = 0;
    bool plainStyle = false;
    // 0 is no 3-D frame; styles 1 and 2 get a thicker pen in the common settings.
    uint8_t frameStyle = 0;
    int32_t icon = 0;
    // True when the height is a real number of pixels: outside reports and not negative. Only then
    // can an entry field measure how many lines fit.
    bool pixelHeight = false;
    FontSpec font{};
    uint8_t style = 0;
    int32_t justification = 0;
    PenSpec pen{};
    ObjectDescriptor descriptor;
    // May be null when the class address names no library, so it has to be tested before direct
    // use.
    Library* library = nullptr;

    bool Option(int32_t n) const { return descriptor.on.Test(n); }
};

// The pattern is passed separately from the record because some kinds force it to 0, such as
// external routines and plain text buttons.
void ApplyColours(VisualObject& object, const FieldRecord& record, int16_t pattern) {
    object.SetForeColour(record.fore, 0);
    object.SetBackColour(record.back, pattern);
    object.SetTextColour(record.text, true);
    object.SetFrameColour(record.frame);
}

// A plain field keeps the pen it was constructed with; the stored pen belongs to the extended
// look.
void ApplyFramePen(VisualObject& object, const FieldRecord& record) {
    if (!record.plainStyle)
        object.SetFramePen(record.pen);
}

// The label of a button: the object text evaluated as a stored parameter
// (character, default length); a text with a bracketed part keeps its
// bytes in the field's calculation, so that the label is computed again.
void SetButtonLabel(VisualObject& object, FieldBinding& binding, const ClassObjectIterator& iterator,
                    const ItemAddress& owner) {
    uint8_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    iterator.GetObjectText(kind, bytes, length);
    if (bytes == nullptr || length <= 0)
        return;
    // Either byte marks a bracketed part: "[" in text that is not compiled and the marker in
    // compiled text. Testing one alone would leave some labels fixed at their first value.
    if (std::memchr(bytes, '[', static_cast<size_t>(length)) != nullptr ||
        std::memchr(bytes, CompiledBracketMarker, static_cast<size_t>(length)) != nullptr) {
        FieldCalculation& calculation = binding.Calculation();
        calculation.kind = kind;
        // The bytes are copied into the field's own block, so the calculation does not depend on
        // the buffer the iterator lent. The length is set after the copy, once the block holds
        // valid bytes.
        if (!calculation.bytes.Resize(length))
            FatalOutOfMemory();
        std::memcpy(calculation.bytes.Data(), bytes, static_cast<size_t>(length));
        calculation.bytes.SetLength(length);
    }
    FullValueCell label;
    // Evaluated once here whether or not the bytes were kept, so the button has its text from the
    // start.
    EvaluateCompiledCalculation(owner, kind, bytes, length, TypeCharacter, SubtypeNotGiven, label, true);
    String255 text;
    label.FormatText(text, false);
    object.SetText(text, true);
}

// The title of an object with everything up to and including its first
// "/" removed (the part before it in before).
void SplitTitle(const ClassObjectIterator& iterator, CountedString& before, CountedString& after) {
    uint8_t kind = 0;
    String255 title;
    // Both parts are emptied first, so an object without a title leaves two empty texts and not
    // what the caller had in them.
    before.SetLength(0);
    after.SetLength(0);
    if (!iterator.GetTextObjectTitle(kind, title))
        return;
    const uint8_t* slash =
        static_cast<const uint8_t*>(std::memchr(title.Text(), ComboListNameSeparator, title.Length()));
    if (slash == nullptr) {
        // Without a separator the whole title is the second part and no list is named.
        after.Copy(title);
        return;
    }
    // "LIST/a,b" splits at 4 into "LIST" and, with 8 - 4 - 1 = 3 bytes, "a,b". Later slashes stay
    // in the second part.
    auto at = static_cast<int32_t>(slash - title.Text());
    before.SetBytes(title.Text(), at);
    after.SetBytes(slash + 1, title.Length() - at - 1);
}

// The height of the desktop the library's classes were designed on (0:
// not given).
int32_t DesignDesktopHeight(Library& library) {
    FullValueCell cell;
    library.GetSetting(LibrarySettingDesignDesktopHeight, cell);
    // A setting that holds neither an integer nor a number counts as not given.
    return cell.Type() == TypeInteger || cell.Type() == TypeNumber ? cell.GetInteger() : 0;
}

// Prefers real font measurements, first in the parent's window and then in the front window. With
// no window at all it estimates from the point size plus 2, rounded: size 12 at 96 dpi gives (14 *
// 96 + 36) / 72 = 19 pixels.
int16_t EntryLineHeight(const FieldRecord& record, VisualObject* parent) {
    if (parent != nullptr && parent->m_nativeWindow != nullptr)
        return parent->m_port.LineHeight(record.font);
    if (NativeWindow* front = NativeWindow::FrontWindow())
        return front->LineHeight(record.font);
    return static_cast<int16_t>(((record.font.size + 2) * ScreenValuesOfObjects().verticalDpi + 36) / 72);
}

// Settles first whether the field has one line or several, because the scroll bars depend on it,
// and then copies the options and texts. The field is returned unlinked and still lacks the common
// settings that CreateField adds.
EntryField* BuildEntryField(const FieldRecord& record, const ClassObjectIterator& iterator,
                            ContainerObject* parent) {
    auto* field = new EntryField(static_cast<int16_t>(record.ident), parent, record.rect);
    FieldBinding& binding = field->Binding();
    binding.SetListLine(record.Option(FieldOptionListLine));
    int32_t subKind = record.descriptor.subKind;
    bool wantsVertical = EntryWantsVerticalBar(subKind);
    bool wantsHorizontal = EntryWantsHorizontalBar(subKind);
    int32_t storedHeight = iterator.GetColumn(ObjectColumnHeight);
    bool multiLine = false;
    if (record.pixelHeight) {
        int32_t height = record.rect.bottom - record.rect.top;
        int32_t bar = ScreenValuesOfObjects().scrollBar;
        if (wantsHorizontal) {
            // A horizontal bar as tall as the field would leave no room for text, so it is
            // dropped; otherwise its height is lost to the lines.
            if (bar >= height)
                wantsHorizontal = false;
            else
                height -= bar;
        }
        // At least two full lines must fit. With a line height of 16, a field 40 high is
        // multi-line, but with a horizontal bar of 17 just 23 pixels remain, less than 32, and it
        // becomes single-line.
        multiLine = 2 * EntryLineHeight(record, parent) <= height;
    } else if (storedHeight == -1) {
        // A stored height of -1 is a single line. The bar goes, but the wish behind it is kept by
        // letting the text scroll sideways.
        if (wantsHorizontal) {
            wantsHorizontal = false;
            field->m_horizontalScrollable = 1;
        }
    } else {
        // Reached without a usable pixel height, for a report or a negative height other than -1;
        // such a field may take several lines.
        multiLine = true;
    }
    field->SetMultiLine(multiLine);
    field->m_verticalScrollable = multiLine ? 1 : 0;
    field->m_verticalScrollBar = 0;
    field->m_horizontalScrollBar = 0;
    // One line has nothing to scroll vertically, so the wish for a vertical bar becomes sideways
    // scrolling without a bar.
    if (wantsVertical) {
        if (multiLine)
            field->m_verticalScrollBar = 1;
        else
            field->m_horizontalScrollable = 1;
    }
    // Tests the wish as it stands after the height checks, so a bar dropped above does not come
    // back.
    if (wantsHorizontal) {
        field->m_horizontalScrollBar = 1;
        field->m_horizontalScrollable = 1;
    }
    field->m_framed = EntryFramed(subKind) ? 1 : 0;
    field->SetClassBorderSetting(static_cast<int16_t>(subKind));
    field->SetFont(record.font, record.style);
    field->SetJustification(record.justification == 1   ? TextJustification::Right
                            : record.justification == 2 ? TextJustification::Centre
                                                        : TextJustification::Left);
    ApplyColours(*field, record, record.pattern);
    ApplyFramePen(*field, record);
    EntryFieldOptions& options = field->Options();
    field->SetUpperCase(record.Option(FieldOptionUpperCase));
    options.negativeNumbers = record.Option(FieldOptionNegative);
    options.displayOnly = record.Option(FieldOptionDisabled);
    options.zeroAsEmpty = record.Option(FieldOptionZeroEmpty);
    options.nullText = record.Option(FieldOptionNullText);
    options.lookUp = record.Option(FieldOptionLookUp);
    options.unique = record.Option(FieldOptionUnique);
    options.formula = record.Option(FieldOptionFormula);
    field->SetAutoTabLength(iterator.GetColumn30());
    uint8_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    iterator.GetObjectText(kind, bytes, length);
    field->SetCalculation(kind, bytes, length);
    binding.SetDataName(record.descriptor.variable);
    String255 format;
    iterator.GetLimitedText(format, true);
    field->SetFieldDisplayFormat(format, static_cast<int16_t>(iterator.GetColumn38()));
    String255 mask;
    iterator.GetColumn37Text(mask, true);
    // An empty mask is not passed on, so the field stays without one.
    if (!mask.IsEmpty())
        field->SetInputMask(mask, false);
    return field;
}

} // namespace

// --- The factory ---

FieldFactory& TheFieldFactory() {
    // Constructed at the first call and shared by every caller, which means that the remembered
    // radio group is shared too.
    static FieldFactory factory;
    return factory;
}

void FieldFactory::ClearRadioGroupAtExit() {
    TheFieldFactory().ClearRadioGroup();
}

// Answers and remembers in one step, so it must be called once for each radio button. Buttons on
// variables A, A, B give true, false, true.
bool FieldFactory::StartsRadioGroup(const VariableReference& variable) {
    // An unset reference does not continue a group even when it equals the remembered one: buttons
    // without a variable each start their own.
    if (variable.Equals(m_radioGroup.reference, false) && !m_radioGroup.reference.IsUnset())
        return false;
    m_radioGroup.reference.Clear();
    m_radioGroup.reference.CopyFrom(variable);
    return true;
}

// Returns false with out null when the object is no field or cannot be built. On success the
// caller receives a new object that is not yet linked to its container; CreateAllFields does that
// for the fields it builds. With outRect given, the rectangle may have been written even when the
// result is false.
bool FieldFactory::CreateField(ClassObjectIterator& iterator, const ItemAddress& owner, VisualObject*& out,
                               bool resetRadioGroup, int16_t dx, int16_t dy, Rect* outRect) {
    out = nullptr;
    if (resetRadioGroup)
        ClearRadioGroup();
    if (iterator.CurrentRow() == nullptr)
        return false;
    FieldRecord record;
    record.kind = static_cast<int16_t>(iterator.GetColumn(ObjectColumnType));
    if (record.kind >= FieldKindFirstBackground || record.kind < 0)
        return false;
    // A caller that asks for the rectangle, as CreateAllFields does, builds the top level: objects
    // lying in a container are passed over, while a repeating row is built in any case.
    if (outRect != nullptr && iterator.GetContainerNumber() != 0 && record.kind != FieldKindRepeatingRow)
        return false;

    iterator.GetObjectDescriptor(record.descriptor, false);
    record.library = iterator.GetClassAddress().m_library;
    bool scale =
        record.library != nullptr && record.library->CachedSettingByte(LibrarySettingScaleToDesktop) != 0;
    iterator.GetRectangle(record.rect, scale);
    // Taken before the floating edges move the rectangle, so the caller measures the size as
    // designed, after any scaling to the desktop.
    if (outRect != nullptr)
        *outRect = record.rect;
    if (dx != 0 || dy != 0)
        iterator.ApplyFloatingEdges(record.rect, dx, dy);
    iterator.GetColours(record.pattern, record.fore, record.back, record.text, record.frame);
    record.plainStyle = iterator.IsColumn13Bit4Clear();
    // Any other kind of field ends the group: two radio buttons on the same variable with an entry
    // field between them each start a group.
    if (record.kind != FieldKindRadioButton)
        ClearRadioGroup();
    record.ident = iterator.CurrentFieldIdent();
    iterator.GetIcon(record.frameStyle, record.icon);
    record.pixelHeight = !iterator.IsReport() && iterator.GetColumn(ObjectColumnHeight) >= 0;
    StyleValue value;
    iterator.GetAppearance(StyleFontSizeStyle, value);
    // The library is used here without a test of its own because scale can be true only when the
    // library is not null.
    if (scale && !iterator.IsReport() && record.library->CachedSettingByte(LibrarySettingScaleFonts) != 0)
        MakeScaledFontSpec(record.font, record.library, value, DesignDesktopHeight(*record.library));
    else
        value.GetFontSpec(record.font, record.library, iterator.IsReport());
    iterator.GetAppearance(StyleByte8, value);
    record.style = value.GetByteKind8();
    iterator.GetAppearance(StyleInteger, value);
    record.justification = value.GetIntegerKind9();
    iterator.GetAppearance(StyleLine, value);
    value.GetPenSpec(record.pen);

    // The owner travels as an untyped pointer, so it must have been stored as a VisualObject
    // pointer, as CreateAllFields does; storing another class's pointer could give a wrong address
    // here.
    auto* parent = static_cast<VisualObject*>(iterator.OwnerObject());
    // The flag vouches for the downcast. A parent that is no container leaves the field to be
    // built without one.
    auto* container =
        parent != nullptr && parent->m_container ? static_cast<ContainerObject*>(parent) : nullptr;
    const int16_t ident = static_cast<int16_t>(record.ident);
    const VariableReference& variable = record.descriptor.variable;
    bool iconForm =
        record.kind >= FieldKindCheckBox && record.kind <= FieldKindPushButton && record.icon != 0;
    bool option27 = false;
    VisualObject* object = nullptr;

    switch (record.kind) {
    case FieldKindEntry:
        object = BuildEntryField(record, iterator, container);
        break;
    case FieldKindCheckBox:
    case FieldKindRadioButton:
    case FieldKindPushButton:
    case FieldKindPressArea: {
        bool radio = record.kind == FieldKindRadioButton;
        // The test for a radio button stands first on purpose: StartsRadioGroup changes the
        // remembered variable and must not run for the other kinds.
        bool startsGroup = radio && StartsRadioGroup(variable);
        int16_t role = static_cast<int16_t>(iterator.GetColumn(ObjectColumnButtonValue));
        bool unframedStandardIcon = record.descriptor.subKind == 0 && record.icon >= FirstStandardCheckIcon &&
                                    record.icon <= LastStandardCheckIcon;
        if (iconForm) {
            ButtonControl* button = nullptr;
            FieldBinding* binding = nullptr;
            option27 = record.kind != FieldKindPushButton && record.Option(FieldOptionListLine);
            if (record.kind == FieldKindPushButton) {
                auto* push = new IconPushButtonField(role == ButtonKindDefault ? 1 : 0, ident, container,
                                                     record.rect, record.icon);
                push->SetActiveWhenNotEntering(record.Option(FieldOptionActiveNotEntering));
                push->SetActiveWhileEntering(record.Option(FieldOptionActiveEntering));
                push->SetNeedsCurrentRecord(record.Option(FieldOptionNeedsRecord));
                push->SetButtonKind(role);
                button = push;
                binding = &push->Binding();
            } else if (radio) {
                auto* field = new IconRadioButtonField(ident, container, record.rect, record.icon);
                field->SetGroupStart(startsGroup);
                button = field;
                binding = &field->Binding();
            } else {
                auto* field = new IconCheckBoxField(ident, container, record.rect, record.icon);
                button = field;
                binding = &field->Binding();
            }
            binding->SetListLine(option27);
            // A push button runs something rather than showing a value, so it gets no data name.
            if (record.kind != FieldKindPushButton)
                binding->SetDataName(variable);
            // Sub-kind 0 draws the bare icon, with neither frame nor button face.
            if (record.descriptor.subKind == 0) {
                button->m_framed = 0;
                button->SetFace(false);
            }
            SetDrawsGreyed(*button, !record.Option(FieldOptionButton43));
            // Check boxes and radio buttons with an unframed standard icon are fixed at
            // justification 0; the stored value applies to all the rest.
            button->SetJustification(
                radio || record.kind == FieldKindCheckBox
                    ? (unframedStandardIcon ? 0 : static_cast<int16_t>(record.justification))
                    : static_cast<int16_t>(record.justification));
            button->SetFont(record.font, record.style);
            ApplyColours(*button, record, record.pattern);
            SetButtonLabel(*button, *binding, iterator, owner);
            // Comes after the font, the justification and the label, so that the layout is worked
            // out from their final values.
            button->Relayout();
            button->EnableMnemonic(true);
            object = button;
        } else {
            TextButtonControl* button = nullptr;
            FieldBinding* binding = nullptr;
            if (record.kind == FieldKindCheckBox) {
                auto* field = new CheckBoxField(ident, container, record.rect);
                button = field;
                binding = &field->Binding();
            } else if (radio) {
                auto* field = new RadioButtonField(ident, container, record.rect);
                field->SetGroupStart(startsGroup);
                button = field;
                binding = &field->Binding();
            } else {
                // Style 4 is a press area, 1 a default button and 0 an ordinary one. A press area
                // ignores the role for its style, though the role is still stored below.
                int16_t style = record.kind == FieldKindPressArea ? 4 : role == ButtonKindDefault ? 1 : 0;
                auto* push = new PushButtonField(style, ident, container, record.rect);
                push->SetActiveWhenNotEntering(record.Option(FieldOptionActiveNotEntering));
                push->SetActiveWhileEntering(record.Option(FieldOptionActiveEntering));
                push->SetNeedsCurrentRecord(record.Option(FieldOptionNeedsRecord));
                push->SetButtonKind(role);
                if (record.kind == FieldKindPushButton) {
                    int32_t lines = iterator.GetColumn(ObjectColumn40);
                    // A stored 0 means that no count was given and is taken as one line.
                    push->SetLineCount(static_cast<int16_t>(lines == 0 ? 1 : lines));
                }
                button = push;
                binding = &push->Binding();
            }
            if (record.kind != FieldKindPushButton && record.kind != FieldKindPressArea)
                binding->SetDataName(variable);
            button->SetAccelerators(true);
            button->SetFont(record.font, record.style);
            ApplyColours(*button, record, record.plainStyle ? 0 : record.pattern);
            // The two options have opposite senses: for a press area the option turns greyed
            // drawing on, for the other buttons it turns it off.
            if (record.kind == FieldKindPressArea)
                SetDrawsGreyed(*button, record.Option(FieldOptionPressArea40));
            else
                SetDrawsGreyed(*button, !record.Option(FieldOptionButton43));
            SetButtonLabel(*button, *binding, iterator, owner);
            object = button;
        }
        break;
    }
    case FieldKindListBox: {
        auto* list = new ListBoxField(ident, container, record.rect);
        list->SetFont(record.font, record.style);
        ApplyColours(*list, record, record.pattern);
        ApplyFramePen(*list, record);
        list->SetMultipleSelection(record.Option(FieldOptionMultipleSelection));
        list->m_horizontalScrollBar = record.Option(FieldOptionHorizontalBar) ? 1 : 0;
        list->SetDataName(variable);
        list->SetClassAddress(owner);
        uint8_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        iterator.GetObjectText(kind, bytes, length);
        list->SetLineCalculation(kind, bytes, length);
        // The refresh comes last because the lines depend on the data name, the class address and
        // the line calculation set above.
        list->RefreshAll(false);
        object = list;
        break;
    }
    case FieldKindPicture: {
        auto* picture = new PictureField(ident, container, record.rect);
        ApplyColours(*picture, record, record.pattern);
        ApplyFramePen(*picture, record);
        picture->m_verticalScrollBar = record.Option(FieldOptionVerticalBar) ? 1 : 0;
        picture->m_horizontalScrollBar = record.Option(FieldOptionHorizontalBar) ? 1 : 0;
        picture->SetNaturalSizeOption(record.Option(FieldOptionPictureNaturalSize));
        // With the formula option the picture comes from the object's own text instead of a
        // variable, so the field is marked disabled as well.
        if (record.Option(FieldOptionFormula)) {
            uint8_t kind = 0;
            const uint8_t* bytes = nullptr;
            int32_t length = 0;
            iterator.GetObjectText(kind, bytes, length);
            picture->SetClassPicture(bytes, length);
            picture->m_disabled = 1;
        }
        picture->Binding().SetDataName(variable);
        object = picture;
        break;
    }
    case FieldKindPopupMenu: {
        auto* menu = new PopupMenuField(ident, container, record.rect);
        menu->SetFont(record.font, record.style);
        ApplyColours(*menu, record, record.pattern);
        uint8_t kind = 0;
        String255 title;
        // The title is a calculation whose result names the menu, so the name can change with the
        // data. An empty title or an empty result opens no menu.
        if (iterator.GetTextObjectTitle(kind, title) && !title.IsEmpty()) {
            FullValueCell name;
            EvaluateCompiledCalculation(owner, 0, title.Text(), title.Length(), TypeCharacter,
                                        SubtypeNotGiven, name, true);
            String255 text;
            name.FormatText(text, false);
            if (!text.IsEmpty())
                OpenMenuByName(menu->Menu(), record.library, text);
        }
        object = menu;
        break;
    }
    case FieldKindPopupList: {
        auto* list = new PopupListField(ident, container, record.rect);
        list->SetFont(record.font, record.style);
        ApplyColours(*list, record, record.pattern);
        list->SetMultipleSelection(record.Option(FieldOptionMultipleSelection));
        list->SetDataName(variable);
        String255 before, title;
        SplitTitle(iterator, before, title);
        MemoryBlock compiled;
        int32_t errorStart = 0, errorEnd = 0;
        // The title is compiled on the spot, and only a result of 0, no error, is used. A faulty
        // title leaves the list without a line calculation. The part before the separator is not
        // used for this kind.
        if (!title.IsEmpty() && TokeniseMethodText(owner, ParameterKindCalculation, title.Text(),
                                                   title.Length(), compiled, errorStart, errorEnd, true) == 0)
            list->SetLineCalculation(ParameterKindCalculation, compiled.Data(), compiled.Length());
        list->SetClassAddress(owner);
        object = list;
        break;
    }
    case FieldKindComboBox:
    case FieldKindEntryCombo: {
        bool entryCombo = record.kind == FieldKindEntryCombo;
        ComboBoxField* combo =
            entryCombo
                ? new EntryComboBoxField(ident, container, record.rect, record.pixelHeight)
                : new ComboBoxField(ident, container, record.rect, ComboEntryShowsChoice, record.pixelHeight);
        // Set ahead of the common settings, which assign the same value again, so that it is
        // already in place during the set-up that follows.
        combo->m_threeDFrame = record.frameStyle;
        combo->SetFont(record.font, record.style);
        ApplyColours(*combo, record, record.pattern);
        String255 before, title;
        SplitTitle(iterator, before, title);
        if (entryCombo) {
            // The cast holds because the same flag chose the class constructed above.
            auto* typed = static_cast<EntryComboBoxField*>(combo);
            option27 = record.Option(FieldOptionListLine);
            typed->Binding().SetListLine(option27);
            EntryField& entry = typed->Entry();
            EntryFieldOptions& options = entry.Options();
            options.zeroAsEmpty = record.Option(FieldOptionZeroEmpty);
            options.lookUp = record.Option(FieldOptionLookUp);
            options.unique = record.Option(FieldOptionUnique);
            entry.SetUpperCase(record.Option(FieldOptionUpperCase));
            options.negativeNumbers = record.Option(FieldOptionNegative);
            entry.m_storedDisabled = record.Option(FieldOptionDisabled) ? 1 : 0;
            entry.SetAutoTabLength(iterator.GetColumn30());
            String255 mask;
            iterator.GetColumn37Text(mask, true);
            if (!mask.IsEmpty())
                typed->SetInputMask(mask, false);
            // The part before the separator names a list variable. A name that does not resolve is
            // skipped without a message, and the combo box is still built.
            if (!before.IsEmpty()) {
                HeldReference list;
                if (ResolveVariableName(owner, before, list.reference, 0, true) == 0)
                    typed->SetListReference(list.reference);
            }
        }
        combo->Binding().SetDataName(variable);
        combo->SetLineCalculationText(title);
        combo->SetClassAddress(owner);
        combo->SetDropDownLines(iterator.GetColumn35());
        // Entry, button and list are objects of their own, so the text colour, the frame colour
        // and the plain look are handed to each of them.
        for (VisualObject* part :
             {static_cast<VisualObject*>(combo->EntryPart()), static_cast<VisualObject*>(combo->DropButton()),
              static_cast<VisualObject*>(combo->ListPart())}) {
            part->SetTextColour(record.text, false);
            part->SetFrameColour(record.frame);
            part->m_plainStyle = record.plainStyle ? 1 : 0;
        }
        object = combo;
        break;
    }
    case FieldKindExternalRoutine: {
        uint8_t kind = 0;
        String255 name;
        iterator.GetTextObjectTitle(kind, name);
        // The corners go to the host as left, top, right, bottom; that order is part of what
        // makeRoutineField receives.
        const int16_t corners[4] = {record.rect.left, record.rect.top, record.rect.right, record.rect.bottom};
        object = ProgramState().externals.makeRoutineField(ident, container, corners, name,
                                                           iterator.GetColumn(ObjectColumn41));
        // The routine may supply no field. The result is then false, and out is still null from
        // the start.
        if (object == nullptr)
            return false;
        object->SetFont(record.font, record.style);
        ApplyColours(*object, record, 0);
        break;
    }
    case FieldKindRepeatingRow: {
        auto* rows = new RepeatingRowField(ident, iterator, owner, container, record.rect);
        // Set directly and not through ApplyFramePen, so a repeating row takes the stored pen in
        // the plain look too.
        rows->SetFramePen(record.pen);
        rows->SetFont(record.font, record.style);
        ApplyColours(*rows, record, record.pattern);
        rows->SetMultipleSelection(record.Option(FieldOptionMultipleSelection));
        rows->m_horizontalScrollBar = record.Option(FieldOptionHorizontalBar) ? 1 : 0;
        rows->Binding().SetDataName(variable);
        rows->RefreshAll(false);
        object = rows;
        break;
    }
    default:
        // Kinds 13 to 15 build nothing.
        return false;
    }

    // Common settings.
    object->m_threeDFrame = record.frameStyle;
    bool threeD = ThreeDLook();
    // Null for all fields but combo boxes. The entry kind passes the test as well, since it
    // derives from ComboBoxField.
    auto* combo = dynamic_cast<ComboBoxField*>(object);
    if (record.frameStyle == 1 || record.frameStyle == 2) {
        PenSpec thick;
        thick.Set(2, 2, 0);
        // In the flat look the frame of an entry combo box belongs to its entry part, so style and
        // pen go there. The other cases let the combo box place its parts anew for the frame.
        if (record.kind == FieldKindEntryCombo && !threeD) {
            combo->EntryPart()->m_threeDFrame = record.frameStyle;
            combo->EntryPart()->SetFramePen(thick);
        } else if (combo != nullptr) {
            combo->PlaceParts(threeD);
        }
        if (record.kind == FieldKindPicture)
            object->m_framed = 1;
        // Replaces the pen set while building, which is why this runs after the switch; styles 1
        // and 2 are drawn 2 pixels thick whatever pen was stored.
        object->SetFramePen(thick);
    } else if (record.frameStyle == 0 && threeD && combo != nullptr) {
        // Without a frame style the 3-D drop button grows by one pixel on every side: 17 by 20
        // becomes 19 by 22.
        Rect button = combo->DropButton()->m_requestedRect;
        button.Inset(-1, -1);
        combo->DropButton()->SetRect(button);
    }
    object->m_plainStyle = record.plainStyle ? 1 : 0;
    StyleValue packed;
    iterator.GetAppearance(StylePacked, packed);
    int32_t dragKind = 0, dragValue = 0;
    packed.GetPackedParts(dragKind, dragValue);
    object->m_dragMode = static_cast<uint8_t>(dragKind);
    // The class's setting is recorded beside the live state, which SetDisabled and SetVisible
    // change below when the option asks for it.
    object->m_storedDisabled = record.Option(FieldOptionDisabled) ? 1 : 0;
    object->m_storedHidden = record.Option(FieldOptionHidden) ? 1 : 0;
    object->m_enterable = record.Option(FieldOptionNotEnterable) ? 0 : 1;
    if (record.Option(FieldOptionDisabled))
        object->SetDisabled(true);
    if (record.Option(FieldOptionHidden))
        object->SetVisible(false, true);
    if (iterator.HasCapability(StyleByte10)) {
        StyleValue floating;
        iterator.GetAppearance(StyleByte10, floating);
        uint8_t bits = floating.GetByteKind10();
        object->m_growsWidth = (bits & 1) != 0 ? 1 : 0;
        // Growing wins over following in each direction, so an edge is not moved twice. Bits of 3
        // mean growing in width alone; bits of 10 mean following the right and the bottom edge.
        object->m_followsRight = (bits & 1) == 0 && (bits & 2) != 0 ? 1 : 0;
        object->m_growsHeight = (bits & 4) != 0 ? 1 : 0;
        object->m_followsBottom = (bits & 4) == 0 && (bits & 8) != 0 ? 1 : 0;
    }
    // Assigned at the very end, so that no path returning false hands out a half-finished object.
    out = object;
    return true;
}

// Builds the fields in iterator order and reports the furthest right and bottom edges and the
// highest ident, or 0 for all three when nothing was built. Edges are taken from the designed
// rectangles that CreateField returns.
void FieldFactory::CreateAllFields(ClassObjectIterator& iterator, const ItemAddress& owner,
                                   ContainerObject& container, int16_t& maxRight, int16_t& maxBottom,
                                   int16_t& maxIdent) {
    maxRight = maxBottom = maxIdent = 0;
    // The iterator belongs to the caller, so its owner is put back at the end; the loop has to run
    // through to that line.
    void* savedOwner = iterator.OwnerObject();
    iterator.SetOwnerObject(static_cast<VisualObject*>(&container));
    bool first = true;
    for (int32_t index = 1, count = iterator.FieldCount(); index <= count; ++index) {
        // Gaps in the numbering are passed over and do not end the walk.
        if (!iterator.SeekIndex(index))
            continue;
        VisualObject* object = nullptr;
        Rect rect{0, 0, 0, 0};
        // first stays true until a field has been built, so a radio group left over from an
        // earlier class is cleared even if the first objects are no fields.
        if (!CreateField(iterator, owner, object, first, 0, 0, &rect))
            continue;
        first = false;
        // Linked before the data notice, so that the field already has its place in the container
        // when it reacts to its data.
        container.LinkChild(object, nullptr);
        object->OnDataChanged(true);
        maxIdent = std::max<int16_t>(maxIdent, static_cast<int16_t>(object->m_fieldId));
        maxRight = std::max(maxRight, rect.right);
        maxBottom = std::max(maxBottom, rect.bottom);
    }
    iterator.SetOwnerObject(savedOwner);
}
