/*
 * Builds, shows, updates and closes the single message window of a long operation.
 * ShowWorkingMessage registers a new object in Current, fills in its text and count and only then
 * opens its window; the free functions afterwards work on whatever Current holds and do nothing
 * when it is empty. Painting goes through RepaintArea, which also marks the message as shown, and
 * until that first paint neither the busy sign nor a new count touches the screen. Once a window
 * exists it owns the message, so closing goes through the window.
 */
#include "shell/app/working_message.h"

#include <cstdio>
#include <string>

#include "core/text/cursor_shape.h"
#include "core/text/resource_text.h"
#include "core/text/tick_count.h"
#include "fields/text_button_control.h"
#include "fields/text_edit_control.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/painting.h"
#include "platform/gui/window_placement.h"
#include "shell/app/default_fonts.h"
#include "shell/app/main_loop.h"
#include "shell/app/program_message_box.h"
#include "shell/app/settings_store.h"
#include "shell/drawing/device_state.h"
#include "shell/native_windows/native_window.h"

using namespace platform;

namespace {

// The default fonts of the button and of the count.
constexpr int ButtonFont = 6, CountFont = 8;
// Colours of the window: the system's window text on the button face.
constexpr ColourValue SystemColour = 0xFF000000;

// The process-wide working message.
struct OpenMessage {
    // Set by ShowWorkingMessage and cleared by CloseWorkingMessage, by the closing of the window
    // and by the destructor, so that it does not outlive the object.
    WorkingMessage* message = nullptr;
};

OpenMessage& Current() {
    static OpenMessage open;
    return open;
}

void SetFieldFont(VisualObject& field, int fontNumber) {
    FontSpec::Copy(field.m_port.m_font, DefaultFont(fontNumber));
    field.m_port.m_style = 0;
}

} // namespace

// The result is nine characters long: 0 gives nine blanks, 42 gives seven blanks and the two
// digits, and 1234567890 gives 234567890.
void FormatWorkingCount(int32_t count, CountedString& out) {
    out.SetLength(0);
    std::string digits = count == 0 ? std::string() : std::to_string(count);
    // This cut must come before the padding. The subtraction below is unsigned, so with more than
    // nine digits it would wrap to a huge number of blanks.
    if (digits.size() > static_cast<size_t>(CountCharacters))
        digits = digits.substr(digits.size() - CountCharacters);
    std::string shown(CountCharacters - digits.size(), ' ');
    shown += digits;
    out.AssignCText(shown.c_str());
}

// Creates the child fields but no window. Text and count are found again by their field numbers
// through FindChild, so the numbers given here must match those in TextField and CountField; the
// button is remembered in m_cancelButton.
WorkingMessage::WorkingMessage(bool narrowMessage, bool messageAtTop, bool cancel, bool withCountField)
    : ContainerObject(0), narrow(narrowMessage), atTop(messageAtTop), withCancel(cancel),
      withCount(withCountField) {
    m_port.m_backColour = SystemColour | COLOR_BTNFACE;
    m_port.m_textColour = SystemColour | COLOR_WINDOWTEXT;
    // A narrow text ends at 354 + 6 = 360, just before the button at 366. A wide one ends at 354 +
    // 86 = 440 and runs above the button.
    int16_t textRight = WorkingTextRight + (narrow ? WorkingTextNarrowExtra : WorkingTextWideExtra);
    // The count and the button would take the same place: with both, the
    // count goes to the left of the button, and a narrow text stops before
    // it.
    bool countBesideButton = withCancel && withCount;
    int16_t countLeft =
        countBesideButton ? WorkingButtonLeft - WorkingMessageInset - WorkingCountWidth : WorkingButtonLeft;
    // The narrow text then ends at 280 - 6 = 274 instead of 360.
    if (countBesideButton && narrow)
        textRight = static_cast<int16_t>(countLeft - WorkingMessageInset);
    auto* text = new TextEditControl(WorkingMessageTextField, this,
                                     Rect{WorkingTextLeft, WorkingTextTop, textRight, WorkingTextBottom});
    if (text != nullptr) {
        SetFieldFont(*text, 2);
        text->SetMultiLine(true);
    }
    // Integer arithmetic, multiplied before it is divided: a narrow message gets 22 * 14 / 8 = 38,
    // beside the text, and a wide one 42 * 14 / 8 = 73, below the text's bottom at 51.
    int16_t y = static_cast<int16_t>(((narrow ? 16 : 36) + WorkingMessageInset) * 14 / 8);
    if (withCancel) {
        auto* button = new TextButtonControl(
            IsRegistryStore() ? TextButtonPush : TextButtonOldLook, WorkingMessageCancelButton, this,
            Rect{WorkingButtonLeft, y, WorkingButtonLeft + WorkingButtonWidth,
                 static_cast<int16_t>(y + WorkingButtonHeight)});
        if (button != nullptr) {
            SetFieldFont(*button, ButtonFont);
            String255 title;
            LoadResourceText(TextWorkingMessageCancel, title);
            button->SetText(title, false);
            m_cancelButton = button;
        }
    }
    if (withCount) {
        m_countLeft = countLeft;
        // One pixel lower than the button, so that the count, 21 high, sits within the button's
        // height of 24.
        m_countTop = static_cast<int16_t>(y + 1);
        auto* field = new TextEditControl(WorkingMessageCountField, this,
                                          Rect{m_countLeft, m_countTop,
                                               static_cast<int16_t>(m_countLeft + WorkingCountWidth),
                                               static_cast<int16_t>(m_countTop + WorkingCountHeight)});
        if (field != nullptr) {
            SetFieldFont(*field, CountFont);
            field->SetInset(2);
            field->SetBorder(IsRegistryStore());
            field->SetJustification(TextJustification::Right);
            field->m_port.m_backColour = SystemColour | COLOR_WINDOW;
        }
    }
    // The time starts here, so the sign rests for at least 50 ticks before its first move.
    m_lastFlip = TickCount();
}

