// The UI component libraries of a folder: what they announce, which of them
// is loaded, where each message goes, and the byte requests of the
// callback.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/clipboard_transfers.h"
#include "core/host/ui_component_drawing.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "data/context/variable_reference.h"
#include "externals/host/ui_component_callback.h"
#include "externals/host/ui_component_clipboard.h"
#include "externals/host/ui_component_events.h"
#include "externals/host/ui_component_registry.h"
#include "library/manage/open_libraries.h"
#include "output/clipboard_transfers.h"
#include "platform/base/global_memory.h"
#include "platform/clipboard/clipboard.h"
#include "platform/draw/device_context.h"
#include "shell/app/application_record.h"
#include "shell/drawing/picture_block.h"
#include "shell/drawing/stored_pictures.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/help_bar.h"
#include "shell/native_windows/visual_object.h"
#include "shell/printer/printer_device.h"
#include "tests/externals/component_folder.h"
#include "tests/shell/picture_blocks.h"
#include "windows/command_actions.h"

namespace {

using Lines = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// Gives each test its own folder and its own registry. A test adds libraries first and then calls
// Discover, since only files already in the folder can be found. Tests of code that uses the
// program's registry build a second one and install it instead of m_registry.
class UiComponents : public testing::Test {
protected:
    // Copies a built test library into the folder, by default under its own name. Another file
    // name lets a test vary the name alone while the library stays the same. Adding the same name
    // twice throws, because copy_file does not overwrite.
    void Add(const std::string& library, std::string fileName = std::string()) {
        std::filesystem::create_directories(Folder());
        if (fileName.empty())
            fileName = library + ".so";
        std::filesystem::copy_file(std::string(ZERVA_TEST_UI_COMPONENTS) + "/" + library + ".so",
                                   Folder() + "/" + fileName);
    }
    // The fixture leaves this subfolder to be made by Add or by the test itself, which lets a test
    // run discovery before it exists.
    std::string Folder() const { return m_folder.Path() + "/ui"; }
    void Discover() { m_registry.DiscoverLibrariesIn(Folder()); }
    // The messages the libraries logged, but for the messages of discovery.
    Lines Messages() const {
        Lines lines;
        for (const std::string& line : m_folder.Messages())
            lines.push_back(line);
        return lines;
    }

