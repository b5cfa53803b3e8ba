// Clicks at points of the program's main window and watches what it shows,
// through the XTest extension, and the start and end of a road probe's run
// of the program: what the road probes share.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <X11/keysym.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "main_window_x11.h"
#include "probe_pictures.h"
#include "xtest_program.h"

inline void Pause(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The part of the picture width by height from left, top; empty when the
// picture does not hold it all.
inline Picture CropPicture(const Picture& picture, int left, int top, int width, int height) {
    Picture part;
    if (left < 0 || top < 0 || left + width > picture.width || top + height > picture.height)
        return part;
    part.width = width;
    part.height = height;
    part.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            part.pixels[static_cast<size_t>(y) * width + x] =
                picture.pixels[static_cast<size_t>(top + y) * picture.width + left + x];
    return part;
}

// A point of the main window, from its top left corner.
struct Place {
    int x;
    int y;
};

class MainWindowDriver {
public:
    // What part of the window a wait compares; null: the whole window.
    using Crop = Picture (*)(const Picture&);

    MainWindowDriver(Display* display, Window window, Crop crop = nullptr)
        : m_display(display), m_window(window), m_crop(crop) {}

    // The pointer to the point, from a little above and left of it.
    void MoveTo(Place place) {
        int x = 0, y = 0;
        RootPoint(place, x, y);
        XTestFakeMotionEvent(m_display, -1, x - 20, y - 20, CurrentTime);
        XSync(m_display, False);
        Pause(100);
        XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
        XSync(m_display, False);
        Pause(100);
    }
    // A press of the button (1 left, 3 right) at the point, released unless
    // asked not to.
    void Click(Place place, unsigned button = 1, bool release = true) {
        MoveTo(place);
        XTestFakeButtonEvent(m_display, button, True, CurrentTime);
        XSync(m_display, False);
        if (!release)
            return;
        Pause(200);
        XTestFakeButtonEvent(m_display, button, False, CurrentTime);
        XSync(m_display, False);
        // Longer than a double click takes: the next click is one of its own.
        Pause(800);
    }
    // Lets the button go where the pointer is.
    void Release(unsigned button = 1) {
        XTestFakeButtonEvent(m_display, button, False, CurrentTime);
        XSync(m_display, False);
        Pause(800);
    }
    // A press and release of the key, with Shift held when asked.
    void Key(KeySym symbol, bool shift = false) {
        KeyCode shiftCode = XKeysymToKeycode(m_display, XK_Shift_L);
        KeyCode code = XKeysymToKeycode(m_display, symbol);
        if (shift)
            XTestFakeKeyEvent(m_display, shiftCode, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(m_display, shiftCode, False, CurrentTime);
        XSync(m_display, False);
        Pause(40);
    }
    // A press and release of the key with Control held.
    void ControlKey(KeySym symbol) {
        KeyCode control = XKeysymToKeycode(m_display, XK_Control_L);
        XTestFakeKeyEvent(m_display, control, True, CurrentTime);
        Key(symbol);
        XTestFakeKeyEvent(m_display, control, False, CurrentTime);
        XSync(m_display, False);
        Pause(300);
    }
    // Types the digits and letters (capitals with Shift), full stops and
    // hyphens.
    void Type(const std::string& text) {
        for (char c : text) {
            if (c == '.')
                Key(XK_period);
            else if (c == '-')
                Key(XK_minus);
            else if (std::isupper(static_cast<unsigned char>(c)))
                Key(XK_a + (std::tolower(static_cast<unsigned char>(c)) - 'a'), true);
            else if (std::isdigit(static_cast<unsigned char>(c)))
                Key(XK_0 + (c - '0'));
            else
                Key(XK_a + (c - 'a'));
        }
        Pause(300);
    }
    // Gives the main window the keyboard.
    void Focus() {
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        XSync(m_display, False);
        Pause(200);
    }
    Picture Screen() const { return TakePicture(m_display, m_window); }
    void Save(const std::string& path) const { SavePicture(Screen(), path.c_str()); }
    // Looks until the window (or its part the crop takes) shows the
    // reference, for the seconds at most; the last picture goes to the path.
    bool WaitForPicture(const std::string& reference, const std::string& saved, int seconds,
                        std::string& why) const {
        Picture expected = ReadPicture(reference.c_str());
        Picture picture;
        bool matched = false;
        for (int i = 0; i < seconds * 10 && !matched; ++i) {
            if (i > 0)
                Pause(100);
            picture = m_crop != nullptr ? m_crop(Screen()) : Screen();
            matched = Same(picture, expected);
        }
        if (picture.width == 0 || !SavePicture(picture, saved.c_str()))
            why = "the picture could not be taken or saved as " + saved;
        else if (expected.width == 0)
            why = "there is no reference " + reference + "; " + saved + " shows what the window shows";
        else if (!matched)
            why = "the window never showed " + reference + "; " + saved + " shows what it showed";
        return matched;
    }
    // Waits until two pictures half a second apart are the same.
    void Settle() const {
        Picture before = Screen();
        for (int i = 0; i < 40; ++i) {
            Pause(500);
            Picture now = Screen();
            if (Same(now, before))
                return;
            before = now;
        }
    }

protected:
    void RootPoint(Place place, int& x, int& y) const {
        Window child = 0;
        XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), place.x, place.y, &x, &y,
                              &child);
    }

    Display* m_display;
    Window m_window;
    Crop m_crop;
};

