// The row's room for its binding to a data file slot.
//
// A row that is a record buffer is bound to a slot of a data file. The
// binding is the data engine's: it declares the whole of it (RecordBinding,
// data/records/record_binding.h) with the parts only it reads and changes
// (the row's place in the chains of buffers of its slot and file class, its
// file class and data file, the address it holds a lock at, the data file
// code's flags). The row keeps the binding in place, in room of its own (no
// allocation and no indirection on the record road), and knows of it only
// its head, RowBinding: the record state that the row's own operations read
// and set as they load, pack and clear the row (the slot and session they
// reach the data engine through, the record's address, number and file
// stamp, the lock mark, the index nodes to rebuild, the buffer kind and the
// national settings a row made over another takes with it). The data
// engine's binding begins with that head.
//
// The room is zero-filled when the row is made: the binding of a row that is
// no record buffer. Exchanging two rows' halves exchanges the rooms as they
// stand; what a copy of a row takes of the rest of the binding, and what a
// row gives up of it when its parts are released, the data engine does
// (RowServices().dataFiles: copyBinding, releaseBinding).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/memory/byte_order.h"

class DataFileSlot;
class FileSession;
struct IndexNode;

// The head of the binding: what the row's own operations read and set.
// The address is valid only while hasAddress is set; the index nodes hold
// the keys of the record as stored, one per index of the slot.
struct RowBinding {
    FileSession* session = nullptr;
    DataFileSlot* slot = nullptr;
    IndexNode* indexNodes = nullptr;
    const void* nationalSettings = nullptr;
    const uint8_t* orderingTable = nullptr;
    BlockAddress address;
    int32_t number = 0;
    int32_t fileStamp = 0;
    int32_t bufferKind = 0;
    uint8_t hasAddress = 0;
    uint8_t locked = 0; // the record is locked for this buffer
};

class RowBindingRoom {
public:
    // Room for the data engine's binding, which checks that it fits.
    static constexpr size_t Size = 128;
    static constexpr size_t Alignment = 8;

    RowBinding& Head() { return *reinterpret_cast<RowBinding*>(m_bytes); }
    const RowBinding& Head() const { return *reinterpret_cast<const RowBinding*>(m_bytes); }
    void* Bytes() { return m_bytes; }
    const void* Bytes() const { return m_bytes; }

private:
    alignas(Alignment) unsigned char m_bytes[Size] = {};
};
