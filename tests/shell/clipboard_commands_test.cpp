// The clipboard commands run in methods on the library's variables: a text
// cut and pasted back, a list and a boolean offering only their link, a
// binary refused, a picture pasted as a bitmap with the library's setting
// 3, a 1 MB text round trip, a paste that cannot read the clipboard leaving
// the variable alone, the test command, and the commands without a
// reference on the focused field.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/clipboard_transfers.h"
#include "core/memory/memory_block.h"
#include "library/manage/open_libraries.h"
#include "output/clipboard_transfers.h"
#include "output/commands/clipboard_commands.h"
#include "platform/base/global_memory.h"
#include "platform/clipboard/clipboard.h"
#include "shell/drawing/stored_pictures.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/visual_object.h"
#include "tests/method/method_lines_fixture.h"
#include "tests/shell/picture_blocks.h"

using namespace method_lines_test;

namespace {

using namespace platform;

class ClipboardCommandsTest : public MethodLinesTest {
protected:
    void SetUp() override {
        MethodLinesTest::SetUp();
        if (HasFatalFailure())
            return;
        CurrentDataContext()
            ->FindFileClassEntry(LibraryScope(), GroupLibraryVariables)
            ->SetDefinitions(WithMoreTypes());
        EmptyTheClipboard();
        m_savedMain = QueueEntry(QueueEntryMain);
        SetQueueEntry(QueueEntryMain, &m_events);
    }
    void TearDown() override {
        SetFocusObject(nullptr);
        m_events.DeleteAll();
        SetQueueEntry(QueueEntryMain, m_savedMain);
        EmptyTheClipboard();
        MethodLinesTest::TearDown();
    }
    // The fixture's variables and a picture P, a binary B and a boolean F.
    static RecordDefinition* WithMoreTypes() {
        RecordDefinition* definition = Variables();
        const struct {
            const char* name;
            int32_t type;
        } more[] = {{"P", TypeBinary27}, {"B", TypeBinary}, {"F", TypeBoolean}, {"W", TypeCharacter}};
        auto field = static_cast<int16_t>(definition->FieldCount());
        for (const auto& f : more) {
            FieldType type;
            type.valueType = f.type;
            type.length = f.type == TypeCharacter ? 10000000 : 0;
            definition->SetFieldType(++field, type);
            definition->SetFieldName(field, String255(f.name));
        }
        return definition;
    }
    static void EmptyTheClipboard() {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        CloseClipboard();
    }
    static void PutText(const std::string& text) {
        ASSERT_EQ(QueueClipboardPutBytes(ClipboardKindText, nullptr,
                                         reinterpret_cast<const uint8_t*>(text.data()),
                                         static_cast<int32_t>(text.size()), true, false),
                  0);
    }
    static std::string ClipboardText() {
        std::unique_ptr<MemoryBlock> block;
        if (ClipboardGetItems(ClipboardKindText, nullptr, block) != 0)
            return "<none>";
        return std::string(reinterpret_cast<const char*>(block->Data()),
                           static_cast<size_t>(block->Length()));
    }
    // The clipboard's link as its three texts joined by "|"; empty when none.
    static std::string Link() {
        uint32_t format = RegisterClipboardFormat("Link");
        if (!IsClipboardFormatAvailable(format) || !OpenClipboard(nullptr))
            return "";
        std::string joined;
        if (HGLOBAL handle = GetClipboardData(format)) {
            const char* data = static_cast<const char*>(GlobalLock(handle));
            size_t size = GlobalSize(handle);
            // The three names as another program reads them: up to the
            // third zero byte (the block may hold spare bytes after it).
            int ends = 0;
            for (size_t i = 0; i < size && ends < 3; ++i) {
                ends += data[i] == 0;
                if (ends < 3)
                    joined.push_back(data[i] == 0 ? '|' : data[i]);
            }
            GlobalUnlock(handle);
        }
        CloseClipboard();
        return joined;
    }
    // Runs the command on the variable (none: no reference) with options 1
    // and 2 for the commands that take them; the flag afterwards.
    bool Run(uint16_t command, const std::string& variable) {
        Store(1, {{command, "", Calculation, variable}});
        RunState().commandFlag = 0;
        EXPECT_EQ(RunAlone(1), CommandMethodEnds);
        m_queue.DeleteAll();
        return RunState().commandFlag != 0;
    }
    void SetText(const std::string& name, const std::string& text) {
        VariableReference reference = Reference(name);
        FullValueCell cell;
        cell.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), SubtypeNotGiven);
        SetVariableValue(reference, cell, false);
        reference.Clear();
    }
    std::string FullText(const std::string& name) {
        VariableReference reference = Reference(name);
        FullValueCell cell;
        GetVariableValue(reference, TypeCharacter, SubtypeNotGiven, cell, false);
        reference.Clear();
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        cell.GetText(bytes, length, false);
        return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    }
    std::vector<uint8_t> Bytes(const std::string& name) {
        VariableReference reference = Reference(name);
        FullValueCell cell;
        GetVariableValue(reference, TypeBinary27, SubtypeNotGiven, cell, false);
        reference.Clear();
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        cell.GetBytes(bytes, length);
        return std::vector<uint8_t>(bytes, bytes + length);
    }
    std::vector<int32_t> QueuedEvents() {
        std::vector<int32_t> types;
        for (PendingAction* a = m_events.Front(); a != nullptr; a = a->Next())
            if (auto* event = dynamic_cast<EventObject*>(a))
                types.push_back(event->Type());
        return types;
    }

    ActionQueue* m_savedMain = nullptr;
    ActionQueue m_events;
};

