// The field factory: the one place that knows which class serves which
// field kind.
//
// It turns one object of a window class (the field row a class object
// iterator stands on) into the run-time field that shows it: the class of
// the object's kind, built at its pixel rectangle in the parent container
// the iterator carries, given the object's font, colours, frame, options,
// texts and variable. Kinds 0 to 12 are fields; 13 to 15 build nothing; 16
// and above (background objects, section markers) are refused.
//
// Radio buttons that follow each other in the class's field order and name
// the same variable form one group: the factory remembers the variable of
// the last radio button built, and forgets it at the first field of a
// window, at every object of another kind, and at exit.
#pragma once

#include <cstdint>

#include "data/context/variable_reference.h"
#include "shell/drawing/geometry.h"

class ClassObjectIterator;
class ContainerObject;
class VisualObject;

// Field kinds (column 2 of a field row).
constexpr int16_t FieldKindEntry = 0;
constexpr int16_t FieldKindCheckBox = 1;
constexpr int16_t FieldKindRadioButton = 2;
constexpr int16_t FieldKindPushButton = 3;
constexpr int16_t FieldKindPressArea = 4;
constexpr int16_t FieldKindListBox = 5;
constexpr int16_t FieldKindPicture = 6;
constexpr int16_t FieldKindPopupMenu = 7;
constexpr int16_t FieldKindComboBox = 8;
constexpr int16_t FieldKindPopupList = 9;
constexpr int16_t FieldKindExternalRoutine = 10;
constexpr int16_t FieldKindEntryCombo = 11;
constexpr int16_t FieldKindRepeatingRow = 12;
constexpr int16_t FieldKindFirstBackground = 16;
// Options of the object descriptor that the factory reads.
constexpr int32_t FieldOptionHidden = 17;
constexpr int32_t FieldOptionDisabled = 18;
constexpr int32_t FieldOptionFormula = 26;
constexpr int32_t FieldOptionListLine = 27;
constexpr int32_t FieldOptionUnique = 28;
constexpr int32_t FieldOptionLookUp = 29;
constexpr int32_t FieldOptionUpperCase = 30;
constexpr int32_t FieldOptionNegative = 31;
constexpr int32_t FieldOptionZeroEmpty = 32;
constexpr int32_t FieldOptionNeedsRecord = 33;
constexpr int32_t FieldOptionActiveEntering = 34;
constexpr int32_t FieldOptionActiveNotEntering = 35;
// A picture field's picture is drawn at its natural size.
constexpr int32_t FieldOptionPictureNaturalSize = 37;
constexpr int32_t FieldOptionHorizontalBar = 38;
constexpr int32_t FieldOptionVerticalBar = 39;
constexpr int32_t FieldOptionPressArea40 = 40;
constexpr int32_t FieldOptionMultipleSelection = 42;
constexpr int32_t FieldOptionButton43 = 43;
constexpr int32_t FieldOptionNullText = 49;
constexpr int32_t FieldOptionNotEnterable = 52;
// The library setting that scales a class to the desktop.
constexpr int16_t LibrarySettingScaleToDesktop = 19;
// The icons of the standard check and radio images.
constexpr int32_t FirstStandardCheckIcon = 200;
constexpr int32_t LastStandardCheckIcon = 203;

class FieldFactory {
public:
    FieldFactory() = default;
    ~FieldFactory() = default;
    FieldFactory(const FieldFactory&) = delete;
    FieldFactory& operator=(const FieldFactory&) = delete;

    // Builds the object the iterator stands on into the parent container
    // the iterator carries (its owner object; none: no parent); owner is
    // the address names are resolved in. True when an object was built
    // (out; the container owns it, or the caller when there is none). With
    // an out rectangle the field's class rectangle is written there, and an
    // object inside a repeating-row field is not built. A window changed in
    // size (dx, dy not 0) moves the object's floating edges.
    bool CreateField(ClassObjectIterator& iterator, const ItemAddress& owner, VisualObject*& out,
                     bool resetRadioGroup, int16_t dx, int16_t dy, Rect* outRect);
    // Builds every field of the class into the container in field order:
    // each is linked last, told its data changed, and the maxima are those
    // of the built fields only.
    void CreateAllFields(ClassObjectIterator& iterator, const ItemAddress& owner, ContainerObject& container,
                         int16_t& maxRight, int16_t& maxBottom, int16_t& maxIdent);

    // The remembered radio group (empty: none).
    const VariableReference& RadioGroup() const { return m_radioGroup.reference; }
    void ClearRadioGroup() { m_radioGroup.reference.Clear(); }
    // At program exit.
    static void ClearRadioGroupAtExit();

private:
    // Whether the radio button of the variable starts a new group (the
    // variable is remembered).
    bool StartsRadioGroup(const VariableReference& variable);

    HeldReference m_radioGroup;
};

// The program's factory.
FieldFactory& TheFieldFactory();