    component_test::ComponentFolder m_folder;
    UiComponentRegistry m_registry;
};

// Builds an object as a library would store it: a header with the two ids, then extra data bytes,
// all zero otherwise. The component id is stored low byte first, so 0x0102 becomes 02 01.
Bytes Object(uint8_t library, uint16_t component, size_t extra = 4) {
    std::vector<uint8_t> b(UiObjectHeaderSize + extra, 0);
    b[UiObjectLibraryIdOffset] = library;
    b[UiObjectComponentIdOffset] = static_cast<uint8_t>(component);
    b[UiObjectComponentIdOffset + 1] = static_cast<uint8_t>(component >> 8);
    return b;
}

TEST_F(UiComponents, ALibraryAnnouncesTwoComponentsWithFormatsAndFileTypes) {
    Add("UITEST");
    Discover();
    ASSERT_EQ(m_registry.Nodes().size(), 2u);
    // Newest first.
    const UiComponentNode& second = *m_registry.Nodes()[0];
    const UiComponentNode& first = *m_registry.Nodes()[1];
    EXPECT_EQ(first.m_libraryFile, "UITEST.so");
    EXPECT_EQ(first.m_libraryId, 40);
    EXPECT_EQ(first.m_componentId, 1);
    EXPECT_TRUE(first.m_takesClipboardData);
    EXPECT_FALSE(first.m_pasteRestricted);
    EXPECT_TRUE(second.m_pasteRestricted);
    EXPECT_TRUE(first.m_routesCommands);
    ASSERT_EQ(first.m_formats.size(), 2u);
    EXPECT_EQ(first.m_formats[0].value, 1u);
    EXPECT_EQ(first.m_formats[0].name, "Test text");
    // Names keep 16 characters.
    EXPECT_EQ(first.m_formats[1].name, "A format named l");
    EXPECT_EQ(second.m_formats.size(), 1u);
    // The library loaded last stays loaded.
    EXPECT_EQ(m_registry.LoadedFile(), "UITEST.so");

    // File types: the nodes in list order, each from its last to its first.
    EXPECT_EQ(m_registry.CountFileTypes(), 3);
    UiFileType type;
    // File types are numbered from 1 to CountFileTypes. With three of them, both 0 here and 4
    // below lie outside and give nullptr.
    EXPECT_EQ(m_registry.FileTypeByIndex(0, type), nullptr);
    // Component 2 is the newer node, so its single type gets index 1. Component 1 follows with its
    // two types reversed, its last at 2 and its first at 3. The description at index 2 is cut to
    // 16 characters.
    const struct {
        int32_t index;
        const char* extension;
        const char* description;
        uint16_t component;
    } types[] = {
        {1, "upict", "Test picture", 2},
        {2, "ut2", "A description to", 1},
        {3, "utx", "Test text file", 1},
    };
    for (const auto& t : types) {
        SCOPED_TRACE(t.index);
        ASSERT_NE(m_registry.FileTypeByIndex(t.index, type), nullptr);
        // The read stops at a zero or after five bytes, because "upict" uses all five and leaves
        // no room for a terminator. The description needs no terminator either, as its length is
        // stored beside it.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(type.extension),
                              strnlen(reinterpret_cast<const char*>(type.extension), 5)),
                  t.extension);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(type.description), type.descriptionLength),
                  t.description);
        uint16_t component = 0;
        // The library id is the return value and the component id comes back through the
        // reference, both for the same index as the file type.
        EXPECT_EQ(m_registry.ComponentIdsByIndex(t.index, component), 40);
        EXPECT_EQ(component, t.component);
    }
    EXPECT_EQ(m_registry.FileTypeByIndex(4, type), nullptr);

    // The formats one after another, and from the start again.
    UiComponentNode* node = m_registry.FindComponent(40, 1);
    ASSERT_NE(node, nullptr);
    uint32_t value = 0;
    std::string name;
    // The node remembers its place between calls: true starts again at the first format, false
    // goes on to the next. With two formats the third call fails, and value and name are not to be
    // used after that.
    EXPECT_TRUE(node->NextFormat(true, value, name));
    EXPECT_TRUE(node->NextFormat(false, value, name));
    EXPECT_EQ(value, 0xC123u);
    EXPECT_FALSE(node->NextFormat(false, value, name));
    EXPECT_TRUE(node->NextFormat(true, value, name));
    EXPECT_EQ(name, "Test text");
}

TEST_F(UiComponents, FoldersAndFilesThatAnnounceNothingUsable) {
    // No folder, an empty folder: nothing, and messages go nowhere.
    Discover();
    EXPECT_TRUE(m_registry.Nodes().empty());
    std::filesystem::create_directories(Folder());
    Discover();
    m_registry.PassFocus();
    m_registry.NotifyActivation(true);
    m_registry.NotifyPictureFieldWindow(false, nullptr);
    EXPECT_TRUE(Messages().empty());

    // A library without formats loses its component; the refused name and
    // a name cut to 15 characters never load.
    Add("UINOFMT");
    // Both copies are the library that announces two components in the test above, so the file
    // name is the only thing that can keep them out.
    Add("UITEST", "ZERV2UI.so");
    Add("UITEST", "UITESTWITHALONGNAME.so");
    Discover();
    EXPECT_TRUE(m_registry.Nodes().empty());
    // The one line comes from UINOFMT: it was loaded and asked, and its component was dropped
    // afterwards. The two renamed copies logged nothing.
    EXPECT_EQ(Messages(), (Lines{"UILIB42 0"}));
    EXPECT_FALSE(m_registry.LoadLibrary("ZERV2UI.so"));
    // This is the 15-character form of the long name. No file is called that, so the load fails.
    EXPECT_FALSE(m_registry.LoadLibrary("UITESTWITHALONG"));
}

