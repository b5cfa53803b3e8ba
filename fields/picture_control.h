// The picture control: a field that shows the stored picture held in its
// text block. The picture is drawn at its natural size when the control has
// both scroll bars or is set to natural size; with one bar it keeps its
// natural width (a horizontal bar) or height (a vertical one) and is
// stretched the other way; otherwise it is stretched to the control's
// piece. The scroll range is the picture's natural size. The display mode
// is handed to the picture drawing, which reads it as the picture's
// placement. The control keeps one level of undo: the picture before the
// last change, swapped with the present one. Cut, copy and paste go through
// the clipboard's picture kind.
#pragma once

#include <cstdint>
#include <memory>

#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/visual_object.h"

class ActionResult;
class MemoryBlock;
class PendingAction;

constexpr int32_t ObjectKindPictureControl = ObjectKindSubWindow;

class PictureControl : public VisualObject {
public:
    ZERVA_ALLOCATED_CLASS

    PictureControl(int16_t identifier, VisualObject* parent, Rect rect);
    ~PictureControl() override;

    // The base, then scroll steps of 1 and pages of 16 pixels and the
    // scroll range.
    void Realise() override;
    void PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                       Rect clip) override;
    // The base, then the scroll range.
    void OnTextChanged(bool redraw) override;
    // The control draws in its parent's window and has no window of its
    // own to close.
    void CloseNativeWindow(bool) override {}
    void OnFocusGained(bool quiet) override;
    void OnFocusLost(bool quiet) override;
    // An enabled control answers the release with a click, or a double
    // click, carrying the key modifiers.
    // Window messages and events are offered first to the library of the
    // UI component object the control shows; what it takes is handled (the
    // Edit menu's opening is offered and then built all the same).
    // Cut, copy, paste, undo and clear, and the Edit menu as it opens; a
    // disabled control refuses cut, paste and clear with message 1260.
    void HandleEvent(PendingAction& action, ActionResult& result) override;
    void TrackMouse(int16_t phase, Point point, int32_t column, int32_t row, uint32_t keys, bool doubleClick,
                    ActionResult& result) override;

    // Stores the placement code and redraws a realised control when it
    // changed.
    void SetDisplayMode(int32_t mode);
    int32_t DisplayMode() const { return m_displayMode; }
    void SetNaturalSize(bool natural);
    bool IsNaturalSize() const { return m_naturalSize != 0; }
    // Whether the picture is drawn at its natural size: with both scroll
    // bars or the natural-size setting.
    bool DrawsAtNaturalSize() const;

    bool HasPicture() const;
    bool HasUndoPicture() const { return m_undo != nullptr; }
    // Swaps the picture and the undo picture when an undo picture is kept
    // and differs from the present one; false when there is nothing to undo.
    bool Undo();
    // Keeps the present picture as the undo picture and removes it; a
    // disabled control shows message 1260 and keeps it (false).
    bool Clear();
    // The Edit menu the control offers: undo with an undo picture; cut and
    // clear when enabled with a picture; paste when enabled and the
    // clipboard holds a picture; copy with a picture or a data reference;
    // select all when enabled; the further commands when enabled without a
    // picture.
    EditMenuState EditMenu() const;
    // Puts a copy of the picture on the clipboard (nothing without one);
    // false, after message 4065, when the clipboard refuses it.
    bool Copy();
    // Copies the picture and clears it; a disabled control shows message
    // 1260 and keeps it (false).
    bool Cut();
    // Takes the clipboard's picture, the present one kept for undo; with the
    // library's setting 3 on it is converted to a bitmap first. False when
    // the clipboard holds none, or (after message 1260) when disabled.
    bool Paste();
    // The scroll range: the picture's natural width and height, 0 without a
    // picture.
    void UpdateScrollRange();
    // The rectangle the picture is drawn into for a piece of the control
    // scrolled to the positions.
    Rect PictureRect(Rect piece, int32_t horizontal, int32_t vertical) const;

    // The object of a UI component the control shows, activated in place
    // by its library (2) or not (0).
    void SetActiveObjectState(uint8_t state) { m_activeObject = state; }
    uint8_t ActiveObjectState() const { return m_activeObject; }
    // The library of the object the control shows is told that the
    // control's variable lets it go (taken clear) or takes it.
    void PassComponentPicture(bool taken) const;
    void ReleaseComponentPicture() const { PassComponentPicture(false); }

private:
    int32_t m_displayMode = 0;
    uint8_t m_naturalSize = 0;
    std::unique_ptr<MemoryBlock> m_undo;
    uint8_t m_activeObject = 0;
};
