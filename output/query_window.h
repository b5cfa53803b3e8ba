// The query window: one open query document in a window of the
// development environment (window 7000, the bare frame of template 2200).
//
// The window owns its document and shows one of its three panes at a time
// (query_panes.h): the query definition pane over the query class (the
// class named by text 22006), the layout pane over the result report (text
// 22007) and the preview pane with the screen report of the last run. It
// carries the commands of the query tool, 7101 to 7113 and 7193, which come
// from the query menu and from the panes' text buttons 11 to 23.
//
// What the window asks of the query tool's other parts (the template
// dialog, the page settings dialog, the printer setup, the colour palette
// and the query menu) it reaches through the service tables below; a call
// of one nobody installed is a fatal error that names it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/host/action_queue.h"
#include "core/memory/allocation.h"
#include "core/memory/service.h"
#include "output/query_panes.h"
#include "output/query_tool.h"

class QueryDocument;
class QueryWindow;

// The placement kind of the window's stored position.
constexpr int16_t QueryWindowPlacementKind = 15;

// The window's commands.
constexpr int32_t QueryCommandShowQuery = 7101;
constexpr int32_t QueryCommandShowLayout = 7102;
constexpr int32_t QueryCommandPreview = 7103;    // run when the preview is empty
constexpr int32_t QueryCommandRunPreview = 7104; // run always
constexpr int32_t QueryCommandTemplate = 7105;
constexpr int32_t QueryCommandPageSettings = 7106;
constexpr int32_t QueryCommandClose = 7107;
constexpr int32_t QueryCommandSaveAs = 7109;
constexpr int32_t QueryCommandPrinterSetup = 7111;
constexpr int32_t QueryCommandPrint = 7112;
constexpr int32_t QueryCommandPrintAsking = 7113;
constexpr int32_t QueryCommandNextPane = 7193;
// The command that lets the user open a data file.
constexpr int32_t QueryCommandOpenDataFile = 52;

// The question before a changed query closes, the one before a revert, and
// the title's session part ("$": the session name).
constexpr int32_t TextQuerySaveChanges = 22009;
constexpr int32_t TextQueryRevert = 22012;
constexpr int32_t TextQuerySessionTitle = 24502;

// The context menus: the window's commands, and the column line's.
constexpr int16_t QueryWindowMenu = 7100;
constexpr int16_t QueryColumnMenu = 7200;
constexpr int32_t QueryColumnLineCommand = 7202;
constexpr int32_t QueryColumnFirstFlag = 7205, QueryColumnSecondFlag = 7206;
// The column of a query line whose bits 0 and 1 those two lines show.
constexpr int16_t QueryLineFlagsColumn = 7;

// The notices the window takes: the document changed (3, 4), store the
// edits (9); the layout pane is told 11 after a report generation.
constexpr int16_t QueryNotifyChanged = 3, QueryNotifyChangedToo = 4, QueryNotifyStoreEdits = 9;
constexpr int16_t QueryNotifyReportGenerated = 11;

// The dialogs and windows of the query tool the window opens.
struct QueryWindowDialogServices {
    // The template dialog for the open query (the query tool's NewQuery
    // with this window): 0 or the error.
    Service<int16_t(QueryWindow& window)> newQuery{"QueryWindowDialogs()", "newQuery"};
    // The page settings dialog (window 7106) on the report class.
    Service<int16_t(QueryWindow& window, int32_t reportItem)> pageSettings{"QueryWindowDialogs()",
                                                                           "pageSettings"};
    // The printer setup dialog of the output layer.
    Service<int16_t()> printerSetup{"QueryWindowDialogs()", "printerSetup"};
    // The document's colour palette window.
    Service<int16_t(QueryDocument& document)> openPalette{"QueryWindowDialogs()", "openPalette"};
};
QueryWindowDialogServices& QueryWindowDialogs();

// Set when a report generation left out columns that did not fit (22060);
// the query definition pane clears it before it adds columns and tells the
// user once afterwards.
bool& QueryReportTooWide();

// The query menu (menu 111) as the window changes it.
struct QueryMenuServices {
    // Rebuilds the menu: its window list follows the open windows.
    Service<void()> rebuild{"QueryMenus()", "rebuild"};
    // Enables or greys a line of the menu (7108 and 7110).
    Service<void(int32_t command, bool enabled)> enableLine{"QueryMenus()", "enableLine"};
};
QueryMenuServices& QueryMenus();

class QueryWindow : public QueryPane, public QueryToolWindow {
public:
    // Builds the window over the document, which it owns from now on; the
    // changed flag is the caller's (1 for a converted query file). On an
    // error the caller deletes the window (and so the document).
    QueryWindow(QueryDocument* document, bool changed, int16_t& error);
    ~QueryWindow() override;

    QueryDocument& Document() const { return *m_document; }
    QueryDocument& Document() override { return *m_document; }
    int32_t QueryItem() const { return m_queryItem; }
    int32_t ReportItem() const { return m_reportItem; }
    int16_t CurrentPane() const { return m_currentPane; }
    QueryDefinitionPanel* QueryPanel() const { return m_queryPane; }
    QueryLayoutPane* LayoutPane() const { return m_layoutPane; }
    QueryPreviewPane* PreviewPane() const { return m_previewPane; }
    bool IsNativeQuery() const;

