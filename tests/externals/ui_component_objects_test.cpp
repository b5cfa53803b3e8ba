// The objects of UI components in picture controls on the headless
// display: drawn by their library, their events offered to it first, the
// library told when a variable takes or lets go of one, asked whether two
// are one; and the requests by which a library stores an object into a
// field, activates it in place and asks for its field's rectangles.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/host/action_result.h"
#include "core/host/ui_component_drawing.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/memory/scoped_value.h"
#include "core/text/key_code.h"
#include "data/context/variable_reference.h"
#include "externals/host/ui_component_callback.h"
#include "externals/host/ui_component_registry.h"
#include "fields/field_binding.h"
#include "fields/picture_control.h"
#include "library/manage/open_libraries.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/images.h"
#include "platform/gui/painting.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "shell/app/field_caret.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/window_message_action.h"
#include "tests/externals/component_folder.h"
#include "tests/shell/native_window_fixture.h"
#include "tests/shell/picture_blocks.h"
#include "tests/shell/reference_picture.h"
#include "windows/container_object.h"

namespace {

using Lines = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;
using namespace platform;

constexpr uint8_t TestLibrary = 40;

// A picture control showing a variable of the current library.
class BoundControl : public PictureControl {
public:
    BoundControl(VisualObject* parent, Rect rect, int32_t group, int16_t field)
        : PictureControl(static_cast<int16_t>(field), parent, rect), m_group(group), m_field(field) {}
    bool GetDataReference(VariableReference& out) const override {
        out.Init();
        out.m_library = LibraryState().Current();
        out.m_group = m_group;
        out.m_field = m_field;
        return true;
    }
    int32_t m_group;
    int16_t m_field;
};

// An object of the test library's component 2 whose data is the picture
// given (the library has the program draw it) or the one byte.
Bytes ComponentObject(const Bytes& data) {
    Bytes object(UiObjectHeaderSize, 0);
    object[UiObjectLibraryIdOffset] = TestLibrary;
    object[UiObjectComponentIdOffset] = 2;
    object.insert(object.end(), data.begin(), data.end());
    return object;
}

// A 24-bit picture of four quarters: red, green, blue and yellow from the
// top left clockwise (colours as COLORREF words).
Bytes Quarters(int width, int height) {
    Bytes b = picture_blocks::Dib(width, height, 24);
    int stride = (width * 24 + 31) / 32 * 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The rows run from the bottom up; blue, green, red.
            bool top = y >= height / 2, left = x < width / 2;
            uint8_t* p = &b[16 + 40 + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3];
            uint32_t colour = top ? (left ? 0x0000FF : 0x00FF00) : (left ? 0x00FFFF : 0xFF0000);
            p[0] = static_cast<uint8_t>(colour >> 16);
            p[1] = static_cast<uint8_t>(colour >> 8);
            p[2] = static_cast<uint8_t>(colour);
        }
    return b;
}

class UiComponentObjects : public native_test::NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        std::string folder = m_folder.Path() + "/ui";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(std::string(ZERVA_TEST_UI_COMPONENTS) + "/UITEST.so", folder + "/UITEST.so");
        auto registry = std::make_unique<UiComponentRegistry>();
        registry->DiscoverLibrariesIn(folder);
        m_saved = ReplaceProgramUiComponentRegistry(std::move(registry));
        m_folder.ClearMessages();
    }
    void TearDown() override {
        SetCurrentField(nullptr);
        UiComponentActiveFlag() = false;
        ReplaceProgramUiComponentRegistry(std::move(m_saved));
        NativeWindowTest::TearDown();
    }
    // An application window in front with its content.
    ContainerObject* OpenWindow(Rect rect) {
        auto* content = new ContainerObject(ObjectKindWindowInstance);
        auto* window = new NativeWindow(content, rect, native_test::DocumentKind, true);
        window->SetOwner(content, false);
        m_windows.push_back(window);
        return content;
    }
    static void Show(ContainerObject* content) {
        content->Realise();
        content->m_nativeWindow->BringToFront(true);
        Pump();
    }
    static void SetObject(PictureControl* control, const Bytes& object) {
        ASSERT_TRUE(control->SetTextBytes(object.data(), static_cast<int32_t>(object.size()), false));
    }
    static Bytes Object(const PictureControl* control) {
        MemoryBlock copy;
        control->CopyText(copy);
        return Bytes(copy.Data(), copy.Data() + copy.Length());
    }
    Lines Messages() const { return m_folder.Messages(); }
    // The messages but for the sizes and the drawing that follow a change of
    // a control's object.
    Lines ObjectMessages() const {
        Lines lines;
        for (const std::string& line : m_folder.Messages())
            if (line != "UILIB40 7" && line.rfind("UILIB40 4 ", 0) != 0)
                lines.push_back(line);
        return lines;
    }

    component_test::ComponentFolder m_folder;
    std::unique_ptr<UiComponentRegistry> m_saved;
    std::vector<NativeWindow*> m_windows;
};