TEST_F(UiComponents, EachObjectGoesToItsOwnLibrary) {
    Add("UITEST");
    Add("UISECOND");
    Discover();
    ASSERT_EQ(m_registry.Nodes().size(), 4u);
    // Drops what the libraries logged during discovery, so that the comparison below sees just the
    // messages of the calls in between.
    m_folder.ClearMessages();
    // The first three rows alternate between the libraries, which forces a change of the loaded
    // one each time. The heights tell the components apart, 21 for component 1 and 22 for 2. The
    // last two rows have no owner, so the library loaded before them stays.
    const struct {
        uint8_t library;
        uint16_t component;
        bool owned;
        int32_t height;
        const char* loaded;
    } cases[] = {
        {40, 2, true, 22, "UITEST.so"}, {41, 1, true, 21, "UISECOND.so"}, {40, 1, true, 21, "UITEST.so"},
        {40, 7, false, 0, "UITEST.so"}, {43, 1, false, 0, "UITEST.so"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.library) + "/" + std::to_string(c.component));
        Bytes object = Object(c.library, c.component);
        int32_t width = 0, height = 0;
        EXPECT_EQ(m_registry.NaturalSize(object.data(), object.size(), false, width, height), c.owned);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(m_registry.LoadedFile(), c.loaded);
    }
    // Five objects were asked about but three lines are logged: an object without an owner is
    // turned down before any library gets a message.
    EXPECT_EQ(Messages(), (Lines{"UILIB40 7", "UILIB41 7", "UILIB40 7"}));

    // A component id 0 owns every object of its library.
    m_registry.AddComponent(0, 43, false, false);
    EXPECT_NE(m_registry.FindComponent(43, 77), nullptr);
    EXPECT_EQ(m_registry.FindComponent(44, 0), nullptr);

    // Messages of the window go to the newest node's library; a broadcast
    // to every node.
    m_registry.DropComponentsWithoutFormats();
    m_folder.ClearMessages();
    m_registry.PassFocus();
    m_registry.Broadcast(UiMessageEvent33);
    // The first line is PassFocus, sent once. The broadcast then logs one line per node, so each
    // library appears twice, and UILIB40 comes first because its nodes are the newer ones.
    EXPECT_EQ(Messages(), (Lines{"UILIB40 13", "UILIB40 16", "UILIB40 16", "UILIB41 16", "UILIB41 16"}));
}

TEST_F(UiComponents, APasteFindsTheFirstComponentWithAFormatThere) {
    Add("UITEST");
    Discover();
    ASSERT_TRUE(platform::OpenClipboard(nullptr));
    // The clipboard outlives a single test, so it is emptied first; text left by another test
    // would match a format and spoil the nullptr expected next.
    platform::EmptyClipboard();
    platform::CloseClipboard();
    uint32_t format = 0;
    EXPECT_EQ(m_registry.FindPasteableComponent(format, false), nullptr);
    // The library says it can: its restricted component, unless restricted.
    ::setenv("UI_TEST_CAN_PASTE", "1", 1);
    UiComponentNode* asked = m_registry.FindPasteableComponent(format, false);
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->m_componentId, 2);
    // No clipboard format matched, so the caller gets this marker in place of a format value and
    // learns that the library itself agreed to the paste.
    EXPECT_EQ(format, UiFormatAskLibrary);
    // With true, components marked m_pasteRestricted are passed over. Component 2 is the one that
    // would have answered, so nothing is left.
    EXPECT_EQ(m_registry.FindPasteableComponent(format, true), nullptr);
    ::unsetenv("UI_TEST_CAN_PASTE");
    // Text on the clipboard: the first component's first format.
    ASSERT_TRUE(platform::OpenClipboard(nullptr));
    platform::EmptyClipboard();
    // The two bytes are never filled in, since the search looks at which formats are present and
    // not at their contents. After SetClipboardData the memory belongs to the clipboard and must
    // not be freed here.
    platform::HGLOBAL text = platform::GlobalAlloc(platform::GMEM_MOVEABLE, 2);
    platform::SetClipboardData(platform::CF_TEXT, text);
    platform::CloseClipboard();
    UiComponentNode* found = m_registry.FindPasteableComponent(format, true);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_componentId, 1);
    EXPECT_EQ(format, 1u);
}

