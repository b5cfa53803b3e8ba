#include "method/store/class_method_table.h"

#include <utility>

#include "core/rows/record_definition.h"
#include "data/context/variable_reference.h"
#include "method/method_code.h"
#include "method/method_errors.h"
#include "method/run/method_cache.h"

namespace {

using ClassKey = std::pair<Library*, int32_t>;

std::map<ClassKey, ClassMethodTable::StoredClass>& Classes() {
    static std::map<ClassKey, ClassMethodTable::StoredClass> classes;
    return classes;
}

ClassMethodTable::StoredClass* FindClass(Library* library, int32_t classItem) {
    auto it = Classes().find({library, classItem});
    return it == Classes().end() ? nullptr : &it->second;
}

} // namespace

ClassMethodTable::ClassMethodTable(Library* library, int32_t classItem, int16_t& error)
    : m_library(library), m_classItem(classItem) {
    StoredClass* found = FindClass(library, classItem);
    if (found == nullptr) {
        error = ErrorClassNotOpened;
        return;
    }
    if (found->openError != 0) {
        error = found->openError;
        return;
    }
    error = 0;
    m_class = found;
}

bool ClassMethodTable::LoadMethodCodeOnly(int16_t n, MethodCode& holder) const {
    holder.Clear();
    if (m_class == nullptr)
        return false;
    auto it = m_class->methods.find(n);
    if (it == m_class->methods.end() || it->second.code.size() <= 1)
        return false;
    if (!holder.SetCode(it->second.code.data(), static_cast<int32_t>(it->second.code.size())))
        return false;
    holder.SetMethodNumber(static_cast<uint16_t>(n));
    holder.Name().Copy(it->second.name);
    if (it->second.locals != nullptr) {
        int16_t error = 0;
        RecordDefinition* copy = RecordDefinition::RecordDefinitionCopy(*it->second.locals, error);
        if (copy != nullptr && holder.SetLocalVariables(ItemAddress(), copy, true, true) != 0)
            delete copy;
    }
    return true;
}

int16_t ClassMethodTable::StoreMethod(const MethodCode& holder) {
    if (m_class == nullptr)
        return ErrorClassNotOpened;
    if (holder.CodeLength() > MaximumMethodCode)
        return ErrorMethodCodeTooLong;
    int16_t number = static_cast<int16_t>(holder.MethodNumber());
    StoredMethod& method = m_class->methods[number];
    method.name.Copy(holder.Name());
    const uint8_t* bytes = holder.Code().Data();
    int32_t length = holder.CodeLength();
    method.code.assign(bytes, bytes + (bytes != nullptr && length > 0 ? length : 0));
    RecordDefinition* locals = holder.GetLocalVariables(true);
    method.locals.reset(locals != nullptr && locals->FieldCount() > 0 ? locals : nullptr);
    if (locals != nullptr && method.locals == nullptr)
        delete locals;
    InvalidateCachedMethod(m_library, m_classItem, number);
    return 0;
}

int16_t ClassMethodTable::GetMethodCount() const {
    if (m_class == nullptr || m_class->methods.empty())
        return 0;
    return static_cast<int16_t>(m_class->methods.rbegin()->first + 1);
}

void ClassMethodTable::GetClassName(CountedString& out) const {
    ClassNameOf(m_library, m_classItem, out);
}

void ClassMethodTable::DefineClass(Library* library, int32_t classItem, const char* name, bool temporary) {
    StoredClass& stored = Classes()[{library, classItem}];
    stored.name.AssignCText(name);
    stored.temporary = temporary;
    stored.openError = 0;
}

void ClassMethodTable::RemoveClass(Library* library, int32_t classItem) {
    Classes().erase({library, classItem});
}

void ClassMethodTable::RemoveAllClasses() {
    Classes().clear();
}

void ClassMethodTable::SetOpenError(Library* library, int32_t classItem, int16_t error) {
    if (StoredClass* found = FindClass(library, classItem))
        found->openError = error;
}

bool ClassMethodTable::IsTemporaryItem(Library* library, int32_t classItem) {
    StoredClass* found = FindClass(library, classItem);
    return found != nullptr && found->temporary;
}

void ClassMethodTable::ClassNameOf(Library* library, int32_t classItem, CountedString& out) {
    StoredClass* found = FindClass(library, classItem);
    if (found != nullptr)
        out.Copy(found->name);
    else
        out.SetLength(0);
}
