// The own-drawn button with an icon: a push button, default push button,
// check box or radio button by its mode, with an image from the icon store
// and a text of one or more lines with a mnemonic character.
//
// The icon store gives four images of the icon: normal, checked, pressed,
// and checked and pressed; the button draws the one its state asks for,
// falling back on the normal one. In the 3-D look the standard check-box
// and radio-button images (icon ids 200 to 203, drawn as 206 to 209) are
// never greyed: a disabled button takes its pressed image, or, checked, the
// image of icon 211 of the same place, and on a button-face background the
// check-mark strip stands for them. A checked check box with a face is
// unchecked the moment it is pressed (pending uncheck) and checked again
// when the mouse is released outside it. Radio groups are the runs of
// neighbouring radio-button controls started by a group-start button.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "shell/native_windows/visual_object.h"

class ContainerObject;
class OffscreenBitmap;

// Modes (check box and radio button with the window objects'; the toolbar
// button's 4 acts as a push button).
constexpr int16_t ButtonModePush = 0;
constexpr int16_t ButtonModeDefault = 1;
constexpr int16_t ButtonModeToolbar = 4;
// Justifications.
constexpr int16_t ButtonJustifyLeft = 0;
constexpr int16_t ButtonJustifyRight = 1;
constexpr int16_t ButtonJustifyCentre = 2;
// The standard check images, and the icon whose images stand for them
// disabled and checked.
constexpr int32_t FirstStandardCheckImage = 200;
constexpr int32_t LastStandardCheckImage = 203;
constexpr int32_t FirstThreeDCheckImage = 206;
constexpr int32_t LastThreeDCheckImage = 209;
constexpr int32_t DisabledCheckedImages = 211;

// Image slots.
enum class ButtonImage : int16_t { Normal = 0, Checked = 1, Pressed = 2, CheckedPressed = 3 };

// What a button draws for its icon: which image of which icon, greyed or
// not, or the check-mark strip.
struct ButtonImageChoice {
    int32_t icon;      // the mapped id, or DisabledCheckedImages
    ButtonImage image; // the slot of that icon's images
    bool greyed;
    bool fromStrip;
};

// The icon id drawn for an id: in the 3-D look 200 to 203 become 206 to 209.
int32_t MapIconId(int32_t iconId, bool threeDLook);
bool IsStandardCheckImage(int32_t mappedId);
// The image for a state. present tells which of the four images exist;
// faceBackground that the button's colours are both the button face.
ButtonImageChoice ChooseButtonImage(int32_t mappedId, bool threeDLook, bool checked, bool pressed,
                                    bool disabledGreyed, const bool present[4], bool faceBackground);

class ButtonControl : public VisualObject {
public:
    ZERVA_ALLOCATED_CLASS

    ButtonControl(int16_t mode, int32_t option, int32_t iconId, int16_t identifier,
                  ContainerObject* container, Rect rect);
    ~ButtonControl() override;

    void SetText(const CountedString& text, bool redraw) override;
    void GetText(CountedString& out) const override;
    void OnTextChanged(bool redraw) override;
    void SetFont(const FontSpec& font, uint8_t style) override;
    void GetMinimumSize(int16_t& width, int16_t& height) override;
    void GetMaximumSize(int16_t& width, int16_t& height) override;
    void AdjustRequestedRect(Rect, Rect, bool& handled) override;
    void PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) override;
    void OnFocusGained(bool quiet) override;
    void OnFocusLost(bool quiet) override;
    void HandleEvent(PendingAction& action, ActionResult& result) override;
    VisualObject* FindKeyTarget(uint32_t key) override;
    void TrackMouse(int16_t phase, Point point, int32_t horizontal, int32_t vertical, uint32_t keys,
                    bool doubleClick, ActionResult& result) override;
    void ApplyEnabled() override;
    void UpdateScrollFlags() override;
    int16_t ButtonMode() const override { return m_mode; }
    bool IsPressedOrChecked() const override { return m_pressed || m_checked; }

    void SetIcon(int32_t iconId, bool redraw);
    int32_t IconId() const { return m_iconId; }
    void Relayout();
    Rect TextRect() const { return m_textRect; }
    Rect IconRect() const { return m_iconRect; }
    void SetChecked(bool checked);
    bool IsChecked() const { return m_checked; }
    int32_t CheckedIdentInGroup() const;
    void SetCheckedFromValue(int32_t value);
    void SetPressed(bool pressed) override;
    bool IsPressed() const { return m_pressed; }
    bool IsPendingUncheck() const { return m_pendingUncheck; }
    void GetRadioGroup(VisualObject*& first, VisualObject*& last) const;
    // The result of a click (type 2) of the default button is an event 28,
    // of the cancel button 29, both re-typed 16; otherwise a field event of
    // the type.
    void PostButtonEvent(int16_t type, uint32_t key, ActionResult& result);
    void RaiseClick(int16_t detail, uint32_t key) override;
    void EnableMnemonic(bool on);
    uint8_t Mnemonic() const { return m_mnemonic; }
    void SetGroupStart(bool on) { m_groupStart = on; }
    bool IsGroupStart() const { return m_groupStart; }
    void SetTakesFocus(bool on) { m_takesFocus = on; }
    void SetDrawGreyed(bool on) { m_drawGreyed = on; }
    // Whether the caption is drawn beside the icon (Relayout lays it out).
    void SetTextShown(bool on) { m_textShown = on; }
    bool DrawsGreyed() const { return m_drawGreyed; }
    void SetDoubleClickEvents(bool on) { m_doubleClickEvents = on; }
    void SetFace(bool on) { m_face = on; }
    void SetJustification(int16_t justification);
    // The images of the icon now held (null where absent).
    OffscreenBitmap* Image(ButtonImage slot) const { return m_images[static_cast<int>(slot)]; }
    // The choice Draw makes for the present state.
    ButtonImageChoice CurrentImageChoice() const;

private:
    void LoadIconImages();
    void ReleaseIconImages();
    void FindMnemonic();
    void Draw(int16_t reason);
    void DrawFace(DrawingPort& port, Rect piece);
    void GetFaceColours(bool pressed, ColourValue& highlight, ColourValue& face, ColourValue& shadow,
                        ColourValue& darkFrame) const;
    bool IsShownDefault() const;
    void HandDefaultFrame(bool gained);
    bool HandleKey(uint32_t code, ActionResult& result);
    void MoveInRadioGroup(bool backwards, uint32_t key, ActionResult& result);

    int16_t m_mode;
    bool m_takesFocus = false;
    bool m_drawGreyed = false;
    bool m_groupStart = false;
    bool m_doubleClickEvents = false;
    bool m_mnemonics = false;
    bool m_textShown = true;
    bool m_face = true;
    int16_t m_justification = ButtonJustifyCentre;
    bool m_pendingUncheck = false;
    bool m_standardColours = true;
    int16_t m_buttonKind = 0;
    bool m_checked = false;
    bool m_pressed = false;
    OffscreenBitmap* m_images[4] = {};
    Rect m_textRect{0, 0, 0, 0};
    Rect m_iconRect{0, 0, 0, 0};
    int32_t m_iconId = 0;
    int32_t m_option = 0;
    uint8_t m_mnemonic = 0;
    int16_t m_mnemonicPosition = 0;
    String255 m_text;
};
