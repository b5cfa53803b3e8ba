// The object commands of the layout design window over window and report
// classes of a real library: the current style values new objects take and
// that are applied again, the group numbers of copies, duplicating a
// selection (groups kept apart, children going with their repeating-row
// field), moving a report object with those below it, a repeating-row field
// taking an object dropped into it, anchored objects following a resize of
// the designed window, the report and class areas, the states of the group
// and lock menus, and the field-number menu.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/host/user_dialogs.h"
#include "core/memory/memory_block.h"
#include "core/memory/scoped_value.h"
#include "design/layout_editor_window.h"
#include "fields/class_object_painting.h"
#include "library/manage/style_value.h"
#include "method/run/method_cache.h"
#include "method/text/calculation_words.h"
#include "method/text/command_group_list.h"
#include "method/text/method_line_parser.h"
#include "method/text/method_text_compiler.h"
#include "shell/native_windows/class_objects.h"
#include "tests/library/library_fixture.h"

namespace {

class DesignCommands : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        m_library = CreateLibrary();
    }
    void TearDown() override {
        delete m_window;
        m_window = nullptr;
        LibraryTest::TearDown();
    }
    LayoutEditorWindow& Open(bool report = false) {
        static int made = 0;
        delete m_window;
        int32_t item = Create(m_library, ("D" + std::to_string(++made)).c_str(),
                              report ? ClassTypeReport : ClassTypeWindow);
        m_window = new LayoutEditorWindow(m_library, item, report);
        return *m_window;
    }
    // An object at the stored place; its index.
    int16_t Add(int16_t type, int16_t left, int16_t top, int16_t width, int16_t height, int32_t group = 0) {
        ClassObjectIterator& it = m_window->Class();
        EXPECT_EQ(it.InsertObject(type, true, top, left, height, width, true), 0);
        it.SetColumn(ObjectColumnLeft, left);
        it.SetColumn(ObjectColumnTop, top);
        it.SetColumn(ObjectColumnWidth, width);
        it.SetColumn(ObjectColumnHeight, height);
        it.SetColumn(ObjectColumnGroup, group);
        return it.CurrentIndex();
    }
    Rect RectOf(int16_t index) {
        Rect rect{};
        m_window->Class().SeekIndex(index);
        m_window->Class().GetRectangle(rect);
        return rect;
    }
    int32_t Column(int16_t index, int16_t column) {
        m_window->Class().SeekIndex(index);
        return m_window->Class().GetColumn(column);
    }
    int32_t Style(int16_t index, int16_t code) {
        StyleValue value;
        m_window->Class().SeekIndex(index);
        m_window->Class().GetAppearance(code, value);
        return value.a;
    }
    static std::string R(Rect r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    }

    LibraryFile* m_library = nullptr;
    LayoutEditorWindow* m_window = nullptr;
};

TEST_F(DesignCommands, NewObjectsTakeTheCurrentStylesAndApplyingThemAgainChangesOnlyWhatDiffers) {
    LayoutEditorWindow& window = Open();
    StyleValue fore;
    fore.kind = StyleForeColour;
    fore.a = 5;
    window.CurrentStyle(StyleForeColour) = fore;
    int16_t made = window.CreateObjectWithTool(ToolRectangle, Point{20, 20}, Point{80, 60});
    ASSERT_NE(made, 0);
    EXPECT_EQ(Style(made, StyleForeColour), 5);
    int32_t back = Style(made, StyleBackColour);
    // Nothing differs any more.
    EXPECT_FALSE(window.ApplyCurrentStyles(made, 0));
    // One code applied alone leaves the others.
    fore.a = 7;
    window.CurrentStyle(StyleForeColour) = fore;
    StyleValue otherBack;
    otherBack.kind = StyleBackColour;
    otherBack.a = back + 1;
    window.CurrentStyle(StyleBackColour) = otherBack;
    EXPECT_TRUE(window.ApplyCurrentStyles(made, StyleBackColour));
    EXPECT_EQ(Style(made, StyleForeColour), 5);
    EXPECT_EQ(Style(made, StyleBackColour), back + 1);
}

