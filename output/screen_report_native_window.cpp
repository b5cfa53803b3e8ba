/*
 * Shows the pages of an output job in a window or in place of a field, and carries out its
 * scrolling, selection, events and printing. OpenScreenOutput reuses an open preview, replaces a
 * field or makes a new window, and hands the job to new content through SetJob. The pages are then
 * laid out for the size of the view, and that layout drives the scroll ranges, the painting and
 * the page steps. When pages are added, a callback renews the ranges and shows the window once
 * enough is there.
 */
#include "output/screen_report_native_window.h"

#include <algorithm>

#include "core/host/action_result.h"
#include "core/host/program_menus.h"
#include "core/host/user_dialogs.h"
#include "core/memory/scoped_value.h"
#include "core/text/key_code.h"
#include "fields/template_layout.h"
#include "output/output_errors.h"
#include "output/output_job.h"
#include "output/screen_report_events.h"
#include "output/screen_report_menus.h"
#include "output/screen_report_views.h"
#include "platform/gui/window_placement.h"
#include "shell/drawing/device_state.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_message_action.h"
#include "shell/printer/printer_device.h"
#include "windows/container_object.h"
#include "windows/window_instance.h"

namespace {

// The output takes the place of a field of a built-in window (no window
// instance): in the field's container, under the field's identifier.
bool ReplaceInContainer(void* target, VisualObject* object) {
    // The cast from void* is unchecked, so target must be a VisualObject. On false nothing has
    // changed and object still belongs to the caller.
    auto* field = static_cast<VisualObject*>(target);
    ContainerObject* parent = AsContainer(field->m_parent);
    if (parent == nullptr)
        return false;
    // The rectangle and the visibility are read, and the old area invalidated, while the field
    // still sits in its parent.
    Rect rect;
    field->GetRect(rect);
    bool visible = field->m_visible != 0;
    field->Invalidate(true, true);
    parent->ReplaceChild(object, field);
    object->m_fieldId = field->m_fieldId;
    // The field is gone after this, so its identifier is taken over just before and callers must
    // not use their pointer again.
    delete field;
    object->m_visible = visible ? 1 : 0;
    object->SetRect(rect);
    object->Realise();
    object->Invalidate(true, true);
    return true;
}

// The working messages of printing one page and every page.
constexpr int32_t TextPrintingAllPages = 9102;
constexpr int32_t TextPrintingPage = 9116;
// The error of a printer that prints another output.
constexpr int16_t ErrorPrinterBusy = 9117;
// The answer of a printer set-up that the user cancelled.
constexpr int16_t PrinterCancelled = 1;

// Rectangles that do not meet give crossed edges, which IsEmptyRect takes as empty: 0 to 10 with
// 20 to 30 gives left 20 and right 10.
Rect Intersection(Rect a, Rect b) {
    return Rect::Make(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                      std::min(a.bottom, b.bottom));
}

bool IsEmptyRect(const Rect& rect) {
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

} // namespace

ScreenReportWindow::ScreenReportWindow(const ScreenReportRequest& request)
    : VisualObject(ScreenReportWindowKind), m_request(request) {
    m_enterable = 1;
    // The one view the pages are shown through; the object deletes it.
    new ScrollView(this, 0, 0, Rect::Make(0, 0, 0, 0));
    m_view.window = this;
    m_view.pagesAdded = [this](ScreenReportView&) {
        ApplyLayout();
        ShowWhenReady();
    };
    // A deleted job closes the windows that showed it (freed at the next
    // turn of the main loop).
    m_view.jobDeleted = [this](ScreenReportView&) {
        if (m_nativeWindow != nullptr)
            m_nativeWindow->Close(false);
    };
}

ScreenReportWindow::~ScreenReportWindow() {
    // The callbacks capture this object, so they are removed before the job is left; no call may
    // reach a window that is being destroyed.
    m_view.pagesAdded = nullptr;
    m_view.jobDeleted = nullptr;
    if (m_menu != 0)
        ProgramMenus().release(m_menu, false);
    SetScreenReportJob(m_view, nullptr);
}

void ScreenReportWindow::SetJob(OutputJob* job, bool force) {
    SetScreenReportJob(m_view, job, force);
    // The layout must be made before the scroll below, which takes the top of the first page from
    // it.
    LayOut();
    if (job != nullptr && m_request.firstPage > 0) {
        if (ScrollView* view = PrimaryScrollView())
            view->ScrollTo(KeepScrollPosition, m_view.layout.PageTop(m_request.firstPage), true, true, false);
    }
}

// Works from the outside in: the mode decides the bars, the bars leave the inner rectangle, and
// the size of that rectangle decides the layout. SetJob, SetRect and the attaching of a native
// window each run it again.
void ScreenReportWindow::LayOut() {
    ScrollView* view = PrimaryScrollView();
    if (view == nullptr)
        return;
    if (m_view.job == nullptr) {
        // An empty layout keeps later code from using the ranges and steps of the job that was
        // left.
        m_view.layout = ScreenReportLayout{};
        return;
    }
    ScreenReportMode mode;
    mode.preview = m_request.preview;
    mode.pageMode = m_request.pageMode;
    mode.pageHeightFromView = m_view.job == CurrentOutputJob() && m_request.pageMode && !m_request.preview;
    // The bars the mode shows (screen_report_window.h), before the view
    // takes what they leave.
    const bool pageMode = mode.pageMode || mode.preview;
    const bool wholeWidth = !(mode.preview && !m_view.job->horizontalPaging);
    // Continuous mode gets both bars, page mode the horizontal one alone, and a preview neither.
    SetBars(wholeWidth && !mode.preview, !pageMode);
    Rect inner;
    GetInnerRect(inner);
    view->SetRect(inner);
    m_view.layout = LayOutScreenReport(*m_view.job, mode, view->m_rect.Width(), view->m_rect.Height());
    ApplyLayout();
}

void ScreenReportWindow::SetBars(bool horizontal, bool vertical) {
    const uint8_t h = horizontal ? 1 : 0, v = vertical ? 1 : 0;
    // A realised window whose bars already match is left alone, so a plain resize does not realise
    // it again.
    if (IsRealised() && h == m_horizontalScrollBar && v == m_verticalScrollBar)
        return;
    m_horizontalScrollBar = h;
    m_verticalScrollBar = v;
    m_horizontalScrollable = h;
    m_verticalScrollable = v;
    // Without a native window the flags are just stored; with one, the window is realised again to
    // take up the new bars.
    if (m_nativeWindow == nullptr)
        return;
    Realise();
    ApplyVisibility(true);
}

// Passes the steps and ranges of the present layout to the window without laying out again, so the
// layout must be up to date when this is called.
void ScreenReportWindow::ApplyLayout() {
    const ScreenReportLayout& layout = m_view.layout;
    // The steps are limited before the cast to 16 bits: 0 becomes 1, and 40000 becomes 15000
    // instead of overflowing.
    SetScrollSteps(1, 1, static_cast<int16_t>(std::clamp(layout.horizontalStep, 1, 15000)),
                   static_cast<int16_t>(std::clamp(layout.verticalStep, 1, 15000)));
    SetScrollRange(0, 0, std::max(0, layout.horizontalRange), std::max(0, layout.verticalRange));
    if (IsRealised())
        Invalidate(true, false);
}

void ScreenReportWindow::Scroll(int16_t command) {
    ScrollView* view = PrimaryScrollView();
    if (view == nullptr)
        return;
    const ScreenReportLayout& layout = m_view.layout;
    const bool verticalStep = command == ScrollLineUp || command == ScrollLineDown ||
                              command == ScrollPageUp || command == ScrollPageDown || command == ScrollHome ||
                              command == ScrollEnd;
    // Horizontal commands, continuous mode and a layout without a page step use the scrolling of
    // the view itself.
    if (!layout.pageMode || !verticalStep || m_view.job == nullptr || layout.pageStep <= 0) {
        view->ScrollByCommand(command);
        return;
    }
    // A page at a time has no vertical bar: the steps go from page to page.
    const int32_t last = std::max(0, m_view.job->storedPages - 1) * layout.pageStep;
    // Starts from the top of the page in view, not from the raw offset, so that a step lands on
    // the top of a page.
    int32_t top = layout.PageTop(layout.CurrentPage(view->Offset(true)));
    if (command == ScrollLineUp || command == ScrollPageUp)
        top -= layout.pageStep;
    else if (command == ScrollLineDown || command == ScrollPageDown)
        top += layout.pageStep;
    else
        top = command == ScrollHome ? 0 : last;
    view->ScrollTo(view->Offset(false), std::clamp(top, 0, last), true, true, false);
    Invalidate(true, false);
}

void ScreenReportWindow::ShowWhenReady() {
    if (m_view.job == nullptr || !m_request.showWhenReady)
        return;
    // Once the view is shown it stays so; readiness is not tested again as more pages arrive.
    if (!m_view.shown)
        m_view.shown = IsScreenReportReady(*m_view.job, m_view.layout);
    // The view can be ready before it has a native window; the mark is then kept and the rest
    // waits for a later call.
    if (!m_view.shown || m_nativeWindow == nullptr)
        return;
    UserDialogs().closeWorkingMessage();
    // Raised just when it is not visible yet, so that pages added later do not bring the window
    // over others the user has moved to.
    if (!m_nativeWindow->IsVisible())
        m_nativeWindow->BringToFront(true);
    Invalidate(true, false);
}

int32_t ScreenReportWindow::CurrentPage() const {
    const ScrollView* view = PrimaryScrollView();
    return m_view.layout.CurrentPage(view != nullptr ? view->Offset(true) : 0);
}

// Brings the view record in line with the scroll view, which may have moved since the last paint.
void ScreenReportWindow::ReadScrollPosition() {
    const ScrollView* view = PrimaryScrollView();
    m_view.scrollLeft = view != nullptr ? view->Offset(false) : 0;
    m_view.scrollTop = view != nullptr ? view->Offset(true) : 0;
}

void ScreenReportWindow::AttachNativeWindow(NativeWindow* window, bool bind) {
    VisualObject::AttachNativeWindow(window, bind);
    if (window != nullptr)
        LayOut();
}

void ScreenReportWindow::SetRect(Rect rect) {
    // The rectangle has to be set first, because the layout sizes the view from it.
    VisualObject::SetRect(rect);
    LayOut();
}

void ScreenReportWindow::GetScrollSteps(int16_t& horizontalStep, int16_t& verticalStep,
                                        int16_t& horizontalUnit, int16_t& verticalUnit) const {
    // Positions are pixels; a line step is the layout's (ApplyLayout).
    horizontalStep = verticalStep = horizontalUnit = verticalUnit = 1;
}

void ScreenReportWindow::GetScrollRange(bool vertical, int32_t& minimum, int32_t& maximum) const {
    minimum = 0;
    maximum = std::max(0, vertical ? m_view.layout.verticalRange : m_view.layout.horizontalRange);
}

void ScreenReportWindow::PaintContents(const ViewCursor&, int32_t horizontal, int32_t vertical, Rect piece,
                                       Rect clip) {
    if (m_nativeWindow == nullptr)
        return;
    Rect area = Intersection(piece, clip);
    if (IsEmptyRect(area))
        return;
    // The pages are painted in the window's coordinates: the scroll
    // position taken less the view's top left for the time of the paint.
    DeviceState* state = m_nativeWindow->m_deviceState;
    if (state == nullptr)
        return;
    {
        // The content position horizontal must land on piece.left: a scroll of 500 with a piece
        // starting at 20 gives 480, so content at 500 is drawn at 500 - 480 = 20.
        ScopedValue<int32_t> left(m_view.scrollLeft, horizontal - piece.left);
        ScopedValue<int32_t> top(m_view.scrollTop, vertical - piece.top);
        // The page drawing narrows the clip from the full one: the area.
        ScopedValue<Rect> full(state->m_fullClip, area);
        PaintScreenReport(m_view, *m_nativeWindow, area);
    }
    // Done after the block above, so that the full clip is restored before the clip of the caller
    // is applied.
    m_nativeWindow->IntersectClip(clip, true);
    // Stores the plain scroll position, replacing the older values that the scopes have put back.
    m_view.scrollLeft = horizontal;
    m_view.scrollTop = vertical;
}

void ScreenReportWindow::ScrollContents(const ViewCursor& cursor, Rect piece, int32_t horizontalSteps,
                                        int32_t verticalSteps) {
    ScreenReportLayout& layout = m_view.layout;
    // Pages may differ in how many pieces they have across, so a vertical move in such a preview
    // derives the horizontal range again from the page in view.
    if (layout.preview && layout.wholeWidth && layout.pageMode && verticalSteps != 0 &&
        m_view.job != nullptr) {
        if (const PageHeader* page = m_view.cache.GetCachedPage(*m_view.job, CurrentPage())) {
            const int32_t pieces = std::max(1, page->fields.piecesAcross);
            // Just the piece count was needed. Without this release the page would stay locked and
            // its slot could not be reused.
            m_view.cache.ReleaseCachedPage(CurrentPage());
            const int32_t before = layout.horizontalRange;
            layout.UpdateRanges(*m_view.job, pieces);
            if (layout.horizontalRange != before)
                SetScrollRange(0, 0, std::max(0, layout.horizontalRange), std::max(0, layout.verticalRange));
        }
    }
    VisualObject::ScrollContents(cursor, piece, horizontalSteps, verticalSteps);
}

void ScreenReportWindow::TrackMouse(int16_t phase, Point, int32_t horizontal, int32_t vertical, uint32_t,
                                    bool, ActionResult& result) {
    // A Point holds 16-bit coordinates, so the position is limited before the cast; 40000 becomes
    // 32000 and a negative position becomes 0.
    Point at{static_cast<int16_t>(std::clamp(horizontal, 0, 32000)),
             static_cast<int16_t>(std::clamp(vertical, 0, 32000))};
    switch (phase) {
    case TrackPressed:
        // A plain press sets the anchor and an empty selection. An extending press and the moves
        // leave the anchor alone, so the selection stretches from the last plain press.
        m_anchor = at;
        m_view.selection = Rect::Make(at.x, at.y, at.x, at.y);
        break;
    case TrackPressedExtending:
    case TrackMovedInside:
    case TrackMovedOutside:
        // Ordering the corners lets a drag go up or to the left: an anchor of 100, 100 with the
        // mouse at 40, 160 gives 40, 100, 100, 160.
        m_view.selection = Rect::Make(std::min(m_anchor.x, at.x), std::min(m_anchor.y, at.y),
                                      std::max(m_anchor.x, at.x), std::max(m_anchor.y, at.y));
        break;
    default:
        // Other phases change nothing and leave the result unmarked.
        return;
    }
    result.SetHandled();
    Invalidate(true, false);
}

void ScreenReportWindow::HandleEvent(PendingAction& action, ActionResult& result) {
    if (action.Kind() == PendingActionWindowMessage) {
        HandleWindowMessage(static_cast<WindowMessageAction&>(action), result);
        return;
    }
    if (action.Kind() != PendingActionEvent)
        return;
    auto& event = static_cast<EventObject&>(action);
    const ScreenReportView* source = nullptr;
    // Just a drop needs its source. The window is checked to exist before its pointer is followed,
    // and both its kind and the type of its content must match; otherwise the source stays null
    // and the drop is refused.
    if (event.Type() >= ReportEventFirstDrop && event.Type() <= ReportEventLastDrop)
        if (NativeWindow* window = event.Window();
            NativeWindow::Exists(window) && window->m_windowKind == ScreenReportWindowKind)
            if (auto* content = dynamic_cast<ScreenReportWindow*>(window->m_content))
                source = &content->View();
    platform::HWND owner = m_nativeWindow != nullptr ? m_nativeWindow->m_window : nullptr;
    ReadScrollPosition();
    // NotHandled returns with the result unmarked, so that the event can go on. Every other
    // answer, a refused drop included, ends in SetHandled.
    switch (HandleScreenReportEvent(m_view, static_cast<int16_t>(event.Type()), source, owner)) {
    case ScreenReportEventAnswer::NotHandled:
        return;
    case ScreenReportEventAnswer::Scroll:
        Scroll(static_cast<int16_t>(event.Value()));
        break;
    case ScreenReportEventAnswer::CloseWindow:
        if (m_nativeWindow != nullptr)
            m_nativeWindow->Close(false);
        break;
    case ScreenReportEventAnswer::Handled:
        Invalidate(true, false);
        break;
    case ScreenReportEventAnswer::Refused:
        break;
    }
    result.SetHandled();
}

void ScreenReportWindow::HandleWindowMessage(WindowMessageAction& message, ActionResult& result) {
    switch (message.Code()) {
    case WindowEventButtonDown:
    case WindowEventDoubleClick:
        // The right button (the Alt bit of a press) opens the context menu;
        // a press selects: the area follows the mouse until the release.
        if (message.Code() == WindowEventButtonDown && KeyCode{message.KeyCodeValue()}.HasAlt()) {
            PopUpContextMenu(message.GetPoint(), message.KeyCodeValue());
        } else {
            // A double click comes here even with the Alt bit set, since the menu opens on a
            // button press alone.
            ModalTrackingLoop(TrackingModePress, message.GetPoint(), message.KeyCodeValue(), result);
        }
        result.SetHandled();
        return;
    case WindowEventClose: {
        // The closing rules of the report windows (screen_report_views.h).
        if (CloseScreenReportView(m_view) == ScreenReportClose::CloseWindow && m_nativeWindow != nullptr)
            m_nativeWindow->Close(false);
        // Marked as handled whatever the answer was, so that a view which has to stay open is not
        // closed by later handling.
        result.SetHandled();
        return;
    }
    case WindowEventResized:
        if (m_nativeWindow != nullptr && m_nativeWindow->m_window != nullptr) {
            platform::RECT inside{};
            platform::GetClientRect(m_nativeWindow->m_window, &inside);
            // A client area of 600 by 400 gives the rectangle -1, -1, 601, 401. SetRect also lays
            // the pages out again for the new size.
            SetRect(Rect::Make(static_cast<int16_t>(inside.left - 1), static_cast<int16_t>(inside.top - 1),
                               static_cast<int16_t>(inside.right + 1),
                               static_cast<int16_t>(inside.bottom + 1)));
        }
        return;
    default:
        return;
    }
}

void ScreenReportWindow::PopUpContextMenu(Point point, uint32_t keys) {
    // The menu is prepared last in this test, so it is not opened when there is no window to show
    // it in.
    if (m_nativeWindow == nullptr || m_nativeWindow->m_window == nullptr || !PrepareContextMenu(0))
        return;
    platform::RECT anchor{point.x, point.y, point.x + 1, point.y + 1};
    // The chosen action is owned here and lives until the command has run; it is null when no
    // action was chosen.
    std::unique_ptr<PendingAction> chosen =
        InstalledMenus().PopUp(m_menu, m_nativeWindow->m_window, anchor, keys);
    // The menu's lines are the window's: a chosen line runs here.
    if (chosen != nullptr && chosen->Kind() == PendingActionCommand)
        ExecuteCommand(static_cast<CommandAction*>(chosen.get())->Command(), 0, 0);
}

bool ScreenReportWindow::PrepareContextMenu(int16_t) {
    if (!m_request.popupMenu)
        return false;
    m_menu = PrepareScreenReportMenu(m_view, m_menu);
    return m_menu != 0;
}

void ScreenReportWindow::ExecuteCommand(int32_t command, int32_t, int32_t) {
    // Commands have no effect until the view is shown, whatever way they were sent.
    if (!m_view.shown)
        return;
    int16_t error = 0;
    switch (DecodeScreenReportCommand(command)) {
    case ScreenReportCommand::PrintCurrentPage:
        error = PrintPages(false);
        break;
    case ScreenReportCommand::PrintAllPages:
        error = PrintPages(true);
        break;
    case ScreenReportCommand::OpenPreview: {
        // The preview starts from a request of its own: the title, placement and field of this
        // window are not carried over, just the page in view.
        ScreenReportRequest preview;
        preview.preview = true;
        preview.pageMode = true;
        preview.firstPage = CurrentPage();
        if (m_view.job != nullptr)
            error = OpenScreenOutput(*m_view.job, preview);
        break;
    }
    case ScreenReportCommand::SwitchPageMode:
        SwitchPageMode();
        break;
    case ScreenReportCommand::None:
        break;
    }
    // Errors below 100 pass without a message, while a busy printer gives 9117 and is shown.
    if (error >= 100)
        UserDialogs().messageBox(true, false, MessageBoxOk, true, error, nullptr);
}

void ScreenReportWindow::SwitchPageMode() {
    if (m_request.preview)
        return;
    m_request.pageMode = !m_request.pageMode;
    // The layout is still that of the old mode here, so the page is read before SetJob replaces it
    // and is then scrolled to in the new mode.
    m_request.firstPage = CurrentPage();
    // Forced, because the job is the same one as before.
    SetJob(m_view.job, true);
}

// Lends the screen job to the printer: its size, colour and state are saved, the stored pages are
// sent through a printer output opened on the same job, and the saved values are put back so that
// the window can go on showing it.
int16_t ScreenReportWindow::PrintPages(bool allPages) {
    OutputJob* job = m_view.job;
    if (job == nullptr || job->storedPages == 0)
        return 0;
    PrinterDevice& printer = ThePrinterDevice();
    if (printer.IsPrinting())
        return ErrorPrinterBusy;
    // A cancelled set-up is no error for the user: the answer 1 becomes 0 and nothing is printed.
    if (int16_t error = printer.Acquire(true, false); error != 0)
        return error == PrinterCancelled ? 0 : error;
    UserDialogs().showWorkingMessage(false, false, true, false,
                                     allPages ? TextPrintingAllPages : TextPrintingPage, nullptr);
    const bool complete = job->complete, stopped = job->stopped, colour = job->colour;
    const int32_t bodyWidth = job->bodyWidth, bodyHeight = job->bodyHeight;
    int16_t error = PrinterOutput::Open(*job, false);
    if (error == 0) {
        // An offset past the last page is held back: with 3 stored pages a current page of 5
        // prints index 2, the last one.
        const int32_t first = allPages ? 0 : std::min(CurrentPage(), job->storedPages - 1);
        const int32_t last = allPages ? job->storedPages - 1 : first;
        // The stop mark is read before each page, so a job stopped during printing sends no more
        // pages; the output is closed all the same.
        for (int32_t n = first; n <= last && !job->stopped; ++n)
            job->PrintStoredPage(n);
        error = PrinterOutput::Close(*job);
    }
    UserDialogs().closeWorkingMessage();
    // The saved values are put back on failure too, since the window still shows this job.
    job->bodyWidth = bodyWidth;
    job->bodyHeight = bodyHeight;
    int32_t width = 0, height = 0;
    PrinterOutput::ReadPrintableArea(*job, width, height);
    // The marks go back after the last call that is given the job, so that nothing done there can
    // alter them.
    job->complete = complete;
    job->stopped = stopped;
    job->colour = colour;
    return error;
}

// Takes the first window in the order of NextWindow whose content shows this job, and null when
// there is none. A window of the right kind with other content is passed over.
ScreenReportWindow* FrontScreenReportWindow(const OutputJob& job) {
    NativeWindow* cursor = nullptr;
    while (NativeWindow::NextWindow(cursor))
        if (cursor->m_windowKind == ScreenReportWindowKind)
            if (auto* content = dynamic_cast<ScreenReportWindow*>(cursor->m_content);
                content != nullptr && content->View().job == &job)
                return content;
    return nullptr;
}

int16_t OpenScreenOutput(OutputJob& job, const ScreenReportRequest& request) {
    if (request.preview) {
        // A preview of the job that is open already is scrolled to the page.
        for (ScreenReportView* view = FirstScreenReportView(job); view != nullptr; view = view->nextView)
            if (view->layout.preview && view->window != nullptr) {
                // The cast relies on the constructor, which stores the report window itself in the
                // view.
                auto* existing = static_cast<ScreenReportWindow*>(view->window);
                if (ScrollView* scroll = existing->PrimaryScrollView())
                    scroll->ScrollTo(KeepScrollPosition, view->layout.PageTop(request.firstPage), true, true,
                                     false);
                if (existing->m_nativeWindow != nullptr)
                    existing->m_nativeWindow->BringToFront(true);
                // The reused preview keeps its own title and placement; those of the new request
                // are not applied.
                return 0;
            }
    }
    if (request.field != nullptr) {
        // The output takes the field's place in its window.
        auto* field = static_cast<VisualObject*>(request.field);
        WindowInstance* owner = field->m_nativeWindow != nullptr
                                    ? AsWindowInstance(field->m_nativeWindow->m_ownerObject)
                                    : nullptr;
        auto* content = new ScreenReportWindow(request);
        if (owner != nullptr ? !owner->ReplaceFieldObject(field, content) : !ReplaceInContainer(field, content)) {
            // After a failed replacement the new content belongs to no container, so it is deleted
            // here.
            delete content;
            return ErrorOutputFieldGone;
        }
        content->SetJob(&job);
        // An output in a field counts as shown at once, whatever the request says about waiting
        // until it is ready.
        content->View().shown = true;
        return 0;
    }
    auto* content = new ScreenReportWindow(request);
    NativeWindow* window = NativeWindowDialog(
        content, request.preview ? ScreenReportPreviewTemplate : ScreenReportTemplate, false);
    if (window == nullptr)
        return ErrorPageFiles;
    // FrontScreenReportWindow and the source check for drops look for this kind; without it the
    // window would not be found by either.
    window->m_windowKind = ScreenReportWindowKind;
    if (!request.title.IsEmpty())
        window->SetTitle(request.title);
    // The frame fills the main window's client area, a preview shrunk to
    // the page's shape, then placed as the job asks.
    Rect client;
    platform::RECT box{};
    platform::GetClientRect(ProgramMainWindow(), &box);
    client = Rect::Make(box.left, box.top, box.right, box.bottom);
    // The order matters from here on: the frame is shaped to the page first, then given its
    // cascade slot, and placed last.
    Rect frame = ScreenReportFrame(client);
    if (request.preview && job.pageWidth > 0 && job.pageHeight > 0)
        frame = FitPreviewAspect(frame, job.pageWidth, job.pageHeight);
    ScreenReportPlacement placement = request.placement;
    if (placement.cascade) {
        // The search works on a copy, and just its left and top are kept, so the frame itself is
        // not changed by it.
        Rect slot = frame;
        NativeWindow::FindCascadeSlot(client, slot);
        placement.cascadeSlot = Point{slot.left, slot.top};
    }
    frame = PlaceScreenReportWindow(frame, client, placement, request.preview);
    // Moved before the client area is measured, so that the content gets the size of the placed
    // window.
    window->MoveTo(frame, false);
    // The content covers the client area, one pixel beyond each side.
    platform::RECT inside{};
    platform::GetClientRect(window->m_window, &inside);
    content->SetRect(Rect::Make(static_cast<int16_t>(inside.left - 1), static_cast<int16_t>(inside.top - 1),
                                static_cast<int16_t>(inside.right + 1),
                                static_cast<int16_t>(inside.bottom + 1)));
    // Given last, when the content has its size, so that the first layout made with the job
    // already fits the window.
    content->SetJob(&job);
    if (!request.showWhenReady) {
        content->View().shown = true;
        window->BringToFront(true);
    } else {
        // Asked once here because a finished job adds no more pages, and so no callback would come
        // to show its window.
        content->ShowWhenReady();
    }
    return 0;
}
