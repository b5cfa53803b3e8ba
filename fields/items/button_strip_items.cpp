/*
 * Answers the notation's property requests on a button strip and on its buttons, both for a window
 * class being designed and for a window that is open. An item holds just the address of its
 * target, so every request that needs the strip's data builds a StripAccess, which resolves that
 * address to an opened class or a live window and to one button list. The property code then reads
 * or changes the list, the class settings or the strip part through it. Changes to a live strip
 * are painted at once, while changes to a class are noted and saved when the access ends.
 */
#include "fields/items/button_strip_items.h"

#include <memory>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/text/named_constants.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "fields/items/open_class.h"
#include "fields/items/window_instance_items.h"
#include "fields/window_class_parts.h"
#include "library/manage/open_libraries.h"
#include "library/manage/style_value.h"
#include "library/store/library.h"
#include "notation/core/call_arguments.h"
#include "notation/core/item_kind_registry.h"
#include "notation/core/member_groups.h"
#include "notation/items/class_child_chain.h"
#include "notation/items/class_items.h"
#include "shell/drawing/drawing_port.h"
#include "shell/native_windows/native_window.h"
#include "windows/button_strip_part.h"
#include "windows/window_instance.h"
#include "windows/window_parts.h"

namespace {

// The request an InvokeProperty call makes of a property, compared with code2. The strip also lets
// RequestAvailable through in code3, for its button group.
constexpr int16_t RequestRead = 0, RequestAssign = PropertyAssign, RequestMayAssign = 10,
                  RequestAvailable = 11;
// Both are answered before a StripAccess is built, so asking for them opens no class and works for
// a button that no longer exists.
constexpr int16_t PropertyContainer = 24, PropertyNumber = 25;
// The strip's own properties.
constexpr int16_t PropertyCurrentButton = 803, PropertyStripShown = 804, PropertyStripFont = 465,
                  PropertyStripFontSize = 466;
// A button's properties.
constexpr int16_t PropertyFramed = 449, PropertyFrameStyle = 494, PropertySizing = 802, PropertySide = 810,
                  PropertyWidth = 404, PropertyText = 444, PropertyIcon = 250, PropertyAlignment = 468,
                  PropertyColour = 416, PropertyProgressMin = 806, PropertyProgressMax = 807,
                  PropertyProgressValue = 808, PropertyProgressMode = 809;
constexpr int16_t MemberAdd = 44, MemberRemove = 49;
// The frame styles, sizings and sides by their constants.
constexpr int32_t FirstStyleConstant = 475, LastStyleConstant = 477;
constexpr int32_t FixedConstant = 681, StretchConstant = 682;
constexpr int32_t LeftConstant = 170, RightConstant = 171;
// The fields of a button's style word: bits 0 to 3 hold the frame style as an offset from 475,
// bits 4 to 6 the sizing, bits 7 to 9 the side and bit 30 the frame. The masks do not overlap, so
// SetStyleBits can change one field and leave the others.
constexpr uint32_t StyleBits = 0xF, SizingBits = 0x70, SideBits = 0x380, FramedBit = 0x40000000;
// Adding a button raises a smaller width to this one, while assigning a smaller width to an
// existing button is refused.
constexpr int32_t MinimumButtonWidth = 10;
constexpr int32_t LargestFontSize = 72;
// The add member takes one argument, the width, and says so by text 932.
constexpr int32_t AddArgumentCountsWord = 257;
constexpr int32_t TextAddButtonDescription = 932;
// Column 26 of a class whose strip has no current button.
constexpr int32_t NoCurrentButton = -1;

// Each list ends in 0. The run-time list is the design list plus the values that the strip part
// keeps; those are the same numbers IsPartValue accepts, so the two must be changed together.
const int16_t StripNumbers[] = {801, 803, 804, 465, 466, 0};
const int16_t DesignButtonNumbers[] = {449, 494, 802, 810, 404, 0};
const int16_t RunButtonNumbers[] = {449, 494, 802, 810, 404, 444, 250, 806, 807, 809, 808, 468, 416, 0};

// Items are constructed with the address of this table, so it is a static that is built on first
// use and stays for the rest of the program.
const PropertyTable& StripTable() {
    static const PropertyTable table = MakeKindPropertyTable(StripNumbers);
    return table;
}
const PropertyTable* ButtonTable(bool design) {
    static const PropertyTable designTable = MakeKindPropertyTable(DesignButtonNumbers);
    static const PropertyTable runTable = MakeKindPropertyTable(RunButtonNumbers);
    return design ? &designTable : &runTable;
}

// A window in the state takes precedence over a class. When the library has been closed since the
// item was made, the state is neither a design one nor a live one: StripAccess then finds no
// class, no window and no list, and requests are refused or answer empty values.
bool IsDesignState(const ButtonStripItemState& state) {
    return state.m_window == nullptr && state.m_class != 0 && state.m_library != nullptr &&
           OpenLibraries::IsOpenLibrary(state.m_library);
}

// The window while it is live: a window instance whose native window is
// there.
WindowInstance* LiveWindow(const ButtonStripItemState& state) {
    // The item may outlive its window, so the pointer is checked together with the serial taken
    // when the item was made. This has to come before the window's own fields are read.
    WindowInstance* window = state.m_window;
    if (window == nullptr || !VisualObject::IsVisualObject(window, state.m_serial))
        return nullptr;
    if (AsWindowInstance(window) == nullptr || window->m_nativeWindow == nullptr)
        return nullptr;
    return window;
}

// The cast relies on m_stripPart holding nothing but a ButtonStripPart, which is what ShowStrip
// stores there.
ButtonStripPart* StripPartOf(WindowInstance* window) {
    return window != nullptr ? static_cast<ButtonStripPart*>(window->m_stripPart) : nullptr;
}

// The pane list of the class's properties row: column 27 while column 26
// says the class has strip settings.
ListObject* ClassPaneList(ClassObjectIterator& iterator) {
    ListObject* row = iterator.PropertiesRow(false);
    if (row == nullptr || row->GetColumnInteger(ClassColumnHelpPane) == 0)
        return nullptr;
    // The list belongs to the row's cell and not to the caller. MakeList asks for it again after
    // it has written the settings.
    ValueCell* cell = row->ColumnCell(ClassColumnPaneList, false);
    if (cell == nullptr || cell->Type() != TypeList)
        return nullptr;
    return static_cast<ListObject*>(cell->GetList(false));
}

// Reads a number from a button's line: column 1 is the style word and column 2 the width. The line
// must exist, which callers establish with Exists. The cell is released once the number is out of
// it.
int32_t CellInteger(ListObject& list, int32_t line, int16_t column) {
    FullValueCell cell;
    list.GetCellValue(line, column, TypeAsStored, 0, cell, false);
    const int32_t value = cell.GetInteger();
    cell.Release();
    return value;
}

void SetCellInteger(ListObject& list, int32_t line, int16_t column, int32_t value) {
    FullValueCell cell;
    cell.SetInteger(value);
    list.SetCellValue(line, column, cell, false);
}

// What one request on a strip or a button reaches: the class opened for a
// design item, the live window and its strip part for a run-time one, and
// the button list of either. A change to the class is saved when the
// request ends with Changed set.
class StripAccess {
public:
    // A design access opens the class for the whole request. The list stays null when the class
    // does not open or has no strip settings, and Count then gives 0.
    explicit StripAccess(const ButtonStripItemState& state) : m_state(state), m_design(IsDesignState(state)) {
        if (m_design) {
            m_class = std::make_unique<OpenClass>(state.m_library, state.m_class, false);
            if (m_class->IsOpen())
                m_list = ClassPaneList(m_class->Iterator());
            return;
        }
        m_window = LiveWindow(state);
        m_part = StripPartOf(m_window);
        // A hidden strip has height 0 and gives no list, so none of its buttons count as existing.
        // Its part is still set, which keeps the font and the current button within reach.
        if (m_window != nullptr && m_window->m_stripHeight != 0 && m_part != nullptr)
            m_list = m_part->PaneList();
    }
    // Saving here gives one save per request, however many cells were changed, and none for a
    // request that just reads. A method that changes the class must therefore call Changed, or the
    // change is not saved.
    ~StripAccess() {
        if (m_changed && m_class != nullptr && m_class->IsOpen())
            m_class->Save();
    }
    StripAccess(const StripAccess&) = delete;
    StripAccess& operator=(const StripAccess&) = delete;

