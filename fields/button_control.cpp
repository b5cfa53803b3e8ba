/*
 * Lets one control act as push button, check box or radio button, chosen by m_mode, and covers its
 * layout, painting, focus, keys and mouse. Input changes m_checked and m_pressed, redraws, and
 * then leaves a follow-up action in the ActionResult for the caller to run. A radio group has no
 * object of its own: it is a run of siblings, looked up afresh each time it is needed. The icon
 * images are borrowed from the icon store, so they must be given back before the icon number
 * changes. Relayout works out the text and icon rectangles that DrawFace later uses.
 */
#include "fields/button_control.h"

#include <algorithm>

#include "core/host/action_result.h"
#include "core/host/debugger_services.h"
#include "core/host/screen_values.h"
#include "core/memory/scoped_value.h"
#include "core/text/key_code.h"
#include "fields/button_drawing.h"
#include "fields/field_links.h"
#include "fields/text_button_control.h"
#include "platform/draw/device_context.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/text.h"
#include "shell/drawing/device_state.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_tools.h"
#include "shell/drawing/font_cache.h"
#include "shell/drawing/icon_store.h"
#include "shell/drawing/three_d.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/painting.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_message_action.h"
#include "windows/container_object.h"
#include "windows/navigation.h"

using namespace platform;

