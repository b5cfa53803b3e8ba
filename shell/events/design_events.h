// The design layer's system-event step: keeps the debugger and the
// development environment's built-in menus in line with the program's
// state when system events 31 to 41 arrive.
//
// It reads the design state of the application record (the context the
// debugger was last attached to, the no-pause, no-debugger and debug-wanted
// flags, and the class address that the library layer keeps as current)
// and the debugger's on flag. What it asks of the debugger, the find and
// replace state, the recent classes and the design windows goes through
// DesignEventServices; the built-in menus are reached by number through
// MenuRef, and every reference taken is released.
#pragma once

#include <cstdint>
#include <memory>

#include "method/run/execution_context.h"

class Library;

// The events the step acts on.
constexpr int16_t DesignEventStartup = 31;
constexpr int16_t DesignEventApplicationStarts = 33;
constexpr int16_t DesignEventApplicationClosing = 34;
constexpr int16_t DesignEventMenusChanged = 35;
constexpr int16_t DesignEventRebuildMenus = 38;
constexpr int16_t DesignEventResetMenus = 39;
constexpr int16_t DesignEventApplicationCloses = 40;
constexpr int16_t DesignEventDebugWanted = 41;

// The built-in menus of the development environment.
constexpr int16_t DesignMenuClasses = 103;
constexpr int16_t DesignMenuDebugger = 104;
constexpr int16_t DesignMenuDebugBreak = 108;
constexpr int16_t DesignMenuDebugWatch = 109;
constexpr int16_t DesignMenuDebugOptions = 110;

struct DesignState {
    // The context the debugger is attached to, owned by the state: made for
    // the current library when the debugger is wanted, so it never outlives
    // the state nor is read after it went.
    std::unique_ptr<ExecutionContext> debugContext;
    bool noPause = false;
    bool noDebugger = false;
    bool debugWanted = false;
    // The current class of the library layer; both 0: none.
    void* globalClassLibrary = nullptr;
    int32_t globalClassItem = 0;
    bool HasGlobalClass() const { return globalClassLibrary != nullptr || globalClassItem != 0; }
};

// What the step asks of the debugger and of the development environment.
// The base is the least body: the debugger's on flag is kept and every call
// is counted, so that callers and tests see what was asked.
class DesignEventServices {
public:
    virtual ~DesignEventServices() = default;
    virtual bool DebuggerOn() { return m_debuggerOn; }
    virtual void ClearDebuggerFlag() { m_debuggerOn = false; }
    virtual void StartDebugger(ExecutionContext*) {
        m_debuggerOn = true;
        ++starts;
    }
    virtual void StopDebugger() {
        m_debuggerOn = false;
        ++stops;
    }
    virtual void DebuggerEnterPause(bool) { ++pauseCalls; }
    virtual void StartFindReplace() { ++findReplaceStarts; }
    virtual void EndFindReplace() { ++findReplaceEnds; }
    virtual void UpdateRecentClasses(int16_t) { ++recentUpdates; }
    // Closes every open method, format and window editor.
    virtual void CloseDesignWindows() { ++designWindowCloses; }
    // The context's first query operation: whether it has ended.
    virtual bool ContextHasEnded(ExecutionContext*) { return false; }

    int32_t starts = 0, stops = 0, pauseCalls = 0, findReplaceStarts = 0, findReplaceEnds = 0,
            recentUpdates = 0, designWindowCloses = 0;

protected:
    bool m_debuggerOn = false;
};

// The services in use (the base ones unless replaced; null puts them back).
DesignEventServices& TheDesignEventServices();
void SetDesignEventServices(DesignEventServices* services);

// The debugger's menu went on the bar (wanted) or off it: the debug-wanted
// flag follows it, and a wanted debugger gets a context of the library
// (kept when it already has one of that library). Answers the system event
// that brings the debugger and the menus in line: 41 when wanted, else 35.
int16_t SetDebugWanted(DesignState& state, bool wanted, Library* library);

// The step; handled is the result slot (the step acts only while it is
// still false, and never sets it).
void HandleDesignEvent(DesignState& state, int16_t code, bool& handled);
