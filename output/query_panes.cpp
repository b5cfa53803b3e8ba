// The panes of a query window (see query_panes.h).
#include "output/query_panes.h"

#include <string>

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "fields/popup_controls.h"
#include "fields/template_layout.h"
#include "fields/text_button_control.h"
#include "fields/text_edit_control.h"
#include "library/manage/font_tables.h"
#include "library/store/class_transfer.h"
#include "library/store/item_handle.h"
#include "library/store/library.h"
#include "output/query_window.h"
#include "output/screen_report_native_window.h"
#include "output/screen_report_views.h"
#include "platform/gui/keyboard.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_values.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/native_window.h"
#include "sql/query_document.h"
#include "sql/query_run.h"
#include "windows/port_on_paint_context.h"

namespace {

// What the method language's translation of an event gives: a click and a
// double click on a field.
constexpr int32_t KindClick = 4;
constexpr int32_t KindDoubleClick = 5;
// The preview pane's notice that child 1 shows first.
constexpr int16_t NotifyShowScreenArea = 23;
constexpr int32_t VirtualKeyShift = 0x10;
// The separator line in the flat look.
constexpr ColourValue LightGreyColour = 0xC0C0C0;

// The high bit of the key state is set while the key is down. The low bit is the toggle state, so
// testing the whole value for non-zero would also be true after an odd number of presses.
bool ShiftHeld() {
    return (platform::GetKeyState(VirtualKeyShift) & 0x8000) != 0;
}

// The event's kind when it comes from a child of the pane: false for any
// other event.
bool ChildEvent(VisualObject* source, PendingAction& action, ActionResult& result, int32_t& kind) {
    // Only the kind goes back to the caller; the other three values are read because the call
    // needs somewhere to put them. An event whose result is already set is not decoded, and kind
    // then keeps the value it came with.
    int32_t code = 0, number = 0, value = 0;
    return !result.IsSet() && source != nullptr && action.GetEventInfo(source, kind, code, number, value);
}

// What the two panes do alike with an event of one of their children: a
// double click on the child named posts the next-pane command (backwards
// with Shift), and a click on one of the text buttons 11 to 23 runs its
// window command. True when the event was taken; kind is the event's kind
// (0 for an event of no child).
bool HandlePaneEvent(VisualObject& pane, int32_t doubleClickChild, VisualObject* source,
                     PendingAction& action, ActionResult& result, int32_t& kind) {
    // Cleared first because ChildEvent can return without writing it, and the layout pane goes on
    // to test kind after this function has returned false.
    kind = 0;
    if (!ChildEvent(source, action, result, kind))
        return false;
    if (kind == KindDoubleClick && source->m_fieldId == doubleClickChild) {
        // Posted to the main queue instead of run here, so the switch of panes happens after this
        // event has been dealt with. The value is 1 for backwards and 0 for forwards.
        PostQueryWindowCommand(pane, QueryCommandNextPane, ShiftHeld() ? 1 : 0);
        result.SetHandled();
        return true;
    }
    // A double click on one of these buttons also ends here as not taken, since only the single
    // click runs the command.
    if (kind != KindClick || source->m_fieldId < QueryFirstButton || source->m_fieldId > QueryLastButton)
        return false;
    // The command number is the button's identifier plus a fixed offset, so the identifiers and
    // the window's commands must stay in the same order. A pane without a query window still marks
    // the click as handled.
    if (QueryWindow* window = QueryWindowOf(pane))
        window->ExecuteCommand(source->m_fieldId + QueryButtonCommandOffset, 0, 0);
    result.SetHandled();
    return true;
}

// Builds a pane's children from its template, nudged for the 3-D look.
void BuildFromTemplate(ContainerObject& pane, int32_t templateNumber) {
    RunDialogFromTemplate(&pane, templateNumber, pane.m_rect.left, pane.m_rect.top, 0, true, false);
    AdjustQueryDialogLayout(pane, templateNumber);
}

// Puts the object in the place of the pane's child of the identifier (the
// child goes); the object is appended when there is no such child.
void ReplacePaneChild(ContainerObject& pane, int32_t identifier, VisualObject* object) {
    // The search can return an object whose parent is not this pane. Such a match is left where it
    // is, and the new object is appended.
    VisualObject* old = pane.FindChild(identifier, false);
    if (old == nullptr || old->m_parent != &pane) {
        pane.LinkChild(object, nullptr);
        return;
    }
    // The old child marks the position for the new one, so it may be deleted only after the
    // exchange. Pointers to it taken earlier are invalid from then on.
    pane.ReplaceChild(object, old);
    delete old;
}

// Gives the place the template set aside for a child, or the whole pane's rectangle when the
// template has no such child. Call it before the child is replaced.
Rect ChildRect(const ContainerObject& pane, int32_t identifier) {
    if (VisualObject* child = pane.FindChild(identifier, false))
        return child->m_rect;
    return pane.m_rect;
}

// The pane's own text button shows pressed.
void SetPaneButtonOn(ContainerObject& pane, int32_t identifier) {
    // A missing child and a child of another type both give null here, and then nothing happens.
    if (auto* button = dynamic_cast<TextButtonControl*>(pane.FindChild(identifier, false)))
        button->SetChecked(true);
}

// The lines of the query, kept from typing.
class QueryLinesControl : public TextEditControl {
public:
    QueryLinesControl(ContainerObject* parent, Rect rect)
        : TextEditControl(QueryPaneMainChild, parent, rect) {}
    // The flag is set again after every base update, so whatever the base call does to it, the
    // control ends up refusing keys. Setting it once in the constructor would not guarantee that.
    void UpdateScrollFlags() override {
        TextEditControl::UpdateScrollFlags();
        m_noKeys = 1;
    }
};

} // namespace

