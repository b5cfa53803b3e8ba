#include "windows/window_fields.h"

#include "core/memory/counted_string.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "shell/native_windows/native_window.h"
#include "windows/front_window.h"
#include "windows/window_instance.h"

namespace {

// Field idents start here; smaller numbers are order numbers.
constexpr int32_t FirstFieldIdent = 1000;
// Every field, and every child of a repeating-row field, of a window.
template <class Visit> bool ForEachField(ContainerObject& window, Visit visit) {
    for (VisualObject* child = window.FirstChild(); child != nullptr; child = window.NextChild(child)) {
        if (visit(child))
            return true;
        if (child->m_kindCode == ObjectKindRepeatingRows)
            if (ContainerObject* rows = AsContainer(child))
                for (VisualObject* inner = rows->FirstChild(); inner != nullptr;
                     inner = rows->NextChild(inner))
                    if (visit(inner))
                        return true;
    }
    return false;
}

} // namespace

VisualObject* WindowInstance::FindFieldByNumber(int32_t number) const {
    int32_t ident = number;
    if (number < FirstFieldIdent) {
        if (number < 1 || !m_workingCopy->SeekIndex(number) || !m_workingCopy->IsField())
            return nullptr;
        ident = m_workingCopy->CurrentFieldIdent();
    }
    return FindChild(ident, false);
}

bool WindowInstance::GetFieldClassReference(int16_t n, Library*& library, int32_t& classItem, int16_t& method,
                                            bool lineTest) const {
    library = m_library;
    classItem = m_classItem;
    method = n;
    const VisualObject* holder = n == 0 ? this : FindFieldByNumber(n);
    auto own = holder != nullptr ? m_fieldMethods.find(holder) : m_fieldMethods.end();
    if (own != m_fieldMethods.end()) {
        library = own->second.library;
        classItem = own->second.classItem;
        method = own->second.method;
    }
    if (!lineTest)
        return true;
    return ClassMethodHasLines(library, classItem, method);
}

void WindowInstance::SetFieldClassReference(int16_t n, Library* library, int32_t classItem, int16_t method) {
    const VisualObject* holder = n == 0 ? this : FindFieldByNumber(n);
    if (holder == nullptr)
        return;
    if (library == m_library && classItem == m_classItem && method == n)
        m_fieldMethods.erase(holder);
    else
        m_fieldMethods[holder] = WindowEventMethod{library, classItem, method};
}

bool WindowInstance::RemoveField(int16_t n) {
    if (n < 1 || !m_workingCopy->SeekIndex(n) || !m_workingCopy->IsField())
        return false;
    int32_t oldCount = m_workingCopy->FieldCount();
    // The methods the fields after n run, by their numbers before the
    // removal.
    std::map<const VisualObject*, WindowEventMethod> after;
    for (int16_t k = static_cast<int16_t>(n + 1); k <= oldCount; ++k)
        if (VisualObject* field = FindFieldByNumber(k)) {
            WindowEventMethod method;
            GetFieldClassReference(k, method.library, method.classItem, method.method, false);
            after[field] = method;
        }
    if (VisualObject* field = FindFieldByNumber(n)) {
        field->Invalidate(true, true);
        m_fieldMethods.erase(field);
        if (field->m_parent != nullptr)
            field->m_parent->UnlinkChild(field);
        delete field;
    }
    m_workingCopy->SeekIndex(n);
    m_workingCopy->DeleteCurrentObject();
    int32_t newCount = m_workingCopy->FieldCount();
    for (int16_t k = n; k <= newCount; ++k)
        if (VisualObject* field = FindFieldByNumber(k)) {
            auto kept = after.find(field);
            if (kept != after.end())
                SetFieldClassReference(k, kept->second.library, kept->second.classItem, kept->second.method);
        }
    return true;
}

bool ParseFieldNumberText(const CountedString& text, int32_t& number) {
    number = 0;
    if (text.Length() == 0)
        return false;
    for (int i = 1; i <= text.Length(); ++i) {
        uint8_t c = text.At(i);
        if (c < '0' || c > '9')
            return false;
        int64_t next = int64_t{number} * 10 + (c - '0');
        if (next <= 0 || next > INT32_MAX)
            return false;
        number = static_cast<int32_t>(next);
    }
    return true;
}

bool FindFieldByNameOrNumber(const CountedString& text, bool allWindows, WindowInstance*& window,
                             VisualObject*& field, bool preferEnabled) {
    window = nullptr;
    field = nullptr;
    if (text.Length() > 0 && text.At(1) >= '0' && text.At(1) <= '9') {
        int32_t number = 0;
        WindowInstance* front = FrontWindowObject();
        if (front == nullptr || !ParseFieldNumberText(text, number))
            return false;
        field = front->FindFieldByNumber(number);
        window = field != nullptr ? front : nullptr;
        return field != nullptr;
    }
    WindowInstance* firstWindow = nullptr;
    VisualObject* firstField = nullptr;
    NativeWindow* cursor = nullptr;
    while (NativeWindow::NextWindow(cursor)) {
        WindowInstance* candidate = AsWindowInstance(cursor->m_ownerObject);
        if (candidate == nullptr || cursor->m_ownerObject != candidate)
            continue;
        HeldReference wanted;
        wanted.reference.Init();
        if (ResolveVariableName(candidate->ClassItemAddress(), text, wanted.reference, 0, true) != 0) {
            bool found = ForEachField(*candidate, [&](VisualObject* child) {
                HeldReference shown;
                shown.reference.Init();
                if (!child->GetDataReference(shown.reference) ||
                    !shown.reference.Equals(wanted.reference, false))
                    return false;
                if (firstField == nullptr) {
                    firstWindow = candidate;
                    firstField = child;
                }
                if (!preferEnabled || !child->IsDisabled()) {
                    window = candidate;
                    field = child;
                    return true;
                }
                return false;
            });
            if (found)
                return true;
        }
        if (!allWindows)
            break;
    }
    window = firstWindow;
    field = firstField;
    return field != nullptr;
}
