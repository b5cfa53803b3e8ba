#include "windows/container_object.h"

#include <string>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "shell/drawing/device_state.h"
#include "shell/drawing/drawing_values.h"
#include "shell/native_windows/native_window.h"

namespace {

bool Meets(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace

ContainerObject::ContainerObject(int32_t kindCode) : VisualObject(kindCode) {
    m_container = 1;
}

ContainerObject::~ContainerObject() {
    while (VisualObject* child = m_firstChild) {
        UnlinkChild(child);
        delete child;
    }
}

VisualObject* ContainerObject::NextChild(VisualObject* child) const {
    if (child == nullptr)
        return m_firstChild;
    return child->m_parent == this ? child->m_nextSibling : nullptr;
}

VisualObject* ContainerObject::PreviousChild(VisualObject* child) const {
    if (child == nullptr)
        return m_lastChild;
    return child->m_parent == this ? child->m_previousSibling : nullptr;
}

void ContainerObject::LinkChild(VisualObject* child, VisualObject* before) {
    if (child == nullptr)
        return;
    if (child->m_parent != nullptr)
        child->m_parent->UnlinkChild(child);
    if (before != nullptr && before->m_parent != this)
        before = nullptr;
    child->m_parent = this;
    child->m_nativeWindow = m_nativeWindow;
    child->m_nextSibling = before;
    child->m_previousSibling = before != nullptr ? before->m_previousSibling : m_lastChild;
    if (child->m_previousSibling != nullptr)
        child->m_previousSibling->m_nextSibling = child;
    else
        m_firstChild = child;
    if (before != nullptr)
        before->m_previousSibling = child;
    else
        m_lastChild = child;
}

void ContainerObject::UnlinkChild(VisualObject* child) {
    // A child is in the list when it is the first or has one before it; an
    // object that only names the container as parent is not.
    if (child == nullptr || child->m_parent != this ||
        (child != m_firstChild && child->m_previousSibling == nullptr))
        return;
    if (child->m_previousSibling != nullptr)
        child->m_previousSibling->m_nextSibling = child->m_nextSibling;
    else
        m_firstChild = child->m_nextSibling;
    if (child->m_nextSibling != nullptr)
        child->m_nextSibling->m_previousSibling = child->m_previousSibling;
    else
        m_lastChild = child->m_previousSibling;
    child->m_nextSibling = child->m_previousSibling = nullptr;
    child->m_parent = nullptr;
}

int32_t ContainerObject::ChildCount() const {
    int32_t count = 0;
    for (VisualObject* child = m_firstChild; child != nullptr; child = child->m_nextSibling)
        ++count;
    return count;
}

VisualObject* ContainerObject::FindChild(int16_t identifier, bool report) const {
    for (VisualObject* child = m_firstChild; child != nullptr; child = child->m_nextSibling) {
        if (child->m_fieldId == identifier)
            return child;
        if (auto* inner = child->m_container ? dynamic_cast<ContainerObject*>(child) : nullptr)
            if (VisualObject* found = inner->FindChild(identifier, false))
                return found;
    }
    if (report) {
        String255 number;
        number.AssignCText(std::to_string(identifier).c_str());
        FatalError(ErrorMissingChild, &number);
    }
    return nullptr;
}

void ContainerObject::RepaintArea(Rect area) {
    if (m_nativeWindow == nullptr || m_nativeWindow->m_deviceState == nullptr)
        return;
    platform::HDC dc = m_nativeWindow->m_deviceState->m_dc;
    platform::RECT fill{area.left, area.top, area.right, area.bottom};
    ColourValue back = m_port.m_backColour;
    ResolveSystemColour(back);
    back = ResolveDefaultColour(back);
    platform::HBRUSH brush = platform::CreateSolidBrush(back & 0xFFFFFF);
    platform::FillRect(dc, &fill, brush);
    platform::DeleteObject(brush);
    PaintChildren(area);
}

void ContainerObject::PaintChildren(Rect area) {
    for (VisualObject* child = m_firstChild; child != nullptr; child = child->m_nextSibling) {
        if (!child->IsShowing())
            continue;
        Rect rect;
        child->GetRect(rect);
        if (Meets(rect, area)) {
            child->m_nativeWindow = m_nativeWindow;
            child->RepaintArea(area);
        }
    }
}
