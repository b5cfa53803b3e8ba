// The stamp of a new library: positive and odd at every tick count, written
// twice into a cleared start of the settings block, and accepted when the
// library is opened again, as libraries made before are.
#include <gtest/gtest.h>

#include <cstring>

#include "core/host/system_sources.h"
#include "core/memory/byte_order.h"
#include "core/memory/scoped_value.h"
#include "library/library_errors.h"
#include "library/store/new_library_settings.h"
#include "library/store/settings_block.h"
#include "tests/library/library_fixture.h"

namespace {

TEST(SettingsStamp, EveryTickCountGivesAPositiveOddStamp) {
    struct Case {
        uint32_t ticks;
        int32_t stamp;
    };
    const Case cases[] = {
        {0, 1},
        {1, 1},
        {2, 3},
        {0x7FFFFFFF, 0x7FFFFFFF},
        {0x80000000, 0x7FFFFFFF}, // -0x7FFFFFFF, negated
        {0xFFFFFFFF, 1},
        {0xFFFFFFFE, 1},
        {0x12345678, 0x12345679},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        int32_t stamp = LibraryStampAt(static_cast<int32_t>(c.ticks));
        EXPECT_EQ(stamp, c.stamp);
        EXPECT_GT(stamp, 0);
        EXPECT_EQ(stamp & 1, 1);
    }
}

int64_t FixedMilliseconds() {
    return 1000000; // 60000 ticks
}

TEST(SettingsStamp, TheBlockIsClearedAndStampedTwiceBigEndian) {
    ScopedValue<Service<int64_t()>> clock(SystemSources().time.milliseconds,
                                          SystemSources().time.milliseconds);
    SystemSources().time.milliseconds = FixedMilliseconds;
    uint8_t block[SettingsBlockSize];
    std::memset(block, 0xCC, sizeof block);
    InitNewLibrarySettings(block);
    // 60000 | 1 = 60001 = 0x0000EA61.
    const uint8_t stamp[] = {0x00, 0x00, 0xEA, 0x61};
    EXPECT_EQ(std::memcmp(block + 4, stamp, 4), 0);
    EXPECT_EQ(std::memcmp(block + 24, stamp, 4), 0);
    for (int32_t i = 0; i < NewLibrarySettingsCleared; ++i) {
        if ((i < 4 || i >= 8) && (i < 24 || i >= 28)) {
            EXPECT_EQ(block[i], 0) << i;
        }
    }
    for (int32_t i = NewLibrarySettingsCleared; i < SettingsBlockSize; ++i)
        EXPECT_EQ(block[i], 0xCC) << i;
    // Within the same tick the next library gets the same stamp.
    uint8_t second[SettingsBlockSize] = {};
    InitNewLibrarySettings(second);
    EXPECT_EQ(std::memcmp(second, block, NewLibrarySettingsCleared), 0);
}

class SettingsStampLibrary : public LibraryTest {};

TEST_F(SettingsStampLibrary, NewLibraryOpensAndOlderStampsStillOpen) {
    LibraryFile* library = CreateLibrary("NEW.LBS");
    uint32_t stamp = library->LibraryNumber();
    EXPECT_EQ(stamp & 1, 1u);
    EXPECT_LT(stamp, 0x80000000u);
    library->Close();
    LibraryFile* reopened = NewLibraryObject();
    ASSERT_EQ(OpenLibrary(reopened, "NEW.LBS", false), 0);
    EXPECT_EQ(reopened->LibraryNumber(), stamp);
    reopened->Close();

    // A library of an even stamp, and one with the top bit set, as older
    // libraries were made.
    for (uint32_t older : {0x12345678u, 0x80000002u}) {
        SCOPED_TRACE(older);
        LibraryFile* made = CreateLibrary("OLD.LBS");
        {
            int16_t error = 0;
            LibraryHeaderBlock header(made, true, error);
            ASSERT_EQ(error, 0);
            WriteBigEndian32(static_cast<int32_t>(older), header.Block() + SettingsNumberOffset);
            WriteBigEndian32(static_cast<int32_t>(older), header.Block() + SettingsNumberCopyOffset);
            LibrarySessionScope scope(*made);
            ASSERT_EQ(header.Save(true), 0);
            header.CloseBlock();
        }
        made->Close();
        LibraryFile* old = NewLibraryObject();
        ASSERT_EQ(OpenLibrary(old, "OLD.LBS", false), 0);
        EXPECT_EQ(old->LibraryNumber(), older);
        old->Close();
    }
}

} // namespace
