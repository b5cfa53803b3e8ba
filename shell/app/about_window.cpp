/*
 * Builds a native window around a picture and text items made in code, then turns input events and
 * one timer into closing it or changing its lines. OpenAboutWindow makes the native window first,
 * since measuring fonts, realising the items and setting the timer all need it. Events arrive
 * through HandleNavigation or HandleEvent, pass through TakeEvent and end in Press, which decides
 * by m_splash and the Alt state. The timer carries the window's live object id instead of a
 * pointer, and m_timerSet records whether the destructor still has a timer to kill.
 */
#include "shell/app/about_window.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/core_errors.h"
#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/memory/counted_string.h"
#include "core/memory/live_objects.h"
#include "core/text/key_code.h"
#include "core/text/resource_text.h"
#include "core/text/system_values.h"
#include "core/values/value_cell.h"
#include "fields/button_drawing.h"
#include "fields/text_button_control.h"
#include "fields/text_edit_control.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/images.h"
#include "platform/gui/timers.h"
#include "platform/gui/window_tree.h"
#include "shell/app/default_fonts.h"
#include "shell/app/program_files.h"
#include "shell/drawing/device_state.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/native_window.h"

namespace {

// Passed to the NativeWindow constructor; it is separate from AboutWindowKind, which
// FindAboutWindow searches by.
constexpr uint16_t AboutKindWord = 3;
// The resource library's picture of the window.
constexpr int32_t AboutBitmap = 21;
// The default fonts of the lines and of the version line.
constexpr int AboutLineFont = 10;
constexpr int AboutVersionFont = 1;
// The style of the text button that covers the window.
constexpr int16_t CoverButtonStyle = 4;
// The system value of the free memory in bytes.
constexpr int16_t SystemValueFreeMemory = 107;
constexpr ColourValue AboutWhite = 0xFFFFFF;
constexpr ColourValue AboutBlack = 0x000000;
// Blue sits in the high byte, as in a GDI COLORREF (0x00BBGGRR), so this is not the RGB order of
// web colours.
constexpr ColourValue AboutBlue = 0xFF0000;

// Runs from the message loop with the live object id as the timer id. A Windows timer repeats
// until killed, so it is killed before anything else. If the id yields null or an object of
// another class, the cast gives null and nothing is closed.
void TimerFired(platform::HWND window, platform::UINT, uintptr_t id, uint32_t) {
    platform::KillTimer(window, id);
    void* object = FindLiveObject(static_cast<LiveObjectId>(id), LiveObjectKind::VisualObject);
    if (auto* about = dynamic_cast<AboutWindow*>(static_cast<VisualObject*>(object)))
        about->TimerElapsed();
}

// Makes an edit control serve as a label: white ground, no border, disabled. The control gets the
// window as its parent, and callers use the returned pointer only to set the first text; later
// changes find the line by its identifier.
TextEditControl* MakeLine(AboutWindow* window, int32_t identifier, Rect rect, int font, ColourValue text,
                          bool centred) {
    auto* line = new TextEditControl(static_cast<int16_t>(identifier), window, rect);
    line->SetForeColour(AboutWhite, 0);
    line->SetBackColour(AboutWhite, 0);
    line->SetTextColour(text, false);
    line->SetFont(DefaultFont(font), 0xFF);
    line->SetBorder(false);
    line->SetDisabled(true);
    if (centred)
        line->SetJustification(TextJustification::Centre);
    return line;
}

// Does nothing when the window has no item with this identifier.
void SetLineText(AboutWindow* window, int32_t identifier, const CountedString& text) {
    if (VisualObject* line = window->FindChild(identifier, false))
        line->SetText(text, true);
}

} // namespace

// The base gets the general dialog kind; AboutWindowKind is set on the native window by
// OpenAboutWindow. No items exist until MakeItems runs.
AboutWindow::AboutWindow(bool splash) : ContainerObject(DialogWindowKind), m_splash(splash) {}

AboutWindow::~AboutWindow() {
    // The id must be computed as in StartSplashTimer, or KillTimer would miss the timer.
    if (m_timerSet && m_nativeWindow != nullptr && m_nativeWindow->m_window != nullptr)
        platform::KillTimer(m_nativeWindow->m_window, LiveObjectIdOf(this, LiveObjectKind::VisualObject));
}

