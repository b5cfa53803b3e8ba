// A window class with one field of each kind 0 to 11, made in a real library
// file and built by the field factory into a window on the headless display,
// against the pictures in reference/, in both looks.
#include <gtest/gtest.h>

#include "fields/field_factory.h"
#include "shell/drawing/drawing_settings.h"
#include "tests/fields/field_test_window.h"
#include "tests/library/library_fixture.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/field_records_fixture.h"
#include "tests/support/window_class_builder.h"

namespace {

using field_test::TestFieldWindow;
using test_support::WindowClassBuilder;

class FieldScreens : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        if (HasFatalFailure())
            return;
        m_display.Open();
        m_library = CreateLibrary();
    }
    void TearDown() override {
        m_display.Close();
        GraphicsSettings() = DrawingSettings();
        LibraryTest::TearDown();
    }
    void Draw(bool threeD) {
        GraphicsSettings().threeDLook = threeD;
        int32_t item = Create(m_library, threeD ? "Form3D" : "Form", ClassTypeWindow);
        WindowClassBuilder builder(m_library, item);
        builder.Add(0, 10, 10, 140, 20);
        builder.Column(ObjectColumnSubKind, 1);
        builder.Add(1, 10, 40, 140, 20);
        builder.TypedText(14, "Check box");
        builder.Add(2, 10, 70, 140, 20);
        builder.TypedText(14, "Radio button");
        builder.Add(3, 10, 100, 100, 24);
        builder.TypedText(14, "Push");
        builder.Add(4, 120, 100, 60, 24);
        builder.TypedText(14, "Area");
        builder.Add(5, 200, 10, 140, 80);
        builder.Add(6, 200, 100, 140, 60);
        builder.Add(7, 10, 140, 140, 20);
        builder.Add(8, 360, 10, 140, 20);
        builder.Add(9, 360, 50, 140, 20);
        builder.Add(10, 360, 90, 140, 30);
        builder.Add(11, 360, 140, 140, 20);
        builder.Iterator().Save(true);

        window = new TestFieldWindow();
        window->m_port.m_backColour = threeD ? 0xFF00000F : 0xC0C0C0;
        native = new NativeWindow(window, Rect::Make(10, 10, 540, 230), native_test::DocumentKind, true);
        ItemAddress owner;
        owner.SetFromLibraryItem(m_library, item);
        int16_t right = 0, bottom = 0, ident = 0;
        TheFieldFactory().CreateAllFields(builder.Iterator(), owner, *window, right, bottom, ident);
        EXPECT_EQ(ident, builder.Iterator().CurrentFieldIdent());
        window->Realise();
        native->BringToFront(true);
        window->Invalidate(true, true);
        m_display.Pump();
    }
    void Expect(const char* name) {
        platform::RECT frame{};
        platform::GetWindowRect(native->m_window, &frame);
        reference_picture::ExpectScreenMatches(name, frame.left, frame.top, frame.right, frame.bottom, 20);
    }

    field_records::HeadlessDisplay m_display;
    LibraryFile* m_library = nullptr;
    TestFieldWindow* window = nullptr;
    NativeWindow* native = nullptr;
};

TEST_F(FieldScreens, EveryKindInTheClassicLook) {
    Draw(false);
    Expect("field_kinds_classic");
}

TEST_F(FieldScreens, EveryKindInTheThreeDLook) {
    Draw(true);
    Expect("field_kinds_3d");
}

} // namespace