    bool Design() const { return m_design; }
    bool ClassOpen() const { return m_class != nullptr && m_class->IsOpen(); }
    // For a design access only: m_class is null for a live window. Callers check Design or
    // ClassOpen first.
    ClassObjectIterator& Iterator() { return m_class->Iterator(); }
    WindowInstance* Window() const { return m_window; }
    // The strip part of a live window (null otherwise).
    ButtonStripPart* Part() const { return m_part; }
    ListObject* List() const { return m_list; }
    int32_t Count() const { return m_list != nullptr ? m_list->LineCount() : 0; }
    // Buttons are numbered from 1, as the lines of the list are. With three buttons 1 to 3 exist,
    // and without a list no number does.
    bool Exists(int32_t button) const { return button >= 1 && button <= Count(); }
    // For a live window this has no effect, since the destructor saves nothing without a class.
    // Code shared by both kinds can call it without asking which one it has.
    void Changed() { m_changed = true; }

    // The list made when the strip has none yet: a class's stored with its
    // settings, a live part's its own.
    ListObject* MakeList() {
        if (m_list != nullptr)
            return m_list;
        if (m_design && ClassOpen()) {
            // The present settings are read first so that the font and the rest are kept. The help
            // pane must become -1 and not 0, because ClassPaneList takes a 0 in column 26 as a
            // class without strip settings and would not find the new list.
            ButtonStripSettings settings;
            GetClassButtonStripSettings(Iterator(), settings);
            settings.paneCount = 0;
            settings.helpPane = NoCurrentButton;
            SetClassButtonStripSettings(Iterator(), settings);
            m_list = ClassPaneList(Iterator());
            Changed();
        } else if (!m_design && m_part != nullptr) {
            int16_t error = 0;
            ListObject* list = ListObject::NewList(error, [](ListObject& made) {
                // Both columns are four-byte integers: the first takes the style word, the second
                // the width. The first column that fails ends the definition with its error.
                FieldType type{TypeInteger, 4, 0};
                for (int16_t n = 0; n < 2; ++n) {
                    int16_t column = 0;
                    if (int16_t failed = made.DefineColumn(column, nullptr, type); failed != 0)
                        return failed;
                }
                return int16_t{0};
            });
            if (list != nullptr)
                m_part->SetPaneList(list, true);
            // The list is read back from the part instead of taken from the variable, so when no
            // list could be made the result is whatever the part holds.
            m_list = m_part->PaneList();
        }
        return m_list;
    }
    // The current button: the class's column 26 (none below 1), or the
    // part's help pane.
    int32_t Current() {
        // The class's -1, a missing row and a strip without buttons all give 0, so callers have a
        // single value for no current button.
        if (m_design) {
            if (!ClassOpen() || Count() == 0)
                return 0;
            ListObject* row = Iterator().PropertiesRow(false);
            const int32_t current = row != nullptr ? row->GetColumnInteger(ClassColumnHelpPane) : 0;
            return current > 0 ? current : 0;
        }
        return m_part != nullptr ? std::max(m_part->HelpPane(), 0) : 0;
    }
    // Makes b current (0: none). A class keeps -1 for none: its column 26
    // of 0 would say that it has no strip settings at all.
    void SetCurrent(int32_t b) {
        if (m_design) {
            if (ListObject* row = Iterator().PropertiesRow(true)) {
                row->SetColumnInteger(ClassColumnHelpPane, b > 0 ? b : NoCurrentButton);
                Changed();
            }
        } else if (m_part != nullptr) {
            m_part->SetHelpPane(b, true);
        }
    }
    // A live strip shows its list again.
    void Relayout() {
        // A design access has no part and returns here, so the methods that change the list call
        // this for both kinds. A hidden strip is not painted either.
        if (m_part == nullptr || m_window == nullptr || m_window->m_stripHeight == 0)
            return;
        Rect rect;
        m_part->GetRect(rect);
        m_part->PaintStrip(rect);
    }

private:
    const ButtonStripItemState& m_state;
    bool m_design;
    std::unique_ptr<OpenClass> m_class;
    WindowInstance* m_window = nullptr;
    ButtonStripPart* m_part = nullptr;
    ListObject* m_list = nullptr;
    bool m_changed = false;
};

// The window grows or shrinks by the change of its strip's height, and
// shows itself again.
void ResizeWindowBy(WindowInstance& window, int32_t change) {
    // Moves the bottom edge of both the native window and the window's own Rect. A strip going
    // from 20 to 24 gives a change of 4, and both bottoms move down by 4. The new Rect is worked
    // out before the native window is resized and stored afterwards, so a change made to it during
    // the resizing is not added twice. With a change of 0 the window is just drawn again.
    NativeWindow* native = window.m_nativeWindow;
    if (change != 0) {
        Rect rect;
        window.GetRect(rect);
        rect.bottom = static_cast<int16_t>(rect.bottom + change);
        if (native != nullptr) {
            Rect bounds;
            native->GetBounds(bounds);
            bounds.bottom = static_cast<int16_t>(bounds.bottom + change);
            native->SetBoundsIfChanged(bounds);
        }
        window.SetRect(rect);
    }
    window.Invalidate(true, true);
    if (native != nullptr)
        native->Update();
}

// The strip shown at the height given; the part, when there is one, takes
// its new Rect.
void SetStripHeight(WindowInstance& window, int32_t height) {
    // The change must be taken before the stored height is overwritten. From 0 to 22 the window
    // grows by 22, and back to 0 it shrinks by 22. The height is kept in one byte, hence the
    // clamp. The part's Rect is asked for last, when the new height and the window's new Rect are
    // in place; a strip being hidden keeps its old Rect.
    const int32_t change = height - window.m_stripHeight;
    window.m_stripHeight = static_cast<uint8_t>(std::clamp(height, 0, 255));
    ResizeWindowBy(window, change);
    if (window.m_stripPart != nullptr && height != 0) {
        Rect rect;
        window.GetPartRect(PartButtonStrip, rect);
        window.m_stripPart->SetRect(rect);
    }
}

// Measures with a drawing port of its own, so a font can be measured before any part uses it.
int32_t StripFontHeight(const FontSpec& font) {
    DrawingPort port;
    return port.LineHeight(font);
}

// The strip's font: the class's, the part's, else the program's default.
void StripFont(StripAccess& access, FontSpec& out) {
    if (access.Design() && access.ClassOpen()) {
        ButtonStripSettings settings;
        GetClassButtonStripSettings(access.Iterator(), settings);
        out = settings.font;
        return;
    }
    if (access.Part() != nullptr) {
        out = access.Part()->m_port.m_font;
        return;
    }
    // Reached by a live window whose strip was never made, by a state whose target is gone, and by
    // a class that did not open.
    StyleValue style;
    style.SetDefault(StyleFontSizeStyle, LibraryState().Current(), false);
    style.GetFontSpec(out, LibraryState().Current(), false);
}

// A new font for the strip: stored with the class, or given to the part,
// whose window follows a change of the text height.
int16_t ChangeStripFont(StripAccess& access, const FontSpec& font, ValueCell& result) {
    if (access.Design()) {
        if (!access.ClassOpen())
            return SetIntegerAnswer(result, 0);
        // The settings are written as a whole, so they are read first and just the font is
        // replaced.
        ButtonStripSettings settings;
        GetClassButtonStripSettings(access.Iterator(), settings);
        settings.font = font;
        // A class without strip settings reads 0 here. Written back as 0 it would still count as
        // having none, so it gets the value for no current button instead.
        if (settings.helpPane == 0)
            settings.helpPane = NoCurrentButton;
        SetClassButtonStripSettings(access.Iterator(), settings);
        access.Changed();
        return SetIntegerAnswer(result, 1);
    }
    ButtonStripPart* part = access.Part();
    WindowInstance* window = access.Window();
    if (part == nullptr || window == nullptr)
        return SetIntegerAnswer(result, 0);
    // The old height must be measured before SetFont, which replaces the font it is measured from.
    // If a line grows from 14 to 17, a strip of height 20 becomes 23 and the window grows by 3. A
    // hidden strip stays at 0, and its window is just drawn again.
    const int32_t before = StripFontHeight(part->m_port.m_font);
    part->SetFont(font, part->m_port.m_style);
    const int32_t after = StripFontHeight(font);
    if (after != before && window->m_stripHeight != 0)
        SetStripHeight(*window, window->m_stripHeight + after - before);
    else
        ResizeWindowBy(*window, 0);
    return SetIntegerAnswer(result, 1);
}

// 804: the strip shown or hidden.
int16_t ShowStrip(StripAccess& access, const ButtonStripItemState& state, bool wanted, ValueCell& result) {
    if (access.Design()) {
        if (!access.ClassOpen())
            return SetIntegerAnswer(result, 0);
        // The option is written only when it differs, so asking for the state a class already has
        // does not save it.
        if (GetClassOption19Bit2(access.Iterator()) != wanted) {
            SetClassOption19Bit2(access.Iterator(), wanted);
            access.Changed();
        }
        return SetIntegerAnswer(result, 1);
    }
    WindowInstance* window = LiveWindow(state);
    if (window == nullptr)
        return SetIntegerAnswer(result, 0);
    // Nothing to do counts as success. Past this point the strip really changes between hidden and
    // shown.
    if ((window->m_stripHeight != 0) == wanted)
        return SetIntegerAnswer(result, 1);
    // Hiding sets the height to 0 and leaves the part attached to the window, so its font, buttons
    // and texts are there when the strip is shown again.
    if (!wanted) {
        SetStripHeight(*window, 0);
        return SetIntegerAnswer(result, 1);
    }
    auto* part = StripPartOf(window);
    // The height is worked out from the part's font and not remembered, because ChangeStripFont
    // may have changed the font while the strip was hidden without touching the height.
    if (part != nullptr) {
        SetStripHeight(*window, ButtonStripHeight(StripFontHeight(part->m_port.m_font)));
        return SetIntegerAnswer(result, 1);
    }
    // The first strip of the window: as high as its class asks, made in
    // its part Rect with the class's panes.
    SetStripHeight(*window, GetClassButtonStripHeight(window->WorkingCopy()));
    Rect rect;
    // The height was set just before, while the window had no part, so SetStripHeight could not
    // pass a Rect on. It is fetched here for the part about to be made.
    window->GetPartRect(PartButtonStrip, rect);
    part = new ButtonStripPart(ButtonStripPartIdent, window, rect);
    InstallClassButtonStrip(window->WorkingCopy(), *part, false);
    // The part is attached before the notice goes out, so whoever handles the notice finds the
    // strip in the window.
    window->m_stripPart = part;
    window->Notify(NotifyWindowPartsMade, PartButtonStrip, 0);
    // The window has already grown by the strip's height. The change of 0 draws it again, now with
    // its buttons.
    ResizeWindowBy(*window, 0);
    return SetIntegerAnswer(result, 1);
}

// The item a strip hangs from by default: its window's item, else its
// window class's.
NotationItem* StripParent(const ItemAddress& caller, const ButtonStripItemState& state) {
    if (state.m_window != nullptr)
        return MakeWindowInstanceItem(caller, state.m_window, nullptr, 0);
    return MakeTypedClassItem(caller, state.m_library, state.m_class, ClassTypeWindow, nullptr, 0);
}

// The buttons of a strip (group 801): the lines of its button list, at most
// 20, appended at the end and removed anywhere.
class StripButtonsGroup : public MemberGroup {
public:
    // Keeps references to the item's state, the access and the caller, so a group must not outlive
    // the InvokeProperty call that makes it.
    StripButtonsGroup(NotationItem* owner, const ButtonStripItemState& state, StripAccess& access,
                      NotationCallRecord& record)
        : m_owner(owner), m_state(state), m_access(access), m_caller(*record.caller) {}

