#include "externals/host/ui_component_fields.h"

#include "data/context/variable_reference.h"
#include "library/manage/open_libraries.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"

VisualObject* CurrentUiPictureField() {
    VisualObject* field = CurrentField();
    return field != nullptr && field->m_kindCode == ObjectKindSubWindow ? field : nullptr;
}

void MakeUiVariable(VariableReference& out, int32_t group, int16_t field) {
    out.Reset();
    out.m_library = LibraryState().Current();
    out.m_group = group;
    out.m_field = field;
}

void VisitFieldsBoundTo(const VariableReference& variable, bool frontMostOnly,
                        const std::function<bool(VisualObject&)>& visit) {
    NativeWindow* cursor = nullptr;
    while (NativeWindow::NextWindow(cursor)) {
        VisualObject* window = cursor->m_ownerObject;
        if (window == nullptr || window->m_kindCode != ObjectKindWindowInstance)
            continue;
        for (VisualObject* child = window->NextChild(nullptr); child != nullptr;
             child = window->NextChild(child)) {
            VariableReference shown;
            shown.Init();
            bool bound = child->GetDataReference(shown) && shown.Equals(variable, false);
            shown.Clear();
            if (bound && !visit(*child))
                return;
        }
        if (frontMostOnly)
            return;
    }
}
