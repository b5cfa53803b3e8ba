#include "core/values/value_cell.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/memory/allocation.h"
#include "core/memory/byte_primitives.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/values/container_stand_ins.h"
#include "core/values/date_format.h"
#include "core/values/value_containers.h"
#include "core/values/value_types.h"

namespace {

// Blocks made for a value have room for this many bytes more.
constexpr int32_t BlockSlack = 20;
constexpr int32_t HeapTextCapacity = 255;

uint8_t SubtypeOr(uint8_t subtype, uint8_t fallback) {
    return subtype == SubtypeNotGiven ? fallback : subtype;
}

// Byte length of an inline value of the type.
int32_t InlineLength(int32_t type) {
    switch (type) {
    case TypeBoolean:
        return 2;
    case TypeDateTime:
        return 12;
    case TypeNumber:
        return 8;
    case TypeInteger:
    case TypeConstant:
        return 4;
    default:
        return 0;
    }
}

CountedString* NewHeapText() {
    void* memory = Allocate(sizeof(String255));
    if (memory == nullptr) {
        FatalOutOfMemory();
        return nullptr;
    }
    return new (memory) String255();
}

void FreeHeapText(void* text) {
    Release(text);
} // a counted string needs no destructor

MemoryBlock* NewBlock(int32_t size) {
    MemoryBlock* block = new (std::nothrow) MemoryBlock();
    if (block == nullptr || (size > 0 && !block->Resize(size))) {
        delete block;
        FatalOutOfMemory();
        return nullptr;
    }
    return block;
}

bool Overlaps(const void* bytes, int32_t length, const void* start, int32_t size) {
    auto b = reinterpret_cast<uintptr_t>(bytes);
    auto s = reinterpret_cast<uintptr_t>(start);
    return start != nullptr && b < s + static_cast<uintptr_t>(size) && s < b + static_cast<uintptr_t>(length);
}

} // namespace

// ---------------------------------------------------------------------------
// Life cycle

void FullValueCell::InitFull() {
    Release();
    m_type = TypeEmpty;
    m_subtype = SubtypeNotGiven;
    m_kind = KindEmpty;
    m_owns = 0;
    m_payload = {};
    m_textValid = 0;
    m_hasDateFormat = 0;
    m_text.Init(255);
    m_dateFormat.Init(80);
    SetFullFlag();
}

void FullValueCell::SetOwnDateFormat(const CountedString& format) {
    m_dateFormat.Copy(format);
    ConvertDateFormatWords(m_dateFormat, false);
    m_hasDateFormat = 1;
    m_textValid = 0;
}

void ValueCell::InitCompact() {
    m_type = TypeEmpty;
    m_subtype = SubtypeNotGiven;
    m_kind = KindEmpty;
    m_full = 0;
    m_owns = 0;
    m_payload = {};
}

void ValueCell::SetEmpty() {
    if (m_type == TypeUntouchable)
        return;
    ReleaseStorage();
    m_type = TypeEmpty;
    m_subtype = SubtypeNotGiven;
    m_kind = KindEmpty;
    m_payload = {};
    ClearTextFlags();
}

void ValueCell::ReleaseOwnedStorage() {
    void* pointer = m_payload.ref.pointer;
    if (m_owns && pointer != nullptr) {
        ValueContainerOperations& ops = ValueContainers();
        switch (m_kind) {
        case KindBlock:
            delete static_cast<MemoryBlock*>(pointer);
            break;
        case KindHeapText:
            FreeHeapText(pointer);
            break;
        case KindReference:
            ops.references.destroy(pointer);
            break;
        case KindList:
            ops.lists.destroy(pointer);
            break;
        case KindDefinition:
            ops.definitions.destroy(pointer);
            break;
        case KindRow:
            ops.rows.destroy(pointer);
            break;
        case KindObject:
            ops.objects.destroy(pointer);
            break;
        default:
            break;
        }
    }
    m_owns = 0;
    m_kind = KindEmpty;
    m_payload = {};
}

void ValueCell::SetNullOfType(int32_t type, uint8_t subtype) {
    SetEmptyOfType(type, subtype);
    m_kind = KindNull;
}

void ValueCell::SetEmptyOrNull(int32_t type, uint8_t subtype, int32_t flags) {
    if (flags & EmptyOrNullMakesNull)
        SetNullOfType(type, subtype);
    else
        SetEmptyOfType(type, subtype);
}

