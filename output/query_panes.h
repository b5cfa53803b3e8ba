// The panes of a query window.
//
// A query window shows one of three panes at a time: the query definition
// pane (the query class's lines), the layout pane (the result report's
// design surface) and the preview pane (the screen report of the last run).
// QueryPane is the protocol that the window and its panes share: a
// container with the address of the class it shows and ten operations the
// window hands on to the pane that answers them. The base answers each as
// "nothing here".
//
// The preview pane's child 1 is the screen area a run names as its screen
// target; the report layer puts its screen report window (kind 900) in that
// place, under the same identifier.
#pragma once

#include <cstdint>

#include "core/host/program_menus.h"
#include "core/memory/memory_block.h"
#include "data/context/variable_reference.h"
#include "windows/container_object.h"

class ListObject;
class PopupMenuControl;
class QueryDocument;
class ScreenReportWindow;

// The window numbers of the panes and their templates.
constexpr int32_t QueryDefinitionPaneKind = 7101;
constexpr int32_t QueryLayoutPaneKind = 7102;
constexpr int32_t QueryPreviewPaneKind = 7103;
constexpr int32_t QueryDefinitionTemplate = 2210;
constexpr int32_t QueryLayoutTemplate = 2211;
constexpr int32_t QueryPreviewTemplate = 2212;
// The preview pane's screen area, the layout pane's surface and ruler.
constexpr int32_t QueryPaneMainChild = 1;
constexpr int32_t QueryPaneRulerChild = 2;
// The text buttons of a pane: child n runs the window's command n + 7090.
constexpr int32_t QueryFirstButton = 11, QueryLastButton = 23;
constexpr int32_t QueryButtonCommandOffset = 7090;
// The buttons of the layout and the preview pane, shown on in their panes.
constexpr int32_t QueryLayoutButton = 12, QueryPreviewButton = 13;
// The layout pane's tool buttons.
constexpr int32_t QueryFirstToolButton = 300, QueryLastToolButton = 306;
// The layout pane's command that opens the colour palette.
constexpr int32_t QueryCommandPalette = 7691;
// The pop-up menu buttons of the layout pane (31, 32) and of the preview
// (31, hidden), their menus and titles, and the submenus of 7683 with the
// lines they hang on.
constexpr int32_t QueryFirstMenuButton = 31, QuerySecondMenuButton = 32;
constexpr int32_t QueryLayoutMenu = 7600, TextQueryLayoutMenu = 23600;
constexpr int32_t QueryFormatMenu = 7683, TextQueryFormatMenu = 28120, TextQueryFormatLines = 23691;
constexpr int32_t QueryFontMenu = 7680, TextQueryFontMenu = 4269, QueryFontMenuLine = 5150;
constexpr int32_t TextQueryFontLines = 5151, QueryFirstFontCommand = 4500;
constexpr int32_t QuerySizeMenu = 7681, TextQuerySizeMenu = 28160, QuerySizeMenuLine = 28160;
constexpr int32_t QueryAlignMenu = 7682, TextQueryAlignMenu = 28200, QueryAlignMenuLine = 28200;
constexpr int32_t QueryPreviewMenu = 7700, TextQueryPreviewMenu = 23700;

class QueryPane : public ContainerObject {
public:
    ZERVA_ALLOCATED_CLASS

    explicit QueryPane(int32_t kindCode) : ContainerObject(kindCode) {}
    QueryPane(int32_t kindCode, VisualObject* parent, NativeWindow* window, Rect rect);

    // The class the pane shows (empty at construction).
    ItemAddress m_classAddress;

    virtual void AddFileClass(int32_t /*fileClass*/) {}
    virtual void AddColumns(int32_t /*value1*/, int32_t /*value2*/, int32_t /*value3*/) {}
    virtual void RemoveFileClass(int32_t /*fileClass*/) {}
    virtual bool NextFileClass(int32_t& /*index*/, int32_t& /*group*/) { return false; }
    // Whether the pane has a current line; the line row is copied into line
    // when one is given.
    virtual bool HasCurrentLine(ListObject* /*line*/) { return false; }
    virtual bool StepLine(bool /*forward*/) { return false; }
    virtual bool GetCurrentReference(VariableReference& out) {
        out.Clear();
        return false;
    }
    virtual void SetCurrentReference(const VariableReference& /*reference*/) {}
    virtual void TakeSnapshot() {}
    virtual void RestoreSnapshot() {}
};

// The copy of a class's stored content that an undo puts back.
class ClassSnapshot {
public:
    void Take(Library* library, int32_t item);
    // Puts the copy back (the copy stays for the next restore); nothing
    // without one.
    void Restore(Library* library, int32_t item);
    bool IsEmpty() const { return m_content.Length() == 0; }

private:
    MemoryBlock m_content;
};

// The query definition pane (window 7101): the lines of the query class,
// listed read-only in a text control over the template's child 1.
class QueryDefinitionPanel : public QueryPane {
public:
    QueryDefinitionPanel(QueryDocument& document, int32_t queryItem, VisualObject* parent, Rect rect);

    // Lists the query class's lines again.
    void Refresh();
    // The text the pane lists: one line for each column of the query.
    static std::string LinesText(QueryDocument& document, const ItemAddress& queryClass);

