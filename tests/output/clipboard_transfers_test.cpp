// The clipboard queue: what one write puts on the clipboard, the text
// formats with their line ends, the class item formats, the metafile
// pictures and their placeable headers, and the OLE queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/host/clipboard_transfers.h"
#include "core/host/program_state.h"
#include "core/memory/memory_block.h"
#include "output/clipboard_transfers.h"
#include "platform/base/global_memory.h"
#include "platform/clipboard/clipboard.h"
#include "platform/draw/enhanced_metafiles.h"
#include "platform/draw/metafiles.h"
#include "shell/drawing/stored_pictures.h"
#include "fields/class_object_painting.h"
#include "shell/native_windows/class_objects.h"
#include "tests/library/library_fixture.h"
#include "tests/shell/picture_blocks.h"

namespace {

using namespace platform;
using Bytes = std::vector<uint8_t>;

// Drives the clipboard queue from outside: blocks are queued, the last one with the write flag
// set, and the result is looked at both as raw platform formats and through ClipboardGetItems. The
// ClipboardQueue fixture holds the static helpers for this, and QueueHelpers lends them to the
// second fixture, which needs a library to build window objects in. The queue outlives a single
// call, so entries queued without a write stay pending until a later call writes them. Placeable
// builds metafile headers by hand, including broken ones.
Bytes Of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The line-end setting as a test wants it, put back afterwards.
class LineFeeds {
public:
    // Saves the installed function, not its answer, so the destructor can put the same one back. A
    // function pointer cannot carry the value of on, hence two lambdas without captures; the plus
    // turns both into bool (*)(), the common type the conditional needs.
    explicit LineFeeds(bool on) : m_saved(ProgramState().settings.lineFeedsAfterReturns.Installation()) {
        ProgramState().settings.lineFeedsAfterReturns = on ? +[] { return true; } : +[] { return false; };
    }
    ~LineFeeds() { ProgramState().settings.lineFeedsAfterReturns = m_saved; }
    LineFeeds(const LineFeeds&) = delete;
    LineFeeds& operator=(const LineFeeds&) = delete;

private:
    bool (*m_saved)();
};

// Starts each test with an empty clipboard. SetUp does not touch the queue itself, so a test
// should not end with entries still pending, or the next one could write them along with its own.
class ClipboardQueue : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        CloseClipboard();
    }
    // With write false the entry only waits; with write true it goes out together with those
    // already waiting. fileFormat marks a metafile whose bits follow a placeable header instead of
    // the clipboard record.
    static int16_t Queue(int32_t kind, const Bytes& bytes, bool write, bool fileFormat = false) {
        return QueueClipboardPutBytes(kind, nullptr, bytes.data(), static_cast<int32_t>(bytes.size()), write,
                                      fileFormat);
    }
    // The bytes are empty both on an error and when no block came, so only error tells whether the
    // read worked.
    static Bytes Get(int32_t kind, int16_t& error) {
        std::unique_ptr<MemoryBlock> holder;
        error = ClipboardGetItems(kind, nullptr, holder);
        if (error != 0 || holder == nullptr)
            return {};
        return Bytes(holder->Data(), holder->Data() + holder->Length());
    }
    // Reads a format without the queue's own code. The bytes are copied while the clipboard is
    // open and the handle locked, because the handle remains the clipboard's. The length is the
    // whole memory object's, so a text shows its closing zero: "rich" gives five bytes.
    static Bytes Raw(uint32_t format) {
        Bytes bytes;
        if (!OpenClipboard(nullptr))
            return bytes;
        if (HGLOBAL handle = GetClipboardData(format)) {
            const auto* data = static_cast<const uint8_t*>(GlobalLock(handle));
            bytes.assign(data, data + GlobalSize(handle));
            GlobalUnlock(handle);
        }
        CloseClipboard();
        return bytes;
    }
    // Walks everything on the clipboard, starting from 0 and ending when 0 comes back. Comparing
    // the whole list therefore also proves that no other format is there.
    static std::vector<uint32_t> Formats() {
        std::vector<uint32_t> formats;
        if (!OpenClipboard(nullptr))
            return formats;
        for (uint32_t f = EnumClipboardFormats(0); f != 0; f = EnumClipboardFormats(f))
            formats.push_back(f);
        CloseClipboard();
        return formats;
    }
    // Registering a name again gives the number it already has, so this finds the formats the
    // queue registered.
    static uint32_t Named(const char* name) { return RegisterClipboardFormat(name); }
};

