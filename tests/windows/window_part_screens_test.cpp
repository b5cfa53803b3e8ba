// A window of a class with a toolbar and a strip: its toolbar part holds
// the class's toolbar and its strip the class's panes, both painted on the
// window's frame against reference pictures in both looks, and a click on
// a toolbar button reaching its command.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/program_menus.h"
#include "shell/native_windows/installed_menus.h"
#include "core/text/key_code.h"
#include "core/host/action_result.h"
#include "shell/native_windows/window_message_action.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/help_bar.h"
#include "core/host/window_host.h"
#include "core/host/program_state.h"
#include "core/lists/list_handle.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "fields/window_class_parts.h"
#include "library/store/library.h"
#include "library/store/toolbar_item.h"
#include "method/run/execution_context.h"
#include "method/store/class_method_table.h"
#include "method/store/toolbar_class_storage.h"
#include "platform/display/display.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/painting.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window_placement.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_tools.h"
#include "shell/drawing/icon_store.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/view_cursor.h"
#include "shell/native_windows/window_events.h"
#include "tests/library/library_fixture.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/command_state_source.h"
#include "tests/support/library_window_fixture.h"
#include "tests/support/window_class_parts_fixture.h"
#include "windows/button_strip_part.h"
#include "windows/class_properties.h"
#include "windows/toolbar_panel.h"
#include "windows/toolbar_part.h"
#include "windows/window_instance.h"
#include "windows/window_menu_bar.h"
#include "windows/window_parts.h"

