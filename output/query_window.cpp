// The query window (see query_window.h).
#include "output/query_window.h"

#include <algorithm>

#include "core/core_errors.h"
#include "core/host/action_result.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/memory/live_objects.h"
#include "core/rows/list_object.h"
#include "core/host/program_menus.h"
#include "core/text/resource_text.h"
#include "data/context/data_facade.h"
#include "fields/sql_statement_window.h"
#include "fields/template_layout.h"
#include "fields/text_button_control.h"
#include "library/store/class_content.h"
#include "library/store/library.h"
#include "output/query_dialogs.h"
#include "output/report_instance.h"
#include "output/report_settings.h"
#include "platform/gui/cursors.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_box.h"
#include "platform/gui/window_placement.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "shell/native_windows/window_message_action.h"
#include "shell/native_windows/window_services.h"
#include "shell/printer/printer_device.h"
#include "sql/query_document.h"
#include "sql/query_report_layout.h"
#include "sql/query_run.h"
#include "sql/select_statement.h"

namespace {

constexpr int16_t ErrorNoWindowMemory = 1109;
constexpr int32_t VirtualKeyControl = 0x11;
// The window messages after which the menu lines follow the changed state:
// a key press, and 17.
constexpr int32_t MessageKeyPress = 4, MessageAfterEdit = 17;
// The close request among the event codes.
constexpr int32_t CodeCloseRequest = 10;
constexpr int32_t KindClick = 4;
// The report destinations that show on the screen.
constexpr int16_t DestinationScreen = 1, DestinationPreview = 7;

// The wait cursor for the guard's lifetime.
class WaitCursorScope {
public:
    // The cursor in force before is kept and put back by the destructor, also on an early return.
    // The template command and Revert open a block around the guard so that it ends before an
    // error message comes up.
    WaitCursorScope() : m_previous(platform::SetCursor(platform::LoadCursor(nullptr, platform::IDC_WAIT))) {}
    ~WaitCursorScope() { platform::SetCursor(m_previous); }
    WaitCursorScope(const WaitCursorScope&) = delete;
    WaitCursorScope& operator=(const WaitCursorScope&) = delete;

private:
    platform::HCURSOR m_previous;
};

bool ControlHeld() {
    return (platform::GetKeyState(VirtualKeyControl) & 0x8000) != 0;
}

// The document's title with the placeholder text's "$" replaced by it.
void TextWithTitle(int32_t textNumber, const QueryDocument& document, String255& out) {
    String255 title;
    document.GetTitle(title);
    LoadResourceText(textNumber, out);
    out.SubstituteDollar(title);
}

// The query's select statement, built as an SQL run builds it, in its
// layout form in the statement window.
int16_t ShowStatementOf(QueryDocument& document, const ItemAddress& queryClass) {
    // Reads the class, fills the select from it and shows the text; no query is run. A failed read
    // returns its error before the statement window is touched.
    QueryClassContent query;
    int16_t error = ReadQueryClass(document, queryClass, query);
    if (error != 0)
        return error;
    SelectQuery select;
    FillSelectQuery(query, select);
    DataStatementNames names(queryClass);
    return ShowSelectStatement(names, select);
}

} // namespace

QueryWindowDialogServices& QueryWindowDialogs() {
    static QueryWindowDialogServices services;
    return services;
}

bool& QueryReportTooWide() {
    static bool tooWide = false;
    return tooWide;
}

QueryMenuServices& QueryMenus() {
    static QueryMenuServices services;
    return services;
}

// ---- Building ----