// The window passed in is taken only when the base constructor has left the pane without one. The
// definition and layout panes both pass null and so rely on the base.
QueryPane::QueryPane(int32_t kindCode, VisualObject* parent, NativeWindow* window, Rect rect)
    : ContainerObject(kindCode, kindCode, parent, rect) {
    if (window != nullptr && m_nativeWindow == nullptr)
        m_nativeWindow = window;
}

// ---- Snapshots ----

namespace {

// Opens the library's class for a snapshot: false when there is none.
bool OpenClass(Library* library, int32_t item, ItemHandle& handle) {
    // Item number 0 stands for no class, as after ReleaseClass. On success the handle is left open
    // and the caller closes it.
    if (library == nullptr || item == 0 || !library->ItemExists(item))
        return false;
    int16_t error = 0;
    handle.Open(library, item, &error);
    return error == 0;
}

} // namespace

// The old content goes first, so a failure at any later step leaves the snapshot empty, and
// Restore then leaves the class alone instead of putting back an outdated state.
void ClassSnapshot::Take(Library* library, int32_t item) {
    m_content.SetLength(0);
    ItemHandle handle;
    if (!OpenClass(library, item, handle))
        return;
    // The block returned belongs to this method. It is copied into the snapshot's own block and
    // deleted on both paths; deleting null does nothing.
    MemoryBlock* stored = handle.SaveToBlock();
    if (stored == nullptr || !m_content.CopyFrom(*stored))
        m_content.SetLength(0);
    delete stored;
    handle.Close();
}

// Emptiness is tested before the class is opened, so a snapshot that was never taken, or whose
// taking failed, cannot overwrite anything. The handle is not used for the writing: opening it
// proves that the class exists and can be read, and it stays open until the copy is back.
void ClassSnapshot::Restore(Library* library, int32_t item) {
    ItemHandle handle;
    if (IsEmpty() || !OpenClass(library, item, handle))
        return;
    // The snapshot stays for the next restore.
    RestoreClassFromCopy(library, item, m_content);
    handle.Close();
}

// ---- The query definition pane ----

