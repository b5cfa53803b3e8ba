// The design window of a window class, opened on the headless display, and
// the pointer through the platform's event road: presses, drags and releases
// injected into the display reach the window's mouse tracking and select,
// move and resize the class's objects as the same operations called directly
// do on a twin class (the saved classes are compared byte for byte). The
// window is titled after its class and opens once; the outline of a drag is
// drawn inverted and taken away again, the screen as before, and a report's
// held band stays on screen until the next press, and a dragged section
// marker is outlined on its new line; the snapshot of the class puts a move
// back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/host/clipboard_transfers.h"
#include "core/host/system_sources.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/memory/scoped_value.h"
#include "core/rows/list_object.h"
#include "data/context/data_facade.h"
#include "design/layout_editor_window.h"
#include "fields/class_object_painting.h"
#include "fields/text_edit_control.h"
#include "library/manage/style_value.h"
#include "platform/display/display.h"
#include "platform/gui/focus.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window_placement.h"
#include "shell/app/keyboard_connection.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/scroll_view.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/library_window_fixture.h"
#include "windows/class_properties.h"

namespace {

using namespace platform;

class DesignPointer : public LibraryWindowTest {
protected:
    void SetUp() override {
        LibraryWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // Shift is read from the keys the window manager saw.
        m_savedKeyboard = SystemSources().keyboard;
        ConnectKeyboardQueries();
        m_twinLibrary = CreateLibrary("TWIN.LBS");
        m_item = MakeClass(m_library);
        int32_t twinItem = MakeClass(m_twinLibrary);
        m_twin = new LayoutEditorWindow(m_twinLibrary, twinItem, false);
        m_editor = OpenLayoutEditor(m_library, m_item, false);
        m_display.Pump();
    }
    void TearDown() override {
        delete m_twin;
        SystemSources().keyboard = m_savedKeyboard;
        LibraryWindowTest::TearDown();
    }
    // Three entry fields in a row (the last two grouped) and a line.
    static int32_t MakeClass(Library* library) {
        int32_t item = Create(library, "FORM", ClassTypeWindow);
        ClassObjectIterator it(library, item, false);
        for (int n = 0; n < 3; ++n) {
            EXPECT_EQ(it.InsertObject(ObjectTypeEntry, true, 16, 16 + n * 80, 24, 64, true), 0);
            it.SetColumn(ObjectColumnLeft, 16 + n * 80);
            it.SetColumn(ObjectColumnTop, 16);
            it.SetColumn(ObjectColumnWidth, 64);
            it.SetColumn(ObjectColumnHeight, 24);
            if (n > 0)
                it.SetColumn(ObjectColumnGroup, 2000);
        }
        EXPECT_EQ(it.InsertObject(ObjectTypeLine, true, 100, 20, 0, 0, true), 0);
        it.SetColumn(ObjectColumnLeft, 20);
        it.SetColumn(ObjectColumnTop, 100);
        it.SetColumn(ObjectColumnWidth, 120);
        it.SetColumn(ObjectColumnHeight, 140);
        EXPECT_EQ(it.Save(true), 0);
        return item;
    }
    static std::vector<uint8_t> Bytes(LayoutEditorWindow& window) {
        ClassObjectIterator& it = window.Class();
        EXPECT_EQ(it.Save(true), 0);
        it.Content()->PackRow(true, false);
        const uint8_t* data = it.Content()->RowData();
        return std::vector<uint8_t>(data, data + it.Content()->RowDataLength());
    }
    static std::vector<bool> Selected(LayoutEditorWindow& window) {
        std::vector<bool> marks;
        ClassObjectIterator& it = window.Class();
        it.SeekIndex(0);
        while (it.Next())
            marks.push_back(it.IsMarked());
        return marks;
    }
    static Rect RectOf(LayoutEditorWindow& window, int16_t index) {
        Rect rect{};
        window.Class().SeekIndex(index);
        window.Class().GetRectangle(rect);
        return rect;
    }
    static int32_t Column(LayoutEditorWindow& window, int16_t index, int16_t column) {
        window.Class().SeekIndex(index);
        return window.Class().GetColumn(column);
    }
    void ExpectTwins() {
        EXPECT_EQ(Selected(*m_editor), Selected(*m_twin));
        EXPECT_EQ(Bytes(*m_editor), Bytes(*m_twin));
    }
    // The desktop point of a pixel of the class.
    POINT OnScreen(Point inClass) const {
        Rect view = m_editor->FirstScrollView()->m_rect;
        POINT at{inClass.x + view.left, inClass.y + view.top};
        ClientToScreen(m_editor->m_nativeWindow->m_window, &at);
        return at;
    }
    // The objects in drawing order: the line first, then the three fields.
    // The button pressed at one point of the class, the pointer taken through
    // the others and the button released at the last; each gesture is its
    // own click, never the second of a double click.
    void Gesture(std::vector<Point> points, bool shift = false) {
        if (shift)
            InjectKey(VK_SHIFT, 0x2A, true);
        POINT first = OnScreen(points.front());
        InjectMouseMove(first.x, first.y);
        InjectMouseButton(MouseLeft, true, first.x, first.y);
        for (size_t n = 1; n < points.size(); ++n) {
            POINT at = OnScreen(points[n]);
            InjectMouseMove(at.x, at.y);
        }
        POINT last = OnScreen(points.back());
        InjectMouseButton(MouseLeft, false, last.x, last.y);
        m_display.Pump();
        // Shift is let go after the button, as a hand does.
        if (shift) {
            InjectKey(VK_SHIFT, 0x2A, false);
            m_display.Pump();
        }
        AdvanceDisplayClock(GetDoubleClickTime() + 100);
    }
    std::vector<uint32_t> Pixels(Rect area) {
        std::vector<uint32_t> pixels;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                pixels.push_back(ScreenPixel(x, y));
        return pixels;
    }
    Rect ClientOnScreen() {
        POINT origin{0, 0};
        ClientToScreen(m_editor->m_nativeWindow->m_window, &origin);
        RECT client{};
        GetClientRect(m_editor->m_nativeWindow->m_window, &client);
        return Rect::Make(origin.x, origin.y, origin.x + client.right, origin.y + client.bottom);
    }

