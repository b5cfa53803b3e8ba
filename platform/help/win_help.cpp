/*
 * Shows help topics in child windows of the main window, one window for each help file path.
 * WinHelp reads the file, picks a topic by context number or key, then reuses the window open for
 * that path or creates one, and ShowTopic puts the topic on view. A map from window handle to
 * state joins these calls to HelpWindowProc, which looks the state up at each message to paint and
 * scroll. Scroll positions count text lines, so measuring and painting must wrap the text alike.
 */
#include "platform/help/win_help.h"

#include <map>
#include <memory>
#include <string>

#include "platform/base/paths.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/system_metrics.h"
#include "platform/draw/text.h"
#include "platform/gui/controls.h"
#include "platform/gui/cursors.h"
#include "platform/gui/def_window_proc.h"
#include "platform/gui/messages.h"
#include "platform/gui/painting.h"
#include "platform/gui/scroll_bar.h"
#include "platform/gui/window_class.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "platform/help/help_file.h"

namespace platform {

namespace {

// Where a new help window goes in the main window's client area, and its
// size; the margin around its text.
constexpr int32_t HelpWindowLeft = 40, HelpWindowTop = 30, HelpWindowWidth = 420, HelpWindowHeight = 300;
constexpr int32_t TextMargin = 6;

// topic points into file.topics, so code that replaces file must set topic again before anything
// paints or measures. path is the resolved path, by which a later request finds the window.
struct HelpWindowState {
    std::string path;
    HelpFile file;
    const HelpTopic* topic = nullptr;
    int32_t scrollLine = 0;
};

// The open help windows by their handle.
class HelpWindows {
public:
    static HelpWindows& Instance() {
        static HelpWindows windows;
        return windows;
    }
    HelpWindowState* Find(HWND window) {
        auto it = m_windows.find(window);
        return it == m_windows.end() ? nullptr : it->second.get();
    }
    HWND FindByPath(const std::string& path) const {
        for (const auto& [window, state] : m_windows)
            if (NamesEqualIgnoringCase(state->path, path))
                return window;
        return nullptr;
    }
    void Add(HWND window, std::unique_ptr<HelpWindowState> state) { m_windows[window] = std::move(state); }
    void Remove(HWND window) { m_windows.erase(window); }

private:
    std::map<HWND, std::unique_ptr<HelpWindowState>> m_windows;
};

// Measures the font now selected in dc, so callers select theirs first. The fallback keeps the
// result above zero, since callers divide by it.
int32_t LineHeight(HDC dc) {
    TEXTMETRIC metrics{};
    GetTextMetrics(dc, &metrics);
    return metrics.tmHeight > 0 ? metrics.tmHeight : 16;
}

// The text's height in lines at the window's width.
int32_t TextLines(HWND window, const HelpWindowState& state) {
    if (state.topic == nullptr || state.topic->text.empty())
        return 0;
    RECT client;
    GetClientRect(window, &client);
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    RECT area{TextMargin, 0, client.right - TextMargin, 0};
    // DT_CALCRECT draws nothing and sets area.bottom to the wrapped height. Font, width and the
    // other flags must match those in Paint, or the scroll range will not fit what is shown.
    DrawText(dc, state.topic->text.c_str(), static_cast<int>(state.topic->text.size()), &area,
             DT_LEFT | DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
    int32_t height = LineHeight(dc);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    // Rounds up so that a partly filled last line counts: 33 pixels at a height of 16 give (33 +
    // 15) / 16 = 3.
    return (area.bottom + height - 1) / height;
}

int32_t VisibleLines(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    int32_t height = LineHeight(dc);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    // A client height of 200 with lines of 16 gives (200 - 12) / 16 = 11. The answer is at least
    // 1, so a tiny window still scrolls by page.
    int32_t lines = (client.bottom - 2 * TextMargin) / height;
    return lines > 1 ? lines : 1;
}

// Clamps scrollLine as well as setting the bar, so callers may store an out-of-range line and let
// this correct it. With 50 lines and a page of 20 the last position is 30; the bar gets the range
// 0 to 49.
void UpdateScrollBar(HWND window, HelpWindowState& state) {
    int32_t lines = TextLines(window, state);
    int32_t page = VisibleLines(window);
    int32_t last = lines > page ? lines - page : 0;
    if (state.scrollLine > last)
        state.scrollLine = last;
    if (state.scrollLine < 0)
        state.scrollLine = 0;
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = lines > 0 ? lines - 1 : 0;
    info.nPage = static_cast<UINT>(page);
    info.nPos = state.scrollLine;
    SetScrollInfo(window, SB_VERT, &info, true);
}

void Paint(HWND window, HelpWindowState& state) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    if (state.topic != nullptr) {
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        int32_t top = TextMargin - state.scrollLine * LineHeight(dc);
        RECT area{TextMargin, top, client.right - TextMargin, client.bottom + 100000};
        DrawText(dc, state.topic->text.c_str(), static_cast<int>(state.topic->text.size()), &area,
                 DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, old);
    }
    EndPaint(window, &paint);
}

void Scroll(HWND window, HelpWindowState& state, UINT request, int32_t thumb) {
    int32_t page = VisibleLines(window);
    int32_t line = state.scrollLine;
    switch (request) {
    case SB_LINEUP:
        --line;
        break;
    case SB_LINEDOWN:
        ++line;
        break;
    case SB_PAGEUP:
        line -= page;
        break;
    case SB_PAGEDOWN:
        line += page;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        line = thumb;
        break;
    case SB_TOP:
        line = 0;
        break;
    case SB_BOTTOM:
        line = INT32_MAX / 2;
        break;
    default:
        return;
    }
    int32_t before = state.scrollLine;
    state.scrollLine = line;
    UpdateScrollBar(window, state);
    // Compares after the clamp, so a step down at the end changes nothing and causes no repaint.
    if (state.scrollLine != before)
        InvalidateRect(window, nullptr, true);
}

LRESULT HelpWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null while CreateWindowEx is still sending its messages, because WinHelp adds the state
    // afterwards, and again once WM_DESTROY has removed it.
    HelpWindowState* state = HelpWindows::Instance().Find(window);
    switch (message) {
    case WM_PAINT:
        if (state != nullptr) {
            Paint(window, *state);
            return 0;
        }
        break;
    case WM_ERASEBKGND:
        return 1; // the paint fills the whole client area
    case WM_SIZE:
        if (state != nullptr)
            UpdateScrollBar(window, *state);
        break;
    case WM_VSCROLL:
        if (state != nullptr)
            Scroll(window, *state, LOWORD(wParam), static_cast<int16_t>(HIWORD(wParam)));
        return 0;
    case WM_MOUSEWHEEL:
        // The wheel delta is signed: a high word of 0xFF88 reads as -120 and scrolls down. Each
        // message moves one line, whatever the size of the delta.
        if (state != nullptr)
            Scroll(window, *state, static_cast<int16_t>(HIWORD(wParam)) > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
        return 0;
    case WM_DESTROY:
        // Frees the state, so the local pointer dangles from here on and must not be used below.
        HelpWindows::Instance().Remove(window);
        break;
    default:
        break;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

bool RegisterHelpClass() {
    WNDCLASS existing;
    if (GetClassInfo(nullptr, HelpWindowClassName, &existing))
        return true;
    WNDCLASS help;
    help.lpfnWndProc = HelpWindowProc;
    help.hCursor = LoadCursor(nullptr, IDC_ARROW);
    help.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
    help.lpszClassName = HelpWindowClassName;
    return RegisterClass(&help) != 0;
}

void ShowTopic(HWND window, HelpWindowState& state, const HelpTopic* topic) {
    state.topic = topic;
    state.scrollLine = 0;
    SetWindowText(window, topic->title.c_str());
    UpdateScrollBar(window, state);
    InvalidateRect(window, nullptr, true);
    BringWindowToTop(window);
    ShowWindow(window, SW_SHOW);
}

} // namespace

bool WinHelp(HWND mainWindow, const char* helpFile, UINT command, uintptr_t data) {
    if (helpFile == nullptr || *helpFile == 0)
        return false;
    std::string path = ResolvePath(helpFile);
    HWND open = HelpWindows::Instance().FindByPath(path);
    // Handled before the file is read, so a window can be closed even when its file is gone.
    if (command == HELP_QUIT) {
        if (open != nullptr)
            DestroyWindow(open);
        return true;
    }
    if (command != HELP_CONTEXT && command != HELP_CONTENTS && command != HELP_KEY &&
        command != HELP_PARTIALKEY)
        return false;
    // The file is read again at each request, so that a changed file shows
    // its new text.
    std::optional<HelpFile> file = ReadHelpFile(path);
    if (!file)
        return false;
    const HelpTopic* topic = nullptr;
    // For HELP_CONTEXT data is a number, not a string pointer, so key must not be read there.
    const char* key = reinterpret_cast<const char*>(data);
    switch (command) {
    case HELP_CONTEXT:
        topic = file->FindContext(static_cast<uint32_t>(data));
        break;
    case HELP_CONTENTS:
        topic = file->Contents();
        break;
    case HELP_KEY:
        topic = key != nullptr && *key != 0 ? file->FindKey(key, false) : nullptr;
        break;
    default:
        topic = key != nullptr && *key != 0 ? file->FindKey(key, true) : file->Contents();
        break;
    }
    if (topic == nullptr)
        return false;
    uint32_t context = topic->context;
    if (open == nullptr) {
        if (mainWindow == nullptr || !RegisterHelpClass())
            return false;
        auto state = std::make_unique<HelpWindowState>();
        state->path = path;
        HelpWindowState* kept = state.get();
        // Created without WS_VISIBLE, so the window stays hidden until ShowTopic has given it a
        // title and a topic.
        open = CreateWindowEx(
            0, HelpWindowClassName, "",
            WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VSCROLL, HelpWindowLeft,
            HelpWindowTop, HelpWindowWidth, HelpWindowHeight, mainWindow, nullptr, nullptr, nullptr);
        if (open == nullptr)
            return false;
        HelpWindows::Instance().Add(open, std::move(state));
        kept->file = std::move(*file);
    } else {
        // This replaces the old topics while the state's topic still points to one of them;
        // ShowTopic must follow before the window paints or measures.
        HelpWindows::Instance().Find(open)->file = std::move(*file);
    }
    HelpWindowState& state = *HelpWindows::Instance().Find(open);
    // The lookup cannot give null, as this same file yielded a topic with that number; ShowTopic
    // relies on it.
    ShowTopic(open, state, state.file.FindContext(context));
    return true;
}

HWND FindHelpWindow(const char* helpFile) {
    return helpFile != nullptr ? HelpWindows::Instance().FindByPath(ResolvePath(helpFile)) : nullptr;
}

// Answers 0 for a handle that is no open help window. A topic may itself be numbered 0, so 0 alone
// does not tell the two apart.
uint32_t HelpWindowContext(HWND window) {
    HelpWindowState* state = HelpWindows::Instance().Find(window);
    return state != nullptr && state->topic != nullptr ? state->topic->context : 0;
}

int32_t HelpWindowScrollLine(HWND window) {
    HelpWindowState* state = HelpWindows::Instance().Find(window);
    return state != nullptr ? state->scrollLine : 0;
}

} // namespace platform
