/*
 * Manages references that name a variable either directly, by address, group and field, or through
 * a chain of notation items held as owner object. Most operations first ask whether that object is
 * live, let ResolveOwner turn it into plain parts, and otherwise use the stored parts. Attaching,
 * sharing, cloning and deleting the object go through AttachOwnerObject, OwnOwnerObject and
 * DropOwnerObject, which depend on the pointer, serial and owned flag agreeing. Token bytes and
 * text enter through DecodeToken and ParseText, which keep a chain only when it does not reduce to
 * a plain variable.
 */
#include "data/context/variable_reference.h"

#include <utility>

#include "core/memory/byte_order.h"
#include "core/memory/fatal_error.h"
#include "core/memory/live_objects.h"
#include "data/context/library_access.h"
#include "data/context/method_access.h"
#include "data/context/owner_object_access.h"

void ItemAddress::SetFromLibraryItem(Library* library, int32_t item) {
    m_library = library;
    m_word1 = 0;
    // The bias keeps word 2 nonzero for item 0, so that GetLibraryItem can read 0 as no item. Item
    // 5 is stored as 0x40000005.
    m_word2 = static_cast<uint32_t>(item) + LibraryItemBias;
}

// ---------------------------------------------------------------------------
// Construction and ownership

VariableReference& VariableReference::Reset() {
    // An owned object is forgotten here without being deleted, so a reference that may own one
    // needs Clear instead. The flag and serial left behind do no harm, because liveness is tested
    // on the pointer first.
    m_library = nullptr;
    m_word1 = 0;
    m_word2 = 0;
    Init();
    return *this;
}

// Only the pointer is reset. Group, field and address stay, which Resolve, SetGroup and
// SetFieldNumber rely on: they resolve into these members first and drop the object afterwards.
void VariableReference::DropOwnerObject() {
    if (m_owned && HasLiveOwnerObject())
        OwnerObjects().destroy(m_ownerObject);
    m_ownerObject = nullptr;
}

void VariableReference::Clear() {
    // The object must go before Init, which nulls the pointer and would leave an owned object with
    // nobody to delete it.
    DropOwnerObject();
    Init();
}

void VariableReference::ClearIfSet() {
    if (m_ownerObject != nullptr)
        Clear();
}

void VariableReference::Assign(const VariableReference& other) {
    if (&other == this)
        return;
    // Null also when the other's object is dead, so a dead pointer is never passed on and the last
    // branch below leaves this reference without an object.
    NotationItem* otherObject = other.GetOwnerObject();
    SetAddress(other);
    m_group = other.m_group;
    m_field = other.m_field;
    m_dataFile = other.m_dataFile;
    // The other may share the very object this reference owns: deleting it
    // would take it from both, so this reference keeps it.
    if (otherObject != nullptr && otherObject == m_ownerObject && m_owned)
        return;
    DropOwnerObject();
    if (otherObject != nullptr) {
        // The copy argument is the other's owned flag. An owned object is cloned, since its owner
        // may delete it at any time; a shared one is shared again, and this reference then does
        // not delete it.
        AttachOwnerObject(other, otherObject, false, other.m_owned);
    } else {
        m_ownerObject = nullptr;
        m_owned = false;
    }
}

VariableReference& VariableReference::CopyFrom(const VariableReference& source) {
    if (&source == this)
        return *this;
    if (source.HasLiveOwnerObject()) {
        Assign(source);
        return *this;
    }
    DropOwnerObject();
    SetAddress(source);
    m_group = source.m_group;
    m_field = source.m_field;
    m_dataFile = source.m_dataFile;
    return *this;
}