TEST_F(ClipboardCommandsTest, CutPutsTheTextOnWithoutALinkAndEmptiesTheVariable) {
    SetText("T", "Invoice 42");
    EXPECT_TRUE(Run(CommandClipboardCut, "T"));
    EXPECT_EQ(ClipboardText(), "Invoice 42");
    EXPECT_EQ(Link(), "") << "a cut offers no link";
    EXPECT_EQ(FullText("T"), "");
    // Pasted into another variable and copied again, with the link.
    EXPECT_TRUE(Run(CommandClipboardPaste, "U"));
    EXPECT_EQ(FullText("U"), "Invoice 42");
    EXPECT_TRUE(Run(CommandClipboardCopy, "U"));
    EXPECT_EQ(ClipboardText(), "Invoice 42");
    EXPECT_EQ(Link().substr(0, 7), "Zerva7|");
    EXPECT_EQ(Link().substr(Link().size() - 2), "|U");
}

TEST_F(ClipboardCommandsTest, WhatEachTypeDoesOnCopy) {
    struct Case {
        const char* variable;
        bool flag;
        bool textKept; // the text put on before is still there
        bool link;
    };
    for (Case c : {Case{"L", true, false, true},
                   {"F", true, false, true},
                   {"B", false, true, false},
                   {"I", true, false, true}}) {
        SCOPED_TRACE(c.variable);
        PutText("before");
        EXPECT_EQ(Run(CommandClipboardCopy, c.variable), c.flag);
        EXPECT_EQ(ClipboardText() == "before", c.textKept);
        EXPECT_EQ(!Link().empty(), c.link);
    }
    // The list's link is all there is.
    PutText("before");
    Run(CommandClipboardCopy, "L");
    EXPECT_EQ(ClipboardText(), "<none>");
    // A list is neither cut nor pasted, and a list cut is not cleared.
    EXPECT_FALSE(Run(CommandClipboardCut, "L"));
    PutText("text");
    EXPECT_FALSE(Run(CommandClipboardPaste, "L"));
    EXPECT_FALSE(Run(CommandClipboardClear, "B"));
}

TEST_F(ClipboardCommandsTest, APasteThatCannotReadTheClipboardKeepsTheVariable) {
    SetText("T", "kept");
    PutText("new");
    // Another window holds the clipboard open: it shows text it cannot give.
    int holder = 0;
    ASSERT_TRUE(OpenClipboard(reinterpret_cast<HWND>(&holder)));
    EXPECT_FALSE(Run(CommandClipboardPaste, "T"));
    CloseClipboard();
    EXPECT_EQ(FullText("T"), "kept");
    EXPECT_TRUE(Run(CommandClipboardPaste, "T"));
    EXPECT_EQ(FullText("T"), "new");
}

