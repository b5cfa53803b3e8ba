#include "windows/field_window.h"

#include <typeinfo>

#include "shell/native_windows/visual_object.h"
#include "windows/window_instance.h"

FieldWindow* FindFieldWindow(const VisualObject& object) {
    const VisualObject* top = &object;
    while (top->m_parent != nullptr)
        top = top->m_parent;
    // A window instance, the top of nearly every field, is known by its
    // type without the cross cast.
    if (typeid(*top) == typeid(WindowInstance))
        return static_cast<WindowInstance*>(const_cast<VisualObject*>(top));
    return dynamic_cast<FieldWindow*>(const_cast<VisualObject*>(top));
}
