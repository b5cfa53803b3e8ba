#include "platform/gui/message_queue.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/base/character_classes.h"
#include "platform/base/termination_request.h"
#include "platform/display/display.h"
#include "platform/gui/messages.h"
#include "platform/gui/timers.h"
#include "platform/gui/window.h"
#include "platform/gui/window_manager.h"
#include "platform/gui/window_manager_state.h"
#include "platform/ipc/dde.h"

namespace platform {

namespace gui {

namespace {

QueueState& Queue() {
    return WindowManager().queue;
}

// The name in upper case, for comparing registered names.
std::string Folded(const char* name) {
    std::string folded(name);
    CharUpperBuff(reinterpret_cast<uint8_t*>(folded.data()), static_cast<uint32_t>(folded.size()));
    return folded;
}

POINT CursorOnScreen() {
    int x = 0;
    int y = 0;
    GetDisplayMousePosition(x, y);
    const Framebuffer& fb = ScreenFramebuffer();
    return POINT{x + fb.originX, y + fb.originY};
}

// What GetMessageTime and GetMessagePos answer of the message taken.
void NoteTaken(QueueState& queue, const MSG& message) {
    queue.last.time = message.time;
    queue.last.pt = message.pt;
}

void NoteTaken(const MSG& message) {
    NoteTaken(Queue(), message);
}

// The first posted message from position from on that the filter lets
// through, taken when asked; false when there is none.
bool TakePosted(QueueState& queue, size_t from, MSG* out, HWND filter, UINT first, UINT last, bool remove) {
    PostedMessages& posted = queue.posted;
    for (size_t n = from; n < posted.Size(); ++n) {
        const MSG& message = posted.At(n);
        if (MatchesRange(message.message, first, last) && MatchesWindowFilter(message.hwnd, filter)) {
            if (remove) {
                posted.TakeAt(n, *out);
                NoteTaken(queue, *out);
            } else {
                *out = message;
            }
            return true;
        }
    }
    return false;
}

// What Peek looks at after the posted messages; with pump, the display and
// DDE are asked first (a peek over a second range has had them asked).
bool PeekBeyondPosted(QueueState& queue, MSG* out, HWND filter, UINT first, UINT last, bool remove, bool pump);

// Posted messages come first; the rest is looked at only when none of them
// passes the filter. Over two ranges, the first range is looked through
// whole before the second, as two peeks one after the other would; the
// display and DDE are pumped once for both.
bool Peek(MSG* out, HWND filter, UINT first, UINT last, bool remove, const UINT* second = nullptr) {
    QueueState& queue = Queue();
    if (TakePosted(queue, 0, out, filter, first, last, remove) ||
        PeekBeyondPosted(queue, out, filter, first, last, remove, true))
        return true;
    if (second != nullptr && (TakePosted(queue, 0, out, filter, second[0], second[1], remove) ||
                              PeekBeyondPosted(queue, out, filter, second[0], second[1], remove, false)))
        return true;
    PresentScreen();
    return false;
}

[[gnu::noinline]] bool PeekBeyondPosted(QueueState& queue, MSG* out, HWND filter, UINT first, UINT last,
                                        bool remove, bool pump) {
    auto takePosted = [&](size_t from) { return TakePosted(queue, from, out, filter, first, last, remove); };
    if (pump) {
        // Posted messages come before input, so the display is asked only
        // now; what its events post (the desktop's requests) comes next.
        size_t seen = queue.posted.Size();
        PumpDisplayEvents();
        // DDE transactions are served here, inside the program's pump; what
        // they did is followed by a message, so that a loop waiting in
        // GetMessage comes round to the work they left (values to store).
        if (DdeServe(0))
            PostMessage(nullptr, WM_NULL, 0, 0);
        CaretTick();
        if (queue.posted.Size() > seen && takePosted(seen))
            return true;
    }
    if (TakeInputMessage(filter, first, last, remove, *out)) {
        if (remove)
            NoteTaken(*out);
        return true;
    }
    if (queue.quitPending && queue.posted.Empty()) {
        *out = MSG{};
        out->message = WM_QUIT;
        out->wParam = static_cast<WPARAM>(queue.quitCode);
        out->time = static_cast<uint32_t>(Now());
        out->pt = CursorOnScreen();
        if (remove) {
            queue.quitPending = false;
            NoteTaken(*out);
        }
        return true;
    }
    if (MatchesRange(WM_PAINT, first, last)) {
        Window* root = filter ? FindWindow(filter) : &Desktop();
        if (Window* painting = root ? FindWindowToPaint(root) : nullptr) {
            *out = MSG{};
            out->hwnd = painting->handle;
            out->message = WM_PAINT;
            out->time = static_cast<uint32_t>(Now());
            out->pt = CursorOnScreen();
            if (remove)
                NoteTaken(*out);
            return true;
        }
    }
    if (MatchesRange(WM_TIMER, first, last) && TakeTimerMessage(filter, *out, remove)) {
        out->pt = CursorOnScreen();
        if (remove)
            NoteTaken(*out);
        return true;
    }
    return false;
}

// With a real display the wait goes in slices, between which the DDE
// sockets and the termination flag are looked at (milliseconds).
constexpr int64_t DdeWatchSlice = 20;
constexpr int64_t TerminationWatchSlice = 100;

// Waits for input or the next timer; false when nothing can come.
bool Wait() {
    int64_t timer = MillisecondsToNextTimer();
    int64_t caret = MillisecondsToCaretBlink();
    int64_t timeout = timer;
    if (caret >= 0 && (timeout < 0 || caret < timeout))
        timeout = caret;
    PresentScreen();
    // A termination signal wakes the wait once: the program's loop looks at
    // it before it waits again.
    auto terminationWake = [] {
        if (!TakeTerminationWake())
            return false;
        PostMessage(nullptr, WM_NULL, 0, 0);
        return true;
    };
    if (terminationWake())
        return true;
    if (!IsHeadlessDisplay()) {
        // The display, the DDE sockets and the termination flag are watched
        // in turns (the display's own wait goes on through signals).
        auto now = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
        int64_t slice = DdeHasSockets() ? DdeWatchSlice : TerminationWatchSlice;
        int64_t end = timeout < 0 ? -1 : now() + timeout;
        for (;;) {
            if (DdeHasSockets() && DdeServe(0)) {
                PostMessage(nullptr, WM_NULL, 0, 0);
                return true;
            }
            int64_t left = end < 0 ? slice : std::min<int64_t>(slice, end - now());
            if (WaitForDisplayEvents(static_cast<int>(std::max<int64_t>(left, 0))))
                return true;
            if (terminationWake())
                return true;
            if (end >= 0 && now() >= end)
                return true;
        }
    }
    if (WaitForDisplayEvents(static_cast<int>(std::min<int64_t>(timeout, 1 << 30))))
        return true;
    if (!IsHeadlessDisplay())
        return true; // the real display woke up for a timer
    // Headless: the virtual clock stands still until someone moves it.
    HeadlessIdleHandler handler = WindowManager().program.idleHandler;
    if (handler)
        return handler();
    // Nothing else can come but DDE: wait for that.
    if (DdeHasSockets()) {
        if (DdeServe(-1))
            PostMessage(nullptr, WM_NULL, 0, 0);
        return true;
    }
    return false;
}

const bool ddeWaitPumpInstalled = (InstallDdeWaitPump(), true);

} // namespace

bool MatchesWindowFilter(HWND messageWindow, HWND filter) {
    if (!filter)
        return true;
    if (filter == reinterpret_cast<HWND>(-1))
        return messageWindow == nullptr;
    if (messageWindow == filter)
        return true;
    Window* w = FindWindow(messageWindow);
    Window* f = FindWindow(filter);
    return w && f && IsAncestor(f, w);
}

void PurgeWindowMessages(Window* window) {
    Queue().posted.RemoveWindow(window->handle);
    KillWindowTimers(window);
}

} // namespace gui

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window && !gui::FindWindow(window))
        return false;
    MSG m;
    m.hwnd = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = static_cast<uint32_t>(gui::Now());
    m.pt = gui::CursorOnScreen();
    gui::Queue().posted.PushBack(m);
    return true;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    gui::Window* w = gui::FindWindow(window);
    if (!w)
        return 0;
    return gui::CallProcedure(w, message, wParam, lParam);
}