QueryWindow::QueryWindow(QueryDocument* document, bool changed, int16_t& error)
    : QueryPane(QueryWindowKind), m_document(document) {
    // A constructor cannot return an error, so it goes out through the reference, and
    // makeQueryWindow deletes the window when it is not 0. The early returns below leave some
    // panes null, and the destructor and StoreEdits have to cope with that. The document is owned
    // from the initialiser on, so it goes with a failed window.
    error = 0;
    // Set while panes are still missing; OnActivate does nothing until it is cleared on the last
    // line.
    m_building = 1;
    NativeWindow* native = NativeWindowDialog(this, SqlStatementTemplate, false);
    if (native == nullptr) {
        error = ErrorNoWindowMemory;
        return;
    }
    native->m_windowKind = QueryWindowKind;
    bool queryCreated = false;
    error = FindOrCreateClass(TextQueryClassName, ClassTypeSearch, m_queryItem, queryCreated);
    if (error != 0)
        return;
    // The address and the attachment need the item number FindOrCreateClass has just given.
    // DetachEverywhere in the destructor and in Revert undoes the attachment.
    m_classAddress.SetFromLibraryItem(m_document, m_queryItem);
    m_document->AttachToItem(m_queryItem, 0, this);

    platform::RECT client{};
    platform::GetClientRect(native->m_window, &client);
    Rect area = Rect::Make(static_cast<int16_t>(client.left), static_cast<int16_t>(client.top),
                           static_cast<int16_t>(client.right), static_cast<int16_t>(client.bottom));
    m_queryPane = new QueryDefinitionPanel(*m_document, m_queryItem, this, area);

    bool reportNew = false;
    error = FindOrCreateClass(TextQueryReportName, ClassTypeReport, m_reportItem, reportNew);
    if (error != 0)
        return;
    m_document->AttachToItem(m_reportItem, 0, this);

    m_layoutPane = new QueryLayoutPane(*m_document, m_reportItem, m_classAddress, this, area);
    m_previewPane = new QueryPreviewPane(this, area);
    for (VisualObject* pane :
         {static_cast<VisualObject*>(m_queryPane), static_cast<VisualObject*>(m_layoutPane),
          static_cast<VisualObject*>(m_previewPane)}) {
        pane->m_growsWidth = 1;
        pane->m_growsHeight = 1;
    }

    RefreshPanes();
    // SetChanged(false) also clears the changed marks of both classes, so it has to wait until
    // both item numbers are known.
    SetChanged(changed);
    // A report class that was already in the document keeps its layout; generating is for one
    // created a moment ago.
    if (reportNew)
        RegenerateReport(QueryLayoutFresh, -1);

    if (!PlacementTableEntry(QueryWindowPlacementKind).rect.IsEmpty())
        native->PlaceAtKindPosition(QueryWindowPlacementKind);
    UpdateTitle();
    ShowPane(1);
    Realise();
    native->BringToFront(true);
    m_building = 0;
}

int16_t QueryWindow::FindOrCreateClass(int32_t textNumber, int32_t type, int32_t& item, bool& created) {
    String255 name;
    LoadResourceText(textNumber, name);
    int32_t foundType = 0;
    created = false;
    if (m_document->FindItem(name, item, foundType, true, true)) {
        if (foundType == type)
            return 0;
        // A class of the name but of another type goes, and the class is
        // made as when there was none: working on a deleted item would read
        // freed content.
        m_document->DeleteItem(item);
    }
    item = 0;
    int16_t error = m_document->CreateItem(name, type, item);
    if (error == 0)
        created = true;
    return error;
}

QueryWindow::~QueryWindow() {
    // The panes go first: they work on the document's classes.
    while (VisualObject* child = FirstChild())
        delete child;
    // The loop above deleted the panes as children of the window. Cleared pointers make StoreEdits
    // and RefreshPanes skip them if they are called during the rest of the destruction.
    m_queryPane = nullptr;
    m_layoutPane = nullptr;
    m_previewPane = nullptr;
    if (m_document != nullptr) {
        // Detached before the document can be deleted or live on in a running query, so that it no
        // longer refers to this window.
        m_document->DetachEverywhere(this);
        // A running document goes when its run ends.
        m_document->MarkForDeletion();
        QueryDocument::DeleteIfMarked(m_document);
        m_document = nullptr;
    }
    QueryMenus().rebuild();
}

bool QueryWindow::IsNativeQuery() const {
    return !m_document->IsSql();
}

void QueryWindow::RefreshPanes() {
    if (m_queryPane != nullptr)
        m_queryPane->Refresh();
    if (m_layoutPane != nullptr)
        m_layoutPane->Surface()->Invalidate(true, false);
}

// ---- Panes and title ----

void QueryWindow::ShowPane(int16_t pane) {
    // Asking for the pane already shown is ignored, as is a number outside 1 to 3. The edits are
    // stored before m_currentPane changes, so that the next pane works from the report class as
    // last edited.
    if (pane == m_currentPane || pane < 1 || pane > 3)
        return;
    StoreEdits(true, true);
    m_currentPane = pane;
    VisualObject* panes[] = {m_queryPane, m_layoutPane, m_previewPane};
    // Hidden first, shown second: the panes cover the same area, and two visible ones would draw
    // over each other. The array counts from 0, so pane 2, the layout, is panes[1].
    for (VisualObject* each : panes)
        if (each != nullptr)
            each->SetVisible(false, true);
    VisualObject* shown = panes[pane - 1];
    if (shown == nullptr)
        return;
    shown->SetVisible(true, true);
    GiveCurrentFieldTo(*shown);
}