TEST_F(ClipboardQueue, AnEighthEntryIsRefusedAndTheQueueEmptied) {
    // Nothing is written here, so the entries pile up to the limit. The one after that is refused
    // and takes the waiting ones with it, which leaves no half of a transfer for a later write.
    for (int i = 0; i < ClipboardQueueSize; ++i)
        ASSERT_EQ(Queue(ClipboardKindText, Of("x"), false), 0);
    EXPECT_EQ(ClipboardQueueLength(), ClipboardQueueSize);
    EXPECT_EQ(Queue(ClipboardKindText, Of("y"), false), ErrorClipboardQueueFull);
    EXPECT_EQ(ClipboardQueueLength(), 0);
    // Kind 0 queues nothing.
    EXPECT_EQ(Queue(0, Of("z"), false), 0);
    EXPECT_EQ(ClipboardQueueLength(), 0);
}

TEST_F(ClipboardQueue, StyledTextGoesWithItsPlainTextAndFallsBackToIt) {
    LineFeeds off(false);
    ASSERT_EQ(Queue(ClipboardKindStyledText, Of("rich"), true), 0);
    Bytes styled = Raw(Named(ZERVA_CLIPBOARD_STYLED_TEXT_FORMAT));
    // The styled format opens with a four-byte count, lowest byte first: 4, 0, 0, 0 for the four
    // bytes of "rich". The plain text has no count and ends with a zero instead.
    EXPECT_EQ(styled, (Bytes{4, 0, 0, 0, 'r', 'i', 'c', 'h'}));
    EXPECT_EQ(Raw(CF_TEXT), (Bytes{'r', 'i', 'c', 'h', 0}));
    int16_t error = 0;
    EXPECT_EQ(Get(ClipboardKindStyledText, error), Of("rich"));

    // Only plain text there: styled text asked for gets it.
    ASSERT_EQ(Queue(ClipboardKindText, Of("plain"), true), 0);
    // The styled text of the first write is gone too: a write replaces what was there and does not
    // add to it.
    EXPECT_EQ(Formats(), (std::vector<uint32_t>{CF_TEXT}));
    EXPECT_EQ(Get(ClipboardKindStyledText, error), Of("plain"));
    EXPECT_EQ(error, 0);
    // A styled count past its bytes takes what is there.
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Emptied first, or the plain text from before could answer for the styled one.
    EmptyClipboard();
    // Built by hand, since the count has to be wrong: it claims 200 bytes where two follow, and
    // the read must stop at the end of the memory.
    Bytes cut{200, 0, 0, 0, 'a', 'b'};
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, cut.size());
    std::memcpy(GlobalLock(handle), cut.data(), cut.size());
    GlobalUnlock(handle);
    SetClipboardData(Named(ZERVA_CLIPBOARD_STYLED_TEXT_FORMAT), handle);
    CloseClipboard();
    EXPECT_EQ(Get(ClipboardKindStyledText, error), Of("ab"));
}

