#include "library/store/class_transfer.h"

#include <vector>

#include "core/values/value_cell.h"
#include "library/store/item_handle.h"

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
    std::vector<uint8_t> content(bytes, bytes + (bytes != nullptr ? length : 0));
    ItemHandle copy;
    copy.Open(library, item, &error);
    if (error == 0) {
        copy.SetRowData(content.data(), static_cast<int32_t>(content.size()));
        copy.Close();
        error = library->SaveItem(item, nullptr);
    }
    if (error != 0) {
        original.Close();
        library->DeleteItem(item);
        return error;
    }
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
