// The window road, driven as a user drives it: starts the program on the X
// server that DISPLAY names with the example's library, waits for the
// window ENTRY, then clicks and types through XTest at the points the
// layout table gives:
//
//   1. the ID field, 10001, Tab, Widget, Tab, abc: a number field takes no
//      letters; 1.2.3, OK: the amount is refused, so the fields keep what
//      was typed;
//   2. 1.2.3 taken out, 12.5 typed in its place, OK: the item is stored and
//      the fields are empty again, as the window opened;
//   3. the ID field, 10001, Find: the item's name and amount show;
//   4. Cancel: the window closes;
//   5. the main window is asked to close as the desktop asks: the program
//      ends with exit code 0.
//
//   window_road_probe PROGRAM LIBRARY REFERENCES SCREENSHOTS [POKER | --lines]
//
// Given --lines, the probe takes the road through the window LINES in place
// of 1 to 3: the button Lines opens it, its client area must show
// REFERENCES/lines_open.png; four Page Down keys must show lines_paged.png;
// a click on the amount of line 45, End, Backspaces, 7.5 and Tab must show
// lines_typed.png; its OK closes it; then 4 and 5.
//
// Given POKER (a library whose start-up method pokes a name into the item
// ITEMS:NAME of the program's library over DDE and quits), the probe takes
// another road once the window shows: the program is started a second time,
// without a display, on POKER; once it has ended with exit code 0 the field
// NAME of the window must show the poked name after the first program's
// next idle (REFERENCES/variable_change_poked.png), then Cancel closes the
// window and the main window is closed as in 4 and 5.
//
// The window's client area is compared with REFERENCES/window_road_open.png
// when it opens and after the item is stored, and with
// REFERENCES/window_road_found.png after Find; the pictures taken go to
// SCREENSHOTS (when one never matches, or there is no reference, it is the
// picture to look at, or to take as the reference). Exits 0 when all went
// well, 1 with a message on standard error otherwise.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "probe_driver.h"
#include "probe_pictures.h"
#include "tests/support/road_lines_layout.h"
#include "tests/support/road_window_layout.h"

namespace {

using namespace test_support;

// The colour of an active window's caption.
constexpr uint32_t ActiveCaption = 0x000080;
// Rows between the caption's last row and the client area's first.
constexpr int CaptionToClient = 2;

struct Point {
    int x = -1;
    int y = -1;
};

// The client area's origin of the active window whose client area is width
// wide in the picture: below the last row of its caption, a run of the
// caption colour exactly that wide; (-1, -1) when no such caption shows.
Point FindClient(const Picture& picture, int width) {
    Point found;
    for (int y = 0; y < picture.height; ++y) {
        const uint32_t* row = &picture.pixels[static_cast<size_t>(y) * picture.width];
        int first = -1, last = -1;
        for (int x = 0; x < picture.width; ++x)
            if (row[x] == ActiveCaption) {
                if (first < 0)
                    first = x;
                last = x;
            }
        bool caption = first >= 0 && last - first + 1 == width && row[first + 1] == ActiveCaption &&
                       row[last - 1] == ActiveCaption;
        if (caption) {
            found.x = first;
            found.y = y + 1 + CaptionToClient;
        } else if (found.x >= 0) {
            return found;
        }
    }
    return Point{};
}

Picture Crop(const Picture& picture, Point origin, int width, int height) {
    return CropPicture(picture, origin.x, origin.y, width, height);
}

class Driver {
public:
    Driver(Display* display, Window window) : m_display(display), m_window(window), m_keys(display, window) {}

