// Open windows and their fields as notation reaches them: the root's group
// of open windows (first, next, by name, closed), its members for the
// running method's window and the front window, a window's fields groups,
// field items that follow their field and answer nothing once the window
// is closed, and the properties of windows and fields changed in the
// working copy and on the screen.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "fields/items/class_item_properties.h"
#include "fields/items/class_object_properties.h"
#include "fields/items/instance_properties.h"
#include "fields/items/window_instance_items.h"
#include "notation/core/notation_item.h"
#include "notation/core/notation_path.h"
#include "notation/core/notation_state.h"
#include "notation/items/class_member_item.h"
#include "notation/items/method_item.h"
#include "notation/items/root_item.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"
#include "tests/fields/row_layout_bytes.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/road_library.h"
#include "tests/support/window_class_builder.h"
#include "tests/windows/window_run_fixture.h"
#include "windows/button_strip_part.h"
#include "windows/class_properties.h"
#include "windows/window_instance.h"

namespace {

constexpr int16_t GroupWindows = 70, GroupFields = 151;
constexpr int16_t RootWindowOfClass = 66;
constexpr int16_t MemberAddWindow = 44, MemberRemove = 49;
constexpr int16_t RequestMayAssign = 10;

struct TextValue : FullValueCell {
    explicit TextValue(const char* text) {
        SetData(TypeCharacter, text, static_cast<int32_t>(strlen(text)), 0);
    }
    ~TextValue() { Release(); }
};
struct IntegerValue : FullValueCell {
    explicit IntegerValue(int32_t n) { SetInteger(n); }
};
struct ObjectValue : FullValueCell {
    explicit ObjectValue(NotationItem* item) { SetObject(item, true); }
    ~ObjectValue() { Release(); }
};

class WindowInstanceItemsTest : public WindowRunTest {
protected:
    void SetUp() override {
        WindowRunTest::SetUp();
        if (HasFatalFailure())
            return;
        m_caller.m_library = m_library;
        m_root = MakeRootItem();
    }
    void TearDown() override {
        delete m_root;
        for (WindowInstance* open : m_windows)
            CloseWindow(open);
        WindowRunTest::TearDown();
    }
    // A class of count entry fields, field n at left 10 and top 30 n - 20.
    int32_t MakeFields(const char* name, int16_t count) {
        int32_t item = Create(m_library, name, ClassTypeWindow);
        test_support::WindowClassBuilder builder(m_library, item);
        for (int16_t n = 0; n < count; ++n)
            builder.Add(0, 10, static_cast<int16_t>(10 + 30 * n), 140, 20);
        builder.Iterator().Save(true);
        return item;
    }
    WindowInstance* Open(int32_t item) {
        auto* window = new WindowInstance(m_library, item, true, nullptr);
        m_windows.push_back(window);
        m_display.Pump();
        return window;
    }
    // A window class Orders of one field, open, with the calling method
    // its own.
    WindowInstance* OpenOrdersWithOneField() {
        const int32_t item = Create(m_library, "Orders", ClassTypeWindow);
        {
            test_support::WindowClassBuilder builder(m_library, item);
            builder.Add(0, 10, 10, 140, 20);
            builder.Iterator().Save(true);
        }
        WindowInstance* window = Open(item);
        m_caller.SetFromLibraryItem(m_library, item);
        return window;
    }
    void Ask(NotationItem* item, int16_t p, int16_t c, std::initializer_list<ValueCell*> arguments,
             FullValueCell& result) {
        std::vector<ValueCell*> cells(arguments);
        result.Release();
        item->Invoke(p, c, 0, m_caller, NotationAnyType, NotationAnySubtype,
                     cells.empty() ? nullptr : cells.data(), -static_cast<int32_t>(cells.size()), result, 0);
    }
    // The item an object answer holds, copied out (null for none).
    NotationItem* Member(NotationItem* item, int16_t p, int16_t c,
                         std::initializer_list<ValueCell*> arguments) {
        FullValueCell result;
        Ask(item, p, c, arguments, result);
        NotationItem* held = HeldItem(result);
        NotationItem* copy = held != nullptr ? held->CloneChain() : nullptr;
        result.Release();
        return copy;
    }
    int32_t Integer(NotationItem* item, int16_t p, int16_t c = 0,
                    std::initializer_list<ValueCell*> arguments = {}) {
        FullValueCell result;
        Ask(item, p, c, arguments, result);
        const int32_t n = result.GetInteger();
        result.Release();
        return n;
    }
    std::string Text(NotationItem* item, int16_t p) {
        FullValueCell result;
        Ask(item, p, 0, {}, result);
        String255 text;
        result.FormatText(text, false);
        result.Release();
        return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
    }
    int32_t Assign(NotationItem* item, int16_t p, int32_t n) {
        IntegerValue value(n);
        return Integer(item, p, PropertyAssign, {&value});
    }
    static WindowInstance* WindowOf(NotationItem* item) {
        return item != nullptr && item->Kind() == NotationWindowInstanceItem
                   ? static_cast<WindowInstanceItem*>(item)->LiveWindow()
                   : nullptr;
    }
    int32_t StoredColumn(WindowInstance* window, int16_t index, int16_t column) {
        ClassObjectIterator it;
        it.CopyFrom(window->WorkingCopy());
        it.SeekIndex(index);
        return it.GetColumn(column);
    }

    // The chain of a path written with '.' between its names, as a method
    // line holds it (null when it does not parse).
    NotationItem* Chain(const std::string& path) {
        std::string text;
        for (char c : path)
            text.push_back(c == '.' ? static_cast<char>(Notation().pathSeparator) : c);
        NotationItem* chain = nullptr;
        int32_t end = static_cast<int32_t>(text.size());
        int32_t errorStart = -1, errorEnd = -1;
        EXPECT_EQ(ParseNotationPath(nullptr, chain, m_caller, reinterpret_cast<const uint8_t*>(text.data()),
                                    0, end, nullptr, errorStart, errorEnd, false, false),
                  0)
            << path;
        return chain;
    }
    int32_t EvaluateInteger(const std::string& path) {
        NotationItem* chain = Chain(path);
        if (chain == nullptr)
            return -1;
        FullValueCell result;
        chain->Evaluate(m_caller, TypeInteger, 0, nullptr, 0, result, 0, false);
        delete chain;
        const int32_t n = result.GetInteger();
        result.Release();
        return n;
    }
    bool AssignInteger(const std::string& path, int32_t n) {
        NotationItem* chain = Chain(path);
        if (chain == nullptr)
            return false;
        IntegerValue value(n);
        const bool taken = chain->AssignValue(m_caller, value, 0, false);
        delete chain;
        return taken;
    }

