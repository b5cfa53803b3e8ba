/*
 * Carries out the window opening commands: the text of the line gives a position and a class name,
 * the class is resolved, and its open window is reused or a new one is made. Method 0 of a new
 * window is not run here but pushed at the head of a queue, so the window is already placed, shown
 * and in front when that method starts. Errors in the name, the reversal record or the call
 * parameters end the command before anything is queued. The placement arithmetic stands apart from
 * the window calls, in a function that works on rectangles alone.
 */
#include "windows/commands/open_window_command.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/host/main_loop_values.h"
#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/text/cursor_shape.h"
#include "method/method_errors.h"
#include "method/run/application_commands.h"
#include "method/run/event_info.h"
#include "method/run/execution_context.h"
#include "method/run/method_queue.h"
#include "method/run/run_state.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"
#include "method/text/class_names.h"
#include "platform/gui/window_placement.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/toolbar_host.h"
#include "windows/commands/window_position_suffixes.h"
#include "windows/window_instance.h"

namespace {

// The head option byte a kind-63 list keeps in its first entry.
constexpr int16_t KindHeadedList = 63;
// The style word of a window class: column 2 of its style sub-row.
constexpr int16_t StyleWordColumn = 2;

// The saved class of a reversal record.
struct SavedClass {
    Library* library = nullptr;
    int32_t classItem = 0;
};

// Closes the window of the saved class, when one is open.
int16_t CloseOpenedWindow(const ItemAddress&, int32_t, intptr_t, const uint8_t* data, int32_t length) {
    // A record of any other size is ignored, because the bytes are copied straight over the struct
    // below.
    if (data == nullptr || length != static_cast<int32_t>(sizeof(SavedClass)))
        return 0;
    SavedClass saved;
    std::copy(data, data + sizeof saved, reinterpret_cast<uint8_t*>(&saved));
    // The record holds the class and not a window pointer, so a window closed in the meantime is
    // simply not found and nothing happens.
    if (WindowInstance* open = FindOpenWindowOfClass(saved.library, saved.classItem)) {
        open->CloseNativeWindow(true);
        UpdateAllWindows();
    }
    return 0;
}

// The style word of the window's stored class.
uint32_t ClassStyleWord(WindowInstance& window) {
    ClassObjectIterator stored(window.ClassLibrary(), window.ClassItem(), false);
    ListObject* style = stored.PropertySubRow(ClassPropertyStyle, false);
    // A class without a style sub-row counts as 0, so neither the minimise nor the maximise bit is
    // set for it.
    return style != nullptr ? static_cast<uint32_t>(style->GetColumnInteger(StyleWordColumn)) : 0;
}

// The queue the running method's items go to: its own, else the method
// queue.
ActionQueue* QueueOfRunning(ExecutionContext* running) {
    if (running != nullptr && running->OwningQueue() != nullptr)
        return running->OwningQueue();
    return TheMethodQueue();
}

// The parameter list of the line as the call parameters of method 0: a
// headed list loses the option byte of its first entry.
void CallParameterBytes(CommandLine& line, std::vector<uint8_t>& out) {
    out.clear();
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    if (!GetMultiValueParameter(line, bytes, length, false) || bytes == nullptr || length < 1)
        return;
    // The bytes are copied because the option byte is cut out of them below.
    out.assign(bytes, bytes + length);
    int16_t kind = 0;
    const uint8_t* unused = nullptr;
    int32_t unusedLength = 0;
    // Only the kind is wanted here; it decides whether there is an option byte to remove.
    line.GetParameter(0, kind, unused, unusedLength, false);
    if (kind != KindHeadedList || out.size() < 2)
        return;
    // Count, entry kind, one or two length bytes, then the option byte.
    size_t option = (out[1] & 0x80) != 0 ? 4 : 3;
    // With one length byte the order is count 0, kind 1, length 2, option 3. The high bit of the
    // kind byte means two length bytes, which moves the option to index 4.
    if (option < out.size())
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(option));
}

// A new window of the class and its method 0 with the line's parameters:
// 0, or the error of method 0's parameters (the window stays open).
int16_t OpenNewWindow(CommandLine& line, const ItemAddress& address, ExecutionContext* running,
                      const ResolvedClass& named, WindowInstance*& window,
                      std::unique_ptr<ExecutionContext>& method0) {
    window = new WindowInstance(named.library, named.classItem, true,
                                running != nullptr ? running->GetLibrary() : address.m_library);
    Library* library = nullptr;
    int32_t classItem = 0;
    int16_t method = 0;
    // A class without a method 0 is no error: method0 stays empty and PushOpeningActions leaves it
    // out.
    if (!window->GetFieldClassReference(0, library, classItem, method, false))
        return 0;
    method0 = std::make_unique<ExecutionContext>(library, classItem, method);
    method0->SetWindowInstance(window->LiveId());
    std::vector<uint8_t> parameters;
    CallParameterBytes(line, parameters);
    // Without parameters method 0 is still handed back to run; only the assignment is skipped.
    if (parameters.empty())
        return 0;
    // The parameter variables are method 0's locals: its code is prepared
    // first so that they are known.
    if (!method0->IsPrepared()) {
        // Only answers from FirstRunTimeError upward stop the opening; a lower one lets the
        // assignment go ahead.
        int16_t prepared = method0->PrepareMethod();
        if (prepared >= FirstRunTimeError)
            return prepared;
    }
    return method0->AssignCallParameters(address, parameters.data(), static_cast<int32_t>(parameters.size()));
}