void VariableReference::AttachOwnerObject(const ItemAddress& source, NotationItem* object, bool owned,
                                          bool copy) {
    // The source may be this reference itself, as in DecodeToken and ParseText; the address copy
    // then changes nothing.
    SetAddress(source);
    // Attaching the object this reference already owns must not leave it
    // without an owner.
    NotationItem* ownedBefore = m_ownerObject == object && m_owned ? GetOwnerObject() : nullptr;
    if (m_ownerObject != object)
        DropOwnerObject();
    if (object != nullptr && !owned && copy) {
        // The clone is made before the object owned until now is destroyed, because both can be
        // the same object and the clone is read from it.
        object = OwnerObjects().clone(object);
        if (object == nullptr)
            FatalOutOfMemory();
        OwnerObjects().destroy(ownedBefore);
        owned = true;
    } else if (ownedBefore != nullptr) {
        // The caller passed the object as not owned, but this reference already owned it. Taking
        // the flag as given would leave the object with no one to delete it.
        owned = true;
    }
    m_ownerObject = object;
    m_owned = owned;
    // Pointer and serial must change together, since OwnerObjectIsLive checks one against the
    // other. Without an object the serial is 0, which counts as not live.
    m_ownerSerial = object != nullptr ? OwnerObjects().id(object) : 0;
}

void VariableReference::OwnOwnerObject() {
    if (m_owned || !HasLiveOwnerObject())
        return;
    NotationItem* copy = OwnerObjects().clone(m_ownerObject);
    if (copy == nullptr)
        FatalOutOfMemory();
    // The earlier object is not destroyed: it was only shared and belongs to another holder.
    m_ownerObject = copy;
    m_ownerSerial = OwnerObjects().id(copy);
    m_owned = true;
}

bool VariableReference::OwnerObjectIsLive() const {
    // The pointer is compared but not followed. A freed object's address may be used again, so the
    // pointer alone proves nothing; the registry must still give this same address for the serial.
    return m_ownerSerial != 0 && FindLiveObject(m_ownerSerial, LiveObjectKind::OwnerObject) == m_ownerObject;
}

NotationItem* VariableReference::GetOwnerObject() const {
    return HasLiveOwnerObject() ? m_ownerObject : nullptr;
}

NotationItem* VariableReference::GetOrMakeOwnerObject(bool& mustDelete) const {
    mustDelete = false;
    if (NotationItem* object = GetOwnerObject(); object != nullptr)
        return object;
    // The new item is not attached, so this reference stays as it was and the caller alone answers
    // for the item. A dead owner object also leads here, with the stored group and field used.
    NotationItem* made = OwnerObjects().makeForReference(*this, m_group, m_field);
    if (made == nullptr)
        FatalOutOfMemory();
    mustDelete = true;
    return made;
}

void VariableReference::GetLibraryItem(Library*& library, int32_t& item) const {
    if (m_word2 == 0) {
        library = nullptr;
        item = 0;
        return;
    }
    library = m_library;
    item = static_cast<int32_t>(m_word2 - LibraryItemBias);
}

// ---------------------------------------------------------------------------
// Resolved parts

bool VariableReference::ResolveOwner(bool mode1, bool mode2, ItemAddress& address, int32_t& group,
                                     int16_t& field) const {
    // The object is passed on unchecked, so callers test HasLiveOwnerObject first. The output
    // parts may be this reference's own members.
    return OwnerObjects().asReference(m_ownerObject, mode1, mode2, address, group, field);
}

// Resolving writes address, group and field into this reference but keeps the object, so the next
// call resolves again. Callers that must not change the reference use GetResolvedParts.
int32_t VariableReference::GetGroup() {
    if (HasLiveOwnerObject() && !ResolveOwner(false, false, *this, m_group, m_field))
        return 0;
    return m_group;
}

int16_t VariableReference::GetFieldNumber() {
    if (HasLiveOwnerObject() && !ResolveOwner(false, false, *this, m_group, m_field))
        return 0;
    return m_field;
}

bool VariableReference::GetResolvedParts(ItemAddress& address, int32_t& group, int16_t& field,
                                         OpenDataFile*& link) const {
    link = m_dataFile;
    address.SetAddress(*this);
    if (HasLiveOwnerObject())
        return ResolveOwner(false, false, address, group, field);
    group = m_group;
    field = m_field;
    return true;
}

bool VariableReference::CopyResolved(VariableReference& target, bool mode1, bool mode2) const {
    if (!HasLiveOwnerObject()) {
        target.Assign(*this);
        return true;
    }
    // The results go into locals, and the link is read before the target is touched, because the
    // target may be this reference.
    ItemAddress address = *this;
    int32_t group = 0;
    int16_t field = 0;
    bool resolved = ResolveOwner(mode1, mode2, address, group, field);
    OpenDataFile* link = m_dataFile;
    // The target may be this reference: its chain goes only now.
    target.DropOwnerObject();
    target.SetAddress(address);
    target.m_group = resolved ? group : 0;
    target.m_field = resolved ? field : 0;
    target.m_dataFile = resolved ? link : nullptr;
    return resolved;
}

