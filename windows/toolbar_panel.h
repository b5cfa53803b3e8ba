// ToolbarPanel: one toolbar on screen, a container holding one control per
// item of its ToolbarItemList (separators have none outside design mode)
// inside a ToolbarPart. A panel of a toolbar class shown by the host sits
// in a dock part or floats in a part of its own; it remembers its home dock
// part and its place there while it floats. Its controls are numbered from
// 1 in item order and run what their items stand for through RunItem: a
// method of the toolbar class's library, or a built-in command.
#pragma once

#include <cstdint>
#include <memory>

#include "core/memory/counted_string.h"
#include "windows/container_object.h"
#include "windows/toolbar_item_list.h"

class Library;
class ToolbarPart;

// Kind codes of the controls on a toolbar: buttons, and list fields (a
// combo with a display-only entry part).
constexpr int32_t ToolbarButtonKind = 1038;
constexpr int32_t ToolbarListFieldKind = 1030;

// What a panel asks of each of its controls, whichever field class makes
// them: the tip, what the item runs, running it and reloading its data.
class ToolbarControl {
public:
    virtual ~ToolbarControl() = default;
    virtual void GetTip(CountedString& out) const = 0;
    virtual void SetTip(const CountedString& tip) = 0;
    virtual void SetMethodAddress(const ToolbarMethodAddress& address) = 0;
    virtual const ToolbarMethodAddress& MethodAddress() const = 0;
    virtual void Run() = 0;
};

// The control as a toolbar control (null for other objects).
ToolbarControl* AsToolbarControl(VisualObject* object);
// The tip of a toolbar control (empty for other objects).
void ToolbarControlTip(VisualObject& object, CountedString& out);

class ToolbarPanel : public ContainerObject {
public:
    // Takes the list; builds the controls and sets the floating Rect.
    ToolbarPanel(std::unique_ptr<ToolbarItemList> items, int32_t ident, ToolbarPart* part, Rect rect,
                 bool design, Library* library, VisualObject* owner);
    ~ToolbarPanel() override;

    ToolbarItemList& Items() { return *m_items; }
    const ToolbarItemList& Items() const { return *m_items; }
    ToolbarPart* CurrentPart() const { return m_currentPart; }
    ToolbarPart* HomePart() const { return m_homePart; }
    int32_t HomeIdent() const { return m_homeIdent; }
    bool IsFloating() const { return m_floating != 0; }
    bool CanFloat() const { return m_canFloat != 0; }
    bool ShowsTips() const { return m_tips != 0; }
    int16_t Length() const { return m_length; }
    Library* GetLibrary() const { return m_library; }
    const CountedString& Name() const { return m_name; }
    void SetName(const CountedString& name) { m_name.Copy(name); }
    bool BelongsToLibrary(Library* library) const override {
        return library != nullptr && library == m_library;
    }

    // Deletes the controls and builds them again from the list.
    void BuildControls();
    // The extent and the item Rects for the side where the panel draws: a
    // window's toolbar part shares its window's coordinates, so they move
    // by the part's place in the window (below a menu bar, right of a
    // ruler); in a part of its own window they lie from 0, 0.
    Point PartOrigin() const;
    Rect Extent(int16_t side) const;
    Rect ItemRect(int16_t side, int32_t row) const;
    // Moves each control to its item's Rect for the current side; list
    // fields show only on horizontal docks and floating parts.
    void LayoutControls();
    // Rebuilds the controls and takes the extent for the part's side; with
    // a position of 0 or more (not floating) the panel is placed there along
    // the part. The position after the panel.
    int16_t Rebuild(int16_t position);
    // Links the panel into a part at the Rect (converted from main-window
    // coordinates when asked): a floating part makes it float and remember
    // its home; a change of button size rebuilds it.
    void MoveTo(ToolbarPart* part, ToolbarPart* oldPart, Rect rect, bool fromMainWindow);
    // The Rect where the panel would go while dragged to point: the docked
    // shape over a dock part that takes panels, the floating shape elsewhere.
    Rect DockFeedbackRect(Point point, Rect start, int16_t dx, int16_t dy, ToolbarPart* under) const;

    int32_t ControlCount(int32_t rows) const;
    // Steps the row: '*' to row 1, '+' to the last row, '/' to the next
    // row, then forward past separators; 0 past the end (and for any other
    // op).
    int32_t StepItem(int32_t& row, char op) const;
    int32_t FindItemByName(const CountedString& name) const;
    void ReadItem(int32_t row, ToolbarItem& out) const { m_items->ReadItem(row, out); }
    void SetAllDisabled(bool disabled);
    // Runs what an item stands for (the control's ident and the item's
    // method address).
    void RunItem(int32_t ident, const ToolbarMethodAddress& address);

    // --- Design mode (toolbar_design.cpp) ---
    // Makes the row selected (0 none), its mark and the old one redrawn,
    // and tells the editor window that shows the panel.
    void SelectItem(int32_t row);
    // The row whose item Rect holds the point (window coordinates), with
    // that Rect; 0 when none.
    int32_t HitTestItem(Point point, Rect& rect) const;
    // Moves the item of row from before row to; the selection follows it.
    void MoveItem(int32_t from, int32_t to);
    void DeleteItem(int32_t row);
    // Inserts an item of the type (number its icon id) at the point
    // (window coordinates); 3289 when the toolbar would no longer fit its
    // window, else 0.
    int16_t InsertItem(Point point, int16_t type, int16_t number);
    // Follows a press on the row's control at the point (window
    // coordinates) until the button is let go: resizes a list field by its
    // right edge (allowResize), else moves the item, or deletes it when it
    // is let go off the panel.
    void DragItem(int32_t row, bool allowResize, Point press);
    // A press on a control in design mode: its row selected and dragged.
    void DesignPress(VisualObject* control, int32_t row, Point press);
    // The width of the window that shows the panel.
    int16_t ShowingWidth() const;
    // Default, close and cancel in design mode reach the editor; true when
    // the event was one of them.
    bool DesignNavigation(VisualObject* source, PendingAction& action, ActionResult& result);
    // The controls, then in design mode the selection mark.
    void PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                       Rect clip) override;

    // --- Visual object ---
    void PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) override;
    void HandleEvent(PendingAction& action, ActionResult& result) override;
    void HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) override;
    // The help line of the method the control under the pointer runs on
    // the help bar; cleared for a control of a built-in command or none.
    void ShowHelpAtPoint(VisualObject* target, Point point) override;

    int16_t m_length = 0;
    uint8_t m_floating = 0;
    uint8_t m_canFloat = 0;
    Rect m_floatingRect{0, 0, 0, 0};
    Rect m_dockedRect{0, 0, 0, 0};
    ToolbarPart* m_currentPart = nullptr;
    ToolbarPart* m_homePart = nullptr;
    int32_t m_homeIdent = 0;
    uint8_t m_design = 0;
    int32_t m_selectedItem = 0;
    uint8_t m_tips = 0;
    // The class the panel was made from (its item in the panel's library;
    // 0 for a panel made otherwise).
    int32_t m_classItem = 0;

private:
    void RunNow(int32_t ident, const ToolbarMethodAddress& address);

    std::unique_ptr<ToolbarItemList> m_items;
    String255 m_name;
    Library* m_library = nullptr;
    VisualObject* m_owner = nullptr;
    // A method run waiting for its deferred event, and the control.
    std::unique_ptr<ToolbarMethodAddress> m_pendingRun;
    int32_t m_pendingIdent = 0;
};