TEST_F(ClipboardQueue, LineEndsOutAndIn) {
    // out is compared as it lies on the clipboard, while in makes the full trip through queue and
    // read. With feeds on, CR becomes CR LF going out and CR LF becomes CR coming back; with feeds
    // off neither changes. The lengths 5 and 4 keep the closing zero in the expected strings.
    const struct {
        bool feeds;
        std::string out, onClipboard, in, back;
    } cases[] = {
        {true, "a\rb", std::string("a\r\nb\0", 5), "a\r\nb", "a\rb"},
        {false, "a\rb", std::string("a\rb\0", 4), "a\r\nb", "a\r\nb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feeds);
        // Lives for one pass, so the saved setting is back before the next case saves it again.
        LineFeeds setting(c.feeds);
        ASSERT_EQ(Queue(ClipboardKindText, Of(c.out), true), 0);
        EXPECT_EQ(Raw(CF_TEXT), Of(c.onClipboard));
        ASSERT_EQ(Queue(ClipboardKindText, Of(c.in), true), 0);
        int16_t error = 0;
        EXPECT_EQ(Get(ClipboardKindText, error), Of(c.back));
    }
}

TEST_F(ClipboardQueue, ClassItemsGoAsTheirNamedFormats) {
    // A sequence of method lines alone writes nothing and is dropped.
    ASSERT_EQ(Queue(ClipboardKindText, Of("before"), true), 0);
    // Answers 0 although nothing goes out, so the caller gets no sign that the entry was dropped.
    ASSERT_EQ(Queue(ClipboardKindMethodSequence, Of("seq"), true), 0);
    EXPECT_EQ(ClipboardQueueLength(), 0);
    // The text from before is still there, which shows that a write with nothing to put does not
    // empty the clipboard either.
    EXPECT_EQ(Formats(), (std::vector<uint32_t>{CF_TEXT}));

    // With a text the sequence goes too, and of two texts only the first.
    LineFeeds off(false);
    ASSERT_EQ(Queue(ClipboardKindMethodSequence, Of("seq"), false), 0);
    ASSERT_EQ(Queue(ClipboardKindText, Of("one"), false), 0);
    ASSERT_EQ(Queue(ClipboardKindText, Of("two"), false), 0);
    // This write sends all four entries. The second text is passed over without an error.
    ASSERT_EQ(Queue(ClipboardKindMethodLines, Of("lines"), true), 0);
    EXPECT_EQ(Raw(Named(ZERVA_CLIPBOARD_SEQUENCE_FORMAT)), Of("seq"));
    EXPECT_EQ(Raw(CF_TEXT), (Bytes{'o', 'n', 'e', 0}));
    EXPECT_EQ(Raw(Named(ZERVA_CLIPBOARD_FIELD_FORMAT)), Of("lines"));
    int16_t error = 0;
    EXPECT_EQ(Get(ClipboardKindMethodLines, error), Of("lines"));
    EXPECT_EQ(Get(ClipboardKindMethodSequence, error), Of("seq"));
    // Bytes that hold no class content of the type asked for are not it.
    Get(ClipboardKindWindowObjects, error);
    // Window objects use the same named format as method lines, so finding the format is not
    // enough: the content decides, and "lines" is refused here although it was just read as method
    // lines.
    EXPECT_EQ(error, 1);
}

TEST_F(ClipboardQueue, MetafilesGoOnAsMetafilesAndComeBack) {
    const struct {
        const char* what;
        Bytes block;
        uint32_t format;
    } cases[] = {
        {"metafile", picture_blocks::Metafile(8, 100, 50), CF_METAFILEPICT},
        {"mapping mode 0 goes as 1", picture_blocks::Metafile(0, 100, 50), CF_METAFILEPICT},
        {"enhanced", picture_blocks::EnhancedMetafile(20, 10), CF_ENHMETAFILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Queue(ClipboardKindPicture, c.block, true), 0);
        EXPECT_EQ(Formats(), (std::vector<uint32_t>{c.format}));
        int16_t error = 0;
        Bytes back = Get(ClipboardKindPicture, error);
        ASSERT_EQ(error, 0);
        if (c.format == CF_METAFILEPICT) {
            // Byte 16 is the low byte of the mapping mode, the first field of the record. Mode 0
            // comes back as 1; the rest of the block must be unchanged.
            Bytes expected = c.block;
            if (expected[16] == 0)
                expected[16] = 1;
            EXPECT_EQ(back, expected);
        } else {
            // The record before the bits comes back zero: the frame is the
            // metafile's own.
            ASSERT_EQ(back.size(), c.block.size());
            // Skips the 16 leading bytes and the 16-byte record, and compares the bits alone.
            EXPECT_EQ(Bytes(back.begin() + 32, back.end()), Bytes(c.block.begin() + 32, c.block.end()));
        }
    }
    // Bits that are no metafile are refused.
    Bytes broken = picture_blocks::Metafile(8, 100, 50);
    // Leaves 8 bytes of bits after offset 32, fewer than the 18 of a metafile header.
    broken.resize(40);
    EXPECT_EQ(Queue(ClipboardKindPicture, broken, true), ErrorClipboardRefused);
}

// A placeable header of the rectangle at units per inch, with its checksum.
Bytes Placeable(int left, int top, int right, int bottom, int inch, bool goodSum = true) {
    Bytes b(22, 0);
    auto put = [&b](size_t at, int v) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put(0, 0xCDD7);
    put(2, 0x9AC6);
    put(6, left);
    put(8, top);
    put(10, right);
    put(12, bottom);
    put(14, inch);
    uint16_t sum = 0;
    for (size_t i = 0; i < 10; ++i)
        sum ^= static_cast<uint16_t>(b[i * 2] | b[i * 2 + 1] << 8);
    put(20, goodSum ? sum : sum ^ 1);
    return b;
}

// Keeps the key and all ten summed words but loses the checksum, so only a check of the length can
// turn it down.
Bytes CutShort() {
    Bytes header = Placeable(0, 0, 1, 1, 1);
    header.resize(20);
    return header;
}

TEST_F(ClipboardQueue, PlaceableHeadersGiveTheExtents) {
    // Extents are in hundredths of a millimetre, 2540 to the inch: 720 units at 1440 per inch give
    // 1270. They are rounded to the nearest, 1 and 3 units at 1000 giving 2.54 and 7.62, so 3 and
    // 8, and the order of the corners does not matter. A width of 30000 at 1000 would be 76200;
    // the header still counts as valid, but both extents become 0. An invalid header gives mode 1
    // and no extents.
    const struct {
        const char* what;
        Bytes header;
        bool valid;
        int32_t mode, width, height;
    } cases[] = {
        {"an inch by half an inch", Placeable(0, 0, 1440, 720, 1440), true, 8, 2540, 1270},
        {"turned round", Placeable(1440, 720, 0, 0, 1440), true, 8, 2540, 1270},
        {"rounded", Placeable(0, 0, 1, 3, 1000), true, 8, 3, 8},
        {"too large", Placeable(0, 0, 30000, 10, 1000), true, 8, 0, 0},
        {"no units per inch", Placeable(0, 0, 1440, 720, 0), false, 1, 0, 0},
        {"wrong checksum", Placeable(0, 0, 1440, 720, 1440, false), false, 1, 0, 0},
        {"no key", Bytes(22, 0), false, 1, 0, 0},
        {"cut short", CutShort(), false, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The -1 shows whether the function sets all three values even when it answers false.
        int32_t mode = -1, width = -1, height = -1;
        EXPECT_EQ(PlaceableMetafileExtents(c.header.data(), c.header.size(), mode, width, height), c.valid);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }

    // In file form the bits follow the placeable header; the record made
    // for the clipboard carries its extents.
    Bytes metafile = picture_blocks::Metafile(8, 100, 50);
    for (bool zeroUnits : {false, true}) {
        SCOPED_TRACE(zeroUnits);
        // The file form keeps the 16 leading bytes and has the 22-byte header where the 16-byte
        // record was, so its bits start at 38 instead of 32.
        Bytes file(metafile.begin(), metafile.begin() + 16);
        Bytes header = Placeable(0, 0, 1440, 720, zeroUnits ? 0 : 1440);
        file.insert(file.end(), header.begin(), header.end());
        file.insert(file.end(), metafile.begin() + 32, metafile.end());
        // A header without units per inch does not stop the transfer: the metafile still goes on,
        // with mode 1 and extents 0 in its record.
        ASSERT_EQ(Queue(ClipboardKindPicture, file, true, true), 0);
        ASSERT_TRUE(OpenClipboard(nullptr));
        HGLOBAL record = GetClipboardData(CF_METAFILEPICT);
        ASSERT_NE(record, nullptr);
        METAFILEPICT pict;
        // Copied while the clipboard is open, as the record is not to be used after the close; the
        // checks below read the copy.
        std::memcpy(&pict, GlobalLock(record), sizeof pict);
        GlobalUnlock(record);
        CloseClipboard();
        EXPECT_EQ(pict.mm, zeroUnits ? 1 : 8);
        EXPECT_EQ(pict.xExt, zeroUnits ? 0 : 2540);
        EXPECT_EQ(pict.yExt, zeroUnits ? 0 : 1270);
    }
}

TEST_F(ClipboardQueue, OleQueriesAnswerFalseAndRememberIt) {
    EXPECT_FALSE(QueryOleClipboard("StdFileEditing", 1, 8, 2));
    // The answer outlasts the query and can be asked for on its own.
    EXPECT_TRUE(OleClipboardMissing());
    EXPECT_FALSE(QueryOleClipboard("StdFileEditing", 1, 8, 1));
}

} // namespace

namespace {

// The queue's helpers for a fixture with a library.
struct QueueHelpers : ClipboardQueue {
    using ClipboardQueue::Formats;
    using ClipboardQueue::Named;
    using ClipboardQueue::Queue;
    using ClipboardQueue::Raw;
};

// Needs a library, so it derives from LibraryTest and reaches the queue's helpers through
// QueueHelpers. ClipboardQueue's SetUp does not run for it, so the clipboard is emptied here as
// well, after the base class has been set up and the library made.
class ClipboardClassObjects : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        m_library = CreateLibrary();
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        CloseClipboard();
    }
    // The packed content of a window class whose objects are a push button
    // and, as asked, a text object and a picture object.
    Bytes WindowObjects(bool text, const Bytes& picture) {
        // Counts across calls and tests, so that each window class gets a name of its own: FORM1,
        // FORM2 and so on.
        static int made = 0;
        int32_t item = Create(m_library, ("FORM" + std::to_string(++made)).c_str(), ClassTypeWindow);
        ClassObjectIterator objects(m_library, item, false);
        EXPECT_EQ(objects.InsertObject(ObjectTypePushButton, true, 10, 60, 20, 60, true), 0);
        if (text) {
            EXPECT_EQ(objects.InsertObject(ObjectTypeText, true, 40, 10, 18, 100, true), 0);
            const uint8_t hello[] = {'H', 'e', 'l', 'l', 'o'};
            objects.SetObjectText(16, hello, 5);
        }
        // A picture object takes its block through the same call as a text takes its characters.
        // Empty bytes mean no such object.
        if (!picture.empty()) {
            EXPECT_EQ(objects.InsertObject(ObjectTypePicture, true, 80, 10, 30, 30, true), 0);
            objects.SetObjectText(16, picture.data(), static_cast<int32_t>(picture.size()));
        }
        // The packed block is owned here and copied out. If packing gives none, the result is
        // empty, which the test checks before it queues anything.
        std::unique_ptr<MemoryBlock> packed(objects.SaveToBlock());
        return packed != nullptr ? Bytes(packed->Data(), packed->Data() + packed->Length()) : Bytes();
    }
    LibraryFile* m_library = nullptr;
};

} // namespace