    int32_t MemberKind() const override { return NotationButtonStripButtonItem; }
    bool Handles(int16_t member) const override {
        return member == MemberByName || member == MemberByNumber || member == MemberFirst ||
               member == MemberAdd || member == MemberNext || member == MemberRemove;
    }
    int32_t AddArgumentCounts() const override { return AddArgumentCountsWord; }
    int32_t DescriptionText(int16_t member) const override {
        return member == MemberAdd ? TextAddButtonDescription : 0;
    }
    bool AddNeedsPosition() const override { return false; }
    bool CanAdd(int16_t member) const override { return member == MemberAdd; }
    // The kind is checked first because the cast depends on it. The button number is not compared:
    // an item for any number on the same strip passes, and Remove checks the range itself.
    bool IsOwnMember(NotationItem* item) const override {
        if (item == nullptr || item->Kind() != NotationButtonStripButtonItem)
            return false;
        const ButtonStripItemState& other = static_cast<ButtonStripButtonItem*>(item)->State();
        return other.m_window == m_state.m_window && other.m_library == m_state.m_library &&
               other.m_class == m_state.m_class;
    }
    NotationItem* MakeGroupItem(NotationItem*, int16_t, NotationCallRecord&) override {
        return MakeButtonsGroupItem(m_caller, m_state.m_window, m_state.m_library, m_state.m_class);
    }
    // A copy of the chain from the first item of code 801, or of the strip.
    NotationItem* MemberParent(NotationItem* owner, int16_t groupCode, NotationCallRecord& record) override {
        // The chain is cloned so that the new member hangs from items of its own and the call's
        // chain stays as it is.
        NotationItem* group =
            record.head != nullptr ? record.head->FindInChain(groupCode, groupCode) : nullptr;
        NotationItem* copy = (group != nullptr ? group : owner)->CloneChain();
        if (copy == nullptr)
            FatalOutOfMemory();
        return copy;
    }
    // 40 takes a button of the list by its number, 41 any number above 0.
    NotationItem* FindByName(ValueCell& number, NotationCallRecord&) override {
        const int32_t b = number.GetInteger();
        return m_access.Exists(b) ? Member(b) : nullptr;
    }
    // With three buttons, asking for 5 here still makes an item, whereas FindByName gives none.
    // Such an item finds out at each request, through Exists, whether its button is there.
    NotationItem* FindByNumber(int32_t b, NotationCallRecord&) override {
        return b > 0 ? Member(b) : nullptr;
    }
    // A strip without buttons has no first one: its buttons count as none.
    NotationItem* First(NotationCallRecord&) override { return m_access.Exists(1) ? Member(1) : nullptr; }
    // With three buttons, 2 is followed by 3 and 3 by nothing. The item's number is compared with
    // the present count, so a list that got shorter ends the walk early.
    NotationItem* Next(NotationItem* member, NotationCallRecord&) override {
        const int32_t k = static_cast<ButtonStripButtonItem*>(member)->Button();
        return k >= 0 && k < m_access.Count() ? Member(k + 1) : nullptr;
    }
    NotationItem* Add(NotationItem*, bool, int32_t first, NotationCallRecord& record) override {
        // The width is optional: it is used when the call has exactly as many arguments as the
        // position of the first one for this member, otherwise the default stands. A width of 4
        // becomes 10.
        int32_t width = NewPaneWidth;
        if (GetCallArgumentCount(record) == first)
            width = std::max(EvaluateCallArgumentAsInteger(m_owner, first, record), MinimumButtonWidth);
        // The list is made here if the strip has none, so the first button can be added to a class
        // without strip settings. A full strip or a missing list gives no item.
        ListObject* list = m_access.MakeList();
        if (list == nullptr || list->LineCount() >= StripButtonLimit)
            return nullptr;
        int32_t line = 0;
        // AddLine puts the number of the new line into the variable; that is also the new button's
        // number.
        if (list->AddLine(line) != 0)
            return nullptr;
        SetCellInteger(*list, line, 1, NewPaneFlags);
        SetCellInteger(*list, line, 2, width);
        m_access.Changed();
        // Text, icon, colour and progress are kept by the part under the button's number and not
        // in the list line. They are reset for the new number before the strip is painted.
        if (ButtonStripPart* part = m_access.Part()) {
            part->SetProgressMode(line, false, false);
            part->ResetPane(line);
            m_access.Relayout();
        }
        return Member(line);
    }
    // Removing button k: the current button follows (none when it was k,
    // one down when it came after). A button below 1 is no button: it
    // removes nothing and leaves the current one.
    bool Remove(NotationItem* member, NotationCallRecord&) override {
        const int32_t k = static_cast<ButtonStripButtonItem*>(member)->Button();
        ListObject* list = m_access.List();
        if (list == nullptr || k < 1 || k > list->LineCount())
            return false;
        // Read before the line is deleted, since the numbers still mean the old list. With 3
        // current, removing 1 makes 2 current, removing 3 makes none current, and removing 4
        // leaves 3.
        const int32_t current = m_access.Current();
        const int32_t after = current == k ? 0 : k < current ? current - 1 : current;
        // The part's values for the button are reset while k is still its number, that is, before
        // the line goes.
        if (ButtonStripPart* part = m_access.Part()) {
            part->SetProgressMode(k, false, false);
            part->ResetPane(k);
        }
        // A class is written even when the number stays the same: for no current button SetCurrent
        // stores -1, which keeps column 26 from reading as no strip settings.
        if (after != current || m_access.Design())
            m_access.SetCurrent(after);
        list->DeleteLine(k);
        m_access.Changed();
        // Painting comes after the deletion, so that the strip is drawn from the shortened list.
        m_access.Relayout();
        return true;
    }

private:
    // Copies the whole state, with the window's serial, and changes just the number. Neither code
    // nor parent is set here, unlike in MakeButtonStripButtonItem.
    NotationItem* Member(int32_t b) {
        ButtonStripItemState state = m_state;
        state.m_button = static_cast<int16_t>(b);
        return NewItem<ButtonStripButtonItem>(state);
    }

