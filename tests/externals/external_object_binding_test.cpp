// An external routine field whose routine is an object library's export,
// named by the library and the export with parameters after them: the
// library reads the field through the binding's record (its ident, its
// second text, the value the field keeps from its class, the parameters of
// the routine text), and the last key pressed in the field is taken once.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/host/action_result.h"
#include "core/text/key_code.h"
#include "externals/host/component_kinds.h"
#include "externals/host/external_manager.h"
#include "externals/host/external_routine_field.h"
#include "externals/host/host_callback.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_message_action.h"
#include "tests/externals/component_folder.h"
#include "tests/method/method_text_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class ExternalObjectBinding : public method_text_test::MethodTextTest {
protected:
    void SetUp() override {
        MethodTextTest::SetUp();
        if (HasFatalFailure())
            return;
        m_folder.Add("BINDOBJ");
        m_manager.ScanFolder(m_folder.Path());
        m_folder.ClearMessages();
    }
    void TearDown() override {
        m_manager.Shutdown();
        MethodTextTest::TearDown();
    }
    void Key(ExternalRoutineField& field, uint32_t code) {
        WindowMessageAction key(WindowEventKey, nullptr, Point{0, 0}, code);
        ActionResult result;
        field.HandleMessage(key, result);
    }

    component_test::ComponentFolder m_folder;
    ExternalManager m_manager;
};

TEST_F(ExternalObjectBinding, TheLibraryReadsTheFieldThroughItsBinding) {
    ExternalRoutineField field(3, nullptr, Rect::Make(10, 10, 200, 80));
    field.SetRoutineName(String255("BINDOBJ/BINDFIELD (12)"));
    field.SetTypeValue(77);
    field.Binding().SetSecondText(String255("Second"));
    Key(field, KeyCharacterBit | KeyControlBit | 'k');
    // The message, the ident, the second text with service 55's answer
    // (0: not empty), the class's value with service 66's answer, and the
    // routine text's first parameter.
    EXPECT_EQ(m_folder.Messages(),
              (Lines{"BINDOBJ BINDFIELD " + std::to_string(ExternalMessageKey) + " 3 Second 0 77 0 12"}));
    const ComponentObjectBinding& record = field.Binding().Record();
    EXPECT_EQ(record.ident, 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.routineText + 2), record.routineText[1]),
              "BINDOBJ/BINDFIELD (12)");
    EXPECT_EQ(record.field, reinterpret_cast<uintptr_t>(&field));

    // The last key: Control and k, then nothing once taken.
    uint8_t key[2] = {};
    char text[256] = "unchanged";
    EXPECT_EQ(HostCallback(ServiceTakeLastKey, reinterpret_cast<ComponentWord>(key),
                           reinterpret_cast<ComponentWord>(text), 0, 0, 0),
              0);
    EXPECT_EQ(key[0], 'k');
    EXPECT_EQ(key[1], ShortcutSpec::Control);
    EXPECT_NE(std::strlen(text), 0u);
    EXPECT_EQ(HostCallback(ServiceTakeLastKey, reinterpret_cast<ComponentWord>(key),
                           reinterpret_cast<ComponentWord>(text), 0, 0, 0),
              0);
    EXPECT_EQ(key[0], 0);
    EXPECT_STREQ(text, "");
}

TEST_F(ExternalObjectBinding, TheBindingServicesWithoutABinding) {
    uint8_t buffer[8] = {9, 9, 9};
    EXPECT_EQ(HostCallback(ServiceGetBindingText, 0, reinterpret_cast<ComponentWord>(buffer), 0, 0, 0), 1);
    EXPECT_EQ(buffer[0], 0);
    int32_t value = 5;
    EXPECT_EQ(static_cast<uint16_t>(
                  HostCallback(ServiceGetWindowInstanceData, 0, reinterpret_cast<ComponentWord>(&value), 0, 0, 0)),
              0xFFFF);
    EXPECT_EQ(value, 5);
    // A binding with an empty second text, before any event names its
    // field.
    ExternalRoutineField field(4, nullptr, Rect::Make(0, 0, 10, 10));
    field.SetRoutineName(String255("BINDOBJ/BINDFIELD"));
    field.Binding().SetSecondText(String255(""));
    auto binding = reinterpret_cast<ComponentWord>(&field.Binding().Record());
    EXPECT_EQ(HostCallback(ServiceGetBindingText, binding, reinterpret_cast<ComponentWord>(buffer), 0, 0, 0), 1);
    EXPECT_EQ(static_cast<uint16_t>(HostCallback(ServiceGetWindowInstanceData, binding,
                                                 reinterpret_cast<ComponentWord>(&value), 0, 0, 0)),
              0xFFFF);
}

TEST_F(ExternalObjectBinding, ARoutineThatIsNotThereAnswersNothing) {
    ExternalRoutineField field(5, nullptr, Rect::Make(0, 0, 10, 10));
    field.SetRoutineName(String255("BINDOBJ/NOSUCH (1)"));
    field.OnFocusGained(false);
    // Not found, the release is no click.
    ActionResult click;
    field.TrackMouse(TrackReleasedInside, Point{2, 2}, 0, 0, 0, false, click);
    auto* event = dynamic_cast<EventObject*>(click.Action());
    ASSERT_NE(event, nullptr);
    EXPECT_NE(event->SubType(), FieldEventClick);
    EXPECT_TRUE(m_folder.Messages().empty());
}

} // namespace