// Pushed at the head of the running method's queue, so that they run as
// method 0 (of a new window), the refresh of the menus, that of the field
// states, the event record.
void PushOpeningActions(ExecutionContext* running, std::unique_ptr<ExecutionContext> method0) {
    ActionQueue* queue = QueueOfRunning(running);
    if (queue == nullptr)
        return;
    // The event info is copied into the record before it is cleared, and only once a queue is
    // known, so it isn't lost when there is none. Each PushFront goes ahead of the one before, so
    // the pushes stand in the reverse of the running order.
    auto record = std::make_unique<EventRecordAction>();
    record->Info().Assign(RunState().eventInfo);
    RunState().eventInfo.Clear();
    queue->PushFront(std::move(record));
    queue->PushFront(std::make_unique<CommandAction>(CommandRefreshFieldStates));
    queue->PushFront(std::make_unique<CommandAction>(CommandRefreshCommandState));
    if (method0)
        queue->PushFront(std::move(method0));
}

// Without a main window the box stays all zero. For a client area of 1000 by 700 with a top
// toolbar of 40 and a left one of 50, the area becomes left 50, top 40, right 1000, bottom 700.
void MainAreaInsideToolbars(Rect& area, int16_t& leftToolbar) {
    platform::RECT box{};
    if (platform::HWND main = MainLoopValues().window())
        platform::GetClientRect(main, &box);
    area = Rect::Make(box.left, box.top, box.right, box.bottom);
    leftToolbar = 0;
    if (ToolbarHostBase* host = TheToolbarHost()) {
        area.top = static_cast<int16_t>(area.top + host->TopToolbarHeight());
        leftToolbar = host->LeftToolbarWidth();
        area.left = static_cast<int16_t>(area.left + leftToolbar);
    }
}

// The caller must have checked that the window has a native window. The growth values are read
// before and after the move to tell whether the window instance has already followed the new size.
void PlaceWindow(WindowInstance& window, const WindowPosition& position, bool fromAreaTop, bool restore) {
    NativeWindow* native = window.m_nativeWindow;
    Rect area{};
    int16_t leftToolbar = 0;
    MainAreaInsideToolbars(area, leftToolbar);
    Rect present{};
    native->GetWindowBounds(present);
    Rect placed = PlacedWindowRect(present, position, area, fromAreaTop, leftToolbar, native->GetKindWord());
    if (restore && native->IsMaximized())
        native->Restore(false, false);
    // Measured after the restore, so that the difference below comes from the move alone.
    platform::RECT before{};
    platform::GetClientRect(native->m_window, &before);
    int16_t growthWidth = window.GrowthWidth(), growthHeight = window.GrowthHeight();
    native->MoveTo(placed, true);
    platform::RECT after{};
    platform::GetClientRect(native->m_window, &after);
    // The window follows a new client size itself unless the move left its
    // growth as it was.
    auto dx = static_cast<int16_t>((after.right - after.left) - (before.right - before.left));
    auto dy = static_cast<int16_t>((after.bottom - after.top) - (before.bottom - before.top));
    // If the client width goes from 400 to 460 and the growth values are unchanged, the instance
    // is resized by 60 and 0 here. Had they changed, a second resize would count the difference
    // twice.
    if ((dx != 0 || dy != 0) && window.GrowthWidth() == growthWidth && window.GrowthHeight() == growthHeight)
        window.ResizeBy(dx, dy);
}

} // namespace

