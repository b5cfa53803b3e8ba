// Class items: a class of a library as notation reaches it. A ClassItem
// stands for a class of any type (its name, description, dates, flags,
// stored content, variables); the TypedClassItem it gives for code 150
// stands for the same class seen under its type (a file, window, report or
// search class) and answers the design properties of that type.
//
// Both keep the class by library and item number, so a renamed class keeps
// its items; a deleted class or a closed library makes them not live, and a
// request on an item that is not live gets the base answers.
#pragma once

#include <cstdint>

#include "notation/core/kinded_item.h"
#include "notation/core/property_rows.h"

class Library;

constexpr int32_t NotationClassItem = 11;
// Kinds of typed class items: window, report, search and file classes.
constexpr int32_t NotationWindowClassItem = 12;
constexpr int32_t NotationReportClassItem = 13;
constexpr int32_t NotationSearchClassItem = 14;
constexpr int32_t NotationTypedFileClassItem = 15;
// The root's code of the running method's class, and the child code of the
// typed item under a class item.
constexpr int16_t PropertyCallersClass = 63;
constexpr int16_t PropertyTypedClass = 150;

// A class by library and item number; its type is kept for the class groups
// but does not make two items of one class differ.
struct ClassItemState {
    int32_t m_classType;
    Library* m_library;
    int32_t m_class;
    bool operator==(const ClassItemState& other) const {
        return m_library == other.m_library && m_class == other.m_class;
    }
};

class ClassItem : public KindedItem<ClassItem, ClassItemState> {
public:
    explicit ClassItem(const ClassItemState& state);
    ClassItem(int32_t classType, Library* library, int32_t classNumber);
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
    NotationItem* MakeChild(const ItemAddress& caller, int16_t code) override;
    bool WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) override;

    int32_t ClassType() const { return m_classType; }
    Library* GetLibrary() const { return m_library; }
    int32_t ClassNumber() const { return m_class; }
    void SetClassNumber(int32_t number) { m_class = number; }
    void SetLibrary(Library* library) { m_library = library; }
    bool IsLive() const;
    // The first item of the chain with a class group code 108 to 113 (not
    // owned); else, when live, a new library and class group chain (owned).
    NotationItem* FindContainer(const ItemAddress& caller, bool& owned);

private:
    static const PropertyRows<ClassItem>& Rows();
    PropertyAnswer CopyClassFrom(PropertyCall& call);
    PropertyAnswer AnswerItemFlag(PropertyCall& call);
};

struct TypedClassItemState {
    int32_t m_type;
    Library* m_library;
    int32_t m_class;
    bool operator==(const TypedClassItemState& other) const {
        return m_library == other.m_library && m_class == other.m_class;
    }
};

class TypedClassItem : public KindedItem<TypedClassItem, TypedClassItemState> {
public:
    explicit TypedClassItem(const TypedClassItemState& state);
    TypedClassItem(int32_t type, Library* library, int32_t classNumber);
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
    // The children and groups the upper subsystems' kinds registered for a
    // class seen by its type (a window class's strip 800 and menus 111).
    NotationItem* MakeChild(const ItemAddress& caller, int16_t code) override;

    int32_t Type() const { return m_type; }
    Library* GetLibrary() const { return m_library; }
    int32_t ClassNumber() const { return m_class; }
    bool IsLive() const;
};

// A new class item; without a parent the class group of its type under a
// new library item.
NotationItem* MakeClassItem(const ItemAddress& caller, Library* library, int32_t classNumber,
                            int32_t classType, NotationItem* parent, int16_t code);
// The class group of a class type under a new library item.
NotationItem* ClassGroupItemFor(const ItemAddress& caller, Library* library, int32_t classType);
// A new typed class item (code 0 becomes 150); without a parent a new class
// item.
NotationItem* MakeTypedClassItem(const ItemAddress& caller, Library* library, int32_t classNumber,
                                 int32_t type, NotationItem* parent, int16_t code);

// The item that holds a group of variables of the address: the library item
// for library variables (125), the class item for class variables (126) and
// the file class's class item for its fields; null for other groups (hash
// variables and constants belong to the root, method variables to the
// method item). The values or definitions group's code goes on top.
NotationItem* MakeVariableGroupOwner(const ItemAddress& address, int32_t group);

// Registers the caller's class (member 63 of the root) and the class items
// as owners of variables.
void RegisterClassItems();
