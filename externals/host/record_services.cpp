/*
 * Describes variables and window fields for component libraries, keeps their shared named values,
 * decodes hexadecimal data and passes on help requests. The record services work in place on a
 * caller's bytes: inputs are read from fixed offsets, results go back into the same record, and
 * the status is set to 0 first and to 1 only once the work is done. Variables are found by name or
 * field number, resolved into a reference, then described through common type and name helpers.
 * DescribeField does the same on a typed structure and reports through its return value instead.
 */
#include "externals/host/record_services.h"

#include <cctype>
#include <cstring>

#include "core/host/program_state.h"
#include "core/memory/counted_string.h"
#include "core/rows/field_types.h"
#include "core/values/stored_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "externals/host/external_routine_field.h"
#include "library/store/library.h"
#include "externals/host/field_numbers.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/native_window.h"
#include "windows/object_descriptor.h"
#include "windows/window_instance.h"
#include "platform/help/win_help.h"

namespace {

// The key of services 67 is read from at most this many bytes.
constexpr int32_t HelpKeyLength = 80;
// What service 65 answers while there is no SQL session.
constexpr int16_t NoSqlSession = -2;
// Answers of service 63.
constexpr int16_t FieldNotResolved = 3;
constexpr int16_t FieldNameEmpty = 4;
constexpr int16_t FieldNoCall = 255;

// Copying the bytes keeps the access valid whatever the alignment of the offset; the three helpers
// below do the same.
int16_t Get16(const uint8_t* record, int32_t offset) {
    int16_t value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}
int32_t Get32(const uint8_t* record, int32_t offset) {
    int32_t value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}
void Put16(uint8_t* record, int32_t offset, int16_t value) {
    std::memcpy(record + offset, &value, sizeof value);
}
void Put32(uint8_t* record, int32_t offset, int32_t value) {
    std::memcpy(record + offset, &value, sizeof value);
}

// The record's name: its length byte and characters.
std::string RecordName(const uint8_t* record) {
    return std::string(reinterpret_cast<const char*>(record + VariableRecordName),
                       record[VariableRecordNameLength]);
}

// Writes the variable's name with its file-class prefix as a length byte
// and the characters, and a zero byte after them.
void WriteName(const VariableReference& reference, uint8_t* lengthByte) {
    // The destination must hold the name's length plus 2 bytes, at most 257: the length byte, up
    // to 255 characters and the zero byte, which the length does not count.
    String255 name;
    GetVariableName(reference, true, name, true);
    lengthByte[0] = name.Length();
    std::memcpy(lengthByte + 1, name.Text(), name.Length());
    lengthByte[1 + name.Length()] = 0;
}

// The stored type code and length of the variable; false when it has no
// type.
bool TypeOf(const VariableReference& reference, int32_t& code, uint8_t& subtype, int32_t& length) {
    DataContext* context = CurrentDataContext();
    FieldType type;
    if (context == nullptr || !context->GetReferenceType(reference, type))
        return false;
    // ToStoredTypeCode works on both values in place, so the caller gets the stored form and not
    // the one GetReferenceType gave. When the answer is false the outputs keep what the caller put
    // there.
    code = type.valueType;
    subtype = type.subtype;
    ToStoredTypeCode(code, subtype);
    length = type.length;
    return true;
}

// A reference also counts as set when it is unset itself but still has a live owner object, so
// testing IsUnset alone would turn such references away.
bool IsSet(const VariableReference& reference) {
    return !reference.IsUnset() || reference.HasLiveOwnerObject();
}

} // namespace

// ---- Shared values ----

SharedValueList& SharedValues() {
    static SharedValueList values;
    return values;
}

// Compares names exactly, letter case included, and takes the first match from the front, which is
// the newest.
std::list<SharedValueList::Node>::iterator SharedValueList::Find(const std::string& name) {
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        if (it->name == name)
            return it;
    return m_values.end();
}

