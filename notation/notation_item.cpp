/*
 * Keeps chains of items in which each item links to its parent and frees it, so a chain is held,
 * and deleted, through its last item. WriteChainTokens turns a chain into a byte token, or into a
 * plain variable reference token when the last item stands for a variable.
 * BuildNotationChainFromTokens reads the element form back, asking each item for the next through
 * FindChild. Root making and path parsing go to installed functions, with a plain item or an error
 * as the answer while none is installed.
 */
#include "notation/notation_item.h"

#include "core/memory/byte_order.h"
#include "core/memory/fatal_error.h"
#include "data/context/variable_reference.h"

NotationStandIns& NotationStandInOperations() {
    static NotationStandIns standIns;
    return standIns;
}

// Items

NotationItem::NotationItem(int32_t kind, int16_t code)
    : m_entry(this, LiveObjectKind::OwnerObject), m_kind(kind), m_code(code) {}

// Frees the whole chain above, since each parent's destructor does the same. Going through
// Parent() instead of m_parent skips a parent that is already gone.
NotationItem::~NotationItem() { delete Parent(); }

// The pointer is used only if the stored id still finds that same live object, so a deleted parent
// reads as no parent.
NotationItem* NotationItem::Parent() const {
    if (m_parent == nullptr || m_parentId == 0 || FindLiveObject(m_parentId, LiveObjectKind::OwnerObject) != m_parent)
        return nullptr;
    return m_parent;
}

// Makes this item the one that frees the parent. Two children must not share one: deleting the
// first would leave the second without a parent.
void NotationItem::SetParent(NotationItem* parent) {
    m_parent = parent;
    m_parentId = parent != nullptr ? parent->Id() : 0;
}

void NotationItem::CopyFlagsTo(NotationItem& copy) const {
    copy.m_hidden = m_hidden;
    copy.m_textByProperty25 = m_textByProperty25;
}

// Copies this item alone, without its parent; CloneChain joins the copies. A type with fields of
// its own must override this, or its copy would be a plain NotationItem without them.
NotationItem* NotationItem::Clone() const {
    NotationItem* copy = new NotationItem(m_kind, m_code);
    if (copy != nullptr)
        CopyFlagsTo(*copy);
    return copy;
}

// Compares kind and code, then climbs both chains together, so chains of different length are
// unequal. The hidden and text flags do not count.
bool NotationItem::Equals(const VariableReference* caller, const NotationItem* other) const {
    if (other == nullptr || other->m_kind != m_kind || other->m_code != m_code)
        return false;
    const NotationItem* parent = Parent();
    const NotationItem* otherParent = other->Parent();
    if (parent == nullptr || otherParent == nullptr)
        return parent == otherParent;
    return parent->Equals(caller, otherParent);
}

bool NotationItem::GetAsReference(bool, bool, ItemAddress&, int32_t& group, int16_t& field) {
    group = 0;
    field = 0;
    return false;
}

