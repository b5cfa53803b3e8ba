/*
 * Carries component objects between the clipboard and the libraries that own them. A paste asks
 * the registry for a node whose format is available, copies the clipboard's bytes if that node
 * wants them, and has MakeComponentObject send the make message. A copy goes the other way: the
 * object's header leads to its owner, whose library fills a block, and the block's bytes go to the
 * clipboard as global memory. Both directions pass a record on the stack in which the library
 * leaves its answer.
 */
#include "externals/host/ui_component_clipboard.h"

#include <cstring>
#include <vector>

#include "core/host/clipboard_transfers.h"
#include "core/host/program_state.h"
#include "core/memory/memory_block.h"
#include "externals/host/ui_component_registry.h"
#include "platform/base/global_memory.h"
#include "platform/clipboard/clipboard.h"

bool MakeComponentObject(UiComponentRegistry& registry, UiComponentNode& node, const uint8_t* data,
                         uint32_t length, bool fromFile, MemoryBlock& out, bool& stored) {
    stored = false;
    UiBlockReference reference{static_cast<uint32_t>(out.Length()), &out, out.Data()};
    UiMakeRecord record{};
    record.source = data;
    record.sourceLength = length;
    record.block = &reference;
    record.fromFile = fromFile ? 1 : 0;
    // A successful send only means the library's entry ran; whether an object came of it is read
    // from made. A failed send leaves stored false.
    if (!registry.SendToLibrary(node.m_libraryFile, UiMessageMake, node.m_libraryId, &record))
        return false;
    stored = record.storedByLibrary != 0;
    return record.made != 0;
}

int16_t PasteComponentObject(MemoryBlock& out, bool restricted, UiComponentRegistry* registry) {
    if (registry == nullptr)
        registry = UiComponents();
    if (registry == nullptr)
        return ClipboardNoComponent;
    uint32_t format = 0;
    UiComponentNode* node = registry->FindPasteableComponent(format, restricted);
    if (node == nullptr)
        return ClipboardNoComponent;
    // The clipboard's data of the format, when the component takes it.
    std::vector<uint8_t> data;
    // Values from UiFormatOleObject up are no clipboard format numbers, so they skip the read. The
    // library is still asked then, with null and length 0, as it is when the clipboard cannot be
    // opened.
    if (node->m_takesClipboardData && format < UiFormatOleObject &&
        platform::OpenClipboard(ProgramState().application.mainWindow())) {
        if (platform::HGLOBAL handle = platform::GetClipboardData(format & 0xFFFF)) {
            const auto* bytes = static_cast<const uint8_t*>(platform::GlobalLock(handle));
            // The handle belongs to the clipboard, so the bytes are copied out before
            // CloseClipboard.
            if (bytes != nullptr)
                data.assign(bytes, bytes + platform::GlobalSize(handle));
            platform::GlobalUnlock(handle);
        }
        platform::CloseClipboard();
    }
    bool stored = false;
    bool made = MakeComponentObject(*registry, *node, data.empty() ? nullptr : data.data(),
                                    static_cast<uint32_t>(data.size()), false, out, stored);
    return made ? ClipboardComponentMade : ClipboardComponentNotMade;
}

bool PutComponentObjectOnClipboard(const uint8_t* object, int32_t length, UiComponentRegistry* registry) {
    if (registry == nullptr)
        registry = UiComponents();
    UiComponentNode* owner =
        registry != nullptr && length > 0 ? registry->OwnerOf(object, static_cast<size_t>(length)) : nullptr;
    if (owner == nullptr)
        return false;
    MemoryBlock data;
    UiBlockReference reference{0, &data, data.Data()};
    UiCopyRecord record{};
    record.data = object;
    record.length = static_cast<uint32_t>(length);
    record.block = &reference;
    if (!registry->SendToLibrary(owner->m_libraryFile, UiMessageCopy, owner->m_libraryId, &record) ||
        record.handled == 0)
        return false;
    if (record.placedByLibrary != 0)
        return true;
    if (record.format == 0 || record.format >= UiFormatOleObject)
        return false;
    platform::HGLOBAL handle =
        platform::GlobalAlloc(platform::GMEM_MOVEABLE, static_cast<size_t>(data.Length()));
    if (handle == nullptr)
        return false;
    if (data.Length() > 0)
        std::memcpy(platform::GlobalLock(handle), data.Data(), static_cast<size_t>(data.Length()));
    platform::GlobalUnlock(handle);
    // After a successful call the system owns the memory and it must not be freed here; after a
    // failed one it is still ours.
    if (platform::SetClipboardData(record.format & 0xFFFF, handle) == nullptr) {
        platform::GlobalFree(handle);
        return false;
    }
    return true;
}
