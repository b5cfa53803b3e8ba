/*
 * Turns cursor codes into display requests and keeps the current shape, saved shape, hold and lock
 * in g_cursor. SetCursorShape filters each code through these and the shell's conditions, then
 * Show records it and passes any request on. The services in SystemSources().cursor are called
 * without a check, so they must be installed before the first request; InstallCursorDefaults
 * provides neutral ones.
 */
#include "core/text/cursor_shape.h"

#include "core/host/system_sources.h"

namespace {

// The standard shapes with their Windows numbers.
constexpr uint32_t IdcArrow = 32512, IdcIBeam = 32513, IdcWait = 32514, IdcCross = 32515, IdcSize = 32640,
                   IdcAppStarting = 32650, IdcHelp = 32651;

struct CursorState {
    int32_t current = CursorCode::Arrow;
    int32_t saved = CursorCode::Arrow;
    bool hold = false;
    bool locked = false;
};

CursorState g_cursor;
void Show(int32_t code) {
    // Recorded before the check, so a shape asked for while changes are off can be shown later
    // with Reapply.
    g_cursor.current = code;
    if (SystemSources().cursor.cursorChangesOff())
        return;
    CursorRequest request;
    if (CursorRequestForCode(code, request))
        SystemSources().cursor.display(request);
}

bool Never() {
    return false;
}

} // namespace

bool CursorRequestForCode(int32_t code, CursorRequest& out) {
    auto system = [&](uint32_t id) {
        out = CursorRequest{false, id};
        return true;
    };
    auto library = [&](uint32_t id) {
        out = CursorRequest{true, id};
        return true;
    };
    switch (code) {
    case CursorCode::Arrow:
        return system(IdcArrow);
    case CursorCode::Wait:
        return system(IdcWait);
    case CursorCode::TextBeam:
        return system(IdcIBeam);
    case CursorCode::Busy:
        return library(3);
    case CursorCode::Size:
        return system(IdcSize);
    case CursorCode::Cross:
        return system(IdcCross);
    case CursorCode::Library4:
        return library(4);
    case CursorCode::Help:
        return SystemSources().cursor.windowsVersion4Style() ? system(IdcHelp) : library(7);
    case CursorCode::AppStarting:
        return system(IdcAppStarting);
    default:
        // Code 13 gives library cursor 8 and code 20 gives 15.
        if (code >= CursorCode::FirstLibrary && code <= CursorCode::LastLibrary)
            return library(static_cast<uint32_t>(code - CursorCode::FirstLibrary + 8));
        return false;
    }
}

void SetCursorShape(int32_t code) {
    // In help mode even Save, Restore and ToggleHold turn into the help shape and lose their own
    // effect.
    if (SystemSources().cursor.contextHelpMode())
        code = CursorCode::Help;
    // The busy shape is not replaced by the plain hourglass, even without a hold.
    if (code == CursorCode::Wait && g_cursor.current == CursorCode::Busy)
        return;
    // Must precede the hold test, or a held hourglass could not be released.
    if (code == CursorCode::ToggleHold) {
        g_cursor.hold = !g_cursor.hold;
        return;
    }
    // The hold also stops Save, Restore and Reapply, but has no effect while another shape is
    // current.
    if (g_cursor.hold && (g_cursor.current == CursorCode::Wait || g_cursor.current == CursorCode::Busy))
        return;
    switch (code) {
    case CursorCode::Busy:
        break;
    case CursorCode::Reapply:
        code = g_cursor.current;
        break;
    case CursorCode::Save:
        g_cursor.saved = g_cursor.current;
        return;
    case CursorCode::Restore:
        code = g_cursor.saved;
        break;
    default:
        // Only ordinary shapes reach this test; Busy, Reapply and Restore pass over document
        // windows despite the lock.
        if (SystemSources().cursor.frontWindowIsDocument() &&
            (g_cursor.locked || SystemSources().cursor.fieldHandlingEvent()))
            return;
    }
    Show(code);
}

int32_t CurrentCursorShape() {
    return g_cursor.current;
}

void SetCursorLock(bool locked) {
    g_cursor.locked = locked;
}

bool IsCursorLocked() {
    return g_cursor.locked;
}

void InstallCursorDefaults() {
    CursorSourceServices& cursor = SystemSources().cursor;
    cursor.display = [](const CursorRequest&) {};
    cursor.contextHelpMode = Never;
    cursor.frontWindowIsDocument = Never;
    cursor.fieldHandlingEvent = Never;
    cursor.cursorChangesOff = Never;
    cursor.windowsVersion4Style = Never;
}

void ResetCursorShapeState() {
    g_cursor = CursorState{};
}