namespace {

constexpr ColourValue SystemFace = 0xFF00000F;
constexpr ColourValue SystemHighlight = 0xFF000014;
constexpr ColourValue SystemShadow = 0xFF000010;
constexpr ColourValue SystemDarkShadow = 0xFF000015;
constexpr ColourValue ClassicFace = 0xC0C0C0;
constexpr int16_t MaximumButtonSize = 15000;

bool CaptureOn() {
    return DebuggerServices().textCaptureOn();
}

bool IsPushMode(int16_t mode) {
    return mode == ButtonModePush || mode == ButtonModeDefault || mode == ButtonModeToolbar;
}

// The kind code is tested before the cast, so null and objects of other kinds both give null.
ButtonControl* AsButton(VisualObject* object) {
    return object != nullptr && object->m_kindCode == ObjectKindButtonControl
               ? static_cast<ButtonControl*>(object)
               : nullptr;
}

// FindRadioGroup gets this test to decide which siblings belong to a group. The loops over a group
// cast its members to ButtonControl and depend on it.
bool IsRadioControl(VisualObject* object) {
    ButtonControl* button = AsButton(object);
    return button != nullptr && button->ButtonMode() == ButtonModeRadio;
}

int16_t LayoutKind(int16_t mode) {
    return mode == ButtonModeCheck ? ButtonCheck : mode == ButtonModeRadio ? ButtonRadio : ButtonPush;
}

uint8_t UpperCase(uint8_t c) {
    // Bytes outside a to z stay unchanged, so an accented mnemonic has to match in the same case.
    return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

} // namespace

int32_t MapIconId(int32_t iconId, bool threeDLook) {
    // The two ranges run in parallel, so one fixed distance carries a standard image to its 3-D
    // counterpart: the first to the first, the third to the third. Other numbers pass through.
    if (threeDLook && iconId >= FirstStandardCheckImage && iconId <= LastStandardCheckImage)
        return iconId + (FirstThreeDCheckImage - FirstStandardCheckImage);
    return iconId;
}

bool IsStandardCheckImage(int32_t mappedId) {
    // Both ranges count because the number has already been mapped: in the 3-D look a standard
    // image arrives here with its 3-D number.
    return (mappedId >= FirstStandardCheckImage && mappedId <= LastStandardCheckImage) ||
           (mappedId >= FirstThreeDCheckImage && mappedId <= LastThreeDCheckImage);
}

ButtonImageChoice ChooseButtonImage(int32_t mappedId, bool threeDLook, bool checked, bool pressed,
                                    bool disabledGreyed, const bool present[4], bool faceBackground) {
    auto have = [&](ButtonImage slot) { return present[static_cast<int>(slot)]; };
    // An image that is missing falls back to Normal, not to the nearest state. A button that is
    // checked and pressed but has no CheckedPressed image shows Normal, even if it has a Checked
    // one.
    ButtonImage slot = ButtonImage::Normal;
    if (checked && pressed && have(ButtonImage::CheckedPressed))
        slot = ButtonImage::CheckedPressed;
    else if (checked && !pressed && have(ButtonImage::Checked))
        slot = ButtonImage::Checked;
    else if (!checked && pressed && have(ButtonImage::Pressed))
        slot = ButtonImage::Pressed;
    ButtonImageChoice choice{mappedId, slot, disabledGreyed, false};
    if (!threeDLook || !IsStandardCheckImage(mappedId))
        return choice;
    // The standard images are never greyed in the 3-D look.
    choice.greyed = false;
    if (disabledGreyed && !checked && have(ButtonImage::Pressed)) {
        choice.image = ButtonImage::Pressed;
    } else if (disabledGreyed && checked && mappedId >= FirstThreeDCheckImage) {
        // One replacement icon serves the checked images of the whole 3-D range, and the distance
        // from the start of the range picks its slot: the third icon of the range takes slot 2.
        choice.icon = DisabledCheckedImages;
        choice.image = static_cast<ButtonImage>(mappedId - FirstThreeDCheckImage);
    }
    // The strip is used just for standard images in the 3-D look, and then when the background has
    // the system face colour; on other backgrounds the icon's own image is drawn.
    choice.fromStrip = faceBackground;
    return choice;
}

ButtonControl::ButtonControl(int16_t mode, int32_t option, int32_t iconId, int16_t identifier,
                             ContainerObject* container, Rect rect)
    : m_mode(mode), m_iconId(iconId), m_option(option) {
    m_kindCode = ObjectKindButtonControl;
    m_fieldId = identifier;
    SetRect(rect);
    FontSpec font{};
    ScreenValues().defaultFontSpec(font);
    m_port.SetFont(font, 0);
    m_framed = ThreeDLook() ? 0 : 1;
    if (container != nullptr)
        container->LinkChild(this, nullptr);
    if (iconId != 0 && iconId != -1)
        LoadIconImages();
    // The layout comes last because it measures with the font, the rectangle and the first image
    // set above.
    Relayout();
}

ButtonControl::~ButtonControl() {
    ReleaseIconImages();
}

void ButtonControl::LoadIconImages() {
    IconStore* store = TheIconStore();
    // Both 0 and -1 mean that there is no icon; the slots then stay as they are, so callers
    // release the old images first.
    if (store == nullptr || m_iconId == 0 || m_iconId == -1)
        return;
    HWND window = m_nativeWindow != nullptr ? m_nativeWindow->m_window : nullptr;
    store->GetImages(window, MapIconId(m_iconId, ThreeDLook()), m_images);
}

// Gives the icon back once however many slots are filled, matching the single GetImages call. The
// number is worked out again from m_iconId and the present look, so both must still be what they
// were when the images were loaded. Clearing the slots makes a second call harmless.
void ButtonControl::ReleaseIconImages() {
    bool held = std::any_of(std::begin(m_images), std::end(m_images), [](OffscreenBitmap* i) { return i; });
    if (held)
        if (IconStore* store = TheIconStore())
            store->ReleaseIcon(MapIconId(m_iconId, ThreeDLook()));
    std::fill(std::begin(m_images), std::end(m_images), nullptr);
}

void ButtonControl::SetIcon(int32_t iconId, bool redraw) {
    bool threeD = ThreeDLook();
    // The mapped numbers are compared, so two numbers that lead to the same picture change
    // nothing, and m_iconId then keeps its old value.
    if (MapIconId(iconId, threeD) == MapIconId(m_iconId, threeD))
        return;
    // The order matters: the release needs the old number, the load the new one, and the layout
    // the new first image.
    ReleaseIconImages();
    m_iconId = iconId;
    LoadIconImages();
    Relayout();
    if (redraw)
        Invalidate(true, false);
}

void ButtonControl::Relayout() {
    bool showText = m_textShown && !m_text.IsEmpty();
    int32_t icon = m_iconId == 0 || m_iconId == -1 ? NoIcon : MapIconId(m_iconId, ThreeDLook());
    // The text and icon rectangles come out relative to the button's corner; DrawFace shifts them
    // to the place where it paints.
    ButtonLayout(m_port, m_images[0], icon, m_face, m_text, m_rect, m_textRect, m_iconRect, m_port.m_font,
                 m_port.m_style, m_justification, LayoutKind(m_mode), showText);
}

void ButtonControl::SetJustification(int16_t justification) {
    m_justification = justification == 3 ? ButtonJustifyLeft : justification;
    Relayout();
}

void ButtonControl::SetText(const CountedString& text, bool redraw) {
    m_text.Copy(text);
    OnTextChanged(redraw);
}

void ButtonControl::GetText(CountedString& out) const {
    out.Copy(m_text);
}

void ButtonControl::OnTextChanged(bool redraw) {
    if (redraw) {
        Invalidate(true, false);
        // A check box or radio button can change its extent with its text. It is invalidated once
        // with the old rectangles and once with the new, so that nothing of a longer old text is
        // left on the screen.
        if (m_mode == ButtonModeCheck || m_mode == ButtonModeRadio) {
            RecalculateRects();
            Invalidate(true, false);
        }
    }
    FindMnemonic();
}

void ButtonControl::SetFont(const FontSpec& font, uint8_t style) {
    // The comparison has to come before the base call, which takes over the new font and would
    // hide the difference.
    bool changed = FontSpec::Differs(font, m_port.m_font) || style != m_port.m_style;
    VisualObject::SetFont(font, style);
    if (changed) {
        Relayout();
        Invalidate(true, false);
    }
}

void ButtonControl::GetMinimumSize(int16_t& width, int16_t& height) {
    VisualObject::GetMinimumSize(width, height);
    if (!m_noBarMinimum)
        width = height = 4;
}

void ButtonControl::GetMaximumSize(int16_t& width, int16_t& height) {
    width = height = MaximumButtonSize;
}

void ButtonControl::AdjustRequestedRect(Rect, Rect, bool& handled) {
    Relayout();
    Invalidate(true, false);
    handled = true;
}

void ButtonControl::EnableMnemonic(bool on) {
    m_mnemonics = on;
    FindMnemonic();
}

void ButtonControl::FindMnemonic() {
    m_mnemonic = 0;
    m_mnemonicPosition = 0;
    if (!m_mnemonics)
        return;
    const uint8_t* bytes = m_text.Text();
    // The loop stops one byte short, so an ampersand at the very end has no letter and is ignored.
    // In "Save &As" the ampersand is at index 5, which gives the mnemonic A and the position 6.
    // The first ampersand decides.
    for (int16_t i = 0; i + 1 < m_text.Length(); ++i) {
        if (bytes[i] == '&') {
            m_mnemonic = UpperCase(bytes[i + 1]);
            m_mnemonicPosition = static_cast<int16_t>(i + 1);
            return;
        }
    }
}

// --- State ---

void ButtonControl::SetChecked(bool checked) {
    // Setting the state it already has draws nothing and leaves the group alone. No event is
    // raised here in any case; callers that need one post it themselves.
    if (m_checked == checked)
        return;
    m_checked = checked;
    if (m_realised)
        Draw(ButtonDrawChecked);
    if (checked && m_mode == ButtonModeRadio) {
        VisualObject *first = nullptr, *last = nullptr;
        GetRadioGroup(first, last);
        // The last member is compared after it has been handled, so it is cleared too. The calls
        // with false do not walk the group again, which keeps the recursion one level deep.
        for (VisualObject* other = first; other != nullptr; other = other->m_nextSibling) {
            if (other != this)
                static_cast<ButtonControl*>(other)->SetChecked(false);
            if (other == last)
                break;
        }
    }
}

int32_t ButtonControl::CheckedIdentInGroup() const {
    if (m_mode != ButtonModeRadio)
        return m_checked ? m_fieldId : 0;
    VisualObject *first = nullptr, *last = nullptr;
    GetRadioGroup(first, last);
    return CheckedIdentInRadioGroup<ButtonControl>(first, last);
}

void ButtonControl::SetCheckedFromValue(int32_t value) {
    // For a radio button the value is a place in the group: the value 2 checks the button whose
    // place is 2 and unchecks this one if its place differs. Neither the screen nor the other
    // members are touched, so each member has to be given the value.
    if (m_mode != ButtonModeRadio) {
        m_checked = value != 0;
        return;
    }
    VisualObject *first = nullptr, *last = nullptr;
    GetRadioGroup(first, last);
    m_checked = value == PlaceInRadioGroup(this, first);
}

void ButtonControl::SetPressed(bool pressed) {
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    Draw(ButtonDrawPressed);
    // A realised button is drawn down and at once up again, a short flash that leaves m_pressed
    // false. A following SetPressed(false) then returns at the first test. On a button not yet
    // realised the flag stays set until that call.
    if (pressed && m_realised) {
        m_pressed = false;
        Draw(ButtonDrawPressed);
    }
}

void ButtonControl::GetRadioGroup(VisualObject*& first, VisualObject*& last) const {
    // Without a radio group the button is its own first and last, so loops over the range still
    // run once and end.
    first = last = const_cast<ButtonControl*>(this);
    if (m_mode == ButtonModeRadio)
        FindRadioGroup(this, IsRadioControl, first, last);
}

void ButtonControl::PostButtonEvent(int16_t type, uint32_t key, ActionResult& result) {
    ContainerObject* container = AsContainer(m_parent);
    // A click on the container's default or cancel button becomes an answer instead of a field
    // event. A double click stays a field event even there. A button that is both answers as the
    // default one.
    if (type == FieldEventClick && container != nullptr &&
        (container->m_defaultButton == this || container->m_cancelButton == this)) {
        bool isDefault = container->m_defaultButton == this;
        result.Replace(EventObject::NewButtonAnswer(this, isDefault, key));
        return;
    }
    result.Replace(NewFieldEvent22WithValue(this, type, key));
}

void ButtonControl::RaiseClick(int16_t detail, uint32_t key) {
    ActionResult result;
    PostButtonEvent(detail, key, result);
    // The action is run here at once, as there is no caller to hand the result to.
    if (std::unique_ptr<PendingAction> action = result.Take())
        action->Run();
}

// --- Drawing ---

bool ButtonControl::IsShownDefault() const {
    // Without the 3-D look the mark is fixed by the mode. With it the mark moves with the focus,
    // through the container's m_focusedButton, which HandDefaultFrame keeps.
    if (!ThreeDLook())
        return m_mode == ButtonModeDefault;
    ContainerObject* container = AsContainer(m_parent);
    return IsPushMode(m_mode) && container != nullptr && container->m_focusedButton == this;
}

void ButtonControl::GetFaceColours(bool pressed, ColourValue& highlight, ColourValue& face,
                                   ColourValue& shadow, ColourValue& darkFrame) const {
    bool threeD = ThreeDLook();
    if (m_standardColours) {
        highlight = threeD ? SystemHighlight : pressed ? DarkGrey : White;
        face = threeD ? SystemFace : ClassicFace;
        shadow = threeD ? SystemShadow : DarkGrey;
    } else {
        face = m_port.m_foreColour;
        // A fore colour of 0 counts as not set, so a button whose colour is black gets the usual
        // face colour.
        if (face == 0 || face == DefaultColour)
            face = threeD ? SystemFace : ClassicFace;
        bool systemFrame = m_port.m_frameColour == SystemDarkShadow;
        if (threeD) {
            highlight = systemFrame ? SystemHighlight : White;
            shadow = systemFrame ? SystemShadow : HalveColour(face);
        } else {
            highlight = pressed ? HalveColour(face) : White;
            shadow = HalveColour(face);
        }
    }
    // DefaultColour is a signal here and not a colour to draw with: DrawFace puts the shadow in
    // its place.
    darkFrame = !threeD                                    ? shadow
                : m_port.m_frameColour == SystemDarkShadow ? SystemDarkShadow
                                                           : DefaultColour;
}

ButtonImageChoice ButtonControl::CurrentImageChoice() const {
    bool present[4];
    for (int i = 0; i < 4; ++i)
        present[i] = m_images[i] != nullptr;
    // A button without a face shows its parent behind the icon, so the parent's colours decide
    // whether the strip's background fits.
    const VisualObject& colours =
        m_face || m_parent == nullptr ? static_cast<const VisualObject&>(*this) : *m_parent;
    bool faceBackground =
        colours.m_port.m_foreColour == SystemFace && colours.m_port.m_backColour == SystemFace;
    return ChooseButtonImage(MapIconId(m_iconId, ThreeDLook()), ThreeDLook(), m_checked, m_pressed,
                             m_disabled && m_drawGreyed, present, faceBackground);
}

void ButtonControl::Draw(int16_t reason) {
    if (!m_realised)
        return;
    // Focus and default mark change the frame around the face, so they wait for the next paint.
    // The other reasons paint at once, which makes a press visible before the code goes on.
    if (reason == ButtonDrawDefaultMark || reason == ButtonDrawFocus) {
        Invalidate(true, false);
        return;
    }
    // The rectangle is wide enough to cover any button, whose largest size is 15000.
    PaintObjectNow(*this, Rect::Make(-16000, -16000, 16000, 16000));
}

void ButtonControl::PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) {
    if (frameOnly || m_nativeWindow == nullptr || m_nativeWindow->m_deviceState == nullptr) {
        VisualObject::PaintSelf(cursor, piece, frameOnly);
        return;
    }
    HDC dc = m_nativeWindow->m_deviceState->m_dc;
    if (dc == nullptr || CaptureOn())
        return;
    // The painting uses a port of its own on the window's context, with the button's colours and
    // font copied into it, so what DrawFace does to the port leaves m_port alone.
    DrawingPort port(dc);
    port.m_foreColour = m_port.m_foreColour;
    port.m_backColour = m_port.m_backColour;
    port.m_textColour = m_port.m_textColour;
    port.m_frameColour = m_port.m_frameColour;
    port.SetFont(m_port.m_font, m_port.m_style);
    DrawFace(port, piece);
}