namespace {

class WindowPartsClassTest : public WindowClassPartsTest {
protected:
    // Puts the class's windows at 20,20 to 420,260 under a menu bar of the
    // lines; the caller saves the class.
    void SetMenuBarClass(const std::vector<std::string>& lines) {
        ClassObjectIterator& it = *m_iterator;
        ClassDefinition::SetWindowRect(it, 20 | (20u << 16), 420 | (260u << 16));
        SetClassOption19Bit1(it, true);
        SetMenuLines(lines);
    }
};

// Every icon a 10 x 10 picture: a dark frame around a light square.
class FramedSquareIcons : public IconStore {
public:
    OffscreenBitmap* AcquireIcon(platform::HWND, int32_t) override {
        if (!m_image) {
            m_image = std::make_unique<OffscreenBitmap>(10, 10);
            m_image->Resize(10, 10, false);
            DrawingPort port(m_image->SelectInto(false));
            port.FillRect(Rect::Make(0, 0, 10, 10), 0x804000, 0, 0, 0);
            port.FillRect(Rect::Make(2, 2, 8, 8), 0x40C0FF, 0, 0, 0);
            m_image->DeselectFrom();
            DrawingPort mask(m_image->SelectInto(true));
            mask.FillRect(Rect::Make(0, 0, 10, 10), 0, 0, 0, 0);
            m_image->DeselectFrom();
        }
        ++m_acquired;
        return m_image.get();
    }
    void ReleaseIcon(int32_t) override { --m_acquired; }
    int m_acquired = 0;

private:
    std::unique_ptr<OffscreenBitmap> m_image;
};

// A window of a class with a top toolbar of two buttons and a strip of
// three panes, the second a help pane.
class WindowWithPartsTest : public WindowPartsClassTest {
protected:
    void SetUp() override {
        WindowPartsClassTest::SetUp();
        if (HasFatalFailure())
            return;
        ClassObjectIterator& it = *m_iterator;
        ClassDefinition::SetWindowRect(it, Pack(20, 20), Pack(420, 260));
        SetClassOption19Bits3To5(it, 1);
        SetClassOption19Bit2(it, true);
        ButtonStripSettings strip;
        GetClassButtonStripSettings(it, strip);
        strip.paneCount = 3;
        strip.helpPane = 2;
        SetClassButtonStripSettings(it, strip);
        FullValueCell stretch;
        stretch.SetInteger(PaneFramed | 1 | (PaneSizingStretch << PaneSizingShift));
        Panes()->SetCellValue(3, 1, stretch, false);
        it.Save(true);
        m_iterator.reset();
        int16_t error = 0;
        ClassMethodTable table(m_library, m_class, error);
        ASSERT_EQ(error, 0);
        for (int n = 1; n <= 2; ++n) {
            ToolbarItem button;
            button.InitAs(ToolbarPushButton, 0);
            button.tip.AssignCText("Find");
            WriteToolbarClassItem(table, n, button);
        }
        SetToolbarItemCount(table, 2);
        SetToolbarFlagB(table, 1);
        table.Save(true);
    }
    void TearDown() override {
        CloseAllWindows();
        m_display.Pump();
        WindowPartsClassTest::TearDown();
    }
    static uint32_t Pack(int16_t low, int16_t high) {
        return static_cast<uint16_t>(low) | (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
    }
};

TEST_F(WindowWithPartsTest, TheWindowsPartsHoldTheClassesToolbarAndPanes) {
    FramedSquareIcons icons;
    InstallIconStore(&icons);
    for (bool threeD : {false, true}) {
        SCOPED_TRACE(threeD ? "3-D" : "flat");
        GraphicsSettings().threeDLook = threeD;
        auto* window = new WindowInstance(m_library, m_class, true, nullptr);
        window->m_nativeWindow->BringToFront(true);
        m_display.Pump();
        ASSERT_NE(window->m_toolbarPart, nullptr);
        ASSERT_NE(window->m_stripPart, nullptr);
        EXPECT_EQ(window->m_toolbarSetting, 1);
        EXPECT_GE(window->m_stripHeight, 19);
        auto* part = static_cast<ToolbarPart*>(window->m_toolbarPart);
        auto* panel = static_cast<ToolbarPanel*>(part->FirstChild());
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->m_fieldId, WindowPartPanelIdent);
        EXPECT_EQ(panel->ControlCount(2), 2);
        EXPECT_TRUE(panel->ShowsTips());
        EXPECT_EQ(part->m_deferRuns, 1);
        auto* strip = static_cast<ButtonStripPart*>(window->m_stripPart);
        EXPECT_EQ(strip->PaneCount(), 3);
        EXPECT_EQ(strip->HelpPane(), 2);
        EXPECT_TRUE(strip->SetPaneText(1, String255("Ready")));
        EXPECT_FALSE(strip->SetPaneText(2, String255("no")));
        strip->SetProgressMode(3, true, false);
        strip->SetPaneText(3, String255("%"));
        strip->SetProgressValue(3, 50);
        strip->SetPaneIcon(3, 1, false);
        // "Ready" filled with a standard colour (codes are stored less one).
        strip->SetPaneColour(1, 2010 - 1, false);
        // The contents start below the toolbar and end above the strip.
        Rect toolbar, stripRect, inner = window->m_rect;
        window->GetPartRect(PartToolbar, toolbar);
        window->GetPartRect(PartButtonStrip, stripRect);
        window->AdjustInnerRect(inner);
        EXPECT_GE(inner.top, toolbar.bottom - 1);
        EXPECT_LE(inner.bottom, stripRect.top);
        // The strip: "Ready" on its colour, the empty help pane, the meter
        // half full with "50%" over the icons tiling the done part.
        window->Invalidate(true, true);
        UpdateAllWindows();
        m_display.Pump();
        platform::POINT corners[2] = {{stripRect.left, stripRect.top}, {stripRect.right, stripRect.bottom}};
        platform::MapWindowPoints(window->m_nativeWindow->m_window, nullptr, corners, 2);
        reference_picture::ExpectScreenMatches(threeD ? "window_strip_3d" : "window_strip_flat", corners[0].x,
                                               corners[0].y, corners[1].x, corners[1].y, 0);
        platform::RECT box{};
        platform::GetWindowRect(window->m_nativeWindow->m_window, &box);
        reference_picture::ExpectScreenMatches(threeD ? "window_parts_3d" : "window_parts_flat", box.left,
                                               box.top, box.right, box.bottom, 0);
        EXPECT_EQ(icons.m_acquired, 0) << "every icon taken is given back";
        CloseAllWindows();
        m_display.Pump();
    }
    InstallIconStore(nullptr);
}

// On the design surface the strip shows its panes at their list widths,
// an unframed pane dotted, and the selected pane in red with its two edge
// handles.
TEST_F(WindowWithPartsTest, ADesignModeStripShowsTheSelectedPaneWithItsHandles) {
    auto* window = new WindowInstance(m_library, m_class, true, nullptr);
    window->m_nativeWindow->BringToFront(true);
    m_display.Pump();
    auto* strip = static_cast<ButtonStripPart*>(window->m_stripPart);
    ASSERT_NE(strip, nullptr);
    strip->m_design = 1;
    strip->ApplyPaneMenuChoice(1, 4004); // pane 1 unframed
    strip->m_selectedPane = 2;
    window->Invalidate(true, true);
    UpdateAllWindows();
    m_display.Pump();
    Rect stripRect;
    window->GetPartRect(PartButtonStrip, stripRect);
    platform::POINT corners[2] = {{stripRect.left, stripRect.top}, {stripRect.right, stripRect.bottom}};
    platform::MapWindowPoints(window->m_nativeWindow->m_window, nullptr, corners, 2);
    reference_picture::ExpectScreenMatches("window_strip_design", corners[0].x, corners[0].y, corners[1].x,
                                           corners[1].y, 0);
}

// A click on a button of the window's toolbar runs its built-in command
// behind the event the window's toolbar defers it to.
TEST_F(WindowWithPartsTest, AClickOnTheWindowsToolbarReachesItsCommandThroughTheDeferredEvent) {
    platform::POINT before{};
    platform::GetCursorPos(&before);
    ActionQueue main;
    ActionQueue* saved = QueueEntry(QueueEntryMain);
    SetQueueEntry(QueueEntryMain, &main);
    SetCommandStateSource(AllAvailable);
    auto* window = new WindowInstance(m_library, m_class, true, nullptr);
    window->m_nativeWindow->BringToFront(true);
    m_display.Pump();
    auto* panel = static_cast<ToolbarPanel*>(static_cast<ToolbarPart*>(window->m_toolbarPart)->FirstChild());
    ASSERT_NE(panel, nullptr);
    VisualObject* button = panel->FindChild(1, false);
    ASSERT_NE(button, nullptr);
    ToolbarMethodAddress address;
    address.method = 11005;
    AsToolbarControl(button)->SetMethodAddress(address);
    ViewCursor cursor;
    button->ResetPieceCursor(cursor);
    Rect piece, clip;
    ASSERT_TRUE(button->NextPaintClip(cursor, piece, clip));
    platform::POINT at{(clip.left + clip.right) / 2, (clip.top + clip.bottom) / 2};
    platform::ClientToScreen(window->m_nativeWindow->m_window, &at);
    platform::InjectMouseMove(at.x, at.y);
    m_display.Pump();
    platform::InjectMouseButton(platform::MouseLeft, true, at.x, at.y);
    platform::InjectMouseButton(platform::MouseLeft, false, at.x, at.y);
    m_display.Pump();
    auto* event = dynamic_cast<EventObject*>(main.Front());
    ASSERT_NE(event, nullptr) << "the click queued nothing";
    EXPECT_EQ(event->Type(), EventRelabelledMessage);
    EXPECT_EQ(event->Value(), 5);
    EXPECT_EQ(event->SubType(), 44);
    main.DeleteAll();
    SetCommandStateSource(nullptr);
    SetQueueEntry(QueueEntryMain, saved);
    // The pointer goes back where the tests after this one expect it.
    platform::InjectMouseMove(before.x, before.y);
    m_display.Pump();
}

// A class whose menu list names two built-in menus and a menu class of the
// library: its windows' menu bar shows the three, and the menu class's
// construction method is queued for the first window only.
TEST_F(WindowPartsClassTest, TheClassMenusFillTheBarAndAMenuClassIsConstructedOnce) {
    int32_t extras = Create(m_library, "Extras", ClassTypeMenu);
    ASSERT_NE(extras, 0);
    ClassObjectIterator& it = *m_iterator;
    ClassDefinition::SetWindowRect(it, 20 | (20u << 16), 420 | (260u << 16));
    SetClassOption19Bit1(it, true);
    ListObject* row = it.PropertiesRow(true);
    row->SetColumnInteger(ClassColumnOptions, row->GetColumnInteger(ClassColumnOptions) |
                                                  static_cast<int32_t>(ClassOptionsMenuList));
    {
        ListHandle lines;
        ASSERT_EQ(lines.ResetList(1), 0);
        FieldType type{TypeCharacter, 255, 0};
        ASSERT_EQ(lines.DefineColumn(1, type), 1);
        const char* texts[] = {"*102", "Extras", "*104"};
        ASSERT_EQ(lines.SetLineCount(3), 0);
        for (int32_t n = 1; n <= 3; ++n) {
            FullValueCell text;
            text.SetData(TypeCharacter, texts[n - 1], static_cast<int32_t>(std::strlen(texts[n - 1])), 0);
            lines.SetCellValue(n, 1, text, false);
        }
        row->ColumnCell(ClassColumnMenuList, true)->SetList(lines.List(), true);
    }
    it.Save(true);
    m_iterator.reset();

    ActionQueue methods;
    ActionQueue* saved = QueueEntry(QueueEntryMethods);
    SetQueueEntry(QueueEntryMethods, &methods);
    auto* window = new WindowInstance(m_library, m_class, true, nullptr);
    m_display.Pump();
    auto* bar = static_cast<WindowMenuBar*>(window->m_menuBarPart);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->TitleCount(), 3);
    auto constructions = [&] {
        int count = 0;
        for (PendingAction* item = methods.Front(); item != nullptr; item = item->Next())
            if (auto* context = dynamic_cast<ExecutionContext*>(item))
                count += context->ClassItem() == extras && context->MethodNumber() == 0 ? 1 : 0;
        return count;
    };
    EXPECT_EQ(constructions(), 1);
    auto* second = new WindowInstance(m_library, m_class, true, nullptr);
    m_display.Pump();
    EXPECT_EQ(static_cast<WindowMenuBar*>(second->m_menuBarPart)->TitleCount(), 3);
    EXPECT_EQ(constructions(), 1) << "the menu is there already";
    methods.DeleteAll();
    SetQueueEntry(QueueEntryMethods, saved);
    CloseAllWindows();
    m_display.Pump();
}

