// The event hook manager: turns the user-interface events of windows and
// fields into uniform records for the event observer.
//
// One manager exists per process, made at start-up and connected when the
// event-hooks byte of the settings record is set. Connecting builds the
// connection text (resource text 24952 followed by the first and the third
// character of the version number); when resource text 24950 is not empty
// the observer is asked and its answer is the manager's, otherwise the
// answer is resource text 24955. An empty answer means connected.
//
// Field events become records by the field's kind (buttons by their mode,
// lists with the Shift and Control keys, menus with the line's text); a
// report list's current line is reported only when it changed.
#pragma once

#include <cstdint>
#include <memory>

#include "core/memory/counted_string.h"
#include "shell/events/event_observer.h"

class NativeWindow;
class VisualObject;

constexpr int32_t TextHookConnection = 24952;
constexpr int32_t TextHookAskObserver = 24950;
constexpr int32_t TextHookNoObserver = 24955;
// FindWindowForRecord: no live window belongs to the record.
constexpr int16_t ErrorNoWindowForRecord = -10002;

// Field kinds the records are made by.
constexpr int16_t HookKindList = 1025;
constexpr int16_t HookKindButton = 1026;
constexpr int16_t HookKindContainedList = 1027;
constexpr int16_t HookKindSubWindow = 1029;
constexpr int16_t HookKindListContainer = 1030;
constexpr int16_t HookKindMenu = 1031;
constexpr int16_t HookKindPopupList = 1033;
constexpr int16_t HookKindGridContainer = 1034;
constexpr int16_t HookKindReportList = 1035;
constexpr int16_t HookKindScrollField = 1036;
constexpr int16_t HookKindPictureButton = 1038;
constexpr int16_t HookKindNoNameContainer = 1900;
constexpr int16_t HookKindComponent = 10;

// Record types the manager makes itself.
constexpr int32_t HookTypeReportLine = 35;
constexpr int32_t HookTypeExplicitField = 21;
constexpr int32_t HookTypeExplicitOther = 32;

class EventHookManager {
public:
    // Reads the caption height, once: the manager is made once at start-up.
    EventHookManager();
    static std::unique_ptr<EventHookManager> Create();

    // The observer the records go to (the empty one unless replaced).
    void SetObserver(std::unique_ptr<EventObserver> observer);
    EventObserver& Observer() { return *m_observer; }

    // Connects; answer empty: connected.
    bool Connect(CountedString& answer);
    // Only checks whether Connect would connect: the same answer, nothing
    // connected.
    void CheckConnect(CountedString& answer);
    // The answer as a text: null when connected.
    const char* Connect();
    void Disconnect();
    bool IsConnected() const { return m_connected; }
    // The connection text.
    void ConnectionText(CountedString& out) const;

    // The main window's message 1124: whether the main window should let
    // the observer handle a message (its 16-bit number and a value); 0 while
    // the observer is off.
    int32_t QueryWindowMessage(int32_t message, int32_t value);

    // The height of a window's caption: the system's, as it was when the
    // manager was made (the window is not asked).
    int16_t CaptionHeight(NativeWindow* window) const;
    // The correction of a window's rectangle for its title that the
    // rectangle requests make: the observer's title offset less the caption
    // height (the system's observer: minus the caption height).
    int16_t TitleCorrection(NativeWindow* window);
    // Converts two points (a rectangle's corners) from the main window's
    // client area to the screen; answers what MapWindowPoints answers.
    int32_t MapMainToScreen(platform::POINT* points) const;
    void ReportWindowEvent(NativeWindow* window, int32_t type, int32_t value1, int32_t value2);
    // Answers the alt flag.
    bool ReportFieldEvent(VisualObject* field, uint32_t keyCode, int32_t type, int16_t valueCount,
                          int32_t value1, int32_t value2);
    // Answers the popup list's current line for a popup list, else 0.
    int32_t ReportEvent(VisualObject* field, int16_t eventCode, uint32_t keyCode, int32_t value1,
                        int32_t value2, bool explicitFlag, int32_t type);
    void ReportListLine(VisualObject* reportList);
    bool FillWindowInfo(NativeWindow* window, UiEventRecord& record);
    int16_t FindWindowForRecord(UiEventRecord& record);

    // The value an observer request stored (reported with the next list
    // event, then cleared).
    void SetStoredValue(int32_t value) { m_storedValue = value; }

private:
    std::unique_ptr<EventObserver> m_observer = std::make_unique<EventObserver>();
    int32_t m_storedValue = 0;
    bool m_connected = false;
    VisualObject* m_lastListField = nullptr;
    int32_t m_lastListLine = -1;
    String255 m_answer;
    int16_t m_captionHeight = 0;
};

// Copies a text into a destination of capacity 15 (cut to 15 characters)
// and answers the destination.
CountedString& AssignString15(CountedString& destination, const CountedString& source);

// The process's manager, null when none was made.
EventHookManager* CurrentEventHookManager();
// The process's manager while the observer is switched on, else null: the
// native windows tell the observer of what they make and destroy only then.
EventHookManager* ActiveEventHookManager();
void SetCurrentEventHookManager(std::unique_ptr<EventHookManager> manager);
