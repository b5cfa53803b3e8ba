/*
 * Turns a stored window class into an open window and runs it: it copies the class's row, builds
 * the fields and the native window from the copy, paints and resizes them, and turns events into
 * queued methods. Opening has a fixed order, class first, then native window, mode and title,
 * since the later steps read what the earlier ones set. HandleEvent and HandleNavigation both lead
 * to TranslateEvent, and TranslateDelivered picks the methods and pushes them at the head of the
 * method queue. Field lookups move the one position of m_workingCopy, so a loop over it must not
 * call them midway. One record shared by the windows holds the last focused field, the last
 * activated window and the re-selection stamp.
 */
#include "windows/window_instance.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/host/program_state.h"
#include "core/host/system_sources.h"
#include "core/host/toolbar_services.h"
#include "core/host/window_host.h"
#include "core/lists/list_handle.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/text/tick_count.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "library/store/library.h"
#include "platform/gui/message_beep.h"
#include "platform/gui/window_placement.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/help_bar.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_geometry.h"
#include "shell/native_windows/window_services.h"
#include "windows/class_properties.h"
#include "windows/front_window.h"
#include "windows/object_descriptor.h"
#include "windows/port_on_paint_context.h"

namespace {

// The serials that suppress a repeated event: the field that last took the
// focus and the window that was last activated.
struct RepeatedEventSerials {
    // Set by event kinds 1 and 2. Another field event kind on a numbered field puts it back to 0,
    // so that entering the same field again is then posted and not taken for a repeat.
    uint32_t focusedField = 0;
    // Activation and deactivation events note the window here alike, and so does a window event of
    // an activated window in front.
    uint32_t activatedWindow = 0;
    // The tick count at which the pending re-selections were cleared; 0:
    // none.
    int32_t reselectStamp = 0;
};
// Made on first use and shared by the windows of the program, so an event in one window changes
// what counts as a repeat in another.
RepeatedEventSerials& Serials() {
    static RepeatedEventSerials serials;
    return serials;
}

// Bits of the class's window style word that the separate flags carry.
constexpr int SeparateHorizontalBar = 0;
constexpr int SeparateVerticalBar = 1;
constexpr int SeparateMenu107 = 2;
constexpr int SeparateClicksThrough = 3;
constexpr int SeparateOptionA = 4;
constexpr int SeparateOptionB = 5;
// The packed flag of style bit 14: the window always enters data.
constexpr uint16_t PackedAlwaysEnterData = 0x20 << 8;
// The start rectangle of a window before the class's rectangle is set.
constexpr int16_t StartLeft = 20, StartTop = 5, StartRight = 600, StartBottom = 140;
// Field event kinds and the event codes that change what is posted.
constexpr int32_t FirstFieldEventKind = 1, LastFieldEventKind = 7;
constexpr int32_t EventKindSortSearch = 8;
constexpr int32_t EventKindWindow = 10;
constexpr int32_t EventKindActivated = 11, EventKindDeactivated = 12;
constexpr int32_t RepeatingRowKindCode = ObjectKindRepeatingRows;
// Event code values the application keeps in place of an event's code.
// The code an event of a session with a pending data error takes.
constexpr int32_t EventCodeNothing = 1;
// Both ends belong to the range: a kept value of 5001 or 5100 replaces the code of the next event
// delivered, 5000 does not.
constexpr int32_t FirstEventCodeValue = 5001, LastEventCodeValue = 5100;
// A key event of Return in a list field that acts as OK.
constexpr int32_t EventKindKey = 5;
constexpr int32_t KeyReturn = 28;
constexpr int32_t EventCodeOk = 6;
// The use of a click that would activate the window.
constexpr int16_t UseActivate = 6;
// The window kind re-selection leaves in front outside data entry.
constexpr int32_t ReselectKeptWindowKind = 900;
// Help line options: the field is disabled, a button is checked.
constexpr uint32_t HelpOptionDisabled = 1;
constexpr uint32_t HelpOptionChecked = 2;

// Whether the method queue holds an item of the kind (and, for a command
// action or a wait, of the command or sub kind) before any method.
bool QueueHolds(int16_t kind, int32_t value, bool beforeAnyMethod) {
    ActionQueue* queue = QueueEntry(QueueEntryMethods);
    for (PendingAction* item = queue != nullptr ? queue->Front() : nullptr; item != nullptr;
         item = item->Next()) {
        // A method context ends the search here, so what waits behind it does not count as coming
        // before any method.
        if (beforeAnyMethod && item->Kind() == PendingActionExecutionContext)
            return false;
        if (item->Kind() != kind)
            continue;
        // The value is compared for commands and waits alone. For another kind, such as a saved
        // state, it is ignored and callers pass 0.
        if (kind == PendingActionCommand && static_cast<CommandAction*>(item)->Command() != value)
            continue;
        if (kind == PendingActionWait && static_cast<WaitAction*>(item)->SubKind() != value)
            continue;
        return true;
    }
    return false;
}

// The lengths are compared first, so the loop reads no character past the end of either text.
bool EqualsIgnoringCase(const CountedString& text, const char* word) {
    size_t length = std::strlen(word);
    if (static_cast<size_t>(text.Length()) != length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (std::toupper(text.Text()[i]) != std::toupper(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

// The field kind of a run-time field, by its kind code: 0 entry, 3 push
// button, 5 list, 6 picture, 12 a repeating-row field; 255 others.
int FieldKindOf(const VisualObject& field) {
    switch (field.m_kindCode) {
    case ObjectKindTextEdit:
        return 0;
    case ObjectKindTextButton:
    case ObjectKindButtonControl:
        return 3;
    case ObjectKindList:
        return 5;
    case ObjectKindSubWindow:
        return 6;
    case RepeatingRowKindCode:
        return 12;
    // 255 lies outside 1 to 4, so a field of another kind still gets its method for event kinds 6
    // and 7 while data is entered, where a push button (3) does not.
    default:
        return 255;
    }
}

// The option of a field that shows a column of the current line of the
// list of the nearest list-like field before it.
constexpr int32_t ListLineOption = 27;
// The kind codes of the list-like fields besides list and repeating-row
// fields: combo boxes, pop-up lists and entry combos.
constexpr int32_t ComboBoxKindCode = 1030;
constexpr int32_t PopupListKindCode = 1033;
constexpr int32_t EntryComboKindCode = 1034;
bool IsListLikeKind(int32_t kindCode) {
    return kindCode == ObjectKindList || kindCode == ObjectKindRepeatingRows ||
           kindCode == ComboBoxKindCode || kindCode == PopupListKindCode || kindCode == EntryComboKindCode;
}

// Radio buttons: text buttons of the radio button kind of the class.
constexpr int32_t RadioKindCode = 1026;
constexpr int16_t RadioObjectType = 2;
// Whether the field is a radio button of the class, and the variable it
// names.
bool IsRadioButtonField(ClassObjectIterator& it, const VisualObject& field, VariableReference& variable) {
    // The seek must come before the type test, because ObjectType reads the object the iterator
    // stands on. On failure the variable is left untouched, but the iterator may have moved.
    if (field.m_kindCode != RadioKindCode || field.m_fieldId <= 0 || !it.SeekFieldIdent(field.m_fieldId) ||
        it.ObjectType() != RadioObjectType)
        return false;
    // RefreshDependentFieldsAfter passes the same reference for button after button, so what the
    // last one left is cleared before it is filled again.
    variable.ClearIfSet();
    variable.Init();
    field.GetDataReference(variable);
    return true;
}

bool IsFrontWindowOf(const VisualObject& window) {
    NativeWindow* front = NativeWindow::FrontWindow();
    return front != nullptr && front == window.m_nativeWindow;
}

} // namespace

// Climbs to the topmost parent, so a field or a cell nested in a field gives its window as well as
// the window itself does. Null, or a top object of another kind, gives null.
WindowInstance* AsWindowInstance(VisualObject* object) {
    if (object == nullptr)
        return nullptr;
    while (object->m_parent != nullptr)
        object = object->m_parent;
    if (object->m_kindCode != ObjectKindWindowInstance)
        return nullptr;
    return dynamic_cast<WindowInstance*>(object);
}

// The whole record is replaced, so the re-selection stamp is forgotten along with the two serials.
void ForgetRepeatedEventSerials() {
    Serials() = RepeatedEventSerials{};
}

WindowClassSettings WindowInstance::ReadSettings(ClassObjectIterator& iterator) {
    WindowClassSettings settings;
    uint16_t packed = 0;
    uint8_t separate[6] = {0, 0, 0, 0, 0, 0};
    ClassDefinition::GetStyleFlags(iterator, packed, separate);
    // The low byte of the packed word is the window kind and the high byte holds flags: 0x2000
    // gives kind 0 with alwaysEnterData set.
    settings.windowKind = static_cast<int16_t>(packed & 0xFF);
    settings.horizontalBar = separate[SeparateHorizontalBar] != 0;
    settings.verticalBar = separate[SeparateVerticalBar] != 0;
    settings.installMenu107 = separate[SeparateMenu107] != 0;
    settings.letsClicksThrough = separate[SeparateClicksThrough] != 0;
    settings.nativeOptionA = separate[SeparateOptionA] != 0;
    settings.nativeOptionB = separate[SeparateOptionB] != 0;
    settings.alwaysEnterData = (packed & PackedAlwaysEnterData) != 0;
    // This kind overrules the three separate flags read above, so the test must come after them.
    if (settings.windowKind == WindowKindStyleBit11) {
        settings.letsClicksThrough = true;
        settings.nativeOptionA = true;
        settings.nativeOptionB = false;
    }
    // Only a window of kind 0 keeps its scroll bars. CreateNativeWindow relies on this when it
    // adds the width of the bars to the size.
    if (settings.windowKind != 0)
        settings.horizontalBar = settings.verticalBar = false;
    return settings;
}

// Drops the value to a multiple of 16, towards zero, and adds 32. 100 has remainder 4 and gives
// 128, 96 gives 128 too, and -20 has remainder -4 and gives 16. An edge of 0 or more thus gets 17
// to 32 units of room beyond it.
int32_t WindowInstance::RoundScrollEdge(int32_t value) {
    int32_t remainder = std::abs(value) % 16;
    if (value < 0)
        remainder = -remainder;
    return value + 32 - remainder;
}

// A quiet window is built in full, but its method 0 is not queued and it is neither brought to the
// front nor given the current field. Without a data library of its own the window uses the class's
// library for data.
WindowInstance::WindowInstance(Library* library, int32_t classItem, bool quiet, Library* dataLibrary)
    : ContainerObject(ObjectKindWindowInstance), m_library(library), m_classItem(classItem),
      m_dataLibrary(dataLibrary != nullptr ? dataLibrary : library) {
    // The address must be set before LoadClass, which hands it to the working copy and to the
    // building of the fields.
    m_classAddress.SetFromLibraryItem(library, classItem);
    LoadClass(quiet);
    CreateNativeWindow(false);
    if (m_nativeWindow != nullptr) {
        // Copied for the native window, which gives them their meaning.
        m_nativeWindow->m_reserved1 = m_settings.nativeOptionA ? 1 : 0;
        m_nativeWindow->m_reserved2 = m_settings.nativeOptionB ? 1 : 0;
        m_nativeWindow->m_classOption = m_classOption;
    }
    // ResizeBy counts growth only for a realised window, so changes of size made before this step
    // are not counted as growth.
    Realise();
    ToolbarServices().installClassParts(*m_workingCopy, *this, m_library, m_classItem, false);
    // Forced, because a computed mode equal to the mode the window starts with would otherwise
    // return before the fields take their stored state.
    ApplyMode(WindowModeComputed, true, true);
    SetTitleFromClass();
    // Only a window that finds the menu missing installs it, and m_ownsMenu107 makes the same
    // window take it out when it closes.
    if (m_settings.installMenu107 && !WindowHost().menuInstalled(WindowBuiltInMenu)) {
        WindowHost().updateInstalledMenu(WindowBuiltInMenu, true);
        m_ownsMenu107 = true;
    }
    if (!quiet && m_nativeWindow != nullptr) {
        m_nativeWindow->BringToFront(true);
        TakeCurrentField();
    }
}

void WindowInstance::TakeCurrentField() {
    // A window brought to the front takes the current field from the window
    // it covers (one opened while another enters data enters its own).
    // A cell of a repeating-row field is current through the field.
    VisualObject* field = CurrentChild();
    // Ends at the direct child of the window that holds the current child, for instance the
    // repeating-row field around a cell.
    while (field != nullptr && field->m_parent != nullptr && field->m_parent != this)
        field = field->m_parent;
    VisualObject* current = CurrentField();
    // Nothing is taken when the program has no current field or when that field is already in this
    // window.
    if (field != nullptr && current != nullptr && current->m_nativeWindow != m_nativeWindow)
        SetCurrentField(field);
}

WindowInstance::~WindowInstance() {
    // The instance variables go whether or not method 0 has lines: nothing
    // else holds them once the window closes.
    m_instanceVariables.reset();
    if (m_ownsMenu107)
        WindowHost().updateInstalledMenu(WindowBuiltInMenu, false);
    ClearChangedClassVariables();
    m_workingCopy.reset();
}

// Clears the class variables of this class, but only when their buffer exists and was changed.
// Without a session or a data context there is nothing to clear and it returns.
void WindowInstance::ClearChangedClassVariables() {
    DataSession* session = CurrentSession();
    DataContext* context = CurrentDataContext();
    if (session == nullptr || context == nullptr)
        return;
    Library* owner = nullptr;
    uint32_t number = 0;
    bool create = false;
    // Create is false, so the lookup makes no new entry. A class whose variables were never
    // registered ends here.
    if (!context->RegistryKey(m_classAddress, GroupClassVariables, owner, number, create))
        return;
    FileClassEntry* entry = context->FindEntry(owner, number);
    ListObject* buffer = nullptr;
    if (entry == nullptr ||
        !entry->FindOrMakeRecordBuffer(session, nullptr, buffer, false, false, true, true) ||
        buffer == nullptr || !buffer->IsChanged())
        return;
    // The reference names the class variables as a group, with field 0 in place of the number of
    // one variable.
    HeldReference held;
    held.reference.SetFromLibraryItem(m_library, m_classItem);
    held.reference.m_group = GroupClassVariables;
    held.reference.m_field = 0;
    session->ClearRecord(held.reference);
}

// Reads everything the constructor needs from the class: settings, parts, rectangle, title,
// colours and fields. It must run before CreateNativeWindow, which uses the settings and the
// rectangle.
void WindowInstance::LoadClass(bool quiet) {
    int16_t error = 0;
    ListObject* copy = nullptr;
    {
        // The row is copied, so what is changed in the open window's class does not reach the
        // stored class. The inner block lets go of the stored object before work on the copy
        // begins.
        ClassObjectIterator stored(m_library, m_classItem, false, &error);
        if (error == 0 && stored.Content() != nullptr)
            copy = ListObject::CopyRow(*stored.Content(), error);
    }
    // A missing row with no error number of its own is reported as error 1, since 0 would read as
    // no error.
    if (copy == nullptr) {
        FatalError(error != 0 ? error : 1, nullptr);
        return;
    }
    m_workingCopy = std::make_unique<ClassObjectIterator>(copy, true, m_library, false, &error);
    m_workingCopy->SetClassAddress(m_classAddress);
    m_workingCopy->SetOwnerObject(this);
    m_settings = ReadSettings(*m_workingCopy);
    m_parts = ReadWindowParts(*m_workingCopy);
    ToolbarServices().copyClassPartSettings(*m_workingCopy, *this);
    m_classOption = ClassDefinition::GetFlag16(*m_workingCopy) ? 1 : 0;
    ClassDefinition::GetWindowRect(*m_workingCopy, m_classRect);
    ClassDefinition::GetTitle(*m_workingCopy, m_title);
    uint32_t fore = 0, back = 0;
    int16_t pattern = 0;
    m_workingCopy->GetBackgroundColours(fore, back, pattern);
    m_port.m_backColour = back;

    // This only queues the method at the head; the fields are built below before the constructor
    // goes on to the native window.
    if (!quiet && MethodHasLines(0))
        PushMethod(m_library, m_classItem, 0);

    int16_t maxRight = 0, maxBottom = 0;
    // Reports the furthest right and bottom edges of the fields, which ComputeScrollRange then
    // widens by the background objects.
    WindowHost().buildAllFields(*m_workingCopy, m_classAddress, *this, maxRight, maxBottom, m_highestIdent);
    ComputeScrollRange(maxRight, maxBottom);
}

// Starts from the edges of the fields and takes in the background objects, then rounds both with
// RoundScrollEdge. Fields reaching to 300 and a background object reaching to 410 give 410, whose
// remainder is 10, and so a range of 432.
void WindowInstance::ComputeScrollRange(int16_t maxRight, int16_t maxBottom) {
    int32_t right = maxRight, bottom = maxBottom;
    ClassObjectIterator& it = *m_workingCopy;
    it.SeekIndex(0);
    while (it.Next()) {
        if (!it.IsBackgroundObject() && !it.IsType16())
            continue;
        // An object inside a container does not widen the range of the window.
        if (it.GetContainerNumber() != 0)
            continue;
        Rect rect{};
        it.GetRectangle(rect);
        right = std::max<int32_t>(right, rect.right);
        bottom = std::max<int32_t>(bottom, rect.bottom);
    }
    m_scrollRight = RoundScrollEdge(right);
    m_scrollBottom = RoundScrollEdge(bottom);
}

// The fields are resized by the base class; the background objects have no run-time object of
// their own here, so the places they leave and take are marked for painting instead.
void WindowInstance::ResizeBy(int16_t dx, int16_t dy) {
    ContainerObject::ResizeBy(dx, dy);
    if (!IsRealised() || (dx == 0 && dy == 0))
        return;
    int16_t oldWidth = m_growthWidth, oldHeight = m_growthHeight;
    // The growth is the sum of the changes since the window was realised. The class's rectangles
    // stay as they are, and PaintContents works out each place from the total.
    m_growthWidth = static_cast<int16_t>(m_growthWidth + dx);
    m_growthHeight = static_cast<int16_t>(m_growthHeight + dy);
    ClassObjectIterator& it = *m_workingCopy;
    it.SeekIndex(0);
    while (it.Next()) {
        if ((!it.IsBackgroundObject() && !it.IsType16()) || it.GetContainerNumber() != 0)
            continue;
        Rect before{}, after{};
        it.GetRectangle(before);
        after = before;
        // Both places come from the same stored rectangle: with a growth of 30 and a dx of 10, the
        // first is moved for 30 and the second for 40. An object without floating edges gives
        // equal rectangles and is not painted again.
        it.ApplyFloatingEdges(before, oldWidth, oldHeight);
        it.ApplyFloatingEdges(after, m_growthWidth, m_growthHeight);
        if (before.Equals(after))
            continue;
        // The old place must be painted too, or the object's former picture would stay in the
        // window.
        InvalidateContentRect(before);
        InvalidateContentRect(after);
    }
}

// Paints the background objects from the class and then the child fields over them. Without a
// working copy only the fields are painted.
void WindowInstance::PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                                   Rect clip) {
    if (m_workingCopy != nullptr) {
        // Where the class's coordinates start in the window: at the scrolled
        // view, or where the piece puts the inner Rect.
        int16_t dx = 0, dy = 0;
        if (FirstScrollView() != nullptr) {
            // A step below 1 counts as 1. With a piece at left 0, a step of 1 and a scroll
            // position of 40, dx is -40, and an object at left 50 is painted at 10.
            dx = static_cast<int16_t>(piece.left - std::max<int16_t>(1, m_horizontalStep) * horizontal);
            dy = static_cast<int16_t>(piece.top - std::max<int16_t>(1, m_verticalStep) * vertical);
        } else {
            dx = static_cast<int16_t>(piece.left - m_innerRect.left);
            dy = static_cast<int16_t>(piece.top - m_innerRect.top);
        }
        // Holds for the rest of this block, so it covers the painting of the background objects
        // and has ended before the fields are painted.
        PortOnPaintContext onPaint(*this, clip);
        ClassObjectIterator& it = *m_workingCopy;
        // Painting may come while other code stands on an object of the same working copy, so the
        // position is noted here and put back after the loop.
        int16_t current = it.CurrentIndex();
        it.SeekIndex(0);
        while (it.Next()) {
            if ((!it.IsBackgroundObject() && !it.IsType16()) || it.GetContainerNumber() != 0)
                continue;
            Rect rect{};
            it.GetRectangle(rect);
            // The growth must be applied before the offset, since floating edges are worked out in
            // the class's coordinates.
            it.ApplyFloatingEdges(rect, m_growthWidth, m_growthHeight);
            rect.Offset(dx, dy);
            it.PaintObject(&m_port, rect, clip, false, true);
        }
        it.SeekIndex(current);
    }
    ContainerObject::PaintChildren(cursor, clip);
}

// The range only grows: an edge inside the present range changes nothing. The edges are given raw,
// as the rounding is done here.
void WindowInstance::ExtendScrollRange(int32_t right, int32_t bottom) {
    m_scrollRight = std::max(m_scrollRight, RoundScrollEdge(right));
    m_scrollBottom = std::max(m_scrollBottom, RoundScrollEdge(bottom));
}

void WindowInstance::GetScrollSteps(int16_t& horizontalStep, int16_t& verticalStep, int16_t& horizontalUnit,
                                    int16_t& verticalUnit) const {
    horizontalStep = verticalStep = 1;
    horizontalUnit = verticalUnit = 8;
}

void WindowInstance::GetScrollRange(bool vertical, int32_t& minimum, int32_t& maximum) const {
    minimum = 0;
    maximum = vertical ? m_scrollBottom : m_scrollRight;
}

// Makes the native window with a provisional rectangle, then works out the outer bounds from the
// class's content size, the bars, the toolbars and the frame. With keepOnScreen the window is
// moved, never shrunk, to fit the free area.
void WindowInstance::CreateNativeWindow(bool keepOnScreen) {
    // A window of kind 0 gets the full set of system menu, sizing frame and boxes. Other kinds
    // keep their own frame type and get a caption and a system menu.
    uint16_t kindWord =
        m_settings.windowKind == 0
            ? static_cast<uint16_t>(KindSystemMenu | KindSizingFrame | KindMaximizeBox | KindMinimizeBox |
                                    KindCaption)
            : static_cast<uint16_t>((m_settings.windowKind & FrameTypeMask) | KindCaption | KindSystemMenu);
    auto* native =
        new NativeWindow(this, Rect::Make(StartLeft, StartTop, StartRight, StartBottom), kindWord, true);
    Rect wanted = m_classRect;
    int16_t width = static_cast<int16_t>(wanted.right - wanted.left);
    int16_t height = static_cast<int16_t>(wanted.bottom - wanted.top);
    // One less than the width of a bar is added: with bars of 17, a class 400 wide with a vertical
    // bar gets a content width of 416.
    int16_t bar = static_cast<int16_t>(ScreenValuesOfObjects().scrollBar - 1);
    if (m_settings.verticalBar)
        width = static_cast<int16_t>(width + bar);
    if (m_settings.horizontalBar)
        height = static_cast<int16_t>(height + bar);
    // A size below 1, after the bars are added, replaces the class's place as well as its size.
    if (width < 1 || height < 1) {
        wanted = Rect::Make(EmptyClassWindowLeft, EmptyClassWindowTop,
                            EmptyClassWindowLeft + EmptyClassWindowWidth,
                            EmptyClassWindowTop + EmptyClassWindowHeight);
        width = EmptyClassWindowWidth;
        height = EmptyClassWindowHeight;
    }
    // Placed inside the part of the main window's client area that the
    // toolbars leave.
    Rect area{};
    ToolbarFreeArea(area);
    // Only the top is moved by the toolbars' area. The left edge stays as the class gives it, and
    // area.left counts only with keepOnScreen.
    wanted.top = static_cast<int16_t>(wanted.top + area.top);
    Rect outer = OuterRectForContent(
        native->GetKindWord(), Rect::Make(wanted.left, wanted.top, wanted.left + width, wanted.top + height));
    // The right and bottom edges are pulled in first, and the left and top edges win after that.
    // In an area from 0 to 800, a window from 700 to 900 moves by -100; one from 100 to 1000 would
    // move by -200 to left -100, so it moves by -100 instead and overhangs on the right. An empty
    // area moves nothing.
    if (keepOnScreen && area.right > area.left && area.bottom > area.top) {
        int16_t dx = outer.right > area.right ? static_cast<int16_t>(area.right - outer.right) : 0;
        int16_t dy = outer.bottom > area.bottom ? static_cast<int16_t>(area.bottom - outer.bottom) : 0;
        if (outer.left + dx < area.left)
            dx = static_cast<int16_t>(area.left - outer.left);
        if (outer.top + dy < area.top)
            dy = static_cast<int16_t>(area.top - outer.top);
        outer = Rect::Make(outer.left + dx, outer.top + dy, outer.right + dx, outer.bottom + dy);
    }
    native->SetBounds(outer);
    // The frame the window manager drew may differ from the one measured:
    // the client is read back and the window corrected by the difference.
    platform::RECT client{};
    if (native->m_window != nullptr && platform::GetClientRect(native->m_window, &client)) {
        // A client 396 wide where 400 was wanted gives a dx of 4, added to the right edge; the top
        // left corner stays in place.
        int dx = width - (client.right - client.left);
        int dy = height - (client.bottom - client.top);
        if (dx != 0 || dy != 0)
            native->SetBounds(Rect::Make(outer.left, outer.top, outer.right + dx, outer.bottom + dy));
    }
}

void WindowInstance::SetTitleFromClass() {
    if (m_nativeWindow == nullptr)
        return;
    // A class without a title leaves the native window's title as it is.
    if (m_title.Length() == 0)
        return;
    // The title is kept as a compiled calculation, so it is evaluated as characters and formatted
    // before it can be shown.
    FullValueCell value;
    EvaluateCompiledCalculation(m_classAddress, 1, m_title.Text(), m_title.Length(), TypeCharacter, 0, value,
                                true);
    String255 text;
    value.FormatText(text, false);
    m_nativeWindow->SetTitle(text);
}

void WindowInstance::GetFieldWindowClass(ClassAddress& out) const {
    out.library = m_library;
    out.item = m_classItem;
}

bool WindowInstance::HasCurrentRecord() const {
    return WindowHost().hasCurrentRecord();
}

// Moves the working copy to the field although the method is const, so a caller walking the same
// iterator loses its place.
bool WindowInstance::IsListLineField(const VisualObject& field) const {
    if (field.m_fieldId <= 0 || !m_workingCopy->SeekFieldIdent(field.m_fieldId))
        return false;
    ObjectDescriptor descriptor;
    m_workingCopy->GetObjectDescriptor(descriptor, false);
    return descriptor.on.Test(ListLineOption);
}

// Finds the list whose current line the field reads. In a repeating-row field that is the parent's
// list. Elsewhere it is the list of the nearest earlier sibling that is not a list-line field
// itself, if that sibling is list-like.
bool WindowInstance::GetCalculationLineReference(VisualObject& field, FieldListLine& out) {
    if (!IsListLineField(field))
        return false;
    VisualObject* parent = field.m_parent;
    if (parent != nullptr && parent->m_kindCode == ObjectKindRepeatingRows)
        return WindowHost().lineListOf(*parent, out);
    ContainerObject* container = AsContainer(parent);
    if (container == nullptr)
        return false;
    for (VisualObject* before = container->PreviousChild(&field); before != nullptr;
         before = container->PreviousChild(before)) {
        // Several list-line fields can follow one list: for list, A, B the search from B passes
        // over A and reaches the list. An entry field between them would end the search with
        // false.
        if (IsListLineField(*before))
            continue;
        return IsListLikeKind(before->m_kindCode) && WindowHost().lineListOf(*before, out);
    }
    return false;
}

void WindowInstance::NotifyListFieldChanged(const FieldListLine& line) {
    WindowHost().notifyListFieldChanged(line);
}

// Notes the list of the cell and its current line for PutBackListLine. A cell without a data
// reference drops what was kept before, so that an older list cannot be put back by mistake.
void WindowInstance::KeepListLine(const VisualObject& cell) {
    HeldReference reference;
    if (!cell.GetDataReference(reference.reference)) {
        m_keptList.reset();
        return;
    }
    m_keptList = std::make_unique<ListHandle>(&reference.reference);
    // 0 stands for the missing list here; PutBackListLine looks at the list again before it uses
    // the line.
    m_keptLine = m_keptList->List() != nullptr ? m_keptList->CurrentLine() : 0;
}

void WindowInstance::PutBackListLine() {
    if (m_keptList == nullptr)
        return;
    // The line is set only when it has moved. The handle is dropped afterwards, so a second call
    // does nothing.
    if (m_keptList->List() != nullptr && m_keptList->CurrentLine() != m_keptLine)
        m_keptList->SetCurrentLine(m_keptLine);
    m_keptList.reset();
}

// Draws again the list-line fields that directly follow the field and stops at the first field of
// another sort. For list, A, B, entry, D it refreshes A and B but not D, which does not read this
// list.
void WindowInstance::RefreshDependentFieldsAfter(VisualObject& field) {
    ContainerObject* container = AsContainer(field.m_parent);
    if (container == nullptr)
        return;
    VisualObject* after = container->NextChild(&field);
    // The other radio buttons of the field's group go with it: the group
    // goes on while the buttons name the same variable.
    HeldReference group, next;
    // The other buttons of a radio group are not list-line fields and would end the loop below at
    // once, so they are passed over first.
    if (IsRadioButtonField(*m_workingCopy, field, group.reference))
        while (after != nullptr && IsRadioButtonField(*m_workingCopy, *after, next.reference) &&
               next.reference.Equals(group.reference, false))
            after = container->NextChild(after);
    for (; after != nullptr; after = container->NextChild(after)) {
        if (!IsListLineField(*after))
            return;
        // Cells of a repeating-row field are passed over without a refresh, but they do not end
        // the walk.
        if (after->m_parent == nullptr || after->m_parent->m_kindCode != ObjectKindRepeatingRows)
            after->OnDataChanged(true);
    }
}

// The number is the field's position in the class. 0 means that it has none, as with a field
// without an ident, and callers test for a number above 0. The working copy is left standing on
// the field.
int16_t WindowInstance::OrderNumberOfField(const VisualObject& field) const {
    if (field.m_fieldId <= 0 || !m_workingCopy->SeekFieldIdent(field.m_fieldId) || !m_workingCopy->IsField())
        return 0;
    return m_workingCopy->CurrentIndex();
}

bool WindowInstance::MethodHasLines(int16_t method) const {
    return ClassMethodHasLines(m_library, m_classItem, method);
}

bool ClassMethodHasLines(Library* library, int32_t classItem, int16_t method) {
    // The stored class's methods are the ones that run, whatever the
    // working copy holds.
    int16_t error = 0;
    ClassObjectIterator stored(library, classItem, false, &error);
    // Methods are numbered from 0 up to one less than the count, so a number equal to the count is
    // already out of range.
    if (error != 0 || method < 0 || method >= stored.GetMethodCount())
        return false;
    stored.SelectMethod(method);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    stored.GetMethodCodeBytes(bytes, length);
    // Code of one byte or none counts as a method without lines.
    return bytes != nullptr && length > 1;
}

// Takes ownership of the action. Without a method queue the action is destroyed on return and
// nothing is queued.
void WindowInstance::PushAction(std::unique_ptr<PendingAction> action) {
    ActionQueue* queue = QueueEntry(QueueEntryMethods);
    if (queue != nullptr && action != nullptr)
        queue->PushFront(std::move(action));
}

void WindowInstance::PushMethod(Library* library, int32_t classItem, int16_t method) {
    std::unique_ptr<PendingAction> context;
    WindowHost().makeMethodContext(library, classItem, method, LiveId(), context);
    PushAction(std::move(context));
}

// Puts a single re-selection command into the queue for an event, before its first method, so that
// it runs after the methods. The flag also tells TranslateDelivered that an event record must be
// queued.
void WindowInstance::PushReselectUnlessPosted(bool& posted) {
    if (!posted)
        PushAction(std::make_unique<CommandAction>(CommandReselectWindow));
    posted = true;
}

void WindowInstance::SetInstanceVariables(std::unique_ptr<ListObject> variables) {
    // The window owns the list from here on, and a list it held before is destroyed.
    m_instanceVariables = std::move(variables);
}

int32_t WindowInstance::DefaultMode() const {
    // A wait already in the queue decides the mode; the class's setting counts only when there is
    // none.
    int32_t mode = WindowHost().queuedWaitMode();
    if (mode == 0 && m_settings.alwaysEnterData)
        mode = WindowModeEnterData;
    return mode;
}

// Moves the window to a mode: the fields take their stored state again and, if wanted, the first
// field that accepts the focus becomes current. The computed mode is first replaced by
// DefaultMode. An unchanged mode does nothing unless forced.
void WindowInstance::ApplyMode(int32_t mode, bool applyFocus, bool force) {
    if (mode == WindowModeComputed)
        mode = DefaultMode();
    bool loaded = HasCurrentRecord();
    // A record that came or went must reach the fields even in the same mode, so the change forces
    // the pass below. The focus then stays where it is, unless the mode changed too or the caller
    // forced the call.
    if (loaded != m_recordLoadedSeen) {
        m_recordLoadedSeen = loaded;
        if (!force && mode == m_mode)
            applyFocus = false;
        force = true;
    }
    if (!force && mode == m_mode)
        return;
    // The interaction mode belongs to the whole program, so a window further back changes only its
    // own m_mode.
    if (IsFrontWindowOf(*this))
        SetInteractionMode(static_cast<int16_t>(mode));
    // The buttons of the old mode are forgotten before the fields are gone through. While one is
    // null, ShowWaitButtonPressed does nothing for it.
    m_defaultButton = m_cancelButton = nullptr;
    m_mode = mode;
    for (VisualObject* child = FirstChild(); child != nullptr; child = NextChild(child))
        if (child->m_storedHidden == 0)
            child->ApplyStoredState();
    if (!applyFocus)
        return;
    VisualObject* candidate = nullptr;
    for (VisualObject* child = FirstChild(); child != nullptr && candidate == nullptr;
         child = NextChild(child)) {
        if (child->m_storedHidden != 0)
            continue;
        if (mode == WindowModeNone) {
            if (child == CurrentField())
                candidate = child;
            continue;
        }
        candidate = child->FindFocusTarget(true, false);
    }
    // In WindowModeNone the focus is not moved, whatever the search found.
    if (candidate != nullptr && m_nativeWindow != nullptr && mode != WindowModeNone) {
        SetCurrentChild(candidate);
        // When the current field is in another window, the candidate is only remembered as this
        // window's current child. TakeCurrentField can make it current once the window comes to
        // the front.
        if (CurrentField() == nullptr || CurrentField()->m_nativeWindow == m_nativeWindow)
            SetCurrentField(candidate);
    }
}

void WindowInstance::HandleEvent(PendingAction& action, ActionResult& result) {
    // The event is translated without a field, so TranslateEvent does not pass it on, and the base
    // class handles it in the next step.
    TranslateEvent(nullptr, action, result);
    ContainerObject::HandleEvent(action, result);
}

void WindowInstance::HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) {
    // With a source field, passing the event on to the base class happens inside TranslateEvent,
    // which can also hold it back.
    TranslateEvent(source, action, result);
}

// Ends the pause when this is the front window, then translates an event that has no result yet.
// Afterwards a field's event goes on to the base class unless passOn was cleared.
void WindowInstance::TranslateEvent(VisualObject* source, PendingAction& action, ActionResult& result) {
    bool passOn = true;
    int32_t kind = 0, code = 0, ident = 0, value = 0;
    if (IsFrontWindowOf(*this) && WindowHost().pauseState())
        WindowHost().setPauseState(false);
    if (!result.IsSet() && action.GetEventInfo(source, kind, code, ident, value)) {
        DataSession* session = CurrentSession();
        // While a data error is pending no method is posted for the event: it takes the code for
        // nothing and counts as handled.
        if (session != nullptr && session->PendingError() != 0) {
            action.SetEventCode(EventCodeNothing);
            result.SetHandled();
        } else {
            bool handedOver = false;
            TranslateDelivered(source, action, result, kind, code, value, passOn, handedOver);
            // The other window's HandleNavigation has already done all the steps, passing on
            // included, so going on here would deliver the event twice.
            if (handedOver)
                return;
        }
    }
    if (source != nullptr && passOn)
        ContainerObject::HandleNavigation(source, action, result);
}

// Decides in three stages. The event kind sets who is to be told: the hooks, the window's event
// method and the field's method. The event code may then overrule that. Last, the actions are
// pushed in the reverse of the order in which they run. If nothing was posted, the event only
// becomes the current event.
void WindowInstance::TranslateDelivered(VisualObject* field, PendingAction& action, ActionResult& result,
                                        int32_t kind, int32_t code, int32_t value, bool& passOn,
                                        bool& handedOver) {
    int16_t number = field != nullptr ? OrderNumberOfField(*field) : 0;
    String255 windowName;
    bool postWindow = true, postHooks = true, postField = false, nameField = false;
    bool duplicate = false, posted = false, currentField = false, runNow = false;
    int16_t mode = InteractionMode();
    if (kind >= FirstFieldEventKind && kind <= LastFieldEventKind) {
        if (field != nullptr && number > 0) {
            bool repeated = false;
            if (kind == 1 || kind == 2) {
                // The same field taking the focus twice in a row is a repeat: it posts nothing by
                // its kind, though a code below may still post it.
                if (field->Serial() == Serials().focusedField) {
                    postWindow = postHooks = false;
                    duplicate = repeated = true;
                } else {
                    Serials().focusedField = field->Serial();
                    field->m_entered = 1;
                }
            } else {
                Serials().focusedField = 0;
            }
            if (!repeated) {
                nameField = true;
                int fieldKind = FieldKindOf(*field);
                if (kind != 6 && kind != 7) {
                    // For kinds 1 to 5 a disabled field gets no method, and neither does any field
                    // during a record wait. Kinds 6 and 7 are posted only while data is entered,
                    // and not to fields of kind 1 to 4.
                    postField = !field->IsDisabled() && mode != WindowModeRecordWait;
                    // Return in a list takes the OK code here, and the test of codes 6 and 7 below
                    // then sends it to the window and the hooks.
                    if (!field->IsDisabled() && fieldKind == 5 && kind == EventKindKey &&
                        static_cast<int32_t>(value) == KeyReturn && WindowHost().returnInList()) {
                        code = EventCodeOk;
                        WindowHost().setReturnFlags(0, 1);
                    }
                } else
                    postField = mode == WindowModeEnterData && (fieldKind < 1 || fieldKind > 4);
            }
        } else if (code != 33 && code != 34) {
            postWindow = postHooks = false;
        }
        // Codes 6 and 7 concern the window, so they reach it and the hooks even when the event has
        // no numbered field. During a record wait the next test takes this back.
        if (code == 6 || code == 7)
            postWindow = postHooks = true;
        if (mode == WindowModeRecordWait && !postField && (code == 6 || code == 7))
            postWindow = postHooks = false;
    } else if (kind == EventKindWindow && action.Kind() == PendingActionEvent) {
        auto* event = dynamic_cast<EventObject*>(&action);
        NativeWindow* source = event != nullptr ? event->Window() : nullptr;
        // Whether the native window is still live must be asked before any of its members is read,
        // because the event may have outlasted it.
        if (source != nullptr && !NativeWindow::IsLive(source)) {
            postWindow = postHooks = false;
        } else if (source != nullptr && source->m_windowKind == DocumentWindowKind) {
            WindowInstance* other = AsWindowInstance(source->m_ownerObject);
            // The event concerns another window, so that window does the whole translation and
            // this one stops.
            if (other != nullptr && other != this) {
                handedOver = true;
                other->HandleNavigation(field, action, result);
                return;
            }
            bool front =
                source == NativeWindow::FirstNormalWindow() || source == NativeWindow::FirstFloatingWindow();
            // A window already in front posts nothing for this event. If it is activated its
            // serial is noted, so that an activation event that follows counts as a repeat.
            if (front) {
                postWindow = postHooks = false;
                if (source->m_activated != 0)
                    Serials().activatedWindow = Serial();
            }
            if (m_library != nullptr)
                m_library->GetItemName(m_classItem, windowName);
        }
    } else if (kind == EventKindActivated || kind == EventKindDeactivated) {
        // Both kinds share one serial: after an activation of this window, its deactivation is a
        // repeat as well, until another window notes its serial.
        if (Serial() == Serials().activatedWindow) {
            postWindow = postHooks = false;
            duplicate = true;
        } else {
            Serials().activatedWindow = Serial();
        }
    }
    // These codes overrule what the kind decided, so even a repeated event is posted. currentField
    // makes the event describe the program's current field, while the method posted is still that
    // of the field the event came from. runNow runs the queue before this method returns.
    switch (code) {
    case 15:
        postField = postWindow = postHooks = true;
        break;
    case 16:
    case 17:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 32:
        postField = postWindow = postHooks = currentField = true;
        break;
    case 19:
    case 20:
    case 21:
    case 31:
        postField = postWindow = postHooks = runNow = true;
        break;
    case 18:
    case 30:
        postField = postWindow = postHooks = currentField = runNow = true;
        break;
    // These two codes go to the window and the hooks and never to the field.
    case 28:
    case 29:
        postWindow = postHooks = runNow = true;
        postField = false;
        break;
    default:
        break;
    }
    if (code > 10999 || code == 14 || code == 10)
        postWindow = postHooks = true;

    // Pushed at the head: what is pushed last runs first.
    if (runNow)
        PushAction(std::make_unique<WaitAction>(WaitEndsRun));
    // The re-selection is pushed ahead of the hook methods, so it waits behind them. Setting
    // posted keeps PushReselectUnlessPosted from adding a second one.
    if (postHooks && WindowHost().hasHookMethod(m_library)) {
        PushAction(std::make_unique<CommandAction>(CommandReselectWindow));
        WindowHost().queueHookMethods(m_library);
        posted = true;
    }
    if (postWindow && m_eventMethod.IsSet()) {
        PushReselectUnlessPosted(posted);
        PushMethod(m_eventMethod.library, m_eventMethod.classItem, m_eventMethod.method);
    }
    // The window's method is already queued, so the field's method, pushed later, runs before it.
    // Without hooks the pushes are re-selection, window method, field method and record, and they
    // run as record, field method, window method, re-selection.
    if (postField && number > 0) {
        Library* library = nullptr;
        int32_t classItem = 0;
        int16_t method = 0;
        VisualObject* parent = field->m_parent;
        m_eventFromInnerField = parent != this;
        if (m_eventFromInnerField && parent != nullptr) {
            // The event of a cell ends at its repeating-row field and is not passed on to the base
            // class.
            if (parent->m_kindCode == RepeatingRowKindCode)
                passOn = false;
            // The parent's method is pushed before the field's own, so the inner field's method
            // runs first.
            int16_t parentNumber = OrderNumberOfField(*parent);
            if (parentNumber > 0 && GetFieldClassReference(parentNumber, library, classItem, method, true)) {
                PushReselectUnlessPosted(posted);
                PushMethod(library, classItem, method);
            }
        }
        if (GetFieldClassReference(number, library, classItem, method, true)) {
            PushReselectUnlessPosted(posted);
            PushMethod(library, classItem, method);
        }
    }
    // A repeat that posted nothing leaves the current event as it was, and the result is not
    // marked as handled.
    if (!posted && duplicate)
        return;

    VisualObject* named = field;
    int32_t fieldNumber = number;
    if (currentField) {
        named = CurrentField();
        nameField = true;
        fieldNumber = named != nullptr ? OrderNumberOfField(*named) : 0;
    }
    HeldReference reference;
    reference.reference.Init();
    String255 name;
    name.Copy(windowName);
    // The reference is fetched before nameField is tested, so the event gets its variable even
    // when the name is not to be replaced. The window's name stays when there is no variable.
    if (named != nullptr && named->GetDataReference(reference.reference) && nameField)
        GetVariableName(reference.reference, false, name, true);
    WindowEvent event;
    event.kind = kind;
    event.code = code;
    // A push button's code stands for the one event it was set for: taken,
    // it is spent, so that a later event of the window (a menu line chosen
    // with the window in front) keeps its own code.
    int32_t kept = ProgramState().application.eventCodeValue();
    if (kept >= FirstEventCodeValue && kept <= LastEventCodeValue) {
        event.code = kept;
        ProgramState().application.setEventCodeValue(0);
    }
    event.fieldNumber = fieldNumber;
    event.keyCode = static_cast<uint32_t>(value);
    // The event holds plain pointers to this window, the caller's action and two locals, so it
    // must not be used after this method returns.
    event.window = this;
    event.name = &name;
    event.variable = &reference.reference;
    event.item = &action;
    if (posted) {
        std::unique_ptr<PendingAction> record;
        // Pushed last, the record stands ahead of the methods it describes.
        WindowHost().makeEventRecord(event, record);
        PushAction(std::move(record));
        // The methods run inside the handling of the event. No member of the window is used after
        // this.
        if (runNow)
            if (ActionQueue* queue = QueueEntry(QueueEntryMethods))
                queue->RunReady();
    } else {
        WindowHost().setCurrentEvent(event);
    }
    result.SetHandled();
}

// Tells whether an entry field of the window holds a value that its index already has. Fields
// without a variable or without an index are passed over, and the search stops once the session
// has a pending error.
bool WindowInstance::HasDuplicateKey() const {
    DataSession* session = CurrentSession();
    if (session == nullptr)
        return false;
    for (VisualObject* child = FirstChild(); child != nullptr && session->PendingError() == 0;
         child = NextChild(child)) {
        if (child->m_kindCode != ObjectKindTextEdit)
            continue;
        HeldReference held;
        if (child->GetDataReference(held.reference) && IsIndexedField(session, held.reference) &&
            session->KeyExistsInIndex(held.reference, false))
            return true;
    }
    return false;
}

void WindowInstance::RefreshAllFieldData() {
    for (VisualObject* child = FirstChild(); child != nullptr; child = NextChild(child))
        child->OnDataChanged(true);
}

void WindowInstance::ShowWaitButtonPressed(bool ok) {
    if (VisualObject* button = ok ? m_defaultButton : m_cancelButton)
        button->SetPressed(true);
}

// --- The program's objects ---

VisualObject* WindowInstance::FindTargetByUse(Point point, int16_t use) {
    // Only a click that would activate the window is judged here. The answer is this window, or
    // null when the click must not bring it forward.
    if (use != UseActivate)
        return ContainerObject::FindTargetByUse(point, use);
    // While the queue waits for new windows no window may be activated, and the beep tells the
    // user so.
    if (QueueHolds(PendingActionWait, WaitForNewWindows, false)) {
        platform::MessageBeep(0);
        return nullptr;
    }
    NativeWindow* own = m_nativeWindow;
    // A window refuses clicks on those behind it when it is an application window, is not
    // minimised and its class does not let clicks through.
    auto refuses = [](NativeWindow* window) {
        WindowInstance* instance = AsWindowInstance(window->m_ownerObject);
        return instance != nullptr && window->m_windowKind == DocumentWindowKind &&
               window->m_minimised == 0 && !instance->Settings().letsClicksThrough;
    };
    // A floating window is not ordered among the normal ones, so only the window in front is
    // asked.
    if (own != nullptr && own->IsInFloatingLayer()) {
        NativeWindow* front = NativeWindow::FrontWindow();
        if (front == nullptr || front == own || front->m_minimised != 0 || front->IsInFloatingLayer())
            return this;
        return refuses(front) ? nullptr : this;
    }
    NativeWindow* cursor = nullptr;
    // Goes from the front up to this window, and any refusing window on the way blocks the click.
    // For the front window the loop ends at once.
    while (NativeWindow::NextWindow(cursor) && cursor != own)
        if (refuses(cursor))
            return nullptr;
    return this;
}

void WindowInstance::ShowHelpAtPoint(VisualObject* target, Point) {
    HelpBar* bar = ProgramState().application.helpBar();
    if (bar == nullptr)
        return;
    // A point on the window itself gives number 0, like a point on nothing, and the help bar is
    // cleared.
    int16_t number = target != nullptr && target != this ? OrderNumberOfField(*target) : 0;
    Library* library = nullptr;
    int32_t classItem = 0;
    int16_t method = 0;
    if (number > 0 && GetFieldClassReference(number, library, classItem, method, false)) {
        uint32_t options = target->IsDisabled() ? HelpOptionDisabled : 0;
        if ((target->m_kindCode == ObjectKindTextButton || target->m_kindCode == ObjectKindButtonControl) &&
            target->IsPressedOrChecked())
            options |= HelpOptionChecked;
        String255 line;
        if (WindowHost().methodHelpLine(library, classItem, method, options, line)) {
            // The help entry points at the text of a local, so it is good only for the call that
            // follows.
            MethodHelpLine help{library, classItem, method, line.Text(), line.Length()};
            bar->ShowObjectReference(HelpReferenceMethod, m_classItem, target->m_fieldId, 0, 0, 0, &help);
            return;
        }
    }
    // Reached when there is no field, no method for it or no help line, so the help for the last
    // field does not stay on show.
    bar->Clear();
}

void WindowInstance::OnActivate(bool active) {
    if (!active)
        return;
    // The pause is left off when a re-selection is queued anywhere, or when a saved state stands
    // before the first method. Otherwise activation starts a pause, which TranslateEvent ends at
    // the next event of the front window.
    bool leave = QueueHolds(PendingActionCommand, CommandReselectWindow, false) ||
                 QueueHolds(PendingActionSavedState, 0, true);
    WindowHost().setPauseState(!leave);
}

void WindowInstance::Notify(int16_t code, intptr_t value, int32_t value2) {
    if (code != NoticeRebuildWindowParts) {
        ContainerObject::Notify(code, value, value2);
        return;
    }
    // The wanted parts are read anew from the working copy, but only those the value names are
    // taken over: 0 means all of them, 1 the toolbar position, 2 the menu bar and 3 the button
    // strip.
    WindowParts wanted = ReadWindowParts(*m_workingCopy);
    if (value == 0 || value == 2)
        m_parts.menuBar = wanted.menuBar;
    if (value == 0 || value == 1)
        m_parts.toolbarPosition = wanted.toolbarPosition;
    if (value == 0 || value == 3)
        m_parts.buttonStrip = wanted.buttonStrip;
    // Goes up with every such notice, even when the parts stay the same.
    ++m_parts.recorded;
}

WindowParts WindowInstance::ReadWindowParts(ClassObjectIterator& iterator) {
    WindowParts parts;
    ListObject* properties = iterator.PropertiesRow(false);
    if (properties == nullptr)
        return parts;
    auto options = static_cast<uint32_t>(properties->GetColumnInteger(ClassOptionColumn));
    bool namesMenus = (options & ClassOptionMenuList) != 0;
    // A menu bar is wanted only when the class also has a menu list.
    parts.menuBar = (options & ClassOptionMenuBar) != 0 && namesMenus;
    // Three bits give 0 to 7, and the values 5 to 7 are taken as 0.
    int32_t position = static_cast<int32_t>((options >> ClassOptionToolbarShift) & 7);
    parts.toolbarPosition = static_cast<int16_t>(position >= 5 ? 0 : position);
    parts.buttonStrip = (options & ClassOptionButtonStrip) != 0;
    return parts;
}

// --- Re-selection ---

int32_t ReselectStamp() {
    return Serials().reselectStamp;
}

// Turns the re-selections waiting in both queues into command 0. The items stay linked, so the
// walk through the queue is not disturbed.
void ClearReselectActions() {
    for (int entry : {QueueEntryMain, QueueEntryMethods}) {
        ActionQueue* queue = QueueEntry(entry);
        for (PendingAction* item = queue != nullptr ? queue->Front() : nullptr; item != nullptr;
             item = item->Next())
            if (item->Kind() == PendingActionCommand &&
                static_cast<CommandAction*>(item)->Command() == CommandReselectWindow)
                static_cast<CommandAction*>(item)->SetCommand(0);
    }
    int32_t now = TickCount();
    // 0 means that there is no stamp, so a tick count of exactly 0 is kept as 1.
    Serials().reselectStamp = now != 0 ? now : 1;
}

int16_t ReselectWindowInstance() {
    // Nothing is touched during this wait, not even the interaction mode.
    if (InteractionMode() == WindowModeImportExportWait)
        return 0;
    int32_t mode = WindowHost().queuedWaitMode();
    WindowInstance* frontInstance = FrontWindowObject();
    // The same choice as DefaultMode makes, but for the front window of the moment: a queued wait
    // comes before the class's setting.
    if (mode == 0 && frontInstance != nullptr && frontInstance->Settings().alwaysEnterData)
        mode = WindowModeEnterData;
    SetInteractionMode(static_cast<int16_t>(mode));
    NativeWindow* front = NativeWindow::FrontWindow();
    if (front != nullptr && front->m_windowKind == ReselectKeptWindowKind && mode != WindowModeEnterData)
        return 0;
    // A reference, so an expired stamp is cleared in the shared record as well.
    int32_t& stamp = Serials().reselectStamp;
    if (stamp != 0) {
        int32_t age = TickCount() - stamp;
        // The age is tested in both directions, because a tick count that has wrapped round gives
        // a negative age.
        if (age > ReselectStampTicks || age < -ReselectStampTicks)
            stamp = 0;
    }
    // There is nothing to bring forward when no window is open or the front one already belongs to
    // the application.
    if (front == nullptr || AsWindowInstance(front->m_ownerObject) != nullptr)
        return 0;
    NativeWindow* cursor = nullptr;
    while (NativeWindow::NextWindow(cursor)) {
        WindowInstance* window = AsWindowInstance(cursor->m_ownerObject);
        if (window == nullptr || cursor->m_windowKind != DocumentWindowKind)
            continue;
        // While the stamp is fresh, the windows of one named class are passed over and the next
        // application window is taken instead.
        if (stamp != 0 && window->ClassLibrary() != nullptr) {
            String255 className;
            window->ClassLibrary()->GetItemName(window->ClassItem(), className);
            if (EqualsIgnoringCase(window->ClassLibrary()->Name(), ReselectSkippedLibrary) &&
                EqualsIgnoringCase(className, ReselectSkippedClass))
                continue;
        }
        // The first window that fits is brought to the front with the field it last had, and the
        // search ends there.
        cursor->BringToFront(true);
        if (cursor->m_currentField != nullptr)
            SetCurrentField(cursor->m_currentField);
        break;
    }
    return 0;
}

void PostEventRecordAndRefresh(PendingAction* context) {
    // The actions go into the queue that the running method came from, if there is one, else into
    // the method queue.
    ActionQueue* queue = nullptr;
    if (context != nullptr && context->Kind() == PendingActionExecutionContext)
        queue = context->OwningQueue();
    if (queue == nullptr)
        queue = QueueEntry(QueueEntryMethods);
    std::unique_ptr<PendingAction> record;
    // The record is taken from the host before the queue is tested, so it is given up even when
    // there is no queue to hold it.
    WindowHost().takeCurrentEventRecord(record);
    if (queue == nullptr)
        return;
    if (record != nullptr)
        queue->PushFront(std::move(record));
    // Pushed at the head, these run in the opposite order: first the focus is synchronised, then
    // the event cycle ends, and the record comes last.
    queue->PushFront(std::make_unique<CommandAction>(CommandEndEventCycle));
    queue->PushFront(std::make_unique<CommandAction>(CommandSyncFocus));
}

// Gives the first window in window order whose class is this item of this very library object; the
// library is compared by address, not by name.
WindowInstance* FindOpenWindowOfClass(Library* library, int32_t classItem) {
    NativeWindow* cursor = nullptr;
    while (NativeWindow::NextWindow(cursor)) {
        WindowInstance* window = AsWindowInstance(cursor->m_ownerObject);
        if (window != nullptr && window->ClassLibrary() == library && window->ClassItem() == classItem)
            return window;
    }
    return nullptr;
}

// A serial may be kept where a pointer to the window could outlive it: once the window is closed
// the search gives null.
WindowInstance* FindWindowInstanceBySerial(uint32_t serial) {
    NativeWindow* cursor = nullptr;
    while (NativeWindow::NextWindow(cursor)) {
        WindowInstance* window = AsWindowInstance(cursor->m_ownerObject);
        if (window != nullptr && window->Serial() == serial)
            return window;
    }
    return nullptr;
}

// Keeps to one window for a class when opening: one already open is brought to the front and its
// method 0 is not queued again.
int16_t OpenWindowInstance(Library* library, int32_t classItem) {
    if (WindowInstance* open = FindOpenWindowOfClass(library, classItem)) {
        if (open->m_nativeWindow != nullptr)
            open->m_nativeWindow->BringToFront(true);
    } else {
        // The pointer is not kept here. The window is found again through the owner of its native
        // window, as FindOpenWindowOfClass does.
        new WindowInstance(library, classItem, false, nullptr);
    }
    DataSession* session = CurrentSession();
    // An error pending in the session is reported on both paths, so it may also be one that was
    // there before the call.
    int16_t error = session != nullptr ? session->PendingError() : 0;
    return error != 0 ? ReportDataError(error) : 0;
}