    int32_t MenuCommand() const override { return m_menuCommand; }
    void SetMenuCommand(int32_t command) override { m_menuCommand = command; }
    bool AskedToClose() const { return m_askedToClose != 0; }
    void SetAskedToClose(bool asked) { m_askedToClose = asked ? 1 : 0; }

    void ShowPane(int16_t pane);
    void UpdateTitle();
    // The document's title, and for an SQL query its session (text 24502).
    void GetTitle(CountedString& out) const override;
    bool IsUntitled() const override;
    bool ConfirmSaveQuery(bool noCancel) override;
    void RunWindowCommand(int32_t command, int32_t value) override { ExecuteCommand(command, value, 0); }
    void BringForward() override;
    void RefreshPanes();
    bool IsChanged() override;
    void SetChanged(bool changed);
    void StoreEdits(bool flag, bool endEditing = true);
    int16_t RegenerateReport(int32_t mode, int32_t changedLine);
    // Lines 7108 and 7110 of the query menu, from the changed state.
    void UpdateMenuLines();

    // ---- Window object operations ----
    void ExecuteCommand(int32_t command, int32_t value, int32_t value2) override;
    void HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) override;
    void HandleMessage(WindowMessageAction& action, ActionResult& result) override;
    void Notify(int16_t code, intptr_t value, int32_t value2) override;
    void OnActivate(bool active) override;
    void OnOwnWindowClosed(NativeWindow* window) override;
    void GetMinimumSize(int16_t& width, int16_t& height) override;
    // A help click at the point of the program's own click goes to the
    // object that click was made for; any other to the object under it.
    void ShowHelpAtPoint(VisualObject* target, Point point) override;
    bool PrepareContextMenu(int16_t code) override;
    void GetClassAddress(ClassAddress& out) const override;

    // ---- Pane operations, handed to the panes ----
    void AddFileClass(int32_t fileClass) override;
    void AddColumns(int32_t value1, int32_t value2, int32_t value3) override;
    void RemoveFileClass(int32_t fileClass) override;
    bool NextFileClass(int32_t& index, int32_t& group) override;
    bool HasCurrentLine(ListObject* line) override;
    void TakeSnapshot() override;
    void RestoreSnapshot() override;

    // The menu lines of the last context menu prepared: checked and
    // enabled states by command (for the menus that show them).
    struct MenuLineState {
        int32_t command;
        bool enabled;
        bool checked;
    };
    const std::vector<MenuLineState>& PreparedMenuLines() const { return m_preparedLines; }

private:
    int16_t FindOrCreateClass(int32_t textNumber, int32_t type, int32_t& item, bool& created);
    // Runs into the preview (7103, 7104) or prints (7112, 7113).
    void RunIntoPreview(int32_t command);
    void Print(int32_t command);
    // Without a data file a native query waits for command 52: true when
    // the command was put off.
    bool PutOffWithoutDataFile(int32_t command, int32_t value);
    void Save(bool saveAs);
    void Revert();
    void ShowError(int16_t error);
    void EnablePreviewButtons(bool enabled);

    QueryDocument* m_document;
    int16_t m_currentPane = 0;
    int32_t m_queryItem = 0;
    int32_t m_reportItem = 0;
    QueryDefinitionPanel* m_queryPane = nullptr;
    QueryLayoutPane* m_layoutPane = nullptr;
    QueryPreviewPane* m_previewPane = nullptr;
    uint8_t m_changed = 0;
    uint8_t m_building = 0;
    uint8_t m_askedToClose = 0;
    int32_t m_menuCommand = 0;
    std::vector<MenuLineState> m_preparedLines;
};

// The query window a pane or one of its children belongs to, or null.
QueryWindow* QueryWindowOf(VisualObject& object);

// The action kind of a window command carried out later.
constexpr int16_t PendingActionWindowCall = 7;

// A window command carried out later, when the window is still there.
class DeferredWindowCall : public PendingAction {
public:
    ZERVA_ALLOCATED_CLASS
    DeferredWindowCall(VisualObject& window, int32_t command, int32_t value);
    void Run() override;
    std::unique_ptr<PendingAction> Clone() const override;
    int32_t Command() const { return m_command; }
    int32_t Value() const { return m_value; }

private:
    DeferredWindowCall(int32_t command, int32_t value)
        : PendingAction(PendingActionWindowCall), m_window(0), m_command(command), m_value(value) {}

    uint32_t m_window;
    int32_t m_command;
    int32_t m_value;
};

// Asks with text 22009 whether to save a changed query before the window
// closes: Yes saves (an untitled document through the save-as dialog), No
// goes on, Cancel (offered unless noCancel, the program quitting) refuses.
// True when the window may close.
bool ConfirmSaveQuery(QueryWindow& window, bool noCancel);

// Installs the query window behind the query tool and the query dialogs,
// and what the window asks of them, of the printer setup and of the query
// menu (the colour palette is installed by the application).
void InstallQueryWindow();

// Moves the controls of a query pane's template a few pixels for the 3-D
// look (the templates are laid out for the flat look); nothing in the flat
// look or for another template.
void AdjustQueryDialogLayout(ContainerObject& pane, int32_t templateNumber);
