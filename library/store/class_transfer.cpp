/*
 * Moves class content into another class of the same library, into another library, or into and
 * out of a memory block in clipboard form, and formats lines of class lists. A content leaving its
 * library takes along a table of the file classes it refers to and the library variables it uses.
 * On arrival the file class numbers and variable references are rewritten for the receiving
 * library, and each consumed column is emptied. Whole classes pass as packed copies through the
 * clipboard services' build and insert before they replace the content of an existing class.
 */
#include "library/store/class_transfer.h"
#include "library/store/class_store_services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/core_errors.h"
#include "core/host/user_dialogs.h"
#include "core/memory/byte_order.h"
#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/text/date_time.h"
#include "core/text/resource_text.h"
#include "core/values/date_format.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "library/library_errors.h"
#include "library/manage/class_management.h"
#include "library/manage/library_commands.h"
#include "library/manage/system_tables.h"
#include "library/store/class_content.h"
#include "library/store/class_index.h"
#include "library/store/integer_map.h"
#include "library/store/item_handle.h"
#include "library/store/library_file.h"
#include "library/store/library_hooks.h"
#include "library/store/library_variables.h"

// The locator in out is filled at the very end, so after an error it stays cleared. A missing
// library answers 1.
int16_t CopyClassAs(const ClassLocator& source, const CountedString& name, ClassLocator& out) {
    out.Clear();
    Library* library = source.library;
    if (library == nullptr)
        return 1;
    int16_t error = 0;
    ItemHandle original;
    original.Open(library, source.item, &error);
    if (error != 0)
        return error;
    int32_t type = original.GetType();
    int32_t item = 0;
    error = library->CreateItem(name, type, item);
    if (error != 0) {
        original.Close();
        return error;
    }
    // The packed content is copied before the new class opens, since both
    // handles share the item cache.
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    original.GetRowData(bytes, length);
    // A null row pointer gives an empty vector, whatever the length says.
    std::vector<uint8_t> content(bytes, bytes + (bytes != nullptr ? length : 0));
    ItemHandle copy;
    copy.Open(library, item, &error);
    if (error == 0) {
        copy.SetRowData(content.data(), static_cast<int32_t>(content.size()));
        copy.Close();
        error = library->SaveItem(item, nullptr);
    }
    // The new class already exists here, so a failed copy deletes it again instead of leaving an
    // empty class under the name.
    if (error != 0) {
        original.Close();
        library->DeleteItem(item);
        return error;
    }
    // The copy takes over the dates of its source. They are written after the save, so they are
    // the last change to the record.
    for (int16_t field : {IndexFieldCreated, IndexFieldModified}) {
        FullValueCell value;
        library->GetIndexField(source.item, field, value);
        library->SetIndexField(item, field, value);
    }
    original.Close();
    out.library = library;
    out.item = item;
    return 0;
}

// ---- Transfer columns ----

namespace {

// The handle's owner goes before its library; the answer is null when both are.
Library* OwningLibrary(ItemHandle& handle) {
    return handle.Owner() != nullptr ? handle.Owner() : handle.GetLibrary();
}

// For columns about to be written, hence the true given to ColumnCell; code that just reads a
// column passes false. Null when the handle has no content row.
ValueCell* TransferCell(ItemHandle& handle, int16_t column) {
    ListObject* row = handle.Content();
    return row == nullptr ? nullptr : row->ColumnCell(column, true);
}

// Leaves zero bytes of binary, the same form CollectLibraryVariables stores when there is nothing
// to carry.
void EmptyBinaryColumn(ItemHandle& handle, int16_t column) {
    if (ValueCell* cell = TransferCell(handle, column)) {
        cell->SetData(TypeBinary, nullptr, 0, 0);
        handle.MarkChanged(column);
    }
}

// The carried variables of column 13 (held by the cell), or none.
RecordDefinition* CarriedVariables(ItemHandle& handle) {
    ListObject* row = handle.Content();
    ValueCell* cell = row == nullptr ? nullptr : row->ColumnCell(ContentTransferVariables, false);
    // The column may hold empty binary instead of a definition, so this is tested before a
    // definition is asked for.
    if (cell == nullptr || cell->IsEmpty())
        return nullptr;
    return static_cast<RecordDefinition*>(cell->GetDefinition(false, true));
}

// Field numbers start at 1 and slots may be free, so a field count above zero does not yet mean
// there is a field.
bool HasNamedFields(const RecordDefinition& definition) {
    for (int16_t n = 1; n <= definition.FieldCount(); ++n)
        if (!definition.IsFieldFree(n))
            return true;
    return false;
}

} // namespace