// A click on a window's menu bar, as the mouse gives it, pops the title's
// menu up; the line chosen with the keys comes back for the window as the
// event that carries a menu line, and no title stays open.
TEST_F(WindowPartsClassTest, AClickOnTheWindowsMenuBarOpensTheTitleAndTheChosenLineReachesTheWindow) {
    ASSERT_NO_FATAL_FAILURE(SetMenuBarClass({"*102", "*104"}));
    m_iterator->Save(true);
    m_iterator.reset();
    platform::POINT before{};
    platform::GetCursorPos(&before);
    SetCommandStateSource(AllAvailable);
    auto* window = new WindowInstance(m_library, m_class, true, nullptr);
    window->m_nativeWindow->BringToFront(true);
    window->Invalidate(true, true);
    UpdateAllWindows();
    m_display.Pump();
    auto* bar = static_cast<WindowMenuBar*>(window->m_menuBarPart);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->TitleCount(), 2);
    Rect barRect;
    window->GetPartRect(PartMenuBar, barRect);
    platform::POINT at{barRect.left + bar->TitleStart(2) + 4, (barRect.top + barRect.bottom) / 2};
    platform::ClientToScreen(window->m_nativeWindow->m_window, &at);
    platform::InjectMouseMove(at.x, at.y);
    m_display.Pump();
    platform::InjectMouseButton(platform::MouseLeft, true, at.x, at.y);
    platform::InjectMouseButton(platform::MouseLeft, false, at.x, at.y);
    for (uint32_t key : {platform::VK_DOWN, platform::VK_RETURN}) {
        platform::InjectKey(static_cast<int>(key), 0, true);
        platform::InjectKey(static_cast<int>(key), 0, false);
    }
    ActionResult result;
    WindowMessageAction press(WindowEventButtonDown, window->m_nativeWindow,
                              Point{static_cast<int16_t>(barRect.left + bar->TitleStart(2) + 4),
                                    static_cast<int16_t>((barRect.top + barRect.bottom) / 2)},
                              0);
    // The press becomes the window's click, which tracks the mouse.
    press.Deliver(result);
    auto* click = dynamic_cast<EventObject*>(result.Action());
    ASSERT_NE(click, nullptr) << "the press made no click";
    EXPECT_EQ(click->Type(), EventClickOnObject);
    ActionResult tracked;
    window->HandleEvent(*click, tracked);
    auto* chosen = dynamic_cast<EventObject*>(tracked.Action());
    ASSERT_NE(chosen, nullptr) << "the click chose nothing";
    EXPECT_EQ(chosen->Type(), EventRelabelledMessage);
    EXPECT_TRUE(chosen->SubType() == EventWrappedCommand || chosen->SubType() == EventWrappedAction)
        << chosen->SubType();
    EXPECT_EQ(bar->OpenedTitle(), 0);
    SetCommandStateSource(nullptr);
    platform::InjectMouseMove(before.x, before.y);
    m_display.Pump();
    CloseAllWindows();
    m_display.Pump();
}

