// The list field base on the headless display: keys and type-ahead move the
// current line and the selection and report the field events a user's
// program sees; sorted insertion, the update modes and the heading strip of
// the headed list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/host/action_result.h"
#include "core/memory/scoped_value.h"
#include "core/text/key_code.h"
#include "fields/list_field_base.h"
#include "platform/display/display.h"
#include "platform/draw/drawing.h"
#include "platform/gui/menus.h"
#include "platform/gui/message_beep.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/painting.h"
#include "platform/gui/scroll_bar.h"
#include "platform/gui/window_placement.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/scroll_bars.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/view_cursor.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_message_action.h"
#include "tests/fields/edit_menu_fixture.h"
#include "tests/fields/help_bar_fixture.h"
#include "tests/shell/native_window_fixture.h"
#include "tests/support/resource_library_fixture.h"
#include "windows/container_object.h"

namespace {

class ListFieldBaseTest : public native_test::NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        content = new ContainerObject(1);
        window = new NativeWindow(content, Rect::Make(20, 20, 420, 260), native_test::DocumentKind, true);
        list = new ListFieldBase(7, content, Rect::Make(10, 10, 210, 110));
        headed = new HeadedListField(8, content, Rect::Make(220, 10, 380, 110));
    }
    void Fill(ListFieldBase* target, const std::vector<std::string>& texts) {
        for (const std::string& text : texts) {
            String255 line;
            line.SetText(text.c_str());
            target->InsertLine(0, line, 0);
        }
    }
    void Realise() {
        content->Realise();
        Pump();
    }
    // The field event's sub type the key hands back (0 for none).
    int32_t Press(uint32_t code) {
        ActionResult result;
        list->HandleKey(KeyCode{code}, result);
        auto* event = dynamic_cast<EventObject*>(result.Action());
        return event != nullptr && event->Type() == EventField ? event->SubType() : 0;
    }
    static uint32_t Special(uint8_t key, bool shift = false) {
        KeyCode code{};
        MakeSpecialKeyCode(code, key, shift, false, false);
        return code.code;
    }
    static uint32_t Character(uint8_t character) {
        KeyCode code{};
        MakeCharacterKeyCode(code, character, false, false, false);
        return code.code;
    }
    std::vector<int32_t> Selected() {
        std::vector<int32_t> lines;
        for (int32_t line = 1; line <= list->LineCount(); ++line)
            if (list->IsLineSelected(line))
                lines.push_back(line);
        return lines;
    }
    std::string Text(int32_t line) {
        String255 text;
        list->GetLineText(line, text);
        return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
    }

    ContainerObject* content = nullptr;
    NativeWindow* window = nullptr;
    ListFieldBase* list = nullptr;
    HeadedListField* headed = nullptr;
};

TEST_F(ListFieldBaseTest, KeysMoveTheCurrentLineAndReportIt) {
    Fill(list, {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven",
                "twelve", "thirteen", "fourteen", "fifteen"});
    Realise();
    ASSERT_GT(list->LineHeight(), 0);
    // Space in a list with no current line makes line 1 current.
    EXPECT_EQ(Press(Character(' ')), FieldEventClick);
    EXPECT_EQ(list->CurrentLine(), 1);
    EXPECT_EQ(list->DrawnCurrentLine(), 1);
    // Space on the current line of a single list reports nothing.
    EXPECT_EQ(Press(Character(' ')), 0);

    struct Step {
        uint8_t key;
        int32_t line;
        int32_t event;
    };
    const Step steps[] = {
        {KeyDown, 2, FieldEventClick},
        {KeyUp, 1, FieldEventClick},
        {KeyUp, 1, 0},
        {KeyEnd, 15, FieldEventClick},
        {KeyDown, 15, 0},
        {KeyPageDown, 15, 0},
        {KeyHome, 1, FieldEventClick},
        {KeyHome, 1, 0},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(Press(Special(step.key)), step.event) << int(step.key);
        EXPECT_EQ(list->CurrentLine(), step.line) << int(step.key);
    }
    // Page Down moves by the lines the view shows and stops at the last.
    int32_t page = (100 - 2) / list->LineHeight();
    Press(Special(KeyPageDown));
    EXPECT_EQ(list->CurrentLine(), std::min(15, 1 + page));
    for (int i = 0; i < 5; ++i)
        Press(Special(KeyPageDown));
    EXPECT_EQ(list->CurrentLine(), 15);
    EXPECT_EQ(Press(Special(KeyReturn)), FieldEventDoubleClick);
}