void QueryWindow::GetTitle(CountedString& title) const {
    m_document->GetTitle(title);
    if (m_document->IsSql()) {
        String255 session;
        LoadResourceText(TextQuerySessionTitle, session);
        String255 name;
        name.SetText(m_document->SessionName().c_str());
        session.SubstituteDollar(name);
        title.Append(session);
    }
}

bool QueryWindow::IsUntitled() const {
    return m_document->IsUntitled();
}

bool QueryWindow::ConfirmSaveQuery(bool noCancel) {
    return ::ConfirmSaveQuery(*this, noCancel);
}

void QueryWindow::BringForward() {
    if (m_nativeWindow == nullptr)
        return;
    m_nativeWindow->BringToFront(true);
    m_nativeWindow->Update();
}

void QueryWindow::UpdateTitle() {
    String255 title;
    GetTitle(title);
    if (m_nativeWindow != nullptr)
        m_nativeWindow->SetTitle(title);
    QueryMenus().rebuild();
}

// ---- The changed state ----

bool QueryWindow::IsChanged() {
    // The marks of the two classes are folded into m_changed, where the state then sticks:
    // clearing the marks elsewhere does not make the query unchanged again. SetChanged(false) is
    // the way back.
    if (m_changed == 0 && (m_document->IsItemChanged(m_queryItem) || m_document->IsItemChanged(m_reportItem)))
        m_changed = 1;
    return m_changed != 0;
}

void QueryWindow::SetChanged(bool changed) {
    m_changed = changed ? 1 : 0;
    // Both marks have to go too, or the IsChanged call in UpdateMenuLines would set m_changed
    // straight back to 1. With true the marks are left alone, since m_changed decides by itself.
    if (!changed) {
        m_document->MarkItemChanged(m_queryItem, false);
        m_document->MarkItemChanged(m_reportItem, false);
    }
    UpdateMenuLines();
}

void QueryWindow::UpdateMenuLines() {
    bool changed = IsChanged();
    QueryMenus().enableLine(QueryCommandRevert, changed && !m_document->IsUntitled());
    // An untitled query can always be saved.
    QueryMenus().enableLine(QueryCommandSave, changed || m_document->IsUntitled());
}

void QueryWindow::StoreEdits(bool flag, bool) {
    if (m_nativeWindow == nullptr || m_layoutPane == nullptr)
        return;
    // m_changed is read directly, so marks not yet folded in by IsChanged do not count. With flag
    // false, storing alone does not make an unchanged query a changed one. The second parameter is
    // not used.
    bool wasChanged = m_changed != 0;
    m_layoutPane->Surface()->SaveClass();
    if (!flag && !wasChanged)
        SetChanged(false);
}

int16_t QueryWindow::RegenerateReport(int32_t mode, int32_t changedLine) {
    WaitCursorScope wait;
    QueryReportRequest request;
    request.mode = mode;
    request.changedLine = changedLine;
    request.port = &m_port;
    request.document = m_document;
    request.queryItem = m_queryItem;
    request.reportItem = m_reportItem;
    request.sql = m_document->IsSql();
    request.qualifiedNames = m_document->QualifiedNames();
    int16_t result = GenerateReport(request);
    // A report that is too wide is recorded in QueryReportTooWide and shows no message here. The
    // snapshots are left alone too, so whoever asked for the report decides what follows.
    if (result == ErrorQueryReportTooWide) {
        QueryReportTooWide() = true;
        return result;
    }
    // Codes below 100 are not treated as errors, as in ShowError. The layout pane is told, because
    // the report class was generated without its doing.
    if (result < 100) {
        if (m_layoutPane != nullptr)
            m_layoutPane->Notify(QueryNotifyReportGenerated, 0, 0);
        return result;
    }
    ShowOkMessage(result, nullptr);
    // A failed generation brings both panes back to the last snapshot, so one must have been taken
    // before the edit. Taking another leaves a fresh starting point for the next attempt.
    RestoreSnapshot();
    TakeSnapshot();
    return result;
}

// ---- Commands ----

void QueryWindow::ShowError(int16_t error) {
    if (error >= 100)
        ShowOkMessage(error, nullptr);
}

