/*
 * Ties a handle to one content row and keeps track of how that row must be let go. Open and Assign
 * take a counted use through the library's LoadItem, which Close gives back with ReleaseItem;
 * OpenNew and Wrap can leave the handle with a row of its own, which Close frees. Each opening
 * operation closes the handle first, so one handle can serve for several items in turn, and the
 * destructor closes what is left. Edits go straight to the row, and Save hands the item to its
 * library.
 */
#include "library/store/item_handle.h"

#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/variable_reference.h"
#include "library/library_errors.h"
#include "library/store/class_content.h"
#include "library/store/item_cache.h"
#include "library/store/library.h"

namespace {

// The error goes to the caller when it asked for it; otherwise a failure
// is fatal.
void Report(int16_t code, int16_t* error) {
    // Success is written too, so an old value in the caller's variable does not outlive a good
    // call.
    if (error != nullptr)
        *error = code;
    else if (code != 0)
        FatalError(code, nullptr);
}

} // namespace

ItemHandle::~ItemHandle() {
    Close();
}

int16_t ItemHandle::Save(bool flag) {
    // A handle without an item gives 0 like a good save; unsaved content is written out with
    // SaveToBlock instead.
    if (!flag || m_library == nullptr || m_item == 0)
        return 0;
    return m_library->SaveItem(m_item, nullptr);
}

void ItemHandle::Unload() {
    if (m_library != nullptr || m_item != 0)
        UnloadLibraryItem(m_library, m_item);
    if (m_owns)
        FreeContentRow(m_row);
    // Clearing all four fields keeps a later Close from releasing the unloaded item or freeing the
    // row a second time.
    m_row = nullptr;
    m_owns = false;
    m_library = nullptr;
    m_item = 0;
}

int16_t ItemHandle::RenumberReferences(void*) {
    return 0;
}

void ItemHandle::RebuildNameIndex(bool) {}

// Only overwrites the fields: no use is given back and no row freed, so an open handle needs Close
// first.
void ItemHandle::Init() {
    m_library = nullptr;
    m_item = 0;
    m_owner = nullptr;
    m_row = nullptr;
    m_owns = false;
    m_line = 0;
}

void ItemHandle::Open(Library* library, int32_t item, int16_t* error) {
    Close();
    m_library = library;
    m_item = item;
    // The owner stays set when loading fails, while library and item are cleared again.
    m_owner = library;
    int16_t code = 0;
    if (library != nullptr && item != 0) {
        code = library->LoadItem(item, m_row);
        if (code != 0) {
            m_row = nullptr;
            // Nothing was counted: the handle holds no use to give back.
            m_library = nullptr;
            m_item = 0;
        }
    }
    Report(code, error);
}

void ItemHandle::OpenNew(MemoryBlock*& holder, Library* owner, int32_t type, int16_t* error) {
    Close();
    m_owner = owner;
    int16_t code = 0;
    if (holder != nullptr && holder->Length() > 0) {
        code = ContentFromBlock(holder, false, false, m_row);
    } else {
        code = NewClassContent(type, m_row);
        if (code == 0) {
            m_row->PackRow(true, false);
            MemoryBlock* packed = WriteRowToBlock(*m_row);
            if (packed == nullptr) {
                code = ErrorOutOfMemory;
            } else {
                // The old holder goes only once the packed block exists, so a failed write leaves
                // the caller's holder as it was.
                delete holder;
                holder = packed;
                MemoryBlock* attached = holder;
                if (!m_row->AttachRowData(attached, false, false))
                    code = ErrorOutOfMemory;
                else
                    m_row->SetRowPresent(true);
            }
        }
    }
    if (code != 0) {
        FreeContentRow(m_row);
        m_row = nullptr;
    }
    // Library and item stay empty here, so Close frees this row but releases no use.
    m_owns = m_row != nullptr;
    Report(code, error);
}

void ItemHandle::Wrap(ListObject* row, bool owns, Library* owner, int16_t* error) {
    Close();
    m_owner = owner;
    if (row == nullptr) {
        Report(LibraryUnknownItem, error);
        return;
    }
    m_row = row;
    m_owns = owns;
    Report(0, error);
}

