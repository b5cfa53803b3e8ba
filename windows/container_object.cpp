#include "windows/container_object.h"

#include <algorithm>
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

ContainerObject::ContainerObject(int16_t kindCode) {
    m_kindCode = kindCode;
}

ContainerObject::~ContainerObject() {
    for (VisualObject* child : m_children)
        delete child;
}

VisualObject* ContainerObject::NextChild(VisualObject* child) const {
    if (child == nullptr)
        return m_children.empty() ? nullptr : m_children.front();
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end() || ++it == m_children.end())
        return nullptr;
    return *it;
}

VisualObject* ContainerObject::PreviousChild(VisualObject* child) const {
    if (child == nullptr)
        return m_children.empty() ? nullptr : m_children.back();
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end() || it == m_children.begin())
        return nullptr;
    return *(it - 1);
}

void ContainerObject::LinkChild(VisualObject* child, VisualObject* before) {
    if (child == nullptr)
        return;
    child->m_parent = this;
    child->m_nativeWindow = m_nativeWindow;
    auto at = before != nullptr ? std::find(m_children.begin(), m_children.end(), before) : m_children.end();
    m_children.insert(at, child);
}

VisualObject* ContainerObject::FindChild(int16_t identifier, bool report) const {
    for (VisualObject* child : m_children) {
        if (child->m_fieldId == identifier)
            return child;
        if (auto* inner = dynamic_cast<ContainerObject*>(child))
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
    for (VisualObject* child : m_children) {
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