namespace {

// Appends one element: header byte (kind, length form shifted by 3, flags),
// the length bytes of forms 5 and 6, then the data.
bool WriteNotationElement(int32_t room, uint8_t* buffer, int32_t& position, uint8_t kind, const uint8_t* data,
                          int32_t length, bool hidden, bool textByProperty25) {
    if (length < 0 || length > NotationElementLimit)
        return false;
    // Lengths 0 to 4 fit in the header itself, up to 255 take one length byte and longer data
    // takes two. Data of 200 bytes gets form 5 and fills 202 bytes in all.
    int32_t form = length <= 4 ? length : (length <= 255 ? 5 : 6);
    int32_t lengthBytes = form == 5 ? 1 : (form == 6 ? 2 : 0);
    // The full size is checked before the first byte is written, so a false answer leaves buffer
    // and position unchanged.
    if (position + 1 + lengthBytes + length > room)
        return false;
    uint8_t header = static_cast<uint8_t>(kind | (form << 3));
    if (hidden)
        header |= NotationElementHidden;
    if (textByProperty25)
        header |= NotationElementTextByProperty25;
    buffer[position++] = header;
    if (form == 5)
        buffer[position++] = static_cast<uint8_t>(length);
    else if (form == 6) {
        WriteBigEndian16(length, buffer + position);
        position += 2;
    }
    for (int32_t i = 0; i < length; ++i)
        buffer[position++] = data[i];
    return true;
}

// A number in 1, 2 or 4 big-endian bytes.
bool WriteNotationCodeElement(int32_t room, uint8_t* buffer, int32_t& position, uint8_t kind, uint32_t number,
                              bool hidden, bool textByProperty25) {
    uint8_t data[4];
    int32_t length = 4;
    // The shortest size is chosen: 72 becomes one byte, 835 the two bytes 3 and 67, and 70000
    // needs four.
    if (number <= 255) {
        data[0] = static_cast<uint8_t>(number);
        length = 1;
    } else if (number <= 65535) {
        WriteBigEndian16(static_cast<int32_t>(number), data);
        length = 2;
    } else {
        WriteBigEndian32(static_cast<int32_t>(number), data);
    }
    return WriteNotationElement(room, buffer, position, kind, data, length, hidden, textByProperty25);
}

// Gives the data as a place in bytes, not as a copy. On false the position may already be past the
// header, so reading cannot go on from it.
bool ReadNotationElement(const uint8_t* bytes, int32_t& position, int32_t end, uint8_t& kind, bool& hidden,
                         bool& textByProperty25, int32_t& dataPosition, int32_t& dataLength) {
    if (position >= end)
        return false;
    uint8_t header = bytes[position++];
    kind = header & 7;
    hidden = (header & NotationElementHidden) != 0;
    textByProperty25 = (header & NotationElementTextByProperty25) != 0;
    int32_t form = (header >> 3) & 7;
    if (form == 7)
        return false;
    dataLength = form;
    if (form == 5) {
        if (position + 1 > end)
            return false;
        dataLength = bytes[position++];
    } else if (form == 6) {
        if (position + 2 > end)
            return false;
        dataLength = ReadBigEndian16(bytes + position);
        position += 2;
    }
    if (position + dataLength > end)
        return false;
    dataPosition = position;
    position += dataLength;
    return true;
}

} // namespace

bool NotationItem::WriteToken(const ItemAddress&, int32_t room, uint8_t* buffer, int32_t& position) const {
    // An item without a code writes its text, which only the object model
    // can give.
    if (m_code == 0)
        return false;
    // The cast keeps a negative code within two bytes: -1 is written as 65535 and turns back into
    // -1 when read. Without it the sign would spread to four bytes, which
    // BuildNotationChainFromTokens refuses.
    return WriteNotationCodeElement(room, buffer, position, NotationElementCode, static_cast<uint16_t>(m_code),
                                    m_hidden, m_textByProperty25);
}

NotationItem* NotationItem::FindChild(const ItemAddress&, int16_t code) {
    NotationItem* child = new NotationItem(NotationPlainItem, code);
    if (child == nullptr)
        FatalOutOfMemory();
    child->SetParent(this);
    return child;
}

NotationItem* NotationItem::CloneChain() const {
    NotationItem* copy = Clone();
    if (copy == nullptr)
        return nullptr;
    NotationItem* tail = copy;
    for (const NotationItem* item = Parent(); item != nullptr; item = item->Parent()) {
        NotationItem* parent = item->Clone();
        if (parent == nullptr) {
            // Each parent copied so far is already linked, so deleting the first copy frees them
            // all.
            delete copy;
            return nullptr;
        }
        tail->SetParent(parent);
        tail = parent;
    }
    return copy;
}

bool NotationItem::WriteChainTokens(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& length,
                                    bool top) {
    if (top) {
        ItemAddress address = caller;
        int32_t group = 0;
        int16_t field = 0;
        if (GetAsReference(true, true, address, group, field)) {
            VariableReference plain;
            plain.m_library = address.m_library;
            plain.m_word1 = caller.m_word1;
            plain.m_word2 = caller.m_word2;
            plain.m_group = group;
            plain.m_field = field;
            return plain.EncodeToken(room, buffer, length);
        }
        if (room < 3)
            return false;
        buffer[0] = NotationTokenByte;
        buffer[1] = 0;
        buffer[2] = 0;
        length = 3;
    }
    // Parents write first, so the elements stand from the outermost to the last, the order in
    // which BuildNotationChainFromTokens adds them.
    if (NotationItem* parent = Parent(); parent != nullptr && !parent->WriteChainTokens(caller, room, buffer, length, false))
        return false;
    if (!WriteToken(caller, room, buffer, length))
        return false;
    // Byte 2 of the token counts the elements. It goes up only after an item's own element is
    // written, so a chain of two items leaves it at 2.
    ++buffer[2];
    return true;
}

// Variable reference items

VariableReferenceItem::VariableReferenceItem(const ItemAddress& address, int32_t group, int16_t field)
    : NotationItem(NotationVariableReferenceItem, 0), m_library(address.m_library), m_word1(address.m_word1),
      m_word2(address.m_word2), m_group(group), m_field(field) {}

