// Painting a text edit control on demand: drawn on another context as if
// its text were other bytes (as a printed field is), its own text, lines
// and view left alone; and every visible piece repainted at once.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/memory/counted_string.h"
#include "fields/text_edit_control.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/gui/painting.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/scroll_view.h"
#include "tests/shell/native_window_fixture.h"
#include "windows/container_object.h"

namespace {

using namespace platform;

// Shows one text edit control in a real window, paints it in ways other than the usual paint
// message and judges the result by its pixels. Make builds the window and pumps messages, so the
// control is on the screen before a test goes on. InkRows reduces a box to one character per
// sampled row, which lets a test look for ink or compare two paintings as strings. Both tests run
// without and with a vertical scroll bar, and close the window after each pass because Make
// overwrites the fixture's pointers.
class TextEditPainting : public native_test::NativeWindowTest {
protected:
    TextEditControl& Make(const std::string& text, bool scrollBar) {
        // A setting shared beyond this control, so it is put to a known value before anything is
        // drawn.
        GraphicsSettings().threeDLook = false;
        content = new ContainerObject(1);
        window = new NativeWindow(content, Rect::Make(10, 10, 330, 210), native_test::DocumentKind, true);
        auto* edit = new TextEditControl(1, content, Rect::Make(20, 30, 220, 110));
        edit->SetInset(3);
        edit->SetMultiLine(true);
        // Chosen before Realise below, like the inset and the text, so the control is complete
        // when it is realised.
        edit->m_verticalScrollBar = scrollBar ? 1 : 0;
        edit->SetTextBytesAndLines(reinterpret_cast<const uint8_t*>(text.data()),
                                   static_cast<int32_t>(text.size()), false);
        content->Realise();
        window->BringToFront(true);
        Pump();
        return *edit;
    }
    // The rows of the box (every second one) that hold dark pixels, as a
    // string of 0 and 1.
    static std::string InkRows(HDC dc, Rect box) {
        std::string rows;
        for (int y = box.top; y < box.bottom; y += 2) {
            bool ink = false;
            // One dark pixel settles a row, so the scan stops there. Only the low byte of the
            // colour is tested, which is enough to tell black text from a white ground.
            for (int x = box.left; x < box.right && !ink; ++x)
                ink = (GetPixel(dc, x, y) & 0xFF) < 0x80;
            rows += ink ? '1' : '0';
        }
        return rows;
    }
    ContainerObject* content = nullptr;
    NativeWindow* window = nullptr;
};

TEST_F(TextEditPainting, PaintWithTextDrawsOtherBytesAndKeepsTheControlsOwn) {
    for (bool scrollBar : {false, true}) {
        SCOPED_TRACE(scrollBar ? "with a view" : "without a view");
        std::string own;
        for (int line = 0; line < 40; ++line)
            own += std::string(line > 0 ? "\r" : "") + "own line";
        TextEditControl& edit = Make(own, scrollBar);
        if (scrollBar)
            edit.PrimaryScrollView()->ScrollTo(0, 5, true, false, false);
        int32_t linesBefore = edit.Lines().LineCount();
        HDC screen = GetDC(window->m_window);
        HDC dc = CreateCompatibleDC(screen);
        // The size of the control's own Rect: 20 to 220 across and 30 to 110 down.
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 80);
        HGDIOBJ old = SelectObject(dc, bitmap);
        ReleaseDC(window->m_window, screen);
        // Two lines of ink, the third empty, in a piece at the context's
        // corner.
        const std::string printed = "MMMM\rMMMM\r\r";
        const Rect piece = Rect::Make(0, 0, 200, 80);
        edit.PaintWithText(dc, piece, reinterpret_cast<const uint8_t*>(printed.data()),
                           static_cast<int32_t>(printed.size()), piece);
        int32_t height = edit.LineHeight();
        // The boxes start 4 pixels in, just past the inset of 3, and the third lies two line
        // heights further down, where the text has an empty line.
        Rect first = Rect::Make(4, 4, 150, 4 + height),
             third = Rect::Make(4, 4 + 2 * height, 150, 4 + 3 * height);
        EXPECT_NE(InkRows(dc, first).find('1'), std::string::npos);
        EXPECT_EQ(InkRows(dc, third).find('1'), std::string::npos);
        // Only the update Rect is drawn: a white fill elsewhere stays.
        RECT all{0, 0, 200, 80};
        HBRUSH white = CreateSolidBrush(0xFFFFFF);
        FillRect(dc, &all, white);
        DeleteObject(white);
        // The update Rect starts at 40, below the first line's box. The white fill removed the
        // earlier ink, so ink found in that box would have to come from this call.
        edit.PaintWithText(dc, piece, reinterpret_cast<const uint8_t*>(printed.data()),
                           static_cast<int32_t>(printed.size()), Rect::Make(0, 40, 200, 80));
        EXPECT_EQ(InkRows(dc, first).find('1'), std::string::npos);
        // The bitmap must be out of the context before it is deleted, so the old one is selected
        // again first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        // The control's own text and lines are its own again.
        EXPECT_EQ(edit.TextLength(), static_cast<int32_t>(own.size()));
        // Wrong if the lines of the four-line printed text were kept in place of the control's 40.
        EXPECT_EQ(edit.Lines().LineCount(), linesBefore);
        if (scrollBar) {
            int32_t x = 0, line = 0;
            edit.ScrollPosition(x, line);
            EXPECT_EQ(line, 5);
        }
        CloseAllWindows();
        Pump();
    }
}

TEST_F(TextEditPainting, RepaintAllDrawsEveryPieceAgainAtOnce) {
    for (bool scrollBar : {false, true}) {
        SCOPED_TRACE(scrollBar ? "with a view" : "without a view");
        TextEditControl& edit = Make("MMMM\rMMMM", scrollBar);
        Rect area = Rect::Make(24, 34, 150, 100);
        HDC dc = GetDC(window->m_window);
        // Taken before the box is blackened, as the picture to get back. The assertion that
        // follows keeps two blank pictures from passing as equal.
        const std::string painted = InkRows(dc, area);
        ASSERT_NE(painted.find('1'), std::string::npos);
        RECT box{edit.m_rect.left, edit.m_rect.top, edit.m_rect.right, edit.m_rect.bottom};
        HBRUSH black = CreateSolidBrush(0);
        // Black turns every sampled row into 1. A piece that is not repainted keeps its rows at 1,
        // while the reference has 0 in the rows without text.
        FillRect(dc, &box, black);
        DeleteObject(black);
        // Takes back any pending update, and no messages are pumped before the comparison, so the
        // pixels must have been drawn by the time RepaintAll returns.
        ValidateRect(window->m_window, nullptr);
        edit.RepaintAll();
        EXPECT_EQ(InkRows(dc, area), painted);
        ReleaseDC(window->m_window, dc);
        CloseAllWindows();
        Pump();
    }
}

} // namespace
