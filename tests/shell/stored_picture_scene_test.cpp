// Every kind of stored picture drawn on the headless screen at natural size
// in the three alignments and stretched, compared with its reference
// picture in reference/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/display/display.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/def_window_proc.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/painting.h"
#include "platform/gui/window.h"
#include "platform/gui/window_class.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "shell/drawing/stored_pictures.h"
#include "tests/shell/picture_blocks.h"
#include "tests/shell/reference_picture.h"

using namespace platform;

namespace {

// Draws each stored picture block into one row of a grid on a headless window and compares the
// finished screen with a reference picture. The blocks come from picture_blocks, and each goes
// through DrawPictureOnDc four times, once per column. The display must be open and the window's
// first messages handled before anything is drawn, and the comparison must come before the window
// is destroyed.
constexpr int CellWidth = 80, CellHeight = 50, Columns = 4;

TEST(StoredPictureSceneTest, KindsAlignmentsAndStretchingMatchTheirReference) {
    setenv("ZERVA_DISPLAY", "headless", 1);
    // Closes a display that may still be open, so that OpenDisplay starts afresh with the variable
    // just set.
    CloseDisplay();
    ASSERT_EQ(OpenDisplay(), DisplayKind::Headless);
    std::vector<std::vector<uint8_t>> pictures = {
        picture_blocks::Monochrome(40, 20),
        picture_blocks::DeviceBitmap(40, 20),
        picture_blocks::Metafile(MM_ANISOTROPIC, 0, 0),
        picture_blocks::Dib(40, 20, 1),
        picture_blocks::Dib(40, 20, 4),
        picture_blocks::Dib(40, 20, 8),
        picture_blocks::Dib(40, 20, 24),
        picture_blocks::EnhancedMetafile(40, 20),
        picture_blocks::RichEnhancedMetafile(64, 32),
    };
    // Nine pictures give 9 * 50 + 10 = 460 pixels of height, and four columns give 330 of width.
    int width = Columns * CellWidth + 10, height = static_cast<int>(pictures.size()) * CellHeight + 10;

    WNDCLASS scene;
    scene.lpfnWndProc = DefWindowProc;
    // A system colour index plus one stands for a brush in this field, the Win32 convention.
    scene.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
    scene.lpszClassName = "StoredPictureScene";
    RegisterClass(&scene);
    HWND window = CreateWindowEx(0, "StoredPictureScene", "", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    MSG message;
    // Handles the messages of creating and showing the window first, so that its background is not
    // painted after the pictures.
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&message);

    HDC dc = GetDC(window);
    RECT all{0, 0, width, height};
    HBRUSH white = CreateSolidBrush(0xFFFFFF);
    FillRect(dc, &all, white);
    DeleteObject(white);
    HBRUSH grey = CreateSolidBrush(0xC0C0C0);
    for (size_t row = 0; row < pictures.size(); ++row)
        for (int column = 0; column < Columns; ++column) {
            int left = 10 + column * CellWidth, top = 10 + static_cast<int>(row) * CellHeight;
            // Row 1, column 2 gives left 170 and top 60, so the frame spans 170 to 240 and 60 to
            // 100. The picture gets the inside, 68 x 38 pixels, which leaves the frame visible.
            RECT cell{left, top, left + CellWidth - 10, top + CellHeight - 10};
            FrameRect(dc, &cell, grey);
            PictureDrawRequest request;
            request.topLeft.Set(static_cast<int16_t>(cell.left + 1), static_cast<int16_t>(cell.top + 1));
            request.bottomRight.Set(static_cast<int16_t>(cell.right - 1),
                                    static_cast<int16_t>(cell.bottom - 1));
            request.data = pictures[row].data();
            request.length = static_cast<uint32_t>(pictures[row].size());
            // A COLORREF keeps red in its low byte, so this is red and stands out against the
            // white window.
            request.background = 0x0000FF;
            // The first three columns use their own index as the alignment at natural size; the
            // fourth is stretched.
            request.alignment = column < 3 ? column : PictureAlignStart;
            request.naturalSize = column < 3;
            DrawPictureOnDc(dc, request);
        }
    DeleteObject(grey);
    ReleaseDC(window, dc);
    // The window must still exist here, since its pixels are read from the screen.
    reference_picture::ExpectScreenMatches("stored_pictures", 0, 0, width, height);
    DestroyWindow(window);
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&message);
}

} // namespace