TEST_F(UiComponentObjects, AnObjectInAPictureControlIsDrawnByItsLibrary) {
    ContainerObject* content = OpenWindow(Rect::Make(20, 20, 260, 180));
    auto* control = new BoundControl(content, Rect::Make(20, 20, 140, 100), 3, 1);
    SetObject(control, ComponentObject(Quarters(16, 8)));
    Show(content);

    // The library was asked to draw (message 4) and had the program draw
    // the picture its object holds.
    bool drawn = false;
    for (const std::string& line : Messages())
        drawn = drawn || line.rfind("UILIB40 4 ", 0) == 0;
    EXPECT_TRUE(drawn);
    Rect inner{};
    control->GetInnerRectDirect(inner);
    HDC dc = GetDC(content->m_nativeWindow->m_window);
    const struct {
        int x, y;
        COLORREF colour;
    } pixels[] = {
        {inner.left + 5, inner.top + 5, 0x0000FF},
        {inner.right - 5, inner.top + 5, 0x00FF00},
        {inner.left + 5, inner.bottom - 5, 0x00FFFF},
        {inner.right - 5, inner.bottom - 5, 0xFF0000},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(GetPixel(dc, p.x, p.y), p.colour) << p.x << "," << p.y;
    ReleaseDC(content->m_nativeWindow->m_window, dc);

    RECT frame;
    GetWindowRect(content->m_nativeWindow->m_window, &frame);
    reference_picture::ExpectScreenMatches("ui_component_object", frame.left, frame.top, frame.right,
                                           frame.bottom);
}

TEST_F(UiComponentObjects, EventsOfAPictureControlGoToTheObjectsLibraryFirst) {
    ContainerObject* content = OpenWindow(Rect::Make(20, 20, 260, 180));
    auto* control = new BoundControl(content, Rect::Make(20, 20, 140, 100), 3, 7);
    SetObject(control, ComponentObject({5, 0, 0, 0}));
    Show(content);
    SetCurrentField(control);
    const std::string length = std::to_string(UiObjectHeaderSize + 4);
    const std::string kind = std::to_string(content->m_nativeWindow->m_windowKind);

    // A key with Control held: the character and Control, not Shift; the
    // library leaves it to the program.
    m_folder.ClearMessages();
    WindowMessageAction key(4, content->m_nativeWindow, Point{30, 30},
                            KeyCharacterBit | KeyControlBit | 'a');
    ActionResult keyResult;
    control->HandleEvent(key, keyResult);
    EXPECT_EQ(ObjectMessages(), (Lines{"UILIB40 9 6 " + kind + " " + length + " 97 001 0"}));

    // A click: the library stores the next object into the current field
    // (request 10); the old object is of the same library, so it is not
    // let go of.
    m_folder.ClearMessages();
    EventObject click(2, 0, 0, control, content->m_nativeWindow);
    ActionResult clickResult;
    control->HandleEvent(click, clickResult);
    EXPECT_EQ(ObjectMessages(), (Lines{"UILIB40 9 4 " + kind + " " + length}));
    EXPECT_EQ(Object(control), ComponentObject({6, 0, 0, 0}));

    // A double click: the object is activated in place, its rectangles
    // asked for (the current field's variable written back) and a working
    // message opened.
    std::vector<std::string> opened;
    static std::vector<std::string>* sink = nullptr;
    sink = &opened;
    auto show = UserDialogs().showWorkingMessage;
    ScopedValue<decltype(show)> showing(UserDialogs().showWorkingMessage, show);
    UserDialogs().showWorkingMessage = [](bool, bool, bool, bool, int32_t, const CountedString* text) {
        sink->push_back(text != nullptr ? std::string(reinterpret_cast<const char*>(text->Text()), text->Length())
                                        : std::string());
        return true;
    };
    m_folder.ClearMessages();
    EventObject doubleClick(3, 0, 0, control, content->m_nativeWindow);
    ActionResult doubleResult;
    control->HandleEvent(doubleClick, doubleResult);
    Rect inner{};
    control->GetInnerRectDirect(inner);
    EXPECT_EQ(ObjectMessages(), (Lines{"UILIB40 9 5 " + kind + " " + length,
                                 "UILIB40 9 rects 3/7 20 20 140 100 " + std::to_string(inner.left) + " " +
                                     std::to_string(inner.top)}));
    EXPECT_EQ(control->ActiveObjectState(), 2);
    EXPECT_TRUE(UiComponentActiveFlag());
    EXPECT_EQ(opened, (Lines{"Working on the object"}));

    // An event no code stands for is not passed on.
    m_folder.ClearMessages();
    EventObject other(99, 0, 0, control, content->m_nativeWindow);
    ActionResult otherResult;
    control->HandleEvent(other, otherResult);
    EXPECT_TRUE(ObjectMessages().empty());
}

TEST_F(UiComponentObjects, TheLibraryIsToldOfReferencesAndAskedWhetherObjectsAreOne) {
    ContainerObject* content = OpenWindow(Rect::Make(20, 20, 260, 180));
    auto* control = new BoundControl(content, Rect::Make(20, 20, 140, 100), 3, 7);
    SetObject(control, ComponentObject({5, 1}));
    control->PassComponentPicture(true);
    // Clearing lets the object go; a cleared control tells nobody.
    EXPECT_TRUE(control->Clear());
    control->ReleaseComponentPicture();
    EXPECT_EQ(ObjectMessages(), (Lines{"UILIB40 2 3/7 5", "UILIB40 3 3/7 5"}));

    UiComponentRegistry& registry = *UiComponents();
    const Bytes first = ComponentObject({5, 1});
    const struct {
        const char* name;
        Bytes other;
        bool same;
        bool asked;
    } cases[] = {
        {"the library says so", ComponentObject({5, 2}), true, true},
        {"the library says not", ComponentObject({6, 1}), false, true},
        {"another length", ComponentObject({5, 1, 0}), false, false},
        {"another component", [&] {
             Bytes b = first;
             b[UiObjectComponentIdOffset] = 1;
             return b;
         }(), false, false},
    };
    for (const auto& c : cases) {
        m_folder.ClearMessages();
        EXPECT_EQ(registry.SameObject(first.data(), static_cast<uint32_t>(first.size()), c.other.data(),
                                      static_cast<uint32_t>(c.other.size())),
                  c.same)
            << c.name;
        EXPECT_EQ(Messages().size(), c.asked ? 1u : 0u) << c.name;
    }
    // Objects no library owns, and empty ones, are never one.
    Bytes foreign = first;
    foreign[UiObjectLibraryIdOffset] = 77;
    EXPECT_FALSE(registry.SameObject(foreign.data(), 20, foreign.data(), 20));
    EXPECT_FALSE(registry.SameObject(first.data(), 0, first.data(), 0));
}

TEST_F(UiComponentObjects, AStoredObjectReachesEveryFieldOfADisabledVariable) {
    // Two windows show variable 3/9 in disabled controls; the front one
    // also shows another variable.
    ContainerObject* back = OpenWindow(Rect::Make(300, 20, 500, 180));
    auto* backField = new BoundControl(back, Rect::Make(10, 10, 60, 60), 3, 9);
    backField->m_disabled = 1;
    Show(back);
    ContainerObject* front = OpenWindow(Rect::Make(20, 20, 260, 180));
    auto* other = new BoundControl(front, Rect::Make(10, 10, 60, 60), 3, 8);
    auto* frontField = new BoundControl(front, Rect::Make(70, 10, 120, 60), 3, 9);
    frontField->m_disabled = 1;
    Show(front);
    SetObject(frontField, ComponentObject({1}));
    TheFieldValueChangedFlag().Set(false);

    // The new object is of another library: the old one is let go.
    Bytes object = ComponentObject({7, 7});
    object[UiObjectLibraryIdOffset] = 41;
    UiStoreObjectRequest store{object.data(), static_cast<uint32_t>(object.size()), 3, 9, 0};
    EXPECT_EQ(UiComponentCallback(UiRequestStoreObject, &store), 1);
    EXPECT_EQ(Object(frontField), object);
    EXPECT_EQ(Object(backField), object);
    EXPECT_TRUE(Object(other).empty());
    EXPECT_TRUE(TheFieldValueChangedFlag().IsSet());
    EXPECT_EQ(ObjectMessages(), (Lines{"UILIB40 3 3/9 1"}));

    // A variable no field shows, and the current field when there is none:
    // nothing.
    UiStoreObjectRequest nowhere{object.data(), static_cast<uint32_t>(object.size()), 3, 77, 0};
    EXPECT_EQ(UiComponentCallback(UiRequestStoreObject, &nowhere), 1);
    UiStoreObjectRequest current{object.data(), static_cast<uint32_t>(object.size()), 0, 0, 1};
    EXPECT_EQ(UiComponentCallback(UiRequestStoreObject, &current), 1);
    EXPECT_TRUE(Object(other).empty());

    // The rectangles are those of the last field showing the variable, the
    // back window's; for no field they stay.
    UiFieldRectsRequest rects{};
    rects.group = 3;
    rects.field = 9;
    EXPECT_EQ(UiComponentCallback(UiRequestFieldRects, &rects), 1);
    EXPECT_EQ(rects.rect.left, 10);
    EXPECT_EQ(rects.rect.right, 60);
    UiFieldRectsRequest none{{1, 2, 3, 4}, {5, 6, 7, 8}, 0, 3, 77};
    EXPECT_EQ(UiComponentCallback(UiRequestFieldRects, &none), 1);
    EXPECT_EQ(none.rect.left, 1);
    EXPECT_EQ(none.inner.bottom, 8);

    // Activation reaches every field of the variable and is taken back; a
    // caret in one of them goes, one in another field stays.
    ScrollViewDescription view{};
    view.visible = frontField->m_rect;
    for (VisualObject* owner : {static_cast<VisualObject*>(frontField), static_cast<VisualObject*>(other)}) {
        CreateCaretFor(owner, view, 1, 12);
        UiActivateRequest on{1, 0, 3, 9};
        EXPECT_EQ(UiComponentCallback(UiRequestActivateInPlace, &on), 1);
        EXPECT_EQ(HasCaret(owner), owner == other);
        ReleaseCaret(nullptr);
    }
    EXPECT_EQ(frontField->ActiveObjectState(), 2);
    EXPECT_EQ(backField->ActiveObjectState(), 2);
    EXPECT_EQ(other->ActiveObjectState(), 0);
    UiActivateRequest off{0, 0, 3, 9};
    EXPECT_EQ(UiComponentCallback(UiRequestActivateInPlace, &off), 1);
    EXPECT_EQ(frontField->ActiveObjectState(), 0);
    EXPECT_FALSE(UiComponentActiveFlag());
}

TEST_F(UiComponentObjects, TheActiveObjectIsPaintedByTheNewestLibrary) {
    UiComponentRegistry& registry = *UiComponents();
    MemoryBlock content;
    Bytes object = ComponentObject({1, 2, 3});
    ASSERT_TRUE(content.Resize(static_cast<int32_t>(object.size())));
    content.SetLength(static_cast<int32_t>(object.size()));
    std::memcpy(content.Data(), object.data(), object.size());
    Rect rect = Rect::Make(10, 20, 110, 70);
    registry.PaintActiveObject(&content, &rect);
    registry.PaintActiveObject(nullptr, nullptr);
    EXPECT_EQ(Messages(), (Lines{"UILIB40 15 " + std::to_string(object.size()) + " 9 19 109 69",
                                 "UILIB40 15 0 -1 -1 -1 -1"}));
}

// While an object is active in place, a window's background is painted by
// the newest library first, given the object the window shows active, and
// the background is not filled over that object's rectangle.
TEST_F(UiComponentObjects, TheActiveObjectPaintsBeforeTheWindowsBackground) {
    ContainerObject* back = OpenWindow(Rect::Make(300, 20, 500, 180));
    new BoundControl(back, Rect::Make(10, 10, 60, 60), 3, 8);
    Show(back);
    ContainerObject* front = OpenWindow(Rect::Make(20, 20, 260, 180));
    auto* control = new BoundControl(front, Rect::Make(20, 20, 140, 100), 3, 9);
    Bytes object = ComponentObject({5, 0, 0, 0});
    SetObject(control, object);
    Show(front);
    HWND window = front->m_nativeWindow->m_window;
    HDC dc = GetDC(window);
    RECT all{0, 0, 240, 160};
    // What an erase leaves at a point inside the object's rectangle and
    // at one outside it, on a client area painted black before.
    auto erase = [&](HWND target, HDC into) {
        m_folder.ClearMessages();
        FillRect(into, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        EXPECT_EQ(SendMessage(target, WM_ERASEBKGND, reinterpret_cast<WPARAM>(into), 0), 1);
        return std::pair<COLORREF, COLORREF>{GetPixel(into, 60, 60), GetPixel(into, 200, 130)};
    };
    constexpr COLORREF black = 0;

    // Nothing active: the program fills the whole background and tells no
    // library.
    auto [inside, outside] = erase(window, dc);
    EXPECT_NE(inside, black);
    EXPECT_NE(outside, black);
    EXPECT_TRUE(Messages().empty());

    UiActivateRequest on{1, 0, 3, 9};
    ASSERT_EQ(UiComponentCallback(UiRequestActivateInPlace, &on), 1);
    std::tie(inside, outside) = erase(window, dc);
    EXPECT_EQ(inside, black);
    EXPECT_NE(outside, black);
    EXPECT_EQ(Messages(), (Lines{"UILIB40 15 " + std::to_string(object.size()) + " 19 19 139 99"}));
    // The clip the fill left out is the erase's own: the device context
    // paints over the object's rectangle again.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(GetPixel(dc, 60, 60), 0xFFFFFFu);
    ReleaseDC(window, dc);

    // A window showing no active object: the library paints with none, and
    // the whole background is filled.
    HWND other = back->m_nativeWindow->m_window;
    HDC otherDc = GetDC(other);
    auto [otherInside, otherOutside] = erase(other, otherDc);
    EXPECT_NE(otherInside, black);
    EXPECT_NE(otherOutside, black);
    EXPECT_EQ(Messages(), (Lines{"UILIB40 15 0 -1 -1 -1 -1"}));
    ReleaseDC(other, otherDc);
}

// While an object is active in place, the focus the program would set and
// the application's activation go to the newest library (13 and 14); else
// the program keeps them.
TEST_F(UiComponentObjects, AnActiveObjectTakesTheFocusAndHearsOfActivation) {
    EXPECT_FALSE(UiComponentDrawing().passFocus());
    UiComponentDrawing().notifyActivation(true);
    EXPECT_TRUE(Messages().empty());
    UiActivateRequest on{1, 0, 3, 9};
    EXPECT_EQ(UiComponentCallback(UiRequestActivateInPlace, &on), 1);
    EXPECT_TRUE(UiComponentDrawing().passFocus());
    UiComponentDrawing().notifyActivation(false);
    EXPECT_EQ(Messages(), (Lines{"UILIB40 13", "UILIB40 14"}));
    UiActivateRequest off{0, 0, 3, 9};
    EXPECT_EQ(UiComponentCallback(UiRequestActivateInPlace, &off), 1);
    EXPECT_FALSE(UiComponentDrawing().passFocus());
}

TEST_F(UiComponentObjects, TheMenuAndDrawingRequests) {
    // Requests outside 1 to 26 do nothing.
    uint8_t record[64] = {};
    EXPECT_EQ(UiComponentCallback(0, record), 0);
    EXPECT_EQ(UiComponentCallback(27, record), 0);

    // No menus installed: handles 0; the pointer over no window of ours.
    UiMenuHandlesRequest menus{1, 2, 3};
    EXPECT_EQ(UiComponentCallback(UiRequestMenuHandles, &menus), 1);
    EXPECT_EQ(menus.menu102, 0u);
    EXPECT_EQ(menus.menu104, 0u);

    // A picture of the program is drawn into the rectangle; one of another
    // kind draws nothing.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 40, 40);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, 40, 40};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    Bytes picture = Quarters(4, 4);
    Bytes monochrome = picture_blocks::Monochrome(8, 8);
    const struct {
        const Bytes* block;
        COLORREF topLeft;
    } cases[] = {{&monochrome, 0x000000}, {&picture, 0x0000FF}};
    for (const auto& c : cases) {
        Point topLeft{0, 0}, bottomRight{20, 20};
        UiDrawPictureRequest draw{dc, nullptr, topLeft.Packed(), bottomRight.Packed(), c.block->data(),
                                  static_cast<uint32_t>(c.block->size()), 0, 0};
        EXPECT_EQ(UiComponentCallback(UiRequestDrawPicture, &draw), 1);
        EXPECT_EQ(GetPixel(dc, 3, 3), c.topLeft);
        EXPECT_EQ(GetPixel(dc, 30, 30), 0x000000u) << "outside the rectangle";
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

} // namespace
