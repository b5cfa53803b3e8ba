// The picture field: a picture control bound to a variable or file-class
// field of picture type.
//
// A field with a class picture (the picture bytes its field record holds)
// shows that picture, never stores and stays disabled whatever the window's
// mode. Otherwise it shows the value of its data name, read while a list
// line is in scope, when the data name is no field of a record buffer, or
// when its file class's record is loaded or changed; and it stores the
// picture the control holds when it is told to (an event of kind 3 other
// than code 7), setting the value-changed flag when the picture differs.
#pragma once

#include <cstdint>

#include "fields/field_binding.h"
#include "fields/picture_control.h"

class PictureField : public DataField<PictureControl> {
public:
    PictureField(int16_t identifier, VisualObject* parent, Rect rect)
        : DataField<PictureControl>(identifier, parent, rect) {}

    // Takes the picture bytes of the field record (none: the field shows
    // its data name).
    void SetClassPicture(const uint8_t* bytes, int32_t length);
    bool HasClassPicture() const { return m_hasClassPicture; }
    // The field record's option that draws the picture at its natural size
    // rather than fitted to the field.
    void SetNaturalSizeOption(bool on) { SetNaturalSize(on); }

    void HandleEvent(PendingAction& action, ActionResult& result) override;
    void OnDataChanged(bool full) override;
    // A field with a class picture is disabled again whenever the base
    // enables it.
    void ApplyEnabled() override;
    bool AccessProperty(NotationItem* item, int32_t property, int16_t operation, bool flag,
                        NotationCallRecord* call, ValueCell* result) override;

    // The control's picture: the bytes, or none (cleared).
    void SetPictureBytes(const uint8_t* bytes, int32_t length);

protected:
    bool DisabledByMode(int16_t mode) override;

private:
    // Stores the control's picture into the data name.
    void StorePicture();

    MemoryBlock m_classPicture;
    bool m_hasClassPicture = false;
};
