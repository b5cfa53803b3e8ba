// A main window of class "J4" on the headless display, with helpers that
// make native windows in it, and a window object that records what reaches
// it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/host/action_result.h"
#include "platform/display/display.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "shell/app/main_loop.h"
#include "shell/app/main_window.h"
#include "shell/app/platform_startup.h"
#include "shell/app/startup_services.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_activation.h"
#include "shell/native_windows/window_layers.h"
#include "shell/native_windows/window_message_action.h"

namespace native_test {

using namespace platform;

// A window object that notes the codes it is handed, as owner (events) and
// as content (messages), and the notices of closing.
class RecordingContent : public VisualObject {
public:
    explicit RecordingContent(int16_t kindCode = 1) { m_kindCode = kindCode; }
    // The cast is unchecked, so only window message actions may be sent here as events. Codes and
    // points are added together, which keeps the same index in both lists for one event.
    void HandleEvent(PendingAction& pending, ActionResult&) override {
        auto& action = static_cast<WindowMessageAction&>(pending);
        events.push_back(action.Code());
        points.push_back(action.GetPoint());
    }
    void HandleMessage(WindowMessageAction& action, ActionResult&) override {
        messages.push_back(action.Code());
    }
    void OnForeignWindowClosed(NativeWindow*) override { ++foreignClosed; }
    void OnOwnWindowClosed(NativeWindow*) override { ++ownClosed; }
    void RepaintArea(Rect area) override {
        ++repaints;
        lastRepaint = area;
    }
    // Only the three lists are emptied. The counters and the last repaint area run on, so a test
    // that needs them afresh has to compare with earlier values.
    void Clear() {
        events.clear();
        points.clear();
        messages.clear();
    }
    int Count(int32_t code) const {
        // Each comparison adds 0 or 1, so events 5, 7, 5 give 2 for code 5. Codes received as
        // content messages are not counted.
        int n = 0;
        for (int32_t c : events)
            n += c == code;
        return n;
    }

    std::vector<int32_t> events;
    std::vector<Point> points;
    std::vector<int32_t> messages;
    int foreignClosed = 0;
    int ownClosed = 0;
    int repaints = 0;
    Rect lastRepaint{0, 0, 0, 0};
};

// Kind words of the windows the tests make.
constexpr uint16_t DocumentKind = KindSystemMenu | KindSizingFrame | KindMaximizeBox; // type 0
// The kind alone does not make a window float: made as a document it joins the floating layer,
// otherwise the normal one.
constexpr uint16_t PaletteKind = FrameToolWindow | KindSystemMenu | KindCaption;

class NativeWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable has to be set before the display is opened. Closing first drops a display
        // left open earlier, so that the headless one is really chosen.
        setenv("ZERVA_DISPLAY", "headless", 1);
        CloseDisplay();
        ASSERT_EQ(OpenDisplay(), DisplayKind::Headless);
        ResetMainLoopState();
        // The settings are global, and a test may switch on the 3-D look. Resetting them here and
        // in TearDown keeps that from reaching other tests.
        GraphicsSettings() = DrawingSettings();
        // The main window below can be created only once its class is registered.
        ASSERT_TRUE(RegisterWindowClasses(nullptr));
        main =
            CreateWindowEx(0, MainWindowClassName, "Main", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE,
                           0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(main, nullptr);
        SetMainLoopWindow(main);
        Pump();
    }
    void TearDown() override {
        // The windows inside are closed while their parent still exists, and the main window goes
        // last.
        CloseAllWindows();
        SetCurrentWindow(nullptr);
        DestroyWindow(main);
        Pump();
        int code;
        // The code is not used; the call takes a quit message out of the queue so that it cannot
        // reach the next test.
        TakeQuitMessage(code);
        ResetMainLoopState();
        GraphicsSettings() = DrawingSettings();
    }
    static void Pump() {
        MSG msg;
        // PeekMessage does not wait, so this returns once the queue is empty, including messages
        // posted while others were being dispatched.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }
    // A window whose content is a recording object that also owns it.
    NativeWindow* Make(Rect rect, uint16_t kindWord = DocumentKind, bool document = true,
                       RecordingContent** content = nullptr, bool front = true) {
        auto* object = new RecordingContent();
        auto* window = new NativeWindow(object, rect, kindWord, document);
        window->SetOwner(object, false);
        // Without this step the window is still linked into its layer when its kind has one, but
        // it does not become the front window.
        if (front)
            window->BringToFront(true);
        if (content)
            *content = object;
        return window;
    }
    // The wrappers of the main window's children, top first.
    std::vector<NativeWindow*> ZOrder() {
        std::vector<NativeWindow*> order;
        // This reads the real stacking of the child windows and passes over children without a
        // wrapper. It can differ from Walk: a document brought to front leads the walk, yet
        // floating windows stay above it here.
        for (HWND h = GetTopWindow(main); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
            if (NativeWindow* w = NativeWindowFromHandle(h, true))
                order.push_back(w);
        return order;
    }
    static std::vector<NativeWindow*> Walk(bool forward) {
        std::vector<NativeWindow*> order;
        NativeWindow* cursor = nullptr;
        // A null cursor starts the walk, and each call moves it on until false ends the loop. With
        // a, b and c brought to front in turn, forward gives c, b, a and backward a, b, c.
        while (forward ? NativeWindow::NextWindow(cursor) : NativeWindow::PreviousWindow(cursor))
            order.push_back(cursor);
        return order;
    }

    HWND main = nullptr;
};

} // namespace native_test
