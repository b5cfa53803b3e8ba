// The part settings of a window class: the option bits of the toolbar, the
// strip and the menu bar, the strip settings with their defaults, a pane
// list cut and grown, and a window of the class opened with its toolbar
// part holding the class's toolbar and its strip the class's panes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/host/action_queue.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "fields/window_class_parts.h"
#include "library/store/library.h"
#include "library/store/toolbar_item.h"
#include "method/store/class_method_table.h"
#include "method/store/toolbar_class_storage.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/painting.h"
#include "platform/gui/window_placement.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/view_cursor.h"
#include "shell/native_windows/window_events.h"
#include "tests/library/library_fixture.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/command_state_source.h"
#include "tests/support/library_window_fixture.h"
#include "windows/button_strip_part.h"
#include "windows/class_properties.h"
#include "windows/toolbar_panel.h"
#include "windows/toolbar_part.h"
#include "windows/window_instance.h"
#include "windows/window_parts.h"

namespace {

class ClassPartSettingsTest : public LibraryWindowTest {
protected:
    void SetUp() override {
        LibraryWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        m_class = Create(m_library, "Parts", ClassTypeWindow);
        m_iterator = std::make_unique<ClassObjectIterator>(m_library, m_class, false);
    }
    void TearDown() override {
        m_iterator.reset();
        GraphicsSettings().threeDLook = false;
        LibraryWindowTest::TearDown();
    }
    int32_t Column(int16_t column) { return m_iterator->PropertiesRow(false)->GetColumnInteger(column); }
    ListObject* Panes() {
        ValueCell* cell = m_iterator->PropertiesRow(false)->ColumnCell(ClassColumnPaneList, false);
        return cell != nullptr && cell->Type() == TypeList ? static_cast<ListObject*>(cell->GetList(false))
                                                           : nullptr;
    }
    int32_t Cell(ListObject* list, int32_t line, int16_t column) {
        FullValueCell value;
        list->GetCellValue(line, column, TypeAsStored, 0, value, false);
        return value.GetInteger();
    }