    KeyboardSourceServices m_savedKeyboard;
    LibraryFile* m_twinLibrary = nullptr;
    int32_t m_item = 0;
    LayoutEditorWindow* m_editor = nullptr;
    LayoutEditorWindow* m_twin = nullptr;
};

TEST_F(DesignPointer, TheWindowIsTitledAfterItsClassAndOpensOnce) {
    String255 title;
    m_editor->m_nativeWindow->GetTitle(title);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(title.Text()), title.Length()),
              "Window design: FORM");
    EXPECT_EQ(m_editor->m_kindCode, EditorKindWindowDesign);
    // Opened again, the same window comes to the front with the object asked.
    EXPECT_EQ(OpenLayoutEditor(m_library, m_item, false, 2), m_editor);
    EXPECT_EQ(Selected(*m_editor), (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(m_editor->GetCurrentObject(), 2);
    m_editor->SelectAllObjects(true, true);
    EXPECT_EQ(m_editor->GetCurrentObject(), -1);
}

TEST_F(DesignPointer, PressesDragsAndReleasesThroughTheDisplay) {
    // A click selects the first field alone.
    Gesture({{40, 30}});
    m_twin->SetObjectSelected(1, true, true);
    EXPECT_EQ(Selected(*m_editor), (std::vector<bool>{false, true, false, false}));
    ExpectTwins();
    // Shift and the second field: its group joins.
    Gesture({{120, 30}}, true);
    m_twin->SelectGroup(2000, true, 2);
    EXPECT_EQ(Selected(*m_editor), (std::vector<bool>{false, true, true, true}));
    ExpectTwins();
    // A click on nothing, then a rubber band over half of the first field and
    // the whole of the second takes the second's group whole.
    Gesture({{400, 300}});
    m_twin->SelectAllObjects(false, true);
    Gesture({{60, 5}, {120, 40}, {180, 60}});
    m_twin->SelectInRectangle(Rect::Make(60, 5, 180, 60), false);
    EXPECT_EQ(Selected(*m_editor), (std::vector<bool>{false, false, true, true}));
    ExpectTwins();
    // The first field dragged by 13 and 3 pixels moves two grid steps right.
    Gesture({{400, 300}});
    m_twin->SelectAllObjects(false, true);
    Gesture({{40, 30}});
    m_twin->SetObjectSelected(1, true, true);
    Rect before = RectOf(*m_editor, 1);
    Gesture({{40, 30}, {46, 31}, {53, 33}});
    m_twin->MoveSelectionBy(Point{40, 30}, Point{53, 33}, true, false);
    EXPECT_EQ(RectOf(*m_editor, 1).left - before.left, 16);
    EXPECT_EQ(RectOf(*m_editor, 1).top, before.top);
    ExpectTwins();
    // Its bottom-right handle dragged 20 pixels right widens it.
    Rect handles[4];
    m_editor->Class().SeekIndex(1);
    m_editor->Class().GetSelectionHandles(handles);
    Point corner{static_cast<int16_t>(handles[3].left + 1), static_cast<int16_t>(handles[3].top + 1)};
    Point to{static_cast<int16_t>(corner.x + 20), corner.y};
    Rect moved = RectOf(*m_editor, 1);
    Gesture({corner, to});
    m_twin->MoveSelection(corner, to, CornerBottomRight, false, true, false);
    EXPECT_GT(RectOf(*m_editor, 1).right, moved.right);
    ExpectTwins();
    // The rectangle tool draws on the grid and hands back the pointer tool.
    m_editor->SetTool(ToolRectangle);
    Gesture({{200, 100}, {230, 120}, {261, 143}});
    EXPECT_EQ(m_editor->Tool(), ToolFieldAgain);
    ASSERT_EQ(m_editor->Class().ObjectCount(), 5);
    Rect start = Rect::Make(200, 100, 200, 100);
    m_twin->SnapToGrid(start, false, CornerWhole);
    Rect band = Rect::Make(start.left, start.top, 261, 143);
    m_twin->SnapToGrid(band, false, CornerBottomRight);
    m_twin->SelectAllObjects(false, true);
    int16_t made = m_twin->CreateObjectWithTool(ToolRectangle, Point{band.left, band.top},
                                                Point{band.right, band.bottom});
    ASSERT_NE(made, 0);
    m_twin->SetObjectSelected(made, true, true);
    ExpectTwins();
}

// The sizing grip of the class's area dragged through the display: the area
// grows by the drag and the field anchored to its right edge grows with it,
// as the operations called directly make it; a double click on a field
// selects it alone.
TEST_F(DesignPointer, TheClassAreaIsSizedByItsGripAndAnchoredFieldsFollow) {
    for (LayoutEditorWindow* window : {m_editor, m_twin}) {
        ClassObjectIterator& it = window->Class();
        ClassDefinition::SetWindowRect(it, Point{0, 0}.Packed(), Point{300, 200}.Packed());
        StyleValue anchors;
        anchors.kind = StyleByte10;
        anchors.a = 1; // grows with the width
        it.SeekIndex(3);
        it.SetAppearance(anchors);
    }
    Rect field = RectOf(*m_editor, 3);
    Gesture({{301, 201}, {320, 210}, {341, 221}});
    ClassDefinition::SetWindowRect(m_twin->Class(), Point{0, 0}.Packed(), Point{340, 220}.Packed());
    m_twin->ResizeAnchoredObjects(40, 20);
    Rect area{};
    ClassDefinition::GetWindowRect(m_editor->Class(), area);
    EXPECT_EQ(area.right, 340);
    EXPECT_EQ(area.bottom, 220);
    EXPECT_EQ(RectOf(*m_editor, 3).right, field.right + 40);
    ExpectTwins();
    // Two clicks in a row on the first field: a double click, which shows
    // the field in the property window (one click does not).
    auto shown = [&] {
        const auto& calls = m_editor->Calls();
        return std::find(calls.begin(), calls.end(), "property window: shown 1") != calls.end();
    };
    m_editor->ClearCalls();
    Gesture({{40, 30}});
    EXPECT_FALSE(shown());
    POINT at = OnScreen(Point{40, 30});
    InjectMouseMove(at.x, at.y);
    for (int click = 0; click < 2; ++click) {
        InjectMouseButton(MouseLeft, true, at.x, at.y);
        InjectMouseButton(MouseLeft, false, at.x, at.y);
    }
    m_display.Pump();
    EXPECT_EQ(Selected(*m_editor), (std::vector<bool>{false, true, false, false}));
    EXPECT_TRUE(shown());
}

// Keys typed on the display: an arrow moves the selection by the grid, with
// Control it sizes it, and Backspace deletes it but for a field locked in
// place; the class as the operations called directly make it.
TEST_F(DesignPointer, ArrowsMoveControlSizesAndBackspaceDeletesThroughTheDisplay) {
    for (LayoutEditorWindow* window : {m_editor, m_twin}) {
        ClassObjectIterator& it = window->Class();
        it.SeekIndex(1);
        int32_t flags = 0, options = 0;
        it.GetColumns12And13(flags, options);
        it.SetColumns12And13(flags, options | ObjectOptionLocked);
        window->SelectAllObjects(true, true);
    }
    SetFocus(m_editor->m_nativeWindow->m_window);
    m_display.Pump();
    auto key = [&](uint32_t virtualKey, int scanCode, bool control) {
        if (control)
            InjectKey(VK_CONTROL, 0x1D, true);
        InjectKey(static_cast<int>(virtualKey), scanCode, true);
        InjectKey(static_cast<int>(virtualKey), scanCode, false);
        if (control)
            InjectKey(VK_CONTROL, 0x1D, false);
        // Keys are translated as the main loop translates them: Backspace
        // comes as its character.
        MSG message;
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessage(&message);
        }
    };
    Rect before = RectOf(*m_editor, 2);
    key(VK_RIGHT, 0x4D, false);
    m_twin->MoveSelectionBy(Point{0, 0}, Point{8, 0}, true, false);
    EXPECT_EQ(RectOf(*m_editor, 2).left, before.left + 8);
    ExpectTwins();
    key(VK_DOWN, 0x50, true);
    m_twin->MoveSelection(Point{0, 0}, Point{0, 8}, CornerBottomRight, false, true, false);
    EXPECT_GT(RectOf(*m_editor, 2).bottom, before.bottom);
    ExpectTwins();
    key(VK_BACK, 0x0E, false);
    m_twin->DeleteSelectedObjects();
    EXPECT_EQ(m_editor->Class().ObjectCount(), 1);
    ExpectTwins();
}