    Picture Client() const {
        return Crop(TakePicture(m_display, m_window), m_client, RoadWindowWidth, RoadWindowHeight);
    }
    void SaveScreen(const std::string& path) const {
        SavePicture(TakePicture(m_display, m_window), path.c_str());
    }
    Picture LinesClient() const {
        return Crop(TakePicture(m_display, m_window), m_lines, RoadLinesWidth, RoadLinesHeight);
    }
    // The part of the client area that field n takes.
    Picture Field(int16_t n) const {
        const RoadWindowObject& object = RoadWindowObjects[n - 1];
        return Crop(Client(), Point{object.left, object.top}, object.width, object.height);
    }
    // Whether the fields show the pictures together within the seconds: the
    // caret blinks in the field that has the focus, so a picture taken of it
    // matches only while the caret is as it was then.
    bool FieldsShow(const std::vector<std::pair<int16_t, Picture>>& pictures, int seconds) const {
        for (int i = 0; i < seconds * 20; ++i) {
            if (i > 0)
                Pause(50);
            bool all = true;
            for (const auto& [field, picture] : pictures)
                all = all && Same(Field(field), picture);
            if (all)
                return true;
        }
        return false;
    }

    // Waits until ENTRY's caption shows and stands for half a second.
    bool WaitForEntry(int seconds) { return WaitForWindow(RoadWindowWidth, seconds, m_client); }
    bool EntryShows() const { return FindClient(TakePicture(m_display, m_window), RoadWindowWidth).x >= 0; }
    // The same for LINES.
    bool WaitForLines(int seconds) { return WaitForWindow(RoadLinesWidth, seconds, m_lines); }
    bool LinesShows() const { return FindClient(TakePicture(m_display, m_window), RoadLinesWidth).x >= 0; }

    // Looks until the client area (or the part field n takes, when n is
    // not 0) shows the reference, for the seconds at most (a caret may
    // blink); the last picture goes to the path.
    bool WaitForPicture(const std::string& reference, const std::string& saved, int seconds, std::string& why,
                        int16_t field = 0, bool lines = false) const {
        Picture expected = ReadPicture(reference.c_str());
        Picture picture;
        bool matched = false;
        for (int i = 0; i < seconds * 20 && !matched; ++i) {
            if (i > 0)
                Pause(50);
            picture = lines ? LinesClient() : field == 0 ? Client() : Field(field);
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
    void Settle(bool lines = false) const {
        Picture before = lines ? LinesClient() : Client();
        for (int i = 0; i < 40; ++i) {
            Pause(500);
            Picture now = lines ? LinesClient() : Client();
            if (Same(now, before))
                return;
            before = now;
        }
    }

    void Click(int16_t field) { ClickAt(m_client, RoadFieldMiddleX(field), RoadFieldMiddleY(field)); }
    // A click at a point of the client area of LINES.
    void ClickLines(int16_t clientX, int16_t clientY) { ClickAt(m_lines, clientX, clientY); }
    void ClickAt(Point origin, int16_t clientX, int16_t clientY) {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), origin.x + clientX,
                              origin.y + clientY, &x, &y, &child);
        // The pointer comes from outside the field, as a hand brings it.
        XTestFakeMotionEvent(m_display, -1, x - 30, y - 30, CurrentTime);
        XSync(m_display, False);
        Pause(100);
        XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
        XSync(m_display, False);
        Pause(100);
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XSync(m_display, False);
        // Held as a hand holds it: the button follows the press.
        Pause(250);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XSync(m_display, False);
        // Longer than a double click takes: the next click is one of its own.
        Pause(800);
    }
    // Keys as MainWindowDriver gives them.
    void Key(KeySym symbol, bool shift = false) { m_keys.Key(symbol, shift); }
    void Type(const std::string& text) { m_keys.Type(text); }
    void Focus() { m_keys.Focus(); }

private:
    bool WaitForWindow(int width, int seconds, Point& client) {
        Point last;
        int steady = 0;
        for (int i = 0; i < seconds * 20 && steady < 10; ++i) {
            Pause(50);
            Point now = FindClient(TakePicture(m_display, m_window), width);
            steady = now.x >= 0 && now.x == last.x && now.y == last.y ? steady + 1 : 0;
            last = now;
        }
        client = last;
        return steady >= 10;
    }

