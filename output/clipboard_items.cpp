#include "output/clipboard_items.h"

#include <cstring>
#include <memory>

#include "core/core_errors.h"
#include "core/memory/memory_block.h"
#include "library/store/class_transfer.h"
#include "library/store/item_handle.h"
#include "library/store/library_variables.h"

namespace {

// Runs the step on an accessor over the block's content and writes the
// content back into the block.
template <typename Step> int16_t AdaptBlock(int32_t kind, Library* library, MemoryBlock& block, Step step) {
    if (block.Length() <= 0)
        return 1;
    // The accessor reads the block in place; the rewritten content goes into
    // the block only once the accessor is closed.
    MemoryBlock* holder = &block;
    std::unique_ptr<ItemHandle> accessor(OpenClassAccessorOnBlock(kind, holder, library));
    if (accessor == nullptr || holder != &block) {
        if (accessor != nullptr)
            accessor->Close();
        return 1;
    }
    int16_t error = step(*accessor);
    std::unique_ptr<MemoryBlock> packed;
    if (error == 0) {
        packed.reset(accessor->SaveToBlock());
        if (packed == nullptr)
            error = static_cast<int16_t>(ErrorOutOfMemory);
    }
    accessor->Close();
    if (error != 0)
        return error;
    if (!block.Resize(packed->Length()))
        return static_cast<int16_t>(ErrorOutOfMemory);
    std::memcpy(block.Data(), packed->Data(), static_cast<size_t>(packed->Length()));
    block.SetLength(packed->Length());
    return 0;
}

} // namespace

int16_t BuildClipboardItems(int32_t kind, Library* library, MemoryBlock& block) {
    return AdaptBlock(kind, library, block,
                      [](ItemHandle& accessor) { return PrepareForTransfer(accessor); });
}

int16_t InsertClipboardItems(int32_t kind, Library* library, MemoryBlock& block, bool remap) {
    return AdaptBlock(kind, library, block, [remap](ItemHandle& accessor) {
        int16_t error = ResolveTransferReferences(accessor, remap);
        if (error == 0)
            error = MergeVariablesIntoLibrary(accessor, false);
        return error;
    });
}
