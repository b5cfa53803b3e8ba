#include "core/memory/memory_block.h"

#include <cstring>
#include <new>

#include "core/memory/allocation.h"
#include "core/memory/byte_primitives.h"
#include "core/memory/counted_string.h"
#include "platform/base/code_pages.h"

using namespace platform;

namespace {
// A block keeps its memory unless it is more than this many bytes too large.
constexpr int32_t ShrinkSlack = 256;
// Bytes allocated beyond the capacity for a terminating 0.
constexpr int32_t TailSlack = 4;

// Rows and lists make and free small blocks all the time, and a handle
// costs far more to make and free than its bytes. So a small block freed
// whole (header and locked handle) is kept for the next block of exactly
// its capacity, which then stands as a block made anew does: the same
// capacity and handle size, locked once, not discardable, zero-filled when
// asked. When every place is taken, the block freed takes the place of the
// next to give up, in the order of places, so that sizes no longer asked for
// leave. It needs no destructor, so a block freed while the program ends
// still finds it; what it holds then is given back with the process.
struct SpareSmallBlocks {
    static constexpr int Limit = 64;
    static constexpr int32_t LargestCapacity = 512;
    MemoryBlockHeader* headers[Limit];
    int count;
    int nextGivenUp;
};

SpareSmallBlocks& SpareBlocks() {
    static SpareSmallBlocks spare = {};
    return spare;
}

// The headers whose handle may not stand as the one a new block of their
// capacity gets (capacity + 4 bytes, locked once by the block, not
// discardable): attached handles, which may be larger or locked by their
// giver too, and blocks once unpinned, which may be pinned twice. Nothing
// else reaches a block's handle while the block holds it, so every other
// header's handle stands so. When more are held than the list has room
// for, every header is asked of the handle table from then on.
struct IrregularBlocks {
    static constexpr int Limit = 16;
    MemoryBlockHeader* headers[Limit];
    int count;
    bool overflowed;
};

IrregularBlocks& Irregular() {
    static IrregularBlocks irregular = {};
    return irregular;
}

void MarkIrregular(MemoryBlockHeader* header) {
    IrregularBlocks& irregular = Irregular();
    for (int n = 0; n < irregular.count; ++n)
        if (irregular.headers[n] == header)
            return;
    if (irregular.count < IrregularBlocks::Limit)
        irregular.headers[irregular.count++] = header;
    else
        irregular.overflowed = true;
}

// Whether the header's handle stands as a new block's does; the header is
// forgotten as irregular, since it is being given up.
bool GiveUpStandsAsNew(MemoryBlockHeader* header) {
    IrregularBlocks& irregular = Irregular();
    bool listed = false;
    for (int n = 0; n < irregular.count; ++n)
        if (irregular.headers[n] == header) {
            irregular.headers[n] = irregular.headers[--irregular.count];
            listed = true;
            break;
        }
    if (listed)
        return false;
    if (!irregular.overflowed)
        return true;
    return GlobalSize(header->handle) == static_cast<size_t>(header->capacity) + TailSlack &&
           GlobalFlags(header->handle) == 1;
}

// Keeps a header that is being freed when its handle stands as the one a
// new block of its capacity gets; false for any other.
bool KeepSpare(MemoryBlockHeader* header) {
    if (!GiveUpStandsAsNew(header) || header->data == nullptr || header->capacity < 1 ||
        header->capacity > SpareSmallBlocks::LargestCapacity)
        return false;
    SpareSmallBlocks& spare = SpareBlocks();
    if (spare.count < SpareSmallBlocks::Limit) {
        spare.headers[spare.count++] = header;
        return true;
    }
    MemoryBlockHeader*& place = spare.headers[spare.nextGivenUp];
    spare.nextGivenUp = (spare.nextGivenUp + 1) % SpareSmallBlocks::Limit;
    GlobalUnlock(place->handle);
    GlobalFree(place->handle);
    Release(place);
    place = header;
    return true;
}

// A kept header of exactly that capacity, standing as a new block's does
// (length 0, zero-filled with its slack when asked), or null.
MemoryBlockHeader* TakeSpare(int32_t capacity, bool zeroed) {
    SpareSmallBlocks& spare = SpareBlocks();
    for (int n = spare.count; n-- > 0;) {
        MemoryBlockHeader* header = spare.headers[n];
        if (header->capacity != capacity)
            continue;
        spare.headers[n] = spare.headers[--spare.count];
        header->length = 0;
        if (zeroed)
            std::memset(header->data, 0, static_cast<size_t>(capacity) + TailSlack);
        return header;
    }
    return nullptr;
}
} // namespace

