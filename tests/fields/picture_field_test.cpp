// The picture field: a class picture that keeps the field disabled in
// every mode, the picture of its variable shown and stored, and the
// value-changed flag a store sets or clears.
#include <gtest/gtest.h>

#include <string>

#include "core/host/action_result.h"
#include "fields/picture_field.h"
#include "shell/native_windows/event_object.h"
#include "tests/fields/field_data_fixture.h"

namespace {

using field_test::FieldDataTest;
using field_test::PictureVariable;

const Rect Place = Rect::Make(10, 10, 110, 110);

// An event of kind 3: the relabelled default-button click gives code 6, the
// cancel button's code 7.
void KindThree(VisualObject& field, int32_t buttonEvent) {
    EventObject event(EventRelabelledMessage, 0, 0, &field, nullptr);
    event.SetSubType(buttonEvent);
    ActionResult result;
    field.HandleEvent(event, result);
}

std::string Shown(const PictureField& field) {
    if (field.m_text == nullptr || field.m_text->IsEmpty())
        return {};
    return std::string(reinterpret_cast<const char*>(field.m_text->Data()),
                       static_cast<size_t>(field.m_text->Length()));
}

class FieldModesPicture : public FieldDataTest {
protected:
    void SetPicture(const std::string& bytes) {
        VariableReference reference = Variable(PictureVariable);
        FullValueCell value;
        value.SetData(TypeBinary27, bytes.data(), static_cast<int32_t>(bytes.size()), 0);
        SetVariableValue(reference, value, false);
    }
    std::string Picture() {
        VariableReference reference = Variable(PictureVariable);
        FullValueCell value;
        GetVariableValue(reference, TypeBinary27, 0, value, false);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetBytes(bytes, length);
        return bytes == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(bytes), length);
    }
};

TEST_F(FieldModesPicture, AClassPictureIsNeverEnabled) {
    auto* plain = new PictureField(1, window.get(), Place);
    auto* fixed = new PictureField(2, window.get(), Place);
    const std::string bytes(24, 'p');
    fixed->SetClassPicture(reinterpret_cast<const uint8_t*>(bytes.data()),
                           static_cast<int32_t>(bytes.size()));
    for (int16_t mode :
         {WindowModeNone, WindowModeEnterData, WindowModeRecordWait, WindowModeImportExportWait}) {
        window->mode = mode;
        plain->ApplyStoredState();
        fixed->ApplyStoredState();
        EXPECT_EQ(plain->IsDisabled(), mode == WindowModeNone || mode == WindowModeRecordWait) << mode;
        EXPECT_TRUE(fixed->IsDisabled()) << mode;
    }
    fixed->SetDisabled(false);
    fixed->ApplyEnabled();
    EXPECT_TRUE(fixed->IsDisabled());
    fixed->OnDataChanged(true);
    EXPECT_EQ(Shown(*fixed), bytes);
}

TEST_F(FieldModesPicture, ThePictureOfTheVariableIsShownAndStored) {
    auto* field = new PictureField(1, window.get(), Place);
    field->Binding().SetDataName(Variable(PictureVariable));
    SetPicture(std::string(20, 'a'));
    field->OnDataChanged(true);
    EXPECT_EQ(Shown(*field), std::string(20, 'a'));

    // The control's picture changes; kind 3 stores it and the flag says it
    // changed.
    const std::string next(30, 'b');
    field->SetPictureBytes(reinterpret_cast<const uint8_t*>(next.data()), static_cast<int32_t>(next.size()));
    TheFieldValueChangedFlag().Set(false);
    KindThree(*field, EventDefaultButton);
    EXPECT_EQ(Picture(), next);
    EXPECT_TRUE(TheFieldValueChangedFlag().IsSet());
    // Stored again unchanged: the flag is cleared.
    KindThree(*field, EventDefaultButton);
    EXPECT_FALSE(TheFieldValueChangedFlag().IsSet());

    // Code 7 shows the variable again, dropping the control's own picture.
    field->SetPictureBytes(reinterpret_cast<const uint8_t*>("zz"), 2);
    KindThree(*field, EventCancelButton);
    EXPECT_EQ(Shown(*field), next);

    // In the import and export wait nothing is stored.
    window->mode = WindowModeImportExportWait;
    field->SetPictureBytes(reinterpret_cast<const uint8_t*>("zz"), 2);
    KindThree(*field, EventDefaultButton);
    EXPECT_EQ(Picture(), next);
}

} // namespace