    ItemAddress m_caller;
    NotationItem* m_root = nullptr;
    std::vector<WindowInstance*> m_windows;
};

TEST_F(WindowInstanceItemsTest, TheOpenWindowsAreFoundWalkedAndClosed) {
    WindowInstance* orders = Open(MakeFields("Orders", 1));
    WindowInstance* stock = Open(MakeFields("Stock", 1));
    NotationItem* first = Member(m_root, GroupWindows, MemberFirst, {});
    ASSERT_NE(WindowOf(first), nullptr);
    std::vector<WindowInstance*> walked{WindowOf(first)};
    {
        ObjectValue after(first->CloneChain());
        NotationItem* next = Member(m_root, GroupWindows, MemberNext, {&after});
        walked.push_back(WindowOf(next));
        ObjectValue last(next);
        EXPECT_EQ(Member(m_root, GroupWindows, MemberNext, {&last}), nullptr);
    }
    EXPECT_TRUE((walked == std::vector<WindowInstance*>{orders, stock} ||
                 walked == std::vector<WindowInstance*>{stock, orders}));
    delete first;

    TextValue name("stock");
    NotationItem* found = Member(m_root, GroupWindows, MemberByName, {&name});
    EXPECT_EQ(WindowOf(found), stock);
    EXPECT_EQ(Text(found, PropertyName), "Stock");
    NotationItem* field = Member(found, GroupFields, MemberFirst, {});
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->Kind(), NotationFieldInstanceItem);

    // Closed, the window's items answer nothing; the window item still
    // names the root's group of windows as its container.
    {
        ObjectValue closing(found->CloneChain());
        EXPECT_EQ(Integer(m_root, GroupWindows, MemberRemove, {&closing}), 1);
    }
    m_display.Pump();
    EXPECT_EQ(WindowOf(found), nullptr);
    EXPECT_EQ(Member(found, 0, 0, {}), nullptr);
    EXPECT_EQ(Member(field, 0, 0, {}), nullptr);
    EXPECT_EQ(Text(field, ObjectPropertyLeft), "");
    NotationItem* group = Member(found, 24, 0, {});
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Code(), GroupWindows);
    delete group;
    delete field;
    delete found;
}

TEST_F(WindowInstanceItemsTest, TheRunningMethodsWindowIsAMemberOfTheRoot) {
    const int32_t item = MakeFields("Orders", 2);
    WindowInstance* window = Open(item);
    m_caller.SetFromLibraryItem(m_library, item);
    // The member hangs from a root of its own, deleted with it.
    NotationItem* mine = MakeRootItem()->FindChild(m_caller, RootWindowOfClass, false);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(WindowOf(mine), window);
    // The second field by its order number, read through the window.
    IntegerValue two(2);
    NotationItem* second = Member(mine, GroupFields, MemberByNumber, {&two});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Integer(second, ObjectPropertyOrder), 2);
    // The window runs another method of its class for its own events.
    {
        ObjectValue method(MakeMethodItem(m_caller, m_library, item, 2, nullptr, 0));
        EXPECT_EQ(Integer(mine, WindowPropertyMethod, PropertyAssign, {&method}), 1);
        NotationItem* now = Member(mine, WindowPropertyMethod, 0, {});
        ASSERT_NE(now, nullptr);
        ASSERT_EQ(now->Kind(), NotationMethodItem);
        EXPECT_EQ(static_cast<MethodItem*>(now)->MethodNumber(), 2);
        delete now;
    }

    // The current field is the root's member 62.
    SetCurrentField(window->FindFieldByNumber(2));
    NotationItem* current = MakeRootItem()->FindChild(m_caller, 62, false);
    ASSERT_NE(current, nullptr);
    ASSERT_EQ(current->Kind(), NotationFieldInstanceItem);
    EXPECT_EQ(static_cast<FieldInstanceItem*>(current)->CurrentIndex(), 2);
    SetCurrentField(nullptr);
    delete current;

    // The field is given another method of the class to run.
    {
        ObjectValue method(MakeMethodItem(m_caller, m_library, item, 1, nullptr, 0));
        EXPECT_EQ(Integer(second, 18, PropertyAssign, {&method}), 1);
        Library* library = nullptr;
        int32_t classItem = 0;
        int16_t number = 0;
        window->GetFieldClassReference(2, library, classItem, number, false);
        EXPECT_EQ(number, 1);
        TextValue none("x");
        EXPECT_EQ(Integer(second, 18, PropertyAssign, {&none}), 0);
    }
    delete second;
    delete mine;
}

TEST_F(WindowInstanceItemsTest, AFieldMovedThroughNotationMovesOnTheScreenAndInTheWorkingCopy) {
    WindowInstance* window = Open(MakeFields("Orders", 3));
    NotationItem* third = MakeFieldInstanceItem(m_caller, window, 3, false, nullptr, 0);
    const int32_t left = Integer(third, ObjectPropertyLeft);
    const int32_t storedLeft = StoredColumn(window, 3, ObjectColumnLeft);
    EXPECT_EQ(Assign(third, ObjectPropertyLeft, left + 25), 1);
    EXPECT_EQ(Integer(third, ObjectPropertyLeft), left + 25);
    EXPECT_EQ(StoredColumn(window, 3, ObjectColumnLeft), storedLeft + 25);
    Rect rect;
    window->FindFieldByNumber(3)->GetRect(rect);
    EXPECT_EQ(rect.left, left + 25);
    EXPECT_EQ(Assign(third, ObjectPropertyWidth, 0), 0);
    EXPECT_EQ(Assign(third, ObjectPropertyWidth, 90), 1);
    EXPECT_EQ(Integer(third, ObjectPropertyWidth), 90);

    // Hidden and disabled in the working copy and on the screen at once.
    EXPECT_EQ(Integer(third, FieldPropertyShown), 1);
    EXPECT_EQ(Integer(third, FieldPropertyEnabled), 1);
    EXPECT_EQ(Assign(third, FieldPropertyShown, 0), 1);
    EXPECT_EQ(Assign(third, FieldPropertyEnabled, 0), 1);
    EXPECT_EQ(Integer(third, FieldPropertyShown), 0);
    EXPECT_EQ(Integer(third, FieldPropertyEnabled), 0);
    EXPECT_EQ(window->FindFieldByNumber(3)->m_storedHidden, 1);
    EXPECT_NE(StoredColumn(window, 3, ObjectColumnFlags) & 1, 0);
    EXPECT_EQ(Assign(third, FieldPropertyShown, 1), 1);
    EXPECT_EQ(window->FindFieldByNumber(3)->m_storedHidden, 0);

    // Removing the first field moves the third up; its item follows it.
    NotationItem* windowItem = MakeWindowInstanceItem(m_caller, window, nullptr, 0);
    {
        ObjectValue first(MakeFieldInstanceItem(m_caller, window, 1, false, nullptr, 0));
        EXPECT_EQ(Integer(windowItem, GroupFields, MemberRemove, {&first}), 1);
    }
    EXPECT_EQ(static_cast<FieldInstanceItem*>(third)->CurrentIndex(), 2);
    EXPECT_EQ(Integer(third, ObjectPropertyWidth), 90);
    delete windowItem;
    delete third;
}