QueryDefinitionPanel::QueryDefinitionPanel(QueryDocument& document, int32_t queryItem, VisualObject* parent,
                                           Rect rect)
    : QueryPane(QueryDefinitionPaneKind, parent, nullptr, rect), m_document(document), m_item(queryItem) {
    // The item number and the address name the same class in two forms: the number serves the
    // snapshots and the test for no class, the address serves the reading of the columns. Whoever
    // changes one must change the other, as ReleaseClass and TakeUpClass do.
    m_classAddress.SetFromLibraryItem(&document, queryItem);
    BuildFromTemplate(*this, QueryDefinitionTemplate);
    // The template's child serves only as a placeholder: its rectangle is read here, and the line
    // control then takes its position.
    auto* lines = new QueryLinesControl(this, ChildRect(*this, QueryPaneMainChild));
    lines->SetMultiLine(true);
    lines->m_verticalScrollBar = 1;
    lines->m_growsWidth = 1;
    lines->m_growsHeight = 1;
    ReplacePaneChild(*this, QueryPaneMainChild, lines);
    lines->m_fieldId = QueryPaneMainChild;
    // Refresh looks the control up by its identifier and type, so it can fill the lines only once
    // the control is in the pane.
    Refresh();
}

void QueryDefinitionPanel::HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) {
    int32_t kind = 0;
    // No child of this pane goes to the next pane on a double click.
    if (!HandlePaneEvent(*this, -1, source, action, result, kind))
        QueryPane::HandleNavigation(source, action, result);
}

// Joins the column names with a line break before each name but the first, so two columns A and B
// give "A", a break and "B" with none at the end. A class that cannot be read gives an empty text,
// the same as one without columns.
std::string QueryDefinitionPanel::LinesText(QueryDocument& document, const ItemAddress& queryClass) {
    QueryClassContent content;
    if (ReadQueryClass(document, queryClass, content) != 0)
        return {};
    std::string text;
    for (const VariableReference& column : content.columns) {
        String255 name;
        document.VariableName(column, name);
        if (!text.empty())
            text += "\r\n";
        // The length is passed explicitly because the name is a counted string, not one ended by a
        // zero byte.
        text.append(reinterpret_cast<const char*>(name.Text()), static_cast<size_t>(name.Length()));
    }
    return text;
}

// Reads the class anew each time, so it has to be called after every change to the class. Without
// a class it empties the lines.
void QueryDefinitionPanel::Refresh() {
    auto* lines = dynamic_cast<TextEditControl*>(FindChild(QueryPaneMainChild, false));
    if (lines == nullptr)
        return;
    std::string text = m_item != 0 ? LinesText(m_document, m_classAddress) : std::string();
    lines->SetTextBytesAndLines(reinterpret_cast<const uint8_t*>(text.data()),
                                static_cast<int32_t>(text.size()), IsRealised());
}

void QueryDefinitionPanel::TakeSnapshot() {
    m_snapshot.Take(&m_document, m_item);
}

// The control holds a copy of the names as text, so restoring the class alone would leave the old
// lines on view.
void QueryDefinitionPanel::RestoreSnapshot() {
    m_snapshot.Restore(&m_document, m_item);
    Refresh();
}

// Afterwards the restore of the snapshot does nothing to the library, and taking one leaves it
// empty. The lines on view stay until the next Refresh.
void QueryDefinitionPanel::ReleaseClass() {
    m_item = 0;
    m_classAddress = ItemAddress{};
}

// Only the class and the lines change here; the snapshot keeps its content until TakeSnapshot is
// called.
void QueryDefinitionPanel::TakeUpClass(int32_t queryItem) {
    m_item = queryItem;
    m_classAddress.SetFromLibraryItem(&m_document, queryItem);
    Refresh();
}

// ---- The report design surface ----

QueryReportSurface::QueryReportSurface(Library* document, int32_t reportItem, VisualObject* parent, Rect rect)
    : VisualObject(QueryLayoutPaneKind, QueryPaneMainChild, parent, rect), m_library(document),
      m_item(reportItem) {
    m_framed = 1;
    m_horizontalScrollBar = 1;
    m_verticalScrollBar = 1;
    m_growsWidth = 1;
    m_growsHeight = 1;
}

