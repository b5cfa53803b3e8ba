/*
 * Draws one stored page onto a port by walking its chain of print items, placing each from the
 * margins, offsets and piece requested, and skipping what lies outside the clip or the body band.
 * The same walk serves the screen, printing and text capture: printing a job not composed for the
 * printer rescales its units and polls for a cancel, and capture collects text while it draws.
 * Drawing state is saved first and restored last, even when a cancel ends the walk early.
 */
#include "output/page_drawing.h"

#include <algorithm>
#include <vector>

#include "core/host/user_dialogs.h"
#include "output/output_job.h"
#include "platform/base/code_pages.h"
#include "shell/drawing/device_state.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_values.h"
#include "shell/drawing/stored_pictures.h"

namespace {

// Coordinates are narrowed to 16 bits when drawn, so anything beyond this limit is skipped rather
// than wrapping round; 30000 leaves 2767 units of headroom below 32767.
constexpr int32_t CoordinateLimit = 30000;
constexpr int16_t GraphicLine = 22;

// Screen units to printer units when a screen job is printed.
struct Scale {
    bool on = false;
    int32_t deviceX = 1, deviceY = 1, screenX = 1, screenY = 1;
    // Half the divisor is added to round to the nearest unit: at 96 to 600 dots per inch, 50
    // becomes (30000 + 48) / 96 = 313.
    int32_t X(int32_t v) const { return on ? (v * deviceX + screenX / 2) / screenX : v; }
    int32_t Y(int32_t v) const { return on ? (v * deviceY + screenY / 2) / screenY : v; }
};

bool Within(int32_t v) {
    return v >= -CoordinateLimit && v <= CoordinateLimit;
}

} // namespace

