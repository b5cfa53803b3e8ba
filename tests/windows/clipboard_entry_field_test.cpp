// The clipboard commands without a reference on the focused entry field of
// an open window: the field lends the variable it shows, whose text is cut
// to the clipboard and pasted back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/host/clipboard_transfers.h"
#include "core/memory/memory_block.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "method/run/run_state.h"
#include "method/stored_method_line.h"
#include "output/clipboard_transfers.h"
#include "output/commands/clipboard_commands.h"
#include "platform/clipboard/clipboard.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"
#include "tests/support/window_class_builder.h"
#include "tests/windows/window_run_fixture.h"
#include "windows/window_instance.h"

namespace {

using test_support::WindowClassBuilder;

// Opens a window with a single entry field, gives the field's variable a text and runs the cut and
// paste commands while the field has the focus. The commands carry no reference, so the focused
// field decides which variable they work on. The checks read the clipboard and the variable
// directly, not the field's display.
class ClipboardCommandsOnEntryField : public WindowRunTest {
protected:
    void TearDown() override {
        // The focus is released first, so that it does not go on pointing at a field whose native
        // window is destroyed next. The window is checked for null because a failed assertion can
        // end the test before it is opened.
        SetFocusObject(nullptr);
        if (m_window != nullptr && m_window->m_nativeWindow != nullptr) {
            NativeWindow* native = m_window->m_nativeWindow;
            native->Destroy();
            delete native;
        }
        m_name.Clear();
        WindowRunTest::TearDown();
    }
    std::string Value() {
        // Reads the variable itself, so the result shows what the command stored and not what the
        // field displays.
        FullValueCell cell;
        GetVariableValue(m_name, TypeCharacter, SubtypeNotGiven, cell, false);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        cell.GetText(bytes, length, false);
        return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    }
    bool Run(uint16_t command) {
        EditableCommandLine line(command);
        ItemAddress address;
        address.m_library = m_library;
        // The flag is cleared before the call, so a success left over from an earlier command
        // cannot pass for this one's.
        RunState().commandFlag = 0;
        EXPECT_EQ(ExecuteClipboardCommands(line, address), 0);
        return RunState().commandFlag != 0;
    }

    VariableReference m_name;
    WindowInstance* m_window = nullptr;
};

TEST_F(ClipboardCommandsOnEntryField, CutAndPasteWithoutAReferenceWorkOnTheFocusedField) {
    OneLibraryVariable(TypeCharacter, 100, m_name);
    int32_t item = Create(m_library, "Entry", ClassTypeWindow);
    {
        // The builder's block ends after the save, so the window is opened on a class that is
        // already stored.
        WindowClassBuilder builder(m_library, item);
        builder.Add(0, 10, 10, 200, 20);
        builder.Variable(m_name);
        builder.Iterator().Save(true);
    }
    m_window = new WindowInstance(m_library, item, true, nullptr);
    m_display.Pump();
    VisualObject* field = m_window->FirstChild();
    ASSERT_NE(field, nullptr);
    FullValueCell text;
    text.SetData(TypeCharacter, "on the field", 12, SubtypeNotGiven);
    // The text goes into the variable and is never typed into the field, so cut can only find it
    // by way of the variable the field shows.
    SetVariableValue(m_name, text, false);
    SetFocusObject(field);

    EXPECT_TRUE(Run(CommandClipboardCut));
    std::unique_ptr<MemoryBlock> block;
    ASSERT_EQ(ClipboardGetItems(ClipboardKindText, nullptr, block), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->Data()), static_cast<size_t>(block->Length())),
              "on the field");
    EXPECT_EQ(Value(), "") << "cut empties the field's variable";
    // The variable is empty at this point, so the text that reappears must come from the
    // clipboard.
    EXPECT_TRUE(Run(CommandClipboardPaste));
    EXPECT_EQ(Value(), "on the field");
}

} // namespace