// Saves only a class that still exists and is marked as changed, so repeated calls cost no
// needless writing.
void QueryReportSurface::SaveClass() {
    if (m_library != nullptr && m_item != 0 && m_library->ItemExists(m_item) &&
        m_library->IsItemChanged(m_item))
        m_library->SaveItem(m_item, nullptr);
}

void QueryReportSurface::RestoreSnapshot() {
    m_snapshot.Restore(m_library, m_item);
    Invalidate(true, false);
}

// Nothing is cached between paints: the objects are read from the class each time, so a change to
// the class shows after a plain Invalidate. A missing or unreadable class leaves the contents
// unpainted.
void QueryReportSurface::PaintContents(const ViewCursor&, int32_t, int32_t, Rect piece, Rect clip) {
    if (m_library == nullptr || m_item == 0 || !m_library->ItemExists(m_item))
        return;
    int16_t error = 0;
    ClassObjectIterator it(m_library, m_item, true, &error);
    if (error != 0)
        return;
    // Ties the port to the paint context for the lifetime of this local, so the painting must stay
    // within its scope.
    PortOnPaintContext onPaint(*this, clip);
    Point origin{static_cast<int16_t>(piece.left - m_innerRect.left + m_innerRect.left),
                 static_cast<int16_t>(piece.top - m_innerRect.top + m_innerRect.top)};
    it.PaintAllObjects(&m_port, origin, clip);
}

// ---- The layout pane ----

QueryLayoutPane::QueryLayoutPane(QueryDocument& document, int32_t reportItem, const ItemAddress& queryClass,
                                 VisualObject* parent, Rect rect)
    : QueryPane(QueryLayoutPaneKind, parent, nullptr, rect), m_document(document), m_queryClass(queryClass) {
    // The order counts: the template supplies the surface's place, the surface must exist before a
    // tool is selected on it, and the menus and the pressed button need the template's children.
    m_classAddress.SetFromLibraryItem(&document, reportItem);
    BuildFromTemplate(*this, QueryLayoutTemplate);
    m_surface = new QueryReportSurface(&document, reportItem, this, ChildRect(*this, QueryPaneMainChild));
    ReplacePaneChild(*this, QueryPaneMainChild, m_surface);
    m_surface->m_fieldId = QueryPaneMainChild;
    m_surface->SelectTool(QueryFirstToolButton);
    BuildMenus();
    SetPaneButtonOn(*this, QueryLayoutButton);
    // Under a parent that already has its native window the pane makes its own at once; otherwise
    // that is left for later.
    if (parent != nullptr && parent->m_nativeWindow != nullptr)
        Realise();
}

void QueryLayoutPane::BuildMenus() {
    PlacePaneMenuButton(*this, QueryFirstMenuButton, QueryLayoutMenu, TextQueryLayoutMenu);
    PopupMenuControl* format =
        PlacePaneMenuButton(*this, QuerySecondMenuButton, QueryFormatMenu, TextQueryFormatMenu);
    // Without the format menu there is nothing to attach the submenus to. The three submenu
    // references then stay unset, which RebuildFontMenu checks for.
    if (!format->Menu().IsSet())
        return;
    InstalledMenuTable& menus = InstalledMenus();
    uint16_t instance = format->Menu().Instance();
    menus.AddLine(instance, 0, String255(), 0, true, false, false);
    menus.AddLinesFromTexts(instance, TextQueryFormatLines, false);
    // PlacePaneMenuButton has already routed this menu, but the lines added since then have no
    // action yet, so the routing is repeated.
    RouteMenuLinesTo(format->Menu(), *this);
    struct Submenu {
        // A reference, so that opening the menu in the loop fills the pane's own member, which the
        // destructor later releases.
        MenuRef& ref;
        int32_t number, title, line;
    };
    Submenu submenus[] = {{m_fontMenu, QueryFontMenu, TextQueryFontMenu, QueryFontMenuLine},
                          {m_sizeMenu, QuerySizeMenu, TextQuerySizeMenu, QuerySizeMenuLine},
                          {m_alignMenu, QueryAlignMenu, TextQueryAlignMenu, QueryAlignMenuLine}};
    // A submenu that cannot be opened is passed over, and its line in the format menu stays
    // without one; the others are still attached.
    for (Submenu& sub : submenus)
        if (sub.ref.OpenBuiltIn(sub.number, sub.title)) {
            RouteMenuLinesTo(sub.ref, *this);
            menus.AttachSubmenu(instance, sub.line, sub.ref.Instance());
        }
    RebuildFontMenu();
}