// Each entry is a big-endian 32-bit number, a length byte and the name. Number 5 with name AB is
// 00 00 00 05 02 41 42, and the position moves on by 5 + 2 = 7. A table cut short gives the
// entries that were complete.
std::vector<TransferFileClass> ReadFileClassTable(const uint8_t* bytes, int32_t length) {
    std::vector<TransferFileClass> entries;
    int32_t at = 0;
    // The five bytes of number and length must fit before they are read; a null pointer reads as
    // an empty table.
    while (bytes != nullptr && at + 5 <= length) {
        TransferFileClass entry;
        entry.number = static_cast<int32_t>(ReadBigEndian32(bytes + at));
        const int32_t size = bytes[at + 4];
        // Number and length must both be zero to end the table; a zero number with a name is still
        // an entry.
        if (entry.number == 0 && size == 0)
            break;
        // A name that would run past the end stops the reading before any of it is taken.
        if (at + 5 + size > length)
            break;
        entry.name.assign(reinterpret_cast<const char*>(bytes + at + 5), size);
        entries.push_back(std::move(entry));
        at += 5 + size;
    }
    return entries;
}

// The counterpart of ReadFileClassTable, closing the entries with its end mark.
std::vector<uint8_t> WriteFileClassTable(const std::vector<TransferFileClass>& entries) {
    std::vector<uint8_t> bytes;
    auto append = [&bytes](int32_t number, const std::string& name) {
        uint8_t head[5];
        WriteBigEndian32(number, head);
        // The length byte holds at most 255, and the name is cut to the same count below, so a
        // name of 300 characters is stored as 255 and the next entry still starts where the reader
        // expects it.
        head[4] = static_cast<uint8_t>(std::min<size_t>(name.size(), 255));
        bytes.insert(bytes.end(), head, head + 5);
        bytes.insert(bytes.end(), name.begin(), name.begin() + head[4]);
    };
    for (const TransferFileClass& entry : entries)
        append(entry.number, entry.name);
    // The end mark is five zero bytes, so even an empty list gives a table of five bytes.
    append(0, std::string());
    return bytes;
}

// Runs over the references twice: here for the file classes, then in CollectLibraryVariables for
// the variables. If the second run fails, the file class table has already been written to the
// content.
int16_t PrepareForTransfer(ItemHandle& handle) {
    // In this mode the map gathers the group codes the references use; the loop below asks it
    // which file classes to list.
    IntegerMap used(IntegerMapCollectGroups, 0);
    if (int16_t error = handle.RenumberReferences(&used))
        return error;
    Library* library = OwningLibrary(handle);
    ValueCell* cell = TransferCell(handle, ContentFileClassTable);
    if (library == nullptr || cell == nullptr)
        return static_cast<int16_t>(ErrorOutOfMemory);
    std::vector<TransferFileClass> entries;
    int32_t item = 0;
    String255 name;
    // The item number is both the result and the place to go on from, so it must keep its value
    // between rounds.
    while (library->FindItemOfType(item, ClassTypeFile, &name, true, true)) {
        int32_t number = 0;
        library->GetFileClassNumber(item, number);
        // File classes without a number, or not referred to by the content, are left out. The name
        // is what the receiving library will look them up by.
        if (number != 0 && used.Find(number) != 0)
            entries.push_back(
                {number, std::string(reinterpret_cast<const char*>(name.Text()), name.Length())});
    }
    const std::vector<uint8_t> table = WriteFileClassTable(entries);
    cell->SetData(TypeBinary, table.data(), static_cast<int32_t>(table.size()), 0);
    handle.MarkChanged(ContentFileClassTable);
    return CollectLibraryVariables(handle);
}