    NotationItem* m_owner;
    const ButtonStripItemState& m_state;
    StripAccess& m_access;
    const ItemAddress& m_caller;
};

// The style word of an existing button, changed in the bits given.
bool SetStyleBits(StripAccess& access, int32_t button, uint32_t mask, uint32_t bits) {
    // Replaces the bits under the mask and keeps the rest. A word of 0x12 with mask 0x70 and bits
    // 0x70 gives 0x02 | 0x70 = 0x72. False means that the button does not exist, which the
    // assignments answer with 0.
    if (!access.Exists(button))
        return false;
    ListObject& list = *access.List();
    const uint32_t word = static_cast<uint32_t>(CellInteger(list, button, 1));
    SetCellInteger(list, button, 1, static_cast<int32_t>((word & ~mask) | (bits & mask)));
    access.Changed();
    access.Relayout();
    return true;
}

// A missing button reads as a word of 0. Its properties then answer not framed, the first frame
// style, fixed and left instead of failing.
uint32_t StyleWord(StripAccess& access, int32_t button) {
    return access.Exists(button) ? static_cast<uint32_t>(CellInteger(*access.List(), button, 1)) : 0;
}

// The values the strip part keeps, which only an open window's buttons
// reach.
bool IsPartValue(int16_t p) {
    // The comparison relies on the four progress numbers, 806 to 809, being consecutive, with the
    // minimum first and the mode last.
    return p == PropertyText || p == PropertyIcon || p == PropertyAlignment || p == PropertyColour ||
           (p >= PropertyProgressMin && p <= PropertyProgressMode);
}

// Reading such a property gives the constant's name as text, not its number. ConstantArgument is
// the way back when one is assigned.
int16_t ConstantAnswer(ValueCell& result, int32_t constant) {
    String255 name;
    ConstantName(static_cast<int16_t>(constant), name);
    SetTextResult(result, name);
    return 0;
}

// The constant argument 1 names within first to last, or -1.
int32_t ConstantArgument(NotationItem* item, NotationCallRecord& record, int32_t first, int32_t last) {
    // The result is the constant's own number, for example 476, and not its place in the range. An
    // argument that cannot be evaluated and one outside the range both give -1, which no caller
    // accepts. The cell is released on the path where it was filled.
    FullValueCell argument;
    if (!EvaluateCallArgument(item, 1, record, argument))
        return -1;
    bool ok = false;
    const int32_t index = argument.ConstantIndex(first, last, ok);
    argument.Release();
    return ok ? index : -1;
}

} // namespace