void ButtonControl::DrawFace(DrawingPort& port, Rect piece) {
    bool threeD = ThreeDLook();
    // A checked button is drawn down like a pressed one, which is how a check box with a face
    // shows its state.
    bool pressed = m_pressed || m_checked;
    Rect face = piece;
    if (IsShownDefault()) {
        // In the 3-D look a pressed default button gets no frame, but the face is still inset by
        // one, so it keeps its size while it goes down and up.
        if (!(threeD && pressed)) {
            PenSpec pen{};
            pen.Set(1, 1, PenSolid);
            port.FrameRect(face, m_port.m_frameColour == DefaultColour ? Black : m_port.m_frameColour, pen,
                           0);
        }
        face.Inset(1, 1);
    }
    if (m_face) {
        ColourValue highlight, colour, shadow, dark;
        GetFaceColours(pressed, highlight, colour, shadow, dark);
        Rect inner = face;
        inner.right = static_cast<int16_t>(inner.right - 1);
        inner.bottom = static_cast<int16_t>(inner.bottom - 1);
        DrawButtonFace(port, inner, pressed, highlight, threeD ? SystemLightColour : shadow, colour,
                       dark == DefaultColour ? shadow : dark, false);
    }
    // The icon.
    ButtonImageChoice choice = CurrentImageChoice();
    Rect icon = m_iconRect;
    icon.Offset(piece.left, piece.top);
    if (choice.fromStrip && ScreenValues().standardBitmap() != nullptr) {
        // These icon numbers get the checked form of the mark even when m_checked is false.
        bool checkedForm =
            choice.icon == 201 || choice.icon == 203 || choice.icon == 207 || choice.icon == 209;
        DrawCheckMarkImage(port, m_mode == ButtonModeCheck, false, m_disabled && m_drawGreyed,
                           m_checked || checkedForm, m_pressed, Point{icon.left, icon.top});
    } else {
        OffscreenBitmap* image = m_images[static_cast<int>(choice.image)];
        OffscreenBitmap* other[4] = {};
        IconStore* store = TheIconStore();
        // The replacement images are borrowed for this one paint and released below once they are
        // drawn; they are not kept in m_images.
        if (choice.icon == DisabledCheckedImages && store != nullptr) {
            store->GetImages(m_nativeWindow->m_window, DisabledCheckedImages, other);
            image = other[static_cast<int>(choice.image)];
        }
        // The first image stands in for a missing one; with no images at all nothing is drawn.
        if (image == nullptr)
            image = m_images[0];
        if (image != nullptr)
            port.DrawOffscreen(image, icon, true, true, choice.greyed);
        if (choice.icon == DisabledCheckedImages && store != nullptr && other[0] != nullptr)
            store->ReleaseIcon(DisabledCheckedImages);
    }
    // The text lines, centred one below another.
    if (m_textShown && !m_text.IsEmpty()) {
        HDC dc = port.ContextDc();
        Rect text = m_textRect;
        text.Offset(piece.left, piece.top);
        String255 label;
        label.Copy(m_text);
        // The ampersand is taken out of the copy, and m_text keeps it for FindMnemonic.
        int16_t mnemonic = m_mnemonics ? StripAccelerator(label) : 0;
        bool dimmed = m_disabled && m_drawGreyed;
        int16_t lineHeight = port.LineHeight(port.m_font);
        const uint8_t* bytes = label.Text();
        int16_t length = label.Length(), start = 0, line = 0;
        // The loop runs one step past the last byte so that the end of the text closes the last
        // line. "Yes//No" breaks at index 3, giving a line of 3 bytes; the next starts at 5, and
        // index 7 ends it with 2 bytes.
        for (int16_t i = 0; i <= length; ++i) {
            bool split = i + 1 < length && bytes[i] == '/' && bytes[i + 1] == '/';
            if (!split && i < length)
                continue;
            Rect lineRect = Rect::Make(text.left, text.top + line * lineHeight, text.right,
                                       text.top + (line + 1) * lineHeight);
            // The mnemonic's position counts from 1 over the whole label and is made relative to
            // its line. With position 6 in "Yes//No" the second line, starting at 5, gets mark 1,
            // and the first gets 0, meaning none.
            int16_t mark = mnemonic > start && mnemonic <= i ? static_cast<int16_t>(mnemonic - start) : 0;
            int16_t count = static_cast<int16_t>(i - start);
            if (dimmed && !threeD) {
                int16_t width = port.TextWidth(bytes + start, count, port.m_font, port.m_style);
                port.DrawGreyedText(static_cast<int16_t>((lineRect.left + lineRect.right - width) / 2),
                                    lineRect.top, bytes + start, count, port.m_font, port.m_style,
                                    port.m_textColour);
            } else if (dc != nullptr) {
                HFONT font = TheFontCache().GetFont(port.m_font, port.m_style, dc);
                HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
                int mode = SetBkMode(dc, TRANSPARENT);
                ColourValue colour = port.m_textColour;
                ResolveSystemColour(colour);
                // GDI takes a plain RGB value, so the colour is resolved first and its top byte is
                // cut off.
                COLORREF previous = SetTextColor(dc, ResolveDefaultColour(colour) & 0xFFFFFF);
                DrawLabelText(dc, lineRect, bytes + start, count, mark, LabelCentred, dimmed,
                              port.m_foreColour);
                // The context belongs to the window and is used by others, so colour, mode and
                // font are put back after each line.
                SetTextColor(dc, previous);
                SetBkMode(dc, mode);
                if (old != nullptr)
                    SelectObject(dc, old);
            }
            ++line;
            start = static_cast<int16_t>(i + 2);
            // Together with the loop's own step this skips both slashes.
            ++i;
        }
    }
    if (m_focused && !CaptureOn()) {
        Rect focus = face;
        focus.Inset(4, 4);
        port.DrawFocusRect(focus, port.m_backColour);
    }
}

