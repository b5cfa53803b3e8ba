// The clipboard of text edit controls: plain and styled text through the
// platform clipboard with their line ends and counts, copy, cut and paste
// with the pasted text filtered, the messages of a failed copy and of a
// disabled control, the queue's limit, and undo around the edits.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/host/action_result.h"
#include "core/host/clipboard_transfers.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/memory/scoped_value.h"
#include "fields/text_edit_control.h"
#include "output/clipboard_transfers.h"
#include "platform/base/global_memory.h"
#include "platform/clipboard/clipboard.h"
#include "shell/app/platform_startup.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/installed_menus.h"
#include "windows/container_object.h"

namespace {

using MessageBox = Service<bool(bool, bool, int16_t, bool, int32_t, const CountedString*)>;

// Drives text between edit controls and the platform clipboard and checks both ends: the raw bytes
// left on the clipboard and the text left in the control. The clipboard outlives a single test, so
// SetUp empties it and no test sees what another one copied. Controls are made in a container that
// is not realised and has no window here, so the edits work on text and selection alone. Puts
// whose fifth argument is true can be read back at once; with false the entries stay in the queue.
class TextEditClipboard : public testing::Test {
protected:
    void SetUp() override {
        BuildCharacterSets();
        Empty();
    }
    // ASSERT_TRUE returns from the function it stands in, so this helper must be void, and a
    // failed open skips the emptying without ending the calling test.
    static void Empty() {
        ASSERT_TRUE(platform::OpenClipboard(nullptr));
        platform::EmptyClipboard();
        platform::CloseClipboard();
    }
    // The raw bytes of a format on the platform clipboard.
    static std::string Raw(uint32_t format) {
        std::string bytes;
        // A clipboard that cannot be opened gives a marker text, which keeps it apart from a
        // missing format; that gives an empty string.
        if (!platform::OpenClipboard(nullptr))
            return "(not open)";
        if (void* handle = platform::GetClipboardData(format)) {
            const char* data = static_cast<const char*>(platform::GlobalLock(handle));
            // The whole block is taken, terminating NUL included, so expected strings are built
            // with an explicit length. The comparisons rely on GlobalSize giving exactly the
            // stored size.
            bytes.assign(data, platform::GlobalSize(handle));
            platform::GlobalUnlock(handle);
        }
        platform::CloseClipboard();
        return bytes;
    }
    static std::string Text(const TextEditControl& edit) {
        String255 text;
        edit.GetText(text);
        return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
    }
    TextEditControl& Make(const char* text, bool multiLine) {
        auto* edit = new TextEditControl(1, &container, Rect::Make(0, 0, 300, 120));
        edit->SetMultiLine(multiLine);
        edit->SetText(String255(text), false);
        return *edit;
    }
    // Records the messages shown instead of showing them.
    std::vector<int32_t> messages;
    ContainerObject container{1};
};

TEST_F(TextEditClipboard, PlainTextGoesOutWithLineFeedsAndANulAndComesBackWithout) {
    // Holds a lone carriage return and a full CR LF pair: the first must gain a line feed and the
    // second must not be doubled.
    std::string text = "one\rtwo\r\nthree";
    ASSERT_EQ(QueueClipboardPutBytes(ClipboardKindText, nullptr,
                                     reinterpret_cast<const uint8_t*>(text.data()),
                                     static_cast<int32_t>(text.size()), true, false),
              0);
    std::string raw = Raw(platform::CF_TEXT);
    // 3 + 2 + 3 + 2 + 5 is 15 characters with both line ends as CR LF, and the NUL makes 16.
    EXPECT_EQ(raw, std::string("one\r\ntwo\r\nthree\0", 16));
    std::unique_ptr<MemoryBlock> back;
    ASSERT_EQ(ClipboardGetItems(ClipboardKindText, nullptr, back), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back->Data()), back->Length()), "one\rtwo\rthree");
    EXPECT_TRUE(CanPasteText(false));
}