TEST_F(UiComponents, ObjectsGoToTheClipboardThroughTheirLibraryAndPasteBeforeADib) {
    Add("UITEST");
    auto registry = std::make_unique<UiComponentRegistry>();
    registry->DiscoverLibrariesIn(Folder());
    // The clipboard functions work with the program's registry and not with m_registry, so the
    // test installs its own and keeps the previous one to put back.
    auto saved = ReplaceProgramUiComponentRegistry(std::move(registry));
    // A bitmap and text (the first component's format) on the clipboard.
    std::vector<uint8_t> dib = picture_blocks::Dib(4, 4, 24);
    ASSERT_EQ(QueueClipboardPutBytes(ClipboardKindPicture, nullptr, dib.data(),
                                     static_cast<int32_t>(dib.size()), false, false),
              0);
    ASSERT_EQ(QueueClipboardPutBytes(ClipboardKindText, nullptr, reinterpret_cast<const uint8_t*>("hi"), 2,
                                     true, false),
              0);
    std::unique_ptr<MemoryBlock> holder;
    EXPECT_EQ(ClipboardGetItems(ClipboardKindPicture, nullptr, holder), 0);
    ASSERT_NE(holder, nullptr);
    // The library's object: its header, then the clipboard's text.
    Bytes object(holder->Data(), holder->Data() + holder->Length());
    Bytes expected = Object(40, 1, 0);
    // The text was put with length 2, yet three bytes follow the header: the terminating zero is
    // part of what the clipboard holds and the library takes it along.
    expected.insert(expected.end(), {'h', 'i', 0});
    EXPECT_EQ(object, expected);
    // Message 6 being the last one logged shows that the library built this object from the
    // clipboard.
    EXPECT_EQ(Messages().back(), "UILIB40 6");

    // Copied, the object goes on as the text of its data and comes back the
    // same object; one no library owns is refused.
    Bytes copied = Object(40, 1, 0);
    copied.insert(copied.end(), {'a', 'b', 'c'});
    EXPECT_EQ(QueueClipboardPutBytes(ClipboardKindPicture, nullptr, copied.data(),
                                     static_cast<int32_t>(copied.size()), true, false),
              0);
    EXPECT_EQ(Messages().back(), "UILIB40 5");
    // Empties the holder so that the object read next cannot be the one left from the first paste.
    holder.reset();
    EXPECT_EQ(ClipboardGetItems(ClipboardKindPicture, nullptr, holder), 0);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(Bytes(holder->Data(), holder->Data() + holder->Length()), copied);
    Bytes foreign = Object(77, 1);
    EXPECT_EQ(QueueClipboardPutBytes(ClipboardKindPicture, nullptr, foreign.data(),
                                     static_cast<int32_t>(foreign.size()), true, false),
              ErrorClipboardRefused);

    // Without the component the bitmap is what comes.
    ASSERT_EQ(QueueClipboardPutBytes(ClipboardKindPicture, nullptr, dib.data(),
                                     static_cast<int32_t>(dib.size()), false, false),
              0);
    ASSERT_EQ(QueueClipboardPutBytes(ClipboardKindText, nullptr, reinterpret_cast<const uint8_t*>("hi"), 2,
                                     true, false),
              0);
    // Putting the previous registry back also destroys the test's one, which takes UITEST out of
    // the program. The clipboard contents stay as they were just set.
    ReplaceProgramUiComponentRegistry(std::move(saved));
    holder.reset();
    EXPECT_EQ(ClipboardGetItems(ClipboardKindPicture, nullptr, holder), 0);
    ASSERT_NE(holder, nullptr);
    // Byte 1 of a picture block holds its kind.
    EXPECT_EQ(holder->Data()[1], PictureKindDib);
}

TEST_F(UiComponents, ThePictureDrawerHasTheLibraryDrawItsObjects) {
    Add("UITEST");
    auto registry = std::make_unique<UiComponentRegistry>();
    registry->DiscoverLibrariesIn(Folder());
    auto saved = ReplaceProgramUiComponentRegistry(std::move(registry));
    m_folder.ClearMessages();
    // Eight data bytes after the header give a length that can be recognised in the logged
    // message.
    Bytes object = Object(40, 2, 8);
    PictureDrawRequest request;
    request.topLeft = Point{3, 4};
    request.bottomRight = Point{50, 60};
    request.data = object.data();
    request.length = static_cast<uint32_t>(object.size());
    request.alignment = 5;
    request.naturalSize = true;
    platform::HDC dc = platform::CreateCompatibleDC(nullptr);
    DrawPictureOnDc(dc, request);
    // An object no library owns draws nothing.
    Bytes foreign = Object(77, 1);
    request.data = foreign.data();
    DrawPictureOnDc(dc, request);
    platform::DeleteDC(dc);
    ReplaceProgramUiComponentRegistry(std::move(saved));
    // The points are logged as one number each, y in the high half and x in the low: 3,4 gives
    // 00040003 and 50,60 gives 003c0032. Then come alignment 5, natural size 1 and the object's
    // length, 24. A single line shows that the foreign object reached no library.
    EXPECT_EQ(Messages(), (Lines{"UILIB40 4 00040003 003c0032 5 1 24"}));
}

