// Walks over the children of a window, the one way every part of the
// window manager visits them.
//
// The children of a window are kept front to back, so ForEachChild visits
// the top of the z-order first. A visit answers false to stop the walk (a
// visit that answers nothing goes on to the end); the walk answers false when
// a visit stopped it. ForEachChild reads the child list as it stands, so its
// visits must not create, destroy or restack windows (they call no window
// procedure). Walks whose visits may do so use ForEachChildHandle, which
// takes the children's handles before the first visit and skips a child that
// is gone by its turn.
#pragma once

#include <type_traits>
#include <vector>

#include "platform/gui/window.h"

namespace platform::gui {

namespace child_walk_detail {

// A visit that answers nothing always goes on.
template <class Visit, class Argument> bool Visit1(Visit& visit, Argument argument) {
    if constexpr (std::is_void_v<std::invoke_result_t<Visit&, Argument>>) {
        visit(argument);
        return true;
    } else {
        return static_cast<bool>(visit(argument));
    }
}

} // namespace child_walk_detail

// Visits the children of window front to back.
template <class Visit> bool ForEachChild(const Window* window, Visit&& visit) {
    for (Window* child : window->children)
        if (!child_walk_detail::Visit1(visit, child))
            return false;
    return true;
}

// Visits the children of window back to front (the bottom of the z-order
// first).
template <class Visit> bool ForEachChildBackToFront(const Window* window, Visit&& visit) {
    for (auto it = window->children.rbegin(); it != window->children.rend(); ++it)
        if (!child_walk_detail::Visit1(visit, *it))
            return false;
    return true;
}

// Visits every descendant of window, each window before its own children,
// front to back at each level.
template <class Visit> bool ForEachDescendant(const Window* window, Visit&& visit) {
    for (Window* child : window->children)
        if (!child_walk_detail::Visit1(visit, child) || !ForEachDescendant(child, visit))
            return false;
    return true;
}

// Visits the children that window has when the walk begins, front to back,
// by handle; the visits may change the window tree. A child that no longer
// exists by its turn is left out.
template <class Visit> bool ForEachChildHandle(const Window* window, Visit&& visit) {
    std::vector<HWND> handles;
    handles.reserve(window->children.size());
    for (Window* child : window->children)
        handles.push_back(child->handle);
    for (HWND handle : handles)
        if (FindWindow(handle) && !child_walk_detail::Visit1(visit, handle))
            return false;
    return true;
}

} // namespace platform::gui