// --- Focus ---

void ButtonControl::HandDefaultFrame(bool gained) {
    if (!ThreeDLook() || !m_face || (m_mode != ButtonModePush && m_mode != ButtonModeDefault))
        return;
    ContainerObject* container = AsContainer(m_parent);
    if (container == nullptr)
        return;
    VisualObject* previous = container->m_focusedButton;
    VisualObject* next = container->m_defaultButton;
    if (gained) {
        // On losing the focus the frame goes back to the default button, unless another push
        // button of the same window has become the current field. Then nobody holds it for the
        // moment, so that the default button does not flash. This needs CurrentField() to name the
        // new field already.
        next = this;
    } else if (VisualObject* now = CurrentField();
               now != nullptr && now != this && now->m_nativeWindow == m_nativeWindow) {
        bool push =
            now->m_kindCode == ObjectKindButton
                ? static_cast<TextButtonControl*>(now)->Style() <= TextButtonDefault
                : now->m_kindCode == ObjectKindButtonControl && now->ButtonMode() <= ButtonModeDefault;
        if (push)
            next = nullptr;
    }
    if (previous == next)
        return;
    // Set before the repainting, because IsShownDefault reads it to decide who draws the frame.
    // Both the old and the new holder have to be repainted.
    container->m_focusedButton = next;
    for (VisualObject* changed : {previous, next})
        if (changed != nullptr)
            changed->Invalidate(true, false);
}