// Creating A with 1 and then A with 2 leaves two nodes: a get answers 2, a delete removes that
// node, and the next get answers 1. A name not found or an unknown operation leaves the status at
// 0.
void SharedValueList::Operate(uint8_t* record) {
    Put16(record, VariableRecordStatus, 0);
    std::string name = RecordName(record);
    int16_t operation = Get16(record, VariableRecordOperation);
    if (operation == SharedValueCreate) {
        m_values.push_front(Node{name, Get32(record, VariableRecordValue)});
        Put16(record, VariableRecordStatus, 1);
        return;
    }
    auto found = Find(name);
    if (found == m_values.end())
        return;
    switch (operation) {
    case SharedValueGet:
        Put32(record, VariableRecordValue, found->value);
        break;
    case SharedValueSet:
        found->value = Get32(record, VariableRecordValue);
        break;
    case SharedValueDelete:
        m_values.erase(found);
        Put32(record, VariableRecordValue, 0);
        break;
    default:
        return;
    }
    Put16(record, VariableRecordStatus, 1);
}

namespace HostServices {

void SharedValueOperation(uint8_t* record) {
    if (record != nullptr)
        SharedValues().Operate(record);
}

// The results are reset before the lookup, so a caller that gets status 0 sees type and length -1
// rather than its own old bytes. A name takes precedence over the field number; with neither, the
// status stays 0.
void DescribeVariable(uint8_t* record) {
    if (record == nullptr)
        return;
    std::memset(record + VariableRecordPositions, 0, 8);
    Put16(record, VariableRecordStatus, 0);
    Put16(record, VariableRecordType, -1);
    Put32(record, VariableRecordLength, -1);
    ItemAddress context;
    CurrentCallContext(context);
    HeldReference held;
    if (record[VariableRecordNameLength] != 0) {
        String255 name;
        name.SetBytes(record + VariableRecordName, record[VariableRecordNameLength]);
        if (ResolveVariableName(context, name, held.reference, 0, false) == 0)
            held.reference.Clear();
    } else if (int16_t field = Get16(record, VariableRecordField); field != 0) {
        ResolveFieldNumber(field, held.reference, true);
        if (IsSet(held.reference))
            WriteName(held.reference, record + VariableRecordNameLength);
    } else {
        return;
    }
    if (!IsSet(held.reference))
        return;
    int32_t code = 0, length = 0;
    uint8_t subtype = 0;
    // A variable without a type is still reported as found: type and length stay at -1 while the
    // status becomes 1.
    if (TypeOf(held.reference, code, subtype, length)) {
        Put16(record, VariableRecordType, static_cast<int16_t>(code));
        Put32(record, VariableRecordLength, length);
    }
    Put16(record, VariableRecordField, MakeReferenceNumber(held.reference, context));
    Put16(record, VariableRecordStatus, 1);
}

namespace {

// The operations of service 46, and the bit of its flags that asks for an
// external object field's binding.
constexpr int16_t DescribeFieldOperation = 2;
constexpr int16_t CountObjectsOperation = 4;
constexpr int32_t BindingFormBit = 8;
constexpr int32_t FieldIdentsAbove = 1000;

bool SameText(const std::string& a, const CountedString& b) {
    if (a.size() != static_cast<size_t>(b.Length()))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(b.Text()[i]))
            return false;
    return true;
}

// The front-most window instance of the class name (and the library name,
// when given); the first one for an empty name.
WindowInstance* FindWindowInstance(const std::string& name) {
    // Splits at the first dot: "LIB.MAIN" asks for class MAIN of library LIB, "MAIN" accepts the
    // class from any library, and so does ".MAIN", whose library part is empty.
    size_t dot = name.find('.');
    std::string library = dot == std::string::npos ? std::string() : name.substr(0, dot);
    std::string className = dot == std::string::npos ? name : name.substr(dot + 1);
    NativeWindow* cursor = nullptr;
    while (NativeWindow::NextWindow(cursor)) {
        WindowInstance* instance =
            cursor->m_windowKind == DocumentWindowKind ? AsWindowInstance(cursor->m_ownerObject) : nullptr;
        if (instance == nullptr)
            continue;
        // An empty name is answered before the library lookup, so even an instance without a class
        // library qualifies.
        if (name.empty())
            return instance;
        Library* owner = instance->ClassLibrary();
        if (owner == nullptr)
            continue;
        String255 itemName;
        owner->GetItemName(instance->ClassItem(), itemName);
        if (!SameText(className, itemName))
            continue;
        if (!library.empty()) {
            String255 libraryName;
            owner->GetName(libraryName);
            if (!SameText(library, libraryName))
                continue;
        }
        return instance;
    }
    return nullptr;
}

void DescribeInstanceField(WindowInstance& instance, uint8_t* record, int32_t flags) {
    int16_t number = Get16(record, VariableRecordField);
    VisualObject* field = instance.FindFieldByNumber(number);
    // Above 1000 the number must match a field of the window; up to 1000 a missing field is
    // accepted and the description comes from the class's objects alone.
    if (number > FieldIdentsAbove && field == nullptr)
        return;
    ClassObjectIterator& objects = instance.WorkingCopy();
    // The iterator belongs to the instance, so its position is noted here and put back on both
    // ways out after the seek; otherwise describing a field would move the instance's current
    // object.
    int16_t saved = objects.CurrentIndex();
    if (!objects.SeekFieldIdent(number)) {
        objects.SeekIndex(saved);
        return;
    }
    Put32(record, VariableRecordValue, 0);
    ObjectDescriptor descriptor;
    objects.GetObjectDescriptor(descriptor, false);
    Put16(record, VariableRecordType, descriptor.type);
    for (int16_t c = 0; c < 4; ++c)
        Put16(record, VariableRecordPositions + 2 * c,
              static_cast<int16_t>(objects.GetColumn(static_cast<int16_t>(ObjectColumnLeft + c))));
    ItemAddress context;
    CurrentCallContext(context);
    if (IsSet(descriptor.variable)) {
        Put16(record, VariableRecordField, MakeReferenceNumber(descriptor.variable, context));
        WriteName(descriptor.variable, record + VariableRecordNameLength);
    }
    Rect rect{};
    if (field != nullptr)
        rect = field->m_rect;
    else
        objects.GetRectangle(rect);
    const int16_t sides[4] = {rect.left, rect.top, rect.right, rect.bottom};
    for (int32_t side = 0; side < 4; ++side)
        Put32(record, VariableRecordRectangle + 4 * side, sides[side]);
    if (field != nullptr) {
        record[VariableRecordStyle] = field->m_port.m_style;
        Put16(record, VariableRecordFontSize, field->m_port.m_font.size);
    }
    NativeWindow* window = instance.m_nativeWindow;
    Put32(record, VariableRecordWindow,
          static_cast<int32_t>(reinterpret_cast<uintptr_t>(window != nullptr ? window->m_window : nullptr)));
    uintptr_t binding = 0;
    // The flag chooses between two answers. Without it the value packs the variable's group and
    // list flag: group 3 with flag 1 gives 3 * 4 + 1 = 13. With it the value stays 0, and the
    // binding holds the address of an external field's own record, or 0 for another kind of field.
    if ((flags & BindingFormBit) == 0) {
        Put32(record, VariableRecordValue, descriptor.variable.GetGroup() * 4 + descriptor.listFlag);
    } else if (auto* external = dynamic_cast<ExternalRoutineField*>(field)) {
        binding = reinterpret_cast<uintptr_t>(&external->Binding().Record());
    }
    std::memcpy(record + VariableRecordBinding, &binding, sizeof binding);
    Put16(record, VariableRecordStatus, 1);
    objects.SeekIndex(saved);
}

} // namespace