bool ValueCell::IsEmpty() const {
    const ValueContainerOperations& ops = ValueContainers();
    void* pointer = m_payload.ref.pointer;
    switch (m_kind) {
    case KindEmpty:
    case KindNull:
        return true;
    case KindInline:
        switch (m_type) {
        case TypeBoolean:
        case TypeNumber:
        case TypeInteger:
        case TypeInteger2:
            return false;
        case TypeDateTime:
            return m_payload.date.IsEmpty();
        case TypeReferenceToken:
            return m_payload.bytes[0] == 0 && m_payload.bytes[1] == 0;
        case TypeConstant:
            return m_payload.integer == 0;
        default:
            return true;
        }
    case KindInlineText:
        return Full() == nullptr || Full()->m_text.Length() == 0;
    case KindHeapText:
        return pointer == nullptr || static_cast<CountedString*>(pointer)->Length() == 0;
    case KindRowColumn:
    case KindRowColumnAlternate:
    case KindBlock:
        return DataLength() == 0;
    case KindReference:
        return pointer == nullptr || ops.references.isUnset(pointer);
    case KindList:
        return pointer == nullptr;
    case KindDefinition:
        return pointer == nullptr || ops.definitions.isEmpty(pointer);
    case KindRow:
        return pointer == nullptr || ops.rows.isEmpty(pointer);
    case KindObject:
        return pointer == nullptr || ops.objects.isEmpty(pointer);
    default:
        return true;
    }
}

// ---------------------------------------------------------------------------
// Bytes

void ValueCell::SetData(int32_t type, const void* bytes, int32_t length, uint8_t subtype) {
    if (length < 0)
        length = 0;
    // Bytes taken from this cell's own storage are copied first: the storage
    // may be freed or overwritten below.
    std::vector<uint8_t> copy;
    if (bytes != nullptr && length > 0) {
        const uint8_t* current = nullptr;
        int32_t currentLength = 0;
        if (m_kind == KindBlock || m_kind == KindHeapText || m_kind == KindInlineText)
            GetBytes(current, currentLength);
        if (m_kind == KindBlock && m_payload.ref.pointer != nullptr)
            currentLength = static_cast<MemoryBlock*>(m_payload.ref.pointer)->Capacity();
        if (Overlaps(bytes, length, current, currentLength + 2)) {
            copy.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
            bytes = copy.data();
        }
    }
    m_type = type;
    m_subtype = SubtypeOr(subtype, 0);
    if (FullValueCell* full = Full(); full != nullptr && length <= 255) {
        if (m_kind >= KindBlock)
            ReleaseStorage();
        m_payload = {};
        full->m_text.SetLength(length);
        if (bytes != nullptr)
            MoveBytes(bytes, full->m_text.Text(), length);
        m_kind = KindInlineText;
        full->m_hasDateFormat = 0;
        full->m_textValid = type == TypeCharacter ? 1 : 0;
        return;
    }
    if (m_kind == KindBlock && m_owns) {
        auto* block = static_cast<MemoryBlock*>(m_payload.ref.pointer);
        if (block == nullptr) {
            block = NewBlock(length + BlockSlack);
            if (block == nullptr)
                return;
            m_payload.ref.pointer = block;
        } else if (!block->HasMemory() || block->Capacity() < length) {
            if (!block->Resize(length + BlockSlack)) {
                FatalOutOfMemory();
                return;
            }
        }
        if (bytes != nullptr)
            MoveBytes(bytes, block->Data(), length);
        block->SetLength(length);
        ClearTextFlags();
        return;
    }
    if (m_kind == KindHeapText && m_owns && m_payload.ref.pointer != nullptr && length < HeapTextCapacity) {
        auto* text = static_cast<CountedString*>(m_payload.ref.pointer);
        text->SetLength(length);
        if (bytes != nullptr)
            MoveBytes(bytes, text->Text(), length);
        ClearTextFlags();
        return;
    }
    // The new storage is made before the old is released, so a text that
    // outgrows its heap text always lands in a new one.
    void* storage = nullptr;
    int32_t kind = KindEmpty;
    if (length > 255) {
        MemoryBlock* block = NewBlock(length + BlockSlack);
        if (block == nullptr)
            return;
        if (bytes != nullptr)
            MoveBytes(bytes, block->Data(), length);
        block->SetLength(length);
        storage = block;
        kind = KindBlock;
    } else if (length > 0) {
        CountedString* text = NewHeapText();
        if (text == nullptr)
            return;
        text->SetLength(length);
        if (bytes != nullptr)
            MoveBytes(bytes, text->Text(), length);
        storage = text;
        kind = KindHeapText;
    }
    ReleaseStorage();
    ClearTextFlags();
    m_payload = {};
    m_kind = kind;
    m_payload.ref.pointer = storage;
    m_owns = storage != nullptr ? 1 : 0;
}