void ButtonControl::OnFocusGained(bool quiet) {
    // The frame moves even when quiet is set; quiet only suppresses the button's own focus redraw.
    HandDefaultFrame(true);
    m_focused = 1;
    if (!quiet)
        Draw(ButtonDrawFocus);
}

void ButtonControl::OnFocusLost(bool quiet) {
    HandDefaultFrame(false);
    m_focused = 0;
    if (!quiet)
        Draw(ButtonDrawFocus);
}

void ButtonControl::ApplyEnabled() {
    VisualObject::ApplyEnabled();
    if (m_drawGreyed && m_visible)
        Draw(ButtonDrawAll);
}

void ButtonControl::UpdateScrollFlags() {
    VisualObject::UpdateScrollFlags();
    // These flags replace what the base call has set. A button that takes no focus refuses keys
    // but can still be clicked; a disabled one refuses both.
    if (m_enterable) {
        m_noKeys = (!m_takesFocus || m_disabled) ? 1 : 0;
        m_noFocus = m_noKeys;
        m_noClick = m_disabled;
    }
    FindMnemonic();
}

VisualObject* ButtonControl::FindKeyTarget(uint32_t key) {
    KeyCode code{key};
    // Control together with Alt is refused because Windows reports AltGr that way, and typing a
    // special character must not press a button.
    if (!m_mnemonics || m_mnemonic == 0 || !code.IsCharacter() || !code.HasAlt() || code.HasControl())
        return nullptr;
    if (UpperCase(static_cast<uint8_t>(code.code & 0xFF)) != m_mnemonic || m_disabled || !m_enterable ||
        !IsShowing())
        return nullptr;
    return this;
}

