#include "fields/drop_down_area.h"

#include "shell/native_windows/native_window.h"
#include "windows/container_object.h"
#include "windows/toolbar_host.h"
#include "windows/toolbar_item_list.h"
#include "windows/toolbar_part.h"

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

// The area window's content: it holds the shown part without owning it and
// passes what the part sends on to the part's combo.
class DropDownContent : public ContainerObject {
public:
    explicit DropDownContent(DropDownArea& area) : ContainerObject(ObjectKindDropDownArea), m_area(area) {}
    ~DropDownContent() override { m_area.ContentGone(); }

    void HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) override {
        VisualObject* combo = m_area.Combo();
        if (source != nullptr && source == m_area.ShownPart() && VisualObject::IsVisualObject(combo)) {
            combo->HandleNavigation(source, action, result);
            return;
        }
        ContainerObject::HandleNavigation(source, action, result);
    }

private:
    DropDownArea& m_area;
};

DropDownArea::~DropDownArea() {
    if (m_part != nullptr)
        Hide(m_part);
}

void DropDownArea::Show(VisualObject* part, VisualObject* combo, Rect rect) {
    if (m_part != nullptr)
        Hide(m_part);
    DestroyWindow();
    m_part = part;
    m_combo = combo;
    m_oldParent = part->m_parent;
    m_oldRect = part->m_requestedRect;
    m_wasLinked = IsLinkedChild(m_oldParent, part);
    m_oldNext = m_wasLinked ? m_oldParent->NextChild(part) : nullptr;
    if (m_wasLinked)
        m_oldParent->UnlinkChild(part);
    ToolbarHost* host = ProgramToolbarHost();
    if (host != nullptr && host->ToolbarAt(ToolbarSideDrag) != nullptr)
        ShowInHostArea(*host, part, rect);
    else
        ShowInOwnWindow(part, rect);
}

void DropDownArea::ShowInOwnWindow(VisualObject* part, Rect rect) {
    m_content = new DropDownContent(*this);
    // Like a toolbar's window: in no window layer, shown without being activated.
    m_window = new NativeWindow(m_content, rect, FrameToolbar, false);
    Rect client{0, 0, static_cast<int16_t>(rect.right - rect.left),
                static_cast<int16_t>(rect.bottom - rect.top)};
    // The part joins the area's window and is realised there (its scroll
    // bars made in that window) before it is sized.
    part->SetParent(m_content);
    m_content->LinkChild(part, nullptr);
    m_content->Realise();
    part->SetRect(Rect{static_cast<int16_t>(client.left + 1), static_cast<int16_t>(client.top + 1),
                       static_cast<int16_t>(client.right - 1), static_cast<int16_t>(client.bottom - 1)});
    m_window->Show(true);
}

void DropDownArea::ShowInHostArea(ToolbarHost& host, VisualObject* part, Rect rect) {
    host.EndDrag();
    ToolbarPart* area = host.ToolbarAt(ToolbarSideDrag);
    m_host = &host;
    m_content = area;
    m_window = area->m_window;
    part->SetParent(area);
    area->MoveWindow(rect, false);
    part->SetRect(Rect{1, 1, static_cast<int16_t>(rect.right - rect.left - 1),
                       static_cast<int16_t>(rect.bottom - rect.top - 1)});
    area->LinkChild(part, nullptr);
    part->Realise();
    host.ShowToolbar(ToolbarSideDrag);
    host.m_draggedObject = part;
    host.m_dragHome = m_combo;
}

bool DropDownArea::InLiveHostArea() const {
    return m_host != nullptr && ProgramToolbarHost() == m_host;
}

void DropDownArea::Hide(VisualObject* part) {
    if (part == nullptr)
        return;
    if (part != m_part) {
        // A window torn down under its part is freed now.
        if (m_part == nullptr)
            DestroyWindow();
        return;
    }
    if (m_host != nullptr) {
        VisualObject* combo = m_combo;
        if (InLiveHostArea()) {
            m_host->HideToolbar(ToolbarSideDrag);
            if (m_host->m_draggedObject == part)
                m_host->EndDrag();
        }
        if (VisualObject::IsVisualObject(combo))
            combo->Invalidate(true, false);
        GiveBack();
        DestroyWindow();
        return;
    }
    if (m_window != nullptr && NativeWindow::Exists(m_window))
        m_window->Show(false);
    GiveBack();
    DestroyWindow();
}

void DropDownArea::GiveBack() {
    VisualObject* part = m_part;
    if (part == nullptr)
        return;
    // A host made away under the part has unlinked it already.
    if (m_content != nullptr && part->m_parent == m_content && (m_host == nullptr || InLiveHostArea()))
        m_content->UnlinkChild(part);
    part->SetParent(m_oldParent);
    if (m_wasLinked && VisualObject::IsVisualObject(m_oldParent))
        static_cast<ContainerObject*>(m_oldParent)->LinkChild(part, m_oldNext);
    // Its scroll bars are made again in the parent's window, before the area's
    // window takes the old ones with it.
    if (m_oldParent != nullptr && m_oldParent->m_realised)
        part->Realise();
    part->SetRect(m_oldRect);
    m_part = nullptr;
    m_combo = nullptr;
    m_oldParent = nullptr;
    m_oldNext = nullptr;
    m_wasLinked = false;
}

void DropDownArea::ContentGone() {
    GiveBack();
    // The window is being torn down; the wrapper is freed with the next
    // drop, or by whoever tore it down (then it no longer exists).
    m_content = nullptr;
}

void DropDownArea::DestroyWindow() {
    NativeWindow* window = m_window;
    m_window = nullptr;
    if (m_host != nullptr) {
        // The host's drag window stays with the host.
        m_host = nullptr;
        m_content = nullptr;
        return;
    }
    if (window != nullptr && NativeWindow::Exists(window)) {
        window->Destroy();
        delete window;
    }
    m_content = nullptr;
}

DropDownArea& TheDropDownArea() {
    static DropDownArea area;
    return area;
}
