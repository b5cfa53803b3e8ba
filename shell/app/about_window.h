// The About window (window kind 28998): the program's picture with its
// name, version and the lines of its makers, shown by command action 10
// and, in splash mode, by command action 11 at every start.
//
// Unlike the other built-in dialog windows it has no template: its native
// window (kind word 3) and its items are made in code, 370 by 349 pixels
// centred in the main window's client area. The items are text controls
// on white (100 resource text 650, 101 and 102 empty lines, 103 the
// version line in blue and default font 1, 105 text 651, 106 text 652; the
// others in default font 10, h its line height), and a text button of
// style 4 over the whole window (104), last. Bitmap 21 of the resource
// library is drawn at the top left at its own size before the items.
//
// A mouse press, a key press or, in splash mode, the 6000 ms timer closes
// the window; in splash mode the first press only leaves splash mode. A
// key pressed with Alt fills the information lines instead: item 100 the
// free memory (text 653), 101 text 654 and 102 the program's build stamp.
#pragma once

#include <cstdint>

#include "windows/container_object.h"

class CountedString;
class NativeWindow;

constexpr int32_t AboutWindowKind = 28998;
constexpr int16_t AboutWindowWidth = 370;
constexpr int16_t AboutWindowHeight = 349;
constexpr uint32_t AboutSplashMilliseconds = 6000;
// Items.
constexpr int32_t AboutItemProduct = 100;
constexpr int32_t AboutItemLine1 = 101;
constexpr int32_t AboutItemLine2 = 102;
constexpr int32_t AboutItemVersion = 103;
constexpr int32_t AboutItemCover = 104;
constexpr int32_t AboutItemMakers1 = 105;
constexpr int32_t AboutItemMakers2 = 106;
// Texts.
constexpr int32_t TextAboutProduct = 650;
constexpr int32_t TextAboutMakers1 = 651;
constexpr int32_t TextAboutMakers2 = 652;
constexpr int32_t TextAboutFreeMemory = 653;
constexpr int32_t TextAboutInformation = 654;
constexpr int32_t TextAboutRelease = 2;
// The command actions.
constexpr int32_t CommandShowAboutWindow = 10;
constexpr int32_t CommandAboutSplash = 11;

class AboutWindow : public ContainerObject {
public:
    ZERVA_ALLOCATED_CLASS

    explicit AboutWindow(bool splash);
    ~AboutWindow() override;

    bool InSplashMode() const { return m_splash; }
    // A mouse or key press: in splash mode it leaves splash mode, else it
    // closes the window; with Alt it fills the information lines instead.
    void Press(bool alt);
    // The splash timer: the window closes.
    void TimerElapsed();
    // The information lines with the free memory and the build stamp of
    // this run; ShowInformationLines shows them with the figures given.
    void FillInformationLines();
    void ShowInformationLines(int64_t freeKilobytes, const CountedString& buildStamp);

    // The picture first, then the items.
    void PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                       Rect clip) override;
    // Presses and keys reach the window as events.
    void HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) override;
    void HandleEvent(PendingAction& action, ActionResult& result) override;

    // Makes the items in the window, measured with its port.
    void MakeItems(NativeWindow& port);
    void StartSplashTimer();

private:
    void Close();
    bool TakeEvent(PendingAction& action);

    bool m_splash;
    bool m_timerSet = false;
};

// The open About window, or null.
AboutWindow* FindAboutWindow();
// Brings the open About window to the front, or makes one; 1109 when it
// cannot be made.
int16_t OpenAboutWindow(bool splash);
// Command action 10: the About window without splash (the application's
// own about method is not kept by the application record yet).
int16_t ShowAboutCommand();
// The build stamp: "Mmm d yyyy hh:mm:ss".
void GetBuildStamp(CountedString& out);
// Command actions 10 and 11 (the splash, which start-up queues): true when
// taken, the result in result.
bool RunAboutCommand(int32_t command, int16_t& result);
