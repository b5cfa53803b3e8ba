// A top-level window for field tests: a container that answers its fields
// as their window would (its mode, class, current record and the list-line
// operations) and notes what the fields asked of it.
#pragma once

#include <vector>

#include "windows/container_object.h"
#include "windows/field_window.h"

namespace field_test {

class TestFieldWindow : public ContainerObject, public FieldWindow {
public:
    TestFieldWindow() : ContainerObject(ObjectKindWindowInstance) {}

    int16_t FieldWindowMode() const override { return mode; }
    void GetFieldWindowClass(ClassAddress& out) const override { out = classAddress; }
    bool HasCurrentRecord() const override { return currentRecord; }
    bool GetCalculationLineReference(VisualObject& field, FieldListLine& out) override {
        asked.push_back(&field);
        if (line.list == nullptr)
            return false;
        out = line;
        return true;
    }
    void NotifyListFieldChanged(const FieldListLine& changed) override { notified.push_back(changed.line); }
    void RefreshDependentFieldsAfter(VisualObject& field) override { refreshedAfter.push_back(&field); }

    int16_t mode = WindowModeEnterData;
    ClassAddress classAddress;
    bool currentRecord = true;
    // The line the window gives its list-line fields (none while null).
    FieldListLine line;
    std::vector<VisualObject*> asked;
    std::vector<int32_t> notified;
    std::vector<VisualObject*> refreshedAfter;
};

} // namespace field_test