TEST_F(DesignCommands, CopiesOfAGroupShareTheFirstCopysIdentAndSixteenGroupsAtMost) {
    LayoutEditorWindow& window = Open();
    struct Case {
        int32_t oldGroup;
        int32_t copyIdent;
        int32_t wanted;
    } cases[] = {
        {0, 1100, 0},       // no group, none for the copy
        {2001, 1101, 1101}, // the first copy of a group names it
        {2001, 1102, 1101}, // later copies take it
        {2002, 1103, 1103},
    };
    for (const Case& c : cases)
        EXPECT_EQ(window.MapGroupNumber(c.oldGroup, c.copyIdent), c.wanted)
            << c.oldGroup << " " << c.copyIdent;
    for (int32_t group = 2003; group <= 2016; ++group)
        EXPECT_EQ(window.MapGroupNumber(group, group + 100), group + 100);
    // The seventeenth group's copies stay ungrouped; the known ones keep
    // theirs.
    EXPECT_EQ(window.MapGroupNumber(2017, 2117), 0);
    EXPECT_EQ(window.MapGroupNumber(2002, 1200), 1103);
}

TEST_F(DesignCommands, DuplicatingKeepsGroupsApartAndTakesTheChildrenOfARepeatingRowField) {
    LayoutEditorWindow& window = Open();
    ClassObjectIterator& it = window.Class();
    int16_t a = Add(ObjectTypeEntry, 16, 16, 64, 24, 3000);
    int16_t b = Add(ObjectTypeEntry, 96, 16, 64, 24, 3000);
    int16_t rows = Add(ObjectTypeRepeatingRow, 16, 100, 200, 100);
    int16_t child = Add(ObjectTypeEntry, 24, 110, 60, 20);
    it.SeekIndex(child);
    it.SetContainerNumber(rows);
    int16_t box = Add(ObjectTypeRectangle, 300, 16, 40, 40);
    int32_t before = it.ObjectCount();
    for (int16_t index : {a, b, rows, box})
        window.SetObjectSelected(index, true, false);
    window.DuplicateSelection(Point{0, 0}, Point{400, 8}, false);
    ASSERT_EQ(it.ObjectCount(), before + 5);
    // The originals are let go; the five copies are selected.
    for (int16_t index : {a, b, rows, child, box})
        EXPECT_FALSE(it.SeekIndex(index) && it.IsMarked()) << index;
    EXPECT_EQ(window.CountSelected(), 5);
    // The copies of the fields in the order made: the repeating-row field
    // first, then the others in their order, the child last.
    int16_t rowsCopy = static_cast<int16_t>(child + 1);
    int16_t aCopy = static_cast<int16_t>(child + 2);
    int16_t bCopy = static_cast<int16_t>(child + 3);
    int16_t childCopy = static_cast<int16_t>(child + 4);
    EXPECT_EQ(Column(rowsCopy, ObjectColumnType), ObjectTypeRepeatingRow);
    EXPECT_EQ(Column(childCopy, ObjectColumnContainer), rowsCopy);
    EXPECT_EQ(Column(child, ObjectColumnContainer), rows);
    int32_t group = Column(aCopy, ObjectColumnSerial) + FieldIdentBase;
    EXPECT_EQ(Column(aCopy, ObjectColumnGroup), group);
    EXPECT_EQ(Column(bCopy, ObjectColumnGroup), group);
    EXPECT_EQ(Column(a, ObjectColumnGroup), 3000);
    // Each copy lies at the vector from its original.
    struct Pair {
        int16_t original, copy;
    } pairs[] = {{a, aCopy}, {b, bCopy}, {rows, rowsCopy}, {child, childCopy}};
    for (const Pair& p : pairs) {
        Rect moved = RectOf(p.original);
        moved.Offset(400, 8);
        EXPECT_EQ(R(RectOf(p.copy)), R(moved)) << p.original;
    }
}