TEST_F(UiComponents, TheByteRequestsOfTheCallback) {
    uint8_t bytes[8] = {1, 2, 3, 0x80, 5, 6, 7, 8};
    // Differs from the first array at index 3 alone, 0x10 against 0x80. As unsigned bytes 0x80 is
    // the greater; compared as signed ones it would be negative and the order would turn round.
    uint8_t other[8] = {1, 2, 3, 0x10, 5, 6, 7, 8};
    // Codes 0 and 27 are not carried out: the callback returns 0 and leaves the data it was handed
    // untouched.
    EXPECT_EQ(UiComponentCallback(0, bytes), 0);
    EXPECT_EQ(UiComponentCallback(27, bytes), 0);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{1, 2, 3, 0x80}));

    // The count is 0 and the result starts at 7, so the 0 read back must have been written by the
    // request: two empty ranges are equal.
    UiCompareRequest compare{bytes, 0, other, 0, 0, 7};
    EXPECT_EQ(UiComponentCallback(UiRequestCompareBytes, &compare), 1);
    EXPECT_EQ(compare.result, 0);
    compare.count = 8;
    UiComponentCallback(UiRequestCompareBytes, &compare);
    EXPECT_EQ(compare.result, 1);
    compare = UiCompareRequest{other, 0, bytes, 0, 8, 0};
    UiComponentCallback(UiRequestCompareBytes, &compare);
    EXPECT_EQ(compare.result, -1);

    // Scanning forwards and backwards: to the byte, or past bytes equal to
    // it; the whole count when none stops it.
    uint8_t scanned[6] = {9, 9, 4, 9, 9, 9};
    // Results are signed distances from the offset. From 5 backwards, indexes 5, 4 and 3 hold 9
    // and the 4 stands at index 2, hence -3. From 3 forwards over three bytes there is no 4, so
    // the result is the count, 3. With skip set, the scan stops at the first byte that differs.
    const struct {
        uint32_t offset;
        int32_t count;
        uint8_t byte, skip;
        int32_t result;
    } scans[] = {{0, 6, 4, 0, 2}, {5, -6, 4, 0, -3}, {0, 6, 9, 1, 2}, {3, 3, 4, 0, 3}, {5, -3, 9, 1, -3}};
    for (const auto& s : scans) {
        SCOPED_TRACE(std::to_string(s.offset) + " " + std::to_string(s.count));
        UiScanRequest scan{scanned, s.offset, s.count, s.byte, s.skip, 99};
        EXPECT_EQ(UiComponentCallback(UiRequestScanBytes, &scan), 1);
        EXPECT_EQ(scan.result, s.result);
    }

    uint8_t moved[6] = {1, 2, 3, 4, 5, 6};
    // Source and target overlap: four bytes go from offset 0 to offset 2 of the same array. A
    // plain copy from the front would read bytes it had already overwritten and give 1 2 1 2 1 2.
    UiMoveRequest move{moved, 0, moved, 2, 4, 1};
    UiComponentCallback(UiRequestMoveBytes, &move);
    EXPECT_EQ(std::vector<uint8_t>(moved, moved + 6), (std::vector<uint8_t>{1, 2, 1, 2, 3, 4}));
    UiFillRequest fill{moved, 1, 3, 0xEE};
    UiComponentCallback(UiRequestFillBytes, &fill);
    EXPECT_EQ(std::vector<uint8_t>(moved, moved + 6), (std::vector<uint8_t>{1, 0xEE, 0xEE, 0xEE, 3, 4}));

    // Resizing a block of the program: size 0 leaves it as it was.
    MemoryBlock block;
    ASSERT_TRUE(block.Resize(4));
    block.SetLength(4);
    UiBlockReference reference{4, &block, block.Data()};
    UiResizeRequest none{0, &reference};
    EXPECT_EQ(UiComponentCallback(UiRequestResizeBlock, &none), 0);
    EXPECT_EQ(block.Length(), 4);
    // Growing may move the block's bytes, so the request must also renew the length and the data
    // pointer in the reference. A library that went on using the old pointer would write to
    // released memory.
    UiResizeRequest grown{300, &reference};
    EXPECT_EQ(UiComponentCallback(UiRequestResizeBlock, &grown), 1);
    EXPECT_EQ(block.Length(), 300);
    EXPECT_EQ(reference.length, 300u);
    EXPECT_EQ(reference.data, block.Data());
}