void ValueCell::StoreAsHeapText(const uint8_t* bytes, int32_t length) {
    String255 copy;
    copy.SetBytes(bytes, length);
    CountedString* text = NewHeapText();
    if (text == nullptr)
        return;
    text->Copy(copy);
    ReleaseStorage();
    ClearTextFlags();
    m_kind = KindHeapText;
    m_payload = {};
    m_payload.ref.pointer = text;
    m_owns = 1;
}

void ValueCell::AdoptBlock(int32_t type, MemoryBlock* block, bool owns, uint8_t subtype) {
    m_type = type;
    m_subtype = SubtypeOr(subtype, 0);
    ClearTextFlags();
    if (m_kind == KindBlock && m_payload.ref.pointer == block && block != nullptr) {
        m_owns = owns ? 1 : 0;
        return;
    }
    ReleaseStorage();
    m_kind = KindBlock;
    m_payload.ref.pointer = block;
    m_owns = owns ? 1 : 0;
}

void ValueCell::SetBorrowedText(CountedString* text, uint8_t subtype) {
    ReleaseStorage();
    ClearTextFlags();
    m_type = TypeCharacter;
    m_subtype = SubtypeOr(subtype, 0);
    m_kind = KindHeapText;
    m_payload.ref.pointer = text;
    m_owns = 0;
}

void ValueCell::SetTextLength(int32_t length) {
    if (m_type != TypeCharacter)
        return;
    if (length < 0)
        length = 0;
    switch (m_kind) {
    case KindInlineText:
        Full()->m_text.SetLength(length);
        break;
    case KindRowColumn:
    case KindRowColumnAlternate: {
        const uint8_t* bytes = nullptr;
        int32_t available = 0;
        GetBytes(bytes, available);
        SetData(m_type, bytes, length < available ? length : available, m_subtype);
        break;
    }
    case KindBlock:
        if (auto* block = static_cast<MemoryBlock*>(m_payload.ref.pointer)) {
            block->SetLength(length < block->Capacity() ? length : block->Capacity());
            ClearTextValid();
        }
        break;
    case KindHeapText:
        if (auto* text = static_cast<CountedString*>(m_payload.ref.pointer)) {
            text->SetLength(length);
            ClearTextValid();
        }
        break;
    default:
        break;
    }
}

int32_t ValueCell::DataLength() const {
    const ValueContainerOperations& ops = ValueContainers();
    void* pointer = m_payload.ref.pointer;
    switch (m_kind) {
    case KindInline:
        return InlineLength(m_type);
    case KindInlineText:
        return Full()->m_text.Length();
    case KindRowColumn:
    case KindRowColumnAlternate: {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        if (pointer == nullptr ||
            !ops.rowColumns.columnBytes(pointer, m_payload.ref.column, m_kind == KindRowColumnAlternate,
                                        &bytes, &length))
            return 0;
        return length;
    }
    case KindBlock:
        return pointer == nullptr ? 0 : static_cast<MemoryBlock*>(pointer)->Length();
    case KindHeapText:
        return pointer == nullptr ? 0 : static_cast<CountedString*>(pointer)->Length();
    case KindList:
        return pointer != nullptr ? std::max(ops.lists.storedSize(pointer), 0) : 0;
    case KindDefinition:
        return pointer != nullptr ? std::max(ops.definitions.storedSize(pointer), 0) : 0;
    case KindRow:
        return pointer != nullptr ? std::max(ops.rows.storedSize(pointer), 0) : 0;
    case KindObject:
        return pointer != nullptr
                   ? std::max(ops.objects.writeTokens(pointer, nullptr, 0, ObjectTokenLimit), 0)
                   : 0;
    default:
        return 0;
    }
}