bool VariableReference::Resolve(bool mode1, bool mode2, bool tryEnclosing) {
    if (!HasLiveOwnerObject())
        return true;
    // When this fails the object is kept, so the reference still names its path.
    if (ResolveOwner(mode1, mode2, *this, m_group, m_field)) {
        DropOwnerObject();
        return true;
    }
    if (!tryEnclosing)
        return false;
    NotationItem* whole = nullptr;
    bool resolved = false;
    if (OwnerObjects().resolveChain(m_ownerObject, *this, whole) && whole != nullptr)
        resolved = OwnerObjects().asReference(whole, mode1, mode2, *this, m_group, m_field);
    // The whole chain was made for this call and is given back whether or not it resolved. The
    // reference's own chain is dropped only after success.
    OwnerObjects().destroy(whole);
    if (resolved)
        DropOwnerObject();
    return resolved;
}

void VariableReference::SetGroup(int32_t group) {
    if (HasLiveOwnerObject())
        ResolveOwner(true, false, *this, m_group, m_field);
    // The object goes after resolving, so that the field and address it stood for remain beside
    // the new group. Left in place, it would override the group at the next GetGroup.
    DropOwnerObject();
    m_group = group;
}

void VariableReference::SetFieldNumber(int16_t field) {
    if (HasLiveOwnerObject())
        ResolveOwner(true, false, *this, m_group, m_field);
    DropOwnerObject();
    m_field = field;
}

bool VariableReference::IsHashVariable() {
    if (HasLiveOwnerObject() && !ResolveOwner(true, false, *this, m_group, m_field))
        return false;
    return IsHashGroup(m_group);
}

bool VariableReference::IsUnsetThroughOwner() const {
    // IsUnset comes here when an object pointer is set. If that object is dead, the stored group
    // decides.
    if (HasLiveOwnerObject())
        return OwnerObjects().isChainEnd(m_ownerObject);
    return m_group == 0;
}

bool VariableReference::OwnerIsOpenLibrary() const {
    return LibraryAccess().isOpenLibrary(m_library);
}

// ---------------------------------------------------------------------------
// Comparison

bool VariableReference::Equals(const VariableReference& other, bool strict) const {
    const VariableReference* self = this;
    const VariableReference* that = &other;
    // An owner object is looked at on the other side only.
    if (self->m_ownerObject != nullptr && that->m_ownerObject == nullptr) {
        // After the swap, self holds an object only if both sides do. The mixed case therefore
        // always has the plain reference as self and needs one resolving step below.
        std::swap(self, that);
        strict = false;
    }
    if (self->m_ownerObject != nullptr) {
        if (!self->HasLiveOwnerObject() || !that->HasLiveOwnerObject())
            return false;
        return OwnerObjects().equals(self->m_ownerObject, self, that->m_ownerObject);
    }
    // What the other names: resolved through its owner object when it has
    // one.
    ItemAddress address = *that;
    int32_t group = that->m_group;
    int16_t field = that->m_field;
    if (that->m_ownerObject != nullptr) {
        if (!that->HasLiveOwnerObject())
            return false;
        if (!that->ResolveOwner(true, true, address, group, field))
            return that->IsUnset() && self->m_group == 0;
    }
    if (field != self->m_field)
        return group == 0 && self->m_group == 0;
    // The fields are equal from here on; what else must agree depends on the group. Locals need
    // the same execution context in word 1, class variables the same class in word 2, library
    // variables only the same library, and file classes the same data file link.
    if (group == self->m_group) {
        if (group == 0 || group == GroupHashVariables || group == GroupConstants)
            return true;
        if (group >= 1 && group <= GroupLastFileClass)
            return self->m_library == address.m_library && self->m_dataFile == that->m_dataFile;
        if (self->m_library != address.m_library)
            return false;
        switch (group) {
        case GroupMethodLocals:
            return self->m_word1 == address.m_word1;
        case GroupClassVariables:
            return self->m_word2 == address.m_word2;
        case GroupLibraryVariables:
            return true;
        default:
            return self->m_dataFile == that->m_dataFile;
        }
    }
    // The groups differ here, so only two \"#\" groups can still match: field 3 read through 101
    // and through 104 is the same variable unless strict.
    return !strict && IsHashGroup(group) && IsHashGroup(self->m_group);
}