TEST_F(UiComponents, EventsReachTheComponentsThatTakeThem) {
    Add("UITEST");
    Discover();
    ASSERT_EQ(m_registry.Nodes().size(), 2u);
    // Newest first again: index 0 is component 2, which wants no extra events, and index 1 is
    // component 1, which does.
    const UiComponentNode& plain = *m_registry.Nodes()[0];
    const UiComponentNode& asking = *m_registry.Nodes()[1];
    ASSERT_EQ(asking.m_componentId, 1);
    EXPECT_TRUE(asking.m_extraEvents);
    EXPECT_FALSE(plain.m_extraEvents);

    EXPECT_EQ(UiEventCodeForMessage(4, false), UiEventKey);
    EXPECT_EQ(UiEventCodeForMessage(9, false), UiEventMouse);
    EXPECT_EQ(UiEventCodeForMessage(13, false), UiEventMouse);
    EXPECT_EQ(UiEventCodeForMessage(13, true), 0);
    EXPECT_EQ(UiEventCodeForMessage(5, false), 0);
    // Own events go to every component; the extra ones only where the mask
    // asks for them (the second and the last here).
    const struct {
        int32_t type, first;
        uint16_t asking, plain;
    } events[] = {
        {2, 0, UiEventClick, UiEventClick},
        {3, 0, UiEventDoubleClick, UiEventDoubleClick},
        {4, 0, UiEventActivated, UiEventActivated},
        {16, 0, UiEventFocusGained, UiEventFocusGained},
        {17, 0, UiEventFocusLost, UiEventFocusLost},
        {22, 41, UiEventActivated, UiEventActivated},
        {22, 40, 0, 0},
        {24, 0, 9, 9},
        {25, 0, 10, 10},
        {46, 0, UiEventEditMenu, UiEventEditMenu},
        {0, 0, 0, 0},
        {6, 0, 12, 0},
        {7, 0, 0, 0},
        {42, 0, 20, 0},
        {99, 0, 0, 0},
    };
    for (const auto& e : events) {
        SCOPED_TRACE(std::to_string(e.type) + " " + std::to_string(e.first));
        EXPECT_EQ(UiEventCodeForEvent(e.type, e.first, asking), e.asking);
        EXPECT_EQ(UiEventCodeForEvent(e.type, e.first, plain), e.plain);
    }

    // Posted commands of the components' range go to the newest node's
    // library with the object of the focus; it takes those it consumes.
    m_folder.ClearMessages();
    Bytes object = Object(40, 2, 6);
    // The range is 9000 to 9499. False can mean two things: 8999 and 9500 are never handed over,
    // while 9499 reaches the library and is not consumed. The log below tells them apart.
    EXPECT_FALSE(RouteUiComponentCommand(m_registry, 8999, object.data(), object.size()));
    EXPECT_FALSE(RouteUiComponentCommand(m_registry, 9500, object.data(), object.size()));
    EXPECT_TRUE(RouteUiComponentCommand(m_registry, 9000, object.data(), object.size()));
    // Without an object the given size of 5 is ignored and the library is told a length of 0.
    EXPECT_FALSE(RouteUiComponentCommand(m_registry, 9499, nullptr, 5));
    const std::string length = std::to_string(object.size());
    EXPECT_EQ(Messages(), (Lines{"UILIB40 9 8 9000 " + length, "UILIB40 9 8 9499 0"}));
    UiComponentRegistry empty;
    EXPECT_FALSE(RouteUiComponentCommand(empty, 9000, nullptr, 0));
}

