// The operations a value cell needs from the objects it can hold.
//
// A cell holds row columns (kinds 4 and 5), variable references (kind 8),
// lists (9), record definitions (10), rows (11) and notation item chains
// (12) by pointer. Those objects belong to the rows, lists, data context and
// notation code, which install their operations here when they start; the
// cell calls through these tables and never needs their headers. Each entry
// is a Service (core/memory/service.h): a call through one that nobody
// installed ends in a fatal error naming it. Where a cell can meet an object
// whose owner is absent, the operation's stand-in answers as for an absent
// object (core/values/container_stand_ins.h); the program installs the
// stand-ins first.
//
// Operations that build or copy answer the new object, or null with an
// error code: 0 for memory exhausted, ContainerPartAbsent when the part that
// owns the objects is absent (nothing made, nothing wrong), otherwise the
// failing code (a half built object is destroyed by the operation itself).
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class MemoryBlock;

// The error of a build or copy whose part is absent.
constexpr int16_t ContainerPartAbsent = -1;
// The size of the stored form (or token form) of an object whose part is
// absent: it has none.
constexpr int32_t NoStoredForm = -1;

struct RowColumnOperations {
    // The bytes of column (1-based) of a row's packed storage; alternate
    // selects the row's packed-data accessor. False (no bytes) when the
    // column is absent.
    Service<bool(void* row, int16_t column, bool alternate, const uint8_t** bytes, int32_t* length)>
        columnBytes{"ValueContainers().rowColumns", "columnBytes"};
};

struct ReferenceOperations {
    // Clears the reference when it holds an owner object, then frees it.
    Service<void(void* reference)> destroy{"ValueContainers().references", "destroy"};
    Service<void*(const void* reference, int16_t* error)> copy{"ValueContainers().references", "copy"};
    Service<bool(const void* reference)> isUnset{"ValueContainers().references", "isUnset"};
    // A new reference that names nothing; null with an error when none is
    // made.
    Service<void*(int16_t* error)> make{"ValueContainers().references", "make"};
    // Copies source into destination: through the reference copy (the owner
    // object's link included) when either side holds an owner object, else
    // field by field.
    Service<void(void* destination, const void* source)> assign{"ValueContainers().references", "assign"};
};

// Lists, definitions and rows.
struct ContainerOperations {
    // The services are named after the group of objects they serve.
    explicit ContainerOperations(const char* group = "ValueContainers().containers")
        : destroy{group, "destroy"}, copy{group, "copy"}, isEmpty{group, "isEmpty"},
          storedSize{group, "storedSize"}, writeStored{group, "writeStored"}, packedBytes{group,
                                                                                          "packedBytes"},
          readStored{group, "readStored"}, readOlderStored{group, "readOlderStored"},
          makeEmpty{group, "makeEmpty"}, makeRow{group, "makeRow"}, lineCount{group, "lineCount"} {}

    Service<void(void* container)> destroy;
    Service<void*(const void* container, int16_t* error)> copy;
    Service<bool(const void* container)> isEmpty;
    // Size of the stored form (lists, definitions) or of the packed data
    // (rows); NoStoredForm when there is none.
    Service<int32_t(void* container)> storedSize;
    // Lists and definitions: writes the stored form into the block (its
    // length set). Rows: packs the row and points at its packed bytes.
    Service<bool(void* container, MemoryBlock& block)> writeStored;
    Service<bool(void* row, const uint8_t** bytes, int32_t* length)> packedBytes;
    // Builds the container from a stored form.
    Service<void*(const uint8_t* bytes, int32_t length, int16_t* error)> readStored;
    // Lists: builds the list from the older stored form.
    Service<void*(const uint8_t* bytes, int32_t length, int16_t* error)> readOlderStored;
    // A new empty container (a list of storage kind 1, a definition
    // without fields, a row with empty packed data).
    Service<void*(int16_t* error)> makeEmpty;
    // Rows: a new row (over the definition when one is given, shared or
    // copied) whose packed data are the bytes, marked present; when block is
    // given it is attached to the row as it is and the row owns it.
    Service<void*(MemoryBlock* block, const uint8_t* bytes, int32_t length, const void* definition,
                  bool shareDefinition, int16_t* error)>
        makeRow;
    // Lists: the number of lines.
    Service<int32_t(const void* list)> lineCount;
};

struct ObjectOperations {
    // The object's deleting destructor.
    Service<void(void* object)> destroy{"ValueContainers().objects", "destroy"};
    Service<void*(const void* object, int16_t* error)> clone{"ValueContainers().objects", "clone"};
    // The chain end test.
    Service<bool(const void* object)> isEmpty{"ValueContainers().objects", "isEmpty"};
    Service<bool(const void* object)> isPlainTail{"ValueContainers().objects", "isPlainTail"};
    // The first object's own equality test.
    Service<bool(const void* first, const void* second)> equals{"ValueContainers().objects", "equals"};
    // The 28 bytes of the head item that order two objects.
    Service<const uint8_t*(const void* object)> headBytes{"ValueContainers().objects", "headBytes"};
    // Writes the token form into buffer (at most capacity bytes) and answers
    // its length, or the length it needs (up to limit) when it does not fit;
    // NoStoredForm when the object has none.
    Service<int32_t(const void* object, uint8_t* buffer, int32_t capacity, int32_t limit)> writeTokens{
        "ValueContainers().objects", "writeTokens"};
    Service<void*(const uint8_t* bytes, int32_t length, int16_t* error)> buildFromTokens{
        "ValueContainers().objects", "buildFromTokens"};
    Service<void*(int16_t* error)> makeEmpty{"ValueContainers().objects", "makeEmpty"};
};

struct ValueContainerOperations {
    RowColumnOperations rowColumns;
    ReferenceOperations references;
    ContainerOperations lists{"ValueContainers().lists"};
    ContainerOperations definitions{"ValueContainers().definitions"};
    ContainerOperations rows{"ValueContainers().rows"};
    ObjectOperations objects;
};

// The process-wide tables; the owners of the objects fill them at start-up.
ValueContainerOperations& ValueContainers();

// Completes a copy or build by one of the installed operations: answers the
// new object, or, when there is none, ends in FatalError with an error code
// of 100 or more and in FatalOutOfMemory otherwise.
void* CheckedContainer(void* container, int16_t error);

// The longest token form of an object that a cell asks for.
constexpr int32_t ObjectTokenLimit = 30000;
