// Lookup tables: a keyed read from a data file for calculations.
//
// Command 167 registers, under a name, a slot of a data file and the number
// of an indexed key field of it; the lookup function of calculations then
// stores a key into that field, finds the record through the field's index
// and answers another field of the found record. Command 168 removes a
// table by name.
//
// Every table has a link of its own to its data file and a group code of its
// own, taken from the run-time file-class range (0x3FFFF000 to 0x3FFFFFFE),
// under which the slot is registered in the current data context for the
// address of the defining line: references to the table's fields are
// (address, group code, field). The tables of the application record's run
// state form one list in definition order; a table goes when command 168
// removes it, a later 167 of its name replaces it, the reversal record of
// its defining command runs, or the library that defined it closes.
#pragma once

#include <cstdint>

#include "core/memory/allocation.h"
#include "core/memory/counted_string.h"
#include "data/context/variable_reference.h"

class CommandLine;
class Library;
class LookupTableList;
class OpenDataFile;
class ValueCell;

// The key field of a definition that names none, and the column a lookup
// answers when it names none.
constexpr int16_t LookupDefaultKeyField = 1;
constexpr int16_t LookupDefaultColumn = 2;
// Fields a table's key or column may name.
constexpr int16_t LookupLastField = 400;

class LookupTable {
public:
    ZERVA_ALLOCATED_CLASS

    // Fills the fields and appends the table to the owner's list; the table
    // owns the link from now on.
    LookupTable(const ItemAddress& address, LookupTableList& owner, const CountedString& name,
                OpenDataFile* link, int32_t groupCode, int16_t keyField);
    LookupTable(const LookupTable&) = delete;
    LookupTable& operator=(const LookupTable&) = delete;

    // Removes the table's registry entry (while a data context is current),
    // closes its link and takes it out of the list; the caller frees it.
    void Unlink();

    const CountedString& Name() const { return m_name; }
    OpenDataFile* DataFile() const { return m_dataFile; }
    int32_t GroupCode() const { return m_groupCode; }
    int16_t KeyField() const { return m_keyField; }
    const ItemAddress& Address() const { return m_address; }
    LookupTable* Next() const { return m_next; }
    // A reference to a field of the table's slot.
    void FieldReference(int16_t field, VariableReference& out) const;

private:
    friend class LookupTableList;

    String255 m_name;                   // upper case; may be empty
    OpenDataFile* m_dataFile = nullptr; // owned
    int32_t m_groupCode = 0;
    int16_t m_keyField = 0;
    LookupTable* m_next = nullptr;
    LookupTable* m_previous = nullptr;
    LookupTableList* m_owner = nullptr;
    ItemAddress m_address; // of the line that defined the table
};

// The tables of one application record, oldest first. The list owns them:
// its end removes every table that is left.
class LookupTableList {
public:
    LookupTableList() = default;
    ~LookupTableList() { RemoveAll(); }
    LookupTableList(const LookupTableList&) = delete;
    LookupTableList& operator=(const LookupTableList&) = delete;

    // Appends a new table with the smallest free group code; 0, 2888 when no
    // group code is free, 1109 when memory is short. On failure the link
    // stays the caller's.
    int16_t Add(const ItemAddress& address, const CountedString& name, OpenDataFile* link, int16_t keyField,
                int32_t& groupCode);
    // Removes the first table of exactly that name: 0, or 1 when none has it.
    int16_t Remove(const CountedString& name);
    // Removes every table whose defining line is in the library; every
    // table for null.
    void RemoveOfLibrary(Library* library);
    void RemoveAll() { RemoveOfLibrary(nullptr); }
    // The value of field column of the record whose key field holds the key,
    // in the first table of the name (the oldest table for an empty name);
    // empty when the index holds no such key. 0, or 2889 when there is no
    // such table.
    int16_t LookupValue(const CountedString& name, ValueCell& key, int16_t column, ValueCell& out);

    LookupTable* First() const { return m_head; }
    LookupTable* Find(const CountedString& name) const;
    int32_t Count() const;

private:
    friend class LookupTable;
    void Delete(LookupTable* table);

    LookupTable* m_head = nullptr;
    LookupTable* m_tail = nullptr;
};

// The handler of commands 167 (define a table) and 168 (remove one).
int16_t ExecuteCommandGroup167(CommandLine& line, const ItemAddress& address);

// The reversal callback of command 167: for word 1 = 167 it removes the
// table named by the data (at most 255 characters).
int16_t RemoveLookupTableOnReversal(const ItemAddress& address, int32_t word1, intptr_t word2,
                                    const uint8_t* data, int32_t length);