void ItemHandle::Copy(const ItemHandle& other, int16_t* error) {
    Close();
    if (other.m_row == nullptr) {
        Report(LibraryUnknownItem, error);
        return;
    }
    // A copy shares the content and holds no use of its own.
    m_owner = other.m_owner;
    m_row = other.m_row;
    m_owns = false;
    Report(0, error);
    // Library and item are filled in below, so without this mark Close would release a use that
    // only the source handle counted. The row is shared, so the copy must not be used after the
    // source has let it go.
    m_copyOf = true;
    m_library = other.m_library;
    m_item = other.m_item;
}

void ItemHandle::Close() {
    if ((m_library != nullptr || m_item != 0) && !m_copyOf && m_library != nullptr)
        m_library->ReleaseItem(m_item);
    if (m_owns && m_row != nullptr) {
        m_row->PackRow(true, false);
        FreeContentRow(m_row);
    }
    m_row = nullptr;
    m_owns = false;
    m_library = nullptr;
    m_item = 0;
    m_copyOf = false;
}

void ItemHandle::Assign(const ItemHandle& other) {
    Close();
    m_library = other.m_library;
    m_item = other.m_item;
    m_owner = other.m_owner;
    m_row = other.m_row;
    // Two handles may now show one unsaved row; only the one that owned it frees it.
    m_owns = false;
    if (m_library != nullptr && m_item != 0) {
        ListObject* row = nullptr;
        // Loading again counts a use for this handle, so both can be closed in either order.
        if (m_library->LoadItem(m_item, row) == 0) {
            m_row = row;
        } else {
            // Without a use of its own the handle drops the item but keeps showing the other's
            // row.
            m_library = nullptr;
            m_item = 0;
            m_copyOf = true;
        }
    }
}

void ItemHandle::RequireContent() const {
    if (m_row == nullptr)
        FatalError(LibraryItemWithoutContent, nullptr);
}

int32_t ItemHandle::GetType() {
    return m_row == nullptr ? 0 : ContentInteger(*m_row, ContentType);
}

ListObject* ItemHandle::GetPropertiesRow() {
    RequireContent();
    ValueCell* cell = m_row->ColumnCell(ContentProperties, true);
    if (cell == nullptr)
        return nullptr;
    return static_cast<ListObject*>(cell->GetRow(false));
}

// Unlike GetPropertiesRow, which gives null for a missing cell, this ends in a fatal error, so
// callers need not test the result. It also demands an owner.
ValueCell* ItemHandle::GetCell(int16_t column) {
    RequireContent();
    if (m_owner == nullptr)
        FatalError(LibraryItemWithoutContent, nullptr);
    ValueCell* cell = m_row->ColumnCell(column, true);
    if (cell == nullptr)
        FatalError(LibraryItemWithoutContent, nullptr);
    return cell;
}

void ItemHandle::MarkChanged(int16_t column) {
    if (m_row != nullptr)
        m_row->MarkColumnChanged(column);
}

void ItemHandle::GetAddress(ItemAddress& out) const {
    if (m_library != nullptr || m_item != 0) {
        out.SetFromLibraryItem(m_library, m_item);
    } else {
        // Content without an item is addressed by its owner alone, with both words 0.
        out.m_library = m_owner;
        out.m_word1 = 0;
        out.m_word2 = 0;
    }
}

int32_t ItemHandle::PackedLength() {
    if (m_row == nullptr || m_owner == nullptr)
        return 0;
    // Packing comes first so that the length covers edits made to the row's cells.
    m_row->PackRow(true, false);
    return m_row->RowDataLength();
}

void ItemHandle::GetRowData(const uint8_t*& bytes, int32_t& length) const {
    bytes = nullptr;
    length = 0;
    if (m_row == nullptr)
        return;
    // Nothing is packed here, so these are the bytes as the row last stored them.
    bytes = m_row->RowData();
    length = m_row->RowDataLength();
}

void ItemHandle::SetRowData(const uint8_t* bytes, int32_t length) {
    RequireContent();
    // New content may change what a name finds, so results remembered under the old stamp must
    // lapse.
    NoteLibraryClassesChanged();
    if (!m_row->AppendRowData(bytes, length, false))
        FatalOutOfMemory();
    m_row->SetRowPresent(true);
}

MemoryBlock* ItemHandle::SaveToBlock() {
    RequireContent();
    return WriteRowToBlock(*m_row);
}