// A field is copied with its method; when a method has lines of its own the
// developer is asked first, and No copies nothing.
TEST_F(DesignCommands, AFieldIsCopiedWithItsMethodOnceTheDeveloperAgrees) {
    static int asked = 0;
    static bool answer = false;
    asked = 0;
    using MessageBox = Service<bool(bool, bool, int16_t, bool, int32_t, const CountedString*)>;
    MessageBox recorder = UserDialogs().messageBox;
    recorder = [](bool, bool, int16_t, bool, int32_t number, const CountedString*) {
        EXPECT_EQ(number, 8221);
        ++asked;
        return answer;
    };
    ScopedValue<MessageBox> guard(UserDialogs().messageBox, recorder);
    // The method lines are compiled from their text.
    struct Commands {
        Commands() {
            MethodCache::Destroy();
            MethodWords::Get().Reload();
            CommandGroupList::Load();
            FreeCommandNameTables();
        }
        ~Commands() {
            FreeCommandNameTables();
            CommandGroupList::Release();
            MethodCache::Destroy();
        }
    } commands;
    LayoutEditorWindow& window = Open();
    ClassObjectIterator& it = window.Class();
    int16_t field = Add(ObjectTypeEntry, 16, 16, 64, 24);
    const std::string method = "Beep\r\nBeep";
    MemoryBlock text;
    ASSERT_TRUE(text.Resize(static_cast<int32_t>(method.size())));
    std::copy(method.begin(), method.end(), text.Data());
    text.SetLength(static_cast<int32_t>(method.size()));
    ASSERT_EQ(StoreMethodText(it, field, text), 0);
    auto methodOf = [&](int16_t n) {
        std::string lines;
        MethodTextOf(it, m_library, window.ClassItem(), n, lines);
        return lines;
    };
    ASSERT_EQ(methodOf(field), method);
    int32_t before = it.ObjectCount();
    window.SetObjectSelected(field, true, false);
    window.DuplicateSelection(Point{0, 0}, Point{0, 40}, false);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(it.ObjectCount(), before);
    EXPECT_TRUE(it.SeekIndex(field) && it.IsMarked()) << "the selection stays";
    answer = true;
    window.DuplicateSelection(Point{0, 0}, Point{0, 40}, false);
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(it.ObjectCount(), before + 1);
    EXPECT_EQ(methodOf(static_cast<int16_t>(field + 1)), method);
}