MemoryBlock& MemoryBlock::operator=(MemoryBlock&& other) noexcept {
    if (this != &other) {
        Resize(0);
        m_header = other.m_header;
        other.m_header = nullptr;
    }
    return *this;
}

void MemoryBlock::Free() {
    if (m_header == nullptr)
        return;
    MemoryBlockHeader* header = m_header;
    m_header = nullptr;
    if (header->handle != nullptr) {
        if (KeepSpare(header))
            return;
        GlobalUnlock(header->handle);
        GlobalFree(header->handle);
    } else {
        GiveUpStandsAsNew(header);
    }
    Release(header);
}

bool MemoryBlock::Reallocate(int32_t size, bool zeroed) {
    MemoryBlockHeader& header = *m_header;
    if (header.handle != nullptr)
        GlobalUnlock(header.handle);
    uint32_t flags = GMEM_MOVEABLE | (zeroed ? GMEM_ZEROINIT : 0);
    bool done = false;
    for (int attempt = 0; attempt < 2 && !done; ++attempt) {
        if (header.handle != nullptr) {
            HGLOBAL resized = GlobalReAlloc(header.handle, static_cast<size_t>(size) + TailSlack, flags);
            if (resized != nullptr) {
                header.handle = resized;
                done = true;
            }
        } else {
            header.capacity = 0;
            header.length = 0;
            header.data = nullptr;
            HGLOBAL allocated = GlobalAlloc(flags, static_cast<size_t>(size) + TailSlack);
            if (allocated != nullptr) {
                header.handle = allocated;
                done = true;
            }
        }
    }
    if (done)
        header.capacity = size;
    header.data = header.handle == nullptr ? nullptr : static_cast<uint8_t*>(GlobalLock(header.handle));
    return done;
}

bool MemoryBlock::ResizeWith(int32_t size, bool zeroed) {
    if (size < 1) {
        Free();
        return true;
    }
    if (m_header == nullptr) {
        m_header = size <= SpareSmallBlocks::LargestCapacity ? TakeSpare(size, zeroed) : nullptr;
        if (m_header != nullptr)
            return true;
        m_header = static_cast<MemoryBlockHeader*>(Allocate(sizeof(MemoryBlockHeader)));
        if (m_header == nullptr)
            return false;
    }
    if (m_header->handle != nullptr && m_header->capacity >= size && m_header->capacity - size <= ShrinkSlack)
        return true;
    return Reallocate(size, zeroed);
}

bool MemoryBlock::Resize(int32_t size) {
    return ResizeWith(size, false);
}

bool MemoryBlock::ResizeZeroed(int32_t size) {
    return ResizeWith(size, true);
}

bool MemoryBlock::CopyFrom(const MemoryBlock& source) {
    if (&source == this)
        return true;
    Free();
    if (!source.HasMemory() || source.Capacity() <= 0)
        return true;
    if (!Resize(source.Capacity()))
        return false;
    MoveBytes(source.Data(), Data(), source.Capacity());
    SetLength(source.Length());
    return true;
}

