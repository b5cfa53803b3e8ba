/*
 * Looks a child up by its identifier and makes it current in its parent, provided that parent is a
 * container; otherwise nothing changes.
 */
#include "windows/child_activation.h"

#include "windows/container_object.h"

void FindChildAndActivate(ContainerObject& window, int32_t ident) {
    VisualObject* child = window.FindChild(ident, false);
    if (child == nullptr)
        return;
    VisualObject* parent = child->m_parent;
    if (auto* container =
            parent != nullptr && parent->m_container ? dynamic_cast<ContainerObject*>(parent) : nullptr)
        container->SetCurrentChild(child);
}
