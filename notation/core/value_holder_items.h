// Items that carry data of their own instead of standing for an object.
//
// The path parser and the token reader make four of them for elements that
// cannot be settled when the path is read: a name not found yet, a number, a
// name built from bracketed calculations, an argument list. They are not
// resolvable, so resolution replaces each by what it designates. The fifth
// holds a plain value: the result of a call that gave no object, or a value
// assigned through a reference.
#pragma once

#include "core/values/value_cell.h"
#include "notation/core/notation_item.h"

// An item whose data is a character or stored value held in a full cell.
class HeldValueItem : public NotationItem {
public:
    ~HeldValueItem() override;
    bool Equals(const VariableReference* caller, const NotationItem* other) const override;
    FullValueCell& Held() { return m_value; }
    const FullValueCell& Held() const { return m_value; }
    // The held bytes as text.
    void HeldBytes(const uint8_t*& bytes, int32_t& length) const;

protected:
    HeldValueItem(int32_t kind, const PropertyTable& table, LiveObjectId* outId);
    // Copies the held value and the flags into a new item.
    NotationItem* Finish(HeldValueItem* copy) const;
    int16_t AnswerHeld(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                       ValueCell& result);
    bool WriteHeld(uint8_t element, int32_t room, uint8_t* buffer, int32_t& position);

    mutable FullValueCell m_value;
};

// A held item whose data is text: its copy is a new item of its kind holding
// the same bytes.
template <class Derived> class HeldTextItem : public HeldValueItem {
public:
    NotationItem* Clone() const override {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        HeldBytes(bytes, length);
        return Finish(new Derived(bytes, length));
    }

protected:
    using HeldValueItem::HeldValueItem;
};

// A name not found yet.
class PendingNameItem : public HeldTextItem<PendingNameItem> {
public:
    PendingNameItem(const uint8_t* text, int32_t length, LiveObjectId* outId = nullptr);
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
    bool IsResolvable(int32_t) const override { return false; }
    NotationItem* ResolveChild(const ItemAddress& caller, NotationItem*& resolvedParent, int16_t& error,
                               CountedString& name) override;
    bool WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) override;
};

// A number element: member number n of what comes before it.
class NumberItem : public NotationItem {
public:
    explicit NumberItem(int32_t number, LiveObjectId* outId = nullptr);
    int32_t Number() const { return m_number; }
    void SetNumber(int32_t number) { m_number = number; }
    NotationItem* Clone() const override;
    bool Equals(const VariableReference* caller, const NotationItem* other) const override;
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
    void GetValue(const ItemAddress& caller, ValueCell& result, bool& separatorWanted, bool& quoteCheckWanted,
                  uint8_t flag) override;
    bool IsResolvable(int32_t) const override { return false; }
    NotationItem* ResolveChild(const ItemAddress& caller, NotationItem*& resolvedParent, int16_t& error,
                               CountedString& name) override;
    bool WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) override;

private:
    int32_t m_number;
};

// A name built at run time: plain characters, and for each bracket byte 1,
// the quote text when the calculation was quoted, the stored calculation,
// then ']'.
class CalculatedNameItem : public HeldTextItem<CalculatedNameItem> {
public:
    CalculatedNameItem(const uint8_t* text, int32_t length, LiveObjectId* outId = nullptr);
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
    void GetValue(const ItemAddress& caller, ValueCell& result, bool& separatorWanted, bool& quoteCheckWanted,
                  uint8_t flag) override;
    bool IsResolvable(int32_t) const override { return false; }
    NotationItem* ResolveChild(const ItemAddress& caller, NotationItem*& resolvedParent, int16_t& error,
                               CountedString& name) override;
    bool WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) override;
    // The path text of the built name.
    void PathText(const ItemAddress& caller, ValueCell& result) const;
};

// An argument list: a compound parameter of item-list kind 9.
class CallArgumentsItem : public HeldTextItem<CallArgumentsItem> {
public:
    CallArgumentsItem(const uint8_t* list, int32_t length, LiveObjectId* outId = nullptr);
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
    void GetValue(const ItemAddress& caller, ValueCell& result, bool& separatorWanted, bool& quoteCheckWanted,
                  uint8_t flag) override;
    bool IsResolvable(int32_t) const override { return false; }
    NotationItem* ResolveChild(const ItemAddress& caller, NotationItem*& resolvedParent, int16_t& error,
                               CountedString& name) override;
    bool WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) override;
};

// A plain value.
class ValueItem : public HeldValueItem {
public:
    explicit ValueItem(ValueCell& value, LiveObjectId* outId = nullptr);
    NotationItem* Clone() const override;
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
};

// A new value item holding a copy of the value (out of memory is fatal).
NotationItem* MakeValueItem(ValueCell& value);