void AboutWindow::MakeItems(NativeWindow& port) {
    int16_t h = port.LineHeight(DefaultFont(AboutLineFont));
    String255 text;
    // Lines are stacked upwards from here: 349 - 10 = 339. With h = 16 the product line spans 291
    // to 307, and the two rows below it 307 to 323 and 323 to 339. Those two rows are shared:
    // makers at 14 to 122, information lines at 123 to 356.
    auto bottom = static_cast<int16_t>(AboutWindowHeight - 10);
    LoadResourceText(TextAboutProduct, text);
    MakeLine(this, AboutItemProduct, Rect::Make(185, bottom - 3 * h, 356, bottom - 2 * h), AboutLineFont,
             AboutBlack, true)
        ->SetText(text, false);
    MakeLine(this, AboutItemLine1, Rect::Make(123, bottom - 2 * h, 356, bottom - h), AboutLineFont,
             AboutBlack, true);
    MakeLine(this, AboutItemLine2, Rect::Make(123, bottom - h, 356, bottom), AboutLineFont, AboutBlack, true);
    // The version line: text 2 up to its first digit, the short version
    // text and, when there is one, a blank and the long one.
    String255 version, part;
    LoadResourceText(TextAboutRelease, version);
    // Positions count from 1, so a first digit at position 9 leaves the 8 characters before it,
    // including a trailing blank. A text without digits is kept whole.
    for (int32_t i = 1; i <= version.Length(); ++i)
        if (version.At(i) >= '0' && version.At(i) <= '9') {
            version.SetLength(i - 1);
            break;
        }
    GetVersionNumberText(part);
    version.Append(part);
    GetVersionNameText(part);
    if (!part.IsEmpty()) {
        version.AppendChar(' ');
        version.Append(part);
    }
    const FontSpec& versionFont = DefaultFont(AboutVersionFont);
    int16_t versionHeight = port.LineHeight(versionFont);
    // The line is as wide as its text plus 30, so it must be measured after the whole version is
    // put together. A text 120 wide gives a rectangle from 30 to 180.
    auto versionWidth =
        static_cast<int16_t>(port.TextWidth(version.Text(), version.Length(), versionFont, 0xFF) + 30);
    MakeLine(this, AboutItemVersion, Rect::Make(30, 108, 30 + versionWidth, 108 + versionHeight),
             AboutVersionFont, AboutBlue, false)
        ->SetText(version, false);
    LoadResourceText(TextAboutMakers1, text);
    MakeLine(this, AboutItemMakers1, Rect::Make(14, bottom - 2 * h, 122, bottom - h), AboutLineFont,
             AboutBlack, false)
        ->SetText(text, false);
    LoadResourceText(TextAboutMakers2, text);
    MakeLine(this, AboutItemMakers2, Rect::Make(14, bottom - h, 122, bottom), AboutLineFont, AboutBlack,
             false)
        ->SetText(text, false);
    new TextButtonControl(CoverButtonStyle, static_cast<int16_t>(AboutItemCover), this,
                          Rect::Make(0, 0, AboutWindowWidth, AboutWindowHeight));
}

void AboutWindow::StartSplashTimer() {
    if (m_nativeWindow == nullptr || m_nativeWindow->m_window == nullptr)
        return;
    // SetTimer returns 0 on failure; m_timerSet then stays false and the window simply waits for a
    // press.
    m_timerSet =
        platform::SetTimer(m_nativeWindow->m_window, LiveObjectIdOf(this, LiveObjectKind::VisualObject),
                           AboutSplashMilliseconds, TimerFired) != 0;
}

// Splash mode is tested before Alt, so an Alt key during the splash also only ends splash mode.
// The timer is left running, and still closes the window when it elapses.
void AboutWindow::Press(bool alt) {
    if (m_splash) {
        m_splash = false;
        return;
    }
    if (alt) {
        FillInformationLines();
        return;
    }
    Close();
}

void AboutWindow::TimerElapsed() {
    // Cleared before Close, because TimerFired has already killed the timer and a destructor run
    // by closing must not kill it again.
    m_timerSet = false;
    Close();
}

void AboutWindow::Close() {
    // The m_closed test keeps a second press or a late timer from closing the window twice.
    if (m_nativeWindow != nullptr && !m_nativeWindow->m_closed)
        m_nativeWindow->Close(false);
}

void AboutWindow::FillInformationLines() {
    FullValueCell memory;
    // Stays 0 when the system value is not available or is not a number, so the line then shows 0.
    int64_t kilobytes = 0;
    if (GetSystemValue(SystemValueFreeMemory, memory)) {
        double bytes = 0;
        int16_t decimals = 0;
        bool ok = false;
        memory.GetNumber(bytes, decimals, ok);
        if (ok)
            kilobytes = static_cast<int64_t>(bytes) / 1024;
    }
    String255 stamp;
    GetBuildStamp(stamp);
    ShowInformationLines(kilobytes, stamp);
}

// The number replaces the dollar placeholder in the loaded text. The product name in item 100 is
// overwritten, and nothing puts it back while the window is open.
void AboutWindow::ShowInformationLines(int64_t freeKilobytes, const CountedString& buildStamp) {
    String255 text, number;
    LoadResourceText(TextAboutFreeMemory, text);
    number.AssignCText(std::to_string(freeKilobytes).c_str());
    text.SubstituteDollar(number);
    SetLineText(this, AboutItemProduct, text);
    LoadResourceText(TextAboutInformation, text);
    SetLineText(this, AboutItemLine1, text);
    SetLineText(this, AboutItemLine2, buildStamp);
}

