// The fields a UI component library asks about: whether a field is
// disabled and how many fields show a variable, over the application
// windows from the front back.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "data/context/variable_reference.h"
#include "externals/host/ui_component_callback.h"
#include "library/manage/open_libraries.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"
#include "tests/shell/native_window_fixture.h"

namespace {

// A picture field showing a variable of the current library.
class BoundPicture : public VisualObject {
public:
    BoundPicture(int32_t group, int16_t field, bool disabled)
        : VisualObject(ObjectKindSubWindow), m_group(group), m_field(field) {
        m_disabled = disabled ? 1 : 0;
    }
    bool GetDataReference(VariableReference& out) const override {
        out.Init();
        out.m_library = LibraryState().Current();
        out.m_group = m_group;
        out.m_field = m_field;
        return true;
    }
    void OnTextChanged(bool redraw) override {
        if (redraw)
            ++told;
    }
    int32_t m_group;
    int16_t m_field;
    int told = 0;
};

// A window object whose children are the fields given.
class FieldWindow : public VisualObject {
public:
    explicit FieldWindow(int32_t kind) : VisualObject(kind) {}
    VisualObject* NextChild(VisualObject* after) const override {
        for (size_t i = 0; i < fields.size(); ++i)
            if (after == nullptr)
                return fields[i];
            else if (fields[i] == after)
                return i + 1 < fields.size() ? fields[i + 1] : nullptr;
        return nullptr;
    }
    std::vector<VisualObject*> fields;
};

class UiComponentFields : public native_test::NativeWindowTest {
protected:
    // A window in front of the others with fields of (group, field,
    // disabled).
    void Open(int32_t kind, std::vector<BoundPicture*> fields) {
        auto* object = new FieldWindow(kind);
        object->fields.assign(fields.begin(), fields.end());
        auto* window =
            new NativeWindow(object, Rect::Make(20, 20, 320, 220), native_test::DocumentKind, true);
        window->SetOwner(object, false);
        window->BringToFront(true);
    }
    BoundPicture* Field(int32_t group, int16_t field, bool disabled) {
        m_fields.push_back(std::make_unique<BoundPicture>(group, field, disabled));
        return m_fields.back().get();
    }
    static uint16_t Count(uint32_t group, uint16_t field) {
        UiCountFieldsRequest request{group, field, 99};
        EXPECT_EQ(UiComponentCallback(UiRequestCountBoundFields, &request), 1);
        return request.count;
    }
    static uint8_t Disabled(uint32_t group, uint16_t field, bool useCurrent) {
        UiFieldDisabledRequest request{group, field, static_cast<uint8_t>(useCurrent ? 1 : 0), 0, 99};
        EXPECT_EQ(UiComponentCallback(UiRequestFieldDisabled, &request), 1);
        return request.disabled;
    }

    std::vector<std::unique_ptr<BoundPicture>> m_fields;
};

TEST_F(UiComponentFields, BoundFieldsAreFoundInApplicationWindowsFrontToBack) {
    BoundPicture* backField = Field(500, 4, false);
    Open(ObjectKindWindowInstance, {Field(500, 3, false), backField});
    BoundPicture* disabled = Field(500, 3, true);
    BoundPicture* enabled = Field(500, 3, false);
    Open(ObjectKindWindowInstance, {disabled, enabled, Field(501, 3, true)});
    // A window of another kind in front of them is no application window.
    Open(ObjectKindComponent, {Field(500, 3, false), Field(500, 4, true)});

    EXPECT_EQ(Count(500, 3), 3);
    EXPECT_EQ(Count(500, 4), 1);
    EXPECT_EQ(Count(502, 3), 0);

    // The first bound field of the front-most application window alone.
    EXPECT_EQ(Disabled(500, 3, false), 1);
    EXPECT_EQ(Disabled(501, 3, false), 1);
    EXPECT_EQ(Disabled(500, 4, false), 0) << "the field behind the front window is not asked";

    // The current field, when it is a picture field.
    const struct {
        VisualObject* current;
        uint8_t disabled;
    } currents[] = {{nullptr, 0}, {enabled, 0}, {disabled, 1}};
    for (const auto& c : currents) {
        SetCurrentField(c.current);
        EXPECT_EQ(Disabled(0, 0, true), c.disabled);
    }
    SetCurrentField(nullptr);
}

TEST_F(UiComponentFields, FieldsShowingAVariableAreToldItChanged) {
    BoundPicture* back = Field(500, 3, false);
    Open(ObjectKindWindowInstance, {back});
    BoundPicture* front = Field(500, 3, true);
    BoundPicture* other = Field(500, 4, false);
    BoundPicture* second = Field(500, 3, false);
    Open(ObjectKindWindowInstance, {front, other, second});
    BoundPicture* notApplication = Field(500, 3, false);
    Open(ObjectKindComponent, {notApplication});

    // The front-most application window alone, then all of them.
    UiDataChangedRequest request{500, 3, 0};
    EXPECT_EQ(UiComponentCallback(UiRequestDataChanged, &request), 1);
    EXPECT_EQ(front->told, 1);
    EXPECT_EQ(second->told, 1);
    EXPECT_EQ(back->told, 0);
    request.allWindows = 1;
    EXPECT_EQ(UiComponentCallback(UiRequestDataChanged, &request), 1);
    EXPECT_EQ(front->told, 2);
    EXPECT_EQ(back->told, 1);
    EXPECT_EQ(other->told, 0);
    EXPECT_EQ(notApplication->told, 0);
}

} // namespace
