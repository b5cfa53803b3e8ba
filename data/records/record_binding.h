// The record binding: what ties a record buffer to the data engine.
//
// A record buffer is a row bound to a slot (data/records/record_buffer.h).
// The binding begins with the head the row's own operations read and set
// (RowBinding, core/rows/row_binding.h: slot, session, the record's address,
// number and file stamp, the lock mark, the index nodes, the buffer kind and
// national settings) and goes on with what only the data engine reads and
// changes: the row's file class and data file, its place in the chains of
// buffers of its slot (nextInSlot, previousInSlot) and of its file class,
// the address it holds its lock at, and the data file code's flags. The row
// keeps the whole binding in place in its room (RowBindingRoom); the data
// engine reads it through ListObject::Record() and changes it through
// RecordBuffer.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/rows/row_binding.h"

class FileClassEntry;
class ListObject;
class OpenDataFile;

struct RecordBinding : RowBinding {
    FileClassEntry* fileClass = nullptr;
    OpenDataFile* openDataFile = nullptr;
    ListObject* nextInClass = nullptr;
    ListObject* previousInClass = nullptr;
    ListObject* nextInSlot = nullptr;
    ListObject* previousInSlot = nullptr;
    // Where the record is locked for this buffer while the head's lock mark
    // is set.
    BlockAddress lockedAddress;
    uint8_t flags[2] = {0, 0}; // the data file code's flags; flag 0: the row names a record
    uint8_t rebuildNeeded = 0;
    // Set for a record buffer that the data context made without a data file.
    uint8_t memoryOnly = 0;
};

// The row keeps the binding in its room, zero-filled when it is made (every
// part above starts at zero) and exchanged or copied as bytes.
static_assert(sizeof(RecordBinding) <= RowBindingRoom::Size);
static_assert(alignof(RecordBinding) <= RowBindingRoom::Alignment);
static_assert(std::is_trivially_copyable_v<RecordBinding>);
