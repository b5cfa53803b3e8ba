// A window class with one field of each kind 0 to 11, made in a real library
// file and built by the field factory into a window on the headless display,
// against the pictures in reference/, in both looks.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/lists/list_handle.h"
#include "core/rows/record_definition.h"
#include "data/context/data_context.h"
#include "fields/combo_fields.h"
#include "fields/combo_parts.h"
#include "fields/entry_field.h"
#include "fields/field_factory.h"
#include "fields/list_fields.h"
#include "platform/display/display.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/window_placement.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/mouse_tracking.h"
#include "tests/fields/field_test_window.h"
#include "tests/library/library_fixture.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/field_records_fixture.h"
#include "tests/support/library_window_fixture.h"
#include "tests/support/window_class_builder.h"

namespace {

using field_test::TestFieldWindow;
using test_support::WindowClassBuilder;

class FieldScreens : public LibraryWindowTest {
protected:
    void TearDown() override {
        GraphicsSettings() = DrawingSettings();
        LibraryWindowTest::TearDown();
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

// Input through the headless display to the fields built from the class,
// as the program delivers it: the window routes each press to the field
// under it, whose tracking loop follows the button, and what that raises
// runs at once or from the main queue. A check box stores 1, the third
// radio button of a group 2, a list click and a combo choice make the
// chosen line their variable's current line, typed text is stored when the
// field is left; each read back.
class FieldScreensInput : public FieldScreens {
protected:
    void SetUp() override {
        m_savedMain = QueueEntry(QueueEntryMain);
        m_savedMethods = QueueEntry(QueueEntryMethods);
        SetQueueEntry(QueueEntryMain, &m_mainQueue);
        SetQueueEntry(QueueEntryMethods, &m_methodsQueue);
        FieldScreens::SetUp();
        if (HasFatalFailure())
            return;
        int16_t error = 0;
        auto* definition = new RecordDefinition(error);
        const int32_t types[] = {TypeInteger, TypeInteger, TypeCharacter, TypeList};
        int16_t n = 0;
        for (int32_t type : types) {
            FieldType field;
            field.valueType = type;
            field.length = type == TypeCharacter ? 10 : 8;
            definition->SetFieldType(++n, field);
        }
        ItemAddress scope;
        scope.m_library = m_library;
        CurrentDataContext()->FindFileClassEntry(scope, GroupLibraryVariables)->SetDefinitions(definition);
    }
    void TearDown() override {
        SetFocusObject(nullptr);
        SetCurrentField(nullptr);
        SetTrackingInProgress(false);
        SetTrackedObject(nullptr);
        FieldScreens::TearDown();
        m_mainQueue.DeleteAll();
        m_methodsQueue.DeleteAll();
        SetQueueEntry(QueueEntryMain, m_savedMain);
        SetQueueEntry(QueueEntryMethods, m_savedMethods);
    }
    VariableReference Variable(int16_t field) const {
        VariableReference reference;
        reference.Init();
        reference.m_library = m_library;
        reference.m_group = GroupLibraryVariables;
        reference.m_field = field;
        return reference;
    }
    int32_t Integer(int16_t field) const {
        VariableReference reference = Variable(field);
        FullValueCell value;
        GetVariableValue(reference, TypeInteger, 0, value, false);
        return value.GetInteger();
    }
    // Each message of the display (keys translated into their characters),
    // then what it queued for the methods (a field key of a window instance
    // waits there) and for the main loop, as the program's loop runs them.
    void Settle() {
        platform::MSG message;
        do {
            while (!m_methodsQueue.IsEmpty() || !m_mainQueue.IsEmpty()) {
                while (!m_methodsQueue.IsEmpty())
                    m_methodsQueue.RunReady();
                if (!m_mainQueue.IsEmpty())
                    m_mainQueue.RunReady();
            }
            if (!platform::PeekMessage(&message, nullptr, 0, 0, platform::PM_REMOVE))
                break;
            platform::TranslateMessage(&message);
            platform::DispatchMessage(&message);
        } while (true);
    }
    // Letters typed as keys on the display.
    void Type(const std::string& letters) {
        for (char letter : letters) {
            int key = std::toupper(static_cast<unsigned char>(letter));
            platform::InjectKey(key, 0x1E, true);
            platform::InjectKey(key, 0x1E, false);
        }
        Settle();
    }
    // A press and a release of the left button at a point of the window's
    // content, injected on the display.
    void Click(Point point) {
        platform::POINT at{point.x, point.y};
        platform::ClientToScreen(native->m_window, &at);
        platform::InjectMouseMove(at.x, at.y);
        platform::InjectMouseButton(platform::MouseLeft, true, at.x, at.y);
        platform::InjectMouseButton(platform::MouseLeft, false, at.x, at.y);
        Settle();
    }
    static Point Centre(const Rect& rect) {
        return Point{static_cast<int16_t>((rect.left + rect.right) / 2),
                     static_cast<int16_t>((rect.top + rect.bottom) / 2)};
    }
    static Point Inside(const VisualObject* field, int16_t down = 5) {
        return Point{static_cast<int16_t>(field->m_rect.left + 5),
                     static_cast<int16_t>(field->m_rect.top + down)};
    }

    ActionQueue m_mainQueue;
    ActionQueue m_methodsQueue;
    ActionQueue* m_savedMain = nullptr;
    ActionQueue* m_savedMethods = nullptr;
};

// The leave of a field, as the window hands it on (kind 3, code 4).
class LeaveEvent : public PendingAction {
public:
    LeaveEvent() : PendingAction(PendingActionEvent) {}
    void Run() override {}
    bool GetEventInfo(VisualObject*, int32_t& kind, int32_t& code, int32_t& field, int32_t& value) override {
        kind = 3;
        code = 4;
        field = value = 0;
        return true;
    }
};

TEST_F(FieldScreensInput, TheFieldsStoreWhatTheUserGivesThem) {
    int32_t item = Create(m_library, "Input", ClassTypeWindow);
    WindowClassBuilder builder(m_library, item);
    VariableReference check = Variable(1), radio = Variable(2), text = Variable(3), list = Variable(4);
    builder.Add(1, 10, 10, 140, 20);
    builder.Variable(check);
    builder.TypedText(14, "Check");
    for (int16_t n = 0; n < 3; ++n) {
        builder.Add(2, 10, static_cast<int16_t>(40 + 30 * n), 140, 20);
        builder.Variable(radio);
        builder.TypedText(14, "Radio");
    }
    builder.Add(5, 200, 10, 140, 100);
    builder.Variable(list);
    builder.Add(0, 10, 140, 140, 20);
    builder.Variable(text);
    builder.Add(8, 200, 130, 140, 20);
    builder.Variable(list);
    builder.Iterator().Save(true);

    ListHandle lines;
    ASSERT_EQ(lines.ResetList(0), 0);
    ASSERT_EQ(lines.SetLineCount(6), 0);
    FullValueCell held;
    held.SetList(lines.List(), true);
    SetVariableValue(list, held, false);

    window = new TestFieldWindow();
    window->classAddress.library = m_library;
    window->classAddress.item = item;
    native = new NativeWindow(window, Rect::Make(10, 10, 400, 200), native_test::DocumentKind, true);
    ItemAddress owner;
    owner.SetFromLibraryItem(m_library, item);
    int16_t right = 0, bottom = 0, ident = 0;
    TheFieldFactory().CreateAllFields(builder.Iterator(), owner, *window, right, bottom, ident);
    window->Realise();
    native->BringToFront(true);
    // The keyboard goes to the window that holds the focus.
    native->SetFocus();
    m_display.Pump();
    std::vector<VisualObject*> fields;
    for (VisualObject* child = window->NextChild(nullptr); child != nullptr; child = window->NextChild(child))
        fields.push_back(child);
    ASSERT_EQ(fields.size(), 7u);

    Click(Inside(fields[0]));
    EXPECT_EQ(Integer(1), 1);
    Click(Inside(fields[3]));
    EXPECT_EQ(Integer(2), 2);
    // Rows count from 0 at the list's top line.
    auto* listBox = static_cast<ListBoxField*>(fields[4]);
    int16_t lineHeight = listBox->LineHeight();
    ASSERT_GT(lineHeight, 0);
    Click(Point{static_cast<int16_t>(listBox->m_rect.left + 20),
                static_cast<int16_t>(listBox->m_rect.top + 2 + 3 * lineHeight + lineHeight / 2)});
    EXPECT_EQ(ListHandle(&list).CurrentLine(), 4);

    // A click on the drop button drops the list (upwards here, where it
    // fits), one on its second row chooses that line and closes the list.
    auto* combo = static_cast<ComboBoxField*>(fields[6]);
    int16_t comboLine = combo->ListPart()->LineHeight();
    ASSERT_GT(comboLine, 0);
    Click(Centre(combo->DropButton()->m_rect));
    ASSERT_TRUE(combo->IsDropped());
    Rect dropped = combo->ListPart()->m_rect;
    Click(Point{static_cast<int16_t>(dropped.left + 30),
                static_cast<int16_t>(dropped.top + 2 + comboLine + 4)});
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(ListHandle(&list).CurrentLine(), 2);

    // A click makes the entry field current; the typed keys reach it.
    auto* entry = static_cast<EntryField*>(fields[5]);
    Click(Inside(entry));
    ASSERT_EQ(CurrentField(), entry);
    Type("typed");
    LeaveEvent leave;
    ActionResult result;
    entry->HandleEvent(leave, result);
    FullValueCell stored;
    GetVariableValue(text, TypeCharacter, 0, stored, false);
    String255 storedText;
    stored.FormatText(storedText, false);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(storedText.Text()), storedText.Length()), "typed");
}

// A click out of the current entry field reaches the field clicked: with the
// entry current and its text typed, a click on the check box stores 1, and
// the entry's leave, which the click carries, stores the typed text.
TEST_F(FieldScreensInput, AClickOutOfTheEntryFieldReachesTheFieldClicked) {
    int32_t item = Create(m_library, "Leave", ClassTypeWindow);
    WindowClassBuilder builder(m_library, item);
    VariableReference check = Variable(1), text = Variable(3);
    builder.Add(0, 10, 10, 140, 20);
    builder.Variable(text);
    builder.Add(1, 10, 40, 140, 20);
    builder.Variable(check);
    builder.TypedText(14, "Check");
    builder.Iterator().Save(true);

    window = new TestFieldWindow();
    window->classAddress.library = m_library;
    window->classAddress.item = item;
    native = new NativeWindow(window, Rect::Make(10, 10, 400, 200), native_test::DocumentKind, true);
    ItemAddress owner;
    owner.SetFromLibraryItem(m_library, item);
    int16_t right = 0, bottom = 0, ident = 0;
    TheFieldFactory().CreateAllFields(builder.Iterator(), owner, *window, right, bottom, ident);
    window->Realise();
    native->BringToFront(true);
    native->SetFocus();
    m_display.Pump();
    auto* entry = dynamic_cast<EntryField*>(window->NextChild(nullptr));
    ASSERT_NE(entry, nullptr);
    VisualObject* box = window->NextChild(entry);
    ASSERT_NE(box, nullptr);

    Click(Inside(entry));
    ASSERT_EQ(CurrentField(), entry);
    Type("left");
    Click(Inside(box));
    EXPECT_EQ(CurrentField(), box);
    EXPECT_EQ(Integer(1), 1);
    FullValueCell stored;
    GetVariableValue(text, TypeCharacter, 0, stored, false);
    String255 storedText;
    stored.FormatText(storedText, false);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(storedText.Text()), storedText.Length()), "left");
}

} // namespace