TEST_F(TextEditClipboard, StyledTextCarriesItsCountAndGoesOnAsPlainTextToo) {
    // The literals are split because a hex escape takes in all hex digits that follow: "\x02b"
    // would be read as one number. The parts give 3 + 4 + 1 = 8 bytes.
    std::string styled = std::string("a\x0e\x02") + "b\x10\x01\x05" + "c";
    ASSERT_EQ(QueueClipboardPutBytes(ClipboardKindStyledText, nullptr,
                                     reinterpret_cast<const uint8_t*>(styled.data()),
                                     static_cast<int32_t>(styled.size()), true, false),
              0);
    std::string raw = Raw(platform::RegisterClipboardFormat("CF_J2RichText"));
    // The styled format starts with its byte count, 8, as four bytes with the lowest first, and
    // has no NUL at the end.
    EXPECT_EQ(raw, std::string("\x08\0\0\0", 4) + styled);
    // The plain copy drops the style codes with their operands: 0x0e takes one byte with it, 0x10
    // takes two, and "abc" remains.
    EXPECT_EQ(Raw(platform::CF_TEXT), std::string("abc\0", 4));
    std::unique_ptr<MemoryBlock> back;
    ASSERT_EQ(ClipboardGetItems(ClipboardKindStyledText, nullptr, back), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back->Data()), back->Length()), styled);
    // Without styled text, asking for it gives the plain text.
    Empty();
    QueueClipboardPutBytes(ClipboardKindText, nullptr, reinterpret_cast<const uint8_t*>("xy"), 2, true,
                           false);
    ASSERT_EQ(ClipboardGetItems(ClipboardKindStyledText, nullptr, back), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back->Data()), back->Length()), "xy");
    Empty();
    // With no text of either kind the result is 1, not 0, so callers can tell an empty clipboard
    // from a successful read.
    EXPECT_EQ(ClipboardGetItems(ClipboardKindText, nullptr, back), 1);
    EXPECT_FALSE(CanPasteText(true));
}

TEST_F(TextEditClipboard, AnEighthQueuedEntryIsRefusedAndEmptiesTheQueue) {
    // The fifth argument is false here, so nothing is sent on and the entries pile up until
    // ClipboardQueueSize is reached.
    for (int i = 0; i < ClipboardQueueSize; ++i)
        ASSERT_EQ(QueueClipboardPutBytes(ClipboardKindText, nullptr, reinterpret_cast<const uint8_t*>("x"), 1,
                                         false, false),
                  0);
    EXPECT_EQ(ClipboardQueueLength(), ClipboardQueueSize);
    EXPECT_EQ(QueueClipboardPutBytes(ClipboardKindText, nullptr, reinterpret_cast<const uint8_t*>("x"), 1,
                                     false, false),
              ErrorClipboardQueueFull);
    // The refusal costs more than the new entry: those queued before it are gone as well.
    EXPECT_EQ(ClipboardQueueLength(), 0);
}

TEST_F(TextEditClipboard, CopyCutAndPasteGoThroughThePlatformClipboard) {
    TextEditControl& edit = Make("hello world", false);
    edit.SetSelection(0, 5);
    ASSERT_EQ(edit.Copy(), 0);
    EXPECT_EQ(Raw(platform::CF_TEXT), std::string("hello\0", 6));
    // After the copy the text is unchanged, so 6 to 11 is still "world"; cutting it leaves "hello
    // " with its trailing blank.
    edit.SetSelection(6, 11);
    edit.Cut();
    EXPECT_EQ(Text(edit), "hello ");
    EXPECT_EQ(Raw(platform::CF_TEXT), std::string("world\0", 6));
    edit.SetSelection(0, 0);
    edit.Paste();
    EXPECT_EQ(Text(edit), "worldhello ");
    int32_t anchor = 0, caret = 0;
    edit.GetSelection(anchor, caret);
    // The caret ends behind the pasted text: insertion at 0 plus the five characters of "world".
    EXPECT_EQ(caret, 5);
    // Undo takes the paste back; undo again redoes it.
    edit.Undo();
    EXPECT_EQ(Text(edit), "hello ");
    edit.Undo();
    EXPECT_EQ(Text(edit), "worldhello ");
}

