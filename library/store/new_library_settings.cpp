#include "library/store/new_library_settings.h"

#include "core/memory/byte_order.h"
#include "core/memory/byte_primitives.h"
#include "core/text/tick_count.h"
#include "library/store/settings_block.h"

int32_t LibraryStampAt(int32_t ticks) {
    // The lowest bit is set, so the value is never the one negative number
    // without a positive counterpart.
    int32_t stamp = static_cast<int32_t>(static_cast<uint32_t>(ticks) | LibraryStampMask);
    return stamp < 0 ? -stamp : stamp;
}

void InitNewLibrarySettings(uint8_t* block) {
    FillBytes(block, NewLibrarySettingsCleared, 0);
    int32_t stamp = LibraryStampAt(TickCount());
    WriteBigEndian32(stamp, block + SettingsNumberOffset);
    WriteBigEndian32(stamp, block + SettingsNumberCopyOffset);
}
