// The picture control on the headless display: its picture drawn
// stretched to the control, at its natural size or along one scroll bar,
// its scroll range, one level of undo that swaps the picture with the one
// kept when the focus came, and cut, copy and paste through the platform
// clipboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/host/action_result.h"
#include "core/host/clipboard_transfers.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/memory/scoped_value.h"
#include "fields/picture_control.h"
#include "fields/text_edit_control.h"
#include "output/clipboard_transfers.h"
#include "platform/base/global_memory.h"
#include "platform/clipboard/clipboard.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/gui/painting.h"
#include "shell/drawing/picture_block.h"
#include "shell/drawing/stored_pictures.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/mouse_tracking.h"
#include "tests/shell/native_window_fixture.h"
#include "tests/shell/picture_blocks.h"
#include "windows/container_object.h"

namespace {

using namespace platform;

constexpr COLORREF Black = 0x000000;
using MessageBox = Service<bool(bool, bool, int16_t, bool, int32_t, const CountedString*)>;

// A message box that adds the number of each message shown to messages and
// answers none.
MessageBox RecordingMessageBox(std::vector<int32_t>& messages) {
    static std::vector<int32_t>* sink = nullptr;
    sink = &messages;
    MessageBox recorder = UserDialogs().messageBox;
    recorder = [](bool, bool, int16_t, bool, int32_t number, const CountedString*) {
        sink->push_back(number);
        return false;
    };
    return recorder;
}

class PictureControlTest : public native_test::NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        content = new ContainerObject(1);
        window = new NativeWindow(content, Rect::Make(20, 20, 420, 260), native_test::DocumentKind, true);
    }
    static void SetPicture(PictureControl* control, const std::vector<uint8_t>& block) {
        ASSERT_TRUE(control->SetTextBytes(block.data(), static_cast<int32_t>(block.size()), false));
    }
    static std::vector<uint8_t> Picture(const PictureControl* control) {
        MemoryBlock copy;
        control->CopyText(copy);
        return std::vector<uint8_t>(copy.Data(), copy.Data() + copy.Length());
    }
    ContainerObject* content = nullptr;
    NativeWindow* window = nullptr;
};

// A 20 x 10 picture (black left half, white right half) in a 100 x 40
// control: stretched, its black half reaches the control's middle; at its
// natural size only the top-left 10 x 10 is black and the white half
// ends at column 20.
TEST_F(PictureControlTest, ThePictureIsStretchedOrDrawnAtItsNaturalSize) {
    struct Case {
        const char* name;
        bool natural;
        bool bothBars;
        bool blackAtMiddle;
        int16_t whiteColumn; // a column of the white half on the top row
    };
    const Case cases[] = {
        {"stretched", false, false, true, 75},
        {"natural size", true, false, false, 15},
        {"both scroll bars", false, true, false, 15},
    };
    std::vector<PictureControl*> controls;
    for (const Case& c : cases) {
        int16_t top = static_cast<int16_t>(10 + 50 * (&c - cases));
        auto* control = new PictureControl(static_cast<int16_t>(&c - cases + 1), content,
                                           Rect::Make(10, top, 110, static_cast<int16_t>(top + 40)));
        SetPicture(control, picture_blocks::Dib(20, 10, 24));
        control->SetNaturalSize(c.natural);
        control->m_horizontalScrollBar = control->m_verticalScrollBar = c.bothBars ? 1 : 0;
        EXPECT_EQ(control->DrawsAtNaturalSize(), c.natural || c.bothBars) << c.name;
        controls.push_back(control);
    }
    content->Realise();
    window->BringToFront(true);
    Pump();
    HDC dc = GetDC(window->m_window);
    for (const Case& c : cases) {
        Rect inner{};
        controls[static_cast<size_t>(&c - cases)]->GetInnerRectDirect(inner);
        EXPECT_EQ(GetPixel(dc, inner.left + 3, inner.top + 3), Black) << c.name;
        EXPECT_NE(GetPixel(dc, inner.left + c.whiteColumn, inner.top + 3), Black) << c.name;
        EXPECT_EQ(GetPixel(dc, inner.left + 40, inner.top + 30) == Black, c.blackAtMiddle) << c.name;
    }
    ReleaseDC(window->m_window, dc);
}