// Under a menu bar the toolbar part starts below it: the class's panel and
// its buttons lie inside the part (they share the window's coordinates),
// in both looks.
TEST_F(WindowWithPartsTest, UnderAMenuBarTheToolbarsPanelAndButtonsLieInTheToolbarPart) {
    m_iterator = std::make_unique<ClassObjectIterator>(m_library, m_class, false);
    SetClassOption19Bit1(*m_iterator, true);
    ASSERT_NO_FATAL_FAILURE(SetMenuLines({"*102"}));
    m_iterator->Save(true);
    m_iterator.reset();
    for (bool threeD : {false, true}) {
        SCOPED_TRACE(threeD ? "3-D" : "flat");
        GraphicsSettings().threeDLook = threeD;
        auto* window = new WindowInstance(m_library, m_class, true, nullptr);
        m_display.Pump();
        ASSERT_NE(window->m_menuBarPart, nullptr);
        ASSERT_NE(window->m_toolbarPart, nullptr);
        Rect part, bar;
        window->m_toolbarPart->GetRect(part);
        window->GetPartRect(PartMenuBar, bar);
        EXPECT_GT(part.top, bar.top);
        auto* panel = static_cast<ToolbarPanel*>(static_cast<ToolbarPart*>(window->m_toolbarPart)->FirstChild());
        ASSERT_NE(panel, nullptr);
        auto inside = [&](VisualObject* object) {
            Rect rect;
            object->GetRect(rect);
            EXPECT_GE(rect.top, part.top);
            EXPECT_LT(rect.top, part.bottom);
            EXPECT_GE(rect.left, part.left);
        };
        inside(panel);
        int controls = 0;
        for (VisualObject* control = panel->FirstChild(); control != nullptr; control = control->m_nextSibling, ++controls)
            inside(control);
        EXPECT_EQ(controls, 2);
        CloseAllWindows();
        m_display.Pump();
    }
}

