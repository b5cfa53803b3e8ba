// A window class of an older library, converted into a real library's
// class, built by the field factory into a window on the headless display
// and compared with its picture in reference/.
#include <gtest/gtest.h>

#include <string>

#include "fields/field_factory.h"
#include "platform/display/display.h"
#include "platform/gui/window_placement.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/class_objects.h"
#include "tests/fields/field_test_window.h"
#include "tests/library/library_fixture.h"
#include "tests/library/old_library_writer.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/field_records_fixture.h"
#include "tests/support/library_window_fixture.h"
#include "windows/old_class_definition.h"

namespace {

using field_test::TestFieldWindow;

// Builds an old-format window record in memory and takes it the whole way to pixels. Record
// supplies the objects, the conversion writes them into a new class in the fixture's library, and
// the field factory reads that class back to fill a native window. Each stage needs the one
// before: byte order is turned before the conversion, fields exist before the window is realised,
// and messages are pumped before the screen is compared.
class OldLibraryConversionScreens : public LibraryWindowTest {
protected:
    void TearDown() override {
        // The drawing settings are global and the test changes them, so they go back to their
        // defaults here or later tests would draw with its look.
        GraphicsSettings() = DrawingSettings();
        LibraryWindowTest::TearDown();
    }

    // The fields of each kind 0 to 10, a text and a box, as an older
    // window record of the other byte order stores them.
    static OldClassRecordBuilder Record() {
        OldClassRecordBuilder builder;
        // Covers the text and the box added next; the eleven objects from the table are the
        // fields, which gives the counts of 2 and 11 expected after the conversion.
        builder.backgroundCount = 2;
        OldClassRecordBuilder::SetText(builder.Add(16, 200, 170, 140, 16), "Older window");
        // Leaves 4 units around the text on each side: 196 to 344 across against 200 to 340, and
        // 166 to 190 down against 170 to 186.
        builder.Add(17, 196, 166, 148, 24);
        struct Field {
            uint8_t type;
            int16_t left, top, width, height;
            const char* text;
        } fields[] = {
            {0, 10, 10, 140, 20, nullptr},        {1, 10, 40, 140, 20, "Check box"},
            {2, 10, 70, 140, 20, "Radio button"}, {3, 10, 100, 100, 24, "Push"},
            {4, 120, 100, 60, 24, "Area"},        {5, 200, 10, 140, 80, nullptr},
            {6, 200, 100, 140, 60, nullptr},      {7, 10, 140, 140, 20, nullptr},
            {8, 360, 10, 140, 20, nullptr},       {9, 360, 50, 140, 20, nullptr},
            {10, 360, 90, 140, 30, nullptr},
        };
        // Numbers follow the table order from 1, so type 0 becomes field 1 and type 10 field 11.
        uint8_t field = 1;
        for (const Field& f : fields) {
            auto& object = builder.Add(f.type, f.left, f.top, f.width, f.height);
            object.group = 125;
            // An entry field of entry style 1 shown with its frame (option
            // 31).
            object.flags = f.type == 0 ? 0x0204 : 0;
            object.field = field++;
            if (f.text != nullptr)
                OldClassRecordBuilder::SetText(object, f.text);
        }
        return builder;
    }
};

TEST_F(OldLibraryConversionScreens, AConvertedWindowShowsItsFields) {
    GraphicsSettings().threeDLook = false;
    int32_t item = Create(m_library, "Older", ClassTypeWindow);
    MemoryBlock block;
    std::vector<uint8_t> stored = AsReaderGivesIt(Record().Build(true));
    ASSERT_TRUE(block.ResizeZeroed(static_cast<int32_t>(stored.size())));
    std::memcpy(block.Data(), stored.data(), stored.size());
    block.SetLength(static_cast<int32_t>(stored.size()));
    OldClassDefinition old(false);
    ASSERT_EQ(old.AttachBlock(block, m_library), 0);
    ASSERT_EQ(old.ConvertByteOrder(nullptr, true), 0);
    int16_t error = 0;
    ClassObjectIterator target(m_library, item, false, &error);
    ASSERT_EQ(error, 0);
    // Emptied first so that the counts below come from the converted record alone.
    target.DeleteAllObjects();
    ASSERT_EQ(old.ConvertToClass(target), 0);
    EXPECT_EQ(target.FieldCount(), 11);
    EXPECT_EQ(target.BackgroundCount(), 2);

    auto* window = new TestFieldWindow();
    window->m_port.m_backColour = 0xC0C0C0;
    auto* native = new NativeWindow(window, Rect::Make(10, 10, 540, 230), native_test::DocumentKind, true);
    ItemAddress owner;
    owner.SetFromLibraryItem(m_library, item);
    int16_t right = 0, bottom = 0, ident = 0;
    TheFieldFactory().CreateAllFields(target, owner, *window, right, bottom, ident);
    window->Realise();
    native->BringToFront(true);
    window->Invalidate(true, true);
    // Lets the pending paint messages run; without this the comparison could read the screen
    // before the fields are drawn.
    m_display.Pump();
    platform::RECT frame{};
    // Screen coordinates of the whole window, so its border and caption are compared too.
    platform::GetWindowRect(native->m_window, &frame);
    reference_picture::ExpectScreenMatches("converted_window_classic", frame.left, frame.top, frame.right,
                                           frame.bottom, 20);
}

} // namespace