void ValueCell::GetBytes(const uint8_t*& bytes, int32_t& length) {
    ValueContainerOperations& ops = ValueContainers();
    void* pointer = m_payload.ref.pointer;
    bytes = nullptr;
    length = 0;
    switch (m_kind) {
    case KindInline:
        bytes = m_payload.bytes;
        length = DataLength();
        return;
    case KindInlineText:
        bytes = Full()->m_text.Text();
        length = Full()->m_text.Length();
        return;
    case KindRowColumn:
    case KindRowColumnAlternate:
        if (pointer == nullptr ||
            !ops.rowColumns.columnBytes(pointer, m_payload.ref.column, m_kind == KindRowColumnAlternate,
                                        &bytes, &length) ||
            length <= 0) {
            bytes = nullptr;
            length = 0;
        }
        return;
    case KindBlock:
        if (pointer != nullptr) {
            bytes = static_cast<MemoryBlock*>(pointer)->Data();
            length = static_cast<MemoryBlock*>(pointer)->Length();
        }
        return;
    case KindHeapText:
        if (pointer != nullptr) {
            bytes = static_cast<CountedString*>(pointer)->Text();
            length = static_cast<CountedString*>(pointer)->Length();
        }
        return;
    case KindReference:
        bytes = m_payload.bytes;
        return;
    case KindList:
    case KindDefinition: {
        ContainerOperations& container = m_kind == KindList ? ops.lists : ops.definitions;
        if (pointer == nullptr)
            return;
        MemoryBlock* block = NewBlock(0);
        if (block == nullptr)
            return;
        if (!container.writeStored(pointer, *block)) {
            delete block;
            return;
        }
        int32_t type = m_type;
        uint8_t subtype = m_subtype;
        AdoptBlock(type, block, true, subtype);
        bytes = block->Data();
        length = block->Length();
        return;
    }
    case KindRow:
        if (pointer != nullptr && !ops.rows.packedBytes(pointer, &bytes, &length)) {
            bytes = nullptr;
            length = 0;
        }
        return;
    case KindObject: {
        if (pointer == nullptr)
            return;
        std::vector<uint8_t> tokens(80);
        int32_t size = ops.objects.writeTokens(pointer, tokens.data(), 80, ObjectTokenLimit);
        if (size == NoStoredForm)
            return;
        if (size > 80) {
            tokens.resize(static_cast<size_t>(size));
            size = ops.objects.writeTokens(pointer, tokens.data(), size, ObjectTokenLimit);
        }
        if (size < 0)
            size = 0;
        SetData(m_type, tokens.data(), size, m_subtype);
        GetBytes(bytes, length);
        return;
    }
    default:
        return;
    }
}

MemoryBlock* ValueCell::TakeBlock(bool detach) {
    if (m_kind != KindBlock || m_payload.ref.pointer == nullptr) {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        GetBytes(bytes, length);
        MemoryBlock* block = NewBlock(length + 4);
        if (block == nullptr)
            return nullptr;
        if (length > 0)
            MoveBytes(bytes, block->Data(), length);
        block->SetLength(length);
        ReleaseStorage();
        m_kind = KindBlock;
        m_payload.ref.pointer = block;
        m_owns = 1;
    }
    auto* block = static_cast<MemoryBlock*>(m_payload.ref.pointer);
    if (!detach)
        return block;
    if (m_owns) {
        m_owns = 0;
        return block;
    }
    // A borrowed block is copied: the bytes in use, with the slack of a
    // block made for bytes (what lies beyond them is no part of the value).
    if (!block->HasMemory() || block->Capacity() <= 0)
        return NewBlock(0);
    const int32_t length = std::clamp(block->Length(), 0, block->Capacity());
    MemoryBlock* copy = NewBlock(length + 4);
    if (copy == nullptr)
        return nullptr;
    if (length > 0)
        MoveBytes(block->Data(), copy->Data(), length);
    copy->SetLength(length);
    return copy;
}

MemoryBlock* ValueCell::TakeBinaryBlock(bool detach) {
    if (m_kind != KindBlock || m_payload.ref.pointer == nullptr) {
        TakeBlock(false);
        m_type = TypeBinary;
        m_subtype = 0;
    }
    return TakeBlock(detach);
}

void ValueCell::UnpackNumber() {
    int32_t size = InlineLength(m_type);
    if (size == 0 || m_kind == KindInline)
        return;
    uint8_t value[16] = {};
    if (m_kind == KindBlock && m_payload.ref.pointer != nullptr) {
        auto* block = static_cast<MemoryBlock*>(m_payload.ref.pointer);
        int32_t available = block->Length() < size ? block->Length() : size;
        if (available > 0)
            MoveBytes(block->Data(), value, available);
    }
    ReleaseStorage();
    std::memcpy(m_payload.bytes, value, sizeof(m_payload.bytes));
    m_kind = KindInline;
}