HelpBar*& PartsTestBar() {
    static HelpBar* bar = nullptr;
    return bar;
}
HelpBar* AnswerPartsTestBar() {
    return PartsTestBar();
}

// While the help bar is hidden, the pointer over a toolbar button of a
// window whose strip has a help pane still names the button's method: the
// help pane shows what the bar would. A window without a help pane
// reports nothing then.
TEST_F(WindowWithPartsTest, WithTheHelpBarHiddenTheHelpPaneStillHearsOfTheObjectUnderThePointer) {
    auto savedBar = ProgramState().application.helpBar.Installation();
    auto savedLine = WindowHost().methodHelpLine;
    auto bar = std::make_unique<HelpBar>();
    PartsTestBar() = bar.get();
    ProgramState().application.helpBar = &AnswerPartsTestBar;
    bar->SetMethodHelpEvaluator([](const MethodHelpLine& line, bool) {
        return std::string(reinterpret_cast<const char*>(line.calculation), static_cast<size_t>(line.length));
    });
    WindowHost().methodHelpLine = [](Library*, int32_t, int16_t method, uint32_t, CountedString& out) {
        out.AssignCText(("Help of " + std::to_string(method)).c_str());
        return true;
    };
    for (int32_t helpPane : {2, 0}) {
        SCOPED_TRACE(helpPane);
        bar->Clear();
        auto* window = new WindowInstance(m_library, m_class, true, nullptr);
        window->m_nativeWindow->BringToFront(true);
        m_display.Pump();
        auto* strip = static_cast<ButtonStripPart*>(window->m_stripPart);
        ASSERT_NE(strip, nullptr);
        strip->SetHelpPane(helpPane, false);
        auto* panel = static_cast<ToolbarPanel*>(static_cast<ToolbarPart*>(window->m_toolbarPart)->FirstChild());
        ASSERT_NE(panel, nullptr);
        VisualObject* button = panel->FirstChild();
        ASSERT_NE(button, nullptr);
        ToolbarMethodAddress address;
        address.library = m_library;
        address.classItem = m_class;
        address.method = 4;
        AsToolbarControl(button)->SetMethodAddress(address);
        Rect rect;
        button->GetRect(rect);
        const int32_t updates = bar->ButtonStripUpdates();
        WindowMessageAction move(WindowEventMouseMove, window->m_nativeWindow,
                                 Point{static_cast<int16_t>((rect.left + rect.right) / 2),
                                       static_cast<int16_t>((rect.top + rect.bottom) / 2)},
                                 0);
        ActionResult result;
        window->HandleMessage(move, result);
        if (helpPane != 0) {
            EXPECT_EQ(bar->ShownText(), "Help of 4");
            EXPECT_GT(bar->ButtonStripUpdates(), updates);
        } else {
            EXPECT_EQ(bar->ShownText(), "");
        }
        CloseAllWindows();
        m_display.Pump();
    }
    WindowHost().methodHelpLine = savedLine;
    ProgramState().application.helpBar = savedBar;
    PartsTestBar() = nullptr;
}

