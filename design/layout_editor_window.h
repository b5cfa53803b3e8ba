// The layout design window of a window or report class, in its least form:
// the class being designed (a ClassObjectIterator whose owner it is), the
// design selection with its marks, the objects made, deleted, grouped and
// locked by the developer, and the moving, resizing and snapping of the
// selection on the design grid. The companions the window keeps in step
// with the selection (the property window, the object list, the tool panel,
// an open method editor and the design items of repeating-row fields) are
// not built yet: what they are told is written to the window's call log,
// one line a call, so that a caller sees what they would have been told.
//
// Rectangles are the pixel rectangles of ClassObjectIterator::GetRectangle
// (a stored position 0 is pixel 1). Corner codes: 0 top-left, 1 top-right,
// 2 bottom-left, 3 bottom-right, 4 the whole rectangle (a move).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "design/class_editor_window.h"
#include "library/manage/style_value.h"
#include "shell/drawing/geometry.h"
#include "shell/native_windows/class_objects.h"
#include "windows/container_object.h"

// Tools of the tool panel.
constexpr int16_t ToolRoundRect = 300;
constexpr int16_t ToolOval = 301;
constexpr int16_t ToolText = 302;
constexpr int16_t ToolLine = 303;
constexpr int16_t ToolRectangle = 304;
constexpr int16_t ToolField = 305;
constexpr int16_t ToolFieldAgain = 306;
constexpr int16_t ToolSection = 307;

// Corner codes.
constexpr int16_t CornerTopLeft = 0;
constexpr int16_t CornerTopRight = 1;
constexpr int16_t CornerBottomLeft = 2;
constexpr int16_t CornerBottomRight = 3;
constexpr int16_t CornerWhole = 4;

// Drag modes of a press: none, a handle, the selection moved, a band
// (rubber band or the rectangle of a tool), the sizing grip of a window
// class's area, and a press on a selected object with Shift that has not
// moved yet.
constexpr int16_t DragNone = 0;
constexpr int16_t DragHandle = 1;
constexpr int16_t DragMove = 2;
constexpr int16_t DragBand = 3;
// A report's full-width band left on screen after its release (the held
// frame), until the next press.
constexpr int16_t DragHeld = 4;
constexpr int16_t DragClassArea = 5;
constexpr int16_t DragToggle = 6;
// The key numbers the design window handles.
constexpr int16_t DesignKeyUp = 17;
constexpr int16_t DesignKeyDown = 18;
constexpr int16_t DesignKeyLeft = 19;
constexpr int16_t DesignKeyRight = 20;
constexpr int16_t DesignKeyDelete = 30;

// How many objects a mass selection marks one by one before it repaints
// the window once instead.
constexpr int32_t MarkDrawLimit = 200;
// A drag shorter than this on both axes makes an object of the tool size.
constexpr int16_t ToolClickReach = 3;
constexpr int16_t ToolClickSize = 20;

class LayoutEditorWindow;
class TextEditControl;

// While it stands, the marks of at most MarkDrawLimit objects of the window
// are drawn one by one; past that the window is repainted once at the end.
class MassSelection {
public:
    explicit MassSelection(LayoutEditorWindow& window);
    ~MassSelection();
    MassSelection(const MassSelection&) = delete;
    MassSelection& operator=(const MassSelection&) = delete;

private:
    LayoutEditorWindow& m_window;
};

class LayoutEditorWindow : public ClassEditorWindow {
public:
    // Designs the class at the address (report: a report class). The
    // window has no native window of its own until one is given to it
    // (OpenLayoutEditor gives one).
    LayoutEditorWindow(Library* library, int32_t classItem, bool report);
    ~LayoutEditorWindow() override;

    // The surface takes every press itself: none of its children is a
    // target, and the window is one that can be entered.
    VisualObject* FindTargetByUse(Point point, int16_t use) override;
    // The single selected object (-1 none or several); selecting one alone.
    int32_t GetCurrentObject() override;
    void ShowPosition(int32_t index) override;
    // Commits the class being designed; the snapshot is taken of the
    // committed class, and putting it back loads the class again.
    void SaveClass(bool write) override;
    // Closing the window ends editing in place without checking and commits
    // the class to the item cache, so that nothing typed or moved is lost.
    void OnOwnWindowClosed(NativeWindow* window) override;
    void SnapshotClass() override;
    void RevertToSnapshot() override;
    // The scroll units of the surface: 8 pixels, over 0 to 1000.
    void GetScrollSteps(int16_t& horizontalStep, int16_t& verticalStep, int16_t& horizontalUnit,
                        int16_t& verticalUnit) const override;
    void GetScrollRange(bool vertical, int32_t& minimum, int32_t& maximum) const override;