// Undo swaps the picture with the one kept when the focus came, so a
// second undo brings the changed picture back; losing the focus drops it.
TEST_F(PictureControlTest, UndoSwapsThePictureWithTheKeptOne) {
    auto* control = new PictureControl(1, content, Rect::Make(10, 10, 110, 50));
    const std::vector<uint8_t> first = picture_blocks::Dib(20, 10, 24);
    const std::vector<uint8_t> second = picture_blocks::Dib(8, 8, 8);
    EXPECT_FALSE(control->Undo()); // nothing kept
    SetPicture(control, first);
    control->OnFocusGained(false);
    ASSERT_TRUE(control->HasUndoPicture());
    EXPECT_FALSE(control->Undo()); // the kept picture is the present one
    SetPicture(control, second);
    control->OnFocusGained(false); // a kept picture stays
    for (const std::vector<uint8_t>* expected : {&first, &second, &first}) {
        EXPECT_TRUE(control->Undo());
        EXPECT_EQ(Picture(control), *expected);
    }
    control->OnFocusLost(true); // quietly: kept
    EXPECT_TRUE(control->HasUndoPicture());
    control->OnFocusLost(false);
    EXPECT_FALSE(control->HasUndoPicture());
    EXPECT_FALSE(control->Undo());
    // Without a picture when the focus came, undo takes the picture away
    // and a second undo brings it back.
    auto* empty = new PictureControl(2, content, Rect::Make(120, 10, 220, 50));
    empty->OnFocusGained(false);
    SetPicture(empty, first);
    EXPECT_TRUE(empty->Undo());
    EXPECT_FALSE(empty->HasPicture());
    EXPECT_TRUE(empty->Undo());
    EXPECT_EQ(Picture(empty), first);
}

// Only the release of an enabled control raises an event: a click, or a
// double click, with the key modifiers.
TEST_F(PictureControlTest, TheReleaseOfAnEnabledControlRaisesAClick) {
    auto* control = new PictureControl(1, content, Rect::Make(10, 10, 110, 50));
    struct Case {
        int16_t phase;
        bool disabled;
        bool doubleClick;
        int32_t subType; // 0: no event
    };
    const Case cases[] = {
        {TrackPressed, false, false, 0},
        {TrackMovedInside, false, false, 0},
        {TrackReleasedInside, false, false, FieldEventClick},
        {TrackReleasedInside, false, true, FieldEventDoubleClick},
        {TrackReleasedInside, true, false, 0},
    };
    for (const Case& c : cases) {
        control->SetDisabled(c.disabled);
        ActionResult result;
        control->TrackMouse(c.phase, Point{20, 20}, 0, 0, 0x40000, c.doubleClick, result);
        auto* event = dynamic_cast<EventObject*>(result.Action());
        ASSERT_EQ(event != nullptr, c.subType != 0) << c.phase << " " << c.disabled;
        if (event == nullptr)
            continue;
        EXPECT_EQ(event->Type(), EventField);
        EXPECT_EQ(event->SubType(), c.subType);
        EXPECT_EQ(event->Value2(), 0x40000u);
    }
}

// The clear and undo commands: clear keeps the picture for undo, and a
// disabled control refuses cut, paste and clear with message 1260 and
// keeps its picture.
TEST_F(PictureControlTest, ClearKeepsThePictureForUndoAndADisabledControlRefusesIt) {
    std::vector<int32_t> messages;
    ScopedValue<MessageBox> guard(UserDialogs().messageBox, RecordingMessageBox(messages));
    auto* control = new PictureControl(1, content, Rect::Make(10, 10, 110, 50));
    const std::vector<uint8_t> picture = picture_blocks::Dib(20, 10, 24);
    SetPicture(control, picture);
    auto run = [&](int32_t type) {
        EventObject event(type, 0, 0, control, nullptr);
        ActionResult result;
        control->HandleEvent(event, result);
    };
    control->m_disabled = 1;
    for (int32_t type : {EventCommandCut, EventCommandPaste, EventCommandClear})
        run(type);
    EXPECT_EQ(messages, (std::vector<int32_t>(3, MessageFieldNotChangeable)));
    EXPECT_EQ(Picture(control), picture);
    control->m_disabled = 0;
    run(EventCommandClear);
    EXPECT_FALSE(control->HasPicture());
    run(EventCommandUndo);
    EXPECT_EQ(Picture(control), picture);
    EXPECT_EQ(messages.size(), 3u);
}