bool VariableReference::SameGroupInstance(const VariableReference& other, int32_t group) const {
    // The \"#\" variables do not depend on an owner, so the addresses are not looked at. The other
    // groups are judged by the stored address words, without resolving an owner object.
    if (IsHashGroup(group))
        return true;
    if (m_library != other.m_library)
        return false;
    if (group == GroupClassVariables)
        return m_word2 == other.m_word2;
    if (group == GroupMethodLocals)
        return m_word1 == other.m_word1;
    return true;
}

bool GroupCodesMatch(const VariableReference& reference, int32_t group, const ItemAddress& address,
                     int32_t addressGroup) {
    if (IsHashGroup(group) && IsHashGroup(addressGroup))
        return true;
    if (group == addressGroup && reference.m_library == address.m_library) {
        if (group == GroupMethodLocals)
            return reference.m_word1 == address.m_word1;
        if (group == GroupClassVariables)
            return reference.m_word2 == address.m_word2;
        return true;
    }
    // Reached with different libraries too: two unset groups match whatever their owners.
    return group == 0 && addressGroup == 0;
}

// ---------------------------------------------------------------------------
// Token form

bool VariableReference::EncodeToken(int32_t room, uint8_t* out, int32_t& length) const {
    length = 0;
    int32_t group = m_group;
    int16_t field = m_field;
    if (HasLiveOwnerObject()) {
        ItemAddress address = *this;
        // A path that resolves is written as the plain variable it stands for; only one that does
        // not resolve is written as a notation path. Resolving into locals leaves this reference
        // unchanged.
        if (!ResolveOwner(true, true, address, group, field))
            return OwnerObjects().writeTokens(m_ownerObject, *this, room, out, length);
    }
    // Negative numbers take the long form too, so that they read back as
    // they were written.
    if (group > GroupMethodLocals || group < 0 || field > 255 || field < 0) {
        if (room < LongReferenceLength)
            return false;
        // Either number can force this form: group 5, field 256 becomes 7F 00 00 00 05 01 00,
        // because the field does not fit one byte.
        out[0] = TokenLongReference;
        WriteBigEndian32(group, out + 1);
        WriteBigEndian16(field, out + 5);
        length = LongReferenceLength;
        return true;
    }
    if (room < ShortReferenceLength)
        return false;
    // Group is 0 to 127 here, so its seven bits never touch the marker bit: group 100, field 12
    // becomes E4 0C.
    out[0] = static_cast<uint8_t>(group | TokenShortReference);
    out[1] = static_cast<uint8_t>(field);
    length = ShortReferenceLength;
    return true;
}

