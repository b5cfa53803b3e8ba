// The working message: the small window that long operations show while
// they run, with a text, an animated busy sign, an optional running count
// and an optional cancel button that the pump of long operations watches.
//
// One is open at a time. It is a container of window kind 800 in a tool
// window without system menu (frame type 6) inside the main window, with
// the text field 900, the cancel button 901 and the count field 902. The
// busy sign is a square of four quarters, two on one diagonal filled in the
// first sign colour; RefreshWorkingMessage (called by the polls of long
// operations) moves it to the other diagonal when at least 50 ticks passed
// since it last did. The count shows right-aligned in 9 characters, blank
// while it is 0.
//
// Without a main window (tools and tests that run long operations without
// the shell) the working message keeps its text and count but shows no
// window.
//
// Geometry, in pixels: the window starts from the rectangle 0, 0, 472, 100
// (the system leaves it open; this one holds the button at x 366 to 446
// beside the text of a narrow message and below the text of a wide one),
// inset by 6; a wide message is 35 pixels taller. It is centred across the
// main window's client area, 60 from its top or 20 above its bottom. The
// count stands where the button does (x 366) unless the message has both;
// then it stands to the button's left (x 280), and a narrow text ends
// before it.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "platform/gui/gui_types.h"
#include "windows/container_object.h"

class NativeWindow;

constexpr int32_t WorkingMessageWindowKind = 800;
constexpr int16_t WorkingMessageTextField = 900;
constexpr int16_t WorkingMessageCancelButton = 901;
constexpr int16_t WorkingMessageCountField = 902;
// The title of the cancel button.
constexpr int32_t TextWorkingMessageCancel = 710;
// Ticks between two changes of the busy sign.
constexpr int32_t BusySignTicks = 50;
// Characters of the count.
constexpr int32_t CountCharacters = 9;

// The chosen starting rectangle and the fixed places of its parts.
constexpr Rect WorkingMessageBaseRect{0, 0, 472, 100};
constexpr int16_t WorkingMessageInset = 6, WorkingMessageWideGrowth = 35;
constexpr int16_t WorkingMessageTopAtTop = 60, WorkingMessageBottomGap = 20;
constexpr Rect BusySignSquare{10, 9, 26, 23};
constexpr int16_t BusySignSplitX = 18, BusySignSplitY = 16;
constexpr int16_t WorkingTextLeft = 36, WorkingTextTop = 9, WorkingTextBottom = 51, WorkingTextRight = 354;
constexpr int16_t WorkingTextNarrowExtra = 6, WorkingTextWideExtra = 86;
constexpr int16_t WorkingButtonLeft = 366, WorkingButtonWidth = 80, WorkingButtonHeight = 24;
constexpr int16_t WorkingCountWidth = 80, WorkingCountHeight = 21;

class WorkingMessage : public ContainerObject {
public:
    ZERVA_ALLOCATED_CLASS

    WorkingMessage(bool narrow, bool atTop, bool withCancel, bool withCount);
    ~WorkingMessage() override;

    // Paints the children and the busy sign, and marks the message shown.
    void RepaintArea(Rect area) override;
    // Every window message is ignored.
    void HandleMessage(WindowMessageAction&, ActionResult&) override {}
    void OnOwnWindowClosed(NativeWindow* window) override;

    void SetText(int32_t textNumber, const CountedString* insert);
    void SetCount(int32_t value, bool add);
    // Moves the busy sign when its time has come; true when it moved.
    bool Refresh();

    NativeWindow* Window() const { return m_window; }
    VisualObject* CancelButton() const { return m_cancelButton; }
    VisualObject* TextField() const { return FindChild(WorkingMessageTextField, false); }
    VisualObject* CountField() const { return FindChild(WorkingMessageCountField, false); }
    bool Shown() const { return m_shown != 0; }
    uint8_t SignPhase() const { return m_signPhase; }
    int32_t LastFlip() const { return m_lastFlip; }

    // Opens the window inside the main window (none without one).
    void Open(NativeWindow* owner);

    // What callers read back.
    bool narrow;
    bool atTop;
    bool withCancel;
    bool withCount;
    int32_t number = 0; // the text number shown
    int32_t count = 0;  // the running count

private:
    void PaintSign();
    void UpdateNow();

    NativeWindow* m_window = nullptr;
    uint8_t m_shown = 0;
    int32_t m_lastFlip = 0;
    uint8_t m_signPhase = 0;
    ColourValue m_signColours[2] = {0, 0xFFFFFF};
    uint8_t m_plainSign = 0;
    int16_t m_countLeft = 0;
    int16_t m_countTop = 0;
};

// Opens a working message (closing any open one first) and answers it, or
// null when it cannot be made.
WorkingMessage* ShowWorkingMessage(NativeWindow* owner, bool narrow, bool atTop, bool withCancel,
                                   bool withCount, int32_t number, const CountedString* insert);
// With show, opens a working message with the text (narrow, at top, with a
// count, no cancel button); without, refreshes the open one.
void ShowOrRefreshWorkingMessage(const CountedString& text, bool show);
bool IsWorkingMessageShown();
// The open working message, or null.
WorkingMessage* CurrentWorkingMessage();
void CloseWorkingMessage();
void SetWorkingMessageText(int32_t number, const CountedString* insert);
// Sets the count (or adds to it, with add) and answers result unchanged, so
// that callers can pass a result through; nothing happens while no working
// message is shown.
int16_t SetWorkingMessageProgress(int16_t result, int32_t count, bool add);
void RefreshWorkingMessage();
// The cancel button of the open working message, or null.
VisualObject* WorkingMessageCancelTarget();
// The main loop's hooks: the cancel target while the working message is
// open, and whether a point of the main window's client area lies on it.
VisualObject* FrontWorkingMessageCancelTarget();
bool ClickOnWorkingMessageButton(VisualObject* target, platform::POINT point);
// The count as shown: right-aligned in 9 characters, blank for 0, the last
// 9 digits of a longer number.
void FormatWorkingCount(int32_t count, CountedString& out);
