// References to variables and fields.
//
// Everything that names a value names it with a VariableReference: a field
// of a file class's record, a built-in "#" variable, a named constant, a
// variable of a library or of a class, a local variable of a running method,
// or an object reached through a notation path. The reference is an item
// address (the owner library and two words), a group code that says what
// kind of variable it names, a 1-based field number, the data file link it
// reads through (none: the class's default data file) and, for notation
// paths, an owner object: a chain of notation items that resolves to a plain
// variable when asked.
//
// Group codes (signed comparisons):
//   0                         unset
//   1-99, 256-0x3FFFEFFF      a file class of the owner library (item number)
//   100                       the "#" variables
//   101-117                   the same, read with 0 to 16 decimal places
//   124                       the same, floating
//   123                       named constants
//   125                       variables of the owner library
//   126                       class variables of the class in word 2
//   127                       locals of a running method; word 1 is the live
//                             object id of its execution context
//   above 0x40000000          class variables of item (code - 0x40000000)
//   0x3FFFF000-0x3FFFFFFE     file classes that methods define at run time
//   0x3FFFFFFF                the class index of a library file
//
// The owner object is used only while it is live: the pointer is set, the
// serial taken when it was attached is not 0, and the live-object registry
// still knows that serial as the same owner object. A dead owner object is
// never dereferenced nor deleted.
//
// Token form inside tokenised method text (no pointer is ever stored):
//
//   FIRST BYTE   LENGTH   CONTENT
//   0x80-0xFF    2        group = first byte & 0x7F; field = second byte
//   0x7F         7        bytes 1-4 group, bytes 5-6 field, big-endian
//   0x7E         varies   a notation path: 0x7E, 0, element count, elements
//
//   Example: group 127, field 200 is FF C8; group 128, field 3 is
//   7F 00 00 00 80 00 03.
//
// The owner library and the address words are not part of a token: a
// decoded reference takes them from the scope it is read in.
#pragma once

#include <cstdint>

#include "core/memory/allocation.h"
#include "data/data_errors.h"

class CountedString;
class Library;
class NotationItem;
class OpenDataFile;

// Group codes of references.
constexpr int32_t GroupUnset = 0;
constexpr int32_t GroupLastFileClass = 99;
constexpr int32_t GroupHashVariables = 100;
constexpr int32_t GroupHashFirstDecimals = 101; // 101 + n: n decimal places
constexpr int32_t GroupHashLastDecimals = 117;
constexpr int32_t GroupConstants = 123;
constexpr int32_t GroupHashFloating = 124;
constexpr int32_t GroupLibraryVariables = 125;
constexpr int32_t GroupClassVariables = 126;
constexpr int32_t GroupMethodLocals = 127;
constexpr int32_t GroupFirstLibraryFileClass = 256;
constexpr int32_t GroupFirstRuntimeFileClass = 0x3FFFF000;
constexpr int32_t GroupLastRuntimeFileClass = 0x3FFFFFFE;
constexpr int32_t GroupClassIndex = 0x3FFFFFFF;
constexpr int32_t GroupItemClassVariables = 0x40000000; // + item number

// Word 2 of a library item's address is its item number plus this.
constexpr uint32_t LibraryItemBias = 0x40000000;

// The first bytes of the three token forms.
constexpr uint8_t TokenShortReference = 0x80; // and above
constexpr uint8_t TokenLongReference = 0x7F;
constexpr uint8_t TokenNotationReference = 0x7E;
// Whether a token starting with the byte is a short or a long reference,
// which decodes to a group and field alone, whatever the scope.
constexpr bool IsPlainReferenceToken(uint8_t first) {
    return first >= TokenShortReference || first == TokenLongReference;
}
constexpr int32_t ShortReferenceLength = 2;
constexpr int32_t LongReferenceLength = 7;

// What a token that runs past its bytes decodes as.
constexpr int32_t TruncatedTokenGroup = 100;
constexpr int16_t TruncatedTokenField = 255;

// Texts this long or longer are not looked up as plain names.
constexpr int32_t PlainNameLimit = 255;

// Whether a group code is one of the "#" variable groups (100-117, 124).
inline bool IsHashGroup(int32_t group) {
    return (group >= GroupHashVariables && group <= GroupHashLastDecimals) || group == GroupHashFloating;
}

// The address of a library item, or of the owner of a set of variables.
struct ItemAddress {
    // A library, one of the data context's owner tokens, or null.
    Library* m_library = nullptr;
    uint32_t m_word1 = 0;
    uint32_t m_word2 = 0;

    // Word 1 = 0, word 2 = item number + 0x40000000.
    void SetFromLibraryItem(Library* library, int32_t item);
    // Copies the three words of the source; answers this address.
    ItemAddress& Copy(const ItemAddress& source) {
        m_library = source.m_library;
        m_word1 = source.m_word1;
        m_word2 = source.m_word2;
        return *this;
    }
    void SetAddress(const ItemAddress& other) { Copy(other); }
};

class VariableReference : public ItemAddress {
public:
    ZERVA_ALLOCATED_CLASS