    Display* m_display;
    Window m_window;
    MainWindowDriver m_keys;
    Point m_client;
    Point m_lines;
};

// The road through LINES from ENTRY: the button Lines opens it over the
// items, which it shows from the first line; four pages down the amount of
// line 45 is typed anew, and OK closes the window (its method writes back
// the amount that changed).
bool LinesRoad(Driver& driver, const std::string& references, const std::string& screenshots,
               std::string& why) {
    driver.Click(RoadFieldLines);
    if (!driver.WaitForLines(30)) {
        why = "the window " + std::string(RoadLinesClass) + " did not appear";
        return false;
    }
    if (!driver.WaitForPicture(references + "/lines_open.png", screenshots + "/lines_open.png", 10, why, 0,
                               true)) {
        driver.SaveScreen(screenshots + "/lines_screen.png");
        return false;
    }
    // Pages down until line 45 shows, then its amount becomes 7.5.
    for (int page = 0; page < RoadLinesPagesDown; ++page)
        driver.Key(XK_Next);
    driver.Settle(true);
    if (!driver.WaitForPicture(references + "/lines_paged.png", screenshots + "/lines_paged.png", 10, why, 0,
                               true))
        return false;
    const RoadWindowObject& amount = RoadLinesObjects[RoadLinesFieldAmount - 1];
    driver.ClickLines(
        static_cast<int16_t>(RoadLinesFieldLeft + amount.left + amount.width / 2),
        static_cast<int16_t>(RoadLinesFieldTop + RoadLinesHeadingEnd +
                             (RoadLinesEditedLine - RoadLinesPagedTopLine) * RoadLinesRowHeight +
                             RoadLinesRowHeight / 2));
    // The cell shows 11.25: taken out from its end.
    driver.Key(XK_End);
    for (int i = 0; i < 5; ++i)
        driver.Key(XK_BackSpace);
    driver.Type("7.5");
    driver.Key(XK_Tab);
    driver.Settle(true);
    if (!driver.WaitForPicture(references + "/lines_typed.png", screenshots + "/lines_typed.png", 10, why, 0,
                               true))
        return false;
    driver.ClickLines(static_cast<int16_t>(RoadLinesObjects[RoadLinesFieldOk - 1].left +
                                           RoadLinesObjects[RoadLinesFieldOk - 1].width / 2),
                      static_cast<int16_t>(RoadLinesObjects[RoadLinesFieldOk - 1].top +
                                           RoadLinesObjects[RoadLinesFieldOk - 1].height / 2));
    bool closed = false;
    for (int i = 0; i < 100 && !closed; ++i) {
        Pause(100);
        closed = !driver.LinesShows();
    }
    if (!closed) {
        driver.SaveScreen(screenshots + "/lines_ok.png");
        why = "OK did not close the window " + std::string(RoadLinesClass) + "; see lines_ok.png";
    }
    return closed;
}

} // namespace

// Starts the program a second time, without a display, on the library and
// waits for it to end: its exit code, or -1 when it did not end in time.
int RunSecondProgram(const char* program, const char* library) {
    pid_t second = fork();
    if (second == 0) {
        setenv("ZERVA_DISPLAY", "headless", 1);
        execl(program, program, library, static_cast<char*>(nullptr));
        _exit(127);
    }
    return WaitForExit(second, std::chrono::seconds(60));
}

