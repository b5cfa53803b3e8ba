// The design surface of a window class on the headless display: every kind
// of background object in both looks and field pictures, with the marks of
// two selected objects (one locked in place, its marks grey), against
// reference/design_surface.png; deselecting both leaves the surface as
// reference/design_surface_plain.png shows it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "design/layout_editor_window.h"
#include "fields/class_object_painting.h"
#include "platform/gui/window_placement.h"
#include "shell/native_windows/native_window.h"
#include "tests/shell/native_window_fixture.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/library_window_fixture.h"
#include "tests/support/window_class_builder.h"

namespace {

class DesignSurfaceScreen : public LibraryWindowTest {
protected:
    void Shot(const NativeWindow& native, const std::string& name) {
        platform::POINT origin{0, 0};
        platform::ClientToScreen(native.m_window, &origin);
        platform::RECT client{};
        platform::GetClientRect(native.m_window, &client);
        reference_picture::ExpectScreenMatches(name, origin.x, origin.y, origin.x + client.right,
                                               origin.y + client.bottom, 20);
    }
};

TEST_F(DesignSurfaceScreen, ObjectsPicturesAndMarks) {
    int32_t item = Create(m_library, "SURFACE", ClassTypeWindow);
    int16_t locked = 0, selected = 0;
    {
        test_support::WindowClassBuilder builder(m_library, item);
        ClassObjectIterator& it = builder.Iterator();
        // Background objects go into their own list.
        auto background = [&](int16_t type, int16_t left, int16_t top, int16_t width, int16_t height) {
            ASSERT_EQ(it.InsertObject(type, true, top, left, height, width, true), 0);
            it.SetColumn(ObjectColumnLeft, left);
            it.SetColumn(ObjectColumnTop, top);
            it.SetColumn(ObjectColumnWidth, width);
            it.SetColumn(ObjectColumnHeight, height);
        };
        // Row 1, the extended look; row 2 the same objects in the plain look.
        for (int row = 0; row < 2; ++row) {
            auto top = static_cast<int16_t>(10 + row * 60);
            for (int style = 1; style <= 9; ++style) {
                background(ObjectTypeFrameBox, static_cast<int16_t>(10 + (style - 1) * 36), top, 26, 20);
                builder.Column(ObjectColumnBoxStyle, style);
                if (row == 1)
                    it.SetPlainLook();
            }
            int16_t left = 340;
            for (int16_t type : {ObjectTypeRoundRect, ObjectTypeOval, ObjectTypeLine, ObjectTypeRectangle,
                                 ObjectTypePicture}) {
                background(type, left, top, 30, 30);
                if (type == ObjectTypeLine) {
                    builder.Column(ObjectColumnWidth, left + 30);
                    builder.Column(ObjectColumnHeight, top + 30);
                }
                if (row == 1)
                    it.SetPlainLook();
                left = static_cast<int16_t>(left + 36);
            }
            background(ObjectTypeText, 10, static_cast<int16_t>(top + 30), 120, 18);
            builder.TypedText(14, row == 0 ? "A text object" : "A plain text");
            if (row == 1)
                it.SetPlainLook();
        }
        // Fields as their pictures.
        struct FieldCase {
            int16_t kind;
            int16_t left, top, width, height;
        } fields[] = {
            {0, 10, 140, 100, 22}, {1, 120, 140, 90, 20}, {2, 220, 140, 90, 20},  {3, 320, 140, 80, 26},
            {5, 10, 180, 100, 60}, {7, 120, 180, 90, 22}, {8, 220, 180, 100, 22}, {13, 340, 180, 60, 30},
        };
        for (const FieldCase& f : fields)
            builder.Add(f.kind, f.left, f.top, f.width, f.height);
        ASSERT_EQ(it.Save(true), 0);
        selected = 1;
        locked = BackgroundIndexBase + 10;
        it.SeekIndex(locked);
        int32_t flags = 0, options = 0;
        it.GetColumns12And13(flags, options);
        it.SetColumns12And13(flags, options | ObjectOptionLocked);
        ASSERT_EQ(it.Save(true), 0);
    }

    auto* editor = new LayoutEditorWindow(m_library, item, false);
    editor->m_port.m_backColour = White;
    auto* native = new NativeWindow(editor, Rect::Make(10, 10, 560, 300), native_test::DocumentKind, true);
    editor->Realise();
    native->BringToFront(true);
    editor->Invalidate(true, true);
    m_display.Pump();
    Shot(*native, "design_surface_plain");

    editor->SetObjectSelected(selected, true, true);
    editor->SetObjectSelected(locked, true, true);
    m_display.Pump();
    Shot(*native, "design_surface");

    // Deselected, the surface is as it was.
    editor->SetObjectSelected(selected, false, true);
    editor->SetObjectSelected(locked, false, true);
    m_display.Pump();
    Shot(*native, "design_surface_plain");
}

} // namespace