// ---------------------------------------------------------------------------
// The strip

ButtonStripItem::ButtonStripItem(const ButtonStripItemState& state)
    : KindedItem(NotationButtonStripItem, &StripTable(), state), m_design(IsDesignState(state)) {}

// The serial is taken now, so that LiveWindow can later tell whether this is still the same
// window. A code of 0 stands for the strip's usual one, and without a parent the item of the
// window or of its class is made as one.
NotationItem* MakeButtonStripItem(const ItemAddress& caller, WindowInstance* window, Library* library,
                                  int32_t classItem, NotationItem* parent, int16_t code) {
    ButtonStripItemState state{window, window != nullptr ? window->Serial() : 0, library, classItem, 0};
    auto* item = NewItem<ButtonStripItem>(state);
    item->SetCode(code != 0 ? code : PropertyButtonStrip);
    item->SetParent(parent != nullptr ? parent : StripParent(caller, state));
    return item;
}

// Builds the chain a button hangs from: the window's or the class's item, the strip, and the
// strip's child for the button group. Not getting that child is treated as running out of memory.
NotationItem* MakeButtonsGroupItem(const ItemAddress& caller, WindowInstance* window, Library* library,
                                   int32_t classItem) {
    NotationItem* strip = MakeButtonStripItem(caller, window, library, classItem, nullptr, 0);
    NotationItem* group = strip->FindChild(caller, PropertyStripButtons, false);
    if (group == nullptr)
        FatalOutOfMemory();
    return group;
}

