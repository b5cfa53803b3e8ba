/*
 * Pages or lines are drawn off screen into a bitmap through a callback, and the result is
 * stretched onto a window or handed to the clipboard. MemoryCanvas owns the bitmap and its context
 * for both paths. The drawing port works on that context, so each function releases the port
 * before the canvas gives up or deletes the context.
 */
#include "shell/printer/page_images.h"

#include <cstring>

#include "platform/base/global_memory.h"
#include "platform/clipboard/clipboard.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "shell/drawing/drawing_port.h"

namespace PrinterOutput {

namespace {

// A bitmap selected into a memory context of its own, cleared to white.
class MemoryCanvas {
public:
    MemoryCanvas(platform::HBITMAP bitmap, int32_t width, int32_t height) : m_bitmap(bitmap) {
        if (!m_bitmap)
            return;
        m_dc = platform::CreateCompatibleDC(nullptr);
        m_old = platform::SelectObject(m_dc, m_bitmap);
        platform::PatBlt(m_dc, 0, 0, width, height, platform::WHITENESS);
    }
    ~MemoryCanvas() {
        // A bitmap can't be deleted while it is selected into a context, so the old one is
        // selected back first.
        if (m_dc) {
            platform::SelectObject(m_dc, m_old);
            platform::DeleteDC(m_dc);
        }
        if (m_bitmap)
            platform::DeleteObject(m_bitmap);
    }
    MemoryCanvas(const MemoryCanvas&) = delete;
    MemoryCanvas& operator=(const MemoryCanvas&) = delete;

    platform::HDC Dc() const { return m_dc; }
    bool Valid() const { return m_dc != nullptr; }
    // The bitmap leaves the canvas (for the clipboard to own).
    platform::HBITMAP Release() {
        // After this the members are null and the destructor frees nothing; the caller must hand
        // the bitmap on or delete it.
        platform::SelectObject(m_dc, m_old);
        m_old = nullptr;
        platform::DeleteDC(m_dc);
        m_dc = nullptr;
        platform::HBITMAP bitmap = m_bitmap;
        m_bitmap = nullptr;
        return bitmap;
    }

private:
    platform::HBITMAP m_bitmap = nullptr;
    platform::HDC m_dc = nullptr;
    platform::HGDIOBJ m_old = nullptr;
};

platform::HGLOBAL TextCopy(const std::string& text) {
    // The extra zeroed byte is the terminator that CF_TEXT needs.
    platform::HGLOBAL handle =
        platform::GlobalAlloc(platform::GMEM_MOVEABLE | platform::GMEM_ZEROINIT, text.size() + 1);
    if (handle == nullptr)
        return nullptr;
    void* data = platform::GlobalLock(handle);
    std::memcpy(data, text.data(), text.size());
    platform::GlobalUnlock(handle);
    return handle;
}

} // namespace

void DrawPageScaled(platform::HDC target, int32_t pageWidth, int32_t pageHeight, int32_t targetWidth,
                    int32_t targetHeight, const DrawPageInto& draw) {
    MemoryCanvas canvas(platform::CreateBitmap(pageWidth, pageHeight, 1, 1, nullptr), pageWidth, pageHeight);
    if (!canvas.Valid())
        return;
    {
        DrawingPort port(canvas.Dc());
        port.SetClipRectOnDc(canvas.Dc(), Rect::Make(0, 0, pageWidth, pageHeight));
        draw(port);
        port.ReleaseContext();
    }
    // Stretching a monochrome bitmap onto a colour context maps its 0 bits to the text colour and
    // its 1 bits to the background colour, so both are set on the target first.
    platform::SetBkColor(target, platform::RGB(255, 255, 255));
    platform::SetTextColor(target, platform::RGB(0, 0, 0));
    platform::StretchBlt(target, 0, 0, targetWidth, targetHeight, canvas.Dc(), 0, 0, pageWidth, pageHeight,
                         platform::SRCCOPY);
}

bool CopyLinesToClipboard(platform::HWND owner, Rect area, int32_t firstLine, int32_t linePosition,
                          int32_t lineHeight, const DrawLineInto& draw) {
    const int32_t width = area.right - area.left + 1;
    const int32_t height = area.bottom - area.top + 1;
    // A colour bitmap, as the window's own context draws.
    MemoryCanvas canvas(platform::CreateBitmap(width, height, 1, 32, nullptr), width, height);
    if (!canvas.Valid())
        return false;
    std::string text;
    {
        DrawingPort port(canvas.Dc());
        port.SetClipRectOnDc(canvas.Dc(), Rect::Make(0, 0, width, height));
        const int32_t areaHeight = area.bottom - area.top;
        // With an area height of 100, a first top of -5 and a line height of 20, the tops run -5,
        // 15, 35, 55, 75, 95 and six lines are drawn. A line height of zero or less would never
        // reach the bottom, so it draws none.
        for (int32_t line = firstLine; linePosition < areaHeight && lineHeight > 0; ++line) {
            std::string lineText;
            if (!draw(line, linePosition, port, lineText))
                break;
            if (!lineText.empty()) {
                text += lineText;
                text += "\r\n";
            }
            linePosition += lineHeight;
        }
        port.ReleaseContext();
    }
    // On this return the canvas still owns the bitmap and deletes it.
    if (!platform::OpenClipboard(owner))
        return false;
    platform::EmptyClipboard();
    bool placed = true;
    platform::HBITMAP image = canvas.Release();
    // The clipboard owns a handle only once it has accepted it; a refused one is freed here. The
    // text is still offered when the picture was refused, but the answer is then false.
    if (platform::SetClipboardData(platform::CF_BITMAP, image) == nullptr) {
        platform::DeleteObject(image);
        placed = false;
    }
    if (!text.empty()) {
        platform::HGLOBAL copy = TextCopy(text);
        if (copy == nullptr || platform::SetClipboardData(platform::CF_TEXT, copy) == nullptr) {
            if (copy)
                platform::GlobalFree(copy);
            placed = false;
        }
    }
    platform::CloseClipboard();
    return placed;
}

} // namespace PrinterOutput