TEST_F(DesignPointer, TheOutlineOfADragIsDrawnInvertedAndTakenAway) {
    m_editor->SetObjectSelected(1, true, true);
    m_display.Pump();
    Rect screen = ClientOnScreen();
    std::vector<uint32_t> before = Pixels(screen);
    // Pressed on the field and held 24 pixels right and 16 down: the outline
    // of the field there, inverted.
    m_editor->Press(Point{40, 30}, false, false);
    m_editor->Move(Point{64, 46}, false);
    m_display.Pump();
    reference_picture::ExpectScreenMatches("design_drag_outline", screen.left, screen.top, screen.right,
                                           screen.bottom, 2);
    Rect field = RectOf(*m_editor, 1);
    Rect outline = field;
    outline.Offset(24, 16);
    POINT corner = OnScreen(Point{outline.left, outline.top});
    POINT inside =
        OnScreen(Point{static_cast<int16_t>(outline.left + 4), static_cast<int16_t>(outline.top + 4)});
    EXPECT_NE(ScreenPixel(corner.x, corner.y),
              before[(corner.y - screen.top) * (screen.right - screen.left) + (corner.x - screen.left)]);
    EXPECT_EQ(ScreenPixel(inside.x, inside.y),
              before[(inside.y - screen.top) * (screen.right - screen.left) + (inside.x - screen.left)]);
    // Back where it started and released: nothing moved, the screen is as it
    // was.
    m_editor->Release(Point{40, 30}, false);
    m_display.Pump();
    EXPECT_TRUE(RectOf(*m_editor, 1).Equals(field));
    EXPECT_EQ(Pixels(screen), before);
}