// Stores a trimmed copy of the library's variables in the content. The loaded definition belongs
// to this method until the cell adopts it, so each other way out deletes it.
int16_t CollectLibraryVariables(ItemHandle& handle) {
    Library* library = OwningLibrary(handle);
    ValueCell* cell = TransferCell(handle, ContentTransferVariables);
    if (library == nullptr || cell == nullptr)
        return static_cast<int16_t>(ErrorOutOfMemory);
    RecordDefinition* variables = nullptr;
    LoadLibraryVariables(library, variables);
    if (variables != nullptr && HasNamedFields(*variables)) {
        // A second map, now gathering the field numbers used within the library variables group;
        // fields missing from it are removed from the copy.
        IntegerMap usage(IntegerMapCollectFields, GroupLibraryVariables);
        if (int16_t error = handle.RenumberReferences(&usage)) {
            delete variables;
            return error;
        }
        bool cleared = false, renumbered = false;
        variables->RemoveUnusedFields(usage, false, cleared, renumbered);
    }
    // Asked again because the trimming may have removed every field.
    if (variables != nullptr && HasNamedFields(*variables)) {
        cell->SetDefinition(variables, true);
    } else {
        delete variables;
        cell->SetData(TypeBinary, nullptr, 0, 0);
    }
    // Marked in both cases, since the empty form may have replaced variables carried from an
    // earlier transfer.
    handle.MarkChanged(ContentTransferVariables);
    return 0;
}

// Without a table there is nothing to resolve and the references stay as they are. With remap
// false each number is mapped to itself, and the table is still consumed.
int16_t ResolveTransferReferences(ItemHandle& handle, bool remap) {
    ListObject* row = handle.Content();
    ValueCell* cell = row == nullptr ? nullptr : row->ColumnCell(ContentFileClassTable, false);
    if (cell == nullptr || cell->IsEmpty())
        return 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell->GetBytes(bytes, length);
    const std::vector<TransferFileClass> entries = ReadFileClassTable(bytes, length);
    Library* library = OwningLibrary(handle);
    IntegerMap map(IntegerMapRenumberGroups, 0);
    // The first entry for a number wins; a later duplicate finds the number in the map and changes
    // nothing.
    for (const TransferFileClass& entry : entries) {
        if (!ClassStoreServices().renumbering.isRenumberableGroup(entry.number))
            continue;
        int32_t number = entry.number;
        int32_t item = 0, type = 0;
        // The name must belong to a file class; another type of class with that name does not
        // count. If the entry is 12, Orders and the library's Orders has number 40, the map gets
        // 12 to 40; without such a class it gets 12 to 12.
        if (remap && library != nullptr &&
            library->FindItem(String255(entry.name.c_str()), item, type, true, true) &&
            type == ClassTypeFile) {
            int32_t target = 0;
            library->GetFileClassNumber(item, target);
            // A file class found without a number keeps the entry's number, so no reference is
            // mapped to zero.
            if (target != 0)
                number = target;
        }
        // A file class the library lacks keeps its number.
        if (map.Find(entry.number) == 0)
            map.Set(entry.number, number);
    }
    int16_t error = handle.RenumberReferences(&map);
    // The carried variables have stored parameters of their own, which are rewritten here with the
    // same map. This is left out when the content's references failed.
    if (error == 0) {
        if (RecordDefinition* carried = CarriedVariables(handle)) {
            ItemAddress address;
            handle.GetAddress(address);
            bool changed = false;
            ClassStoreServices().renumbering.renumberDefinitions(address, carried, map, changed);
            if (changed)
                handle.MarkChanged(ContentTransferVariables);
        }
    }
    // Emptied after an error too. A second call then finds no table and does not map numbers that
    // were already mapped.
    EmptyBinaryColumn(handle, ContentFileClassTable);
    return error;
}