void QueryWindow::ExecuteCommand(int32_t command, int32_t value, int32_t) {
    if (command > QueryCommandNextPane)
        return;
    switch (command) {
    case QueryCommandShowQuery:
        ShowPane(1);
        break;
    case QueryCommandShowLayout:
        ShowPane(2);
        break;
    case QueryCommandPreview:
    case QueryCommandRunPreview:
        RunIntoPreview(command);
        break;
    case QueryCommandTemplate: {
        int16_t error = 0;
        {
            WaitCursorScope wait;
            // The snapshot is taken before the dialog opens, so that restoreSnapshots can bring
            // the panes back. The block ends the wait cursor before an error is shown.
            TakeSnapshot();
            error = QueryWindowDialogs().newQuery(*this);
        }
        ShowError(error);
        break;
    }
    case QueryCommandPageSettings:
        TakeSnapshot();
        ShowError(QueryWindowDialogs().pageSettings(*this, m_reportItem));
        break;
    case QueryCommandClose:
        // ConfirmSaveQuery leaves the asked-to-close flag set, so OnOwnWindowClosed does not put
        // the same question a second time.
        if (::ConfirmSaveQuery(*this, false) && m_nativeWindow != nullptr)
            m_nativeWindow->Close(false);
        break;
    case QueryCommandSave:
        Save(false);
        break;
    case QueryCommandSaveAs:
        Save(true);
        break;
    case QueryCommandRevert:
        Revert();
        break;
    case QueryCommandPrinterSetup:
        ShowError(QueryWindowDialogs().printerSetup());
        break;
    case QueryCommandPrint:
    case QueryCommandPrintAsking:
        Print(command);
        break;
    case QueryCommandNextPane: {
        // Indexed by the current pane, with entry 0 as filler. From pane 1, value 0 gives
        // forward[1] = 2 and another value gives backward[1] = 3; from pane 3, forward leads back
        // to 1.
        static const int16_t forward[] = {0, 2, 3, 1};
        static const int16_t backward[] = {0, 3, 1, 2};
        if (m_currentPane < 1 || m_currentPane > 3)
            break;
        int16_t next = value == 0 ? forward[m_currentPane] : backward[m_currentPane];
        // The sum relies on the three pane commands being numbered in pane order: next 2 gives
        // QueryCommandShowQuery + 1. Going through the command instead of ShowPane lets the
        // preview run the query when it has no report yet.
        ExecuteCommand(QueryCommandShowQuery + next - 1, 0, 0);
        break;
    }
    default:
        break;
    }
}

void QueryWindow::Save(bool saveAs) {
    StoreEdits(true, true);
    int16_t error = 0;
    bool untitled = m_document->IsUntitled();
    // An untitled document has no file to write to, so it takes the save dialog even for a plain
    // save. The title is renewed on this way alone, as a plain save keeps the name.
    if (saveAs || untitled) {
        error = QueryWindows().saveAs(*m_document);
        if (error == 0)
            UpdateTitle();
    } else {
        WaitCursorScope wait;
        error = m_document->Save();
    }
    // After an error the query stays changed, so the save question still comes up later.
    if (error == 0)
        SetChanged(false);
    ShowError(error);
}

void QueryWindow::Revert() {
    String255 question;
    TextWithTitle(TextQueryRevert, *m_document, question);
    if (!AskYesNo(TextQueryRevert, &question))
        return;
    int16_t error = 0;
    {
        WaitCursorScope wait;
        // Panes and window let go of the classes before the document replaces its content;
        // otherwise they would go on working with items that may no longer exist.
        m_queryPane->ReleaseClass();
        m_layoutPane->Surface()->SetReportItem(0);
        m_document->DetachEverywhere(this);
        error = m_document->Revert();
        if (error == 0) {
            String255 name;
            int32_t type = 0;
            LoadResourceText(TextQueryClassName, name);
            // The items are looked up by name again because their numbers may differ after the
            // revert. A class that is missing gives item 0.
            if (!m_document->FindItem(name, m_queryItem, type, true, true))
                m_queryItem = 0;
            LoadResourceText(TextQueryReportName, name);
            if (!m_document->FindItem(name, m_reportItem, type, true, true))
                m_reportItem = 0;
            m_classAddress.SetFromLibraryItem(m_document, m_queryItem);
            m_queryPane->TakeUpClass(m_queryItem);
            m_layoutPane->Surface()->SetReportItem(m_reportItem);
            m_document->AttachToItem(m_queryItem, 0, this);
            m_document->AttachToItem(m_reportItem, 0, this);
            SetChanged(false);
            UpdateTitle();
        }
    }
    // After a failed revert the panes have no classes to work on, so the window is closed instead
    // of being left empty.
    if (error != 0) {
        if (m_nativeWindow != nullptr)
            m_nativeWindow->Close(false);
        ShowError(error);
    }
}