// The full-width band of a report design stays on screen after its release,
// through a repaint of the window, and the next press takes it away: the
// screen is as before.
TEST_F(DesignPointer, TheHeldBandOfAReportStaysOnScreenUntilTheNextPress) {
    int32_t item = Create(m_library, "LIST", ClassTypeReport);
    {
        ClassObjectIterator it(m_library, item, true);
        ASSERT_EQ(it.InsertObject(ObjectTypeText, true, 3, 0, 12, 1000, true), 0);
        it.SetColumn(ObjectColumnTop, 3);
        ASSERT_EQ(it.Save(true), 0);
    }
    m_editor = OpenLayoutEditor(m_library, item, true);
    ASSERT_NE(m_editor, nullptr);
    m_display.Pump();
    Rect screen = ClientOnScreen();
    std::vector<uint32_t> before = Pixels(screen);
    auto at = [&](POINT p) {
        return before[(p.y - screen.top) * (screen.right - screen.left) + (p.x - screen.left)];
    };
    const int16_t line = static_cast<int16_t>(ScreenValuesOfObjects().verticalDpi / 6);
    m_editor->Press(Point{40, static_cast<int16_t>(9 * line + 2)}, false, true);
    m_editor->Move(Point{60, static_cast<int16_t>(13 * line + 2)}, false);
    m_editor->Release(Point{60, static_cast<int16_t>(13 * line + 2)}, false);
    m_display.Pump();
    Rect frame{};
    ASSERT_TRUE(m_editor->GetHeldFrame(frame));
    POINT edge = OnScreen(Point{100, frame.top});
    POINT inside = OnScreen(Point{100, static_cast<int16_t>(frame.top + 3)});
    EXPECT_NE(ScreenPixel(edge.x, edge.y), at(edge));
    EXPECT_EQ(ScreenPixel(inside.x, inside.y), at(inside));
    std::vector<uint32_t> held = Pixels(screen);
    m_editor->Invalidate(true, true);
    m_display.Pump();
    EXPECT_EQ(Pixels(screen), held);
    Point elsewhere{40, static_cast<int16_t>(20 * line)};
    m_editor->Press(elsewhere, false, false);
    m_editor->Release(elsewhere, false);
    m_display.Pump();
    EXPECT_FALSE(m_editor->GetHeldFrame(frame));
    EXPECT_EQ(Pixels(screen), before);
}

