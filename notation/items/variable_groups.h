// The groups of variables (hash, library, class and method variables and the
// fields of file classes) as notation reaches them, their definitions, and
// the items that stand for the definition of one variable.
#pragma once

#include <cstdint>

#include "data/context/variable_reference.h"
#include "notation/core/kinded_item.h"
#include "notation/core/property_rows.h"

class FullValueCell;
class RecordDefinition;
struct FieldType;
class ValueCell;

constexpr int32_t NotationFieldDefinitionItem = 29;
// Field numbers of a group of variables run from 1 to this.
constexpr int16_t VariableGroupFieldLimit = 400;
// Description texts of the add and remove members of definitions groups.
constexpr int32_t TextAddVariableDescription = 909;
constexpr int32_t TextRemoveVariableDescription = 906;

// Whether a group code names a file class (1-99, 256 up to the class
// variables of items).
bool IsFileClassGroup(int32_t group);

// The definitions of a group of variables. With forChange a private copy
// (owned set) for groups other than hash variables; otherwise the data
// context's cached definitions (not owned). Null when there are none.
void LoadVariableDefinitions(const ItemAddress& address, int32_t group, int32_t method, bool forChange,
                             RecordDefinition*& out, bool& owned);
// Stores changed definitions (with store) and drops the data context's
// cached definitions of the group.
void SaveVariableDefinitions(const ItemAddress& address, int32_t group, int32_t method, bool store,
                             RecordDefinition* definition);

// The members of a group of variables: values (variable items) or, with
// definitions, definition items.
int16_t AnswerVariableGroup(NotationItem* item, const ItemAddress& address, int32_t group, int32_t method,
                            bool definitions, int16_t groupProperty, int16_t member, int16_t code3,
                            NotationCallRecord& record, ValueCell& result);

// The definition of one variable of a group.
// A variable's definition by its owner's address, group and field (and the
// method, for method variables).
struct FieldDefinitionItemState {
    ItemAddress m_address;
    int32_t m_group;
    int16_t m_field;
    int32_t m_method;
    // Method variables are the same when they are of one method of one
    // class; others when their references are equal.
    bool operator==(const FieldDefinitionItemState& other) const;
};

class FieldDefinitionItem : public KindedItem<FieldDefinitionItem, FieldDefinitionItemState> {
public:
    explicit FieldDefinitionItem(const FieldDefinitionItemState& state);
    FieldDefinitionItem(const ItemAddress& address, int32_t group, int16_t field, int32_t method);
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
    bool WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) override;

    int32_t Group() const { return m_group; }
    int16_t Field() const { return m_field; }
    int32_t Method() const { return m_method; }

private:
    // Assignment of the item itself: another definition's description,
    // type and flags become this field's.
    bool CopyDefinition(NotationCallRecord& record);
    // The method, class or library that holds the definitions (18, 20,
    // 21), and the index on the field (595); false when none is made.
    bool AnswerOwner(int16_t property, ValueCell& result) const;
    bool AnswerIndex(ValueCell& result) const;

    // Reading a field property of the definition (null when it cannot be
    // loaded) and assigning one (false when the value is refused).
    using FieldRead = void (*)(FieldDefinitionItem& item, RecordDefinition* definition, const FieldType& type,
                               PropertyCall& call);
    using FieldWrite = bool (*)(FieldDefinitionItem& item, RecordDefinition& definition, FieldType& type,
                                FullValueCell& value, PropertyCall& call);
    static const PropertyRows<FieldDefinitionItem>& Rows();
    bool OwnerIsOpen() const;
    struct FieldAccess;
    // How a field property reads and writes the field; null for other
    // numbers.
    static const FieldAccess* FindFieldAccess(int16_t number);
    PropertyAnswer ReadField(PropertyCall& call);
    PropertyAnswer WriteField(PropertyCall& call);
    PropertyAnswer CanAssignField(PropertyCall& call);
    PropertyAnswer AnswerOwnerRow(PropertyCall& call);
    static void ReadTypeAttribute(FieldDefinitionItem& item, RecordDefinition* definition,
                                  const FieldType& type, PropertyCall& call);
    static void ReadFlagBit(FieldDefinitionItem& item, RecordDefinition* definition, const FieldType& type,
                            PropertyCall& call);
    static bool WriteFlagBit(FieldDefinitionItem& item, RecordDefinition& definition, FieldType& type,
                             FullValueCell& value, PropertyCall& call);
    static bool WriteInitialValue(FieldDefinitionItem& item, RecordDefinition& definition, FieldType& type,
                                  FullValueCell& value, PropertyCall& call);
};

NotationItem* MakeFieldDefinitionItem(const ItemAddress& address, int32_t group, int16_t field,
                                      int32_t method, NotationItem* parent, int16_t code);
// The definitions group item of a group (not hidden); an empty root item
// when none can be made.
NotationItem* MakeDefinitionGroupItem(const ItemAddress& address, int32_t group, int32_t method);

// Registers the groups of variables under the root: the hash variables'
// values and definitions (72, 73) and the values of the caller's library,
// class and method variables (106, 146, 491).
void RegisterVariableGroups();