// Clears the pointer only while it still names this object; otherwise the end of an old message
// would unregister a newer one.
WorkingMessage::~WorkingMessage() {
    if (Current().message == this)
        Current().message = nullptr;
}

void WorkingMessage::Open(NativeWindow* owner) {
    HWND main = ProgramMainWindow();
    if (main == nullptr)
        return;
    Rect rect = WorkingMessageBaseRect;
    // The inset takes 6 from each side, which leaves 460 by 88, or 460 by 123 for a wide message.
    rect.Inset(WorkingMessageInset, WorkingMessageInset);
    if (!narrow)
        rect.bottom = static_cast<int16_t>(rect.bottom + WorkingMessageWideGrowth);
    RECT client;
    GetClientRect(main, &client);
    int16_t width = static_cast<int16_t>(rect.right - rect.left);
    int16_t height = static_cast<int16_t>(rect.bottom - rect.top);
    // In a client area of 1000 by 700 left is (1000 - 460) / 2 = 270, and a narrow message at the
    // bottom gets top 700 - 20 - 88 = 592.
    int16_t left = static_cast<int16_t>((client.right - width) / 2);
    int16_t top = atTop ? WorkingMessageTopAtTop
                        : static_cast<int16_t>(client.bottom - WorkingMessageBottomGap - height);
    if (owner != nullptr && owner->m_window != nullptr) {
        // Placed relative to the owner: across its middle.
        RECT frame;
        GetWindowRect(owner->m_window, &frame);
        // GetWindowRect answers in screen coordinates, while the message is placed in those of the
        // main window's client area. Only left is replaced; top stays as chosen above.
        POINT corner{frame.left, frame.top};
        ScreenToClient(main, &corner);
        // An owner 300 wide at x 100 gives 100 + (300 - 460) / 2 = 20. At x 50 the result would be
        // -30, which is raised to 0.
        left = static_cast<int16_t>(corner.x + ((frame.right - frame.left) - width) / 2);
        if (left < 0)
            left = 0;
    }
    rect = Rect::Make(left, top, left + width, top + height);
    auto* window = new NativeWindow(this, rect, FrameToolNoMenu, false);
    if (window == nullptr)
        return;
    // Stored before the window is attached and shown, because OnOwnWindowClosed recognises the
    // window by this pointer.
    m_window = window;
    window->m_windowKind = WorkingMessageWindowKind;
    window->SetOwner(this, false);
    AttachNativeWindow(window, true);
    window->BringToFront(true);
    window->Show(true);
    window->Update();
    if (withCancel)
        SetCursorShape(CursorCode::Arrow);
}