// A report's section marker dragged down is outlined where it goes, on the
// top of the line it snaps to, and takes the object below it along when it
// is let go.
TEST_F(DesignPointer, ADraggedSectionMarkerIsOutlinedOnItsNewLine) {
    int32_t item = Create(m_library, "SECTIONS", ClassTypeReport);
    {
        ClassObjectIterator it(m_library, item, true);
        ASSERT_EQ(it.InsertObject(ObjectTypeSection, true, 10, 0, 2, 1000, true), 0);
        it.SetColumn(ObjectColumnTop, 10);
        ASSERT_EQ(it.InsertObject(ObjectTypeText, true, 20, 0, 12, 1000, true), 0);
        it.SetColumn(ObjectColumnTop, 20);
        ASSERT_EQ(it.Save(true), 0);
    }
    m_editor = OpenLayoutEditor(m_library, item, true);
    ASSERT_NE(m_editor, nullptr);
    m_editor->SetObjectSelected(1, true, true);
    m_display.Pump();
    Rect screen = ClientOnScreen();
    std::vector<uint32_t> before = Pixels(screen);
    auto at = [&](POINT p) {
        return before[(p.y - screen.top) * (screen.right - screen.left) + (p.x - screen.left)];
    };
    const int32_t dpi = ScreenValuesOfObjects().verticalDpi;
    auto lineTop = [dpi](int32_t line) { return (line * 12 * dpi + 36) / 72; };
    Rect marker = RectOf(*m_editor, 1);
    Point from{300, static_cast<int16_t>((marker.top + marker.bottom) / 2)};
    Point to{300, static_cast<int16_t>(from.y + lineTop(13) - lineTop(10))};
    m_editor->Press(from, false, false);
    m_editor->Move(to, false);
    m_display.Pump();
    POINT moved = OnScreen(Point{100, static_cast<int16_t>(marker.top + lineTop(13) - lineTop(10))});
    POINT left = OnScreen(Point{100, marker.top});
    EXPECT_NE(ScreenPixel(moved.x, moved.y), at(moved));
    EXPECT_EQ(ScreenPixel(left.x, left.y), at(left));
    m_editor->Release(to, false);
    m_display.Pump();
    EXPECT_EQ(Column(*m_editor, 1, ObjectColumnTop), 13);
    EXPECT_EQ(Column(*m_editor, 2, ObjectColumnTop), 23);
}