// The requests that need neither class nor window are answered first, then the access is built and
// the button group gets its turn, and the strip's own properties follow. Whatever is not answered
// goes to NotationItem. A code3 other than 0 or RequestAvailable goes there at once.
int16_t ButtonStripItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                        NotationCallRecord& record, ValueCell& result) {
    if (code3 != 0 && code3 != RequestAvailable)
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    const ItemAddress& caller = *record.caller;
    const int16_t p = code1, op = code2;
    if (p == 0 && op == 0 && code3 == 0) {
        result.SetObject(MakeButtonStripItem(caller, m_window, m_library, m_class, nullptr, 0), true);
        return 0;
    }
    if (p == PropertyContainer && code3 == 0 && op == 0) {
        result.SetObject(StripParent(caller, *this), true);
        return 0;
    }
    if (p == PropertyContainer && op == RequestAvailable)
        return SetIntegerAnswer(result, 1);
    // Built as late as possible, because for a design item it opens the class. It lives until the
    // method returns, which is when a changed class is saved.
    StripAccess access(*this);
    if (p == PropertyStripButtons) {
        StripButtonsGroup group(this, *this, access, record);
        return AnswerMemberGroup(group, this, p, op, code3, record, result);
    }
    // The button group above is the only one here that takes a code3; for the strip's own
    // properties it must be 0.
    if (code3 != 0)
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    switch (p) {
    case PropertyStripFont:
    case PropertyStripFontSize: {
        if (op == RequestMayAssign)
            return SetIntegerAnswer(result, 1);
        // The present font is needed for reading and for assigning alike: an assignment changes
        // either the size or the face and keeps the other from it.
        FontSpec font{};
        StripFont(access, font);
        Library* library = LibraryState().Current();
        if (op == RequestRead) {
            if (p == PropertyStripFontSize)
                return SetIntegerAnswer(result, font.size);
            StyleValue style;
            style.SetFromFont(library, false, font);
            // Fonts are numbered from 1 in the notation and from 0 in the style. A style entry of
            // 4 answers 5, and assigning 5 goes back to 4.
            return SetIntegerAnswer(result, style.a + 1);
        }
        if (op != RequestAssign)
            break;
        const int32_t n = EvaluateCallArgumentAsInteger(this, 1, record);
        FontSpec changed = font;
        if (p == PropertyStripFontSize) {
            // Sizes from 1 to 72 are taken, so the cast to one byte below loses nothing. The size
            // already in use answers 1 without changing anything.
            if (n > LargestFontSize || n < 1)
                return SetIntegerAnswer(result, 0);
            if (n == font.size)
                return SetIntegerAnswer(result, 1);
            changed.size = static_cast<uint8_t>(n);
        } else {
            // No entry below 1: the default font.
            StyleValue style{StyleFontSizeStyle, n > 0 ? n - 1 : -1, font.size, 0};
            style.GetFontSpec(changed, library, false);
            // Looking up the face fills in the whole FontSpec, so the strip's own size is put back
            // afterwards.
            changed.size = font.size;
        }
        return ChangeStripFont(access, changed, result);
    }
    case PropertyCurrentButton:
        if (op == RequestRead)
            return SetIntegerAnswer(result, access.Current());
        if (op == RequestMayAssign)
            return SetIntegerAnswer(result, 1);
        if (op == RequestAssign) {
            const int32_t b = EvaluateCallArgumentAsInteger(this, 1, record);
            // 0 is allowed and means no current button. With three buttons 0 to 3 are taken and 4
            // is refused, and without a list even 0 is.
            if (access.List() == nullptr || b < 0 || b > access.Count())
                return SetIntegerAnswer(result, 0);
            if (!access.Design() && access.Part() == nullptr)
                return SetIntegerAnswer(result, 0);
            // A live part is told only of a real change. A class is written each time, so that 0
            // is stored as -1.
            if (b != access.Current() || access.Design())
                access.SetCurrent(b);
            return SetIntegerAnswer(result, 1);
        }
        break;
    case PropertyStripShown:
        if (op == RequestRead) {
            // For a class this is the stored option, which says nothing about windows already
            // open. For a live window it is whether the strip has a height.
            if (access.Design())
                return SetIntegerAnswer(
                    result, access.ClassOpen() && GetClassOption19Bit2(access.Iterator()) ? 1 : 0);
            WindowInstance* window = LiveWindow(*this);
            return SetIntegerAnswer(result, window != nullptr && window->m_stripHeight != 0 ? 1 : 0);
        }
        if (op == RequestMayAssign)
            return SetIntegerAnswer(result, 1);
        if (op == RequestAssign)
            return ShowStrip(access, *this, EvaluateCallArgumentAsInteger(this, 1, record) != 0, result);
        break;
    default:
        break;
    }
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

// ---------------------------------------------------------------------------
// The buttons

ButtonStripButtonItem::ButtonStripButtonItem(const ButtonStripItemState& state)
    : KindedItem(NotationButtonStripButtonItem, ButtonTable(IsDesignState(state)), state),
      m_design(IsDesignState(state)) {}

// Without a parent the full chain is made, down from the window or class through the strip and its
// button group. The number is not checked against the list.
NotationItem* MakeButtonStripButtonItem(const ItemAddress& caller, WindowInstance* window, Library* library,
                                        int32_t classItem, int16_t button, NotationItem* parent,
                                        int16_t code) {
    ButtonStripItemState state{window, window != nullptr ? window->Serial() : 0, library, classItem, button};
    auto* item = NewItem<ButtonStripButtonItem>(state);
    item->SetCode(code);
    item->SetParent(parent != nullptr ? parent : MakeButtonsGroupItem(caller, window, library, classItem));
    return item;
}

// A button with code 0 was reached as a member of its group and is written by its number. With any
// other code it is written as an ordinary item.
bool ButtonStripButtonItem::WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer,
                                       int32_t& position) {
    if (Code() != 0)
        return NotationItem::WriteToken(caller, room, buffer, position);
    return WriteMemberNumber(caller, room, buffer, position, static_cast<uint32_t>(m_button));
}