// Window objects copied alone bring a text (the first text object's styled
// text, else the first named object's name) and a picture (the first
// picture object's) when they have them; a text queued with them is kept.
TEST_F(ClipboardClassObjects, WindowObjectsAloneBringTheirTextAndPicture) {
    using Q = QueueHelpers;
    const Bytes dib = picture_blocks::Dib(4, 4, 24);
    // An empty plain means that a text is expected but its bytes are not compared. In the second
    // case the class has a text object, yet the queued text wins and no styled text is made from
    // the object.
    const struct {
        const char* what;
        bool textObject;
        Bytes picture;
        const char* queuedText;
        Bytes plain;
        bool styled;
        bool hasPicture;
    } cases[] = {
        {"a text object and a picture", true, dib, nullptr, {'H', 'e', 'l', 'l', 'o', 0}, true, true},
        {"a text queued with them", true, Bytes(), "mine", {'m', 'i', 'n', 'e', 0}, false, false},
        {"only a named object", false, Bytes(), nullptr, {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes content = WindowObjects(c.textObject, c.picture);
        ASSERT_FALSE(content.empty());
        // Queued without a write, so it is already waiting when the window objects go out and
        // takes the place of the text they would bring.
        if (c.queuedText != nullptr)
            ASSERT_EQ(Q::Queue(ClipboardKindText,
                               Bytes(c.queuedText, c.queuedText + std::strlen(c.queuedText)), false),
                      0);
        ASSERT_EQ(Q::Queue(ClipboardKindWindowObjects, content, true), 0);
        // The formats added for the text and the picture must not stay behind in the queue either.
        EXPECT_EQ(ClipboardQueueLength(), 0);
        std::vector<uint32_t> formats = Q::Formats();
        auto has = [&formats](uint32_t format) {
            return std::find(formats.begin(), formats.end(), format) != formats.end();
        };
        EXPECT_TRUE(has(Q::Named(ZERVA_CLIPBOARD_FIELD_FORMAT)));
        if (!c.plain.empty())
            EXPECT_EQ(Q::Raw(CF_TEXT), c.plain);
        else
            EXPECT_TRUE(has(CF_TEXT)) << "the push button's name";
        EXPECT_EQ(has(Q::Named(ZERVA_CLIPBOARD_STYLED_TEXT_FORMAT)), c.styled);
        EXPECT_EQ(has(CF_DIB), c.hasPicture);
    }
    // Bytes that are no class content render nothing and go as they are.
    ASSERT_EQ(Q::Queue(ClipboardKindWindowObjects, Bytes{1, 2, 3}, true), 0);
    // The list is exact: no text and no picture were made from the three bytes, and nothing of the
    // last case remains.
    EXPECT_EQ(Q::Formats(), (std::vector<uint32_t>{Q::Named(ZERVA_CLIPBOARD_FIELD_FORMAT)}));
}