void DescribeWindowField(uint8_t* record) {
    if (record == nullptr)
        return;
    // The operation shares its bytes with the count, which is set first.
    int32_t flags = Get32(record, VariableRecordValue);
    int16_t operation = Get16(record, VariableRecordOperation);
    std::memset(record + VariableRecordPositions, 0, 8);
    Put16(record, VariableRecordStatus, 0);
    Put16(record, VariableRecordType, -1);
    Put32(record, VariableRecordLength, -1);
    WindowInstance* instance = FindWindowInstance(RecordName(record));
    if (instance == nullptr)
        return;
    switch (operation) {
    case DescribeFieldOperation:
        DescribeInstanceField(*instance, record, flags);
        break;
    case CountObjectsOperation:
        Put32(record, VariableRecordLength, instance->WorkingCopy().ObjectCount());
        Put16(record, VariableRecordStatus, 1);
        break;
    default:
        break;
    }
}

// For "DATA(4F0A)" the digits run from offset 5 up to the ")" at offset 9 and give the bytes 0x4F
// and 0x0A. The number of bytes written is not returned, and the rest of the buffer stays as it
// was.
void DecodeHexData(const uint8_t* countedText, uint8_t* out) {
    if (countedText == nullptr || out == nullptr)
        return;
    std::string text(reinterpret_cast<const char*>(countedText + 1), countedText[0]);
    size_t start = text.find("DATA(");
    start = start == std::string::npos ? 4 : start + 5;
    // A ")" that is missing or stands before the digits is ignored, and the digits may then run to
    // the end of the text.
    size_t end = text.find(')');
    if (end == std::string::npos || end < start)
        end = text.size();
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    int32_t written = 0;
    // A pair needs both digits before the end, so an odd last digit is dropped.
    for (size_t at = start; at + 1 < end && written < ComponentHexDataSize; at += 2) {
        int high = digit(text[at]), low = digit(text[at + 1]);
        if (high < 0 || low < 0)
            break;
        out[written++] = static_cast<uint8_t>(high << 4 | low);
    }
}