// ---------------------------------------------------------------------------
// Typed setters

void ValueCell::SetBoolean(int16_t value, uint8_t subtype) {
    SetInline(TypeBoolean, SubtypeOr(subtype, 0));
    m_payload.boolean = value;
}

void ValueCell::SetDateTime(const DateTime& value, uint8_t subtype) {
    DateTime copy = value;
    SetInline(TypeDateTime, SubtypeOr(subtype, SubtypeDefaultDate));
    m_payload.date = copy;
}

void ValueCell::SetConstant(int16_t number) {
    SetInline(TypeConstant, 0);
    m_payload.integer = number;
}

void ValueCell::SetReferenceToken(uint8_t group, uint8_t field) {
    SetInline(TypeReferenceToken, 0);
    m_payload.bytes[0] = group;
    m_payload.bytes[1] = field;
}

void ValueCell::SetColumnReference(int32_t type, uint8_t subtype, void* row, int16_t column, bool alternate) {
    ReleaseStorage();
    m_type = type;
    m_subtype = SubtypeOr(subtype, DefaultSubtype(type));
    m_kind = alternate ? KindRowColumnAlternate : KindRowColumn;
    m_payload = {};
    m_payload.ref.pointer = row;
    m_payload.ref.column = column;
}

void ValueCell::TakeContainer(int32_t type, int32_t kind, void* pointer, bool owns) {
    if (pointer != nullptr && m_kind == kind && m_payload.ref.pointer == pointer) {
        m_owns = owns ? 1 : 0;
        return;
    }
    ReleaseStorage();
    ClearTextFlags();
    m_type = type;
    m_subtype = 0;
    m_payload = {};
    if (pointer == nullptr) {
        m_kind = KindEmpty;
        return;
    }
    m_kind = kind;
    m_payload.ref.pointer = pointer;
    m_owns = owns ? 1 : 0;
}

void ValueCell::SetList(void* list, bool owns) {
    TakeContainer(TypeList, KindList, list, owns);
}
void ValueCell::SetDefinition(void* definition, bool owns) {
    TakeContainer(TypeDefinition, KindDefinition, definition, owns);
}
void ValueCell::SetRow(void* row, bool owns) {
    TakeContainer(TypeRow, KindRow, row, owns);
}
void ValueCell::SetObject(void* object, bool owns) {
    TakeContainer(TypeObject, KindObject, object, owns);
}
void ValueCell::SetReference(void* reference, bool owns) {
    TakeContainer(TypeVariableReference, KindReference, reference, owns);
}

// ---------------------------------------------------------------------------
// Copying

bool ValueCell::SamePayload(const ValueCell& other) const {
    if (m_kind != other.m_kind || m_kind < KindRowColumn)
        return false;
    if (m_payload.ref.pointer != other.m_payload.ref.pointer)
        return false;
    return m_kind > KindRowColumnAlternate || m_payload.ref.column == other.m_payload.ref.column;
}

void ValueCell::AssignShared(ValueCell& source) {
    if (&source == this || SamePayload(source))
        return;
    ReleaseStorage();
    CopyCompactPart(source);
    FullValueCell* full = Full();
    const FullValueCell* sourceFull = source.Full();
    if (full != nullptr) {
        if (sourceFull != nullptr) {
            full->m_text.Copy(sourceFull->m_text);
            full->m_textValid = sourceFull->m_textValid;
            full->m_hasDateFormat = sourceFull->m_hasDateFormat;
            full->m_dateFormat.Copy(sourceFull->m_dateFormat);
        } else {
            full->m_textValid = 0;
            full->m_hasDateFormat = 0;
        }
    }
    if (m_kind > KindInline)
        m_owns = 0;
    if (full == nullptr && m_kind == KindInlineText) {
        m_kind = KindEmpty;
        m_payload = {};
        SetData(m_type, sourceFull->m_text.Text(), sourceFull->m_text.Length(), m_subtype);
    }
}

