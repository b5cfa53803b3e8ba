// The screen report window on the screen.
//
// A screen job is shown in a window of the program made from dialog
// template 900 (901 for a print preview): a sizeable document frame whose
// content is a ScreenReportWindow. The content keeps the view of the job
// (screen_report_painting.h): it paints the stored pages through its one
// scroll view, scrolls over them with its scroll bars, follows a press and
// drag of the mouse with an inverted selection, answers the events of
// screen_report_events.h, and offers the context menu and commands of
// screen_report_menus.h, printing the page in view or every stored page.
//
// OpenScreenOutput makes the window for a job that is starting: placed on
// the main window as the job asks (screen_report_window.h), hidden until
// the job has enough pages to show, then brought to the front.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"

#include "output/screen_report_painting.h"
#include "shell/native_windows/visual_object.h"

class NativeWindow;
class OutputJob;
class WindowMessageAction;

// The window kind and the templates of report windows.
constexpr int32_t ScreenReportWindowKind = 900;
constexpr int32_t ScreenReportTemplate = 900;
constexpr int32_t ScreenReportPreviewTemplate = 901;

// What a new report window shows, and where.
struct ScreenReportRequest {
    bool preview = false;
    bool pageMode = false;
    bool popupMenu = true;
    // The window is shown once the job has enough pages.
    bool showWhenReady = true;
    // The page scrolled to first.
    int32_t firstPage = 0;
    // The window's title (empty: the template's).
    String255 title;
    ScreenReportPlacement placement;
    // The window field the output takes the place of (a VisualObject of an
    // open window); null for a window of its own.
    void* field = nullptr;
};

class ScreenReportWindow : public VisualObject {
public:
    explicit ScreenReportWindow(const ScreenReportRequest& request);
    // Leaves the job: a job left without windows is stopped when it is the
    // current output job, else ended and deleted (screen_report_views.h).
    ~ScreenReportWindow() override;

    ScreenReportView& View() { return m_view; }
    bool IsPreview() const { return m_request.preview; }
    bool IsPageMode() const { return m_view.layout.pageMode; }

    // Shows the job (null: none) in the window's mode, laid out over the
    // window's present size and scrolled to the request's first page.
    void SetJob(OutputJob* job, bool force = false);
    // Whether the window shows no job.
    bool IsEmpty() const { return m_view.job == nullptr; }
    // Lets go of the job; the window stays.
    void Detach() { SetJob(nullptr); }
    // The layout again after the window's size or the job's pages changed.
    void LayOut();
    // Shows the window when its job has enough pages (screen_report_window.h).
    void ShowWhenReady();
    // The page of the scroll position (screen_report_window.h).
    int32_t CurrentPage() const;
    // Prints the page in view, or every stored page, on the current printer:
    // 0, 1 when the user cancelled, or the error (9117 when the printer is
    // printing something else).
    int16_t PrintPages(bool allPages);
    // Switches between continuous output and a page at a time.
    void SwitchPageMode();
    // Scrolls by a step command (scroll_view.h); a page at a time steps
    // from page to page.
    void Scroll(int16_t command);

    // ---- Window object operations ----
    void AttachNativeWindow(NativeWindow* window, bool bind) override;
    void SetRect(Rect rect) override;
    void GetScrollSteps(int16_t& horizontalStep, int16_t& verticalStep, int16_t& horizontalUnit,
                        int16_t& verticalUnit) const override;
    void GetScrollRange(bool vertical, int32_t& minimum, int32_t& maximum) const override;
    void PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                       Rect clip) override;
    // A preview of pages wider than the paper scrolls across the pieces of
    // the page it shows: reaching another page, the horizontal range
    // follows that page's pieces.
    void ScrollContents(const ViewCursor& cursor, Rect piece, int32_t horizontalSteps,
                        int32_t verticalSteps) override;
    void TrackMouse(int16_t phase, Point point, int32_t horizontal, int32_t vertical, uint32_t keys,
                    bool doubleClick, ActionResult& result) override;
    void HandleEvent(PendingAction& action, ActionResult& result) override;
    bool PrepareContextMenu(int16_t code) override;
    void ExecuteCommand(int32_t command, int32_t value, int32_t value2) override;

private:
    // The scroll position of the primary view, in pixels.
    void ReadScrollPosition();
    // The messages of the native window: a press selects, a close asks the
    // closing rules, a new size lays the pages out again.
    void HandleWindowMessage(WindowMessageAction& message, ActionResult& result);
    // Opens the context menu at the point (window coordinates) and runs the
    // line chosen.
    void PopUpContextMenu(Point point, uint32_t keys);
    // The scroll bars the mode shows.
    void SetBars(bool horizontal, bool vertical);
    // The scroll ranges follow the layout.
    void ApplyLayout();

    ScreenReportRequest m_request;
    ScreenReportView m_view;
    // The selection's anchor while the mouse is pressed.
    Point m_anchor{0, 0};
    // The context menu instance the window holds (0: none).
    uint16_t m_menu = 0;
};

// The report window that shows the job in the front, or null.
ScreenReportWindow* FrontScreenReportWindow(const OutputJob& job);

// Makes the report window of a starting screen job: 0, or the error.
int16_t OpenScreenOutput(OutputJob& job, const ScreenReportRequest& request);