bool QueryWindow::PutOffWithoutDataFile(int32_t command, int32_t value) {
    // A native query reads the data file, while an SQL query goes on without one. False tells the
    // caller to carry on; true tells it to return at once, as the command comes back later through
    // DeferredWindowCall and ExecuteCommand.
    if (GetCurrentDataFile() != nullptr || !IsNativeQuery())
        return false;
    ActionQueue* main = QueueEntry(QueueEntryMain);
    if (main == nullptr)
        return false;
    // Pushed at the head in this order, so that 52 runs first.
    main->PushFront(std::make_unique<DeferredWindowCall>(*this, command, value));
    main->PushFront(std::make_unique<CommandAction>(QueryCommandOpenDataFile));
    return true;
}

void QueryWindow::EnablePreviewButtons(bool enabled) {
    for (VisualObject* child = m_previewPane->FirstChild(); child != nullptr; child = child->m_nextSibling)
        if (dynamic_cast<TextButtonControl*>(child) != nullptr)
            child->SetDisabled(!enabled);
}

void QueryWindow::RunIntoPreview(int32_t command) {
    if (m_document->IsSql() && ControlHeld()) {
        ShowError(ShowStatementOf(*m_document, m_classAddress));
        return;
    }
    StoreEdits(true, true);
    // QueryCommandPreview is content with a report already in the pane; QueryCommandRunPreview
    // does not stop here and runs the query again.
    if (command == QueryCommandPreview && m_previewPane->ShowsReport()) {
        ShowPane(3);
        return;
    }
    if (PutOffWithoutDataFile(command, 0))
        return;
    // Cleared after the put-off test, so a postponed run leaves the old report in place.
    m_previewPane->Clear();
    UserDialogs().showWorkingMessage(false, false, true, true,
                                     m_document->IsSql() ? TextQueryReadingSql : TextQueryReadingNative,
                                     nullptr);
    ShowPane(3);
    EnablePreviewButtons(false);
    // A run may mark the classes as changed although the user edited nothing. The state is noted
    // before it, and an unchanged query is set back afterwards; Print does the same.
    bool wasChanged = IsChanged();
    QueryRunRequest request;
    request.queryClass = m_classAddress;
    request.screenTarget = m_previewPane->ScreenArea();
    request.dataFile = GetCurrentDataFile();
    request.destination = QueryToBeChosen;
    request.ask = 0;
    request.option = 0;
    request.printerDialog = 1;
    request.passDocument = 0;
    int16_t result = RunQuery(m_document, request);
    ShowError(result);
    if (!wasChanged)
        SetChanged(false);
    EnablePreviewButtons(true);
}

void QueryWindow::Print(int32_t command) {
    if (PutOffWithoutDataFile(command, 0))
        return;
    bool wasChanged = IsChanged();
    QueryRunRequest request;
    request.queryClass = m_classAddress;
    const ReportDestination& destination = CurrentReportDestination();
    void* field = CurrentReportRunSettings().outputWindowField;
    // Both conditions count: type 7 with an output field sends the report there as destination 7,
    // while type 7 without a field falls to QueryToBeChosen, as the types other than 1 and 7 do.
    if ((destination.type == DestinationScreen || destination.type == DestinationPreview) &&
        field != nullptr) {
        request.destination = static_cast<int16_t>(destination.type);
        request.screenTarget = field;
    } else {
        request.destination = QueryToBeChosen;
    }
    request.ask = command == QueryCommandPrintAsking ? 1 : 0;
    request.dataFile = GetCurrentDataFile();
    request.option = 0;
    request.printerDialog = 1;
    request.passDocument = 0;
    ShowError(RunQuery(m_document, request));
    if (!wasChanged)
        SetChanged(false);
}

// ---- Events and notices ----

void QueryWindow::HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) {
    int32_t kind = 0, code = 0, number = 0, value = 0;
    auto* event = action.Kind() == PendingActionEvent ? static_cast<EventObject*>(&action) : nullptr;
    bool closeRequest = event != nullptr && event->Type() == EventCloseRequest;
    // A refusal marks the request as handled, and returning keeps it from the base class, so the
    // window stays open. Consent falls through to the ordinary handling.
    if (!result.IsSet() && closeRequest && !::ConfirmSaveQuery(*this, false)) {
        result.SetHandled();
        return;
    }
    if (!result.IsSet() && source != nullptr && action.GetEventInfo(source, kind, code, number, value)) {
        // A close can also arrive as an event code. The closeRequest test keeps one action that
        // shows both signs from asking the user twice.
        if (code == CodeCloseRequest && !closeRequest && !::ConfirmSaveQuery(*this, false)) {
            result.SetHandled();
            return;
        }
        if (kind == KindClick && source->m_fieldId >= QueryFirstButton &&
            source->m_fieldId <= QueryLastButton) {
            ExecuteCommand(source->m_fieldId + QueryButtonCommandOffset, 0, 0);
            result.SetHandled();
            return;
        }
    }
    QueryPane::HandleNavigation(source, action, result);
}