    ClassObjectIterator& Class() { return *m_class; }
    bool IsReportDesign() const { return m_reportDesign; }
    ClassObjectDisplay& Display() { return m_display; }
    // What the companions were told, oldest first; and forgetting it.
    const std::vector<std::string>& Calls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }
    // How many objects had their marks drawn or removed one by one, and how
    // often the whole window was repainted in their place.
    int32_t MarksDrawn() const { return m_marksDrawn; }
    int32_t WholeRepaints() const { return m_wholeRepaints; }

    // The design grid in pixels, and whether position-locked objects move.
    void SetGrid(int16_t width, int16_t height) {
        m_gridWidth = width;
        m_gridHeight = height;
    }
    void AllowLockedMoves(bool allow) { m_allowLockedMoves = allow; }
    void HideMarks(bool hide) { m_hideMarks = hide; }
    // The current field kind of the tool panel (tools 305 and 306).
    void SetToolFieldKind(int16_t kind) { m_toolFieldKind = kind; }
    // The tool of the tool panel (the pointer, 306, by default).
    void SetTool(int16_t tool) { m_tool = tool; }
    int16_t Tool() const { return m_tool; }
    int16_t DragMode() const { return m_dragMode; }
    // Holds the band from the drag start to its current point on screen (a
    // report's full-width band after its release), or lets it go, taking
    // its frame off the screen with redraw; the first design menu's line
    // that works on it follows. The held band, when there is one.
    void SetHeldFrame(bool held, bool redraw);
    bool GetHeldFrame(Rect& frame) const;

    // ---- Mouse and keys (design_mouse.cpp) ----
    // The selected object whose handle lies under the point (class pixels)
    // and the handle's number 0 to 3, the last selected first.
    bool HitHandle(Point point, int16_t& index, int16_t& handle);
    // The object nearest the point among those it hits (objects of
    // repeating-row fields left out), the last drawn first.
    bool FindObjectAt(Point point, int16_t& index);
    // A press (extend: with Shift), a move and a release of the left button
    // at a point of the class; the pointer tool selects, moves and resizes,
    // the other tools draw their objects. In a report design the pointer
    // with Control draws a full-width band over whole lines, which selects
    // the objects on its lines and stays on screen as the held frame.
    // A double click on an object selects it alone and edits a text object
    // in place; on the class area's sizing grip the press sizes the area.
    void Press(Point point, bool extend, bool control, bool doubleClick = false);
    void Move(Point point, bool shift);
    void Release(Point point, bool alt);
    // An arrow key moves the selection (with Control sizes it), Delete
    // deletes it; whether the key was handled.
    bool HandleKey(int16_t key, bool control, bool alt);
    // The key events of the window (arrows and the deleting key) reach
    // HandleKey; while a text is edited in place they are its editor's.
    void HandleEvent(PendingAction& action, ActionResult& result) override;
    // The outline of the drag under way at the point, drawn inverted in
    // every visible piece of the window so that drawing it again takes it
    // away: with adjust old the outline at the last point is replaced, else
    // the outline at the point is drawn (or, drawn already, taken away).
    // Handles and moves outline the objects, a band its frame (a line for
    // the line tool).
    void UpdateDragFeedback(bool adjustOld, Point point);
    // The phases of a press the window system follows, in window pixels.
    void TrackMouse(int16_t phase, Point point, int32_t column, int32_t row, uint32_t keys, bool doubleClick,
                    ActionResult& result) override;

    // Paints every object of the class as the design surface shows it (the
    // fields as their pictures), then the marks of the selected ones, then
    // the window's children.
    void PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                       Rect clip) override;

    // ---- Selection ----
    // Sets or clears the mark of the object; an object of the plain look is
    // given the extended one; with draw its marks are drawn or removed.
    void SetObjectSelected(int16_t index, bool selected, bool draw);
    void SelectAllObjects(bool select, bool keepToolWindow);
    // Every object of the container (of the object's own when 0) but the
    // object itself.
    void SelectContainerSiblings(bool select, int16_t index, int32_t container);
    // The objects wholly inside the band (report designs with line mode: on
    // its lines); a member of a group takes the whole group.
    void SelectInRectangle(Rect band, bool lineMode);
    void SelectGroup(int32_t group, bool select, int16_t index);
    int32_t CountSelected();
    // The one selected object (the iterator stands on it), else false and
    // the iterator on none.
    bool GetSingleSelectedObject(ClassObjectIterator& it);
    void GroupSelection();
    void UngroupSelection();
    void LockSelection(bool lock);
    // Gives a plain object the extended look with the colours it showed.
    void ConvertToExtendedLook(int16_t index);

    // ---- Objects ----
    // Makes the tool's object over the drag (a 20 x 20 one for a click):
    // its index, or 0 when the tool makes none or the class refused it.
    int16_t CreateObjectWithTool(int16_t tool, Point start, Point end);
    void DeleteObject(int16_t index, bool redraw);
    // Deletes every selected object that is not locked in place.
    void DeleteSelectedObjects();

    // ---- Moving (design_moving.cpp) ----
    void SnapToGrid(Rect& rect, bool exactEnd, int16_t corner) const;
    static void ConstrainToAxis(Rect& drag, bool axis, int16_t corner);
    void MoveObjectTo(int16_t index, Rect rect, bool positionOnly);
    // Moves (corner 4) or resizes (a corner) every selected object that is
    // neither locked nor a section marker by the vector from one point to
    // the other, constrained or snapped when asked.
    void MoveSelection(Point from, Point to, int16_t corner, bool constrain, bool snap, bool lineMove);
    // Moves the selection by the vector, repeating-row fields first.
    void MoveSelectionBy(Point from, Point to, bool snap, bool lineMove);
    void MoveObjectBy(int16_t index, Point vector, bool lineMove, bool snap, bool& moved);
    // The union of the selected objects' rectangles (empty when none).
    void GetSelectionBounds(Rect& out);

    // ---- Styles, copies, areas and menus (design_commands.cpp) ----
    // The window's current style value of a code 1 to 14, which new objects
    // take (codes but 11 start as the library's defaults).
    StyleValue& CurrentStyle(int16_t code) { return m_styles[code]; }
    // Writes the window's style value of the code (0: of every code but 11)
    // into the object where it supports the code and its value differs; a
    // changed font refits the object. Whether anything changed.
    bool ApplyCurrentStyles(int16_t index, int16_t code);
    // The design group the copy of an object of the old group gets: the
    // first copy of a group names it by its own ident, later copies take
    // the same; past 16 groups (and for no group) 0.
    int32_t MapGroupNumber(int32_t oldGroup, int32_t copyIdent);
    // Inserts a copy of the object the source stands on, moved by the
    // vector (a section marker only up or down) and snapped when asked, in
    // its mapped group, offered to the repeating-row fields when a
    // top-level field: its index, or 0 when the class refused it (told).
    int16_t PasteObject(ClassObjectIterator& source, Point vector, bool snap);
    // The selected objects and the children of selected repeating-row
    // fields copied at the vector between the points, fields with their
    // methods (asked first when a method has lines); the copies alone are
    // selected after.
    void DuplicateSelection(Point from, Point to, bool snap);
    // Report designs: the object moved up or down by whole lines, and every
    // later object below its old top by as many lines.
    void MoveObjectAndFollowing(Point from, Point to, int16_t index);
    // The first repeating-row field whose rectangle holds the whole object
    // takes it as its child; whether one did.
    bool DropIntoRepeatingRow(int16_t index);
    // The designed window resized by the changes: the top-level objects
    // anchored to its edges follow them.
    void ResizeAnchoredObjects(int16_t dx, int16_t dy);
    // The band of a report design over the rectangle's lines: from the
    // left edge 30 inches wide, top and bottom on line tops.
    void GetReportAreaRectangle(Rect& rect) const;
    // The area of a window class of the rectangle and its sizing grip.
    static void GetClassAreaRects(Rect classRect, Rect& area, Rect& grip);
    // The enabled states of the group and lock lines of the edit menu and
    // of their submenus for the selection (all off when asked).
    struct GroupMenuStates {
        bool groupLine = false;
        bool group = false;
        bool ungroup = false;
        bool lockLine = false;
        bool lock = false;
        bool unlock = false;
        bool operator==(const GroupMenuStates&) const = default;
    };
    GroupMenuStates UpdateGroupMenuItems(bool allOff);
    // The lines of the field-number menu of an object: its ident, and in
    // window classes its order number and its name; and the value of a line
    // put on the clipboard as text (false, with a beep, when it is not).
    void FieldNumberMenuLines(int16_t index, std::vector<std::string>& lines);
    bool CopyFieldNumber(int16_t index, int16_t line);

    // ---- In-place text editing (design_text_editing.cpp) ----
    // Makes the object (0: none) the edited one. The object edited until
    // now takes the editor's text, compiled, and is fitted to it (an empty
    // text deletes it); a text that does not compile, with check, is shown
    // selected with its error and the switch is refused (false); without
    // check the edit is dropped. With open editor a text object gets the
    // editor over its rectangle.
    bool SwitchInPlaceTextEdit(int16_t index, bool check, bool openEditor);
    int16_t EditedObject() const { return m_editedField; }
    TextEditControl* InPlaceEditor() const { return m_inPlaceEditor; }