TEST_F(DesignPointer, AFieldNumberChosenFromItsMenuGoesOnTheClipboard) {
    struct Case {
        int16_t line;
        std::string text;
    } cases[] = {{0, std::to_string(Column(*m_editor, 2, ObjectColumnSerial) + FieldIdentBase)}, {1, "2"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(m_editor->CopyFieldNumber(2, c.line));
        MemoryBlock text;
        ASSERT_EQ(ClipboardTransfers().getText(ClipboardKindText, text), 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Data()), static_cast<size_t>(text.Length())),
                  c.text);
    }
}

// The text of a text object typed in place: the editor lies over the object
// with its text; when the editing ends the text is compiled into the object,
// which is narrowed to it; a text that does not compile keeps the editing
// with its error shown; an emptied text deletes the object at the next
// press beside it.
TEST_F(DesignPointer, ATextObjectIsEditedInPlace) {
    ClassObjectIterator& it = m_editor->Class();
    auto text = [&](int16_t index) {
        it.SeekIndex(index);
        uint8_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        it.GetObjectText(kind, bytes, length);
        MemoryBlock shown;
        DetokeniseMethodText(it.GetClassAddress(), kind, bytes, length, shown, true);
        return std::string(reinterpret_cast<const char*>(shown.Data()), static_cast<size_t>(shown.Length()));
    };
    auto type = [&](const std::string& typed) {
        m_editor->InPlaceEditor()->SetTextBytesAndLines(reinterpret_cast<const uint8_t*>(typed.data()),
                                                        static_cast<int32_t>(typed.size()), true);
    };
    ASSERT_EQ(it.InsertObject(ObjectTypeText, true, 200, 20, 18, 300, true), 0);
    int16_t index = it.CurrentIndex();
    // One line of text, 300 pixels wide.
    it.SetColumn(ObjectColumnHeight, -1);
    MemoryBlock compiled;
    int32_t errorStart = 0, errorEnd = 0;
    const std::string first = "First words";
    ASSERT_EQ(TokeniseMethodText(it.GetClassAddress(), 14, reinterpret_cast<const uint8_t*>(first.data()),
                                 static_cast<int32_t>(first.size()), compiled, errorStart, errorEnd, true),
              0);
    it.SetObjectText(14, compiled.Data(), compiled.Length());
    // The text tool on the object opens the editor over it with its text.
    m_editor->SetTool(ToolText);
    Rect place = RectOf(*m_editor, index);
    Point inside{40, static_cast<int16_t>((place.top + place.bottom) / 2)};
    m_editor->Press(inside, false, false);
    m_editor->Release(inside, false);
    ASSERT_NE(m_editor->InPlaceEditor(), nullptr);
    EXPECT_EQ(m_editor->EditedObject(), index);
    MemoryBlock shown;
    m_editor->InPlaceEditor()->CopyText(shown);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(shown.Data()), static_cast<size_t>(shown.Length())),
              first);
    // Typed anew and ended: stored, and the object as wide as its text.
    Rect before = RectOf(*m_editor, index);
    type("Hi");
    ASSERT_TRUE(m_editor->SwitchInPlaceTextEdit(0, true, false));
    EXPECT_EQ(m_editor->InPlaceEditor(), nullptr);
    EXPECT_EQ(text(index), "Hi");
    Rect after = RectOf(*m_editor, index);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_LT(after.right, before.right);
    EXPECT_GT(after.right, after.left);
    // A name that names nothing: with check the editing stays, the error
    // shown and its range selected; without check the edit is dropped.
    m_editor->SetTool(ToolText);
    inside.x = static_cast<int16_t>((after.left + after.right) / 2);
    m_editor->Press(inside, false, false);
    m_editor->Release(inside, false);
    ASSERT_NE(m_editor->InPlaceEditor(), nullptr);
    type("See [NOSUCH]");
    {
        static int32_t shown = 0;
        shown = 0;
        using MessageBox = Service<bool(bool, bool, int16_t, bool, int32_t, const CountedString*)>;
        MessageBox recorder = UserDialogs().messageBox;
        recorder = [](bool, bool, int16_t, bool, int32_t number, const CountedString*) {
            shown = number;
            return true;
        };
        ScopedValue<MessageBox> guard(UserDialogs().messageBox, recorder);
        EXPECT_FALSE(m_editor->SwitchInPlaceTextEdit(0, true, false));
        EXPECT_NE(shown, 0);
    }
    ASSERT_NE(m_editor->InPlaceEditor(), nullptr);
    int32_t anchor = 0, caret = 0;
    m_editor->InPlaceEditor()->GetSelection(anchor, caret);
    EXPECT_EQ(std::min(anchor, caret), 5);
    EXPECT_EQ(std::max(anchor, caret), 11);
    EXPECT_TRUE(m_editor->SwitchInPlaceTextEdit(0, false, false));
    EXPECT_EQ(m_editor->InPlaceEditor(), nullptr);
    EXPECT_EQ(text(index), "Hi");
    // Emptied, the object goes at the next press beside it.
    int32_t objects = it.ObjectCount();
    m_editor->SetTool(ToolText);
    inside.x = static_cast<int16_t>((after.left + after.right) / 2);
    m_editor->Press(inside, false, false);
    m_editor->Release(inside, false);
    ASSERT_NE(m_editor->InPlaceEditor(), nullptr);
    EXPECT_EQ(m_editor->EditedObject(), index);
    type("");
    m_editor->SetTool(ToolFieldAgain);
    m_editor->Press(Point{400, 300}, false, false);
    m_editor->Release(Point{400, 300}, false);
    EXPECT_EQ(m_editor->InPlaceEditor(), nullptr);
    EXPECT_EQ(it.ObjectCount(), objects - 1);
}

