// The picture control: a field that shows the stored picture held in its
// text block. The picture is drawn at its natural size when the control has
// both scroll bars or is set to natural size, and is otherwise stretched to
// the control's piece; the display mode is handed to the picture drawing,
// which reads it as the picture's placement. The control keeps one level of
// undo: the picture before the last change, swapped with the present one.
#pragma once

#include <cstdint>
#include <memory>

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

    void PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                       Rect clip) override;
    // The control draws in its parent's window and has no window of its
    // own to close.
    void CloseNativeWindow(bool) override {}
    void OnFocusGained(bool quiet) override;
    void OnFocusLost(bool quiet) override;
    // An enabled control answers the release with a click, or a double
    // click, carrying the key modifiers.
    // Undo and clear; a disabled control refuses cut, paste and clear
    // with message 1260.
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

private:
    int32_t m_displayMode = 0;
    uint8_t m_naturalSize = 0;
    std::unique_ptr<MemoryBlock> m_undo;
};