// A press of the field tools on a field, of the section tool on a report's
// section marker, selects it alone and edits it in place; the text tool on a
// field draws a new text object instead.
TEST_F(DesignCommands, AToolPressedOnItsKindOfObjectEditsItInPlace) {
    struct Case {
        const char* name;
        bool report;
        int16_t tool;
        bool edited;
        int16_t toolAfter;
    } cases[] = {
        {"the field tool on a field", false, ToolField, true, ToolField},
        {"the section tool on a window's field", false, ToolSection, true, ToolSection},
        {"the section tool on a section marker", true, ToolSection, true, ToolFieldAgain},
        {"the text tool on a field", false, ToolText, false, ToolFieldAgain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutEditorWindow& window = Open(c.report);
        ClassObjectIterator& it = window.Class();
        int16_t target = 0;
        if (c.report) {
            ASSERT_EQ(it.InsertObject(ObjectTypeSection, true, 2, 0, 2, 1000, true), 0);
            it.SetColumn(ObjectColumnTop, 2);
            target = it.CurrentIndex();
        } else {
            target = Add(ObjectTypeEntry, 16, 16, 64, 24);
        }
        Rect rect = RectOf(target);
        Point at{static_cast<int16_t>((rect.left + rect.right) / 2),
                 static_cast<int16_t>((rect.top + rect.bottom) / 2)};
        window.SetTool(c.tool);
        window.Press(at, false, false);
        window.Release(at, false);
        EXPECT_EQ(window.EditedObject() == target, c.edited);
        EXPECT_EQ(window.Tool(), c.toolAfter);
        if (c.edited) {
            EXPECT_EQ(window.CountSelected(), 1);
        }
    }
}

TEST_F(DesignCommands, AReportObjectMovedByLinesTakesTheObjectsBelowItAlong) {
    LayoutEditorWindow& window = Open(true);
    ClassObjectIterator& it = window.Class();
    auto add = [&](int32_t line) {
        EXPECT_EQ(it.InsertObject(ObjectTypeText, true, line, 0, 12, 1000, true), 0);
        it.SetColumn(ObjectColumnTop, line);
        return it.CurrentIndex();
    };
    int16_t above = add(5);
    int16_t moved = add(12);
    int16_t below = add(20);
    int16_t last = add(237);
    const int16_t line = static_cast<int16_t>(ScreenValuesOfObjects().verticalDpi / 6);
    window.MoveObjectAndFollowing(Point{0, 0}, Point{0, static_cast<int16_t>(3 * line)}, moved);
    EXPECT_EQ(Column(above, ObjectColumnTop), 5);
    EXPECT_EQ(Column(moved, ObjectColumnTop), 15);
    EXPECT_EQ(Column(below, ObjectColumnTop), 23);
    EXPECT_EQ(Column(last, ObjectColumnTop), 238);
}

// Dragging a report's section marker alone moves it and every object below
// it by the same whole lines, one locked in place too; with another object
// selected too, the drag moves only the selection.
TEST_F(DesignCommands, ADraggedSectionMarkerTakesTheObjectsBelowItAlong) {
    struct Case {
        const char* name;
        bool alsoSelectAbove;
        bool lockBelow;
        int32_t markerLine, aboveLine, belowLine;
    } cases[] = {
        {"the marker alone", false, false, 13, 5, 23},
        {"the marker alone, the object below locked", false, true, 13, 5, 23},
        {"the marker with the object above it", true, false, 13, 8, 20},
    };
    const int16_t line = static_cast<int16_t>(ScreenValuesOfObjects().verticalDpi / 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutEditorWindow& window = Open(true);
        ClassObjectIterator& it = window.Class();
        auto add = [&](int16_t type, int32_t at) {
            EXPECT_EQ(it.InsertObject(type, true, at, 0, type == ObjectTypeSection ? 2 : 12, 1000, true), 0);
            it.SetColumn(ObjectColumnTop, at);
            return it.CurrentIndex();
        };
        int16_t above = add(ObjectTypeText, 5);
        int16_t marker = add(ObjectTypeSection, 10);
        int16_t below = add(ObjectTypeText, 20);
        if (c.lockBelow) {
            window.SetObjectSelected(below, true, false);
            window.LockSelection(true);
            window.SetObjectSelected(below, false, false);
        }
        if (c.alsoSelectAbove)
            window.SetObjectSelected(above, true, true);
        Rect rect = RectOf(marker);
        Point from{static_cast<int16_t>(rect.left + 20), static_cast<int16_t>((rect.top + rect.bottom) / 2)};
        Point to{from.x, static_cast<int16_t>(from.y + 3 * line)};
        window.Press(from, c.alsoSelectAbove, false);
        window.Move(to, false);
        window.Release(to, false);
        EXPECT_EQ(Column(marker, ObjectColumnTop), c.markerLine);
        EXPECT_EQ(Column(above, ObjectColumnTop), c.aboveLine);
        EXPECT_EQ(Column(below, ObjectColumnTop), c.belowLine);
        it.SeekIndex(below);
        EXPECT_EQ(it.IsPositionLocked(), c.lockBelow);
    }
}

// In a report design the pointer with Control draws a band over whole lines
// and the full width: it selects the objects on its lines wherever they lie
// across, and stays held until the next press. Without Control, or in a
// window class, the band is the plain rubber band and nothing is held.
TEST_F(DesignCommands, AFullWidthBandSelectsWholeLinesAndIsHeldUntilTheNextPress) {
    struct Case {
        const char* name;
        bool report;
        bool control;
        bool held;
        std::vector<bool> selected;
    } cases[] = {
        {"a report band with Control", true, true, true, {false, true, true, false}},
        {"a report band without Control", true, false, false, {false, false, false, false}},
        {"a window band with Control", false, true, false, {false, false, false, false}},
    };
    const int16_t line = static_cast<int16_t>(ScreenValuesOfObjects().verticalDpi / 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutEditorWindow& window = Open(c.report);
        ClassObjectIterator& it = window.Class();
        std::vector<int16_t> objects;
        for (int32_t at : {5, 10, 12, 20}) {
            EXPECT_EQ(it.InsertObject(ObjectTypeText, true, at, 0, 12, 1000, true), 0);
            it.SetColumn(ObjectColumnTop, at);
            objects.push_back(it.CurrentIndex());
        }
        // From the middle of line 9 to the middle of line 13, to the left of
        // every object's right edge.
        Point from{2, static_cast<int16_t>(9 * line + line / 2)};
        Point to{4, static_cast<int16_t>(13 * line + line / 2)};
        window.ClearCalls();
        window.Press(from, false, c.control);
        window.Move(to, false);
        window.Release(to, false);
        std::vector<bool> selected;
        for (int16_t index : objects) {
            it.SeekIndex(index);
            selected.push_back(it.IsMarked());
        }
        EXPECT_EQ(selected, c.selected);
        Rect frame{};
        EXPECT_EQ(window.GetHeldFrame(frame), c.held);
        EXPECT_EQ(window.DragMode(), c.held ? DragHeld : DragNone);
        auto told = [&](const char* call) {
            return std::count(window.Calls().begin(), window.Calls().end(), std::string(call));
        };
        EXPECT_EQ(told("design menu: line 2517 enabled"), c.held ? 1 : 0);
        if (!c.held)
            continue;
        // The held band spans 30 inches from the left edge and the lines
        // from 9 to 13.
        EXPECT_EQ(frame.left, -1);
        EXPECT_EQ(frame.right - frame.left, (ScreenValuesOfObjects().horizontalDpi * 30000 + 500) / 1000);
        EXPECT_LE(frame.top, 9 * line + 1);
        EXPECT_GE(frame.bottom, 13 * line);
        // The next press lets it go.
        Point elsewhere{2, static_cast<int16_t>(30 * line)};
        window.Press(elsewhere, false, false);
        EXPECT_FALSE(window.GetHeldFrame(frame));
        window.Release(elsewhere, false);
        EXPECT_EQ(window.DragMode(), DragNone);
        EXPECT_EQ(told("design menu: line 2517 disabled"), 1);
    }
}

TEST_F(DesignCommands, ARepeatingRowFieldTakesAFieldMovedWhollyIntoIt) {
    LayoutEditorWindow& window = Open();
    int16_t rows = Add(ObjectTypeRepeatingRow, 100, 100, 200, 100);
    int16_t field = Add(ObjectTypeEntry, 10, 10, 60, 20);
    int16_t other = Add(ObjectTypeEntry, 10, 40, 60, 20);
    bool moved = false;
    // Half inside: not taken.
    window.MoveObjectBy(other, Point{240, 100}, false, false, moved);
    EXPECT_TRUE(moved);
    EXPECT_EQ(Column(other, ObjectColumnContainer), 0);
    window.MoveObjectBy(field, Point{100, 100}, false, false, moved);
    EXPECT_TRUE(moved);
    EXPECT_EQ(Column(field, ObjectColumnContainer), rows);
}

TEST_F(DesignCommands, AnchoredObjectsFollowAResizeOfTheDesignedWindow) {
    LayoutEditorWindow& window = Open();
    struct Case {
        uint8_t anchors;
        Rect after; // the window 30 wider and 10 taller
    } cases[] = {
        {0, Rect::Make(11, 11, 61, 31)}, {1, Rect::Make(11, 11, 91, 31)}, // grows with the width
        {2, Rect::Make(41, 11, 91, 31)},                                  // moves with it
        {4, Rect::Make(11, 11, 61, 41)},                                  // grows with the height
        {8, Rect::Make(11, 21, 61, 41)},                                  // moves with it
        {5, Rect::Make(11, 11, 91, 41)},
    };
    std::vector<int16_t> objects;
    for (const Case& c : cases) {
        int16_t index = Add(ObjectTypeEntry, 10, 10, 50, 20);
        StyleValue anchors;
        anchors.kind = StyleByte10;
        anchors.a = c.anchors;
        window.Class().SeekIndex(index);
        window.Class().SetAppearance(anchors);
        objects.push_back(index);
    }
    window.ResizeAnchoredObjects(0, 0);
    window.ResizeAnchoredObjects(30, 10);
    for (size_t n = 0; n < objects.size(); ++n)
        EXPECT_EQ(R(RectOf(objects[n])), R(cases[n].after)) << int(cases[n].anchors);
    // A shrink does not turn a stretched object inside out.
    window.ResizeAnchoredObjects(-200, 0);
    Rect shrunk = RectOf(objects[1]);
    EXPECT_GT(shrunk.right, shrunk.left);
}

TEST_F(DesignCommands, TheReportAndClassAreas) {
    Rect area{}, grip{};
    LayoutEditorWindow::GetClassAreaRects(Rect::Make(30, 40, 230, 140), area, grip);
    EXPECT_EQ(R(area), R(Rect::Make(-1, -1, 201, 101)));
    EXPECT_EQ(R(grip), R(Rect::Make(200, 100, 204, 104)));
    LayoutEditorWindow& window = Open(true);
    const int32_t dpi = ScreenValuesOfObjects().horizontalDpi;
    const int16_t line = static_cast<int16_t>(ScreenValuesOfObjects().verticalDpi / 6);
    Rect band = Rect::Make(50, line * 3 + 4, 90, line * 5 + 2);
    window.GetReportAreaRectangle(band);
    EXPECT_EQ(band.left, -1);
    EXPECT_EQ(band.right - band.left, (dpi * 30000 + 500) / 1000);
    // Top and bottom on line tops (the bottom one pixel less).
    EXPECT_EQ(band.top, line * 3 + 1);
    EXPECT_EQ(band.bottom, line * 5 + 1);
}

TEST_F(DesignCommands, TheGroupAndLockMenusFollowTheSelection) {
    using States = LayoutEditorWindow::GroupMenuStates;
    struct Case {
        const char* name;
        std::vector<int> selected; // of: two ungrouped, two grouped, one locked
        States states;             // group line, group, ungroup, lock line, lock, unlock
    } cases[] = {
        {"nothing", {}, {false, false, false, false, false, false}},
        {"one ungrouped", {0}, {false, false, false, true, true, false}},
        {"two ungrouped", {0, 1}, {true, true, false, true, true, false}},
        {"one grouped", {2}, {true, false, true, true, true, false}},
        {"a grouped and an ungrouped", {0, 2}, {true, false, true, true, true, false}},
        {"the locked one", {4}, {false, false, false, true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutEditorWindow& window = Open();
        std::vector<int16_t> objects = {
            Add(ObjectTypeEntry, 10, 10, 40, 20), Add(ObjectTypeEntry, 60, 10, 40, 20),
            Add(ObjectTypeEntry, 110, 10, 40, 20, 3000), Add(ObjectTypeEntry, 160, 10, 40, 20, 3000),
            Add(ObjectTypeEntry, 210, 10, 40, 20)};
        window.SetObjectSelected(objects[4], true, false);
        window.LockSelection(true);
        window.SetObjectSelected(objects[4], false, false);
        for (int n : c.selected)
            window.SetObjectSelected(objects[static_cast<size_t>(n)], true, false);
        States states = window.UpdateGroupMenuItems(false);
        EXPECT_EQ(states.groupLine, c.states.groupLine);
        EXPECT_EQ(states.group, c.states.group);
        EXPECT_EQ(states.ungroup, c.states.ungroup);
        EXPECT_EQ(states.lockLine, c.states.lockLine);
        EXPECT_EQ(states.lock, c.states.lock);
        EXPECT_EQ(states.unlock, c.states.unlock);
        EXPECT_TRUE(window.UpdateGroupMenuItems(true) == States{});
    }
}

TEST_F(DesignCommands, TheFieldNumberMenuShowsTheIdentTheNumberAndTheName) {
    LayoutEditorWindow& window = Open();
    Add(ObjectTypeEntry, 10, 10, 40, 20);
    int16_t second = Add(ObjectTypeEntry, 60, 10, 40, 20);
    int32_t ident = Column(second, ObjectColumnSerial) + FieldIdentBase;
    std::vector<std::string> lines;
    window.FieldNumberMenuLines(second, lines);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Ident: " + std::to_string(ident));
    EXPECT_EQ(lines[1], "Number: 2");
    EXPECT_EQ(lines[2].substr(0, 6), "Name: ");
    // A background object has no field number.
    int16_t box = Add(ObjectTypeRectangle, 10, 100, 40, 40);
    window.FieldNumberMenuLines(box, lines);
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(window.CopyFieldNumber(box, 0));
    // A report class's field shows its ident only.
    LayoutEditorWindow& report = Open(true);
    ASSERT_EQ(report.Class().InsertObject(ObjectTypeEntry, true, 3, 0, 12, 1000, true), 0);
    report.FieldNumberMenuLines(report.Class().CurrentIndex(), lines);
    EXPECT_EQ(lines.size(), 1u);
}

} // namespace