bool VariableReference::DecodeToken(const ItemAddress& scope, const uint8_t* bytes, int32_t position,
                                    int32_t& end) {
    // A token that would start at the end of the bytes is one cut off
    // before its first byte: nothing past the end is read.
    if (position >= end) {
        Clear();
        m_group = TruncatedTokenGroup;
        m_field = TruncatedTokenField;
        return false;
    }
    uint8_t first = bytes[position];
    if (IsPlainReferenceToken(first)) {
        int32_t size = first == TokenLongReference ? LongReferenceLength : ShortReferenceLength;
        Clear();
        // With end 11, a two-byte token at position 9 just fits, while one at position 10 is cut
        // off. The end is left unchanged in that case.
        if (position + size > end) {
            m_group = TruncatedTokenGroup;
            m_field = TruncatedTokenField;
            return false;
        }
        SetAddress(scope);
        if (first == TokenLongReference) {
            m_group = static_cast<int32_t>(ReadBigEndian32(bytes + position + 1));
            m_field = static_cast<int16_t>(ReadBigEndian16(bytes + position + 5));
        } else {
            m_group = first & 0x7F;
            m_field = bytes[position + 1];
        }
        end = position + size;
        return true;
    }
    // Bytes below 0x7E start no reference. The reference and the end are still untouched here.
    if (first != TokenNotationReference)
        return false;
    SetAddress(scope);
    DropOwnerObject();
    NotationItem* chain = nullptr;
    if (!OwnerObjects().buildFromTokens(chain, scope, bytes, position, end) || chain == nullptr) {
        // A chain may have been partly built before the failure, so it is given back. The
        // reference is left unset, with the address of the scope.
        OwnerObjects().destroy(chain);
        Init();
        return false;
    }
    m_dataFile = nullptr;
    if (OwnerObjects().asReference(chain, false, true, *this, m_group, m_field)) {
        // A chain that stands for a plain variable is not kept.
        OwnerObjects().destroy(chain);
        m_ownerObject = nullptr;
    } else {
        m_group = 0;
        m_field = 0;
        // The chain was built here, so it is handed over as owned and needs no clone.
        AttachOwnerObject(*this, chain, true, false);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Text

int16_t VariableReference::ParseText(const ItemAddress& scope, const uint8_t* text, int32_t length,
                                     int32_t& errorStart, int32_t& errorEnd, bool pathOnly, int32_t option) {
    SetAddress(scope);
    DropOwnerObject();
    bool shortText = length < PlainNameLimit;
    // A text of 254 characters is still tried as a plain name; one of 255 goes straight to the
    // path parser, as does any text when pathOnly is set.
    if (!pathOnly && shortText && MethodAccess().resolveName(scope, text, length, *this, option))
        return 0;
    NotationItem* chain = nullptr;
    // False only for a long text without pathOnly, the one case in which the name lookup above was
    // passed over because of length.
    bool namesTried = pathOnly || shortText;
    int16_t error = OwnerObjects().parsePath(*this, text, length, namesTried, chain, errorStart, errorEnd);
    if (error != 0) {
        m_ownerObject = nullptr;
        m_group = 0;
        m_field = 0;
        m_dataFile = nullptr;
        return error;
    }
    if (OwnerObjects().asReference(chain, false, true, *this, m_group, m_field)) {
        m_dataFile = nullptr;
        OwnerObjects().destroy(chain);
        m_ownerObject = nullptr;
    } else {
        AttachOwnerObject(*this, chain, true, false);
    }
    return 0;
}

bool VariableReference::ResolveAsField(const VariableReference& source, const CountedString& text,
                                       int32_t option1, int32_t option2, int32_t option3) {
    if (IsUnset()) {
        // A reference can be unset through a live object at its chain's end, so the object must go
        // before the source's address takes over.
        DropOwnerObject();
        SetAddress(source);
        m_group = 0;
        m_field = 0;
        m_dataFile = nullptr;
    }
    if (!HasLiveOwnerObject()) {
        NotationItem* made = OwnerObjects().makeForReference(*this, m_group, m_field);
        if (made == nullptr)
            FatalOutOfMemory();
        // The member lookup needs an object to work on, so a plain reference is first turned into
        // an owned item for its group and field.
        AttachOwnerObject(*this, made, true, false);
    }
    if (OwnerObjects().resolveMember(m_ownerObject, *this, text, option1, option2, option3)) {
        // The lookup is given the object pointer itself, so the serial is taken again to keep the
        // two in step; otherwise a changed object would count as dead.
        m_ownerSerial = OwnerObjects().id(m_ownerObject);
        return true;
    }
    // A failed lookup also costs the reference the chain it held on entry. A caller that still
    // needs it must copy the reference first.
    DropOwnerObject();
    return false;
}

VariableReference* CopyReference(const VariableReference& reference) {
    auto* copy = new VariableReference;
    copy->Init();
    copy->Assign(reference);
    // Assign only shares an object that the source shares, and the copy must outlive that holder.
    // If Assign has already cloned it, this does nothing.
    copy->OwnOwnerObject();
    return copy;
}

void DeleteReference(VariableReference* reference) {
    if (reference == nullptr)
        return;
    // The class has no destructor that frees an owned object, so deleting without Clear would leak
    // it.
    reference->Clear();
    delete reference;
}
