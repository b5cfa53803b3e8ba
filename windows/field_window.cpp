#include "windows/field_window.h"

#include "shell/native_windows/visual_object.h"

FieldWindow* FindFieldWindow(const VisualObject& object) {
    const VisualObject* top = &object;
    while (top->m_parent != nullptr)
        top = top->m_parent;
    return dynamic_cast<FieldWindow*>(const_cast<VisualObject*>(top));
}