void DrawPage(OutputJob& job, const PageHeader& page, DrawingPort& port, const PageDrawRequest& request) {
    if (page.IsEmpty())
        return;
    DeviceStateGuard guard;
    guard.Save(port);
    Scale scale;
    scale.on = request.printing && job.type != OutputToPrinter && job.screenDpiX > 0 && job.screenDpiY > 0;
    scale.deviceX = job.dpiX;
    scale.deviceY = job.dpiY;
    scale.screenX = std::max(1, job.screenDpiX);
    scale.screenY = std::max(1, job.screenDpiY);
    const bool oem = job.type == OutputToPrinter && job.oemOutput;
    // Pens thicken with the printer's resolution, about one dot per 100 dots per inch: 600 gives
    // 6, and anything under 150 stays at 1.
    const auto penScale = static_cast<int16_t>(request.printing ? std::max(1, (job.dpiY + 50) / 100) : 1);
    PenSpec pen{};
    pen.Set(penScale, penScale, PenSolid);

    int32_t horizontal = request.horizontalOffset;
    // A page wider than the paper prints in pieces: piece 2 shifts left by one page width less the
    // left margin, piece 3 by two; 0 and 1 do not shift.
    if (request.piece >= 2)
        horizontal -= scale.X(job.pageWidth - job.leftMargin) * (request.piece - 1);
    const int32_t vertical = request.verticalOffset;
    const Rect clip = request.clip;
    const PageHeaderFields& fields = page.fields;
    const int32_t top = scale.Y(job.topMargin);
    Rect band = clip;
    bool banded = fields.bodyHeight != 0;
    // The band runs from below the header to above the footer, so split sections cannot paint over
    // either. Without a body height every item is limited by the clip alone.
    if (banded) {
        Rect body = Rect::Make(clip.left, vertical + top + scale.Y(fields.headerHeight), clip.right,
                               vertical + scale.Y(job.pageHeight - job.bottomMargin - fields.footerHeight));
        band.Intersect(body);
    }
    bool inBand = false;
    port.IntersectClip(clip, true);

    std::vector<uint8_t> converted;
    int32_t lastCapturedTop = 0;
    bool capturedAny = false;
    int32_t count = 0;
    PrintItemWalk walk(page.block.Data(), fields.used, fields.first);
    PrintItemHeader item;
    int32_t offset = 0;
    while (walk.Next(item, offset)) {
        // The cancel is polled on every tenth item only; leaving by break still reaches the clip
        // and state restoration below.
        if (request.printing && ++count % 10 == 0 && UserDialogs().pollForCancel(false)) {
            job.stopped = true;
            job.complete = false;
            break;
        }
        const int32_t x = horizontal + scale.X(item.left);
        const int32_t y = vertical + top + scale.Y(item.top);
        const int32_t width = scale.X(item.width), height = scale.Y(item.height);
        const bool useBand = banded && !IsUnsplitSection(item.section < 0 ? -item.section : item.section);
        const Rect& limit = useBand ? band : clip;
        // This relies on the chain being in drawing order: a text, field or other non-graphic item
        // starting below its limit ends the walk. Graphics and negative kinds do not end it.
        if (item.kind >= 0 && item.kind < PrintItemFirstGraphic && y > limit.bottom)
            break;
        if (!Within(x) || !Within(y) || !Within(x + width) || !Within(y + height))
            continue;
        // The port's clip is changed only when an item needs the other area than the one before
        // it.
        if (useBand != inBand) {
            port.IntersectClip(useBand ? band : clip, true);
            inBand = useBand;
        }
        const uint8_t* data = walk.Data(offset);
        if (item.kind != PrintItemDataField && item.kind != PrintItemText) {
            Rect rect = Rect::Make(x, y, x + width, y + height);
            rect.Normalize();
            Rect grown = rect;
            // Growing by 4 units gives a line without height or width an area to test.
            grown.Inset(-4, -4);
            if (request.capture != nullptr) {
                Point a{}, b{};
                grown.TopLeft(a);
                grown.BottomRight(b);
                // Capture takes only items wholly inside the limit; otherwise any overlap is
                // enough.
                if (!limit.ContainsPoint(a) || !limit.ContainsPoint(b))
                    continue;
            } else if (!grown.Intersects(limit)) {
                continue;
            }
            if (item.kind == PrintItemPicture) {
                if (item.dataLength > 0) {
                    PictureDrawRequest picture;
                    rect.TopLeft(picture.topLeft);
                    rect.BottomRight(picture.bottomRight);
                    picture.data = data;
                    picture.length = static_cast<uint32_t>(item.dataLength);
                    DrawPicture(port, picture);
                }
            } else if ((item.kind < 0 ? -item.kind : item.kind) == GraphicLine) {
                port.DrawLine(static_cast<int16_t>(x), static_cast<int16_t>(y),
                              static_cast<int16_t>(x + width), static_cast<int16_t>(y + height),
                              static_cast<ColourValue>(item.colour), pen, 0);
            } else {
                port.FrameRect(rect, static_cast<ColourValue>(item.colour), pen, 0);
            }
            continue;
        }
        if (item.dataLength <= 0)
            continue;
        int16_t length = static_cast<int16_t>(std::min(item.dataLength, 32767));
        if (request.capture != nullptr) {
            int16_t textWidth = port.TextWidth(data, length, item.font, item.style);
            int16_t lineHeight = port.LineHeight(item.font);
            Point a{}, b{};
            a.Set(static_cast<int16_t>(x), static_cast<int16_t>(y));
            // The last pixel is inclusive: x 10 and width 50 end at 59.
            b.Set(static_cast<int16_t>(x + textWidth - 1), static_cast<int16_t>(y + lineHeight - 1));
            if (!limit.ContainsPoint(a) || !limit.ContainsPoint(b))
                continue;
            // Pieces with the same top are joined by tabs as one row; a different top starts a new
            // line.
            if (capturedAny)
                request.capture->append(item.top == lastCapturedTop ? "\t" : "\r\n");
            request.capture->append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
            capturedAny = true;
            lastCapturedTop = item.top;
        }
        const uint8_t* text = data;
        if (oem) {
            // Converted in a copy, so the stored page keeps its own characters for later drawing.
            converted.assign(data, data + length);
            platform::CharToOemBuff(converted.data(), static_cast<uint32_t>(length));
            text = converted.data();
        }
        port.DrawText(static_cast<int16_t>(x), static_cast<int16_t>(y), text, length, item.font, item.style,
                      static_cast<ColourValue>(item.colour));
    }
    port.IntersectClip(clip, true);
    guard.Restore();
}
