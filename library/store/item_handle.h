// ItemHandle: the small object through which the program opens one item of
// a library, reads and edits its content row, saves and closes it.
//
// A handle on a library item counts one use of the cached item while it is
// open; a handle on an unsaved content (OpenNew, Wrap) may own its row.
// Readers of particular kinds of content derive from it.
#pragma once

#include <cstdint>

#include "core/memory/memory_block.h"

class Library;
class ListObject;
class ValueCell;
struct ItemAddress;

class ItemHandle {
public:
    ItemHandle() = default;
    virtual ~ItemHandle();
    ItemHandle(const ItemHandle&) = delete;
    ItemHandle& operator=(const ItemHandle&) = delete;

    // 0: with the flag and an item, the library saves it.
    virtual int16_t Save(bool flag);
    // 1: removes the item from the item cache and frees an owned content.
    virtual void Unload();
    // 2, 3: rewrites the references the class holds (the base has none)
    // and rebuilds its name index (nothing here).
    virtual int16_t RenumberReferences(void* map);
    virtual void RebuildNameIndex(bool flag);

    // Empty handle.
    void Init();
    // Opens the item of the library (error given back, or fatal when no
    // error is asked for).
    void Open(Library* library, int32_t item, int16_t* error);
    // A handle without item that owns its content: over the holder's block
    // when it has one, else a new content of the type packed into it.
    void OpenNew(MemoryBlock*& holder, Library* owner, int32_t type, int16_t* error);
    void Wrap(ListObject* row, bool owns, Library* owner, int16_t* error);
    void Copy(const ItemHandle& other, int16_t* error);
    void Close();
    void Assign(const ItemHandle& other);

    int32_t GetType();
    ListObject* GetPropertiesRow();
    ValueCell* GetCell(int16_t column);
    void MarkChanged(int16_t column);
    void GetAddress(ItemAddress& out) const;
    int32_t PackedLength();
    void GetRowData(const uint8_t*& bytes, int32_t& length) const;
    void SetRowData(const uint8_t* bytes, int32_t length);
    MemoryBlock* SaveToBlock();

    Library* GetLibrary() const { return m_library; }
    int32_t Item() const { return m_item; }
    Library* Owner() const { return m_owner; }
    ListObject* Content() const { return m_row; }
    bool OwnsContent() const { return m_owns; }
    int16_t m_line = 0;

protected:
    // Fatal 1273 when the handle has no content.
    void RequireContent() const;
    Library* m_library = nullptr;
    int32_t m_item = 0;
    Library* m_owner = nullptr;
    ListObject* m_row = nullptr;
    bool m_owns = false;
    // A copy shares another handle's content and use: closing it gives
    // back no use.
    bool m_copyOf = false;
};