// Covers a window that closes without CloseWorkingMessage: the message then no longer counts as
// open.
void WorkingMessage::OnOwnWindowClosed(NativeWindow* window) {
    if (window == m_window && Current().message == this)
        Current().message = nullptr;
}

// UpdateWindow paints at once instead of waiting for the message queue, so a change appears even
// while the operation handles no messages. Without a window this does nothing, which lets SetText
// run before Open.
void WorkingMessage::UpdateNow() {
    if (m_window == nullptr || m_window->m_window == nullptr)
        return;
    InvalidateRect(m_window->m_window, nullptr, false);
    UpdateWindow(m_window->m_window);
}

void WorkingMessage::SetText(int32_t textNumber, const CountedString* insert) {
    number = textNumber;
    String255 text;
    ComposeMessageText(textNumber, insert, text);
    // Each "//" becomes one carriage return.
    String255 lines;
    const uint8_t* bytes = text.Text();
    for (int32_t i = 0; i < text.Length(); ++i) {
        // Pairs are taken from the left and a single slash is kept: a///b becomes a, a return, a
        // slash and b. The length test keeps the look ahead inside the text.
        if (bytes[i] == '/' && i + 1 < text.Length() && bytes[i + 1] == '/') {
            lines.AppendChar('\r');
            ++i;
        } else {
            lines.AppendChar(bytes[i]);
        }
    }
    if (VisualObject* field = TextField())
        field->SetText(lines, false);
    UpdateNow();
}

// The member count keeps the full number even where the field shows only its last nine digits.
// Before the first paint only the field's text changes.
void WorkingMessage::SetCount(int32_t value, bool add) {
    count = add ? count + value : value;
    String255 shown;
    FormatWorkingCount(count, shown);
    if (VisualObject* field = CountField())
        field->SetText(shown, false);
    if (m_shown)
        UpdateNow();
}

void WorkingMessage::RepaintArea(Rect area) {
    if (m_nativeWindow == nullptr || m_nativeWindow->m_deviceState == nullptr)
        return;
    ContainerObject::RepaintArea(area);
    // The colours are read from the port at every paint and swapped for phase 1. The entry that
    // PaintSign picks by phase is therefore the text colour in both phases.
    m_signColours[0] = m_port.m_textColour;
    m_signColours[1] = m_port.m_backColour;
    uint32_t text = FieldColourRgb(m_port.m_textColour), back = FieldColourRgb(m_port.m_backColour);
    // Set when the two colours are exact inverses: a back of 0xFFFFFF turns into 0, which matches
    // a text colour of 0. Refresh can then invert the square instead of repainting it.
    m_plainSign = (back ^ 0xFFFFFF) == text ? 1 : 0;
    if (m_signPhase != 0)
        std::swap(m_signColours[0], m_signColours[1]);
    PaintSign();
    m_shown = 1;
}

// Phase 0 fills the quarters from 10, 9 to 18, 16 and from 18, 16 to 26, 23; phase 1 fills the
// other two. FillRect leaves out the right and bottom edges, so the quarters meet without
// overlapping.
void WorkingMessage::PaintSign() {
    HDC dc = m_nativeWindow->m_deviceState->m_dc;
    RECT square{BusySignSquare.left, BusySignSquare.top, BusySignSquare.right, BusySignSquare.bottom};
    HBRUSH white = CreateSolidBrush(0xFFFFFF);
    FillRect(dc, &square, white);
    DeleteObject(white);
    RECT first{square.left, square.top, BusySignSplitX, BusySignSplitY};
    RECT second{BusySignSplitX, BusySignSplitY, square.right, square.bottom};
    if (m_signPhase != 0) {
        first = RECT{BusySignSplitX, square.top, square.right, BusySignSplitY};
        second = RECT{square.left, BusySignSplitY, BusySignSplitX, square.bottom};
    }
    HBRUSH sign = CreateSolidBrush(FieldColourRgb(m_signColours[m_signPhase != 0 ? 1 : 0]));
    FillRect(dc, &first, sign);
    FillRect(dc, &second, sign);
    DeleteObject(sign);
}