TEST_F(WindowInstanceItemsTest, AWindowMovesAndSizesOnTheScreen) {
    WindowInstance* window = Open(MakeFields("Orders", 1));
    NotationItem* item = MakeWindowInstanceItem(m_caller, window, nullptr, 0);
    Rect before;
    window->m_nativeWindow->GetBounds(before);
    struct Case {
        int16_t property;
        int32_t assigned;
        int32_t taken;
    };
    constexpr Case cases[] = {{WindowPropertyTop, 60, 1},     {WindowPropertyLeft, 45, 1},
                              {WindowPropertyHeight, 180, 1}, {WindowPropertyWidth, 260, 1},
                              {WindowPropertyHeight, 0, 0},   {WindowPropertyWidth, -3, 0}};
    for (const Case& c : cases) {
        const int32_t was = Integer(item, c.property);
        EXPECT_EQ(Assign(item, c.property, c.assigned), c.taken) << c.property << " " << c.assigned;
        m_display.Pump();
        EXPECT_EQ(Integer(item, c.property), c.taken ? c.assigned : was) << c.property << " " << c.assigned;
    }
    Rect after;
    window->m_nativeWindow->GetBounds(after);
    EXPECT_EQ(after.right - after.left, 260);
    EXPECT_EQ(after.bottom - after.top, 180);
    EXPECT_EQ(after.left, 45);
    // The title goes into the working copy and the caption shows its value.
    TextValue title("\"Open orders\"");
    EXPECT_EQ(Integer(item, WindowPropertyTitle, PropertyAssign, {&title}), 1);
    String255 caption;
    window->m_nativeWindow->GetTitle(caption);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(caption.Text()), caption.Length()), "Open orders");
    EXPECT_EQ(Text(item, WindowPropertyTitle), "\"Open orders\"");
    delete item;
}

TEST_F(WindowInstanceItemsTest, AWindowTakesAToolbarAndAMenuBarAndGrowsByThem) {
    WindowInstance* window = Open(MakeFields("Orders", 1));
    NotationItem* item = MakeWindowInstanceItem(m_caller, window, nullptr, 0);
    auto bounds = [&] {
        Rect r;
        window->m_nativeWindow->GetBounds(r);
        return r;
    };
    const Rect before = bounds();
    EXPECT_EQ(Text(item, ClassPropertyNumberToolbarPosition), "kNoToolbar");
    TextValue top("top"), left("left"), none("no toolbar"), floating("floating");
    EXPECT_EQ(Integer(item, ClassPropertyNumberToolbarPosition, PropertyAssign, {&top}), 1);
    m_display.Pump();
    ASSERT_NE(window->m_toolbarPart, nullptr);
    VisualObject* part = window->m_toolbarPart;
    EXPECT_EQ(Text(item, ClassPropertyNumberToolbarPosition), "kToolbarTop");
    const int16_t across = static_cast<int16_t>(bounds().Height() - before.Height());
    EXPECT_TRUE(across == 30 || across == 32) << across;
    EXPECT_EQ(bounds().Width(), before.Width());
    // The same position again changes nothing; the last constant is no
    // position.
    EXPECT_EQ(Integer(item, ClassPropertyNumberToolbarPosition, PropertyAssign, {&top}), 1);
    EXPECT_EQ(bounds().Height(), before.Height() + across);
    EXPECT_EQ(Integer(item, ClassPropertyNumberToolbarPosition, PropertyAssign, {&floating}), 0);
    EXPECT_EQ(Text(item, ClassPropertyNumberToolbarPosition), "kToolbarTop");
    // At the left the window is wider instead, with the same part.
    EXPECT_EQ(Integer(item, ClassPropertyNumberToolbarPosition, PropertyAssign, {&left}), 1);
    m_display.Pump();
    EXPECT_EQ(window->m_toolbarPart, part);
    EXPECT_EQ(bounds().Height(), before.Height());
    EXPECT_EQ(bounds().Width(), before.Width() + across + 4);
    // Without a toolbar the window has its size again and keeps the part.
    EXPECT_EQ(Integer(item, ClassPropertyNumberToolbarPosition, PropertyAssign, {&none}), 1);
    EXPECT_EQ(bounds().Width(), before.Width());
    EXPECT_EQ(window->m_toolbarSetting, 0);
    EXPECT_EQ(window->m_toolbarPart, part);

    // The menu bar: made once, the window taller by its height while shown.
    EXPECT_EQ(Integer(item, ClassPropertyNumberMenuBar), 0);
    EXPECT_EQ(Assign(item, ClassPropertyNumberMenuBar, 1), 1);
    m_display.Pump();
    ASSERT_NE(window->m_menuBarPart, nullptr);
    VisualObject* bar = window->m_menuBarPart;
    const int16_t height = static_cast<int16_t>(bounds().Height() - before.Height());
    EXPECT_GT(height, 0);
    EXPECT_EQ(Integer(item, ClassPropertyNumberMenuBar), 1);
    EXPECT_EQ(Assign(item, ClassPropertyNumberMenuBar, 0), 1);
    EXPECT_EQ(bounds().Height(), before.Height());
    EXPECT_EQ(Assign(item, ClassPropertyNumberMenuBar, 1), 1);
    EXPECT_EQ(window->m_menuBarPart, bar);
    EXPECT_EQ(bounds().Height(), before.Height() + height);

    // A free value of the working copy's properties row.
    EXPECT_EQ(Assign(item, ClassPropertyNumberColumn20, 12), 1);
    EXPECT_EQ(Integer(item, ClassPropertyNumberColumn20), 12);
    delete item;
}

// A method of the window turns on its menu bar and its button strip by the
// names of their properties, and reads them back the same way.
TEST_F(WindowInstanceItemsTest, AMethodTurnsOnItsWindowsMenuBarAndStripByName) {
    WindowInstance* window = OpenOrdersWithOneField();
    EXPECT_EQ(EvaluateInteger("$cwind.$hasmenubar"), 0);
    EXPECT_TRUE(AssignInteger("$cwind.$hasmenubar", 1));
    m_display.Pump();
    EXPECT_NE(window->m_menuBarPart, nullptr);
    EXPECT_EQ(EvaluateInteger("$cwind.$hasmenubar"), 1);
    EXPECT_EQ(EvaluateInteger("$cwind.$buttonstrip.$stripshown"), 0);
    EXPECT_TRUE(AssignInteger("$cwind.$buttonstrip.$stripshown", 1));
    m_display.Pump();
    EXPECT_NE(window->m_stripPart, nullptr);
    EXPECT_EQ(EvaluateInteger("$cwind.$buttonstrip.$stripshown"), 1);
}

