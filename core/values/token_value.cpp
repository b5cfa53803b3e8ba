// Token values of ValueCell; their stored form is in token_value.h.
#include "core/values/token_value.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/host/system_sources.h"
#include "core/memory/fatal_error.h"
#include "core/rows/row_services.h"
#include "core/values/date_format.h"
#include "core/values/value_cell.h"
#include "core/values/value_environment.h"
#include "core/values/value_types.h"

namespace {

// The short token form: 0x80 | group, then the field.
constexpr uint8_t ShortTokenFlag = 0x80;
// The group shares its byte with ShortTokenFlag, which leaves it seven bits; the field has a whole
// byte.
constexpr int32_t ShortFormLastGroup = 127;
constexpr int32_t ShortFormLastField = 255;
// Room for a reference's token: most fit the first, notation paths the
// second.
constexpr int32_t TokenRoom = 255;
constexpr int32_t LargeTokenRoom = 30000;
// An own date format keeps at most this many characters.
constexpr int32_t DateFormatCapacity = 80;

// The reference's token as kind-2 token bytes of the cell (none when it
// has no token form).
void StoreEncodedReference(ValueCell& cell, const VariableReference& reference) {
    const VariableReferenceOperations& references = RowServices().references;
    std::vector<uint8_t> token(TokenRoom);
    int32_t length = 0;
    // The small room is tried first and the large one only after that fails. If both fail the
    // length is 0, which makes SetTokenBytes leave an empty reference token in the cell.
    if (!references.encodeToken(&reference, TokenRoom, token.data(), &length)) {
        token.resize(LargeTokenRoom);
        if (!references.encodeToken(&reference, LargeTokenRoom, token.data(), &length))
            length = 0;
    }
    cell.SetTokenBytes(ReferenceTokenKind, token.data(), length);
}

// A reference made and destroyed through the reference operations.
class TemporaryReference {
public:
    TemporaryReference() {
        const VariableReferenceOperations& references = RowServices().references;
        // The result can be null, so users test Get() before passing it on.
        m_reference = references.make();
    }
    ~TemporaryReference() {
        if (m_reference != nullptr)
            RowServices().references.destroy(m_reference);
    }
    // Copying is ruled out because two owners would destroy the same reference twice.
    TemporaryReference(const TemporaryReference&) = delete;
    TemporaryReference& operator=(const TemporaryReference&) = delete;
    VariableReference* Get() const { return m_reference; }

private:
    VariableReference* m_reference;
};

} // namespace

// Reading can change the cell: an inline token or an object is first rewritten as token bytes of
// the reference kind, and then read like a stored token. When there is nothing to give, the
// outputs keep the values set here: NoTokenKind, null and 0.
void ValueCell::GetTokenBytes(uint8_t& kind, const uint8_t*& bytes, int32_t& length) {
    kind = NoTokenKind;
    bytes = nullptr;
    length = 0;
    // Group 5 with field 12 becomes the bytes 0x85 and 0x0C. Storing them changes the cell's kind,
    // so the reading code below applies to it as well.
    if (m_type == TypeReferenceToken && m_kind == KindInline) {
        // The short form carries no address; its token is the same in every
        // context.
        const uint8_t token[2] = {static_cast<uint8_t>(m_payload.bytes[0] | ShortTokenFlag),
                                  m_payload.bytes[1]};
        SetTokenBytes(ReferenceTokenKind, token, 2);
    } else if (m_type == TypeObject) {
        void* object = GetObject(false);
        TemporaryReference reference;
        const VariableReferenceOperations& references = RowServices().references;
        if (object == nullptr || reference.Get() == nullptr ||
            !references.attachOwnerObject(reference.Get(), object))
            return;
        // The cell still holds the object while its token is written.
        std::vector<uint8_t> token(TokenRoom);
        int32_t size = 0;
        if (!references.encodeToken(reference.Get(), TokenRoom, token.data(), &size)) {
            token.resize(LargeTokenRoom);
            if (!references.encodeToken(reference.Get(), LargeTokenRoom, token.data(), &size))
                size = 0;
        }
        // The reference lets go of the object before SetTokenBytes replaces the cell's content.
        // From then on the cell is a reference token, empty if no token could be written, and no
        // longer an object.
        references.clear(reference.Get());
        SetTokenBytes(ReferenceTokenKind, token.data(), size);
    }
    if (m_type != TypeReferenceToken || m_kind < KindInlineText)
        return;
    const uint8_t* data = nullptr;
    int32_t size = 0;
    GetBytes(data, size);
    // The first stored byte is the kind, so a single byte has no token after it and counts as
    // none.
    if (data == nullptr || size <= 1)
        return;
    kind = data[0];
    bytes = data + 1;
    length = size - 1;
}

