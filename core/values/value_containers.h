// The operations a value cell needs from the objects it can hold.
//
// A cell holds row columns (kinds 4 and 5), variable references (kind 8),
// lists (9), record definitions (10), rows (11) and notation item chains
// (12) by pointer. Those objects belong to the rows, lists, data context and
// notation code, which install their operations here when they start; the
// cell calls through these tables and never needs their headers. A missing
// operation answers as for an absent object: no bytes, nothing to free,
// empty.
//
// Operations that build or copy answer the new object, or null with an
// error code: 0 for memory exhausted, otherwise the failing code (a half
// built object is destroyed by the operation itself).
#pragma once

#include <cstdint>

class MemoryBlock;

struct RowColumnOperations {
    // The bytes of column (1-based) of a row's packed storage; alternate
    // selects the row's packed-data accessor. False (no bytes) when the
    // column is absent.
    bool (*columnBytes)(void* row, int16_t column, bool alternate, const uint8_t** bytes,
                        int32_t* length) = nullptr;
};

struct ReferenceOperations {
    // Clears the reference when it holds an owner object, then frees it.
    void (*destroy)(void* reference) = nullptr;
    void* (*copy)(const void* reference, int16_t* error) = nullptr;
    bool (*isUnset)(const void* reference) = nullptr;
    // A new reference that names nothing; null when memory is exhausted.
    void* (*make)() = nullptr;
    // Copies source into destination: through the reference copy (the owner
    // object's link included) when either side holds an owner object, else
    // field by field.
    void (*assign)(void* destination, const void* source) = nullptr;
};

// Lists, definitions and rows.
struct ContainerOperations {
    void (*destroy)(void* container) = nullptr;
    void* (*copy)(const void* container, int16_t* error) = nullptr;
    bool (*isEmpty)(const void* container) = nullptr;
    // Size of the stored form (lists, definitions) or of the packed data
    // (rows).
    int32_t (*storedSize)(void* container) = nullptr;
    // Lists and definitions: writes the stored form into the block (its
    // length set). Rows: packs the row and points at its packed bytes.
    bool (*writeStored)(void* container, MemoryBlock& block) = nullptr;
    bool (*packedBytes)(void* row, const uint8_t** bytes, int32_t* length) = nullptr;
    // Builds the container from a stored form.
    void* (*readStored)(const uint8_t* bytes, int32_t length, int16_t* error) = nullptr;
    // Lists: builds the list from the older stored form.
    void* (*readOlderStored)(const uint8_t* bytes, int32_t length, int16_t* error) = nullptr;
    // A new empty container (a list of storage kind 1, a definition
    // without fields, a row with empty packed data).
    void* (*makeEmpty)(int16_t* error) = nullptr;
    // Rows: a new row (over the definition when one is given, shared or
    // copied) whose packed data are the bytes, marked present; when block is
    // given it is attached to the row as it is and the row owns it.
    void* (*makeRow)(MemoryBlock* block, const uint8_t* bytes, int32_t length, const void* definition,
                     bool shareDefinition, int16_t* error) = nullptr;
    // Lists: the number of lines.
    int32_t (*lineCount)(const void* list) = nullptr;
};

struct ObjectOperations {
    // The object's deleting destructor.
    void (*destroy)(void* object) = nullptr;
    void* (*clone)(const void* object, int16_t* error) = nullptr;
    // The chain end test.
    bool (*isEmpty)(const void* object) = nullptr;
    bool (*isPlainTail)(const void* object) = nullptr;
    // The first object's own equality test.
    bool (*equals)(const void* first, const void* second) = nullptr;
    // The 28 bytes of the head item that order two objects.
    const uint8_t* (*headBytes)(const void* object) = nullptr;
    // Writes the token form into buffer (at most capacity bytes) and answers
    // its length, or the length it needs (up to limit) when it does not fit.
    int32_t (*writeTokens)(const void* object, uint8_t* buffer, int32_t capacity, int32_t limit) = nullptr;
    void* (*buildFromTokens)(const uint8_t* bytes, int32_t length, int16_t* error) = nullptr;
    void* (*makeEmpty)(int16_t* error) = nullptr;
};

struct ValueContainerOperations {
    RowColumnOperations rowColumns;
    ReferenceOperations references;
    ContainerOperations lists;
    ContainerOperations definitions;
    ContainerOperations rows;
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
