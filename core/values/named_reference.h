// An entry of the tool windows and listings: a reference to a variable or
// library item paired with the name it is shown by.
//
// The reference itself belongs to the data context's reference code; the
// entry holds one of its own, made, copied and freed through the reference
// operations of value_containers.h. Until that code installs them an entry
// holds no reference, which reads as one that names nothing.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"

class NamedReference {
public:
    NamedReference() { Init(); }
    ~NamedReference();
    NamedReference(const NamedReference&) = delete;
    NamedReference& operator=(const NamedReference&) = delete;

    // Item kind 0, a reference that names nothing, an empty name, item
    // number 0.
    void Init();
    // Copies the item kind, the reference, the name and the item number;
    // the reference stays this entry's own.
    void Assign(const NamedReference& other);

    int16_t ItemKind() const { return m_itemKind; }
    void SetItemKind(int16_t kind) { m_itemKind = kind; }
    // The entry's own reference; null while no reference code is installed.
    void* Reference() const { return m_reference; }
    String255& Name() { return m_name; }
    const String255& Name() const { return m_name; }
    // The item's number, used when the entry is opened.
    int16_t ItemNumber() const { return m_itemNumber; }
    void SetItemNumber(int16_t number) { m_itemNumber = number; }

private:
    void FreeReference();

    int16_t m_itemKind = 0;
    void* m_reference = nullptr; // owned
    String255 m_name;
    int16_t m_itemNumber = 0;
};
