// The method item: one method row of a class as notation reaches it (a
// class method, or the method of a field of a window class, whose number is
// the field's index). Through it a running method reads a method's name and
// its whole text, renames it, copies another method onto it, replaces its
// code by compiling a text, and reaches its local variables.
//
// The item keeps only the identity of the method (library, class, method
// number); every request opens the class's method table and closes it
// before it answers. A request is answered only while the class is not 0,
// the library is open, the table opens and the number lies in 0 to 500; a
// class whose item flags have bit 0 set is protected and refuses changes.
#pragma once

#include <cstdint>

#include "notation/core/kinded_item.h"
#include "notation/core/property_rows.h"

class ItemHandle;
class Library;
class MethodItemTable;

constexpr int32_t NotationMethodItem = 19;
// The member of the root item that stands for the running method.
constexpr int16_t RootMemberRunningMethod = 61;
// Properties of a method.
constexpr int16_t PropertyMethodText = 490;
constexpr int16_t PropertyMethodVariables = 491;
constexpr int16_t PropertyMethodVariableDefinitions = 492;
// The longest text property 490 describes.
constexpr int32_t MethodTextLengthLimit = 10000000;

struct MethodItemState {
    Library* m_library;
    int32_t m_class;
    int16_t m_method;
    bool operator==(const MethodItemState&) const = default;
};

class MethodItem : public KindedItem<MethodItem, MethodItemState> {
public:
    explicit MethodItem(const MethodItemState& state);
    MethodItem(Library* library, int32_t classItem, int16_t methodNumber);

    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
    bool WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) override;

    Library* GetLibrary() const { return m_library; }
    int32_t ClassItem() const { return m_class; }
    int16_t MethodNumber() const { return m_method; }

private:
    struct OpenMethod;
    static const PropertyRows<OpenMethod>& Rows();
    int16_t CopyMethodFrom(NotationItem* item, NotationCallRecord& record, ValueCell& result);
    void ReadMethodText(ItemHandle& table, ValueCell& result);
    void ReplaceMethodText(MethodItemTable& open, NotationCallRecord& record, ValueCell& result);
};

// A new method item. Without a parent it hangs from its class's methods
// group (code 153) of a class item of the type the library reports.
NotationItem* MakeMethodItem(const ItemAddress& caller, Library* library, int32_t classItem,
                             int16_t methodNumber, NotationItem* parent, int16_t code);
// The root's member 61: the method item of the caller's running method
// (library, class and method number of the caller's execution context;
// zeros when the caller has none), under the root given.
NotationItem* MakeRunningMethodItem(const ItemAddress& caller, NotationItem* root);

// Registers the running method (member 61 of the root), the method items as
// owners of variables and what a method item names.
void RegisterMethodItems();