// The panes of a strip shown without any are counted as none, and a pane
// added is counted.
TEST_F(WindowInstanceItemsTest, AStripShownWithoutPanesCountsNoneUntilOneIsAdded) {
    WindowInstance* window = OpenOrdersWithOneField();
    ASSERT_TRUE(AssignInteger("$cwind.$buttonstrip.$stripshown", 1));
    m_display.Pump();
    ASSERT_NE(window->m_stripPart, nullptr);
    EXPECT_EQ(EvaluateInteger("$cwind.$buttonstrip.$panes.$count"), 0);
    EvaluateInteger("$cwind.$buttonstrip.$panes.$add()");
    EXPECT_EQ(static_cast<ButtonStripPart*>(window->m_stripPart)->PaneCount(), 1);
    EXPECT_EQ(EvaluateInteger("$cwind.$buttonstrip.$panes.$count"), 1);
}

TEST_F(WindowInstanceItemsTest, AFieldIsReplacedByACopyAndItsValueBelongsToTheLiveField) {
    WindowInstance* window = Open(MakeFields("Orders", 2));
    const int32_t buttons = Create(m_library, "Buttons", ClassTypeWindow);
    {
        test_support::WindowClassBuilder builder(m_library, buttons);
        builder.Add(ObjectTypePushButton, 10, 10, 80, 24);
        builder.Iterator().Save(true);
    }
    NotationItem* first = MakeFieldInstanceItem(m_caller, window, 1, false, nullptr, 0);
    NotationItem* second = MakeFieldInstanceItem(m_caller, window, 2, false, nullptr, 0);
    // The value is the live field's own: it shows what it was given.
    TextValue typed("Gadget");
    EXPECT_EQ(Integer(first, 500, PropertyAssign, {&typed}), 1);
    EXPECT_EQ(Text(first, 500), "Gadget");
    const int32_t ident = Integer(first, PropertyIdentText);

    // A field copied over itself is left as it is.
    ObjectValue itself(first->CloneChain());
    EXPECT_EQ(Integer(first, PropertyAssign, 0, {&itself}), 1);
    EXPECT_EQ(Text(first, 500), "Gadget");
    // A copy of a window class's push button takes the field's place and
    // ident, and a live push button is built for it.
    ObjectValue button(
        MakeClassMemberItem(m_caller, m_library, buttons, MemberOfWindowClass, 1, false, nullptr, 0));
    EXPECT_EQ(Integer(first, PropertyAssign, 0, {&button}), 1);
    m_display.Pump();
    EXPECT_EQ(StoredColumn(window, 1, ObjectColumnType), ObjectTypePushButton);
    EXPECT_EQ(Integer(first, PropertyIdentText), ident);
    VisualObject* live = window->FindFieldByNumber(1);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->m_kindCode, ObjectKindTextButton);
    // A copy of the other field of the window makes it an entry field again.
    ObjectValue other(second->CloneChain());
    EXPECT_EQ(Integer(first, PropertyAssign, 0, {&other}), 1);
    m_display.Pump();
    EXPECT_EQ(StoredColumn(window, 1, ObjectColumnType), ObjectTypeEntry);
    EXPECT_EQ(Integer(first, PropertyIdentText), ident);
    // Anything else is no source.
    IntegerValue number(3);
    EXPECT_EQ(Integer(first, PropertyAssign, 0, {&number}), 0);
    delete second;
    delete first;
}

TEST_F(WindowInstanceItemsTest, ColoursOfAWindowAndOfItsFieldsRefuseNegativeNumbers) {
    WindowInstance* window = Open(MakeFields("Orders", 1));
    NotationItem* item = MakeWindowInstanceItem(m_caller, window, nullptr, 0);
    NotationItem* field = MakeFieldInstanceItem(m_caller, window, 1, false, nullptr, 0);
    struct Case {
        int32_t assigned;
        int32_t taken;
        int32_t readBack;
    };
    constexpr Case windowCases[] = {{5, 1, 5}, {0, 1, 0}, {7, 1, 7}, {-5, 0, 7}, {273, 0, 7}, {2017, 0, 7}};
    for (const Case& c : windowCases) {
        EXPECT_EQ(Assign(item, WindowPropertyBackColour, c.assigned), c.taken) << c.assigned;
        EXPECT_EQ(Integer(item, WindowPropertyBackColour), c.readBack) << c.assigned;
        EXPECT_EQ(Assign(field, ObjectPropertyBackColour, c.assigned), c.taken) << c.assigned;
        EXPECT_EQ(Integer(field, ObjectPropertyBackColour), c.readBack) << c.assigned;
    }
    {
        ClassObjectIterator it;
        it.CopyFrom(window->WorkingCopy());
        EXPECT_EQ(ClassDefinition::GetColourIndex(it, false), 6);
    }
    // The window reads its class's style flags and cannot change them.
    {
        ClassObjectIterator it;
        it.CopyFrom(window->WorkingCopy());
        ListObject* style = it.PropertySubRow(ClassPropertyStyle, false);
        const int32_t word = style != nullptr ? style->GetColumnInteger(2) : 0;
        EXPECT_EQ(Integer(item, 406), word & 1);
    }
    EXPECT_EQ(Assign(item, 406, 1), 0);
    EXPECT_EQ(Assign(item, WindowPropertyPattern, 16), 0);
    EXPECT_EQ(Assign(item, WindowPropertyPattern, 3), 1);
    EXPECT_EQ(Integer(item, WindowPropertyPattern), 3);
    delete field;
    delete item;
}

TEST_F(WindowInstanceItemsTest, AMethodReachesAFieldOfItsWindowByNameAndChangesIt) {
    const int32_t item = Create(m_library, "Orders", ClassTypeWindow);
    {
        test_support::WindowClassBuilder builder(m_library, item);
        builder.Add(0, 10, 10, 140, 20);
        builder.Add(0, 10, 40, 140, 20);
        builder.Iterator().RenameField(&static_cast<const CountedString&>(String255("Amount")));
        builder.Iterator().Save(true);
    }
    WindowInstance* window = Open(item);
    m_caller.SetFromLibraryItem(m_library, item);
    NotationItem* amount = MakeFieldInstanceItem(m_caller, window, 2, false, nullptr, 0);
    const int32_t left = Integer(amount, ObjectPropertyLeft);
    const int32_t top = Integer(amount, ObjectPropertyTop);
    // Read by the names of the window, its fields group, the field and the
    // property, then assigned the same way.
    EXPECT_EQ(EvaluateInteger("$cwind.$fielddefs.Amount.$left"), left);
    EXPECT_EQ(EvaluateInteger("$cwind.$fielddefs.Amount.$top"), top);
    EXPECT_TRUE(AssignInteger("$cwind.$fielddefs.Amount.$left", left + 30));
    EXPECT_TRUE(AssignInteger("$cwind.$fielddefs.Amount.$backcolour", 5));
    EXPECT_EQ(Integer(amount, ObjectPropertyLeft), left + 30);
    EXPECT_EQ(EvaluateInteger("$cwind.$fielddefs.Amount.$left"), left + 30);
    EXPECT_EQ(EvaluateInteger("$cwind.$fielddefs.Amount.$backcolour"), 5);
    Rect rect;
    window->FindFieldByNumber(2)->GetRect(rect);
    EXPECT_EQ(rect.left, left + 30);
    // A negative colour is refused through the path as well: the field
    // keeps its colour.
    AssignInteger("$cwind.$fielddefs.Amount.$backcolour", -5);
    EXPECT_EQ(EvaluateInteger("$cwind.$fielddefs.Amount.$backcolour"), 5);
    delete amount;
}

