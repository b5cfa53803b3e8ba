// Token values: stored calculations and references in token form, kept as a
// type-34 value whose first byte says what kind of token text follows.
#include <algorithm>
#include <vector>

#include "core/values/value_cell.h"
#include "core/values/value_types.h"

namespace {

// The kind a cell without token bytes answers.
constexpr uint8_t NoTokenKind = 16;

} // namespace

void ValueCell::GetTokenBytes(uint8_t& kind, const uint8_t*& bytes, int32_t& length) {
    kind = NoTokenKind;
    bytes = nullptr;
    length = 0;
    // Inline tokens are a group and a field number, no token text.
    if (m_kind < KindInlineText)
        return;
    const uint8_t* data = nullptr;
    int32_t size = 0;
    GetBytes(data, size);
    if (data == nullptr || size <= 1)
        return;
    kind = data[0];
    bytes = data + 1;
    length = size - 1;
}

void ValueCell::SetTokenBytes(uint8_t kind, const uint8_t* bytes, int32_t length) {
    if (bytes == nullptr || length <= 0) {
        SetEmptyOfType(TypeReferenceToken, SubtypeNotGiven);
        return;
    }
    std::vector<uint8_t> token(static_cast<size_t>(length) + 1);
    token[0] = kind;
    std::copy(bytes, bytes + length, token.begin() + 1);
    SetData(TypeReferenceToken, token.data(), length + 1, 0);
}