    int32_t m_class = 0;
    std::unique_ptr<ClassObjectIterator> m_iterator;
};

TEST_F(ClassPartSettingsTest, TheOptionBitsGiveTheToolbarSideSizeStripAndMenuBar) {
    ClassObjectIterator& it = *m_iterator;
    // The bits of a new class other than these stay as they are.
    const uint32_t others = static_cast<uint32_t>(Column(ClassColumnOptions)) & ~0x7Eu;
    const struct {
        uint8_t stored;
        uint8_t value, raw;
        uint32_t column;
    } cases[] = {
        {0, 0, 0, 0},
        {1, 1, 1, 1u << 3},
        {4 | 0x80, 4 | 0x80, 4 | 0x80, (4u << 3) | (1u << 6)},
        {6, 0, 6, 6u << 3},
        {5 | 0x80, 0x80, 5 | 0x80, (5u << 3) | (1u << 6)},
    };
    for (const auto& c : cases) {
        SetClassOption19Bits3To5(it, c.stored);
        EXPECT_EQ(GetClassOption19Bits3To5(it, false), c.value) << int(c.stored);
        EXPECT_EQ(GetClassOption19Bits3To5(it, true), c.raw) << int(c.stored);
        EXPECT_EQ(static_cast<uint32_t>(Column(ClassColumnOptions)), others | c.column) << int(c.stored);
    }
    SetClassOption19Bits3To5(it, 0);
    SetClassOption19Bit1(it, true);
    SetClassOption19Bit2(it, true);
    EXPECT_EQ(static_cast<uint32_t>(Column(ClassColumnOptions)), others | 6);
    EXPECT_TRUE(GetClassOption19Bit1(it));
    SetClassOption19Bit1(it, false);
    EXPECT_FALSE(GetClassOption19Bit1(it));
    EXPECT_TRUE(GetClassOption19Bit2(it));
    EXPECT_EQ(static_cast<uint32_t>(Column(ClassColumnOptions)), others | 4);
}

TEST_F(ClassPartSettingsTest, StripSettingsHaveDefaultsAndThePaneListIsCutAndGrown) {
    ClassObjectIterator& it = *m_iterator;
    ButtonStripSettings read;
    GetClassButtonStripSettings(it, read);
    EXPECT_EQ(read.paneCount, 1);
    EXPECT_EQ(read.helpPane, 1);

    ButtonStripSettings five = read;
    five.paneCount = 5;
    five.helpPane = 2;
    SetClassButtonStripSettings(it, five);
    EXPECT_EQ(Column(ClassColumnHelpPane), 2);
    ASSERT_NE(Panes(), nullptr);
    ASSERT_EQ(Panes()->LineCount(), 5);
    for (int32_t line = 1; line <= 5; ++line) {
        EXPECT_EQ(Cell(Panes(), line, 1), 0x40000001);
        EXPECT_EQ(Cell(Panes(), line, 2), 60);
    }
    FullValueCell narrow;
    narrow.SetInteger(25);
    Panes()->SetCellValue(2, 2, narrow, false);
    ButtonStripSettings three = five;
    three.paneCount = 3;
    three.helpPane = 0;
    SetClassButtonStripSettings(it, three);
    EXPECT_EQ(Column(ClassColumnHelpPane), -1);
    EXPECT_EQ(Panes()->LineCount(), 3);
    EXPECT_EQ(Cell(Panes(), 2, 2), 25) << "the lines kept keep their widths";
    ButtonStripSettings seven = three;
    seven.paneCount = 7;
    SetClassButtonStripSettings(it, seven);
    ASSERT_EQ(Panes()->LineCount(), 7);
    EXPECT_EQ(Cell(Panes(), 7, 2), 60);
    EXPECT_EQ(Cell(Panes(), 2, 2), 25);
    GetClassButtonStripSettings(it, read);
    EXPECT_EQ(read.paneCount, 7);
    EXPECT_EQ(read.helpPane, 0) << "none reads as 0";
    // The font goes back as its word and comes again.
    uint32_t word = static_cast<uint32_t>(Column(ClassColumnStripFont));
    SetClassButtonStripSettings(it, read);
    EXPECT_EQ(static_cast<uint32_t>(Column(ClassColumnStripFont)), word);
    EXPECT_GE(GetClassButtonStripHeight(it), 11 + 8);
}

// A window of a class with a top toolbar of two buttons and a strip of
// three panes, the second a help pane.
class WindowWithPartsTest : public ClassPartSettingsTest {
protected:
    void SetUp() override {
        ClassPartSettingsTest::SetUp();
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
        ClassPartSettingsTest::TearDown();
    }
    static uint32_t Pack(int16_t low, int16_t high) {
        return static_cast<uint16_t>(low) | (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
    }
};

TEST_F(WindowWithPartsTest, TheWindowsPartsHoldTheClassesToolbarAndPanes) {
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
        // The contents start below the toolbar and end above the strip.
        Rect toolbar, stripRect, inner = window->m_rect;
        window->GetPartRect(PartToolbar, toolbar);
        window->GetPartRect(PartButtonStrip, stripRect);
        window->AdjustInnerRect(inner);
        EXPECT_GE(inner.top, toolbar.bottom - 1);
        EXPECT_LE(inner.bottom, stripRect.top);
        // The strip: "Ready", the empty help pane, the meter half full with
        // "50%" (white over the done part).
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
        CloseAllWindows();
        m_display.Pump();
    }
}

// A click on a button of the window's toolbar runs its built-in command
// behind the event the window's toolbar defers it to.
TEST_F(WindowWithPartsTest, AClickOnTheWindowsToolbarReachesItsCommandThroughTheDeferredEvent) {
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
}

} // namespace
