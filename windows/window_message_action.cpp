#include "windows/window_message_action.h"

namespace {
int32_t g_systemEventsRun = 0;
int16_t g_lastSystemEventCode = 0;
} // namespace

WindowMessageAction::WindowMessageAction(int16_t code, NativeWindow* target) : m_code(code), m_target(target) {}

void WindowMessageAction::Run() {
    if (m_target == nullptr) {
        ++g_systemEventsRun;
        g_lastSystemEventCode = m_code;
    }
}

int32_t SystemEventsRun() { return g_systemEventsRun; }
int16_t LastSystemEventCode() { return g_lastSystemEventCode; }