// Closing the design window while a text is edited in place keeps the text:
// it is in the class written to the file and read back.
TEST_F(DesignPointer, ClosingTheWindowKeepsTheTextBeingEdited) {
    ClassObjectIterator& it = m_editor->Class();
    ASSERT_EQ(it.InsertObject(ObjectTypeText, true, 200, 20, 18, 300, true), 0);
    int16_t index = it.CurrentIndex();
    ASSERT_TRUE(m_editor->SwitchInPlaceTextEdit(index, false, true));
    ASSERT_NE(m_editor->InPlaceEditor(), nullptr);
    const std::string typed = "Typed before closing";
    m_editor->InPlaceEditor()->SetTextBytesAndLines(reinterpret_cast<const uint8_t*>(typed.data()),
                                                    static_cast<int32_t>(typed.size()), true);
    m_editor->m_nativeWindow->Close(false);
    m_editor = nullptr;
    m_display.Pump();
    EXPECT_EQ(FindClassEditor(m_library, m_item, EditorKindWindowDesign), nullptr);
    ASSERT_EQ(m_library->SaveItem(m_item, nullptr), 0);
    CloseAll();
    LibraryFile* library = ReopenLibrary();
    ClassObjectIterator reopened(library, m_item, false);
    ASSERT_TRUE(reopened.SeekIndex(index));
    uint8_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    reopened.GetObjectText(kind, bytes, length);
    MemoryBlock shown;
    DetokeniseMethodText(reopened.GetClassAddress(), kind, bytes, length, shown, true);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(shown.Data()), static_cast<size_t>(shown.Length())),
              typed);
}

TEST_F(DesignPointer, TheSnapshotPutsAMoveBack) {
    std::vector<uint8_t> stored = Bytes(*m_editor);
    m_editor->SnapshotClass();
    ASSERT_TRUE(m_editor->HasSnapshot());
    m_editor->SetObjectSelected(1, true, false);
    m_editor->MoveSelectionBy(Point{0, 0}, Point{40, 8}, true, false);
    m_editor->SetObjectSelected(1, false, false);
    EXPECT_NE(Bytes(*m_editor), stored);
    m_editor->RevertToSnapshot();
    EXPECT_EQ(Bytes(*m_editor), stored);
    // The snapshot stays for another undo.
    EXPECT_TRUE(m_editor->HasSnapshot());
}

} // namespace