// The key press message: Return is kept for the list as a key event (not
// the default button's) while the option is on; Control with "]" or "["
// steps the font along 1 ... 60, 72.
TEST_F(ListFieldBaseTest, TheKeyMessageKeepsReturnAndStepsTheFont) {
    Fill(list, {"a", "b"});
    Realise();
    auto deliver = [&](uint32_t code) {
        WindowMessageAction message(WindowEventKey, window, Point{}, code);
        ActionResult result;
        list->HandleEvent(message, result);
        auto* event = dynamic_cast<EventObject*>(result.Action());
        return std::make_pair(result.IsSet(), event != nullptr ? event->Type() : -1);
    };
    EXPECT_EQ(deliver(Special(KeyReturn)), std::make_pair(true, EventKey));
    list->SetReturnRaisesEvent(false);
    EXPECT_NE(deliver(Special(KeyReturn)).second, EventKey);

    auto withControl = [](uint8_t character) {
        KeyCode code{};
        MakeCharacterKeyCode(code, character, false, false, true);
        return code.code;
    };
    struct Case {
        uint8_t from;
        uint8_t character;
        uint8_t to;
    };
    const Case cases[] = {{8, ']', 9}, {60, ']', 72}, {72, ']', 72}, {72, '[', 60}, {1, '[', 1}};
    for (const Case& test : cases) {
        FontSpec font = list->m_port.m_font;
        font.size = test.from;
        list->SetFont(font, list->m_port.m_style);
        EXPECT_TRUE(deliver(withControl(test.character)).first);
        EXPECT_EQ(list->m_port.m_font.size, test.to) << int(test.from) << test.character;
    }
    // The line height follows the font.
    FontSpec font = list->m_port.m_font;
    font.size = 8;
    list->SetFont(font, list->m_port.m_style);
    int16_t small = list->LineHeight();
    font.size = 24;
    list->SetFont(font, list->m_port.m_style);
    EXPECT_GT(list->LineHeight(), small);
}

TEST_F(ListFieldBaseTest, MultipleSelectionFollowsShift) {
    list->SetMultipleSelection(true);
    Fill(list, {"a", "b", "c", "d", "e"});
    Realise();
    list->SetCurrentLine(2, true);
    EXPECT_EQ(Selected(), (std::vector<int32_t>{2}));
    Press(Special(KeyDown, true));
    EXPECT_EQ(Selected(), (std::vector<int32_t>{2, 3}));
    Press(Special(KeyDown, true));
    EXPECT_EQ(Selected(), (std::vector<int32_t>{2, 3, 4}));
    Press(Special(KeyDown));
    EXPECT_EQ(Selected(), (std::vector<int32_t>{5}));
    EXPECT_EQ(list->CurrentLine(), 5);
    // The drawn record follows the list: nothing differs after the keys.
    for (int32_t line = 1; line <= 5; ++line)
        EXPECT_FALSE(list->DrawnSelectionDiffers(line)) << line;
}

TEST_F(ListFieldBaseTest, TypeAheadSearchesTrimmedUpperCasedTexts) {
    Fill(list, {"Apple", "  abacus", "abroad\t\003X", "Abbey Road X", "zebra"});
    Realise();
    struct Case {
        const char* typed;
        int32_t line;
        const char* text; // the type-ahead text after the typing
        bool beeps;
    };
    const Case cases[] = {
        {"a", 1, "A", false},         // the first line beginning with A
        {"ab", 2, "AB", false},       // leading blanks are trimmed
        {"ab*x", 3, "AB*X", false},   // a tab marker and its column are blanked
        {"ab*x+", 4, "AB*X", false},  // "+" searches on from the current line
        {"ab*x+-", 3, "AB*X", false}, // "-" searches back
        {"abq", 2, "AB", true},       // no match: the character goes again
        {"+", 0, "", true},           // "+" with an empty text beeps
    };
    for (const Case& test : cases) {
        list->ResetTypeAhead();
        list->SetCurrentLine(0, false);
        uint32_t beeps = platform::MessageBeepCount();
        for (const char* c = test.typed; *c != 0; ++c)
            Press(Character(static_cast<uint8_t>(*c)));
        String255 typed;
        list->GetTypedText(typed);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(typed.Text()), typed.Length()), test.text)
            << test.typed;
        EXPECT_EQ(list->CurrentLine(), test.line) << test.typed;
        EXPECT_EQ(platform::MessageBeepCount() != beeps, test.beeps) << test.typed;
    }
    // Another list typed into takes the text over.
    Fill(headed, {"Zulu"});
    ActionResult result;
    headed->TypeAhead('z', result);
    String255 typed;
    list->GetTypedText(typed);
    EXPECT_TRUE(typed.IsEmpty());
    EXPECT_EQ(headed->CurrentLine(), 1);
}

TEST_F(ListFieldBaseTest, SortedInsertionAndTheUpdateModes) {
    list->SetSorted(true);
    Fill(list, {"m", "c", "x", "a", "c", "z", "b"});
    std::vector<std::string> texts;
    for (int32_t line = 1; line <= list->LineCount(); ++line)
        texts.push_back(Text(line));
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c", "c", "m", "x", "z"}));
    EXPECT_EQ(list->FindLineByText(String255("m")), 5);
    EXPECT_EQ(list->FindLineByText(String255("q")), 0);

    // Display only: the lines stay; InsertLine at 0 names the line count.
    list->SetUpdateMode(false, false, true);
    EXPECT_EQ(list->InsertLine(0, String255("q"), 0), 7);
    list->DeleteLine(1);
    EXPECT_EQ(list->LineCount(), 7);
    EXPECT_EQ(Text(1), "a");
    // No redraw: the list changes, the current line is stored without
    // drawing, drawn and listed alike.
    list->SetUpdateMode(false, true, false);
    list->DeleteLine(1);
    EXPECT_EQ(list->LineCount(), 6);
    list->SetCurrentLine(4, false);
    EXPECT_EQ(list->CurrentLine(), 4);
    EXPECT_EQ(list->DrawnCurrentLine(), 4);
    list->SetLine(4, nullptr, 99);
    EXPECT_EQ(list->FindLineByValue(99), 4);
    EXPECT_EQ(Text(4), "m");
}

