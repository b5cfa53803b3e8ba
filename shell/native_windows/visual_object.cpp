#include "shell/native_windows/visual_object.h"

#include "core/memory/counted_string.h"
#include "shell/native_windows/native_window.h"

namespace {

// The current window object and field of the program.
struct CurrentObjects {
    VisualObject* window = nullptr;
    VisualObject* field = nullptr;
};

CurrentObjects& Current() {
    static CurrentObjects current;
    return current;
}

} // namespace

bool VisualObject::NextVisiblePiece(int32_t&, Point&, Rect&) const {
    return false;
}

void VisualObject::GetText(CountedString& out) const {
    out.SetLength(0);
}

void VisualObject::AttachNativeWindow(NativeWindow* window, bool bind) {
    m_nativeWindow = window;
    if (bind && window != nullptr) {
        m_port.m_window = window->m_window;
        m_port.m_owner = window;
    }
}

void SetCurrentWindow(VisualObject* window) {
    Current().window = window;
}

VisualObject* CurrentWindowObject() {
    return Current().window;
}

void SetCurrentField(VisualObject* field) {
    Current().field = field;
    if (field != nullptr && field->m_nativeWindow != nullptr)
        field->m_nativeWindow->m_currentField = field;
}

VisualObject* CurrentField() {
    return Current().field;
}
