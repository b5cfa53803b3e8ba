// The records of the two directories as packed rows: header word 1 is the
// record number (a column of value type 24 is never a column entry), the
// other columns are texts (field type 1), booleans (11), integers (4) and
// binaries (12), the slot's record definition (15) and dates (10).
// Columns without an entry take their default.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DataFile;
class ListObject;
class RecordDefinition;
struct ColumnDefinition;

// The two directories: their slot numbers and the ids of their indexes.
constexpr int32_t SlotDirectoryNumber = 257;
constexpr int32_t IndexDirectoryNumber = 258;
constexpr int32_t IndexOfIndexNumbers = 16385; // the index directory by record number
constexpr int32_t IndexOfIndexSlots = 16386;   // the index directory by slot number
constexpr int32_t IndexOfSlotNumbers = 16387;  // the slot directory by record number
constexpr int32_t IndexOfSlotNames = 16388;    // the slot directory by name

// Columns of a slot directory record.
constexpr int SlotColumnName = 2;
constexpr int SlotColumnSystem = 4;
constexpr int SlotColumnDefinition = 5;       // the 222-byte slot definition
constexpr int SlotColumnRecordDefinition = 6; // the stored record definition
constexpr int SlotColumnOlderLayout = 7;      // OlderLayout of a slot of an older file
constexpr int SlotColumnCreated = 8;
constexpr int SlotColumnWritten = 9;
constexpr int SlotColumnChanged = 10;
constexpr int SlotColumnOlderDefinition = 11; // packed address of a slot's older definition

// Columns of an index directory record.
constexpr int IndexColumnSlot = 2;
constexpr int IndexColumnDefinition = 4; // the 23-byte index definition
constexpr int IndexColumnSegments = 5;   // the stored key segments
constexpr int IndexColumnCreated = 6;
constexpr int IndexColumnIndexName = 9;

class DirectoryRow {
public:
    // False when the row's entries are damaged.
    bool Read(const ListObject& buffer);
    // Replaces the buffer's packed row by this row's entries.
    void Write(ListObject& buffer) const;

    int32_t number = 0;

    void SetText(int column, const std::string& text);
    void SetBoolean(int column, bool value);
    void SetInteger(int column, int32_t value);
    void SetBinary(int column, const uint8_t* bytes, int32_t length);
    void SetDefinitionBytes(int column, const uint8_t* bytes, int32_t length);
    // The present date and time (field type 10).
    void SetNow(int column);
    void Clear(int column);

    std::string Text(int column) const;
    bool Boolean(int column) const;
    int32_t Integer(int column) const;
    // The bytes of a binary column, zero-filled or cut to length.
    std::vector<uint8_t> Binary(int column, int32_t length) const;

    // The bytes of a variable column as stored (empty when it has none).
    std::vector<uint8_t> Bytes(int column) const;
    bool Has(int column) const { return Find(column) != nullptr; }

private:
    struct Entry {
        int column = 0;
        uint8_t lead = 0;
        int32_t offset = 0; // of its bytes in m_bytes
        int32_t size = 0;
    };
    // The entry of the column, or null.
    const Entry* Find(int column) const;
    // The entry of the column, made in its place when there is none.
    Entry& Place(int column);
    // Gives the entry these bytes (an entry set again leaves its old bytes
    // unused until the row is read anew).
    void Assign(Entry& entry, const uint8_t* bytes, int32_t count);
    const uint8_t* BytesOf(const Entry& entry) const { return m_bytes.data() + entry.offset; }

    // By column, each column once; their bytes one after another.
    std::vector<Entry> m_entries;
    std::vector<uint8_t> m_bytes;
};

// The built-in record definition of the slot directory's records (fields
// "HS1" to "HS11") or of the index directory's ("HI1" to "HI9").
RecordDefinition* BuildDirectoryDefinition(bool slotDirectory);

// The two directories' built-in definitions, built once, each with its
// columns as a row builds them from it: the directory buffers of every data
// file of a storage manager are rows over them, and never change them.
class DirectoryDefinitions {
public:
    DirectoryDefinitions();
    ~DirectoryDefinitions();
    DirectoryDefinitions(const DirectoryDefinitions&) = delete;
    DirectoryDefinitions& operator=(const DirectoryDefinitions&) = delete;

    RecordDefinition* Definition(bool slotDirectory) const { return Of(slotDirectory).definition.get(); }
    // Makes the buffer a row over the directory's definition.
    void InitRow(ListObject& buffer, bool slotDirectory, int16_t& error) const;

private:
    struct Directory {
        std::unique_ptr<RecordDefinition> definition;
        std::vector<ColumnDefinition> columns; // from 0, as a row's columns are
    };
    const Directory& Of(bool slotDirectory) const { return slotDirectory ? m_slots : m_indexes; }
    static void Build(Directory& directory, bool slotDirectory);

    Directory m_slots;
    Directory m_indexes;
};

// Makes the buffer a row over that definition: the one the file's storage
// manager keeps for every directory buffer, or (a file outside a started
// manager) a definition of the buffer's own.
void InitDirectoryRow(ListObject& buffer, const DataFile* file, bool slotDirectory, int16_t& error);