// A press on the window's menu bar while one of its fields is current is
// the window's own (its tracking offers it to the bar), not the field's; a
// press on the window's background stays the current field's.
TEST_F(WindowPartsClassTest, APressOnTheMenuBarIsTheWindowsOwnWhileAFieldIsCurrent) {
    ASSERT_NO_FATAL_FAILURE(SetMenuBarClass({"*102"}));
    ClassObjectIterator& it = *m_iterator;
    ASSERT_EQ(it.InsertObject(0, true, 60, 10, 20, 140, true), 0);
    it.Save(true);
    m_iterator.reset();
    auto* window = new WindowInstance(m_library, m_class, true, nullptr);
    m_display.Pump();
    VisualObject* field = window->FindFieldByNumber(1);
    ASSERT_NE(field, nullptr);
    SetCurrentField(field);
    Rect bar;
    window->GetPartRect(PartMenuBar, bar);
    struct Case {
        Point point;
        bool windowsOwn;
    } cases[] = {{Point{static_cast<int16_t>(bar.left + 8), static_cast<int16_t>((bar.top + bar.bottom) / 2)}, true},
                 {Point{300, 150}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point.y);
        WindowMessageAction press(WindowEventButtonDown, window->m_nativeWindow, c.point, 0);
        ActionResult result;
        window->HandleMessage(press, result);
        auto* click = dynamic_cast<EventObject*>(result.Action());
        ASSERT_NE(click, nullptr);
        EXPECT_EQ(click->IsDirect(), c.windowsOwn);
        if (c.windowsOwn) {
            EXPECT_EQ(click->Type(), EventClickOnObject);
            EXPECT_EQ(click->Target(), window);
        }
    }
    SetCurrentField(nullptr);
    CloseAllWindows();
    m_display.Pump();
}

// A key without Alt that is the shortcut of a line of one of the bar's
// menus makes the bar the key's target, and the key gives that line's
// command; a disabled title's lines, and a key no line has, give nothing.
TEST_F(WindowPartsClassTest, AShortcutWithoutAltRunsTheLineOfATitlesMenu) {
    ASSERT_NO_FATAL_FAILURE(SetMenuBarClass({"*102", "*104"}));
    m_iterator->Save(true);
    m_iterator.reset();
    SetCommandStateSource(AllAvailable);
    auto* window = new WindowInstance(m_library, m_class, true, nullptr);
    m_display.Pump();
    auto* bar = static_cast<WindowMenuBar*>(window->m_menuBarPart);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->TitleCount(), 2);
    const uint32_t key = KeyControlBit | KeyCharacterBit | 'J';
    MenuRef second;
    ASSERT_TRUE(second.Find(104));
    ASSERT_NE(InstalledMenus().AddLine(second.Instance(), 777, String255("Jump"), key, true, false, false), 0);
    auto commandOf = [&](uint32_t pressed) {
        WindowMessageAction message(WindowEventKey, window->m_nativeWindow, Point{0, 0}, pressed);
        ActionResult result;
        bar->HandleEvent(message, result);
        auto* command = dynamic_cast<CommandAction*>(result.Action());
        return command != nullptr ? command->Command() : 0;
    };
    EXPECT_EQ(bar->FindKeyTarget(key), bar);
    EXPECT_EQ(commandOf(key), 777);
    const uint32_t other = KeyCharacterBit | 'z';
    EXPECT_EQ(bar->FindKeyTarget(other), nullptr);
    EXPECT_EQ(commandOf(other), 0);
    ASSERT_TRUE(bar->SetTitleFlag(2, false, false));
    EXPECT_EQ(bar->FindKeyTarget(key), nullptr);
    EXPECT_EQ(commandOf(key), 0);
    InstalledMenus().RemoveLine(second.Instance(), 777);
    second.Release();
    SetCommandStateSource(nullptr);
    CloseAllWindows();
    m_display.Pump();
}

} // namespace