QueryLayoutPane::~QueryLayoutPane() {
    m_fontMenu.Release();
    m_sizeMenu.Release();
    m_alignMenu.Release();
}

// Called at the start and again whenever the document reports a change, so it clears the lines
// before adding them; otherwise each call would add the fonts once more.
void QueryLayoutPane::RebuildFontMenu() {
    if (!m_fontMenu.IsSet())
        return;
    InstalledMenuTable& menus = InstalledMenus();
    uint16_t instance = m_fontMenu.Instance();
    menus.ClearLines(instance);
    for (int n = 0; n < 16; ++n) {
        String255 face;
        FontMapping::GetPlatformFontName(&m_document, true, n, face);
        // The command follows the slot, not the position in the menu: with names in slots 0 and 2
        // only, the two lines get the first font command and that command plus 2. Numbering the
        // lines by position would select the wrong font.
        if (!face.IsEmpty())
            menus.AddLine(instance, QueryFirstFontCommand + n, face, 0, true, false, false);
    }
    menus.AddLine(instance, 0, String255(), 0, true, false, false);
    menus.AddLinesFromTexts(instance, TextQueryFontLines, false);
    // The lines were made anew, so each needs its action again.
    RouteMenuLinesTo(m_fontMenu, *this);
}

void QueryLayoutPane::Notify(int16_t code, intptr_t value, int32_t value2) {
    // The notice carries the library's address as an integer. The document is cast to its Library
    // base first, because the address of a base part can differ from that of the whole object.
    if (code == QueryNotifyChanged && value == reinterpret_cast<intptr_t>(static_cast<Library*>(&m_document)))
        RebuildFontMenu();
    QueryPane::Notify(code, value, value2);
}

bool QueryLayoutPane::PrepareContextMenu(int16_t code) {
    if (code == QueryWindowMenu)
        if (QueryWindow* window = QueryWindowOf(*this))
            return window->PrepareContextMenu(code);
    return QueryPane::PrepareContextMenu(code);
}

// Adds to the surface's own minimum what lies around it: the distance from the pane's left edge,
// the height of the bar and one unit for the separator line. A surface that starts 20 to the right
// and needs 300 gives a width of 320.
void QueryLayoutPane::GetMinimumSize(int16_t& width, int16_t& height) {
    m_surface->GetMinimumSize(width, height);
    width = static_cast<int16_t>(width + (m_surface->m_rect.left - m_rect.left));
    height = static_cast<int16_t>(height + QueryPaneLook().barHeight + 1);
}

void QueryLayoutPane::ExecuteCommand(int32_t command, int32_t value, int32_t value2) {
    if (command == QueryCommandPalette) {
        int16_t error = QueryWindowDialogs().openPalette(m_document);
        // Results below 100 bring up no message. The report class is marked as changed whatever
        // the result.
        if (error >= 100)
            ShowOkMessage(error, nullptr);
        m_document.MarkItemChanged(m_surface->ReportItem(), true);
        return;
    }
    // Every command other than the palette is the surface's business.
    m_surface->ExecuteCommand(command, value, value2);
}

void QueryLayoutPane::HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) {
    int32_t kind = 0;
    // Child 3 is the one whose double click moves to the next pane. The tool buttons are tested
    // only when the shared handling has not taken the event.
    if (HandlePaneEvent(*this, 3, source, action, result, kind))
        return;
    if (!result.IsSet() && source != nullptr) {
        if (kind == KindClick && source->m_fieldId >= QueryFirstToolButton &&
            source->m_fieldId <= QueryLastToolButton) {
            m_surface->SelectTool(source->m_fieldId);
            result.SetHandled();
            return;
        }
    }
    QueryPane::HandleNavigation(source, action, result);
}

