// The class member item: one object of a designed class as notation
// reaches it, a member of the class's objects group 151 (152 for background
// objects): a field or background object of a window class (kind 16), an
// object of a report class (kind 17), or a line of a search class (kind 18).
//
// The item keeps the identity of its object only: the class, the object's
// index and its ident. A line of a search class is its own ident: the line
// number. Requests other than the item's own are answered by the search
// line's handler (LineItemReader::InvokeLineProperty) on a reader opened on
// the class for each request; a line beyond the class's lines answers
// nothing and is never made by a request.
//
// A window or report class object is found again by its field ident, so
// that the item follows its object when other objects are inserted, moved
// or deleted; it answers nothing once its object is gone. Its properties
// are the class-object properties, answered through ClassObjectAccess
// (notation/items/class_object_access.h) on the class's object rows.
#pragma once

#include <cstdint>

#include "notation/core/kinded_item.h"
#include "notation/core/property_rows.h"

class Library;

// Kinds by class type.
constexpr int32_t NotationWindowObjectItem = 16;
constexpr int32_t NotationReportObjectItem = 17;
constexpr int32_t NotationSearchLineItem = 18;
// Class types of members.
constexpr int32_t MemberOfWindowClass = 2;
constexpr int32_t MemberOfReportClass = 3;
constexpr int32_t MemberOfSearchClass = 4;
// Indexes from this one up are background objects.
constexpr int16_t FirstBackgroundIndex = 0x4000;
// The objects group of background objects.
constexpr int16_t ClassGroupBackgroundObjects = 152;

// A member by library, class and ident (its index may change when the
// class's objects are reordered).
struct ClassMemberItemState {
    int32_t m_type;
    Library* m_library;
    int32_t m_class;
    int16_t m_index;
    int32_t m_ident = 0;
    // Set on a member reached by an order number below 1000.
    bool m_orderNumber = false;
    bool operator==(const ClassMemberItemState& other) const {
        return m_library == other.m_library && m_class == other.m_class && m_ident == other.m_ident;
    }
};

class ClassMemberItem : public KindedItem<ClassMemberItem, ClassMemberItemState> {
public:
    explicit ClassMemberItem(const ClassMemberItemState& state);
    ClassMemberItem(Library* library, int32_t classItem, int32_t type, int16_t index, NotationItem* parent,
                    int16_t code);

    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
    NotationItem* MakeChild(const ItemAddress& caller, int16_t code) override;
    bool WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) override;

    // The object's index now: a window or report class object is sought
    // again by its ident when the stored index holds another one (0 when
    // it is gone); search lines and items that are not live keep the
    // stored index.
    int16_t CurrentIndex();
    int16_t StoredIndex() const { return m_index; }
    Library* GetLibrary() const { return m_library; }
    int32_t ClassItem() const { return m_class; }
    int32_t Type() const { return m_type; }
    int32_t Ident() const { return m_ident; }
    bool IsBackground() const { return m_type == MemberOfWindowClass && m_index >= FirstBackgroundIndex; }
    bool IsLive() const;
    bool IsObjectOfClass() const { return m_type == MemberOfWindowClass || m_type == MemberOfReportClass; }
    // Set on a member reached by an order number below 1000: its path text
    // shows that number.
    void SetReachedByOrderNumber(bool on) { m_orderNumber = on; }

private:
    static const PropertyRows<ClassMemberItem>& Rows();
    int16_t AnswerSearchLine(int16_t p, int16_t c, int16_t d, NotationCallRecord& record, ValueCell& result);
};

// A new member item; without a parent it hangs from the class's objects
// group (151, or 152 for a background object), or, for an object that lies
// inside a repeating-row field of a window class, from the container group
// of that field's own member item that holds it.
NotationItem* MakeClassMemberItem(const ItemAddress& caller, Library* library, int32_t classItem,
                                  int32_t type, int16_t index, bool background, NotationItem* parent,
                                  int16_t code);

// Installs what the search lines' copy (property 9) needs of notation: the
// search line that an object value names.
void InstallSearchLineOfObject();
