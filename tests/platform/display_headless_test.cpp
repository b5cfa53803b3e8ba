// The display: falling back to the headless desktop, screenshots, and the
// framebuffer views the window manager draws through.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/display/display.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/region.h"

using namespace platform;

namespace {

// Puts an environment variable back as it was.
class EnvironmentGuard {
public:
    // The value is copied, since later setenv calls may invalidate what getenv returned. The name
    // is kept as a pointer and must outlive the guard, as a literal does.
    explicit EnvironmentGuard(const char* name) : m_name(name) {
        const char* value = std::getenv(name);
        m_had = value != nullptr;
        if (value)
            m_value = value;
    }
    ~EnvironmentGuard() {
        if (m_had)
            setenv(m_name, m_value.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    // Tells a variable that was unset from one that was set but empty; only the first is unset
    // again.
    bool m_had = false;
    std::string m_value;
};

TEST(DisplayTest, FallsBackToHeadlessWithoutADisplayServer) {
    EnvironmentGuard display("DISPLAY"), wayland("WAYLAND_DISPLAY"), zerva("ZERVA_DISPLAY"),
        driver("SDL_VIDEODRIVER");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("ZERVA_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    // The choice is made on opening, so a display left open by an earlier test has to go first.
    CloseDisplay();
    EXPECT_EQ(OpenDisplay(), DisplayKind::Headless);
    EXPECT_TRUE(IsHeadlessDisplay());
    EXPECT_EQ(ScreenFramebuffer().width, 1024);
    CloseDisplay();
}

TEST(DisplayTest, ScreenshotIsAPngOfTheFramebuffer) {
    setenv("ZERVA_DISPLAY", "headless", 1);
    CloseDisplay();
    OpenDisplay();
    HDC dc = CreateScreenDC();
    // Right and bottom are exclusive: this covers 4 by 3 pixels, the area saved below.
    RECT r{0, 0, 4, 3};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    DeleteDC(dc);
    std::filesystem::path path = std::filesystem::temp_directory_path() / "zerva_display_test.png";
    ASSERT_TRUE(SaveScreenshot(path.c_str(), 0, 0, 4, 3));
    std::ifstream in(path, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    // A PNG file starts with one non-text byte and then these three letters, hence the offset of
    // 1.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    std::filesystem::remove(path);
    EXPECT_FALSE(SaveScreenshot("/nonexistent-folder/x.png"));
    EXPECT_EQ(ScreenPixel(0, 0), 0u);
    // A point outside the screen also reads as 0, the same as black.
    EXPECT_EQ(ScreenPixel(-1, 0), 0u);
}

TEST(DisplayTest, MovingAScreenViewKeepsItsStateAndFollowsItsRegion) {
    setenv("ZERVA_DISPLAY", "headless", 1);
    CloseDisplay();
    OpenDisplay();
    HRGN first = CreateRectRgn(10, 10, 20, 20);
    HDC view = CreateScreenViewDC(10, 10, first, reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(WindowFromDC(view), reinterpret_cast<void*>(0x1234));
    EXPECT_TRUE(IsScreenDC(view));
    SetTextColor(view, RGB(1, 2, 3));
    HRGN second = CreateRectRgn(100, 100, 105, 105);
    // Moves the origin and the clip together; the text colour set above must survive it.
    SetScreenViewDC(view, 100, 100, second);
    EXPECT_EQ(GetTextColor(view), RGB(1, 2, 3));
    RECT all{0, 0, 50, 50};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(view, &all, red);
    // The 50 by 50 fill starts at (100, 100) but the region ends before 105, so 104 is red and 105
    // is not. ScreenPixel has red in the high byte, unlike RGB().
    EXPECT_EQ(ScreenPixel(100, 100), 0xFF0000u);
    EXPECT_EQ(ScreenPixel(104, 104), 0xFF0000u);
    EXPECT_NE(ScreenPixel(105, 104), 0xFF0000u);
    EXPECT_NE(ScreenPixel(15, 15), 0xFF0000u);
    RECT box;
    EXPECT_EQ(GetClipBox(view, &box), SIMPLEREGION);
    // The box is in the view's own coordinates: 100 - 100 = 0 and 105 - 100 = 5.
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 5);
    DeleteObject(red);
    DeleteObject(first);
    DeleteObject(second);
    DeleteDC(view);
}

} // namespace