// Matches the carried variables with the library's by name and points the content's references at
// the library's field numbers. Nothing carried answers 0 and leaves the library alone.
int16_t MergeVariablesIntoLibrary(ItemHandle& handle, bool caseBlind) {
    RecordDefinition* carried = CarriedVariables(handle);
    if (carried == nullptr || !HasNamedFields(*carried))
        return 0;
    Library* library = OwningLibrary(handle);
    RecordDefinition* variables = nullptr;
    LoadLibraryVariables(library, variables);
    const int16_t count = carried->FieldCount();
    // Indexed by field number from 1, so entry 0 is unused and the size is one more than the
    // count.
    std::vector<int16_t> mapping(static_cast<size_t>(count) + 1, 0);
    // Case is ignored when either the caller or the library asks for it.
    variables->MatchFieldsByName(*carried, mapping.data(), false,
                                 caseBlind || LibraryVariableNamesIgnoreCase(library), false);
    // If carried field 2 matches field 7 of the library, the map gets 2 to 7. Free slots have no
    // name to match and are left out.
    IntegerMap map(IntegerMapRenumberFields, GroupLibraryVariables);
    for (int16_t j = 1; j <= count; ++j)
        if (!carried->IsFieldFree(j))
            map.Set(j, mapping[j]);
    const int16_t error = handle.RenumberReferences(&map);
    // The library's variables are stored once the references are rewritten; the save takes over
    // the definition. After an error it is deleted and the library keeps its variables as they
    // were.
    if (error == 0)
        SaveLibraryVariables(library, variables, true, true);
    else
        delete variables;
    EmptyBinaryColumn(handle, ContentTransferVariables);
    return error;
}

// ---- Class data between libraries ----

namespace {

// Must hold before NativeOrderColumn10 is called, which uses the cell without testing it. A block
// under 24 bytes counts as no data.
bool IsSystemTableWithData(ListObject& row) {
    if (row.GetColumnInteger(ContentType) != ClassTypeSystemTable)
        return false;
    ValueCell* cell = row.ColumnCell(ContentSystemTableBlock, false);
    if (cell == nullptr)
        return false;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell->GetBytes(bytes, length);
    return bytes != nullptr && length >= 24;
}

void NativeOrderColumn10(ListObject& row, const CountedString& name) {
    ValueCell* cell = row.ColumnCell(ContentSystemTableBlock, false);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell->GetBytes(bytes, length);
    // The conversion changes its block in place, so it works on a copy and the cell gets the
    // result.
    std::vector<uint8_t> block(bytes, bytes + length);
    NativeOrderSystemTable(block, name);
    cell->SetData(TypeBinary, block.data(), static_cast<int32_t>(block.size()), 0);
    row.MarkColumnChanged(ContentSystemTableBlock);
}

// Size and length are set separately: Resize makes room, SetLength says how much of it is used.
// False means the room could not be had.
bool CopyBytes(const uint8_t* bytes, int32_t length, MemoryBlock& out) {
    if (!out.Resize(length))
        return false;
    if (length > 0)
        std::memcpy(out.Data(), bytes, static_cast<size_t>(length));
    out.SetLength(length);
    return true;
}

// The packed content of a loaded class, copied into the block.
bool CopyPackedContent(ListObject& row, MemoryBlock& out) {
    // The packed block is owned here and freed on return; the caller's block gets its own bytes.
    std::unique_ptr<MemoryBlock> packed(WriteRowToBlock(row));
    return packed != nullptr && CopyBytes(packed->Data(), packed->Length(), out);
}

// Replaces the content of the loaded class by a copy of the block.
bool RestoreFromBlock(Library* library, int32_t item, const MemoryBlock& block) {
    // The library keeps the block it is given, so it gets a heap copy and the caller's block stays
    // the caller's. When the copy fails, the class is unchanged.
    auto* copy = new MemoryBlock();
    if (!CopyBytes(block.Data(), block.Length(), *copy)) {
        delete copy;
        return false;
    }
    // The pointer is exchanged: afterwards it holds the former content, which is why it is deleted
    // next.
    library->RestoreItemFromBlock(item, copy);
    delete copy; // the content it replaced
    return true;
}

} // namespace