int16_t ButtonStripButtonItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                              NotationCallRecord& record, ValueCell& result) {
    if (code3 != 0)
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    const ItemAddress& caller = *record.caller;
    const int16_t p = code1, op = code2;
    // A request for the item itself gives a new item for the same button. The parent chain is
    // cloned for it; an item without a parent gets the default chain from the factory.
    if (p == 0 && op == 0) {
        NotationItem* parent = Parent() != nullptr ? Parent()->CloneChain() : nullptr;
        result.SetObject(MakeButtonStripButtonItem(caller, m_window, m_library, m_class, m_button, parent, 0),
                         true);
        return 0;
    }
    // A button's name is its number as text, so button 12 is named "12". Button 0 is left to
    // NotationItem.
    if (p == PropertyName && op == RequestRead && m_button != 0) {
        String255 text(std::to_string(m_button).c_str());
        SetTextResult(result, text);
        return 0;
    }
    if (p == PropertyContainer && op == 0) {
        result.SetObject(MakeButtonsGroupItem(caller, m_window, m_library, m_class), true);
        return 0;
    }
    if ((p == PropertyContainer || p == PropertyNumber) && op == RequestAvailable)
        return SetIntegerAnswer(result, 1);
    if (p == PropertyNumber && op == RequestRead)
        return SetIntegerAnswer(result, m_button);
    StripAccess access(*this);
    // The two conditions differ for a hidden strip: no button exists in its list, yet the part is
    // there, so the values kept by the part can still be reached.
    const bool exists = access.Exists(m_button);
    ButtonStripPart* part = access.Part();
    const bool runTime = !access.Design() && part != nullptr;
    switch (p) {
    case PropertyFramed:
        if (op == RequestRead)
            return SetIntegerAnswer(result, (StyleWord(access, m_button) & FramedBit) != 0 ? 1 : 0);
        if (op == RequestAssign) {
            const int32_t n = EvaluateCallArgumentAsInteger(this, 1, record);
            // Just 0 and 1 are taken, unlike for the progress mode, where any number other than 0
            // means on.
            if (n != 0 && n != 1)
                return SetIntegerAnswer(result, 0);
            return SetIntegerAnswer(
                result, SetStyleBits(access, m_button, FramedBit, n != 0 ? FramedBit : 0) ? 1 : 0);
        }
        break;
    case PropertyFrameStyle:
        if (op == RequestRead)
            return ConstantAnswer(result, FirstStyleConstant +
                                              static_cast<int32_t>(StyleWord(access, m_button) & StyleBits));
        if (op == RequestAssign) {
            const int32_t constant = ConstantArgument(this, record, FirstStyleConstant, LastStyleConstant);
            if (constant < 0)
                return SetIntegerAnswer(result, 0);
            // The style is stored as its distance from the first constant: 475 gives 0, 476 gives
            // 1 and 477 gives 2. Reading adds 475 again.
            const auto bits = static_cast<uint32_t>(constant - FirstStyleConstant);
            return SetIntegerAnswer(result, SetStyleBits(access, m_button, StyleBits, bits) ? 1 : 0);
        }
        break;
    case PropertySizing:
    case PropertySide: {
        // Sizing and side work alike: each has a field of three bits but just two answers here.
        // Any bit set reads as stretch or right; assigning sets all three bits or clears them.
        const bool sizing = p == PropertySizing;
        const uint32_t mask = sizing ? SizingBits : SideBits;
        const int32_t clear = sizing ? FixedConstant : LeftConstant;
        const int32_t set = sizing ? StretchConstant : RightConstant;
        if (op == RequestRead)
            return ConstantAnswer(result, (StyleWord(access, m_button) & mask) != 0 ? set : clear);
        if (op == RequestAssign) {
            const int32_t constant =
                ConstantArgument(this, record, std::min(clear, set), std::max(clear, set));
            // Also catches the -1 of an argument that names neither constant.
            if (constant != clear && constant != set)
                return SetIntegerAnswer(result, 0);
            return SetIntegerAnswer(result,
                                    SetStyleBits(access, m_button, mask, constant == set ? mask : 0) ? 1 : 0);
        }
        break;
    }
    case PropertyWidth:
        // The width of a missing button is not answered here but goes on to NotationItem, whereas
        // the style properties above answer as for a word of 0.
        if (op == RequestRead && exists)
            return SetIntegerAnswer(result, CellInteger(*access.List(), m_button, 2));
        if (op == RequestAssign) {
            const int32_t w = EvaluateCallArgumentAsInteger(this, 1, record);
            if (w <= MinimumButtonWidth - 1 || !exists)
                return SetIntegerAnswer(result, 0);
            // The same width answers 1 without saving the class or painting the strip.
            if (CellInteger(*access.List(), m_button, 2) != w) {
                SetCellInteger(*access.List(), m_button, 2, w);
                access.Changed();
                access.Relayout();
            }
            return SetIntegerAnswer(result, 1);
        }
        break;
    case PropertyText:
        // Without a live part the value is not refused but leaves the switch, and the end of the
        // method passes it on to NotationItem.
        if (!runTime)
            break;
        if (op == RequestRead) {
            String255 text;
            part->GetPaneText(m_button, text);
            SetTextResult(result, text);
            return 0;
        }
        if (op == RequestAssign) {
            String255 text;
            EvaluateCallArgumentAsText(this, 1, record, text);
            return SetIntegerAnswer(result, part->SetPaneText(m_button, text) ? 1 : 0);
        }
        break;
    case PropertyIcon:
    case PropertyAlignment:
    case PropertyColour:
        if (!runTime)
            break;
        if (op == RequestRead) {
            if (p == PropertyIcon)
                return SetIntegerAnswer(result, part->GetPaneIcon(m_button));
            if (p == PropertyAlignment)
                return SetIntegerAnswer(result, part->GetPaneAlignment(m_button));
            // Colours count from 1 in the notation and from 0 in the part: 4 in the part reads as
            // 5, and assigning 5 stores 4.
            return SetIntegerAnswer(result, part->GetPaneColour(m_button) + 1);
        }
        if (op == RequestAssign) {
            const int32_t n = EvaluateCallArgumentAsInteger(this, 1, record);
            // While the button shows progress, the new value is stored without asking the part to
            // redraw it.
            const bool redraw = !part->IsProgressPane(m_button);
            if (p == PropertyIcon)
                part->SetPaneIcon(m_button, n, redraw);
            else if (p == PropertyAlignment)
                part->SetPaneAlignment(m_button, n, redraw);
            else
                part->SetPaneColour(m_button, static_cast<int16_t>(n - 1), redraw);
            return SetIntegerAnswer(result, 1);
        }
        break;
    case PropertyProgressMin:
    case PropertyProgressMax:
    case PropertyProgressValue:
        if (!runTime)
            break;
        if (op == RequestRead)
            return SetIntegerAnswer(result, p == PropertyProgressMin   ? part->GetProgressMin(m_button)
                                            : p == PropertyProgressMax ? part->GetProgressMax(m_button)
                                                                       : part->GetProgressValue(m_button));
        if (op == RequestAssign) {
            const int32_t n = EvaluateCallArgumentAsInteger(this, 1, record);
            // The part decides whether the number is acceptable, and its verdict becomes the
            // answer.
            const bool taken = p == PropertyProgressMin   ? part->SetProgressMin(m_button, n)
                               : p == PropertyProgressMax ? part->SetProgressMax(m_button, n)
                                                          : part->SetProgressValue(m_button, n);
            return SetIntegerAnswer(result, taken ? 1 : 0);
        }
        break;
    case PropertyProgressMode:
        if (!runTime)
            break;
        if (op == RequestRead)
            return SetIntegerAnswer(result, part->IsProgressPane(m_button) ? 1 : 0);
        if (op == RequestAssign) {
            const bool on = EvaluateCallArgumentAsInteger(this, 1, record) != 0;
            // Unlike the other values of the part, the mode needs the button to be in the list, so
            // it cannot be switched while the strip is hidden.
            if (!access.Exists(m_button))
                return SetIntegerAnswer(result, 0);
            part->SetProgressMode(m_button, on, true);
            return SetIntegerAnswer(result, 1);
        }
        break;
    default:
        break;
    }
    // What the button's table holds can be assigned; an assignment not
    // taken above is refused.
    const bool own = IsPartValue(p) || p == PropertyFramed || p == PropertyFrameStyle ||
                     p == PropertySizing || p == PropertySide || p == PropertyWidth;
    // The cases above leave RequestMayAssign to this place, where it answers 1. For a design item
    // the values of the part are excluded, since a class has nowhere to keep them, and they go to
    // NotationItem.
    if (own && (op == RequestMayAssign || op == RequestAssign) && (runTime || !IsPartValue(p)))
        return SetIntegerAnswer(result, op == RequestMayAssign ? 1 : 0);
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

// Makes the strip reachable as a child of a class item. The callback passes no window, so the item
// it makes is a design one whenever its library is open, and the class item becomes its parent.
void RegisterButtonStripItems() {
    ItemKinds().RegisterTypedClassChild(
        PropertyButtonStrip,
        [](const ItemAddress& caller, Library* library, int32_t classNumber, int32_t classType,
           NotationItem* classItem, int16_t code) -> NotationItem* {
            // Just window classes have a strip; for other types, or a class that is no longer
            // live, null says that there is no such child.
            if (classType != ClassTypeWindow || !IsLiveClass(library, classNumber))
                return nullptr;
            return MakeButtonStripItem(caller, nullptr, library, classNumber, classItem, code);
        });
}