void QueryLayoutPane::PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) {
    // The base paints first, so that the separator lies on top of what it draws.
    QueryPane::PaintSelf(cursor, piece, frameOnly);
    PaintPaneSeparator(*this, cursor);
}

// ---- The preview pane ----

QueryPreviewPane::QueryPreviewPane(VisualObject* parent, Rect rect)
    : ContainerObject(QueryPreviewPaneKind, QueryPreviewPaneKind, parent, rect) {
    BuildFromTemplate(*this, QueryPreviewTemplate);
    // Unlike the layout pane, this one keeps the child the template made and only sets its scroll
    // bars, frame and growth.
    VisualObject* area = FindChild(QueryPaneMainChild, false);
    if (area != nullptr) {
        area->m_framed = 1;
        area->m_horizontalScrollBar = 1;
        area->m_verticalScrollBar = 1;
        area->m_growsWidth = 1;
        area->m_growsHeight = 1;
    }
    // The menu button starts hidden, as the pane has no report to offer commands for at this
    // point.
    PlacePaneMenuButton(*this, QueryFirstMenuButton, QueryPreviewMenu, TextQueryPreviewMenu)
        ->SetVisible(false, false);
    SetPaneButtonOn(*this, QueryPreviewButton);
    if (parent != nullptr && parent->m_nativeWindow != nullptr)
        Realise();
}

// Null both when the pane has no screen area and when the area is of another type, so callers test
// a single pointer.
ScreenReportWindow* QueryPreviewPane::Report() const {
    return dynamic_cast<ScreenReportWindow*>(ScreenArea());
}

bool QueryPreviewPane::ShowsReport() const {
    ScreenReportWindow* report = Report();
    return report != nullptr && !report->IsEmpty();
}

// Hides the report, closes the windows of the job's other views, and detaches last: the job is
// reached through the report's view, so detaching earlier would lose the way to the other windows.
void QueryPreviewPane::Clear() {
    ScreenReportWindow* report = Report();
    if (report == nullptr)
        return;
    report->SetVisible(false, true);
    if (OutputJob* job = report->View().job) {
        for (ScreenReportView* view = FirstScreenReportView(*job); view != nullptr;) {
            // The next view is fetched before the window is closed, because closing may take the
            // view out of the list or destroy it.
            ScreenReportView* next = view->nextView;
            auto* other = static_cast<VisualObject*>(view->window);
            // The pane's own report is one of the job's views too; it is kept and only detached
            // below.
            if (other != nullptr && other != report)
                other->CloseNativeWindow(false);
            view = next;
        }
    }
    report->Detach();
}

bool QueryPreviewPane::PrepareContextMenu(int16_t code) {
    if (code == QueryWindowMenu)
        if (QueryWindow* window = QueryWindowOf(*this))
            return window->PrepareContextMenu(code);
    // The report answers for its menu only while it shows something; otherwise the base class
    // decides.
    if (code == QueryPreviewMenu && ShowsReport())
        return Report()->PrepareContextMenu(code);
    return ContainerObject::PrepareContextMenu(code);
}

// The size starts from zero, so a pane without a screen area still asks for the bar and the
// separator line.
void QueryPreviewPane::GetMinimumSize(int16_t& width, int16_t& height) {
    width = 0;
    height = 0;
    if (VisualObject* area = ScreenArea())
        area->GetMinimumSize(width, height);
    height = static_cast<int16_t>(height + QueryPaneLook().barHeight + 1);
}

void QueryPreviewPane::ExecuteCommand(int32_t command, int32_t value, int32_t value2) {
    if (VisualObject* area = ScreenArea())
        area->ExecuteCommand(command, value, value2);
}

void QueryPreviewPane::Notify(int16_t code, intptr_t value, int32_t value2) {
    if (code == NotifyShowScreenArea)
        if (VisualObject* area = ScreenArea())
            area->SetVisible(true, true);
    ContainerObject::Notify(code, value, value2);
}

