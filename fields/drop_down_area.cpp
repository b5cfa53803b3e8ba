#include "fields/drop_down_area.h"

#include "shell/native_windows/native_window.h"
#include "windows/container_object.h"

namespace {

// The kind code of the area's content.
constexpr int32_t ObjectKindDropDownArea = 5;

// Whether the object is linked among the container's children.
bool IsLinkedChild(const VisualObject* parent, const VisualObject* child) {
    if (parent == nullptr || !parent->m_container)
        return false;
    for (VisualObject* each = parent->NextChild(nullptr); each != nullptr; each = parent->NextChild(each))
        if (each == child)
            return true;
    return false;
}

} // namespace

DropDownArea::~DropDownArea() {
    if (m_part != nullptr)
        Hide(m_part);
}

void DropDownArea::Show(VisualObject* part, VisualObject* combo, Rect rect) {
    if (m_part != nullptr)
        Hide(m_part);
    m_part = part;
    m_combo = combo;
    m_oldParent = part->m_parent;
    m_oldRect = part->m_requestedRect;
    m_wasLinked = IsLinkedChild(m_oldParent, part);
    m_oldNext = m_wasLinked ? m_oldParent->NextChild(part) : nullptr;
    if (m_wasLinked)
        m_oldParent->UnlinkChild(part);

    m_content = new ContainerObject(ObjectKindDropDownArea);
    m_window = new NativeWindow(m_content, rect, FrameNoBorder, false);
    Rect client{0, 0, static_cast<int16_t>(rect.right - rect.left),
                static_cast<int16_t>(rect.bottom - rect.top)};
    part->SetRect(Rect{static_cast<int16_t>(client.left + 1), static_cast<int16_t>(client.top + 1),
                       static_cast<int16_t>(client.right - 1), static_cast<int16_t>(client.bottom - 1)});
    m_content->LinkChild(part, nullptr);
    m_content->Realise();
    m_window->Show(true);
}

void DropDownArea::Hide(VisualObject* part) {
    if (part == nullptr || part != m_part)
        return;
    if (m_window != nullptr)
        m_window->Show(false);
    if (VisualObject::IsVisualObject(m_content))
        m_content->UnlinkChild(part);
    part->SetParent(m_oldParent);
    part->SetRect(m_oldRect);
    if (m_wasLinked && VisualObject::IsVisualObject(m_oldParent))
        static_cast<ContainerObject*>(m_oldParent)->LinkChild(part, m_oldNext);
    m_part = nullptr;
    m_combo = nullptr;
    m_oldParent = nullptr;
    m_oldNext = nullptr;
    m_wasLinked = false;
    DestroyWindow();
}

void DropDownArea::DestroyWindow() {
    if (m_window == nullptr)
        return;
    if (NativeWindow::Exists(m_window)) {
        m_window->Destroy();
        delete m_window;
    }
    m_window = nullptr;
    m_content = nullptr;
}

DropDownArea& TheDropDownArea() {
    static DropDownArea area;
    return area;
}