// --- Keys and clicks from outside ---

void ButtonControl::HandleEvent(PendingAction& action, ActionResult& result) {
    auto* event = dynamic_cast<EventObject*>(&action);
    if (event == nullptr) {
        HandleObjectEvent(*this, action, result);
        return;
    }
    if (event->Type() == EventKey && HandleKey(event->Value2(), result))
        return;
    if (event->Type() == EventCommandCopy && m_mode == ButtonModeCheck) {
        // A check box copies the link of its field.
        CopyFieldLink(*this, true);
        result.SetHandled();
        return;
    }
    if (event->Type() == EventSimulatedClick) {
        VisualObject* target = event->Target();
        // A serial of 0 accepts the button as it is; any other must match, so that an event meant
        // for a different object is not taken here.
        if (target == this && (event->TargetSerial() == 0 || event->TargetSerial() == Serial())) {
            if (m_disabled)
                return;
            SetPressed(true);
            SetPressed(false);
            if (m_mode == ButtonModeCheck) {
                SetChecked(!m_checked);
            } else if (m_mode == ButtonModeRadio) {
                VisualObject *first = nullptr, *last = nullptr;
                GetRadioGroup(first, last);
                // The whole group is cleared first, so the new button is drawn checked when no
                // other one is. A radio button already checked keeps its state, yet its click is
                // still reported below.
                if (first != last && !m_checked)
                    for (VisualObject* other = first; other != nullptr; other = other->m_nextSibling) {
                        static_cast<ButtonControl*>(other)->SetChecked(false);
                        if (other == last)
                            break;
                    }
                SetChecked(true);
            }
            // The field event is made directly and not through PostButtonEvent, so a simulated
            // click on a default button is reported as a click and not as an answer.
            result.Replace(NewFieldEvent22(this, FieldEventClick));
            return;
        }
        // The event was meant for another object and is passed on while that one still lives; the
        // test against this keeps the button from calling itself.
        if (target != nullptr && target != this && event->TargetIsLive()) {
            target->HandleEvent(action, result);
            return;
        }
    }
    HandleObjectEvent(*this, action, result);
}

