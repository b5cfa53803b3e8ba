/*
 * Paints a view's stored pages and puts its selection on the clipboard. A paint erases the update
 * area, adds the scroll position to find which pages lie there, draws them from the view's cache
 * and inverts the selection last. Preview pages go through a scaled drawing instead. Copying uses
 * the same page drawing with a text capture added. Without a page step above 0 no page is drawn or
 * copied.
 */
#include "output/screen_report_painting.h"

#include <algorithm>

#include "output/output_job.h"
#include "output/page_drawing.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_values.h"
#include "shell/printer/page_images.h"

namespace {

int16_t Clamp16(int32_t value) {
    // Values outside 16 bits stop at the limit: 40000 gives 32767, where a bare cast would wrap
    // round to -25536.
    return static_cast<int16_t>(std::clamp<int32_t>(value, -32768, 32767));
}

// Draws one cached page with its origin at (left, top) of the port.
void DrawCachedPage(ScreenReportView& view, DrawingPort& port, int32_t pageIndex, int32_t left, int32_t top,
                    Rect clip, int32_t piece, std::string* capture) {
    // A page obtained here is released once the drawing that reads it is done; a null page has
    // nothing to release.
    const PageHeader* page = view.cache.GetCachedPage(*view.job, pageIndex);
    if (page == nullptr)
        return; // a page that does not read back is not drawn
    PageDrawRequest request;
    request.horizontalOffset = left;
    request.verticalOffset = top;
    request.clip = clip;
    request.piece = piece;
    request.capture = capture;
    DrawPage(*view.job, *page, port, request);
    view.cache.ReleaseCachedPage(pageIndex);
}

void PaintPreview(ScreenReportView& view, DrawingPort& port, int32_t pageIndex, int32_t piece) {
    OutputJob& job = *view.job;
    const int32_t width = job.pageWidth > 0 ? job.pageWidth : view.layout.pageWidth;
    const int32_t height = job.pageHeight > 0 ? job.pageHeight : view.layout.pageStep;
    PrinterOutput::DrawPageScaled(port.ContextDc(), width, height, view.layout.pageWidth,
                                  view.layout.pageStep, [&](DrawingPort& pagePort) {
                                      // The clip is the whole page and not the update area,
                                      // because the page is drawn at full size and scaled
                                      // afterwards.
                                      DrawCachedPage(view, pagePort, pageIndex, job.leftMargin, 0,
                                                     Rect::Make(0, 0, width, height), piece, nullptr);
                                  });
}

} // namespace

void ScreenReportView::SelectAll() {
    if (job == nullptr)
        return;
    if (layout.pageMode) {
        const int32_t page = layout.CurrentPage(scrollTop);
        selection = Rect::Make(0, layout.PageTop(page), layout.preview ? layout.pageWidth : job->bodyWidth,
                               layout.PageTop(page) + layout.pageStep - 1);
    } else {
        // Capped because CopyScreenReportSelection refuses anything wider. The bottom is the last
        // row of the last page: 3 pages with a step of 801 give 2402.
        selection = Rect::Make(0, 0, std::min(job->bodyWidth, WidestCopiedSelection),
                               layout.pageStep * job->storedPages - 1);
    }
}

void PaintScreenReport(ScreenReportView& view, DrawingPort& port, Rect update) {
    port.EraseRect(update);
    if (view.job != nullptr && view.shown && view.layout.pageStep > 0) {
        const ScreenReportLayout& layout = view.layout;
        const int32_t contentLeft = update.left + view.scrollLeft;
        const int32_t contentTop = update.top + view.scrollTop;
        if (layout.pageMode) {
            const int32_t pageIndex = contentTop / layout.pageStep;
            // Pieces count from 1: contentLeft 1000 over a view 640 wide gives piece 2. Outside a
            // whole-width preview the piece stays 1.
            const int32_t piece = layout.preview && layout.wholeWidth && layout.pageWidth > 0
                                      ? contentLeft / layout.pageWidth + 1
                                      : 1;
            const int32_t pageTop = layout.PageTop(pageIndex) - view.scrollTop;
            if (pageIndex < view.job->storedPages) {
                if (layout.preview)
                    PaintPreview(view, port, pageIndex, piece);
                else
                    DrawCachedPage(view, port, pageIndex, ScreenPageIndent - view.scrollLeft, pageTop, update,
                                   1, nullptr);
            }
        } else {
            const int32_t contentBottom = update.bottom + view.scrollTop;
            // Both ends are held to stored pages; with none stored, last is -1 and the loop does
            // not run. For scrollTop 700, an update from 0 to 600 and a step of 801, pages 0 and 1
            // are drawn, at -700 and 101.
            const int32_t first = std::max(contentTop / layout.pageStep, 0);
            const int32_t last = std::min(contentBottom / layout.pageStep, view.job->storedPages - 1);
            PenSpec separator;
            separator.Set(1, 1, PenGrey);
            separator.mode = PenModeNormal;
            for (int32_t pageIndex = first; pageIndex <= last; ++pageIndex) {
                const int32_t pageTop = layout.PageTop(pageIndex) - view.scrollTop;
                DrawCachedPage(view, port, pageIndex, ScreenPageIndent - view.scrollLeft, pageTop, update, 1,
                               nullptr);
                const int16_t lineY = Clamp16(pageTop + layout.SeparatorOffset());
                port.DrawLine(update.left, lineY, update.right, lineY, -1, separator, 0);
            }
        }
    }
    if (view.HasSelection()) {
        Rect selected =
            Rect::Make(view.selection.left - view.scrollLeft, view.selection.top - view.scrollTop,
                       view.selection.right - view.scrollLeft, view.selection.bottom - view.scrollTop);
        // Only the part inside the update area is inverted: that area was just erased, while
        // inverting pixels outside it a second time would turn their selection off.
        Rect shown =
            Rect::Make(std::max(selected.left, update.left), std::max(selected.top, update.top),
                       std::min(selected.right, update.right), std::min(selected.bottom, update.bottom));
        if (shown.right > shown.left && shown.bottom > shown.top)
            port.InvertRect(shown);
    }
}

bool CopyScreenReportSelection(ScreenReportView& view, platform::HWND owner) {
    if (view.job == nullptr || !view.HasSelection() || view.layout.pageStep <= 0)
        return false;
    const Rect area = view.selection;
    if (area.right - area.left > WidestCopiedSelection)
        return false;
    const ScreenReportLayout& layout = view.layout;
    const int32_t firstPage = area.top / layout.pageStep;
    // Zero or negative, as the first page starts at or above the selection: top 1000 with a step
    // of 801 gives page 1 at -199.
    const int32_t firstTop = layout.PageTop(firstPage) - area.top;
    return PrinterOutput::CopyLinesToClipboard(
        owner, area, firstPage, firstTop, layout.pageStep,
        [&](int32_t pageIndex, int32_t pageTop, DrawingPort& port, std::string& text) {
            if (pageIndex >= view.job->storedPages)
                return false;
            const Rect clip = Rect::Make(0, 0, area.right - area.left, area.bottom - area.top);
            // The indent is the one used on the screen, so the copied area lines up with what was
            // selected there.
            DrawCachedPage(view, port, pageIndex, ScreenPageIndent - area.left, pageTop, clip, 1, &text);
            return true;
        });
}