TEST_F(UiComponents, TheNameRequestsOfTheCallback) {
    char buffer[UiTextBufferSize];
    // Filled with a non-zero byte, so that the end of the string read below must come from a
    // terminator the callback wrote.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(UiComponentCallback(UiRequestPrinterName, buffer), 1);
    CountedText<255> printer;
    // The expected name is asked from the same device, so the test holds whichever printer the
    // machine has, or none.
    ThePrinterDevice().GetDeviceName(printer);
    EXPECT_EQ(std::string(buffer),
              std::string(reinterpret_cast<const char*>(printer.Text()), printer.Length()));

    // Without a current library the buffer is emptied and nothing is done.
    std::memset(buffer, 'x', sizeof buffer);
    // The request depends on this program-wide state, so the test first makes sure that no library
    // is current.
    ASSERT_EQ(LibraryState().Current(), nullptr);
    EXPECT_EQ(UiComponentCallback(UiRequestLibraryFileName, buffer), 0);
    EXPECT_EQ(buffer[0], 0);

    // The event mask of a component that is not registered changes nothing.
    uint8_t mask[UiEventMaskSize] = {1};
    UiEventMaskRequest stray{mask, 40, 9, 1};
    EXPECT_EQ(UiComponentCallback(UiRequestEventMask, &stray), 0);
}

// A picture field showing a variable.
class PictureField : public VisualObject {
public:
    // The kind is passed in, so the same class can stand for a picture field and for a field of
    // another kind.
    explicit PictureField(int32_t kind) : VisualObject(kind) {}
    // Gives the same variable whatever the kind is, so when the text field is answered with 0, the
    // reason is its kind and not a missing variable.
    bool GetDataReference(VariableReference& out) const override {
        out.Init();
        out.m_group = 1234;
        out.m_field = 7;
        return true;
    }
};

TEST_F(UiComponents, TheCurrentFieldAndTheHelpBarRequests) {
    // Only a picture field holding the focus is the current field.
    PictureField picture(ObjectKindSubWindow);
    PictureField text(ObjectKindTextEdit);
    const struct {
        VisualObject* current;
        uint32_t group;
        uint16_t field;
    } cases[] = {{nullptr, 0, 0}, {&picture, 1234, 7}, {&text, 0, 0}};
    for (const auto& c : cases) {
        SetCurrentField(c.current);
        // Both members start at 99, so the zeros must have been written. The request counts as
        // carried out even when there is no current field.
        UiFieldRequest request{99, 99};
        EXPECT_EQ(UiComponentCallback(UiRequestCurrentField, &request), 1);
        EXPECT_EQ(request.group, c.group);
        EXPECT_EQ(request.field, c.field);
    }
    // The current field is program-wide state and still points to a local object of this test, so
    // it is cleared before that object goes away.
    SetCurrentField(nullptr);

    // The help bar shows the text, cut to 255 characters; without one the
    // request is not carried out.
    std::string longText(300, 'h');
    UiTextRequest help{longText.c_str()};
    // No application record with a help bar has been set up in this test yet, so there is nowhere
    // to show the text.
    EXPECT_EQ(UiComponentCallback(UiRequestHelpText, &help), 0);
    setenv("ZERVA_DISPLAY", "headless", 1); // the bar measures its font on the screen
    int16_t status = 0;
    ApplicationRecord record(&status);
    record.m_helpBar = std::make_unique<HelpBar>();
    EXPECT_EQ(UiComponentCallback(UiRequestHelpText, &help), 1);
    EXPECT_EQ(record.m_helpBar->ShownText(), std::string(255, 'h'));
    record.m_helpBar.reset();
}