TEST_F(TextEditClipboard, TheEditCommandsArriveAsEvents) {
    TextEditControl& edit = Make("hello world", false);
    // A fresh result for each command keeps the action of an earlier one from satisfying the check
    // that this one set something.
    auto send = [&](int32_t type) {
        EventObject event(type, 0, 0, &edit, nullptr);
        ActionResult result;
        edit.HandleEvent(event, result);
        EXPECT_TRUE(result.IsSet()) << type;
    };
    edit.SetSelection(0, 6);
    send(9); // cut
    EXPECT_EQ(Text(edit), "world");
    send(13); // select all
    // The paste replaces the selected "world" with the "hello " cut before. Removal and insertion
    // form one undo step, since a single undo brings "world" back.
    send(11); // paste over it
    EXPECT_EQ(Text(edit), "hello ");
    send(14); // undo
    EXPECT_EQ(Text(edit), "world");
    edit.SetSelection(0, 2);
    send(10); // copy
    send(12); // clear
    EXPECT_EQ(Text(edit), "rld");
    EXPECT_EQ(Raw(platform::CF_TEXT), std::string("wo\0", 3));
}

TEST_F(TextEditClipboard, PastedTextIsFilteredForTheControl) {
    // The literal is split so that the "c" is not read as a further digit of \x01.
    std::string text = "a\tb\x01"
                       "c\rd\ne";
    QueueClipboardPutBytes(ClipboardKindText, nullptr, reinterpret_cast<const uint8_t*>(text.data()),
                           static_cast<int32_t>(text.size()), true, false);
    TextEditControl& single = Make("", false);
    single.SetUpperCase(true);
    single.Paste();
    // The control character and the line ends become blanks while the tab stays. The carriage
    // return gives one blank, not two, because the line feed added for the clipboard is removed
    // again on the way back.
    EXPECT_EQ(Text(single), "A\tB C D E");
    TextEditControl& multi = Make("", true);
    multi.Paste();
    // A multi-line control keeps the carriage return and the lone line feed; \x01 still becomes a
    // blank. The clipboard text survived the first paste, so it can be pasted again.
    EXPECT_EQ(Text(multi), "a\tb c\rd\ne");
}

TEST_F(TextEditClipboard, AFailedCopyShowsItsMessageAndADisabledControlRefusesEdits) {
    // The recorder captures nothing, so it reaches the fixture's list through this static pointer,
    // which is set anew on each run because the fixture object differs.
    static std::vector<int32_t>* sink = nullptr;
    sink = &messages;
    MessageBox recorder = UserDialogs().messageBox;
    recorder = [](bool, bool, int16_t, bool, int32_t number, const CountedString*) {
        sink->push_back(number);
        return false;
    };
    ScopedValue<MessageBox> guard(UserDialogs().messageBox, recorder);
    TextEditControl& edit = Make("hello", false);
    edit.SetSelection(0, 5);
    // Another window holds the clipboard open: the copy fails.
    ASSERT_TRUE(platform::OpenClipboard(reinterpret_cast<platform::HWND>(0x1234)));
    EXPECT_EQ(edit.Copy(), ErrorClipboardRefused);
    // The clipboard must be closed on behalf of the other window, or the copy at the end of the
    // test would be refused too.
    platform::CloseClipboard();
    EXPECT_EQ(messages, (std::vector<int32_t>{MessageCopyFailed}));
    // Dropping the copy's message leaves the next comparison with those of the three refused edits
    // alone.
    messages.clear();
    edit.m_disabled = 1;
    edit.Cut();
    edit.Paste();
    edit.Clear();
    // Parentheses give three equal elements, one for each refused edit; braces would make a list
    // of two different numbers. Paste is refused although the clipboard is still empty, so the
    // disabled state is reported even with nothing to paste.
    EXPECT_EQ(messages, (std::vector<int32_t>(3, MessageFieldNotChangeable)));
    EXPECT_EQ(Text(edit), "hello");
    // Copy still works.
    EXPECT_EQ(edit.Copy(), 0);
    EXPECT_EQ(Raw(platform::CF_TEXT), std::string("hello\0", 6));
}

} // namespace