void QueryWindow::HandleMessage(WindowMessageAction& action, ActionResult& result) {
    QueryPane::HandleMessage(action, result);
    if (!result.IsSet() && (action.Code() == MessageKeyPress || action.Code() == MessageAfterEdit))
        UpdateMenuLines();
}

void QueryWindow::Notify(int16_t code, intptr_t value, int32_t value2) {
    // The value is compared with the document's address as a Library, so m_document is cast to
    // that base first. Notices about other libraries leave m_changed alone.
    if ((code == QueryNotifyChanged || code == QueryNotifyChangedToo) &&
        value == reinterpret_cast<intptr_t>(static_cast<Library*>(m_document)))
        m_changed = 1;
    else if (code == QueryNotifyStoreEdits)
        StoreEdits(true, true);
    QueryPane::Notify(code, value, value2);
}

void QueryWindow::OnActivate(bool active) {
    if (m_layoutPane == nullptr || m_building != 0)
        return;
    m_queryPane->OnActivate(active);
    m_layoutPane->OnActivate(active);
    m_previewPane->OnActivate(active);
    // Calling this on an unchanged query also sets the menu lines, which may still show the state
    // of the query window that was active before.
    if (!IsChanged())
        SetChanged(false);
    if (!active)
        StoreEdits(true, true);
    QueryMenus().rebuild();
}

void QueryWindow::OnOwnWindowClosed(NativeWindow* window) {
    // Asked without a cancel choice, because the window is already closing. When a close command
    // or request has put the question before, the flag is set and it is skipped.
    if (m_askedToClose == 0)
        ::ConfirmSaveQuery(*this, true);
    for (VisualObject* child = FirstChild(); child != nullptr; child = child->m_nextSibling)
        child->OnOwnWindowClosed(window);
    m_document->DetachEverywhere(this);
}

void QueryWindow::GetMinimumSize(int16_t& width, int16_t& height) {
    width = 0;
    height = 0;
    for (VisualObject* pane :
         {static_cast<VisualObject*>(m_queryPane), static_cast<VisualObject*>(m_layoutPane),
          static_cast<VisualObject*>(m_previewPane)}) {
        if (pane == nullptr)
            continue;
        int16_t w = 0, h = 0;
        pane->GetMinimumSize(w, h);
        width = std::max(width, w);
        height = std::max(height, h);
    }
}

// The program's own click at the last mouse point is for the object it was
// made for; any other point is for the object under it.
void QueryWindow::ShowHelpAtPoint(VisualObject* target, Point point) {
    VisualObject* to = PendingClickObjectAt(point);
    if (to == nullptr)
        to = FindTargetByUse(point, HitUse::UnderPointer);
    // Handing the call to this window itself would recurse without end, so it goes to the base
    // class, with no target; a point over no object keeps the given target.
    if (to != nullptr && to != this) {
        to->ShowHelpAtPoint(nullptr, point);
        return;
    }
    QueryPane::ShowHelpAtPoint(to == this ? nullptr : target, point);
}

bool QueryWindow::PrepareContextMenu(int16_t code) {
    m_preparedLines.clear();
    if (code == QueryWindowMenu) {
        for (int32_t line = QueryCommandShowQuery; line <= QueryCommandPreview; ++line)
            m_preparedLines.push_back({line, true, line - QueryCommandShowQuery + 1 == m_currentPane});
        return true;
    }
    if (code == QueryColumnMenu) {
        ListObject line;
        bool current = m_queryPane->HasCurrentLine(&line);
        // The flags are read when there is a current line; without one they count as 0 and the
        // three lines are disabled. A value of 3 ticks both flag lines, 1 the first alone.
        int32_t flags = current ? ContentInteger(line, QueryLineFlagsColumn) : 0;
        m_preparedLines.push_back({QueryColumnLineCommand, current, false});
        m_preparedLines.push_back({QueryColumnFirstFlag, current, current && (flags & 1) != 0});
        m_preparedLines.push_back({QueryColumnSecondFlag, current, current && (flags & 2) != 0});
        return true;
    }
    return QueryPane::PrepareContextMenu(code);
}

void QueryWindow::GetClassAddress(ClassAddress& out) const {
    out.library = m_document;
    out.item = m_queryItem;
}

// ---- Pane operations ----

void QueryWindow::AddFileClass(int32_t fileClass) {
    m_queryPane->AddFileClass(fileClass);
}

