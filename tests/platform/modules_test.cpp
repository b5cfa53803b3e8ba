/*
 * Checks how a shared library is loaded as a module and how strings, images, dialogs and raw bytes
 * are read from its resources. The ResourceLibrary tests share the handle m_module that their
 * fixture provides, while the Modules tests use handles that were never loaded or the running
 * program itself. The last test needs no module: it writes a dialog template to bytes, compares
 * them with a fixed layout and reads them back. Lookups by type and number depend on the table's
 * sort order, which the first test verifies.
 */
#include "platform/modules/modules.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/modules/dialog_template.h"
#include "platform/modules/resource_table.h"
#include "tests/support/resource_library_fixture.h"

namespace {

using test_support::ResourceLibraryPath;

// The library is only loaded: these tests are of the module itself.
class ResourceLibrary : public test_support::ResourceLibraryFixture {
protected:
    // gtest constructs the fixture before it calls SetUp, so the flag is already set when set-up
    // begins.
    ResourceLibrary() { m_install = false; }
};

TEST_F(ResourceLibrary, ExportsOneValidTable) {
    // The symbol names a data table, not a function, so the address is cast straight to the table
    // type.
    auto* table =
        static_cast<const ZervaResourceTable*>(platform::GetProcAddress(m_module, ZERVA_RESOURCE_SYMBOL));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->magic, ZervaResourceMagic);
    EXPECT_EQ(table->version, ZervaResourceVersion);
    EXPECT_GT(table->count, 100u);
    // Sorted by type name, then number: the order lookups rely on.
    for (uint32_t i = 1; i < table->count; ++i) {
        // Types compare by byte value, and within one type the numbers must rise strictly. Numbers
        // 5 and 6 pass, while 5 twice fails, so duplicates are caught as well as disorder.
        int byType = std::strcmp(table->entries[i - 1].type, table->entries[i].type);
        EXPECT_TRUE(byType < 0 || (byType == 0 && table->entries[i - 1].id < table->entries[i].id)) << i;
    }
    EXPECT_EQ(platform::GetProcAddress(m_module, "no_such_symbol"), nullptr);
}