// A road probe's run of the program. Start reads the probe's arguments
// (PROGRAM LIBRARY REFERENCES SCREENSHOTS, and the one optional argument the
// usage names after them), starts the program on the X display with the
// library and waits for its main window; the probe then drives its own
// road, tells a failure through Fail (which stops the program while it
// runs) and ends with End, which closes the main window as the desktop asks
// and wants the program to end with exit code 0. Each answers the probe's
// exit code.
class RoadProbe {
public:
    explicit RoadProbe(const char* name) : m_name(name) {}
    RoadProbe(const RoadProbe&) = delete;
    RoadProbe& operator=(const RoadProbe&) = delete;

    // 0 once the main window stands; optional is the usage of the one
    // argument the probe may take after the four, null for none.
    int Start(int argc, char** argv, const char* optional = nullptr) {
        if (argc != 5 && !(optional != nullptr && argc == 6))
            return Usage(optional);
        return StartProgram(argv);
    }
    // The same for a probe that takes exactly `count` arguments after the
    // four, named in `usage`.
    int StartWith(int argc, char** argv, int count, const char* usage) {
        if (argc != 5 + count)
            return Usage(usage);
        return StartProgram(argv);
    }
    // Another run of the program on the same display, on the library, for
    // a probe that drives two: 0 once its main window, another than the
    // first run's, stands.
    int StartBeside(const RoadProbe& first, const char* program, const char* library) {
        references = first.references;
        screenshots = first.screenshots;
        return Launch(program, library, first.window);
    }
    // Stops the program while it runs.
    void Stop() {
        if (child != 0) {
            StopProbedProgram(display, child);
            child = 0;
            display = nullptr;
        }
    }
    // Tells what went wrong, the program stopped first while it runs: 1.
    int Fail(const std::string& what) {
        Stop();
        std::fprintf(stderr, "%s: %s\n", m_name, what.c_str());
        return 1;
    }
    // Closing the main window ends the program: 0 when it ended with exit
    // code 0.
    int End(std::chrono::seconds wait = std::chrono::seconds(20)) {
        RequestClose(display, window);
        int code = WaitForExit(child, wait);
        XCloseDisplay(display);
        child = 0;
        display = nullptr;
        if (code != 0)
            return Fail("the program ended with exit code " + std::to_string(code));
        return 0;
    }

    std::string references;
    std::string screenshots;
    Display* display = nullptr;
    Window window = 0;
    pid_t child = 0;

private:
    int Usage(const char* more) {
        return Fail(std::string("usage: ") + m_name + " PROGRAM LIBRARY REFERENCES SCREENSHOTS" +
                    (more != nullptr ? std::string(" ") + more : std::string()));
    }
    int StartProgram(char** argv) {
        references = argv[3];
        screenshots = argv[4];
        return Launch(argv[1], argv[2], 0);
    }
    int Launch(const char* program, const char* library, Window besides) {
        if (const char* failed = StartProbedProgram(program, library, display, child)) {
            display = nullptr;
            child = 0;
            return Fail(failed);
        }
        window = WaitForMainWindow(display, 30, besides);
        if (window == 0)
            return Fail("the main window did not appear");
        return 0;
    }

    const char* m_name;
};