// The search reads a line only as far as its answer needs and gives the
// answers of the whole-line reading: each line copied, its tab markers
// blanked, trimmed at both ends and upper-cased, then compared. Lines and
// typed texts are drawn from blanks, tab markers, right-alignment marks
// and letters of both cases.
TEST_F(ListFieldBaseTest, TypeAheadAnswersAsTheWholeLineReading) {
    const char lineBytes[] = {'a', 'B', ' ', '\t', '\001', 'x', '\t'};
    const char typedBytes[] = {'A', 'B', ' ', 'X', '\001'};
    uint32_t seed = 12345;
    auto next = [&](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    std::vector<std::string> texts;
    for (int n = 0; n < 400; ++n) {
        std::string text;
        for (uint32_t k = 0, length = next(7); k < length; ++k)
            text += lineBytes[next(sizeof lineBytes)];
        texts.push_back(text);
    }
    Fill(list, texts);
    auto whole = [](const std::string& text) {
        String255 line;
        line.AssignBytes(255, static_cast<int32_t>(text.size()),
                         reinterpret_cast<const uint8_t*>(text.data()));
        line.BlankTabMarkers();
        line.Trim(true, true);
        line.UpperCase();
        return std::string(reinterpret_cast<const char*>(line.Text()), line.Length());
    };
    for (int n = 0; n < 600; ++n) {
        std::string first, further;
        for (uint32_t k = 0, length = next(5); k < length; ++k)
            first += typedBytes[next(sizeof typedBytes)];
        if (n % 5 == 0)
            further = std::string(1, typedBytes[next(sizeof typedBytes)]);
        int32_t expected = 0;
        for (size_t i = 0; i < texts.size() && expected == 0; ++i) {
            std::string line = whole(texts[i]);
            if (!line.empty() && line.compare(0, first.size(), first) == 0 && line.size() >= first.size() &&
                (further.empty() || line.find(further) != std::string::npos))
                expected = static_cast<int32_t>(i + 1);
        }
        String255 firstPart, furtherPart;
        firstPart.AssignBytes(80, static_cast<int32_t>(first.size()),
                              reinterpret_cast<const uint8_t*>(first.data()));
        furtherPart.AssignBytes(80, static_cast<int32_t>(further.size()),
                                reinterpret_cast<const uint8_t*>(further.data()));
        const CountedString* parts[2] = {&firstPart, &furtherPart};
        list->SetCurrentLine(0, false);
        ActionResult result;
        bool found = list->FindByTyping(parts, further.empty() ? 1 : 2, false, false, result);
        EXPECT_EQ(found, expected != 0) << "\"" << first << "\" \"" << further << "\"";
        EXPECT_EQ(list->CurrentLine(), expected) << "\"" << first << "\" \"" << further << "\"";
    }
}

// Presses, drags and releases as the tracking loop reports them through the
// list's view, where the row under the pointer is its line; each step names
// the line under the pointer and gives the selected lines, the current line
// and the field event of the release.
TEST_F(ListFieldBaseTest, TheMouseSelectsAndReportsOnRelease) {
    Fill(list, {"a", "b", "c", "d", "e", "f"});
    Realise();
    struct Step {
        int16_t phase;
        int32_t line;
        uint32_t keys;
        bool doubleClick;
        std::vector<int32_t> selected;
        int32_t current;
        int32_t event;
    };
    auto run = [&](const std::vector<Step>& steps, const char* name) {
        int index = 0;
        for (const Step& step : steps) {
            ActionResult result;
            list->TrackMouse(step.phase, Point{}, 0, step.line, step.keys, step.doubleClick, result);
            auto* event = dynamic_cast<EventObject*>(result.Action());
            EXPECT_EQ(event != nullptr ? event->SubType() : 0, step.event) << name << " step " << index;
            if (list->HasMultipleSelection()) {
                EXPECT_EQ(Selected(), step.selected) << name << " step " << index;
            }
            EXPECT_EQ(list->CurrentLine(), step.current) << name << " step " << index;
            ++index;
        }
    };
    run({{TrackPressed, 3, 0, false, {}, 3, 0},
         {TrackMovedInside, 5, 0, false, {}, 5, 0},
         {TrackReleasedInside, 5, 0, false, {}, 5, FieldEventClick},
         {TrackPressed, 5, 0, false, {}, 5, 0},
         {TrackReleasedInside, 5, 0, false, {}, 5, 0},
         {TrackPressed, 5, 0, true, {}, 5, 0},
         {TrackReleasedInside, 5, 0, true, {}, 5, FieldEventDoubleClick},
         {TrackPressed, 9, 0, false, {}, 6, 0},
         {TrackReleasedInside, 9, 0, false, {}, 6, FieldEventClick}},
        "single");
    list->SetMultipleSelection(true);
    list->SetCurrentLine(1, true);
    run({{TrackPressed, 2, 0, false, {2}, 2, 0},
         {TrackMovedInside, 4, 0, false, {2, 3, 4}, 2, 0},
         {TrackMovedInside, 3, 0, false, {2, 3}, 2, 0},
         {TrackReleasedInside, 3, 0, false, {2, 3}, 2, FieldEventClick},
         // Control on a selected line deselects it, and the drag deselects.
         {TrackPressed, 3, KeyControlBit, false, {2}, 2, 0},
         {TrackMovedInside, 1, KeyControlBit, false, {}, 2, 0},
         {TrackReleasedInside, 1, KeyControlBit, false, {}, 2, FieldEventClick},
         // Shift extends from the range start.
         {TrackPressed, 2, 0, false, {2}, 2, 0},
         {TrackReleasedInside, 2, 0, false, {2}, 2, FieldEventClick},
         {TrackPressedExtending, 5, KeyShiftBit, false, {2, 3, 4, 5}, 5, 0},
         {TrackReleasedInside, 5, KeyShiftBit, false, {2, 3, 4, 5}, 5, FieldEventClick},
         {TrackPressedExtending, 3, KeyShiftBit, false, {2, 3}, 3, 0}},
        "multiple");
}

// Presses the program simulates (event 47) act on the current field's
// lines: a plain press selects the line alone and makes it current, Control
// with character 255 toggles a line, Shift selects from the current line; a
// single-selection list takes the line with character 1. A press naming
// another object goes to it; one on a list that is not the current field
// does nothing.
TEST_F(ListFieldBaseTest, SimulatedPressesSelectInTheCurrentField) {
    Fill(list, {"a", "b", "c", "d", "e", "f"});
    Fill(headed, {"x", "y", "z"});
    Realise();
    auto post = [&](VisualObject* target, int32_t line, uint8_t character, bool shift, bool control) {
        KeyCode key{};
        MakeCharacterKeyCode(key, character, shift, false, control);
        EventObject event(EventSimulatedPress, line, key.code, target, window);
        ActionResult result;
        list->HandleEvent(event, result);
        return result.IsHandled();
    };
    SetCurrentField(list);
    list->SetMultipleSelection(true);
    struct Step {
        int32_t line;
        uint8_t character;
        bool shift, control;
        std::vector<int32_t> selected;
        int32_t current;
    };
    const Step steps[] = {
        {2, 0, false, false, {2}, 2},         // alone, made current
        {4, 255, false, true, {2, 4}, 4},     // Control toggles on
        {2, 255, false, true, {4}, 2},        // and off, still made current
        {5, 0, true, false, {2, 3, 4, 5}, 2}, // Shift: from the current line
        {6, 255, false, false, {6}, 6},       // a plain toggle selects alone
        {6, 255, false, false, {}, 6},        // and deselects
    };
    for (const Step& step : steps) {
        EXPECT_TRUE(post(list, step.line, step.character, step.shift, step.control)) << step.line;
        EXPECT_EQ(Selected(), step.selected) << step.line;
        EXPECT_EQ(list->CurrentLine(), step.current) << step.line;
    }
    list->SetMultipleSelection(false);
    post(list, 3, 0, false, false);
    EXPECT_EQ(list->CurrentLine(), 6);
    post(list, 3, 1, false, false);
    EXPECT_EQ(list->CurrentLine(), 3);
    // Another object named: it takes the press as the current field.
    SetCurrentField(headed);
    post(headed, 2, 1, false, false);
    EXPECT_EQ(headed->CurrentLine(), 2);
    EXPECT_EQ(list->CurrentLine(), 3);
    // Not the current field: nothing.
    post(list, 5, 1, false, false);
    EXPECT_EQ(list->CurrentLine(), 3);
    SetCurrentField(nullptr);
}

// Event 46 sets the Edit menu by the list: Select All in a
// multiple-selection list only, and no Copy for a list showing no data.
class ListEditMenu : public ListFieldBaseTest {
protected:
    void SetUp() override {
        ListFieldBaseTest::SetUp();
        ASSERT_NE(m_texts.Module(), nullptr);
        m_menu.Place(main);
    }
    void TearDown() override {
        m_menu.Remove();
        ListFieldBaseTest::TearDown();
    }
    std::string Usable() { return m_menu.Usable(*list, window); }
    test_support::ResourceLibraryScope m_texts;
    field_test::EditMenuOnBar m_menu;
};

TEST_F(ListEditMenu, EventFortySixOffersSelectAllToMultipleSelection) {
    Fill(list, {"a", "b"});
    Realise();
    EXPECT_EQ(Usable(), "");
    list->SetMultipleSelection(true);
    EXPECT_EQ(Usable(), "6 ");
}

// A list counting the rows it draws.
class CountingList : public ListFieldBase {
public:
    using ListFieldBase::ListFieldBase;
    void DrawLine(int32_t line, int32_t horizontal, Rect row, bool erase) override {
        ++drawn;
        ListFieldBase::DrawLine(line, horizontal, row, erase);
    }
    int drawn = 0;
};

// Keys that move the current line past the rows shown scroll the view the
// least that shows it; the rows still shown move, only those uncovered are
// painted, and the picture equals a full repaint. A press then names the
// line under it through the view.
TEST_F(ListFieldBaseTest, MovingPastTheViewScrollsAndPaintsOnlyWhatItUncovers) {
    auto* counting = new CountingList(9, content, Rect::Make(10, 115, 210, 215));
    for (int n = 1; n <= 40; ++n) {
        std::string text = "Line " + std::to_string(n);
        counting->InsertLine(0, String255(text.c_str()), 0);
    }
    Realise();
    window->BringToFront(true);
    Pump();
    Rect inner{};
    counting->GetInnerRectDirect(inner);
    const int32_t shown = (inner.bottom - inner.top) / counting->LineHeight();
    ASSERT_GE(shown, 3);
    auto picture = [&] {
        std::vector<platform::COLORREF> pixels;
        platform::HDC dc = platform::GetDC(window->m_window);
        for (int y = inner.top; y < inner.bottom; ++y)
            for (int x = inner.left; x < inner.right; ++x)
                pixels.push_back(platform::GetPixel(dc, x, y));
        platform::ReleaseDC(window->m_window, dc);
        return pixels;
    };
    auto press = [&](uint32_t code) {
        ActionResult result;
        counting->HandleKey(KeyCode{code}, result);
        Pump();
    };
    for (int32_t n = 1; n <= shown; ++n) {
        press(Special(KeyDown));
        EXPECT_EQ(counting->CurrentLine(), n);
        EXPECT_EQ(counting->TopLine(), 1);
    }
    struct Step {
        uint8_t key;
        int32_t current, top, fewestRows, mostRows;
    };
    // Up within the view repaints two rows; at the top line it scrolls by
    // one.
    std::vector<Step> steps = {{KeyDown, shown + 1, 2, 1, 3},
                               {KeyPageDown, 2 * shown + 1, shown + 2, shown, shown + 1}};
    for (int32_t line = 2 * shown; line >= shown + 2; --line)
        steps.push_back({KeyUp, line, shown + 2, 2, 2});
    steps.push_back({KeyUp, shown + 1, shown + 1, 1, 3});
    steps.push_back({KeyEnd, 40, 40 - shown + 1, shown, shown + 1});
    steps.push_back({KeyHome, 1, 1, shown, shown + 1});
    for (const Step& step : steps) {
        counting->drawn = 0;
        press(Special(step.key));
        EXPECT_EQ(counting->CurrentLine(), step.current) << int(step.key);
        EXPECT_EQ(counting->TopLine(), step.top) << int(step.key);
        EXPECT_GE(counting->drawn, step.fewestRows) << int(step.key);
        EXPECT_LE(counting->drawn, step.mostRows) << int(step.key);
        std::vector<platform::COLORREF> scrolled = picture();
        counting->Invalidate(true, false);
        Pump();
        EXPECT_TRUE(scrolled == picture()) << int(step.key);
    }
    press(Special(KeyEnd));
    ActionResult result;
    counting->TrackMouse(TrackPressed, Point{}, 0, counting->TopLine() + 1, 0, false, result);
    EXPECT_EQ(counting->CurrentLine(), 40 - shown + 2);
}

// The list's scroll bar moves its lines: a click on an arrow or beside the
// thumb steps the top line, a thumb drag follows the pointer, and each time
// the picture equals a full repaint and the picture SetTopLine paints for
// the same top line.
TEST_F(ListFieldBaseTest, ItsScrollBarMovesTheTopLine) {
    // The presses reach the list through the main queue, run here.
    struct MainQueueHere {
        ActionQueue queue;
        ActionQueue* saved = QueueEntry(QueueEntryMain);
        MainQueueHere() { SetQueueEntry(QueueEntryMain, &queue); }
        ~MainQueueHere() {
            queue.DeleteAll();
            SetQueueEntry(QueueEntryMain, saved);
        }
        void Run() {
            Pump();
            while (!queue.IsEmpty())
                queue.RunReady();
            Pump();
        }
    } mainQueue;
    auto* scrolled = new CountingList(9, content, Rect::Make(220, 112, 380, 208));
    for (int n = 1; n <= 60; ++n) {
        std::string text = "Line " + std::to_string(n);
        scrolled->InsertLine(0, String255(text.c_str()), 0);
    }
    scrolled->SetCurrentLine(3, false);
    Realise();
    window->BringToFront(true);
    Pump();
    ASSERT_NE(scrolled->FirstScrollView(), nullptr);
    ASSERT_TRUE(scrolled->m_verticalBars);
    Rect bar = scrolled->m_verticalBars->BarArea();
    Rect inner{};
    scrolled->GetInnerRectDirect(inner);
    const int32_t shown = (inner.bottom - inner.top) / scrolled->LineHeight();
    ASSERT_GE(shown, 4);
    auto picture = [&] {
        std::vector<platform::COLORREF> pixels;
        platform::HDC dc = platform::GetDC(window->m_window);
        for (int y = inner.top; y < inner.bottom; ++y)
            for (int x = inner.left; x < inner.right; ++x)
                pixels.push_back(platform::GetPixel(dc, x, y));
        platform::ReleaseDC(window->m_window, dc);
        return pixels;
    };
    auto screen = [&](int x, int y) {
        platform::POINT point{x, y};
        platform::ClientToScreen(window->m_window, &point);
        return point;
    };
    // The bar's picture against a full repaint and against SetTopLine's
    // from another top line.
    auto samePictures = [&](const char* what) {
        int32_t top = scrolled->TopLine();
        std::vector<platform::COLORREF> moved = picture();
        scrolled->Invalidate(true, false);
        Pump();
        EXPECT_TRUE(moved == picture()) << what << ": full repaint";
        scrolled->SetTopLine(top > 1 ? 1 : 5);
        Pump();
        scrolled->SetTopLine(top);
        Pump();
        EXPECT_EQ(scrolled->TopLine(), top) << what;
        EXPECT_TRUE(moved == picture()) << what << ": SetTopLine";
    };
    auto click = [&](int x, int y) {
        platform::AdvanceDisplayClock(1000); // no double click
        platform::POINT at = screen(x, y);
        platform::InjectMouseMove(at.x, at.y);
        platform::InjectMouseButton(platform::MouseLeft, true, at.x, at.y);
        platform::InjectMouseButton(platform::MouseLeft, false, at.x, at.y);
        mainQueue.Run();
    };
    const int x = (bar.left + bar.right) / 2;
    EXPECT_EQ(scrolled->TopLine(), 1);

    // A thumb drag down, the thumb grabbed at the top of its track.
    static std::vector<platform::POINT> steps;
    platform::POINT grab = screen(x, bar.top + bar.Width() + 3);
    steps = {platform::POINT{grab.x, grab.y + 20}, platform::POINT{grab.x, grab.y + 40}};
    platform::SetHeadlessIdleHandler([] {
        if (steps.empty())
            return false;
        platform::POINT next = steps.front();
        steps.erase(steps.begin());
        platform::InjectMouseMove(next.x, next.y);
        if (steps.empty())
            platform::InjectMouseButton(platform::MouseLeft, false, next.x, next.y);
        return true;
    });
    platform::AdvanceDisplayClock(1000);
    platform::InjectMouseMove(grab.x, grab.y);
    platform::InjectMouseButton(platform::MouseLeft, true, grab.x, grab.y);
    mainQueue.Run();
    platform::SetHeadlessIdleHandler(nullptr);
    int32_t dragged = scrolled->TopLine();
    EXPECT_GT(dragged, 1);
    EXPECT_EQ(dragged, platform::GetScrollPos(scrolled->m_verticalBars->FirstBar(), platform::SB_CTL) *
                           scrolled->m_verticalBars->Divisor());
    samePictures("thumb");

    // The arrows step one line; the track beside the thumb a view's lines.
    struct Step {
        const char* what;
        int y;
        int32_t top;
    };
    const Step clicks[] = {
        {"down arrow", bar.bottom - 4, dragged + 1},
        {"down arrow", bar.bottom - 4, dragged + 2},
        {"up arrow", bar.top + 4, dragged + 1},
        {"below the thumb", bar.bottom - 20, dragged + 1 + shown},
    };
    for (const Step& step : clicks) {
        scrolled->drawn = 0;
        click(x, step.y);
        EXPECT_EQ(scrolled->TopLine(), step.top) << step.what;
        samePictures(step.what);
    }
    // An arrow click paints only the row it uncovers (and the one cut at
    // the bottom), not the whole list.
    scrolled->drawn = 0;
    click(x, bar.top + 4);
    EXPECT_LE(scrolled->drawn, 2);
    // The current line did not move with the view.
    EXPECT_EQ(scrolled->CurrentLine(), 3);
}

// A container noting the right-button presses its lists hand it.
class ContextNotingContainer : public ContainerObject {
public:
    ContextNotingContainer(VisualObject* parent, Rect rect) : ContainerObject(1, 20, parent, rect) {}
    void ContextPressOnContents(VisualObject* source, const ViewCursor&, Point, int32_t, int32_t row,
                                uint32_t, ActionResult& result) override {
        sources.push_back(source);
        rows.push_back(row);
        if (answers)
            result.SetHandled();
    }
    std::vector<VisualObject*> sources;
    std::vector<int32_t> rows;
    bool answers = true;
};

// A right-button press on one of the lines goes to the list's parent first,
// with the list as its source; one below the last line is the list's own.
TEST_F(ListFieldBaseTest, ARightPressOnALineIsOfferedToTheParentFirst) {
    auto* holder = new ContextNotingContainer(content, Rect::Make(10, 115, 210, 205));
    auto* inner = new ListFieldBase(21, holder, Rect::Make(12, 117, 200, 200));
    Fill(inner, {"one", "two", "three"});
    Realise();
    ASSERT_NE(inner->FirstScrollView(), nullptr);
    struct Case {
        int32_t row;
        bool offered;
    };
    for (const Case& c : {Case{1, true}, Case{3, true}, Case{4, false}, Case{0, false}}) {
        holder->sources.clear();
        ActionResult result;
        inner->ContextPressOnContents(nullptr, ViewCursor{}, Point{20, 130}, 0, c.row, KeyAltBit, result);
        EXPECT_EQ(holder->sources.size(), c.offered ? 1u : 0u) << c.row;
        if (c.offered) {
            EXPECT_EQ(holder->sources[0], inner) << c.row;
            EXPECT_TRUE(result.IsSet()) << c.row;
        }
    }
    // A press the list passes on for a child of its own is not offered
    // again.
    holder->sources.clear();
    ActionResult passed;
    inner->ContextPressOnContents(inner, ViewCursor{}, Point{20, 130}, 0, 1, KeyAltBit, passed);
    EXPECT_TRUE(holder->sources.empty());
}

// With a help number a help click on a line reports the number and the
// line's value; a line of value 0, or a list without a number, reports the
// list as any object does.
TEST_F(ListFieldBaseTest, AHelpClickOnALineReportsItsValue) {
    field_test::HelpBarHere help;
    list->InsertLine(0, String255("no value"), 0);
    list->InsertLine(0, String255("five"), 5);
    list->InsertLine(0, String255("nine"), 9);
    Realise();
    Rect inner{};
    list->GetInnerRectDirect(inner);
    auto onLine = [&](int32_t line) {
        return Point{
            static_cast<int16_t>(inner.left + 20),
            static_cast<int16_t>(inner.top + (line - 1) * list->LineHeight() + list->LineHeight() / 2)};
    };
    list->ShowHelpAtPoint(nullptr, onLine(2));
    EXPECT_FALSE(help.Shows("L")) << help.Bar().ShownText();
    list->SetTipSource(77);
    for (int32_t line : {2, 3}) {
        list->ShowHelpAtPoint(nullptr, onLine(line));
        std::string expected = "L77/" + std::to_string(line == 2 ? 5 : 9);
        EXPECT_TRUE(help.Shows(expected)) << help.Bar().ShownText();
        EXPECT_EQ(help.Bar().ReferenceKind(), HelpReferenceList);
    }
    list->ShowHelpAtPoint(nullptr, onLine(1));
    EXPECT_FALSE(help.Shows("L")) << help.Bar().ShownText();
    // The click the help mode waits for names the current line.
    list->SetCurrentLine(3, false);
    list->ShowHelpAtPoint(nullptr, MouseTracking().lastMousePoint);
    EXPECT_TRUE(help.Shows("L77/9")) << help.Bar().ShownText();
}

// The painted rows: in both looks only the selected lines differ from the
// rest at a point right of their texts, and a move of the current line
// repaints both rows.
TEST_F(ListFieldBaseTest, OnlyTheSelectedRowsArePaintedSelected) {
    list->SetMultipleSelection(true);
    Fill(list, {"one", "two", "three", "four", "five"});
    list->SetLineSelected(2, true);
    list->SetLineSelected(4, true);
    Realise();
    window->BringToFront(true);
    Pump();
    Rect inner{};
    list->GetInnerRectDirect(inner);
    auto rowColours = [&] {
        std::vector<platform::COLORREF> colours;
        platform::HDC dc = platform::GetDC(window->m_window);
        for (int32_t line = 1; line <= 5; ++line)
            colours.push_back(
                platform::GetPixel(dc, inner.right - 20,
                                   inner.top + 1 + (line - 1) * list->LineHeight() + list->LineHeight() / 2));
        platform::ReleaseDC(window->m_window, dc);
        return colours;
    };
    std::vector<platform::COLORREF> colours = rowColours();
    EXPECT_EQ(colours[0], colours[2]);
    EXPECT_EQ(colours[0], colours[4]);
    EXPECT_EQ(colours[1], colours[3]);
    EXPECT_NE(colours[0], colours[1]);
    list->SetLineSelected(4, false);
    list->SetLineSelected(5, true);
    Pump();
    std::vector<platform::COLORREF> moved = rowColours();
    EXPECT_EQ(moved[3], colours[0]);
    EXPECT_EQ(moved[4], colours[1]);
}

// With selection marks a selected line has a mark at the left of its row,
// where its text is moved away from; a line not selected has none.
TEST_F(ListFieldBaseTest, SelectedLinesCarryTheirMark) {
    for (bool threeD : {false, true}) {
        ScopedValue<bool> look(GraphicsSettings().threeDLook, threeD);
        list->SetMultipleSelection(true);
        list->SetSelectionMarks(true);
        Fill(list, {"one", "two", "three"});
        list->SetLineSelected(2, true);
        Realise();
        window->BringToFront(true);
        Pump();
        Rect inner{};
        list->GetInnerRectDirect(inner);
        auto inkInBox = [&](int32_t line) {
            int ink = 0;
            int top = inner.top + (line - 1) * list->LineHeight();
            platform::HDC dc = platform::GetDC(window->m_window);
            platform::COLORREF background = platform::GetPixel(dc, inner.right - 5, top + 1);
            for (int y = top; y < top + list->LineHeight(); ++y)
                for (int x = inner.left; x < inner.left + list->LineHeight(); ++x)
                    ink += platform::GetPixel(dc, x, y) != background;
            platform::ReleaseDC(window->m_window, dc);
            return ink;
        };
        EXPECT_EQ(inkInBox(1), 0) << threeD;
        EXPECT_GE(inkInBox(2), 6) << threeD;
        EXPECT_EQ(inkInBox(3), 0) << threeD;
        list->SetLineList(nullptr, true);
    }
}

TEST_F(ListFieldBaseTest, TheHeadedListKeepsItsHeadingStrip) {
    Realise();
    int16_t width = 0, height = 0, plainWidth = 0, plainHeight = 0;
    list->GetMinimumSize(plainWidth, plainHeight);
    headed->GetMinimumSize(width, height);
    EXPECT_EQ(height, plainHeight + headed->LineHeight() + 5);
    EXPECT_EQ(headed->HeadingHeight(), headed->LineHeight() + 5);
    Rect inner{}, listInner{};
    headed->GetInnerRectDirect(inner);
    list->GetInnerRectDirect(listInner);
    EXPECT_EQ(inner.top - headed->m_rect.top, listInner.top - list->m_rect.top + headed->HeadingHeight());
    headed->SetHeading(String255("Name\tCity"));
    EXPECT_EQ(headed->Heading().Length(), 9);
}

// The heading strip is painted: its text while there is a heading, and a
// rule below it.
TEST_F(ListFieldBaseTest, TheHeadingIsPaintedAboveTheLines) {
    Realise();
    window->BringToFront(true);
    Pump();
    Rect rect = headed->m_rect;
    auto inkInHeading = [&] {
        int ink = 0;
        platform::HDC dc = platform::GetDC(window->m_window);
        platform::COLORREF background = platform::GetPixel(dc, rect.left + 100, rect.top + 2);
        for (int y = rect.top + 3; y < rect.top + headed->LineHeight() + 2; ++y)
            for (int x = rect.left + 2; x < rect.left + 60; ++x)
                ink += platform::GetPixel(dc, x, y) != background;
        platform::COLORREF rule = platform::GetPixel(dc, rect.left + 20, rect.top + headed->LineHeight() + 4);
        platform::ReleaseDC(window->m_window, dc);
        return std::make_pair(ink, rule != background);
    };
    std::pair<int, bool> empty = inkInHeading();
    EXPECT_EQ(empty.first, 0);
    EXPECT_TRUE(empty.second);
    headed->SetHeading(String255("Name"));
    Pump();
    EXPECT_GT(inkInHeading().first, 10);
}

// Through a view scrolled sideways the heading moves with the lines.
TEST_F(ListFieldBaseTest, TheHeadingFollowsTheHorizontalScroll) {
    Fill(headed, {"Harbour Supplies", "Northwind Traders"});
    headed->SetHeading(String255("Customer"));
    Realise();
    Rect inner{};
    headed->GetInnerRectDirect(inner);
    ScrollView* view = headed->FirstScrollView();
    ASSERT_NE(view, nullptr);
    window->BringToFront(true);
    headed->Invalidate(true, true);
    Pump();
    Rect rect = headed->m_rect;
    // The rightmost column of the heading's text, and of the first line's.
    auto lastInk = [&](int top, int bottom) {
        platform::HDC dc = platform::GetDC(window->m_window);
        platform::COLORREF background = platform::GetPixel(dc, rect.right - 30, top);
        int found = -1;
        for (int x = rect.right - 20; x > rect.left + 1 && found < 0; --x)
            for (int y = top; y < bottom && found < 0; ++y)
                if (platform::GetPixel(dc, x, y) != background)
                    found = x;
        platform::ReleaseDC(window->m_window, dc);
        return found;
    };
    int headingTop = rect.top + 3, headingBottom = rect.top + headed->LineHeight() + 2;
    int lineTop = inner.top + 1, lineBottom = inner.top + headed->LineHeight() - 1;
    int heading = lastInk(headingTop, headingBottom), line = lastInk(lineTop, lineBottom);
    ASSERT_GT(heading, 0);
    ASSERT_GT(line, 0);
    view->ScrollTo(6, 1, true, true, false);
    Pump();
    EXPECT_EQ(lastInk(headingTop, headingBottom), heading - 6);
    EXPECT_EQ(lastInk(lineTop, lineBottom), line - 6);
}

} // namespace