// Cheap enough to be called often: it returns early until the message has been painted and 50
// ticks have passed since the last move.
bool WorkingMessage::Refresh() {
    if (!m_shown)
        return false;
    int32_t now = TickCount();
    if (now - m_lastFlip < BusySignTicks)
        return false;
    m_lastFlip = now;
    // Phase and colours turn together, which keeps the text colour in the entry that the phase
    // selects.
    m_signPhase ^= 1;
    std::swap(m_signColours[0], m_signColours[1]);
    if (m_window != nullptr && m_window->m_window != nullptr) {
        RECT square{BusySignSquare.left, BusySignSquare.top, BusySignSquare.right, BusySignSquare.bottom};
        if (m_plainSign) {
            HDC dc = GetDC(m_window->m_window);
            InvertRect(dc, &square);
            ReleaseDC(m_window->m_window, dc);
        } else {
            // Only the square is invalidated. The paint that follows runs RepaintArea, which draws
            // the sign in its new phase.
            InvalidateRect(m_window->m_window, &square, false);
            UpdateWindow(m_window->m_window);
        }
    }
    return true;
}

WorkingMessage* ShowWorkingMessage(NativeWindow* owner, bool narrow, bool atTop, bool withCancel,
                                   bool withCount, int32_t number, const CountedString* insert) {
    CloseWorkingMessage();
    ClearBreakPending();
    auto* message = new WorkingMessage(narrow, atTop, withCancel, withCount);
    if (message == nullptr)
        return nullptr;
    // Registered before Open, so that a close during opening can clear the pointer again.
    Current().message = message;
    // Text and count are filled in while there is no window yet, so the first paint already shows
    // them.
    message->SetText(number, insert);
    message->SetCount(0, false);
    message->Open(owner);
    // Read back from Current instead of answering the local pointer, which may be stale if the
    // window was closed while it opened.
    return Current().message;
}

void ShowOrRefreshWorkingMessage(const CountedString& text, bool show) {
    if (show)
        ShowWorkingMessage(nullptr, true, true, false, true, 0, &text);
    else
        RefreshWorkingMessage();
}

// True also for a message that has no window because there was no main window.
bool IsWorkingMessageShown() {
    return Current().message != nullptr;
}

WorkingMessage* CurrentWorkingMessage() {
    return Current().message;
}

void CloseWorkingMessage() {
    WorkingMessage* message = Current().message;
    if (message == nullptr)
        return;
    // Cleared before the close, so that the calls which closing sets off find no open message and
    // leave the pointer alone.
    Current().message = nullptr;
    if (NativeWindow* window = message->Window())
        window->Close(true); // the window deletes its content
    else
        delete message;
}

void SetWorkingMessageText(int32_t number, const CountedString* insert) {
    if (WorkingMessage* message = Current().message)
        message->SetText(number, insert);
}

int16_t SetWorkingMessageProgress(int16_t result, int32_t count, bool add) {
    if (WorkingMessage* message = Current().message)
        message->SetCount(count, add);
    return result;
}

void RefreshWorkingMessage() {
    if (WorkingMessage* message = Current().message)
        message->Refresh();
}

VisualObject* WorkingMessageCancelTarget() {
    WorkingMessage* message = Current().message;
    return message != nullptr ? message->CancelButton() : nullptr;
}

// Unlike WorkingMessageCancelTarget this asks for a window too, since a button without one cannot
// be clicked.
VisualObject* FrontWorkingMessageCancelTarget() {
    WorkingMessage* message = Current().message;
    if (message == nullptr || message->Window() == nullptr)
        return nullptr;
    return message->CancelButton();
}

// Answers false unless target is the open message's own button, which also makes the cast at the
// end valid: the constructor stores only a TextButtonControl there.
bool ClickOnWorkingMessageButton(VisualObject* target, POINT point) {
    WorkingMessage* message = Current().message;
    if (message == nullptr || target == nullptr || target != message->CancelButton() ||
        message->Window() == nullptr || message->Window()->m_window == nullptr)
        return false;
    HWND main = ProgramMainWindow();
    // The point arrives relative to the main window's client area and the button is placed in that
    // of the message, so it is converted before the test.
    if (main != nullptr)
        MapWindowPoints(main, message->Window()->m_window, &point, 1);
    Point inside;
    inside.Set(static_cast<int16_t>(point.x), static_cast<int16_t>(point.y));
    return static_cast<TextButtonControl*>(target)->ShowsPoint(inside);
}
