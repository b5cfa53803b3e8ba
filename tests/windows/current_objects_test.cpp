// The process-wide current objects: the focus object and the current
// window tell the objects they leave and reach, once per change; the window
// object events address and its fields by number.
#include <gtest/gtest.h>

#include <string>

#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/visual_object.h"
#include "windows/container_object.h"

namespace {

// Notes the notices it is given as letters: g gained, l lost the focus,
// a activated, d deactivated.
class NoticedObject : public VisualObject {
public:
    void OnFocusGained(bool) override { notes += 'g'; }
    void OnFocusLost(bool) override { notes += 'l'; }
    void OnActivate(bool active) override { notes += active ? 'a' : 'd'; }
    std::string notes;
};

TEST(CurrentObjects, TheFocusAndTheCurrentWindowTellWhomTheyLeaveAndReachOnce) {
    NoticedObject first;
    NoticedObject second;
    SetFocusObject(&first);
    SetFocusObject(&first);
    SetFocusObject(&second);
    SetFocusObject(nullptr);
    EXPECT_EQ(first.notes, "gl");
    EXPECT_EQ(second.notes, "gl");
    EXPECT_EQ(FocusObject(), nullptr);

    first.notes.clear();
    second.notes.clear();
    SetCurrentWindow(&first);
    SetCurrentWindow(&first);
    SetCurrentWindow(&second);
    SetCurrentWindow(nullptr);
    EXPECT_EQ(first.notes, "ad");
    EXPECT_EQ(second.notes, "ad");
    EXPECT_EQ(CurrentWindow(), nullptr);
}

TEST(CurrentObjects, EventsAddressTheCurrentFieldsParentAndItsFieldsByNumber) {
    auto* window = new ContainerObject(1);
    auto* field = new VisualObject();
    field->m_fieldId = 3;
    window->LinkChild(field, nullptr);
    auto* pane = new ContainerObject(2);
    pane->m_fieldId = 4;
    window->LinkChild(pane, nullptr);
    auto* inner = new VisualObject();
    inner->m_fieldId = 5;
    pane->LinkChild(inner, nullptr);
    SetCurrentField(field);
    EXPECT_EQ(CurrentWindowObject(0), window);
    EXPECT_EQ(CurrentWindowObject(3), field);
    EXPECT_EQ(CurrentWindowObject(5), inner);
    EXPECT_EQ(CurrentWindowObject(6), nullptr);
    // A field of a repeating-row field is the row field's to select.
    auto* rows = new ContainerObject(ObjectKindRepeatingRows);
    window->LinkChild(rows, nullptr);
    auto* cell = new VisualObject();
    rows->LinkChild(cell, nullptr);
    SetCurrentField(cell);
    EXPECT_EQ(CurrentField(), field);
    SetCurrentField(nullptr);
    EXPECT_EQ(CurrentWindowObject(0), nullptr);
    delete window;
}

} // namespace
