// The program's own text button: push buttons, check boxes, radio buttons
// and a few special faces, chosen by a style code, all drawn by the
// program (fields/button_drawing.h) rather than by system controls.
//
// The styles: 0 push button, 1 default push button, 2 check box, 3 radio
// button, 4 plain press area (drawn only as its inverted press), 5 frame
// with a title, 6 face that can stay checked (an icon by the field ident),
// 7 drop button, 8 toggle triangle. Painting goes through Draw with a mode
// saying what changed (0 all, 1 pressed, 2 checked, 3 focus, 4 the toggle's
// picture between closed and open, 5 the default mark); a deferred Draw
// only invalidates. Radio groups are not stored: they are the runs of
// neighbouring radio buttons of the parent, each started by a button with
// the group-start flag, found again whenever needed. A press shows the
// pressed face only as a flash: the pressed flag is cleared by the window's
// next paint, which draws the released face.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "shell/native_windows/visual_object.h"

class ContainerObject;
class DrawingPort;
class EventObject;

constexpr int16_t ObjectKindButton = 1026;
// Style codes.
constexpr int16_t TextButtonPush = 0;
constexpr int16_t TextButtonDefault = 1;
constexpr int16_t TextButtonOldLook = 1; // the working message's push button in the classic look
constexpr int16_t TextButtonCheckBox = 2;
constexpr int16_t TextButtonRadio = 3;
constexpr int16_t TextButtonPressArea = 4;
constexpr int16_t TextButtonCovering = 4; // draws nothing but its press
constexpr int16_t TextButtonOther = 4;    // a template button of another kind without an icon
constexpr int16_t TextButtonGroupBox = 5;
constexpr int16_t TextButtonIcon = 6;
constexpr int16_t TextButtonDrop = 7;
constexpr int16_t TextButtonToggle = 8;
constexpr int16_t TextButtonStyle80 = 8; // the template button of style 0x80

// Drawing modes of TextButtonControl::Draw.
constexpr int16_t ButtonDrawAll = 0;
constexpr int16_t ButtonDrawPressed = 1;
constexpr int16_t ButtonDrawChecked = 2;
constexpr int16_t ButtonDrawFocus = 3;
constexpr int16_t ButtonDrawBetween = 4;
constexpr int16_t ButtonDrawDefaultMark = 5;

// The ticks the toggle shows its picture between closed and open.
constexpr uint32_t ToggleBetweenTicks = 5;

// The text is split at each "//": the count of parts and the widest part's
// pixel width in the font.
void MeasureTextLines(DrawingPort& port, const CountedString& text, int16_t& lineCount, int16_t& widest,
                      const FontSpec& font, uint8_t style);

// The run of neighbouring radio buttons (those the test takes) that holds
// the button: back to the one with the group-start flag, on to the one
// before the next such.
template <class Button>
void FindRadioGroup(const Button* button, bool (*isRadio)(VisualObject*), VisualObject*& first,
                    VisualObject*& last) {
    first = last = const_cast<Button*>(button);
    while (!static_cast<Button*>(first)->IsGroupStart() && isRadio(first->m_previousSibling))
        first = first->m_previousSibling;
    while (isRadio(last->m_nextSibling) && !static_cast<Button*>(last->m_nextSibling)->IsGroupStart())
        last = last->m_nextSibling;
}

// The field ident of the checked button of the group first..last; 0 when
// none is checked.
template <class Button> int32_t CheckedIdentInRadioGroup(VisualObject* first, VisualObject* last) {
    for (VisualObject* other = first; other != nullptr; other = other->m_nextSibling) {
        if (static_cast<Button*>(other)->IsChecked())
            return other->m_fieldId;
        if (other == last)
            break;
    }
    return 0;
}

// The button's place in its group counted from 0 at the group's first.
int32_t PlaceInRadioGroup(const VisualObject* button, VisualObject* first);

// The next button after the given one in the radio group first..last, going
// round, that accepts the focus event; null when the walk comes back to the
// button it started from (no other button takes the focus, and it stays).
VisualObject* NextRadioTakingFocus(VisualObject* from, VisualObject* first, VisualObject* last,
                                   bool backwards);

class TextButtonControl : public VisualObject {
public:
    ZERVA_ALLOCATED_CLASS

    TextButtonControl(int16_t style, int16_t identifier, ContainerObject* container, Rect rect);
    ~TextButtonControl() override;

