// The top-level window as its fields see it.
//
// A data-bound field asks the window it lies in for four things: the
// window's interaction mode (0 none, 1 enter data, 2 record-navigation
// wait, 3 import and export wait), the class the window was made from (in
// whose context the field's calculations are evaluated), whether the window
// has a current record, and the list-line operations: which list line a
// list-line field shows, what to do once such a field stored into the line,
// and the re-display of the list-line fields that follow a field. The
// window of an application window class implements it; a field whose
// top-level object implements none lies in no such window.
#pragma once

#include <cstdint>

class ListObject;
class VisualObject;
struct ClassAddress;

// Interaction modes of a window.
constexpr int16_t WindowModeNone = 0;
constexpr int16_t WindowModeEnterData = 1;
constexpr int16_t WindowModeRecordWait = 2;
constexpr int16_t WindowModeImportExportWait = 3;

// The current line of a list a list-line field shows, and the list-like
// field that shows the list.
struct FieldListLine {
    VisualObject* listField = nullptr;
    ListObject* list = nullptr;
    int32_t line = 0;
};

class FieldWindow {
public:
    virtual ~FieldWindow() = default;

    virtual int16_t FieldWindowMode() const = 0;
    virtual void GetFieldWindowClass(ClassAddress& out) const = 0;
    virtual bool HasCurrentRecord() const = 0;
    // The list line the list-line field shows: the list of the nearest
    // list-like field before it (list-line fields between are passed over,
    // any other field ends the search), or of its repeating-row container;
    // false when there is none or the list is empty.
    virtual bool GetCalculationLineReference(VisualObject& field, FieldListLine& out) = 0;
    // A field stored into the line: the window writes the line back into
    // the list and tells the list field.
    virtual void NotifyListFieldChanged(const FieldListLine& line) = 0;
    // The list-line fields after the field show their data again.
    virtual void RefreshDependentFieldsAfter(VisualObject& field) = 0;
    // A list or combo cell of a repeating-row field keeps the line of the
    // list its data names while the other rows paint with it: the window
    // keeps that list's current line until it is put back (a list gone
    // meanwhile is left alone). A window without lists keeps nothing.
    virtual void KeepListLine(const VisualObject& /*cell*/) {}
    virtual void PutBackListLine() {}
    // The live state byte (property 508) of the field of the window read
    // last.
    uint8_t LastStateByte() const { return m_lastStateByte; }
    void SetLastStateByte(uint8_t state) { m_lastStateByte = state; }

private:
    uint8_t m_lastStateByte = 0;
};

// The window of the object's top-level ancestor (the object itself when it
// has no parent); null when that object is no field window.
FieldWindow* FindFieldWindow(const VisualObject& object);