void QueryWindow::AddColumns(int32_t value1, int32_t value2, int32_t value3) {
    m_queryPane->AddColumns(value1, value2, value3);
    // The query takes the columns in either case, the layout just while its pane is shown.
    if (m_currentPane == 2)
        m_layoutPane->AddColumns(value1, value2, value3);
}

void QueryWindow::RemoveFileClass(int32_t fileClass) {
    m_queryPane->RemoveFileClass(fileClass);
}

bool QueryWindow::NextFileClass(int32_t& index, int32_t& group) {
    return m_queryPane->NextFileClass(index, group);
}

bool QueryWindow::HasCurrentLine(ListObject* line) {
    if (m_currentPane == 1)
        return m_queryPane->HasCurrentLine(line);
    if (m_currentPane == 2)
        return m_layoutPane->HasCurrentLine(line);
    return false;
}

void QueryWindow::TakeSnapshot() {
    // Both panes are recorded together, so that a restore brings back a query and a layout that
    // fit each other.
    m_queryPane->TakeSnapshot();
    m_layoutPane->TakeSnapshot();
}

void QueryWindow::RestoreSnapshot() {
    m_queryPane->RestoreSnapshot();
    m_layoutPane->RestoreSnapshot();
}

QueryWindow* QueryWindowOf(VisualObject& object) {
    // The search starts at the object itself and goes up through its parents. The kind number is a
    // quick filter; the dynamic_cast makes sure, and on failure the walk goes on.
    for (VisualObject* up = &object; up != nullptr; up = up->m_parent)
        if (up->m_kindCode == QueryWindowKind)
            if (auto* window = dynamic_cast<QueryWindow*>(up))
                return window;
    return nullptr;
}

// ---- The deferred call ----

DeferredWindowCall::DeferredWindowCall(VisualObject& window, int32_t command, int32_t value)
    : PendingAction(PendingActionWindowCall), m_window(LiveObjectIdOf(&window, LiveObjectKind::VisualObject)),
      m_command(command), m_value(value) {}

// The window is held by its live-object number, not by a pointer: once it is gone, FindLiveObject
// gives null and the command is dropped.
void DeferredWindowCall::Run() {
    // The window may have closed while the call waited.
    if (auto* window = static_cast<VisualObject*>(FindLiveObject(m_window, LiveObjectKind::VisualObject)))
        window->ExecuteCommand(m_command, m_value, 0);
}

std::unique_ptr<PendingAction> DeferredWindowCall::Clone() const {
    std::unique_ptr<DeferredWindowCall> copy(new DeferredWindowCall(m_command, m_value));
    copy->m_window = m_window;
    return copy;
}

// ---- The save prompt ----

bool ConfirmSaveQuery(QueryWindow& window, bool noCancel) {
    // Set even when nothing changed, so that OnOwnWindowClosed does not ask again. A cancel clears
    // it, because the window then stays open and a later close must ask.
    window.SetAskedToClose(true);
    if (!window.IsChanged())
        return true;
    uint32_t type = platform::MB_TASKMODAL;
    if (noCancel) {
        type |= platform::MB_YESNO;
    } else {
        type |= platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION;
        DeleteClosedWindows();
        InstalledMenus().RedrawMenuBar(false);
        if (ActionQueue* main = QueueEntry(QueueEntryMain))
            main->StampWaitingWindowActions();
    }
    String255 text;
    TextWithTitle(TextQuerySaveChanges, window.Document(), text);
    int32_t answer = UserDialogs().platformMessageBox(nullptr, text.CText(), " ", type);
    if (answer == platform::IDCANCEL) {
        window.SetAskedToClose(false);
        return false;
    }
    if (answer != platform::IDYES)
        return true;
    window.StoreEdits(true, true);
    QueryDocument& document = window.Document();
    int16_t error = 0;
    if (document.IsUntitled()) {
        error = QueryWindows().saveAs(document);
    } else {
        WaitCursorScope wait;
        error = document.Save();
    }
    if (error == 0)
        window.SetChanged(false);
    if (error >= 100)
        ShowOkMessage(error, nullptr);
    // A save that failed counts as a refusal, so the caller does not close the window over unsaved
    // changes.
    return error == 0;
}

// ---- The 3-D nudge ----