bool ButtonControl::HandleKey(uint32_t code, ActionResult& result) {
    KeyCode key{code};
    uint8_t character = static_cast<uint8_t>(code & 0xFF);
    bool space = key.IsCharacter() && character == ' ' && !key.HasAlt() && !key.HasControl();
    bool mnemonic = m_mnemonics && m_mnemonic != 0 && key.IsCharacter() && key.HasAlt() &&
                    !key.HasControl() && UpperCase(character) == m_mnemonic;
    if (space || mnemonic) {
        if (m_mode == ButtonModeCheck) {
            SetChecked(!m_checked);
            PostButtonEvent(FieldEventClick, code, result);
        } else if (m_mode == ButtonModeRadio) {
            // A radio button already checked swallows the key without an event, unlike a simulated
            // click, which is reported again.
            if (!m_checked) {
                SetChecked(true);
                PostButtonEvent(FieldEventClick, code, result);
            }
        } else {
            SetPressed(true);
            PostButtonEvent(FieldEventClick, code, result);
        }
        // Returning true ends HandleEvent, so the result must say that the key was used even if no
        // event came of it.
        if (!result.IsSet())
            result.SetHandled();
        return true;
    }
    if (m_mode == ButtonModeRadio && key.IsSpecial() &&
        (key.KeyNumber() == KeyUp || key.KeyNumber() == KeyDown)) {
        MoveInRadioGroup(key.KeyNumber() == KeyUp, code, result);
        if (!result.IsSet())
            result.SetHandled();
        return true;
    }
    if (m_nativeWindow != nullptr && (m_nativeWindow->GetKindWord() & 0xFFFF) == 405)
        return false;
    // In the 3-D look a plain character is sent to the window again with Alt added, so S on a
    // focused button works like Alt+S. The new key has Alt and fails this test, so it is not sent
    // round again.
    if (ThreeDLook() && key.IsCharacter() && !key.HasAlt() && !key.HasControl()) {
        KeyCode withAlt{};
        MakeCharacterKeyCode(withAlt, character, key.HasShift(), true, false);
        result.Replace(
            std::make_unique<WindowMessageAction>(WindowEventKey, m_nativeWindow, Point{0, 0}, withAlt.code));
        return true;
    }
    // Remaining keys are swallowed, so they do not reach HandleObjectEvent.
    result.SetHandled();
    return true;
}

