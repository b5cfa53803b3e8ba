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
#include "shell/drawing/drawing_settings.h"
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

// The pictures of the field kinds 0 to 15 on the design surface, in the
// 3-D look and in the classic one: the first four rows every kind as it is
// made, the last row the forms of one kind: entry fields with a frame and
// with scroll strips, a list with both strips, a picture with its strips,
// and check box, radio button and push button with an icon, the push button
// also in a 3-D frame (the library has none of those icons: the check box and
// the radio button show their marks). Checked by eye against
// reference/design_field_kinds_3d.png and design_field_kinds_classic.png.
TEST_F(DesignSurfaceScreen, FieldPicturesOfEveryKindInBothLooks) {
    int32_t item = Create(m_library, "KINDS", ClassTypeWindow);
    {
        test_support::WindowClassBuilder builder(m_library, item);
        for (int16_t kind = 0; kind <= 15; ++kind)
            builder.Add(kind, static_cast<int16_t>(10 + kind % 4 * 130),
                        static_cast<int16_t>(10 + kind / 4 * 50), 110,
                        kind == 5 || kind == 6 || kind == 12 ? 40 : 24);
        struct Form {
            int16_t kind;
            int32_t subKind;
            int32_t flags;
            uint8_t frameStyle;
            int32_t icon;
        } forms[] = {
            {0, 1, 0, 0, 0},
            {0, 2, 0, 0, 0},
            {0, 4, 0, 0, 0},
            {5, 0, 1 << 13, 0, 0},
            {6, 0, (1 << 13) | (1 << 14), 0, 0},
            {1, 0, 0, 0, 2001},
            {2, 0, 0, 0, 2002},
            {3, 0, 0, 0, 2003},
            {3, 0, 0, 1, 2004},
        };
        int16_t left = 10;
        for (const Form& f : forms) {
            builder.Add(f.kind, left, 210, 56, 40);
            if (f.subKind != 0)
                builder.Column(ObjectColumnSubKind, f.subKind);
            if (f.flags != 0)
                builder.Column(ObjectColumnFlags, builder.Iterator().GetColumn(ObjectColumnFlags) | f.flags);
            if (f.icon != 0)
                builder.Icon(f.frameStyle, f.icon);
            left = static_cast<int16_t>(left + 60);
        }
        ASSERT_EQ(builder.Iterator().Save(true), 0);
    }
    for (bool threeD : {true, false}) {
        SCOPED_TRACE(threeD ? "3-D" : "classic");
        GraphicsSettings().threeDLook = threeD;
        auto* editor = new LayoutEditorWindow(m_library, item, false);
        editor->m_port.m_backColour = White;
        auto* native =
            new NativeWindow(editor, Rect::Make(10, 10, 570, 300), native_test::DocumentKind, true);
        editor->Realise();
        native->BringToFront(true);
        editor->Invalidate(true, true);
        m_display.Pump();
        Shot(*native, threeD ? "design_field_kinds_3d" : "design_field_kinds_classic");
        native->Close(false);
        m_display.Pump();
    }
    GraphicsSettings().threeDLook = false;
}

} // namespace