namespace {

// One row of the nudge table: the control, how far it moves right, and
// how its edges change besides.
struct Nudge {
    int16_t control;
    int16_t dx;
    int16_t leftGrows;  // the left edge moves this much further right
    int16_t rightGrows; // the right edge moves this much further right
};

constexpr Nudge DefinitionNudges[] = {
    {31, 3, 0, -3}, {32, 5, 1, -1}, {33, 7, 2, 0},  {161, 4, 0, 0}, {162, 5, 0, 0},
    {163, 6, 0, 0}, {12, 1, 0, 0},  {13, 2, 0, 0},  {14, 3, 0, 0},  {22, 4, 0, 0},
    {23, 5, 0, 0},  {102, 1, 0, 0}, {103, 2, 0, 0}, {104, 3, 0, 0}, {109, 4, 0, 0},
    {107, 1, 0, 0}, {108, 2, 0, 0}, {105, 3, 0, 0}, {110, 4, 0, 0}, {2, 4, 0, 0},
};
constexpr Nudge LayoutNudges[] = {
    {302, 1, 0, 0}, {304, 2, 0, 0}, {300, 3, 0, 0}, {301, 4, 0, 0}, {303, 5, 0, 0},
    {12, 1, 0, 0},  {13, 2, 0, 0},  {14, 3, 0, 0},  {22, 4, 0, 0},  {23, 5, 0, 0},
};
constexpr Nudge PreviewNudges[] = {
    {12, 1, 0, 0}, {13, 2, 0, 0}, {14, 3, 0, 0}, {22, 4, 0, 0}, {23, 5, 0, 0},
};

template <size_t N> void ApplyNudges(ContainerObject& pane, const Nudge (&table)[N]) {
    for (const Nudge& nudge : table) {
        VisualObject* control = pane.FindChild(nudge.control, false);
        if (control == nullptr)
            continue;
        Rect rect;
        control->GetRect(rect);
        // Row {32, 5, 1, -1} moves the left edge by 5 + 1 = 6 and the right by 5 - 1 = 4, so the
        // control shifts and gets 2 narrower. Row {31, 3, 0, -3} leaves the right edge in place.
        rect.left = static_cast<int16_t>(rect.left + nudge.dx + nudge.leftGrows);
        rect.right = static_cast<int16_t>(rect.right + nudge.dx + nudge.rightGrows);
        control->SetRect(rect);
    }
}

} // namespace

void AdjustQueryDialogLayout(ContainerObject& pane, int32_t templateNumber) {
    // The moves are added to the present positions, so calling this twice for a pane would shift
    // its controls twice. Without the 3-D look, or for another template, nothing moves.
    if (!ThreeDLook())
        return;
    if (templateNumber == QueryDefinitionTemplate)
        ApplyNudges(pane, DefinitionNudges);
    else if (templateNumber == QueryLayoutTemplate)
        ApplyNudges(pane, LayoutNudges);
    else if (templateNumber == QueryPreviewTemplate)
        ApplyNudges(pane, PreviewNudges);
}

void InstallQueryWindow() {
    QueryToolParts().makeQueryWindow = [](QueryDocument* document, bool changed) -> int16_t {
        int16_t error = 0;
        // Deleting the window after an error takes the document with it unless a run still uses
        // it, so the caller must not touch the document once an error comes back.
        auto* window = new QueryWindow(document, changed, error);
        if (error != 0)
            delete window;
        return error;
    };

    QueryWindowDialogServices& dialogs = QueryWindowDialogs();
    dialogs.newQuery = [](QueryWindow& window) { return NewQuery(&window); };
    dialogs.pageSettings = [](QueryWindow& window, int32_t reportItem) {
        return OpenQueryPageSettings(&window.Document(), reportItem, &window);
    };
    dialogs.printerSetup = []() -> int16_t {
        std::vector<uint8_t> setup;
        std::string printer;
        return RunPrintSetupDialog(setup, printer) ? 0 : ErrorCancelled;
    };
    QueryMenuServices& menus = QueryMenus();
    menus.rebuild = [] {
        MenuRef menu;
        if (menu.Find(QueryMenuNumber))
            menu.Rebuild();
        menu.Release();
    };
    menus.enableLine = [](int32_t command, bool enabled) {
        MenuRef menu;
        if (menu.Find(QueryMenuNumber))
            menu.EnableLine(command, enabled);
        menu.Release();
    };

    QueryDialogWindowServices& asked = QueryDialogWindows();
    asked.regenerate = [](VisualObject* object, int32_t mode) -> int16_t {
        auto* window = dynamic_cast<QueryWindow*>(object);
        return window != nullptr ? window->RegenerateReport(mode, 0) : 0;
    };
    asked.restoreSnapshots = [](VisualObject* object) {
        if (auto* window = dynamic_cast<QueryWindow*>(object))
            window->RestoreSnapshot();
    };
    asked.changedAndRetitled = [](VisualObject* object) {
        if (auto* window = dynamic_cast<QueryWindow*>(object)) {
            window->SetChanged(true);
            window->UpdateTitle();
        }
    };
}