TEST_F(ResourceLibrary, LoadStringCopiesAtMostSizeLessOne) {
    char buffer[64];
    int count = platform::LoadString(m_module, 721, buffer, sizeof buffer);
    EXPECT_EQ(count, 7);
    EXPECT_STREQ(buffer, "January");
    // The size includes the terminator: 4 bytes hold "Jan" and the closing zero, and the count
    // returned leaves the zero out.
    count = platform::LoadString(m_module, 721, buffer, 4);
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(buffer, "Jan");
    // Old text is put in first so that the check below proves an unknown number empties the buffer
    // and does not merely leave it alone.
    std::strcpy(buffer, "stale");
    EXPECT_EQ(platform::LoadString(m_module, 64999, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

TEST_F(ResourceLibrary, LoadingTwiceCountsReferences) {
    platform::HMODULE again = platform::LoadLibrary(ResourceLibraryPath().c_str());
    EXPECT_EQ(again, m_module);
    // A reference taken by the handle counts as a load by the path does.
    EXPECT_EQ(platform::AddLibraryReference(m_module), m_module);
    // The fixture's load, the second load and the added reference make three. Two releases leave
    // one, so the module has to stay loaded for the fixture to release.
    EXPECT_TRUE(platform::FreeLibrary(again));
    EXPECT_TRUE(platform::FreeLibrary(m_module));
    EXPECT_TRUE(platform::IsModuleLoaded(m_module));
    // The bare file name is enough to find a module that was loaded by its path.
    EXPECT_EQ(platform::GetModuleHandle("zervares.so"), m_module);
}

TEST_F(ResourceLibrary, ImagesAndDialogTemplates) {
    platform::ImageResource image;
    ASSERT_TRUE(platform::LoadCursorResource(m_module, 3, image));
    EXPECT_EQ(image.width, 32);
    EXPECT_EQ(image.hotSpotX, 8);
    EXPECT_EQ(image.hotSpotY, 8);
    // A PNG file starts with the byte 0x89 followed by the letters PNG, so the P is at index 1.
    EXPECT_EQ(image.png[1], 'P');
    ASSERT_TRUE(platform::LoadBitmapResource(m_module, 34, image));
    EXPECT_EQ(image.width, 8);
    EXPECT_EQ(image.height, 8);
    EXPECT_TRUE(platform::LoadIconResource(m_module, 3016, image));
    EXPECT_FALSE(platform::LoadIconResource(m_module, 3017, image));
    EXPECT_FALSE(platform::LoadCursorResource(m_module, 5, image));

    platform::DialogTemplate dialog;
    ASSERT_TRUE(platform::LoadDialogTemplate(m_module, 29002, dialog));
    EXPECT_EQ(dialog.className, "FileDlgWClass");
    EXPECT_EQ(dialog.fontName, "MS Sans Serif");
    std::vector<uint16_t> ids;
    for (const platform::DialogItem& item : dialog.items)
        ids.push_back(item.id);
    // Items keep the order of the template and are not sorted by number.
    EXPECT_EQ(ids, (std::vector<uint16_t>{210, 209, 1}));
    ASSERT_TRUE(platform::LoadDialogTemplate(m_module, 29003, dialog));
    EXPECT_EQ(dialog.items.back().text, "&No");
    EXPECT_FALSE(platform::LoadDialogTemplate(m_module, 1, dialog));
}

TEST(Modules, MissingLibraryAndUnknownHandles) {
    EXPECT_EQ(platform::LoadLibrary("/nonexistent/zervares.so"), nullptr);
    EXPECT_EQ(platform::LoadLibrary(""), nullptr);
    EXPECT_FALSE(platform::FreeLibrary(nullptr));
    EXPECT_EQ(platform::AddLibraryReference(nullptr), nullptr);
    char buffer[8] = "x";
    // The address of a local array is a non-null handle that no load returned, so a null check
    // alone is not enough to refuse it.
    auto* notLoaded = reinterpret_cast<platform::HMODULE>(buffer);
    EXPECT_EQ(platform::AddLibraryReference(notLoaded), nullptr);
    EXPECT_FALSE(platform::FreeLibrary(notLoaded));
    EXPECT_EQ(platform::LoadString(nullptr, 1, buffer, sizeof buffer), 0);
    EXPECT_EQ(platform::FindResource(nullptr, 1, "CHARCONV"), nullptr);
}

TEST(Modules, ProgramCarriesItsOwnResources) {
    // A null name asks for the program itself, whose resources are then read through the same
    // calls as a library's.
    platform::HMODULE program = platform::GetModuleHandle(nullptr);
    ASSERT_TRUE(platform::IsModuleLoaded(program));
    char buffer[64];
    platform::LoadString(program, 1, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Could not find DLL:\n");
    platform::LoadString(program, 2, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Error loading DLL:\n");

    platform::HRSRC table = platform::FindResource(program, 1, "CHARCONV");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(platform::SizeofResource(program, table), 130u);
    auto* bytes = static_cast<const uint8_t*>(platform::LockResource(platform::LoadResource(program, table)));
    EXPECT_EQ(bytes[0], 128);
    EXPECT_EQ(bytes[1], 0);
    // Two bytes come before the 128 entries, so the entry for a stored value v is at index v -
    // 126: 128 is at 2 and 255 at 129, the last of the 130 bytes.
    EXPECT_EQ(bytes[2], 196);   // stored 128
    EXPECT_EQ(bytes[129], 153); // stored 255
    EXPECT_EQ(platform::FindResource(program, 2, "CHARCONV"), nullptr);

    platform::HRSRC list = platform::FindResource(program, 1, "PLIST");
    ASSERT_NE(list, nullptr);
    auto* words = static_cast<const uint8_t*>(platform::LoadResource(program, list));
    uint32_t count = platform::SizeofResource(program, list) / 2;
    // Words are put together low byte first and then taken as signed: FF FF becomes -1 and D6 FF
    // becomes -42.
    auto word = [&](uint32_t i) { return static_cast<int16_t>(words[2 * i] | (words[2 * i + 1] << 8)); };
    EXPECT_EQ(word(0), 0);
    EXPECT_EQ(word(1), 577);
    EXPECT_EQ(word(2), -1);
    // The end of the list is checked by counting back from its size, so the test does not fix the
    // list's length.
    EXPECT_EQ(word(count - 1), -42);
    EXPECT_EQ(word(count - 2), 0);
    EXPECT_EQ(word(count - 4), 595);
}

TEST(DialogTemplate, StoredFormMatchesTheOffsetTable) {
    platform::DialogTemplate dialog;
    dialog.style = 0x80C80000;
    dialog.width = 100;
    dialog.height = 40;
    dialog.fontSize = 8;
    dialog.fontName = "Helv";
    dialog.title = "T";
    // Numbers are stored low byte first, so the style 0x80C80000 appears as 00 00 C8 80 and the
    // width 100 as 64 00.
    const std::vector<uint8_t> expected = {0x00, 0x00, 0xC8, 0x80, 0x00, 0x00, 0x00, 0x00,
                                           0x64, 0x00, 0x28, 0x00, 0x08, 0x00, 0x00, 0x00,
                                           0x48, 0x65, 0x6C, 0x76, 0x00, 0x00, 0x54, 0x00};
    EXPECT_EQ(platform::WriteDialogTemplate(dialog), expected);

    platform::DialogItem item;
    item.style = 0x50010001;
    // A negative position shows that the sign survives being written and read back.
    item.x = -2;
    item.y = 3;
    item.width = 50;
    item.height = 14;
    item.id = 1;
    item.className = "Button";
    item.text = "OK";
    dialog.items.push_back(item);
    std::vector<uint8_t> bytes = platform::WriteDialogTemplate(dialog);
    platform::DialogTemplate read;
    ASSERT_TRUE(platform::ReadDialogTemplate(bytes.data(), static_cast<uint32_t>(bytes.size()), read));
    ASSERT_EQ(read.items.size(), 1u);
    EXPECT_EQ(read.items[0].x, -2);
    EXPECT_EQ(read.items[0].style, 0x50010001u);
    EXPECT_EQ(read.items[0].className, "Button");
    EXPECT_EQ(read.items[0].text, "OK");
    EXPECT_EQ(read.title, "T");
    // Every shorter prefix is refused, and so are bytes beyond the end.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(platform::ReadDialogTemplate(bytes.data(), static_cast<uint32_t>(cut), read)) << cut;
    // One byte too many must also fail, so the reader has to use up exactly the length it is
    // given.
    bytes.push_back(0);
    EXPECT_FALSE(platform::ReadDialogTemplate(bytes.data(), static_cast<uint32_t>(bytes.size()), read));
}

} // namespace