// With one scroll bar the picture keeps its natural extent along the bar
// and is stretched across it; the scroll range is the natural size, and
// follows the picture.
TEST_F(PictureControlTest, OneBarKeepsTheNaturalExtentAlongItAndTheRangeIsTheNaturalSize) {
    auto* control = new PictureControl(1, content, Rect::Make(10, 10, 110, 50));
    SetPicture(control, picture_blocks::Dib(20, 10, 24));
    const Rect piece = Rect::Make(10, 10, 110, 50);
    struct Case {
        const char* name;
        uint8_t horizontal, vertical;
        bool natural;
        Rect expected; // scrolled by 3 across and 2 down
    };
    const Case cases[] = {
        {"no bars", 0, 0, false, Rect::Make(7, 8, 107, 48)},
        {"horizontal bar", 1, 0, false, Rect::Make(7, 10, 27, 50)},
        {"vertical bar", 0, 1, false, Rect::Make(10, 8, 110, 18)},
        {"both bars", 1, 1, false, Rect::Make(7, 8, 107, 48)},
        {"horizontal bar, natural size", 1, 0, true, Rect::Make(7, 8, 107, 48)},
    };
    for (const Case& c : cases) {
        control->m_horizontalScrollBar = c.horizontal;
        control->m_verticalScrollBar = c.vertical;
        control->SetNaturalSize(c.natural);
        Rect target = control->PictureRect(piece, 3, 2);
        EXPECT_EQ(std::vector<int>({target.left, target.top, target.right, target.bottom}),
                  std::vector<int>({c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
            << c.name;
    }
    content->Realise();
    EXPECT_EQ(control->m_horizontalMaximum, 20);
    EXPECT_EQ(control->m_verticalMaximum, 10);
    SetPicture(control, picture_blocks::Dib(64, 48, 8));
    EXPECT_EQ(control->m_horizontalMaximum, 64);
    EXPECT_EQ(control->m_verticalMaximum, 48);
    ASSERT_TRUE(control->Clear());
    EXPECT_EQ(control->m_horizontalMaximum, 0);
    EXPECT_EQ(control->m_verticalMaximum, 0);
}

class PictureControlClipboard : public PictureControlTest {
protected:
    void SetUp() override {
        PictureControlTest::SetUp();
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        CloseClipboard();
    }
    static bool Holds(uint32_t format) { return IsClipboardFormatAvailable(format); }
    // A kind 4 picture but for the image size of its header, which a pasted
    // DIB has filled in.
    static std::vector<uint8_t> PixelsOf(std::vector<uint8_t> block) {
        if (block.size() >= 40)
            std::fill(block.begin() + 36, block.begin() + 40, 0);
        return block;
    }
    void Run(PictureControl* control, int32_t type) {
        EventObject event(type, 0, 0, control, nullptr);
        ActionResult result;
        control->HandleEvent(event, result);
    }
};

// Copy puts the picture on the clipboard as a packed DIB, cut does too and
// clears it (undo brings it back), and paste takes it into another control
// with the present picture kept for undo. A portable colour bitmap goes on
// as the DIB it converts to.
TEST_F(PictureControlClipboard, CutCopyAndPasteGoThroughThePlatformClipboard) {
    const std::vector<uint8_t> dib = picture_blocks::Dib(20, 10, 8);
    auto* source = new PictureControl(1, content, Rect::Make(10, 10, 110, 50));
    auto* target = new PictureControl(2, content, Rect::Make(120, 10, 220, 50));
    SetPicture(source, dib);
    Run(source, EventCommandCopy);
    EXPECT_TRUE(Holds(CF_DIB));
    EXPECT_EQ(Picture(source), dib);
    const std::vector<uint8_t> other = picture_blocks::Dib(8, 8, 1);
    SetPicture(target, other);
    Run(target, EventCommandPaste);
    EXPECT_EQ(PixelsOf(Picture(target)), PixelsOf(dib));
    EXPECT_EQ(target->m_horizontalMaximum, 20);
    Run(target, EventCommandUndo);
    EXPECT_EQ(Picture(target), other);

    // Cut: on the clipboard, gone from the control, back by undo.
    SetPicture(source, other);
    Run(source, EventCommandCut);
    EXPECT_FALSE(source->HasPicture());
    Run(target, EventCommandPaste);
    EXPECT_EQ(PixelsOf(Picture(target)), PixelsOf(other));
    Run(source, EventCommandUndo);
    EXPECT_EQ(Picture(source), other);

    // A portable colour bitmap is pasted back as the DIB it converts to.
    MemoryBlock portable;
    ASSERT_TRUE(PictureBlock::ToPortableBitmap(dib.data() + 16, dib.size() - 16, portable));
    SetPicture(source, std::vector<uint8_t>(portable.Data(), portable.Data() + portable.Length()));
    Run(source, EventCommandCopy);
    Run(target, EventCommandPaste);
    std::vector<uint8_t> pasted = Picture(target);
    ASSERT_GT(pasted.size(), 16u + 40u);
    EXPECT_EQ(pasted[1], PictureKindDib);
    EXPECT_EQ(std::vector<uint8_t>(pasted.end() - 200, pasted.end()),
              std::vector<uint8_t>(dib.end() - 200, dib.end()));
}

// A disabled control still copies; an empty clipboard pastes nothing; a
// picture the clipboard refuses gives message 4065. Without a picture copy
// puts nothing there.
TEST_F(PictureControlClipboard, ACopyOfADisabledControlAndAPasteOfNothing) {
    std::vector<int32_t> messages;
    ScopedValue<MessageBox> guard(UserDialogs().messageBox, RecordingMessageBox(messages));
    auto* control = new PictureControl(1, content, Rect::Make(10, 10, 110, 50));
    Run(control, EventCommandCopy);
    EXPECT_FALSE(Holds(CF_DIB));
    EXPECT_FALSE(control->Paste());
    EXPECT_FALSE(control->HasPicture());
    const std::vector<uint8_t> picture = picture_blocks::Dib(20, 10, 24);
    SetPicture(control, picture);
    control->m_disabled = 1;
    Run(control, EventCommandCopy);
    EXPECT_TRUE(Holds(CF_DIB));
    EXPECT_TRUE(messages.empty());
    control->m_disabled = 0;
    std::vector<uint8_t> broken = picture_blocks::Dib(20, 10, 24);
    broken.resize(70);
    SetPicture(control, broken);
    Run(control, EventCommandCopy);
    EXPECT_EQ(messages, std::vector<int32_t>{MessageCopyFailed});
    Run(control, EventCommandCut);
    EXPECT_EQ(Picture(control), broken); // not cleared when not copied
}

// The Edit menu: a control without a picture offers paste only while the
// clipboard holds a picture, and neither cut nor clear; with a picture it
// offers cut, copy and clear, and undo once a picture is kept.
TEST_F(PictureControlClipboard, TheEditMenuFollowsThePictureAndTheClipboard) {
    auto* control = new PictureControl(1, content, Rect::Make(10, 10, 110, 50));
    auto offered = [&] {
        EditMenuState state = control->EditMenu();
        std::string line;
        const char* names[] = {"undo", "cut", "copy", "paste", "clear", "all", "further"};
        for (int i = EditUndo; i <= EditFurther; ++i)
            if (state.availability[i] != 0)
                line += std::string(line.empty() ? "" : " ") + names[i];
        return line;
    };
    EXPECT_EQ(offered(), "all further");
    const std::vector<uint8_t> picture = picture_blocks::Dib(20, 10, 24);
    ASSERT_EQ(QueueClipboardPutBytes(ClipboardKindPicture, nullptr, picture.data(),
                                     static_cast<int32_t>(picture.size()), true, false),
              0);
    EXPECT_EQ(offered(), "paste all further");
    ASSERT_TRUE(control->Paste());
    EXPECT_EQ(offered(), "undo cut copy paste clear all");
    control->m_disabled = 1;
    EXPECT_EQ(offered(), "undo copy");
}

} // namespace