int16_t DescribeField(ComponentFieldDescription* description) {
    if (description == nullptr)
        return 1;
    // Mode -1 is answered by setting the mode to 1, without any lookup; 0 and the other negative
    // modes are refused with 1.
    if (description->mode == -1) {
        description->mode = 1;
        return 0;
    }
    if (description->mode <= 0)
        return 1;
    ItemAddress context;
    bool calling = CurrentCallContext(context);
    HeldReference held;
    if (description->field != 0) {
        ResolveFieldNumber(description->field, held.reference, true);
        if (!IsSet(held.reference))
            return FieldNotResolved;
        WriteName(held.reference, &description->nameLength);
    } else {
        // Only the lookup by name insists on a running call for its context; a field number is
        // resolved without this check.
        if (!calling)
            return FieldNoCall;
        if (description->nameLength == 0)
            return FieldNameEmpty;
        String255 name;
        name.SetBytes(description->name, description->nameLength);
        if (ResolveVariableName(context, name, held.reference, 0, false) == 0 || !IsSet(held.reference))
            return FieldNotResolved;
        description->field = MakeReferenceNumber(held.reference, context);
    }
    int32_t code = 0, length = 0;
    uint8_t subtype = 0;
    // A variable without a type leaves these three members as the caller set them, and the answer
    // is still 0.
    if (TypeOf(held.reference, code, subtype, length)) {
        description->typeCode = static_cast<int16_t>(code);
        description->subtype = subtype;
        description->length = length;
    }
    return 0;
}

int16_t ConvertCharacters(uint8_t*, int32_t, int32_t) {
    return NoSqlSession;
}

int16_t RunHelp(const char* helpFile, uint32_t command, const void* data) {
    platform::HWND main = ProgramState().application.mainWindow();
    switch (command) {
    case platform::HELP_CONTEXT: {
        uint32_t contextNumber = 0;
        if (data != nullptr)
            std::memcpy(&contextNumber, data, sizeof contextNumber);
        platform::WinHelp(main, helpFile, command, contextNumber);
        return 0;
    }
    case platform::HELP_KEY:
    case platform::HELP_PARTIALKEY: {
        // One byte longer than the key and filled with zeros, so a key cut at 80 characters still
        // ends in a zero byte, which strncpy would not add.
        char key[HelpKeyLength + 1] = {};
        if (data != nullptr)
            std::strncpy(key, static_cast<const char*>(data), HelpKeyLength);
        platform::WinHelp(main, helpFile, command, reinterpret_cast<uintptr_t>(key));
        return 0;
    }
    default:
        // The same bits read as -1 in the signed return type.
        return static_cast<int16_t>(0xFFFF);
    }
}

} // namespace HostServices
