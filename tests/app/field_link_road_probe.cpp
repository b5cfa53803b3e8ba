// The link of a field copied as a user copies it, and read back from the
// desktop's clipboard by another program: starts the program on the X
// server that DISPLAY names with the example's library, waits for the
// window ENTRY, then through XTest:
//
//   1. a click into the ID field (it shows 0) and Control+C: the program takes
//      the desktop's clipboard and offers the field's link under its own
//      target, and no text (nothing was selected);
//   2. the field's 0 taken out, 42 typed in its place, Shift+Home and
//      Control+C: the clipboard offers the selected text beside the same
//      link;
//   3. Cancel closes the window, and the main window is asked to close as
//      the desktop asks: the program ends with exit code 0.
//
//   field_link_road_probe PROGRAM LIBRARY REFERENCES SCREENSHOTS SERVICE TOPIC ITEM
//
// The link read back must hold the three names SERVICE, TOPIC and ITEM,
// each ending in a zero byte, as link data does. This probe is a client of
// the display of its own: it reads the clipboard as any other program on
// the desktop does. Exits 0 when all went well, 1 with a message on
// standard error otherwise (a picture of the screen then goes to
// SCREENSHOTS/field_link_screen.png).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <poll.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "entry_window_probe.h"
#include "main_window_x11.h"
#include "probe_driver.h"
#include "probe_pictures.h"
#include "tests/support/road_window_layout.h"
#include "xtest_program.h"

namespace {

using namespace test_support;

// Another program's view of the desktop's clipboard (its window goes with
// the display's connection).
class ClipboardReader {
public:
    explicit ClipboardReader(Display* display) : m_display(display) {
        m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        m_clipboard = XInternAtom(display, "CLIPBOARD", False);
        m_property = XInternAtom(display, "FIELD_LINK_PROBE", False);
    }
    ClipboardReader(const ClipboardReader&) = delete;
    ClipboardReader& operator=(const ClipboardReader&) = delete;

    bool Owned() const { return XGetSelectionOwner(m_display, m_clipboard) != None; }

    // The owner's content for the target (the names of the targets a line
    // each for TARGETS); false when it answers none within two seconds.
    bool Read(const char* target, std::string& bytes) {
        XConvertSelection(m_display, m_clipboard, XInternAtom(m_display, target, False), m_property, m_window,
                          CurrentTime);
        XFlush(m_display);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < until) {
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type != SelectionNotify || event.xselection.requestor != m_window)
                    continue;
                if (event.xselection.property == None)
                    return false;
                Atom type = None;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                XGetWindowProperty(m_display, m_window, m_property, 0, LONG_MAX / 4, True, AnyPropertyType,
                                   &type, &format, &count, &after, &data);
                bytes.clear();
                if (format == 32) {
                    for (unsigned long i = 0; i < count; ++i) {
                        char* name = XGetAtomName(m_display, reinterpret_cast<Atom*>(data)[i]);
                        bytes += name;
                        bytes += '\n';
                        XFree(name);
                    }
                } else if (data != nullptr) {
                    bytes.assign(reinterpret_cast<const char*>(data), count);
                }
                if (data != nullptr)
                    XFree(data);
                return true;
            }
            pollfd ready{ConnectionNumber(m_display), POLLIN, 0};
            poll(&ready, 1, 10);
        }
        return false;
    }

private:
    Display* m_display;
    Window m_window;
    Atom m_clipboard;
    Atom m_property;
};

constexpr const char* LinkTarget = "application/x-zerva7-link";

// The names of link data: the strings before each zero byte, at most three.
std::vector<std::string> LinkNames(const std::string& bytes) {
    std::vector<std::string> names;
    size_t start = 0;
    while (names.size() < 3) {
        size_t end = bytes.find('\0', start);
        if (end == std::string::npos)
            break;
        names.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

} // namespace

int main(int argc, char** argv) {
    RoadProbe probe("field_link_road_probe");
    if (int failed = probe.StartWith(argc, argv, 3, "SERVICE TOPIC ITEM"))
        return failed;
    const std::vector<std::string> expected{argv[5], argv[6], argv[7]};
    Display* display = probe.display;
    MainWindowDriver driver(display, probe.window);
    auto stop = [&](const std::string& what) {
        driver.Save(probe.screenshots + "/field_link_screen.png");
        return probe.Fail(what);
    };
    if (!WaitForEntry(driver))
        return stop("the window ENTRY did not show");
    driver.Settle();
    driver.Focus();

    ClipboardReader reader(display);
    // The link read back, or why there is none.
    auto expectLink = [&](const char* step, std::string& why) {
        for (int i = 0; i < 20 && !reader.Owned(); ++i)
            Pause(100);
        std::string targets, bytes;
        if (!reader.Read("TARGETS", targets)) {
            why = std::string(step) + ": nobody answers for the clipboard";
            return false;
        }
        if (targets.find(std::string(LinkTarget) + "\n") == std::string::npos) {
            why = std::string(step) + ": the clipboard offers no link, only " + targets;
            return false;
        }
        if (!reader.Read(LinkTarget, bytes)) {
            why = std::string(step) + ": the link offered could not be read";
            return false;
        }
        std::vector<std::string> names = LinkNames(bytes);
        if (names != expected) {
            why = std::string(step) + ": the link names";
            for (const std::string& name : names)
                why += " '" + name + "'";
            return false;
        }
        return true;
    };
    std::string why;

    // 1. The field's link alone.
    driver.Click(InEntry(RoadFieldId));
    driver.ControlKey(XK_c);
    if (!expectLink("the ID field copied with nothing selected", why))
        return stop(why);
    std::string text;
    if (reader.Read("UTF8_STRING", text))
        return stop("the ID field copied with nothing selected: the clipboard offers the text '" + text + "' beside the link");

    // 2. The selected text beside the link (the field shows 0 when empty).
    driver.Key(XK_End);
    for (int i = 0; i < 3; ++i)
        driver.Key(XK_BackSpace);
    driver.Type("42");
    driver.Key(XK_Home, true);
    driver.ControlKey(XK_c);
    if (!expectLink("42 selected and copied", why))
        return stop(why);
    if (!reader.Read("UTF8_STRING", text) || text != "42")
        return stop("42 selected and copied: the clipboard's text is '" + text + "'");

    // 3. Cancel closes the window; closing the main window ends the program.
    driver.Click(InEntry(RoadFieldCancel));
    driver.Settle();
    return probe.End();
}