// Gives the class in clipboard form. The block is emptied at the start and again after an error,
// so a failed export leaves no partial data in it.
int16_t ExportClassData(const ClassLocator& locator, MemoryBlock& out) {
    out.Resize(0);
    out.SetLength(0);
    Library* library = locator.library;
    if (library == nullptr)
        return 1;
    ListObject* row = nullptr;
    if (int16_t error = library->LoadItem(locator.item, row))
        return error;
    // Done on the loaded row before it is packed, so that the packed copy contains the converted
    // block.
    if (IsSystemTableWithData(*row)) {
        String255 name;
        library->GetItemName(locator.item, name);
        NativeOrderColumn10(*row, name);
    }
    int32_t type = 0;
    library->GetItemType(locator.item, type);
    int16_t error = CopyPackedContent(*row, out) ? 0 : static_cast<int16_t>(ErrorOutOfMemory);
    library->ReleaseItem(locator.item);
    // The service works on the packed copy, so the class can be released before it. Its answer 1,
    // for a block without class content, counts as a failure here.
    if (error == 0)
        error = ClassStoreServices().clipboard.build(type, library, out);
    if (error != 0) {
        out.Resize(0);
        out.SetLength(0);
    }
    return error;
}

// Replaces the content of an existing class by a block in clipboard form. The type and version are
// checked before the class is loaded, so a refused block leaves it untouched.
int16_t ImportClassData(const ClassLocator& locator, const MemoryBlock* block) {
    Library* library = locator.library;
    if (block == nullptr || block->Length() < 1 || library == nullptr)
        return 1;
    int32_t type = 0;
    library->GetItemType(locator.item, type);
    {
        // The block is unpacked once just to read its type and version, and that row is freed
        // before either is judged.
        ListObject* probe = nullptr;
        if (ContentFromBytes(block->Data(), block->Length(), probe) != 0 || probe == nullptr)
            return static_cast<int16_t>(ErrorOutOfMemory);
        const int32_t dataType = probe->GetColumnInteger(ContentType);
        const int32_t version = probe->GetColumnInteger(ContentVersion);
        FreeContentRow(probe);
        // A window's content cannot replace a menu's, for instance; this is answered with 1 and no
        // message.
        if (dataType != type)
            return 1;
        // A newer content is refused with a message to the user as well as the error. The current
        // version and older ones go on.
        if (version > CurrentContentVersion) {
            ShowOkMessage(LibraryNewerClassData, nullptr);
            return LibraryNewerClassData;
        }
    }
    // The insert service rewrites its block in place and the caller's is const, so a copy is used.
    MemoryBlock copy;
    if (!CopyBytes(block->Data(), block->Length(), copy))
        return static_cast<int16_t>(ErrorOutOfMemory);
    if (int16_t error = ClassStoreServices().clipboard.insert(type, library, copy, true))
        return error;
    ListObject* row = nullptr;
    if (int16_t error = library->LoadItem(locator.item, row))
        return error;
    // The class is loaded from here on, so each way out must release it.
    if (!RestoreFromBlock(library, locator.item, copy)) {
        library->ReleaseItem(locator.item);
        return static_cast<int16_t>(ErrorOutOfMemory);
    }
    int16_t error = 0;
    if (IsSystemTableWithData(*row)) {
        String255 name;
        library->GetItemName(locator.item, name);
        NativeOrderColumn10(*row, name);
        error = library->SaveItem(locator.item, nullptr);
        // The refresh waits for a successful save, so it is not run for a table that was not
        // stored.
        if (error == 0)
            RefreshSystemTable(library, name);
    } else {
        // An older content is brought up to date before it is saved. A library of another kind
        // skips this step but is saved all the same.
        if (auto* file = dynamic_cast<LibraryFile*>(library))
            error = file->UpgradeLoadedItem(locator.item, *row);
        // Saved at once: the class is not left half-replaced in the cache.
        if (error == 0)
            error = library->SaveItem(locator.item, nullptr);
    }
    library->ReleaseItem(locator.item);
    // The data context may still hold field definitions made from the former content. They are
    // dropped once the new content is stored.
    if (error == 0) {
        if (DataContext* context = CurrentDataContext()) {
            ItemAddress address;
            address.SetFromLibraryItem(library, locator.item);
            context->DropFieldDefinitions(nullptr, address, GroupClassVariables);
            // A file class also has definitions under its file class number. Their address names
            // the library alone, not the class item.
            if (type == ClassTypeFile) {
                int32_t number = 0;
                library->GetFileClassNumber(locator.item, number);
                ItemAddress owner;
                owner.m_library = library;
                context->DropFieldDefinitions(nullptr, owner, number);
            }
        }
    }
    return error;
}