NotationItem* VariableReferenceItem::Clone() const {
    ItemAddress address;
    address.m_library = m_library;
    address.m_word1 = m_word1;
    address.m_word2 = m_word2;
    VariableReferenceItem* copy = new VariableReferenceItem(address, m_group, m_field);
    if (copy != nullptr)
        CopyFlagsTo(*copy);
    return copy;
}

// The kind is checked before the cast; the base comparison then adds the code and the parents.
bool VariableReferenceItem::Equals(const VariableReference* caller, const NotationItem* other) const {
    if (other == nullptr || other->Kind() != Kind())
        return false;
    const auto* item = static_cast<const VariableReferenceItem*>(other);
    return item->m_library == m_library && item->m_word1 == m_word1 && item->m_word2 == m_word2 &&
           item->m_group == m_group && item->m_field == m_field && NotationItem::Equals(caller, other);
}

bool VariableReferenceItem::GetAsReference(bool, bool, ItemAddress& address, int32_t& group, int16_t& field) {
    address.m_library = m_library;
    address.m_word1 = m_word1;
    address.m_word2 = m_word2;
    group = m_group;
    field = m_field;
    return true;
}

// Chains

bool IsChainEnd(const NotationItem* item) {
    for (; item != nullptr; item = item->Parent())
        if (item->Kind() != NotationPlainItem)
            return false;
    return true;
}

// The reference gives only the library and the two words; group and field come from the arguments.
NotationItem* MakeNotationItemForReference(const VariableReference& reference, int32_t group, int16_t field) {
    return new VariableReferenceItem(reference, group, field);
}

// On entry end is the limit of the bytes; after reading it is the position behind the last element
// read. A malformed element leaves it unchanged.
bool BuildNotationChainFromTokens(NotationItem*& chain, const ItemAddress& caller, const uint8_t* bytes,
                                  int32_t position, int32_t& end) {
    chain = nullptr;
    if (position + 3 > end || bytes[position] != NotationTokenByte)
        return false;
    int32_t count = bytes[position + 2];
    int32_t at = position + 3;
    for (int32_t n = 0; n < count && at < end; ++n) {
        uint8_t kind;
        bool hidden;
        bool textByProperty25;
        int32_t data;
        int32_t length;
        // Only codes of one or two bytes are taken. Deleting the chain's last item also frees the
        // items before it.
        if (!ReadNotationElement(bytes, at, end, kind, hidden, textByProperty25, data, length) ||
            kind != NotationElementCode || length < 1 || length > 2) {
            delete chain;
            chain = nullptr;
            return false;
        }
        int16_t code = static_cast<int16_t>(length == 1 ? bytes[data] : ReadBigEndian16(bytes + data));
        NotationItem* element;
        // The first code has no item to ask, so it makes the root; each later code is asked of the
        // item before it. With plain items, codes 72 and 5 give item 5 with parent 72, and chain
        // points to item 5.
        if (chain == nullptr) {
            NotationStandIns& standIns = NotationStandInOperations();
            element = standIns.makeRoot != nullptr ? standIns.makeRoot(code)
                                                   : new NotationItem(NotationPlainItem, code);
            if (element == nullptr)
                FatalOutOfMemory();
        } else {
            element = chain->FindChild(caller, code);
        }
        element->m_hidden = hidden;
        element->m_textByProperty25 = textByProperty25;
        chain = element;
    }
    end = at;
    // A token with a count of 0 makes no item and so answers false.
    return chain != nullptr;
}

int16_t ParseNotationPath(NotationItem*& chain, const VariableReference& reference, const uint8_t* text,
                          int32_t start, int32_t length, int32_t& consumed, int32_t& errorStart,
                          int32_t& errorEnd, bool namesTried, int32_t option) {
    chain = nullptr;
    consumed = 0;
    NotationStandIns& standIns = NotationStandInOperations();
    if (standIns.parsePath != nullptr)
        return standIns.parsePath(chain, reference, text, start, length, consumed, errorStart, errorEnd,
                                  namesTried, option);
    // While no parser is installed, the error range given runs from 0 to length, whatever start
    // is.
    errorStart = 0;
    errorEnd = length;
    return NotationErrorNoPath;
}

bool ResolveChainWithError(NotationItem*, const VariableReference&, NotationItem*& resolved) {
    resolved = nullptr;
    return false;
}

bool ResolveFieldNameStep(NotationItem*, VariableReference&, const CountedString&, int32_t, int32_t, int32_t) {
    return false;
}