void MemoryBlock::TrimBlanks(bool leading, bool trailing) {
    if (!HasMemory())
        return;
    int32_t length = m_header->length;
    uint8_t* data = m_header->data;
    if (leading) {
        int32_t blanks = ScanBytes(0, length, ' ', data);
        if (blanks > 0) {
            MoveBytes(data + blanks, data, length - blanks);
            length -= blanks;
        }
    }
    if (trailing)
        while (length > 0 && data[length - 1] == ' ')
            --length;
    m_header->length = length;
}

bool MemoryBlock::ToCountedString(CountedString& out) {
    if (!IsPresent()) {
        out.SetLength(0);
        return true;
    }
    int32_t length = Length();
    out.SetBytes(Data(), length < out.Capacity() ? length : out.Capacity());
    return length <= out.Capacity();
}

bool MemoryBlock::Attach(HGLOBAL handle, int32_t length) {
    Free();
    if (handle == nullptr || (GlobalFlags(handle) & (GMEM_DISCARDED | GMEM_INVALID_HANDLE)) != 0)
        return false;
    m_header = static_cast<MemoryBlockHeader*>(Allocate(sizeof(MemoryBlockHeader)));
    if (m_header == nullptr)
        return false;
    size_t realSize = GlobalSize(handle);
    if (length < 0)
        length = 0;
    if (static_cast<size_t>(length) > realSize)
        length = static_cast<int32_t>(realSize);
    m_header->handle = handle;
    m_header->capacity = length;
    m_header->length = length;
    m_header->data = static_cast<uint8_t*>(GlobalLock(handle));
    MarkIrregular(m_header);
    return true;
}

HGLOBAL MemoryBlock::DetachHandle() {
    if (m_header == nullptr)
        return nullptr;
    HGLOBAL handle = m_header->handle;
    if (handle != nullptr)
        GlobalUnlock(handle);
    GiveUpStandsAsNew(m_header);
    Release(m_header);
    m_header = nullptr;
    return handle;
}

void MemoryBlock::Unpin() {
    if (!HasMemory())
        return;
    GlobalUnlock(m_header->handle);
    m_header->data = nullptr;
    MarkIrregular(m_header);
    GlobalReAlloc(m_header->handle, 0, GMEM_MODIFY | GMEM_DISCARDABLE);
}

uint8_t* MemoryBlock::Pin() {
    if (!HasMemory())
        return nullptr;
    GlobalReAlloc(m_header->handle, 0, GMEM_MODIFY | GMEM_MOVEABLE);
    m_header->data = static_cast<uint8_t*>(GlobalLock(m_header->handle));
    return m_header->data;
}

bool MemoryBlock::IsPresent() {
    if (!HasMemory())
        return false;
    if ((GlobalFlags(m_header->handle) & GMEM_DISCARDED) != 0) {
        Free();
        return false;
    }
    return true;
}

void MemoryBlock::OemToAnsi() {
    if (!HasMemory() || Length() <= 0 || Data() == nullptr)
        return;
    uint8_t* data = Data();
    int32_t length = Length();
    // The text ends at its first 0 byte or at the bytes in use; the 0 byte
    // goes into the slack after them only where the memory has room, since a
    // block shrunk below its length keeps that length.
    if (static_cast<size_t>(length) < GlobalSize(m_header->handle))
        data[length] = 0;
    int32_t end = 0;
    while (end < length && data[end] != 0)
        ++end;
    OemToCharBuff(data, static_cast<uint32_t>(end));
}

void DoNothing(MemoryBlock&) {}

void* ResizeGlobalPointer(void* lockedPointer, int32_t size) {
    HGLOBAL handle = GlobalHandle(lockedPointer);
    if (handle == nullptr || size < 0)
        return nullptr;
    GlobalUnlock(handle);
    HGLOBAL resized = GlobalReAlloc(handle, static_cast<size_t>(size), GMEM_ZEROINIT);
    // On failure the old memory is locked again and stays as it was.
    void* address = GlobalLock(resized != nullptr ? resized : handle);
    return resized != nullptr ? address : nullptr;
}