void AboutWindow::PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                                Rect clip) {
    if (m_nativeWindow != nullptr && m_nativeWindow->m_deviceState != nullptr) {
        platform::HDC dc = m_nativeWindow->m_deviceState->m_dc;
        // Loaded and freed on each paint. When the bitmap cannot be loaded, only the items are
        // drawn.
        if (platform::HBITMAP picture = platform::LoadBitmap(ResourceLibrary(), AboutBitmap)) {
            platform::BITMAP size{};
            platform::GetObject(picture, sizeof size, &size);
            platform::HDC memory = platform::CreateCompatibleDC(dc);
            platform::HGDIOBJ old = platform::SelectObject(memory, picture);
            platform::BitBlt(dc, piece.left, piece.top, size.bmWidth, size.bmHeight, memory, 0, 0,
                             platform::SRCCOPY);
            // The old bitmap goes back in first, since GDI does not delete a bitmap properly while
            // it is selected into a device context. The window's own dc belongs to its device
            // state and is not released here.
            platform::SelectObject(memory, old);
            platform::DeleteDC(memory);
            platform::DeleteObject(picture);
        }
    }
    // Must follow the picture, which would otherwise cover the items.
    ContainerObject::PaintContents(cursor, horizontal, vertical, piece, clip);
}

// Returns true when the event counted as a press, even if it only ended splash mode. Mouse events
// pass false for Alt, so only a key can fill the information lines.
bool AboutWindow::TakeEvent(PendingAction& action) {
    auto* event = dynamic_cast<EventObject*>(&action);
    if (event == nullptr)
        return false;
    switch (event->Type()) {
    case EventKey:
        Press((event->Value2() & KeyAltBit) != 0);
        return true;
    case EventClickOnObject:
    case EventDoubleClickOnObject:
    case EventClickOnField:
    case EventDoubleClickOnField:
    case EventClickInWindow:
    case EventDoubleClickInWindow:
        Press(false);
        return true;
    default:
        return false;
    }
}

void AboutWindow::HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) {
    // A result already set is left alone and goes on to the base class. The source is not looked
    // at, so a click on an item counts as a press on the window.
    if (!result.IsSet() && TakeEvent(action)) {
        result.SetHandled();
        return;
    }
    ContainerObject::HandleNavigation(source, action, result);
}

void AboutWindow::HandleEvent(PendingAction& action, ActionResult& result) {
    if (!result.IsSet() && TakeEvent(action)) {
        result.SetHandled();
        return;
    }
    ContainerObject::HandleEvent(action, result);
}

AboutWindow* FindAboutWindow() {
    // Null starts the walk through the native windows. Closed ones are skipped, so a window that
    // is on its way out does not stop a new one from opening.
    NativeWindow* window = nullptr;
    while (NativeWindow::NextWindow(window))
        if (window->m_windowKind == AboutWindowKind && !window->m_closed)
            if (auto* about = dynamic_cast<AboutWindow*>(window->m_content))
                return about;
    return nullptr;
}

int16_t OpenAboutWindow(bool splash) {
    // An open window keeps its mode: asking for the splash again neither restarts the timer nor
    // sets splash mode.
    if (AboutWindow* open = FindAboutWindow()) {
        open->m_nativeWindow->BringToFront(true);
        return 0;
    }
    // The window lives in the main window; a run without one (a program
    // that has not made it, or has destroyed it) shows nothing.
    if (ProgramMainWindow() == nullptr || !platform::IsWindow(ProgramMainWindow()))
        return 0;
    Rect client;
    GetMainClientRect(client);
    // Half the spare room goes on each side: a client 1024 wide gives 327. A client narrower than
    // the window gives a negative offset, so 300 wide gives -35.
    auto left = static_cast<int16_t>(client.left + (client.Width() - AboutWindowWidth) / 2);
    auto top = static_cast<int16_t>(client.top + (client.Height() - AboutWindowHeight) / 2);
    auto* about = new AboutWindow(splash);
    auto* window = new NativeWindow(
        about, Rect::Make(left, top, left + AboutWindowWidth, top + AboutWindowHeight), AboutKindWord, false);
    if (window->m_window == nullptr) {
        DestroyAndRelease(window);
        return ErrorOutOfMemory;
    }
    // From here FindAboutWindow can find the window. Items come next, then Realise, and the timer
    // last.
    window->m_windowKind = AboutWindowKind;
    about->MakeItems(*window);
    about->Realise();
    if (splash)
        about->StartSplashTimer();
    window->BringToFront(true);
    return 0;
}

int16_t ShowAboutCommand() {
    return OpenAboutWindow(false);
}

void GetBuildStamp(CountedString& out) {
    // __DATE__ is "Mmm dd yyyy" with a blank before a one-digit day.
    char month[4] = {}, day[3] = {}, year[5] = {};
    // %2s skips the padding blank, so a one-digit day comes out with a single blank before it. The
    // widths leave room for the terminators. The date and time are those of compiling this source,
    // not of linking the program.
    std::sscanf(__DATE__, "%3s %2s %4s", month, day, year);
    std::string stamp = std::string(month) + " " + day + " " + year + " " + __TIME__;
    out.AssignCText(stamp.c_str());
}

// For other commands result is left untouched, so the caller may read it only after true.
bool RunAboutCommand(int32_t command, int16_t& result) {
    if (command == CommandShowAboutWindow)
        result = ShowAboutCommand();
    else if (command == CommandAboutSplash)
        result = OpenAboutWindow(true);
    else
        return false;
    return true;
}