void QueryPreviewPane::HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) {
    int32_t kind = 0;
    // Here child 2 is the one whose double click moves to the next pane.
    if (!HandlePaneEvent(*this, 2, source, action, result, kind))
        ContainerObject::HandleNavigation(source, action, result);
}

void QueryPreviewPane::PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) {
    ContainerObject::PaintSelf(cursor, piece, frameOnly);
    PaintPaneSeparator(*this, cursor);
}

// ---- Shared ----

QueryPaneLookSettings& QueryPaneLook() {
    // One object shared by all callers, made on the first call. A change made through the returned
    // reference applies to every pane from its next layout or paint.
    static QueryPaneLookSettings settings;
    return settings;
}

// Draws a line one unit high directly below the main child: a child with its bottom at 200 gives a
// line from 200 to 201. The pane's minimum height sets this unit aside. Nothing is drawn while the
// child is hidden.
void PaintPaneSeparator(ContainerObject& pane, const ViewCursor&) {
    VisualObject* area = pane.FindChild(QueryPaneMainChild, false);
    if (!QueryPaneLook().separatorLine || area == nullptr || !area->m_visible)
        return;
    Rect line{pane.m_rect.left, area->m_rect.bottom, pane.m_rect.right,
              static_cast<int16_t>(area->m_rect.bottom + 1)};
    ColourValue colour = ThreeDLook() ? SystemButtonFaceColour : LightGreyColour;
    PortOnPaintContext onPaint(pane, line);
    pane.m_port.FillRect(line, colour, colour, PatternSolidBack, 0);
}

// The button takes over the rectangle and font of the template's child; without such a child it is
// 60 by 16 at the pane's top left corner. It is returned even when its menu cannot be opened, so
// callers must test the menu, not the pointer.
PopupMenuControl* PlacePaneMenuButton(ContainerObject& pane, int32_t identifier, int32_t menuNumber,
                                      int32_t titleText) {
    VisualObject* place = pane.FindChild(identifier, false);
    Rect rect = place != nullptr ? place->m_rect
                                 : Rect::Make(pane.m_rect.left, pane.m_rect.top,
                                              static_cast<int16_t>(pane.m_rect.left + 60),
                                              static_cast<int16_t>(pane.m_rect.top + 16));
    auto* button = new PopupMenuControl(static_cast<int16_t>(identifier), &pane, rect);
    if (place != nullptr && place->m_parent == &pane) {
        // The font has to be copied while the placeholder still exists; it is deleted two lines
        // below.
        button->SetFont(place->m_port.m_font, place->m_port.m_style);
        pane.ReplaceChild(button, place);
        delete place;
    }
    button->m_fieldId = identifier;
    MenuRef menu;
    if (menu.OpenBuiltIn(menuNumber, titleText)) {
        RouteMenuLinesTo(menu, pane);
        button->SetMenu(menu);
    }
    return button;
}

// Covers only the lines present at the time of the call, so it must be called again after lines
// are added. A line that opens a submenu gets no action, and the submenu's own lines need a call
// of their own.
void RouteMenuLinesTo(const MenuRef& menu, VisualObject& target) {
    if (!menu.IsSet())
        return;
    InstalledMenuTable& menus = InstalledMenus();
    uint16_t instance = menu.Instance();
    // Zero starts the walk; each call then replaces the command with that of the following line
    // until none is left.
    int32_t command = 0;
    while (menus.NextLineCommand(instance, command)) {
        if (menus.GetLineSubmenu(instance, command) != 0)
            continue;
        menus.SetLineAction(instance, command, std::make_unique<DeferredWindowCall>(target, command, 0));
    }
}

// With no query window around the pane, or no main queue, the command is dropped without a
// message.
void PostQueryWindowCommand(VisualObject& pane, int32_t command, int32_t value) {
    QueryWindow* window = QueryWindowOf(pane);
    ActionQueue* main = QueueEntry(QueueEntryMain);
    if (window == nullptr || main == nullptr)
        return;
    main->PushBack(std::make_unique<DeferredWindowCall>(*window, command, value));
}