int main(int argc, char** argv) {
    RoadProbe probe("window_road_probe");
    if (int failed = probe.Start(argc, argv, "[POKER | --lines]"))
        return failed;
    const std::string& references = probe.references;
    const std::string& screenshots = probe.screenshots;
    Driver driver(probe.display, probe.window);
    // The start-up method makes and sums the items and prints the report
    // before it opens the window.
    if (!driver.WaitForEntry(90))
        return probe.Fail("the window " + std::string(RoadWindowClass) + " did not appear");
    std::string why;
    if (argc == 6 && std::string(argv[5]) == "--lines") {
        driver.Focus();
        if (!LinesRoad(driver, references, screenshots, why))
            return probe.Fail(why);
        if (!driver.WaitForEntry(10))
            return probe.Fail("the window " + std::string(RoadWindowClass) + " is not in front after LINES");
    } else if (argc == 6) {
        // Only the field NAME is looked at: it shows nothing until the
        // poked name is stored, then the name.
        driver.Focus();
        driver.Settle();
        if (Same(driver.Field(RoadFieldName),
                 ReadPicture((references + "/variable_change_poked.png").c_str())))
            return probe.Fail("the field NAME showed the poked name before the poke");

        int poker = RunSecondProgram(argv[1], argv[5]);
        if (poker != 0)
            return probe.Fail("the program on " + std::string(argv[5]) + " ended with exit code " +
                              std::to_string(poker));
        if (!driver.WaitForPicture(references + "/variable_change_poked.png",
                                   screenshots + "/variable_change_poked.png", 20, why, RoadFieldName))
            return probe.Fail("after the poke: " + why);
    } else {
        if (!driver.WaitForPicture(references + "/window_road_open.png",
                                   screenshots + "/window_road_open.png", 10, why))
            return probe.Fail(why);
        driver.Focus();

        // 1. An amount that is not a number is refused: the letters as they are
        // typed, 1.2.3 when OK would store it.
        driver.Click(RoadFieldId);
        driver.Type("10001");
        driver.Key(XK_Tab);
        driver.Type("Widget");
        driver.Key(XK_Tab);
        driver.Settle();
        Picture entered = driver.Field(RoadFieldAmount);
        driver.Type("abc");
        driver.Settle();
        if (!driver.FieldsShow({{RoadFieldAmount, entered}}, 3)) {
            SavePicture(driver.Client(), (screenshots + "/window_road_letters.png").c_str());
            return probe.Fail("the amount took the letters abc; see window_road_letters.png");
        }
        driver.Key(XK_End);
        for (int i = 0; i < 8; ++i)
            driver.Key(XK_BackSpace);
        driver.Type("1.2.3");
        driver.Settle();
        Picture typedId = driver.Field(RoadFieldId);
        Picture typedAmount = driver.Field(RoadFieldAmount);
        driver.Click(RoadFieldOk);
        driver.Settle();
        if (!driver.EntryShows())
            return probe.Fail("after OK with the amount 1.2.3 the window is no longer in front");
        if (!driver.FieldsShow({{RoadFieldAmount, typedAmount}, {RoadFieldId, typedId}}, 3)) {
            SavePicture(driver.Client(), (screenshots + "/window_road_refused.png").c_str());
            return probe.Fail(
                "OK with the amount 1.2.3 did not keep what was typed; see window_road_refused.png");
        }

        // 2. A good amount in its place: the item is stored and the fields are
        // empty again.
        driver.Key(XK_End);
        for (int i = 0; i < 5; ++i)
            driver.Key(XK_BackSpace);
        driver.Type("12.5");
        driver.Click(RoadFieldOk);
        if (!driver.WaitForPicture(references + "/window_road_open.png",
                                   screenshots + "/window_road_stored.png", 10, why))
            return probe.Fail("after OK with the amount 12.5: " + why);

        // 3. Find shows the stored item.
        driver.Click(RoadFieldId);
        driver.Type("10001");
        driver.Click(RoadFieldFind);
        if (!driver.WaitForPicture(references + "/window_road_found.png",
                                   screenshots + "/window_road_found.png", 10, why))
            return probe.Fail("after Find: " + why);
    }

    // 4. Cancel closes the window.
    driver.Click(RoadFieldCancel);
    bool closed = false;
    for (int i = 0; i < 100 && !closed; ++i) {
        Pause(100);
        closed = !driver.EntryShows();
    }
    if (!closed)
        return probe.Fail("Cancel did not close the window");

    // 5. Closing the main window ends the program.
    return probe.End();
}