TEST_F(WindowInstanceItemsTest, AWindowKeepsAUserValueAndAnswersItsLayoutAndItsMaximisedState) {
    WindowInstance* window = Open(MakeFields("Orders", 2));
    NotationItem* item = MakeWindowInstanceItem(m_caller, window, nullptr, 0);
    EXPECT_EQ(Integer(item, WindowPropertyUserValue), 0);
    EXPECT_EQ(Integer(item, WindowPropertyUserValue, PropertyCanAssign), 1);
    EXPECT_EQ(Assign(item, WindowPropertyUserValue, 77), 1);
    EXPECT_EQ(Integer(item, WindowPropertyUserValue), 77);
    EXPECT_EQ(window->UserValue(), 77);

    // The layout as a class of its own: the bytes the window builds.
    {
        FullValueCell result;
        Ask(item, WindowPropertyLayoutClass, 0, {}, result);
        MemoryBlock built;
        ASSERT_EQ(window->BuildClassFromLayout(built), 0);
        EXPECT_EQ(result.Type(), TypeBinary);
        ASSERT_GT(built.Length(), 0);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        result.GetBytes(bytes, length);
        EXPECT_EQ(
            std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)),
            std::string(reinterpret_cast<const char*>(built.Data()), static_cast<size_t>(built.Length())));
        result.Release();
        EXPECT_EQ(Assign(item, WindowPropertyLayoutClass, 1), 0);
    }

    // The maximised state is read, never assigned.
    EXPECT_EQ(Integer(item, WindowPropertyMaximised), 0);
    EXPECT_EQ(Integer(item, WindowPropertyMaximised, PropertyCanAssign), 0);
    EXPECT_EQ(Assign(item, WindowPropertyMaximised, 1), 0);
    window->m_nativeWindow->Maximize();
    m_display.Pump();
    EXPECT_EQ(Integer(item, WindowPropertyMaximised), 1);
    delete item;
}

TEST_F(WindowInstanceItemsTest, AFieldAnswersWhetherItIsCurrentAndTakesOrDropsItsFrame) {
    WindowInstance* window = Open(MakeFields("Orders", 2));
    NotationItem* first = MakeFieldInstanceItem(m_caller, window, 1, false, nullptr, 0);
    NotationItem* second = MakeFieldInstanceItem(m_caller, window, 2, false, nullptr, 0);
    VisualObject* live = window->FindFieldByNumber(2);
    ASSERT_NE(live, nullptr);
    SetCurrentField(live);
    EXPECT_EQ(Integer(second, FieldPropertyIsCurrent), 1);
    EXPECT_EQ(Integer(first, FieldPropertyIsCurrent), 0);
    SetCurrentField(nullptr);
    EXPECT_EQ(Integer(second, FieldPropertyIsCurrent), 0);

    const int32_t framed = live->m_framed != 0 ? 1 : 0;
    EXPECT_EQ(Integer(second, FieldPropertyFramed), framed);
    EXPECT_EQ(Integer(second, FieldPropertyFramed, PropertyCanAssign), 1);
    EXPECT_EQ(Assign(second, FieldPropertyFramed, 1 - framed), 1);
    EXPECT_EQ(live->m_framed, 1 - framed);
    EXPECT_EQ(Integer(second, FieldPropertyFramed), 1 - framed);
    // The other field keeps its own.
    EXPECT_EQ(Integer(first, FieldPropertyFramed), window->FindFieldByNumber(1)->m_framed != 0 ? 1 : 0);
    delete second;
    delete first;
}

TEST_F(WindowInstanceItemsTest, AWindowIsAddedToTheOpenWindowsByTheNameOfItsClass) {
    const int32_t orders = MakeFields("Orders", 1);
    ASSERT_EQ(FindOpenWindowOfClass(m_library, orders), nullptr);
    TextValue name("Orders");
    NotationItem* added = Member(m_root, GroupWindows, MemberAddWindow, {&name});
    WindowInstance* window = WindowOf(added);
    ASSERT_NE(window, nullptr);
    m_windows.push_back(window);
    m_display.Pump();
    EXPECT_EQ(FindOpenWindowOfClass(m_library, orders), window);
    EXPECT_EQ(window->ClassItem(), orders);
    // A second add brings the open window to the front instead of opening
    // another.
    NotationItem* again = Member(m_root, GroupWindows, MemberAddWindow, {&name});
    EXPECT_EQ(WindowOf(again), window);
    // A name that is no window class adds nothing.
    TextValue unknown("Nothing");
    EXPECT_EQ(Member(m_root, GroupWindows, MemberAddWindow, {&unknown}), nullptr);
    // Before and after another member the class is named by the second
    // argument, and only 44 is offered as available.
    const int32_t customers = MakeFields("Customers", 1);
    TextValue other("Customers");
    ObjectValue position(added->CloneChain());
    NotationItem* after = Member(m_root, GroupWindows, MemberAddWindow + 2, {&position, &other});
    WindowInstance* second = WindowOf(after);
    ASSERT_NE(second, nullptr);
    m_windows.push_back(second);
    EXPECT_EQ(second->ClassItem(), customers);
    NotationItem* before = Member(m_root, GroupWindows, MemberAddWindow + 1, {&position, &name});
    EXPECT_EQ(WindowOf(before), window);
    for (int16_t add : {MemberAddWindow, int16_t{MemberAddWindow + 1}, int16_t{MemberAddWindow + 2}}) {
        FullValueCell result;
        m_root->Invoke(GroupWindows, add, PropertyAvailable, m_caller, NotationAnyType, NotationAnySubtype,
                       nullptr, 0, result, 0);
        EXPECT_EQ(result.GetInteger(), add == MemberAddWindow ? 1 : 0) << add;
        result.Release();
    }
    delete before;
    delete after;
    delete again;
    delete added;
}