    // Group 0, field 0, no data file link, no owner object; the address
    // words, the serial and the owned flag stay; frees nothing.
    void Init() {
        m_group = 0;
        m_field = 0;
        m_dataFile = nullptr;
        m_ownerObject = nullptr;
    }
    // The first state of every reference, also of each element of an array
    // of references: as Init, and the address words 0 too. The serial and
    // the owned flag stay; an owner object held is let go of, not deleted.
    // Answers the reference.
    VariableReference& Reset();
    // As Init, deleting a live owned owner object first.
    void Clear();
    // The last step of a reference, also of each element of an array of
    // references: clears only when an owner object pointer is held (the
    // case that needs it); otherwise no word changes.
    void ClearIfSet();
    // Copies address, group, field and link; a live owner object of the
    // other is attached too: cloned when the other owns it, shared when it
    // only shares it. A dead one is not copied.
    void Assign(const VariableReference& other);
    // The copy of a reference, as Assign; without a live owner object of
    // the source the copy holds none, and its serial and owned flag keep
    // what they held. A live owner object this reference owned before is
    // deleted first, so a reference copied into again loses nothing.
    // Answers the reference.
    VariableReference& CopyFrom(const VariableReference& source);

    // Takes the source's address words and attaches the object (a private
    // clone when not owned and copy is asked); the serial becomes the
    // object's id. The current live owned object goes unless it is the same.
    void AttachOwnerObject(const ItemAddress& source, NotationItem* object, bool owned, bool copy);
    // A live shared owner object is replaced by an owned clone.
    void OwnOwnerObject();
    bool HasLiveOwnerObject() const { return m_ownerObject != nullptr && OwnerObjectIsLive(); }
    // The owner object when live, else null.
    NotationItem* GetOwnerObject() const;
    // The live owner object (mustDelete false), else a new item for the
    // group and field that the caller deletes (mustDelete true).
    NotationItem* GetOrMakeOwnerObject(bool& mustDelete) const;
    // (owner library, word 2 - 0x40000000), or (null, 0) when word 2 is 0.
    void GetLibraryItem(Library*& library, int32_t& item) const;

    // The group and field after a live owner object has resolved them into
    // this reference; 0 when it cannot.
    int32_t GetGroup();
    int16_t GetFieldNumber();
    // Address, group, field and link as resolved; false when the owner
    // object cannot resolve. The link is always the reference's own.
    bool GetResolvedParts(ItemAddress& address, int32_t& group, int16_t& field, OpenDataFile*& link) const;
    // Makes target a plain reference to what this one resolves to; false
    // (target: the address with group 0) when it cannot resolve.
    bool CopyResolved(VariableReference& target, bool mode1, bool mode2) const;
    // Turns the reference into a plain one when the owner object resolves;
    // with tryEnclosing the chain is resolved as a whole as a last try.
    bool Resolve(bool mode1, bool mode2, bool tryEnclosing);
    // The owner object is given up (resolved first), then the part is set.
    void SetGroup(int32_t group);
    void SetFieldNumber(int16_t field);
    bool IsHashVariable();
    bool IsUnset() const { return m_ownerObject == nullptr ? m_group == 0 : IsUnsetThroughOwner(); }
    bool OwnerIsOpenLibrary() const;

    // Whether both name the same variable; "#" variables read with other
    // decimal places count as the same unless strict.
    bool Equals(const VariableReference& other, bool strict) const;
    // Whether the other names the same instance of the group.
    bool SameGroupInstance(const VariableReference& other, int32_t group) const;

    // Writes the token form; false (length 0) when room is too small.
    bool EncodeToken(int32_t room, uint8_t* out, int32_t& length) const;
    // Reads the token at position (end is the end of the bytes on entry and
    // the position after the token on return); false when there is none.
    bool DecodeToken(const ItemAddress& scope, const uint8_t* bytes, int32_t position, int32_t& end);
    // Reads a name or notation path; 0 or an error code with the range of
    // the text in error (806: characters left over).
    int16_t ParseText(const ItemAddress& scope, const uint8_t* text, int32_t length, int32_t& errorStart,
                      int32_t& errorEnd, bool pathOnly, int32_t option);
    // Resolves text as a field of what this reference names (the source's
    // address when it is unset).
    bool ResolveAsField(const VariableReference& source, const CountedString& text, int32_t option1,
                        int32_t option2, int32_t option3);

    int32_t m_group = 0;
    int16_t m_field = 0;
    // Null: the default data file of the class.
    OpenDataFile* m_dataFile = nullptr;
    NotationItem* m_ownerObject = nullptr;
    // The owner object's id when it was attached; 0 never names a live one.
    uint32_t m_ownerSerial = 0;
    // The reference deletes the owner object when it lets go of it.
    bool m_owned = false;

private:
    // The halves of HasLiveOwnerObject and IsUnset for a reference that
    // names an owner object.
    bool OwnerObjectIsLive() const;
    bool IsUnsetThroughOwner() const;
    void DropOwnerObject();
    bool ResolveOwner(bool mode1, bool mode2, ItemAddress& address, int32_t& group, int16_t& field) const;
};

// Whether a reference's group and an address's group name the same
// instance: any two hash groups; equal groups of equal owners (127 by word
// 1, 126 by word 2); otherwise only two unset groups.
bool GroupCodesMatch(const VariableReference& reference, int32_t group, const ItemAddress& address,
                     int32_t addressGroup);

// A reference set up for one step and cleared however the step ends (its
// owner object let go with it).
struct HeldReference {
    VariableReference reference;
    HeldReference() { reference.Init(); }
    ~HeldReference() { reference.Clear(); }
    HeldReference(const HeldReference&) = delete;
    HeldReference& operator=(const HeldReference&) = delete;
};

// A reference of its own on the heap (its owner object held by it), for
// lists of references that outlive the reference they were made from;
// DeleteReference clears and frees one (null is none).
VariableReference* CopyReference(const VariableReference& reference);
void DeleteReference(VariableReference* reference);