int GetMessage(MSG* message, HWND window, UINT first, UINT last) {
    if (!message)
        return -1;
    for (;;) {
        if (gui::Peek(message, window, first, last, true))
            return message->message == WM_QUIT ? 0 : 1;
        if (!gui::Wait())
            return -1;
    }
}

bool PeekMessage(MSG* message, HWND window, UINT first, UINT last, UINT flags) {
    if (message != nullptr)
        return gui::Peek(message, window, first, last, (flags & PM_REMOVE) != 0);
    MSG scratch;
    return gui::Peek(&scratch, window, first, last, (flags & PM_REMOVE) != 0);
}

bool PeekMessageInEither(MSG* message, HWND window, UINT first, UINT last, UINT secondFirst, UINT secondLast,
                        UINT flags) {
    const UINT second[2] = {secondFirst, secondLast};
    MSG scratch;
    return gui::Peek(message != nullptr ? message : &scratch, window, first, last, (flags & PM_REMOVE) != 0, second);
}

bool WaitMessage() {
    MSG scratch;
    if (gui::Peek(&scratch, nullptr, 0, 0, false))
        return true;
    return gui::Wait();
}

LRESULT DispatchMessage(const MSG* message) {
    if (!message)
        return 0;
    if (message->message == WM_TIMER && message->lParam) {
        auto callback = reinterpret_cast<TIMERPROC>(message->lParam);
        callback(message->hwnd, WM_TIMER, message->wParam, static_cast<uint32_t>(gui::Now()));
        return 0;
    }
    gui::Window* w = gui::FindWindow(message->hwnd);
    if (!w)
        return 0;
    return gui::CallProcedure(w, message->message, message->wParam, message->lParam);
}