TEST_F(WindowInstanceItemsTest, AnObjectAddedToAContainerGroupOfAnOpenWindowIsBuiltInIt) {
    row_layout_bytes::Layout layout;
    layout.title = "T";
    layout.ends[0] = 60;
    layout.ends[1] = 100;
    layout.ends[2] = 140;
    const std::vector<uint8_t> text = row_layout_bytes::LayoutBytes(layout);
    const int32_t item = Create(m_library, "Lines", ClassTypeWindow);
    int16_t rows = 0;
    {
        // The contained field comes first in the field order, the
        // container second.
        test_support::WindowClassBuilder builder(m_library, item);
        builder.Add(ObjectTypeEntry, 5, 105, 60, 16);
        builder.Column(ObjectColumnContainer, 2);
        rows = builder.Add(ObjectTypeRepeatingRow, 10, 10, 300, 200);
        builder.Text(1, std::string(text.begin(), text.end()));
        builder.Add(ObjectTypeEntry, 10, 240, 100, 20);
        builder.Iterator().Save(true);
        ASSERT_EQ(rows, 2);
    }
    WindowInstance* window = Open(item);
    NotationItem* container = MakeFieldInstanceItem(m_caller, window, rows, false, nullptr, 0);
    constexpr int16_t RowFields = 481;
    FullValueCell kind;
    kind.SetConstant(static_cast<int16_t>(FirstObjectTypeConstant + ObjectTypeEntry));
    IntegerValue top(4), left(80), width(50), height(16);
    // Added at the end of the row part, and in front of the field the
    // container holds, before the container in the field order (which moves
    // the container on): each lands in the container.
    NotationItem* atEnd =
        Member(container, RowFields, MemberAddWindow, {&kind, &top, &left, &width, &height});
    ASSERT_NE(atEnd, nullptr);
    NotationItem* held = MakeFieldInstanceItem(m_caller, window, 1, false, nullptr, 0);
    ObjectValue position(held);
    NotationItem* inFront =
        Member(container, RowFields, MemberAddWindow + 1, {&position, &kind, &top, &left, &width, &height});
    ASSERT_NE(inFront, nullptr);
    m_display.Pump();
    EXPECT_EQ(static_cast<FieldInstanceItem*>(inFront)->CurrentIndex(), 1);
    for (NotationItem* added : {atEnd, inFront}) {
        const int16_t index = static_cast<FieldInstanceItem*>(added)->CurrentIndex();
        ASSERT_GT(index, 0);
        const int16_t holder = static_cast<int16_t>(StoredColumn(window, index, ObjectColumnContainer));
        EXPECT_EQ(StoredColumn(window, holder, ObjectColumnType), ObjectTypeRepeatingRow) << index;
        EXPECT_EQ(StoredColumn(window, index, ObjectColumnTop), 104) << index;
        VisualObject* live = window->FindFieldByNumber(index);
        ASSERT_NE(live, nullptr) << index;
        ASSERT_NE(live->m_parent, nullptr);
        EXPECT_EQ(live->m_parent->m_kindCode, ObjectKindRepeatingRows) << index;
    }
    // Both are members of the group now.
    NotationItem* first = Member(container, RowFields, 42, {});
    ASSERT_NE(first, nullptr);
    delete first;
    delete inFront;
    delete atEnd;
    kind.Release();
    delete container;
}

TEST_F(WindowInstanceItemsTest, APushButtonGivenTheDefaultKindBecomesTheWindowsDefaultButton) {
    const int32_t item = Create(m_library, "Buttons", ClassTypeWindow);
    {
        test_support::WindowClassBuilder builder(m_library, item);
        builder.Add(ObjectTypePushButton, 10, 10, 80, 24);
        builder.Iterator().Save(true);
    }
    WindowInstance* window = Open(item);
    NotationItem* button = MakeFieldInstanceItem(m_caller, window, 1, false, nullptr, 0);
    auto kind = [&](const char* text) {
        TextValue value(text);
        return Integer(button, 460, PropertyAssign, {&value});
    };
    ASSERT_EQ(window->m_defaultButton, nullptr);
    EXPECT_EQ(kind("OK"), 1);
    VisualObject* live = window->FindFieldByNumber(1);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(window->m_defaultButton, live);
    EXPECT_EQ(StoredColumn(window, 1, ObjectColumnButtonValue), 1);
    // An ordinary button again leaves the default place empty.
    EXPECT_EQ(kind("ordinary"), 1);
    EXPECT_EQ(window->m_defaultButton, nullptr);
    EXPECT_EQ(StoredColumn(window, 1, ObjectColumnButtonValue), 0);
    // The cancel kind the live button takes itself.
    EXPECT_EQ(kind("cancel"), 1);
    EXPECT_EQ(window->m_cancelButton, window->FindFieldByNumber(1));
    EXPECT_EQ(kind("no kind"), 0);
    EXPECT_EQ(StoredColumn(window, 1, ObjectColumnButtonValue), 2);
    delete button;
}

TEST_F(WindowInstanceItemsTest, AnIconChangedBetweenIconsIsTakenByTheLiveFieldAndOtherChangesBuildItAgain) {
    const int32_t item = Create(m_library, "Boxes", ClassTypeWindow);
    {
        test_support::WindowClassBuilder builder(m_library, item);
        builder.Add(1, 10, 10, 120, 20); // a check box
        builder.Iterator().Save(true);
    }
    WindowInstance* window = Open(item);
    NotationItem* box = MakeFieldInstanceItem(m_caller, window, 1, false, nullptr, 0);
    auto serial = [&] {
        VisualObject* live = window->FindFieldByNumber(1);
        return live != nullptr ? live->Serial() : 0U;
    };
    struct Case {
        int16_t property;
        const char* text; // a frame style by its text, else the icon number
        int32_t icon;
        int32_t storedIcon;
        bool rebuilt;
    };
    constexpr Case cases[] = {
        {ObjectPropertyIconKind, "3-D frame", 0, 200, true},
        {ObjectPropertyIconKind, "3-D frame", 0, 200, false},
        {ObjectPropertyColour43, nullptr, 201, 201, false},
        {ObjectPropertyColour43, nullptr, 201, 201, false},
        {ObjectPropertyColour43, nullptr, 0, 0, true},
    };
    for (const Case& c : cases) {
        const uint32_t before = serial();
        ASSERT_NE(before, 0U);
        if (c.text != nullptr) {
            TextValue value(c.text);
            EXPECT_EQ(Integer(box, c.property, PropertyAssign, {&value}), 1) << c.text;
        } else {
            EXPECT_EQ(Assign(box, c.property, c.icon), 1) << c.icon;
        }
        EXPECT_EQ(StoredColumn(window, 1, ObjectColumnIcon), c.storedIcon) << c.property << " " << c.icon;
        EXPECT_EQ(serial() != before, c.rebuilt) << c.property << " " << c.icon;
    }
    delete box;
}

// The properties of an open window against what the screen shows.
class WindowInstancePropertiesTest : public WindowInstanceItemsTest {};