    void SetText(const CountedString& text, bool redraw) override;
    void GetText(CountedString& out) const override;
    void OnTextChanged(bool redraw) override;
    void GetMinimumSize(int16_t& width, int16_t& height) override;
    void GetMaximumSize(int16_t& width, int16_t& height) override;
    // The control's face, drawn where the piece puts it.
    void PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) override;
    void OnFocusGained(bool quiet) override;
    void OnFocusLost(bool quiet) override;
    void HandleEvent(PendingAction& action, ActionResult& result) override;
    VisualObject* FindKeyTarget(uint32_t key) override;
    void TrackMouse(int16_t phase, Point point, int32_t horizontal, int32_t vertical, uint32_t keys,
                    bool doubleClick, ActionResult& result) override;
    void ApplyEnabled() override;
    void UpdateScrollFlags() override;
    bool IsPressedOrChecked() const override { return m_pressed || m_checked; }

    // Paints the control: every visible piece, or the one given; with
    // defer (or deferIfPending while a repaint is pending) it is
    // invalidated instead.
    void Draw(const Rect* piece, int16_t mode, bool deferIfPending, bool defer);

    // Checked: a radio button that becomes checked unchecks the rest of
    // its group; the toggle shows its picture between closed and open for
    // a moment first.
    void SetChecked(bool checked);
    bool IsChecked() const { return m_checked; }
    void SetCheckedValue(int32_t value);
    int32_t GetCheckedValue() const;
    // A flash of the pressed face: drawn pressed, then released.
    void SetPressed(bool pressed) override;
    bool IsPressed() const { return m_pressed; }
    // Raises the button's click at once.
    void RaiseClick(int16_t detail, uint32_t key) override;
    // The click into the result slot: for a click (sub type 2) of the
    // container's default button an event 28, of its cancel button an event
    // 29, both re-typed 16; otherwise a field event of the sub type.
    void RaiseClickInto(int16_t subType, uint32_t value, ActionResult& result);

    // The run of radio buttons this one belongs to (itself alone for other
    // styles).
    void GetRadioGroup(VisualObject*& first, VisualObject*& last) const;
    // The accelerator from the text: the character after the first "&"
    // that is not the last, upper-cased, and its position (0 for none).
    void UpdateAccelerator();
    uint8_t Accelerator() const { return m_accelerator; }
    int16_t AcceleratorPosition() const { return m_acceleratorPosition; }

    int16_t Style() const { return m_style; }
    // The title left-aligned instead of centred: it starts at the face's
    // left edge.
    void SetLeftAligned(bool on) { m_leftAligned = on; }
    bool IsLeftAligned() const { return m_leftAligned; }
    void SetGroupStart(bool on) { m_groupStart = on; }
    bool IsGroupStart() const { return m_groupStart; }
    void SetAccelerators(bool on) {
        m_accelerators = on;
        UpdateAccelerator();
    }
    void SetDoubleClickEvents(bool on) { m_doubleClickEvents = on; }
    void SetNoPressFeedback(bool on) { m_noPressFeedback = on; }
    bool HasNoPressFeedback() const { return m_noPressFeedback; }
    void SetStaysChecked(bool on) { m_staysChecked = on; }
    void SetImmediate(bool on) { m_immediate = on; }
    void SetLineCount(int16_t lines) { m_lineCount = lines < 1 ? 1 : lines; }
    int16_t LineCount() const { return m_lineCount; }
    bool RedrawsOnEnable() const { return m_redrawOnEnable; }
    void SetRedrawOnEnable(bool on) { m_redrawOnEnable = on; }
    bool IsTrackingPressed() const { return m_trackingPressed; }
    // Whether a point (client coordinates of its window) lies on one of the
    // control's visible pieces.
    bool ShowsPoint(Point point) const;
    // The style the face is drawn in: in the 3-D look a push button is the
    // default one exactly when its container shows it as default.
    int16_t EffectiveStyle() const;

    // The toggle's timer: the picture between closed and open is replaced
    // by the checked one.
    void EndToggleBetween();

private:
    // What a deferred Draw of the mode invalidates (window coordinates):
    // a check box's or radio button's square for modes 1 and 2, its label
    // area for mode 3; a push face grown by its style for mode 3; else the
    // control.
    Rect DeferredArea(int16_t mode) const;
    void DrawFace(DrawingPort& port, Rect piece, int16_t mode);
    void DrawPushFace(DrawingPort& port, Rect piece, int16_t style, bool dimmed);
    void DrawMarkFace(DrawingPort& port, Rect piece, int16_t mode, bool dimmed);
    void DrawFrameFace(DrawingPort& port, Rect piece);
    void DrawToggleFace(DrawingPort& port, Rect piece, int16_t mode, bool dimmed);
    void DrawLabelAt(DrawingPort& port, Rect area, const CountedString& label, int16_t lines, bool dimmed,
                     bool single);
    bool HandleKey(EventObject& event, ActionResult& result);
    void HandleSimulatedClick(EventObject& event, ActionResult& result);
    // Up or Down in a radio group: the next button of the group that
    // accepts the focus becomes checked, takes the focus and raises the
    // click; none when the walk comes back to this one.
    void MoveInRadioGroup(bool backwards, uint32_t key, ActionResult& result);
    void HandDefaultMark(bool gained);
    bool ShowsFocus() const;
    ColourValue TextColour() const;

    int16_t m_style;
    String255 m_title;
    bool m_takesFocus = true;
    bool m_redrawOnEnable = false;
    bool m_noPressFeedback = false;
    bool m_groupStart = false;
    bool m_doubleClickEvents = false;
    bool m_accelerators = false;
    bool m_secondLook = true;
    bool m_staysChecked = false;
    int16_t m_fieldIdentCopy = 0;
    int16_t m_lineCount = 1;
    bool m_checked = false;
    bool m_pressed = false;
    uint8_t m_accelerator = 0;
    int16_t m_acceleratorPosition = 0;
    bool m_trackingPressed = false;
    bool m_immediate = false;
    bool m_leftAligned = false;
    // The mode a paint now draws in (Draw sets it around the paint).
    int16_t m_drawMode = ButtonDrawAll;
    // A Draw paints now; a flash waits for the window's next paint.
    bool m_paintingNow = false;
    bool m_flashPending = false;
    // The toggle's timer is running.
    bool m_betweenShown = false;
};