void ValueCell::AssignOther(ValueCell& source) {
    if (&source == this)
        return;
    FullValueCell* full = Full();
    const FullValueCell* sourceFull = source.Full();
    int32_t kind = source.m_kind;
    if (kind <= KindInline) {
        ReleaseStorage();
        CopyCompactPart(source);
        m_owns = 0;
        if (full != nullptr) {
            full->m_textValid = 0;
            full->m_hasDateFormat = 0;
            if (sourceFull != nullptr && sourceFull->m_textValid) {
                full->m_text.Copy(sourceFull->m_text);
                full->m_textValid = 1;
            }
            if (sourceFull != nullptr && sourceFull->m_hasDateFormat) {
                full->m_dateFormat.Copy(sourceFull->m_dateFormat);
                full->m_hasDateFormat = 1;
            }
        }
        return;
    }
    if (kind <= KindRowColumnAlternate) {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        source.GetBytes(bytes, length);
        SetData(source.m_type, bytes, length, source.m_subtype);
        return;
    }
    if (SamePayload(source)) {
        if (m_owns)
            return;
        if (source.m_owns) {
            source.m_owns = 0;
            m_owns = 1;
        } else {
            MakeIndependent();
        }
        return;
    }
    ReleaseStorage();
    CopyCompactPart(source);
    if (full != nullptr) {
        if (sourceFull != nullptr) {
            full->m_text.Copy(sourceFull->m_text);
            full->m_textValid = sourceFull->m_textValid;
            full->m_hasDateFormat = sourceFull->m_hasDateFormat;
            full->m_dateFormat.Copy(sourceFull->m_dateFormat);
        } else {
            full->m_textValid = 0;
            full->m_hasDateFormat = 0;
        }
    }
    if (source.m_owns) {
        source.m_owns = 0;
        m_owns = 1;
    } else {
        m_owns = 0;
        MakeIndependent();
    }
}

void ValueCell::MakeIndependent() {
    ValueContainerOperations& ops = ValueContainers();
    void* pointer = m_payload.ref.pointer;
    if (m_kind == KindRowColumn || m_kind == KindRowColumnAlternate) {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        GetBytes(bytes, length);
        std::vector<uint8_t> copy(bytes, bytes + length);
        m_kind = KindEmpty;
        m_payload = {};
        SetData(m_type, copy.data(), length, m_subtype);
        return;
    }
    if (m_kind < KindBlock || m_owns)
        return;
    if (pointer == nullptr) {
        m_owns = 1;
        return;
    }
    void* copy = nullptr;
    int16_t error = 0;
    switch (m_kind) {
    case KindBlock: {
        MemoryBlock* block = NewBlock(0);
        if (block == nullptr)
            return;
        if (!block->CopyFrom(*static_cast<MemoryBlock*>(pointer))) {
            delete block;
            FatalOutOfMemory();
            return;
        }
        copy = block;
        break;
    }
    case KindHeapText: {
        CountedString* text = NewHeapText();
        if (text == nullptr)
            return;
        text->Copy(*static_cast<CountedString*>(pointer));
        copy = text;
        break;
    }
    case KindReference:
        copy = ops.references.copy(pointer, &error);
        if (PartAbsent(copy, error))
            return;
        copy = CheckedContainer(copy, error);
        break;
    case KindList:
    case KindDefinition:
    case KindRow: {
        ContainerOperations& container =
            m_kind == KindList ? ops.lists : (m_kind == KindDefinition ? ops.definitions : ops.rows);
        copy = container.copy(pointer, &error);
        if (PartAbsent(copy, error))
            return;
        copy = CheckedContainer(copy, error);
        break;
    }
    case KindObject:
        copy = ops.objects.clone(pointer, &error);
        if (PartAbsent(copy, error))
            return;
        copy = CheckedContainer(copy, error);
        break;
    default:
        return;
    }
    if (copy == nullptr)
        return;
    m_payload.ref.pointer = copy;
    m_owns = 1;
}

// ---------------------------------------------------------------------------
// Text cache of full cells

void ValueCell::ClearTextCache() {
    ClearTextFlags();
}

void ValueCell::ClearTextValid() {
    if (FullValueCell* full = Full())
        full->m_textValid = 0;
}

void ValueCell::SetCachedText(const CountedString& text) {
    FullValueCell* full = Full();
    if (full == nullptr)
        return;
    String255 copy;
    copy.Copy(text);
    if (m_type == TypeCharacter) {
        ReleaseStorage();
        m_kind = KindInlineText;
    }
    full->m_text.Copy(copy);
    full->m_textValid = 1;
}
