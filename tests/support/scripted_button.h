// A held mouse button driven by a script: while a tracking loop of the
// program asks whether the button is still down, each ask first runs the
// next step of the test (a move, a look at the screen); past the last step
// the button is let go where the pointer last went, so every loop ends.
// The guard installs the scripted ask and puts the program's back.
#pragma once

#include <functional>
#include <vector>

#include "core/host/main_loop_values.h"
#include "platform/display/display.h"
#include "platform/draw/gdi_types.h"
#include "shell/app/main_loop.h"

namespace scripted_button {

struct Script {
    std::vector<std::function<void()>> steps;
    size_t next = 0;
    platform::POINT last{0, 0};
};

inline Script& TheScript() {
    static Script script;
    return script;
}

// Moves the pointer to a screen point, remembered as where a release goes.
inline void MoveOnScreen(platform::POINT at) {
    TheScript().last = at;
    platform::InjectMouseMove(at.x, at.y);
}

inline bool ScriptedAsk(Point& point, bool primary) {
    Script& script = TheScript();
    if (script.next < script.steps.size())
        script.steps[script.next++]();
    else
        platform::InjectMouseButton(platform::MouseLeft, false, script.last.x, script.last.y);
    return IsMouseButtonStillDown(point, primary);
}

class Guard {
public:
    Guard() : m_saved(MainLoopValues().isMouseButtonStillDown.Installation()) {
        MainLoopValues().isMouseButtonStillDown = ScriptedAsk;
        TheScript() = Script{};
    }
    ~Guard() {
        MainLoopValues().isMouseButtonStillDown = m_saved;
        TheScript() = Script{};
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    bool (*m_saved)(Point&, bool);
};

// Presses the left button at the screen point and pumps the display, the
// steps running while the button is held.
template <typename Pump>
void PressWithSteps(platform::POINT at, std::vector<std::function<void()>> steps, Pump pump) {
    TheScript().steps = std::move(steps);
    TheScript().next = 0;
    MoveOnScreen(at);
    platform::InjectMouseButton(platform::MouseLeft, true, at.x, at.y);
    pump();
    TheScript().steps.clear();
    TheScript().next = 0;
}

} // namespace scripted_button