private:
    // Where the class's pixel 0, 0 lies in the window.
    Point ContentOrigin() const;
    void OpenInPlaceEditor(int16_t index);
    void DropInPlaceEditor();
    // The number of lines of a field's method (0 for other objects), and
    // the method of a field given to its copy.
    int16_t MethodLineCount(int16_t field);
    void CopyFieldMethod(int16_t field, int16_t copy);
    // The object's rectangle fitted to the editor's text.
    void FitToEditor(int16_t index);
    // Draws or removes the marks of the current object.
    void DrawMarks(bool selecting);
    void Note(const std::string& call) { m_calls.push_back(call); }
    // The pixel rectangle of an object.
    Rect RectangleOf(int16_t index);
    // Snapping and constraining one wanted rectangle, passes of the vector
    // repeated until the object moves; the common part of the moves.
    void MoveWithPasses(int16_t index, Point vector, int16_t corner, bool constrain, bool snap,
                        bool positionOnly);
    // The outlines of the drag at a point: frames, and lines by their ends.
    void OutlinesAt(Point point, std::vector<Rect>& frames, std::vector<Rect>& lines);
    void InvertOutlines(const std::vector<Rect>& frames, const std::vector<Rect>& lines);
    // A one-pixel frame inverted where it lies in the piece (window pixels).
    void InvertFrame(Rect frame, Rect piece);
    // The line of report designs and its pixel top.
    int32_t LineOfPixel(int32_t y) const;
    int32_t PixelOfLine(int32_t line) const;

    std::unique_ptr<ClassObjectIterator> m_class;
    ClassObjectDisplay m_display;
    bool m_reportDesign = false;
    bool m_hideMarks = false;
    bool m_allowLockedMoves = false;
    // Counts the objects whose marks a mass selection drew; past the limit
    // the window is repainted once.
    int32_t m_marksLeft = -1;
    bool m_repaintWanted = false;
    int32_t m_marksDrawn = 0;
    int32_t m_wholeRepaints = 0;
    int16_t m_gridWidth = 8;
    int16_t m_gridHeight = 8;
    int16_t m_toolFieldKind = 0;
    int16_t m_tool = ToolFieldAgain;
    bool m_snapMoves = true;
    bool m_snapSizes = true;
    // The press under way.
    int16_t m_dragMode = DragNone;
    Point m_dragStart{};
    Point m_dragCurrent{};
    int16_t m_pressedObject = 0;
    int16_t m_pressedHandle = 0;
    bool m_constrain = false;
    bool m_extend = false;
    // The band of the pointer in a report design spans whole lines.
    bool m_fullWidthBand = false;
    // Section markers move with the drag when it started on one.
    bool m_moveLocked = false;
    std::vector<std::string> m_calls;
    // The object edited in place (0 none) and its editor, a child of the
    // window.
    int16_t m_editedField = 0;
    TextEditControl* m_inPlaceEditor = nullptr;
    // The current style values by code (entry 0 unused).
    StyleValue m_styles[15];
    // Old groups and the groups of their copies while copies are made.
    std::vector<std::pair<int32_t, int32_t>> m_groupPairs;

    friend class MassSelection;
};

// Opens the design window of the class: a window of its own, showing the
// class through one scroll view, titled after the class, in front and the
// current field of its window, so that the pointer reaches it. An open one
// is brought to the front instead. A position other than -1 selects that
// object alone.
LayoutEditorWindow* OpenLayoutEditor(Library* library, int32_t classItem, bool report, int32_t position = -1);