TEST_F(UiComponents, PostedCommandsOfTheComponentsReachTheProgramsLibraries) {
    Add("UITEST");
    auto registry = std::make_unique<UiComponentRegistry>();
    registry->DiscoverLibrariesIn(Folder());
    auto saved = ReplaceProgramUiComponentRegistry(std::move(registry));
    m_folder.ClearMessages();
    Bytes object = Object(40, 1, 2);
    EXPECT_FALSE(
        UiComponentDrawing().routeCommand(8999, object.data(), static_cast<uint32_t>(object.size())));
    // The routing takes no registry argument: it finds the libraries through the program's
    // registry, which is why the test had to install its own above.
    EXPECT_TRUE(UiComponentDrawing().routeCommand(9000, object.data(), static_cast<uint32_t>(object.size())));
    // The command runner hands them over first, with no object in focus.
    CommandAction command(9002);
    RunCommandAction(command);
    ReplaceProgramUiComponentRegistry(std::move(saved));
    EXPECT_EQ(Messages(), (Lines{"UILIB40 9 8 9000 " + std::to_string(object.size()), "UILIB40 9 8 9002 0"}));
}

TEST_F(UiComponents, AnObjectHasTheNaturalSizeItsLibraryTells) {
    Add("UITEST");
    auto registry = std::make_unique<UiComponentRegistry>();
    registry->DiscoverLibrariesIn(Folder());
    auto saved = ReplaceProgramUiComponentRegistry(std::move(registry));
    m_folder.ClearMessages();
    const struct {
        uint8_t library;
        uint16_t component;
        Rect size;
    } cases[] = {
        {40, 2, Rect::Make(0, 0, 30, 22)}, {40, 1, Rect::Make(0, 0, 30, 21)}, {77, 1, Rect{0, 0, 0, 0}}};
    for (const auto& c : cases) {
        Bytes object = Object(c.library, c.component);
        // Starts as a rectangle that is not empty, so the row without an owner shows that GetSize
        // itself sets the size to zero.
        Rect size = Rect::Make(1, 1, 5, 5);
        PictureBlock::GetSize(object.data(), object.size(), size, false);
        EXPECT_TRUE(size.Equals(c.size)) << int(c.library) << " " << c.component;
    }
    ReplaceProgramUiComponentRegistry(std::move(saved));
    EXPECT_EQ(Messages(), (Lines{"UILIB40 7", "UILIB40 7"})) << "no library owns the last";
}

TEST_F(UiComponents, APictureOfTheProgramBecomesABitmapForALibrary) {
    // A DIB picture is converted, and the reference follows the block.
    std::vector<uint8_t> dib = picture_blocks::Dib(4, 3, 24);
    MemoryBlock block;
    // Resize makes the room and SetLength says how many bytes count. Data() is asked after that,
    // because resizing can move the bytes.
    ASSERT_TRUE(block.Resize(static_cast<int32_t>(dib.size())));
    block.SetLength(static_cast<int32_t>(dib.size()));
    std::memcpy(block.Data(), dib.data(), dib.size());
    UiBlockReference reference{static_cast<uint32_t>(dib.size()), &block, block.Data()};
    UiConvertRequest request{{0, 0}, &reference};
    EXPECT_EQ(UiComponentCallback(UiRequestConvertToBitmap, &request), 1);
    // The kind byte changes from DIB to pixel map in the same block. The size read below stays 4
    // by 3, so the picture itself kept its dimensions.
    EXPECT_EQ(block.Data()[1], PictureKindPixelMap);
    EXPECT_EQ(reference.length, static_cast<uint32_t>(block.Length()));
    EXPECT_EQ(reference.data, block.Data());
    Rect size;
    PictureBlock::GetSize(block, size, false);
    EXPECT_TRUE(size.Equals(Rect::Make(0, 0, 4, 3)));

    // An object of a component is no picture of the program: it stays.
    Bytes object = Object(40, 1);
    MemoryBlock other;
    ASSERT_TRUE(other.Resize(static_cast<int32_t>(object.size())));
    other.SetLength(static_cast<int32_t>(object.size()));
    std::memcpy(other.Data(), object.data(), object.size());
    UiBlockReference kept{static_cast<uint32_t>(object.size()), &other, other.Data()};
    UiConvertRequest unchanged{{0, 0}, &kept};
    // The answer is 1 although nothing is converted: it says that the request was handled, not
    // that the block changed. A caller must look at the kind to know what it holds.
    EXPECT_EQ(UiComponentCallback(UiRequestConvertToBitmap, &unchanged), 1);
    EXPECT_EQ(Bytes(other.Data(), other.Data() + other.Length()), object);
}

} // namespace