TEST_F(ClipboardCommandsTest, TheTestCommandAsksForTheVariablesKind) {
    EXPECT_FALSE(Run(CommandClipboardTest, "T")) << "no text on the clipboard";
    PutText("x");
    EXPECT_TRUE(Run(CommandClipboardTest, "T"));
    EXPECT_FALSE(Run(CommandClipboardTest, "P")) << "no picture";
    EXPECT_FALSE(Run(CommandClipboardTest, "L"));
    EXPECT_FALSE(Run(CommandClipboardTest, "")) << "no reference, nothing focused";
}

TEST_F(ClipboardCommandsTest, AMegabyteOfTextGoesAndComesBack) {
    std::string text;
    for (int i = 0; text.size() < 1000000; ++i)
        text += "line " + std::to_string(i) + "\r";
    SetText("W", text);
    ASSERT_EQ(FullText("W").size(), text.size());
    EXPECT_TRUE(Run(CommandClipboardCopy, "W"));
    SetText("W", "");
    EXPECT_TRUE(Run(CommandClipboardPaste, "W"));
    EXPECT_EQ(FullText("W"), text);
}

TEST_F(ClipboardCommandsTest, APictureIsPastedAsABitmapWhenTheLibraryAsks) {
    std::vector<uint8_t> dib = picture_blocks::Dib(8, 4, 24);
    ASSERT_EQ(QueueClipboardPutBytes(ClipboardKindPicture, nullptr, dib.data(),
                                     static_cast<int32_t>(dib.size()), true, false),
              0);
    // The library's setting 3 is kept while it is open.
    AppendOpenLibrary(TestLibrary());
    uint8_t* setting = OpenLibraries::CachedSetting3(TestLibrary());
    ASSERT_NE(setting, nullptr);
    *setting = 0;
    EXPECT_TRUE(Run(CommandClipboardTest, "P"));
    EXPECT_TRUE(Run(CommandClipboardPaste, "P"));
    std::vector<uint8_t> pasted = Bytes("P");
    ASSERT_GT(pasted.size(), 16u);
    EXPECT_EQ(pasted[1], PictureKindDib);
    // Copied again, it is still on the clipboard as that picture.
    EXPECT_TRUE(Run(CommandClipboardCopy, "P"));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    *setting = 1;
    EXPECT_TRUE(Run(CommandClipboardPaste, "P"));
    EXPECT_EQ(Bytes("P")[1], PictureKindPixelMap);
    *setting = 0;
    UnlinkOpenLibrary(TestLibrary());
}

// A window object that shows a variable, as a data field does.
class ShowingField : public VisualObject {
public:
    explicit ShowingField(VariableReference* shown) : m_shown(shown) {}
    bool GetDataReference(VariableReference& out) const override {
        if (m_shown == nullptr)
            return false;
        out.CopyFrom(*m_shown);
        return true;
    }

private:
    VariableReference* m_shown;
};

TEST_F(ClipboardCommandsTest, WithoutAReferenceTheFocusedFieldIsUsed) {
    // A focused field that shows T: its variable is copied and cleared.
    VariableReference shown = Reference("T");
    auto field = std::make_unique<ShowingField>(&shown);
    SetFocusObject(field.get());
    SetText("T", "focused");
    EXPECT_TRUE(Run(CommandClipboardCut, ""));
    EXPECT_EQ(ClipboardText(), "focused");
    EXPECT_EQ(FullText("T"), "");
    EXPECT_TRUE(QueuedEvents().empty());
    // Another object does its own: the copy event, then the clear event.
    auto other = std::make_unique<ShowingField>(nullptr);
    SetFocusObject(other.get());
    EXPECT_TRUE(Run(CommandClipboardCut, ""));
    EXPECT_EQ(QueuedEvents(), (std::vector<int32_t>{EventCommandCopy, EventCommandClear}));
    m_events.DeleteAll();
    EXPECT_TRUE(Run(CommandClipboardPaste, ""));
    EXPECT_EQ(QueuedEvents(), (std::vector<int32_t>{EventCommandPaste}));
    m_events.DeleteAll();
    // Nothing focused: the flag is cleared.
    SetFocusObject(nullptr);
    EXPECT_FALSE(Run(CommandClipboardCopy, ""));
    shown.Clear();
}

} // namespace