void ButtonControl::MoveInRadioGroup(bool backwards, uint32_t key, ActionResult& result) {
    VisualObject *first = nullptr, *last = nullptr;
    GetRadioGroup(first, last);
    VisualObject* at = NextRadioTakingFocus(this, first, last, backwards);
    if (at == nullptr)
        return; // back at the start: the focus stays
    auto* next = static_cast<ButtonControl*>(at);
    // The new button is checked, which clears the old one, and gets the focus before its click is
    // posted, so whoever handles the event finds the group in its final state.
    next->SetChecked(true);
    SetCurrentField(next);
    next->PostButtonEvent(FieldEventClick, key, result);
}

// --- Mouse ---

void ButtonControl::TrackMouse(int16_t phase, Point, int32_t, int32_t, uint32_t keys, bool doubleClick,
                               ActionResult& result) {
    if (m_tracking) {
        // While m_tracking is set no click is made; phase 2 just takes back a press that is still
        // shown.
        if (m_pressed && phase == 2) {
            m_pressed = false;
            Draw(ButtonDrawPressed);
        }
        return;
    }
    if (m_disabled)
        return;
    bool wasPressed = m_pressed;
    switch (phase) {
    case 3:
    case 5:
    case 6:
        if (ThreeDLook() && phase != 6 && m_takesFocus && !m_focused)
            SetCurrentField(this);
        // A checked box with a face is already drawn down, so pressing it shows it up instead:
        // m_checked is cleared for the time being and m_pendingUncheck remembers that. Phase 2
        // makes this final and phase 8 takes it back.
        if (m_mode == ButtonModeCheck && m_face && m_checked && !m_pendingUncheck) {
            m_checked = false;
            m_pendingUncheck = true;
            m_pressed = false;
        } else if (!m_pressed && !m_pendingUncheck) {
            m_pressed = true;
        }
        break;
    case 7:
        // The two cases are opposite: with an uncheck pending, m_pressed brings back the down look
        // the checked box had before; otherwise the press is taken back.
        if (m_pendingUncheck)
            m_pressed = true;
        else
            m_pressed = false;
        break;
    case 8: {
        if (m_pendingUncheck) {
            m_checked = true;
            m_pendingUncheck = false;
        }
        m_pressed = false;
        ContainerObject* container = AsContainer(m_parent);
        // When phase 8 ends the press without a click, a default or cancel button that is not the
        // current field leaves an action aimed at itself. No click is posted on this path.
        if (ThreeDLook() && container != nullptr && container->IsDefaultOrCancelButton(this) &&
            CurrentField() != this) {
            std::unique_ptr<PendingAction> event =
                std::make_unique<EventObject>(EventGiveCurrentField, 0, 0, this, nullptr);
            static_cast<EventObject&>(*event).SetTarget(this, true);
            EventObject::RetypeAction(EventRelabelledMessage, event);
            result.Replace(std::move(event));
        }
        Draw(ButtonDrawAll);
        return;
    }
    case 2: {
        // Unless the button asks for double clicks, the second click is an ordinary one, so a
        // double click on a check box toggles it twice.
        int16_t type = doubleClick && m_doubleClickEvents ? FieldEventDoubleClick : FieldEventClick;
        m_pressed = false;
        if (m_mode == ButtonModeCheck) {
            // With an uncheck pending m_checked is already false, and toggling it again would
            // check the box anew.
            if (!m_pendingUncheck)
                SetChecked(!m_checked);
        } else if (m_mode == ButtonModeRadio) {
            SetChecked(true);
        }
        m_pendingUncheck = false;
        Draw(ButtonDrawAll);
        PostButtonEvent(type, keys, result);
        return;
    }
    default:
        return;
    }
    // Phases 3 and 5 redraw even when m_pressed is the same, because a pending uncheck changes
    // m_checked and leaves m_pressed false before and after.
    if (m_pressed != wasPressed || phase == 3 || phase == 5)
        Draw(ButtonDrawPressed);
}