// Replaces the content of an existing destination class and gives it the dates of the source.
// Either library missing answers 1.
int16_t CopyClassContent(const ClassLocator& source, const ClassLocator& destination) {
    if (source.library == nullptr || destination.library == nullptr)
        return 1;
    int16_t error = 0;
    // Within one library the file class numbers and variables mean the same on both sides, so the
    // packed bytes are taken over unchanged.
    if (source.library == destination.library) {
        ItemHandle from;
        from.Open(source.library, source.item, &error);
        if (error != 0)
            return error;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        from.GetRowData(bytes, length);
        std::vector<uint8_t> content(bytes, bytes + (bytes != nullptr ? length : 0));
        // The bytes are in a vector of their own by now, so the source can be closed before the
        // destination opens.
        from.Close();
        ItemHandle to;
        to.Open(destination.library, destination.item, &error);
        if (error != 0)
            return error;
        to.SetRowData(content.data(), static_cast<int32_t>(content.size()));
        error = to.Save(true);
        to.Close();
    } else {
        // The content travels as the clipboard carries a class.
        ListObject* row = nullptr;
        if ((error = source.library->LoadItem(source.item, row)) != 0)
            return error;
        MemoryBlock block;
        const bool copied = CopyPackedContent(*row, block);
        // Released whether or not the copy succeeded; the steps below need just the block.
        source.library->ReleaseItem(source.item);
        if (!copied)
            return static_cast<int16_t>(ErrorOutOfMemory);
        int32_t type = 0;
        source.library->GetItemType(source.item, type);
        if ((error = ClassStoreServices().clipboard.build(type, source.library, block)) != 0)
            return error;
        // Runs for the destination library and with remapping, since the same file class may have
        // another number there.
        if ((error = ClassStoreServices().clipboard.insert(type, destination.library, block, true)) != 0)
            return error;
        if ((error = destination.library->LoadItem(destination.item, row)) != 0)
            return error;
        if (!RestoreFromBlock(destination.library, destination.item, block))
            error = static_cast<int16_t>(ErrorOutOfMemory);
        // A failed restore skips the save but still reaches the release below.
        if (error == 0)
            error = destination.library->SaveItem(destination.item, nullptr);
        destination.library->ReleaseItem(destination.item);
    }
    if (error != 0)
        return error;
    // Reached after a successful save; an error above leaves the destination's dates as they were.
    for (int16_t field : {IndexFieldCreated, IndexFieldModified}) {
        FullValueCell value;
        source.library->GetIndexField(source.item, field, value);
        destination.library->SetIndexField(destination.item, field, value);
    }
    return 0;
}

// ---- Class list lines ----