void PostQuitMessage(int exitCode) {
    gui::Queue().quitPending = true;
    gui::Queue().quitCode = exitCode;
}

bool TakeQuitMessage(int& exitCode) {
    gui::QueueState& queue = gui::Queue();
    if (!queue.quitPending)
        return false;
    queue.quitPending = false;
    exitCode = queue.quitCode;
    return true;
}

UINT RegisterWindowMessage(const char* name) {
    if (!name || !*name)
        return 0;
    std::string folded = gui::Folded(name);
    auto& registered = gui::WindowManager().program.windowMessages;
    auto found = std::find(registered.begin(), registered.end(), folded);
    if (found != registered.end())
        return RegisteredMessageFirst + static_cast<UINT>(found - registered.begin());
    if (registered.size() >= 0x3FFF)
        return 0;
    registered.push_back(folded);
    return RegisteredMessageFirst + static_cast<UINT>(registered.size() - 1);
}

bool SetMessageQueue(int size) {
    return size > 0;
}

int32_t GetMessageTime() {
    return static_cast<int32_t>(gui::Queue().last.time);
}

uint32_t GetMessagePos() {
    const POINT& pt = gui::Queue().last.pt;
    return static_cast<uint32_t>(MAKELPARAM(pt.x, pt.y));
}

bool GetInputState() {
    gui::PumpDisplayEvents();
    return gui::HasInput();
}

void SetHeadlessIdleHandler(HeadlessIdleHandler handler) {
    gui::WindowManager().program.idleHandler = handler;
}

} // namespace platform
