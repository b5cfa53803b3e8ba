// The numbered properties of the field classes.
//
// The notation's handler of live fields asks a field first, through
// VisualObject::AccessProperty (notation item, property, operation, flag,
// call record, result cell), and falls back on the notation's common
// properties when the field answers false. Each field class has one table:
// its property numbers, the operations each takes and the handler that
// carries it out. The operations: 0 read, 9 assign the first argument, 10
// may it be assigned, 4, 5 and 6 the type, subtype and length of the
// property's value. A request with a non-zero flag, a property the table
// lacks or an operation its entry does not list is not handled (false),
// which differs from an assignment refused with the result 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/context/variable_reference.h"

class CountedString;
class MemoryBlock;
class NotationItem;
class ValueCell;
class VisualObject;
struct NotationCallRecord;

// Operations of a property request.
constexpr int16_t FieldPropertyRead = 0;
constexpr int16_t FieldPropertyAskType = 4;
constexpr int16_t FieldPropertyAskSubtype = 5;
constexpr int16_t FieldPropertyAskLength = 6;
constexpr int16_t FieldPropertyAssign = 9;
constexpr int16_t FieldPropertyCanAssign = 10;

// The operations a table entry takes.
constexpr uint8_t TakesRead = 1;
constexpr uint8_t TakesAssign = 2;
constexpr uint8_t TakesCanAssign = 4;
constexpr uint8_t TakesTypeQuestions = 8; // 4, 5 and 6

// Properties of the fields.
constexpr int32_t PropertyIconId = 250;
constexpr int32_t PropertyDataName = 443;
constexpr int32_t PropertyCalculation = 444;
constexpr int32_t PropertyActiveWhileEntering = 456;
constexpr int32_t PropertyActiveWhenNotEntering = 457;
constexpr int32_t PropertyNeedsCurrentRecord = 458;
constexpr int32_t PropertyNoPressFeedback = 459;
constexpr int32_t PropertyButtonKind = 460;
constexpr int32_t PropertyHideWhenDisabled = 461;
constexpr int32_t PropertyStretchToFit = 462;
constexpr int32_t PropertyJustification = 468;
constexpr int32_t PropertyValue = 500;

// The named constants of the button kinds (0 to 19) and of the
// justifications.
constexpr int32_t FirstButtonKindConstant = 140;
constexpr int32_t LastButtonKindConstant = 159;
constexpr int32_t FirstJustificationConstant = 170;
constexpr int32_t LastJustificationConstant = 179;
// The default justification constant's number, which a field takes as left.
constexpr int32_t DefaultJustificationNumber = 3;

// The compile kinds of the calculation properties.
constexpr int16_t PropertyTextParameterKind = 0;
constexpr int16_t PropertyCalculationKind = 1;

// One request as a handler sees it.
class FieldPropertyCall {
public:
    FieldPropertyCall(VisualObject& field, NotationItem* item, int32_t property, int16_t operation,
                      NotationCallRecord& call, ValueCell& result)
        : m_field(field), m_item(item), m_property(property), m_operation(operation), m_call(call),
          m_result(result) {}

    int32_t Property() const { return m_property; }
    int16_t Operation() const { return m_operation; }
    ValueCell& Result() { return m_result; }

    // --- The assigned value, the first argument ---
    bool Argument(ValueCell& out);
    int32_t IntegerArgument();
    // Non-zero is true.
    bool BooleanArgument() { return IntegerArgument() != 0; }
    // The number of a named constant within first..last; false for an
    // argument that is no such constant.
    bool ConstantArgument(int32_t first, int32_t last, int32_t& number);
    // A name resolved in the class of the field's window; false when it
    // does not resolve.
    bool ReferenceArgument(VariableReference& out);
    // A text compiled in that class; false when it does not compile. An
    // empty text gives no bytes.
    bool CompiledArgument(int16_t kind, MemoryBlock& out);

    // --- Answers ---
    void AnswerInteger(int32_t value);
    // Operations 4 to 6 about a value of the type.
    void AnswerDataType(int32_t type, int32_t subtype, int32_t length);

private:
    // The class of the field's window as a scope.
    void ClassScope(ItemAddress& out) const;

    VisualObject& m_field;
    NotationItem* m_item;
    int32_t m_property;
    int16_t m_operation;
    NotationCallRecord& m_call;
    ValueCell& m_result;
};

// One property of a class's table.
template <class Field> struct FieldPropertyEntry {
    int32_t property;
    uint8_t operations;
    // Carries the request out; false: not handled.
    bool (*handle)(Field& field, FieldPropertyCall& call);
};

// The operation's bit in an entry (0 for an operation no entry takes).
uint8_t PropertyOperationBit(int16_t operation);

// Answers a request from the class's table.
template <class Field, std::size_t Count>
bool AccessFieldProperty(const FieldPropertyEntry<Field> (&table)[Count], Field& field, NotationItem* item,
                         int32_t property, int16_t operation, bool flag, NotationCallRecord* call,
                         ValueCell* result) {
    if (flag || call == nullptr || result == nullptr)
        return false;
    const uint8_t bit = PropertyOperationBit(operation);
    for (const FieldPropertyEntry<Field>& entry : table) {
        if (entry.property != property)
            continue;
        if ((entry.operations & bit) == 0)
            return false;
        FieldPropertyCall request(field, item, property, operation, *call, *result);
        return entry.handle(field, request);
    }
    return false;
}

// The tables of the button, picture and pop-up menu fields, reached
// through each class's AccessProperty.
class CheckBoxField;
class IconCheckBoxField;
class RadioButtonField;
class IconRadioButtonField;
class PushButtonField;
class IconPushButtonField;
class PictureField;
class PopupMenuField;

bool AccessCheckBoxProperty(CheckBoxField& field, NotationItem* item, int32_t property, int16_t operation,
                            bool flag, NotationCallRecord* call, ValueCell* result);
bool AccessIconCheckBoxProperty(IconCheckBoxField& field, NotationItem* item, int32_t property,
                                int16_t operation, bool flag, NotationCallRecord* call, ValueCell* result);
bool AccessRadioButtonProperty(RadioButtonField& field, NotationItem* item, int32_t property,
                               int16_t operation, bool flag, NotationCallRecord* call, ValueCell* result);
bool AccessIconRadioButtonProperty(IconRadioButtonField& field, NotationItem* item, int32_t property,
                                   int16_t operation, bool flag, NotationCallRecord* call, ValueCell* result);
bool AccessPushButtonProperty(PushButtonField& field, NotationItem* item, int32_t property, int16_t operation,
                              bool flag, NotationCallRecord* call, ValueCell* result);
bool AccessIconPushButtonProperty(IconPushButtonField& field, NotationItem* item, int32_t property,
                                  int16_t operation, bool flag, NotationCallRecord* call, ValueCell* result);
bool AccessPictureProperty(PictureField& field, NotationItem* item, int32_t property, int16_t operation,
                           bool flag, NotationCallRecord* call, ValueCell* result);
bool AccessPopupMenuProperty(PopupMenuField& field, NotationItem* item, int32_t property, int16_t operation,
                             bool flag, NotationCallRecord* call, ValueCell* result);