Rect PlacedWindowRect(Rect present, const WindowPosition& position, Rect area, bool fromAreaTop,
                      int16_t leftToolbar, uint16_t kindWord) {
    Rect r = present;
    const int16_t* v = position.values;
    // A stacked position returns early: the edge values, the toolbar shift and centring don't
    // apply. Its first two values are offsets added before the slot is sought, not coordinates.
    if (position.stacked) {
        int16_t width = r.Width(), height = r.Height();
        r.Offset(v[0] != PositionNotGiven ? v[0] : 0, v[1] != PositionNotGiven ? v[1] : 0);
        NativeWindow::FindCascadeSlot(area, r);
        // With neither bit set, the size from before the slot search is put back at the slot's
        // corner.
        if ((kindWord & StackedKeepsSlotSize) == 0) {
            r.right = static_cast<int16_t>(r.left + width);
            r.bottom = static_cast<int16_t>(r.top + height);
        }
        return r;
    }
    // The rectangle is moved into coordinates counted from the area's top and moved back after the
    // edges are set. With area.top 40 and a given top of 10, the result is 50.
    if (fromAreaTop)
        r.Offset(0, static_cast<int16_t>(-area.top));
    if (v[0] != PositionNotGiven)
        r.Offset(static_cast<int16_t>(v[0] - r.left), 0);
    if (v[1] != PositionNotGiven)
        r.Offset(0, static_cast<int16_t>(v[1] - r.top));
    // Values 2 and 3 are the right and bottom edges, not a size. They are applied after the move,
    // so a window at 20 to 220 with left 50 and right 300 goes to 50 to 250, then 50 to 300. An
    // edge not beyond the left or top is ignored and the size kept.
    if (v[2] != PositionNotGiven && v[2] > r.left)
        r.right = v[2];
    if (v[3] != PositionNotGiven && v[3] > r.top)
        r.bottom = v[3];
    if (fromAreaTop)
        r.Offset(0, area.top);
    r.Offset(leftToolbar, 0);
    // Centring replaces the left and top reached so far but keeps the size. A window 1200 wide in
    // an area from 50 to 1000 would start at -75; the maximum holds it at 50, so its top left
    // corner stays inside the area.
    if (position.centred) {
        int16_t left = static_cast<int16_t>(area.left + (area.Width() - r.Width()) / 2);
        int16_t top = static_cast<int16_t>(area.top + (area.Height() - r.Height()) / 2);
        r.Offset(static_cast<int16_t>(std::max(left, area.left) - r.left),
                 static_cast<int16_t>(std::max(top, area.top) - r.top));
    }
    return r;
}

int16_t ExecuteOpenWindowCommands(CommandLine& line, const ItemAddress& address) {
    uint16_t command = line.Command();
    String255 name;
    GetParameterText(line, address, name, false);
    WindowPosition position;
    // Done before the class is resolved, since the text may carry position suffixes besides the
    // name.
    ParseWindowPositionSuffixes(name, position);

    ExecutionContext* running = ExecutionContext::FromAddress(address);
    Library* classLibrary = running != nullptr ? running->GetLibrary() : address.m_library;
    int32_t classItem = running != nullptr ? running->ClassItem() : 0;
    ResolvedClass named;
    int16_t number = 0;
    int16_t answer = ResolveClassName(name, classLibrary, classItem, address, named, number, false, false,
                                      WindowClassKind, WindowClassKind);
    // An answer of 1 is turned into this command's own error; other nonzero answers are passed on
    // unchanged.
    if (answer == 1)
        return ErrorNoMenuClass;
    if (answer != 0)
        return answer;

    WindowInstance* window = FindOpenWindowOfClass(named.library, named.classItem);
    // Recorded before a window is made, so a failure here leaves nothing opened. An already open
    // window is recorded too.
    if (running != nullptr && running->ReversalRecording()) {
        SavedClass saved{named.library, named.classItem};
        if (int16_t error = running->AddReversalRecord(CloseOpenedWindow, command, 0, &saved, sizeof saved,
                                                       false, nullptr))
            return error;
    }
    std::unique_ptr<ExecutionContext> method0;
    if (window == nullptr) {
        if (int16_t error = OpenNewWindow(line, address, running, named, window, method0))
            return error;
    }
    // Also reached for a window that was already open; method0 is then empty and only the
    // refreshes and the event record are queued.
    PushOpeningActions(running, std::move(method0));
    NativeWindow* native = window->m_nativeWindow;
    if (native == nullptr)
        return 0;
    // Comes before the placement, which starts from the window's present bounds.
    if (command == CommandOpenWindow && native->m_minimised != 0)
        native->Restore(false, false);
    if (position.AsksForPlacement())
        PlaceWindow(*window, position, !line.TestOption(2), command == CommandOpenWindow);
    // For 1822 and 1823 a missing style bit means no change of state; the window is still brought
    // to the front.
    uint32_t style = ClassStyleWord(*window);
    if (command == CommandOpenWindow)
        native->Show(true);
    else if (command == CommandOpenWindowMinimized && (style & StyleOpensMinimized) != 0)
        native->Minimize(false);
    else if (command == CommandOpenWindowMaximized && (style & StyleOpensMaximized) != 0)
        native->Maximize();
    native->BringToFront(true);
    window->TakeCurrentField();
    return 0;
}