    void TakeSnapshot() override;
    void RestoreSnapshot() override;
    // A click on one of its text buttons runs the window's command, as in
    // the other panes.
    void HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) override;
    // Lets go of the class (before a revert) and takes it up again.
    void ReleaseClass();
    void TakeUpClass(int32_t queryItem);

private:
    QueryDocument& m_document;
    int32_t m_item;
    ClassSnapshot m_snapshot;
};

// The report design surface of the layout pane: the result report's
// objects, each painted as the class object iterator paints it.
class QueryReportSurface : public VisualObject {
public:
    ZERVA_ALLOCATED_CLASS

    QueryReportSurface(Library* document, int32_t reportItem, VisualObject* parent, Rect rect);

    int32_t ReportItem() const { return m_item; }
    void SetReportItem(int32_t item) { m_item = item; }
    // Saves the report class when it was changed.
    void SaveClass();
    void TakeSnapshot() { m_snapshot.Take(m_library, m_item); }
    void RestoreSnapshot();
    // The tool of the tool strip chosen last (300 to 306).
    int32_t CurrentTool() const { return m_tool; }
    void SelectTool(int32_t tool) { m_tool = tool; }

    void PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                       Rect clip) override;

private:
    Library* m_library;
    int32_t m_item;
    int32_t m_tool = QueryFirstToolButton;
    ClassSnapshot m_snapshot;
};

// The layout pane (window 7102).
class QueryLayoutPane : public QueryPane {
public:
    QueryLayoutPane(QueryDocument& document, int32_t reportItem, const ItemAddress& queryClass,
                    VisualObject* parent, Rect rect);
    ~QueryLayoutPane() override;

    QueryReportSurface* Surface() const { return m_surface; }

    void TakeSnapshot() override { m_surface->TakeSnapshot(); }
    void RestoreSnapshot() override { m_surface->RestoreSnapshot(); }

    // The font submenu: the document's report fonts from line 4500, a
    // blank line, then the lines of the texts from 5151.
    void RebuildFontMenu();
    const MenuRef& FontMenu() const { return m_fontMenu; }

    void GetMinimumSize(int16_t& width, int16_t& height) override;
    // Activation and the closing of the pane's window go to the surface.
    void OnActivate(bool active) override { m_surface->OnActivate(active); }
    void OnOwnWindowClosed(NativeWindow* window) override { m_surface->OnOwnWindowClosed(window); }
    void ExecuteCommand(int32_t command, int32_t value, int32_t value2) override;
    void Notify(int16_t code, intptr_t value, int32_t value2) override;
    // The window's menu (7100) is the window's to prepare.
    bool PrepareContextMenu(int16_t code) override;
    void HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) override;
    void PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) override;

private:
    void BuildMenus();

    // The submenus the format menu hangs (the buttons hold their menus).
    MenuRef m_fontMenu;
    MenuRef m_sizeMenu;
    MenuRef m_alignMenu;
    QueryDocument& m_document;
    ItemAddress m_queryClass;
    QueryReportSurface* m_surface = nullptr;
};

// The preview pane (window 7103): a plain container, not a query pane.
class QueryPreviewPane : public ContainerObject {
public:
    ZERVA_ALLOCATED_CLASS

    QueryPreviewPane(VisualObject* parent, Rect rect);

    // The screen area (child 1): the screen target of a run.
    VisualObject* ScreenArea() const { return FindChild(QueryPaneMainChild, false); }
    // Child 1 as the screen report window a run put there, or null.
    ScreenReportWindow* Report() const;
    // Whether the pane shows the job of a run.
    bool ShowsReport() const;
    // Hides the screen report, closes the other windows of its job and
    // lets go of the job.
    void Clear();

    void GetMinimumSize(int16_t& width, int16_t& height) override;
    void ExecuteCommand(int32_t command, int32_t value, int32_t value2) override;
    void Notify(int16_t code, intptr_t value, int32_t value2) override;
    // The window's menu (7100) is the window's to prepare, the report menu
    // (7700) the screen report's while one shows.
    bool PrepareContextMenu(int16_t code) override;
    void HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) override;
    void PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) override;
};

// The program-wide look of the panes: the separator line under child 1 and
// the height of the button bar above it, which a pane's minimum height
// adds to its child's.
struct QueryPaneLookSettings {
    bool separatorLine = true;
    int16_t barHeight = 22;
};
QueryPaneLookSettings& QueryPaneLook();

// Puts a pop-up menu button with the built-in menu (its title text given)
// in the place of the pane's child of the identifier, in the template's
// font; the lines of the menu are sent to the pane as commands.
PopupMenuControl* PlacePaneMenuButton(ContainerObject& pane, int32_t identifier, int32_t menuNumber,
                                      int32_t titleText);
// Sends the lines of the menu (and of its submenus) to the object as
// commands.
void RouteMenuLinesTo(const MenuRef& menu, VisualObject& target);

// The separator line along the bottom of a pane's child 1, when the
// program's separator option is on.
void PaintPaneSeparator(ContainerObject& pane, const ViewCursor& cursor);
// Posts the command for the query window the pane belongs to (a double
// click on a pane's child posts 7193 this way).
void PostQueryWindowCommand(VisualObject& pane, int32_t command, int32_t value);