// Stores the kind byte and the token as one run of bytes. The input is copied into a local buffer
// before the cell is changed, so it may point into the cell's own data.
void ValueCell::SetTokenBytes(uint8_t kind, const uint8_t* bytes, int32_t length) {
    if (bytes == nullptr || length <= 0) {
        SetEmptyOfType(TypeReferenceToken, SubtypeNotGiven);
        return;
    }
    // The kind byte goes before the bytes; a short token is put together
    // on the stack.
    constexpr int32_t ShortToken = 256;
    uint8_t near[ShortToken];
    std::vector<uint8_t> far;
    uint8_t* token = near;
    // The kind byte counts too: 255 token bytes still fit the stack buffer, and 256 need the
    // vector. The vector is declared outside this block because token points into it until SetData
    // has run.
    if (length + 1 > ShortToken) {
        far.resize(static_cast<size_t>(length) + 1);
        token = far.data();
    }
    token[0] = kind;
    std::copy(bytes, bytes + length, token + 1);
    SetData(TypeReferenceToken, token, length + 1, 0);
}

// Prefers the two-byte inline form and encodes the reference only when that form cannot express
// it. Group 5 with field 12 is stored inline; group 200, or a reference that does not resolve to a
// plain group and field, goes through StoreEncodedReference.
void ValueCell::SetReferenceToken(const ItemAddress&, const VariableReference& reference) {
    const VariableReferenceOperations& references = RowServices().references;
    int32_t group = 0;
    int16_t field = 0;
    bool plain = references.resolvedGroupAndField(&reference, &group, &field);
    if (plain && group >= 0 && group <= ShortFormLastGroup && field >= 0 && field <= ShortFormLastField) {
        // Group 0 stands for no reference here and is stored as an empty token.
        if (group == 0)
            SetEmptyOfType(TypeReferenceToken, SubtypeNotGiven);
        else
            SetReferenceToken(static_cast<uint8_t>(group), static_cast<uint8_t>(field));
        return;
    }
    StoreEncodedReference(*this, reference);
}

// Fills out from the cell without turning an object or an inline token into token bytes, which is
// why both are handled before GetTokenBytes is called. A cell of another type, or a token of
// another kind, clears out.
void ValueCell::GetReferenceFromToken(const ItemAddress& context, VariableReference& out) {
    const VariableReferenceOperations& references = RowServices().references;
    auto clear = [&references, &out] { references.clear(&out); };
    if (m_type == TypeObject) {
        void* object = GetObject(false);
        if (object == nullptr || !references.attachOwnerObject(&out, object))
            clear();
        return;
    }
    if (m_type != TypeReferenceToken) {
        clear();
        return;
    }
    if (m_kind == KindInline) {
        // The two-byte token is rebuilt on the stack, so the cell keeps its short form.
        const uint8_t token[2] = {static_cast<uint8_t>(m_payload.bytes[0] | ShortTokenFlag),
                                  m_payload.bytes[1]};
        references.decodeToken(&context, token, 2, &out);
        return;
    }
    uint8_t kind = NoTokenKind;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    GetTokenBytes(kind, bytes, length);
    if (kind != ReferenceTokenKind || length <= 0) {
        clear();
        return;
    }
    if (!references.decodeToken(&context, bytes, length, &out))
        clear();
}

// The length answered is the number of bytes after clipping, not the full size: 10 bytes with a
// maximum of 4 give 4, and a negative maximum gives 0. With a null buffer the clipped length is
// still answered and nothing is copied.
void ValueCell::CopyBytes(int32_t maximum, void* buffer, int32_t& length) {
    const uint8_t* bytes = nullptr;
    length = 0;
    GetBytes(bytes, length);
    if (length > maximum)
        length = maximum > 0 ? maximum : 0;
    if (buffer != nullptr && bytes != nullptr && length > 0)
        std::memcpy(buffer, bytes, static_cast<size_t>(length));
}

void ValueCell::SetDateFormat(uint8_t, const CountedString& format) {
    FullValueCell* full = Full();
    // A cell that has no full form cannot keep a format of its own, and the call then does
    // nothing.
    if (full == nullptr)
        return;
    if (format.IsEmpty()) {
        // An empty format removes the cell's own one by dropping its flag, as ClearDateFormat
        // does.
        full->m_hasDateFormat = 0;
        return;
    }
    CountedText<DateFormatCapacity> cut;
    cut.SetBytes(format.Text(), std::min<int32_t>(format.Length(), DateFormatCapacity));
    full->SetOwnDateFormat(cut);
}

void ValueCell::ClearDateFormat() {
    if (FullValueCell* full = Full())
        full->m_hasDateFormat = 0;
}

void GetDefaultDateFormat(const void*, uint8_t subtype, CountedString& out) {
    // The low three bits of the subtype choose the source of the format and the upper five give a
    // library number. Subtype 0x2C has low bits 4 and asks for library format 5; when the library
    // has none, default format 2 is used.
    uint8_t s = subtype == SubtypeNotGiven ? SubtypeDefaultDate : subtype;
    uint8_t low = s & 7;
    if (low <= 2)
        DefaultDateFormat(0, out);
    else if (low == 6)
        DefaultDateFormat(1, out);
    else if (!SystemSources().dates.libraryDateFormat(s / 8, out))
        DefaultDateFormat(2, out);
    // The format may arrive in words or already coded; converting only the former means callers
    // get the coded form either way.
    if (!IsCodedDateFormat(out))
        ConvertDateFormatWords(out, false);
}