namespace {

// Texts of the class list.
constexpr int32_t TextClassListDateFormat = 13027;
constexpr int32_t TextClassTypeFile = 13041;
constexpr int32_t TextClassTypeMenu = 13042;
constexpr int32_t TextClassTypeWindow = 13043;
constexpr int32_t TextClassTypeReport = 13044;
constexpr int32_t TextClassTypeSearch = 13045;
constexpr int32_t TextClassTypeSystemTable = 13048;

// The text numbers are not in step with the types, so each type is named here. Zero means the type
// has no text.
int32_t TypeNameText(int32_t type) {
    switch (type) {
    case ClassTypeFile:
        return TextClassTypeFile;
    case ClassTypeWindow:
        return TextClassTypeWindow;
    case ClassTypeReport:
        return TextClassTypeReport;
    case ClassTypeSearch:
        return TextClassTypeSearch;
    case ClassTypeMenu:
        return TextClassTypeMenu;
    case ClassTypeSystemTable:
        return TextClassTypeSystemTable;
    default:
        return 0;
    }
}

// The date format of class lists, converted into format codes on first use
// and kept for the run.
const CountedString& ClassListDateFormat() {
    // Converted once, so each later line of a list uses the finished format.
    static const String255 coded = [] {
        String255 format;
        LoadResourceText(TextClassListDateFormat, format);
        ConvertDateFormatWords(format, false);
        return format;
    }();
    return coded;
}

// The index date in the class list's format, lower-cased; its year.
int32_t WriteIndexDate(Library* library, int32_t item, int16_t field, String255& out) {
    FullValueCell cell;
    library->GetIndexField(item, field, cell);
    DateTime date;
    bool ok = false;
    cell.GetDateTime(date, SubtypeDefaultDate, ok);
    // The caller passes the same string for several columns, so the former text is cleared first.
    out.SetLength(0);
    FormatDateTime(date, ClassListDateFormat(), out);
    for (int32_t n = 0; n < out.Length(); ++n)
        out.Text()[n] = LowerCaseChar(out.Text()[n]);
    return date.year;
}

} // namespace

// Writes one line of a class list. The result is false without a library or when the modification
// year is 1900; in the latter case the line is still complete.
bool FormatClassListLine(const ClassLocator& locator, const ClassListColumns& columns, CountedString& out) {
    out.SetLength(0);
    Library* library = locator.library;
    if (library == nullptr)
        return false;
    const uint32_t flags = library->GetItemFlags(locator.item);
    // The marks stand before the name: with the name at column 10, the star goes to 7 and the plus
    // to 8, so the name column must leave that room.
    if ((flags & ItemFlagProtected) != 0)
        out.WriteAtColumn(String255("*"), columns.name - 3, false, true);
    if ((flags & ItemFlagAlwaysListed) != 0)
        out.WriteAtColumn(String255("+"), columns.name - 2, false, true);
    String255 text;
    library->GetItemName(locator.item, text);
    out.WriteAtColumn(text, columns.name, false, true);
    int32_t type = 0;
    library->GetItemType(locator.item, type);
    // Cleared so that a type without a text gives an empty column instead of repeating the class
    // name.
    text.SetLength(0);
    if (const int32_t number = TypeNameText(type))
        LoadResourceText(number, text);
    out.WriteAtColumn(text, columns.type, false, true);
    // The year of this date decides the result; the year of the creation date is not used.
    const int32_t year = WriteIndexDate(library, locator.item, IndexFieldModified, text);
    out.WriteAtColumn(text, columns.modified, false, true);
    WriteIndexDate(library, locator.item, IndexFieldCreated, text);
    out.WriteAtColumn(text, columns.created, false, true);
    FullValueCell size;
    library->GetIndexField(locator.item, IndexFieldContentSize, size);
    // The longest 32-bit value, -2147483648, takes 11 characters and the closing zero, so 16 are
    // enough.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", size.GetInteger());
    out.WriteAtColumn(String255(digits), columns.sizeEnd, true, true);
    return year != 1900;
}

// Gives the class a copy of the content; the caller keeps its own block. If the copy cannot be
// made, the class stays as it is and no error is reported.
void RestoreClassFromCopy(Library* library, int32_t item, const MemoryBlock& content) {
    auto* copy = new MemoryBlock();
    if (copy->CopyFrom(content)) {
        MemoryBlock* given = copy;
        library->RestoreItemFromBlock(item, given);
        copy = given;
    }
    delete copy; // the content it replaced, or the copy not taken
}

void FlushClassEditor(Library* library, int32_t item) {
    ClassManagementServices& services = ClassManagement().services;
    // Installed is asked first because calling a service nobody installed is a fatal error.
    // Without open design windows there is no one to notify.
    if (!services.openDesignWindows.Installed() || services.openDesignWindows(library, item) == 0)
        return;
    LibraryCommandState().notifyDesignWindow(library, item, NotifyEditorFlush);
}