TEST_F(WindowInstancePropertiesTest, AMaximisedWindowKeepsItsSizeAndOffersOnlyItsPlace) {
    WindowInstance* window = Open(MakeFields("Orders", 1));
    NotationItem* item = MakeWindowInstanceItem(m_caller, window, nullptr, 0);
    window->m_nativeWindow->Maximize();
    m_display.Pump();
    ASSERT_EQ(Integer(item, WindowPropertyMaximised), 1);
    const int32_t height = Integer(item, WindowPropertyHeight), width = Integer(item, WindowPropertyWidth);
    struct Case {
        int16_t property;
        int32_t mayAssign;
    };
    constexpr Case cases[] = {
        {WindowPropertyTop, 1}, {WindowPropertyLeft, 1}, {WindowPropertyHeight, 0}, {WindowPropertyWidth, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Integer(item, c.property, RequestMayAssign), c.mayAssign) << c.property;
    // A size given to a maximised window is taken and changes nothing.
    EXPECT_EQ(Assign(item, WindowPropertyHeight, 40), 1);
    EXPECT_EQ(Assign(item, WindowPropertyWidth, 40), 1);
    m_display.Pump();
    EXPECT_EQ(Integer(item, WindowPropertyHeight), height);
    EXPECT_EQ(Integer(item, WindowPropertyWidth), width);
    // Colours between the palette and the system colours are refused.
    EXPECT_EQ(Assign(item, WindowPropertyBackColour, 1999), 0);
    delete item;
}

TEST_F(WindowInstancePropertiesTest, AWindowMovedRetitledAndRecolouredShowsItOnTheScreen) {
    WindowInstance* window = Open(MakeFields("Orders", 3));
    window->m_nativeWindow->BringToFront(true);
    m_display.Pump();
    NotationItem* item = MakeWindowInstanceItem(m_caller, window, nullptr, 0);
    EXPECT_EQ(Assign(item, WindowPropertyTop, 40), 1);
    EXPECT_EQ(Assign(item, WindowPropertyLeft, 120), 1);
    EXPECT_EQ(Assign(item, WindowPropertyHeight, 130), 1);
    EXPECT_EQ(Assign(item, WindowPropertyWidth, 220), 1);
    TextValue title("\"Moved and recoloured\"");
    EXPECT_EQ(Integer(item, WindowPropertyTitle, PropertyAssign, {&title}), 1);
    // Colour number 10 is entry 9 of the library's palette.
    EXPECT_EQ(Assign(item, WindowPropertyBackColour, 10), 1);
    UpdateAllWindows();
    m_display.Pump();
    platform::RECT box{};
    platform::GetWindowRect(window->m_nativeWindow->m_window, &box);
    reference_picture::ExpectScreenMatches("window_properties", box.left, box.top, box.right, box.bottom);
    delete item;
}

// A background object of an open window: it is shown and never enabled,
// and a line keeps a negative width, while a field refuses a height of 0.
TEST_F(WindowInstancePropertiesTest, ABackgroundObjectIsShownNotEnabledAndALineTakesANegativeWidth) {
    int32_t item = MakeFields("Lines", 1);
    {
        test_support::WindowClassBuilder builder(m_library, item);
        builder.Iterator().SeekIndex(1);
        ASSERT_EQ(builder.Iterator().InsertObject(ObjectTypeLine, false, 60, 10, 0, 120, true), 0);
        builder.Iterator().Save(true);
    }
    WindowInstance* window = Open(item);
    NotationItem* field = MakeFieldInstanceItem(m_caller, window, 1, false, nullptr, 0);
    const auto lineIndex = static_cast<int16_t>(BackgroundIndexBase + 1);
    NotationItem* line = MakeFieldInstanceItem(m_caller, window, lineIndex, true, nullptr, 0);
    EXPECT_EQ(Integer(line, FieldPropertyShown), 1);
    EXPECT_EQ(Integer(line, FieldPropertyEnabled), 0);
    EXPECT_EQ(Assign(line, ObjectPropertyWidth, -5), 1);
    EXPECT_EQ(Integer(line, ObjectPropertyWidth), -5);
    const int32_t height = Integer(field, ObjectPropertyHeight);
    EXPECT_EQ(Assign(field, ObjectPropertyHeight, 0), 0);
    EXPECT_EQ(Integer(field, ObjectPropertyHeight), height);
    delete line;
    delete field;
}

// The example's window ENTRY, open on the headless display: its colour
// numbers, patterns, size, toolbar and menu bar through notation.
TEST_F(WindowInstancePropertiesTest, TheRoadsEntryWindowTakesOnlyWhatItsPropertiesAllow) {
    int32_t items = 0, entry = 0;
    std::string message;
    ASSERT_EQ(test_support::AddFileClass(m_library, "ITEMS", test_support::ItemsFields(), items), 0);
    entry = Create(m_library, "ENTRY", ClassTypeWindow);
    ASSERT_EQ(test_support::AddRoadWindowObjects(m_library, entry, test_support::EntryWindow(), message), 0)
        << message;
    WindowInstance* window = Open(entry);
    NotationItem* item = MakeWindowInstanceItem(m_caller, window, nullptr, 0);
    EXPECT_EQ(Text(item, PropertyName), "ENTRY");
    struct Case {
        int16_t property;
        int32_t assigned;
        int32_t taken;
        int32_t readBack;
    };
    // Colour 0 is kept as -1 and reads 0; 273 to 1999 are no colour
    // numbers. Patterns run 0 to 15, and a stored 15 reads as 0.
    constexpr Case cases[] = {
        {WindowPropertyBackColour, 5, 1, 5},   {WindowPropertyBackColour, 0, 1, 0},
        {WindowPropertyBackColour, 273, 0, 0}, {WindowPropertyBackColour, 1999, 0, 0},
        {WindowPropertyPattern, 16, 0, 0},     {WindowPropertyPattern, 4, 1, 4},
        {WindowPropertyPattern, 16, 0, 4},     {WindowPropertyPattern, 15, 1, 0},
        {WindowPropertyPattern, 0, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Assign(item, c.property, c.assigned), c.taken) << c.property << " " << c.assigned;
        EXPECT_EQ(Integer(item, c.property), c.readBack) << c.property << " " << c.assigned;
    }
    {
        ClassObjectIterator it;
        it.CopyFrom(window->WorkingCopy());
        EXPECT_EQ(ClassDefinition::GetColourIndex(it, false), -1) << "colour 0 is stored as -1";
    }
    // ENTRY has no horizontal scroll bar: a height of 0 is refused.
    const int32_t height = Integer(item, WindowPropertyHeight);
    EXPECT_EQ(Assign(item, WindowPropertyHeight, 0), 0);
    EXPECT_EQ(Integer(item, WindowPropertyHeight), height);
    // The toolbar position it has is taken and changes nothing; floating
    // is no position.
    TextValue none("no toolbar"), floating("floating");
    EXPECT_EQ(Integer(item, ClassPropertyNumberToolbarPosition, PropertyAssign, {&none}), 1);
    EXPECT_EQ(Integer(item, ClassPropertyNumberToolbarPosition, PropertyAssign, {&floating}), 0);
    EXPECT_EQ(window->m_toolbarPart, nullptr);
    EXPECT_EQ(Integer(item, WindowPropertyHeight), height);
    // The menu bar comes back as the same part.
    EXPECT_EQ(Assign(item, ClassPropertyNumberMenuBar, 1), 1);
    m_display.Pump();
    VisualObject* bar = window->m_menuBarPart;
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(Assign(item, ClassPropertyNumberMenuBar, 0), 1);
    EXPECT_EQ(Assign(item, ClassPropertyNumberMenuBar, 1), 1);
    EXPECT_EQ(window->m_menuBarPart, bar);

    // Its fields: a font size past 500 is refused, a height of 0 too, and
    // an entry field answers no rows.
    NotationItem* name = MakeFieldInstanceItem(m_caller, window, 2, false, nullptr, 0);
    const int32_t size = Integer(name, ObjectPropertyFontSize);
    EXPECT_EQ(Assign(name, ObjectPropertyFontSize, 501), 0);
    EXPECT_EQ(Integer(name, ObjectPropertyFontSize), size);
    EXPECT_EQ(Assign(name, ObjectPropertyHeight, 0), 0);
    EXPECT_EQ(Text(name, 513), "");
    delete name;
    delete item;
}

} // namespace

// The live field's state byte (508) as constants, its value word (509) and
// keep-line flag (450) beside the working copy, and the row questions (512,
// 513) of a repeating-row field, of a field inside one and of any other.
TEST_F(WindowInstanceItemsTest, AFieldKeepsItsLiveStateAndOnlyARepeatingRowFieldAnswersForRows) {
    row_layout_bytes::Layout layout;
    layout.ends[0] = 60;
    layout.ends[1] = 100;
    layout.ends[2] = 140;
    const std::vector<uint8_t> text = row_layout_bytes::LayoutBytes(layout);
    const int32_t classItem = Create(m_library, "States", ClassTypeWindow);
    {
        test_support::WindowClassBuilder builder(m_library, classItem);
        builder.Add(ObjectTypeEntry, 5, 105, 60, 16);
        builder.Column(ObjectColumnContainer, 2);
        builder.Add(ObjectTypeRepeatingRow, 10, 10, 300, 200);
        builder.Text(1, std::string(text.begin(), text.end()));
        builder.Add(ObjectTypeEntry, 10, 240, 100, 20);
        builder.Iterator().Save(true);
    }
    WindowInstance* window = Open(classItem);
    NotationItem* cell = MakeFieldInstanceItem(m_caller, window, 1, false, nullptr, 0);
    NotationItem* rows = MakeFieldInstanceItem(m_caller, window, 2, false, nullptr, 0);
    NotationItem* plain = MakeFieldInstanceItem(m_caller, window, 3, false, nullptr, 0);
    VisualObject* liveCell = window->FindFieldByNumber(1);
    VisualObject* livePlain = window->FindFieldByNumber(3);
    ASSERT_NE(liveCell, nullptr);
    ASSERT_NE(livePlain, nullptr);
    ASSERT_EQ(liveCell->m_parent->m_kindCode, ObjectKindRepeatingRows);

    auto state = [&](NotationItem* field) {
        FullValueCell result;
        Ask(field, FieldPropertyLiveState, 0, {}, result);
        bool ok = false;
        const int32_t value = result.ConstantValueOf(FirstLiveStateConstant, LastLiveStateConstant, ok);
        result.Release();
        return ok ? value : -1;
    };
    auto assignState = [&](NotationItem* field, int16_t constant) {
        FullValueCell value;
        value.SetConstant(constant);
        const int32_t answer = Integer(field, FieldPropertyLiveState, PropertyAssign, {&value});
        value.Release();
        return answer;
    };
    // Before any state the byte is 0, no state's constant.
    EXPECT_EQ(state(plain), -1);
    EXPECT_EQ(Integer(plain, FieldPropertyLiveState, PropertyCanAssign), 1);
    const struct {
        NotationItem* field;
        int16_t constant;
        int32_t answer, after;
    } states[] = {
        {plain, 333, 1, 3},
        {plain, 334, 1, 4},
        {plain, 331, 1, 1},
        // A row cell's rows keep the last two states.
        {cell, 332, 1, 2},
        {cell, 334, 1, 2},
        {cell, 333, 1, 2},
        // Not a state constant.
        {plain, 335, 0, 1},
        {plain, 140, 0, 1},
    };
    for (const auto& c : states) {
        EXPECT_EQ(assignState(c.field, c.constant), c.answer) << c.constant;
        EXPECT_EQ(state(c.field), c.after) << c.constant;
        EXPECT_EQ((c.field == plain ? livePlain : liveCell)->m_stateByte, c.after) << c.constant;
        // The read left the state in the window's last-state byte.
        EXPECT_EQ(window->LastStateByte(), c.after) << c.constant;
    }
    IntegerValue seven(7);
    EXPECT_EQ(Integer(plain, FieldPropertyLiveState, PropertyAssign, {&seven}), 0);

    // The value word and the keep-line flag reach the live field and the
    // working copy.
    EXPECT_EQ(Assign(plain, FieldPropertyValueWord, 77), 1);
    EXPECT_EQ(livePlain->m_valueWord, 77);
    EXPECT_EQ(Integer(plain, FieldPropertyValueWord), 77);
    EXPECT_EQ(window->FindFieldByNumber(3), livePlain); // not built again
    EXPECT_EQ(Assign(plain, FieldPropertyKeepsLine, 1), 1);
    EXPECT_EQ(livePlain->m_storedKeepsLine, 1);
    EXPECT_EQ(Integer(plain, FieldPropertyKeepsLine), 1);
    EXPECT_EQ(Assign(plain, FieldPropertyKeepsLine, 0), 1);
    EXPECT_EQ(livePlain->m_storedKeepsLine, 0);

    // 512: the repeating-row field and its cell answer, another field not.
    for (NotationItem* field : {rows, cell, plain}) {
        const int32_t expected = field == plain ? 0 : 1;
        EXPECT_EQ(Integer(field, FieldPropertyRedisplayRows), expected);
        EXPECT_EQ(Integer(field, FieldPropertyRedisplayRows, 11), expected);
        EXPECT_EQ(Integer(field, FieldPropertyRedisplayRows, PropertyCanAssign), 0);
    }
    // 513: the rows' overrides as a list (none yet: an empty one); another
    // field answers an empty value and takes no list.
    FullValueCell list;
    Ask(rows, FieldPropertyRowList, 0, {}, list);
    EXPECT_EQ(list.Type(), TypeList);
    list.Release();
    FullValueCell none;
    Ask(plain, FieldPropertyRowList, 0, {}, none);
    EXPECT_TRUE(none.IsEmpty());
    none.Release();
    IntegerValue notAList(3);
    EXPECT_EQ(Integer(rows, FieldPropertyRowList, PropertyAssign, {&notAList}), 0);
    EXPECT_EQ(Integer(plain, FieldPropertyRowList, PropertyAssign, {&notAList}), 0);
    EXPECT_EQ(Integer(rows, FieldPropertyRowList, PropertyCanAssign), 1);
    EXPECT_EQ(Integer(plain, FieldPropertyRowList, PropertyCanAssign), 0);
    delete plain;
    delete rows;
    delete cell;
}
