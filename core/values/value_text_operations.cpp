// Editing and searching texts of values, the ordering of values, named
// constants and the container values.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/memory/byte_primitives.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/text/named_constants.h"
#include "core/values/container_stand_ins.h"
#include "core/values/date_format.h"
#include "core/values/text_block_append.h"
#include "core/values/value_cell.h"
#include "core/values/value_containers.h"
#include "core/values/value_types.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Hands back a copy, so the result stays valid when the cell is changed afterwards or when both
// operands are the same cell.
Bytes TextOf(ValueCell& cell) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell.GetText(bytes, length, false);
    return Bytes(bytes, bytes + length);
}

// 1-based position of pattern in text, 0 when absent, empty or longer.
int32_t Find(const Bytes& text, const uint8_t* pattern, int32_t length) {
    if (length <= 0 || length > static_cast<int32_t>(text.size()))
        return 0;
    // The offset counts from 0 and the result from 1: "lo" in "hello" is found at offset 3 and
    // gives 4.
    auto at = std::search(text.begin(), text.end(), pattern, pattern + length);
    return at == text.end() ? 0 : static_cast<int32_t>(at - text.begin()) + 1;
}

// Bytes compare as unsigned values, and when one text is the start of the other the shorter sorts
// first: "ab" comes before "abc".
int CompareBytes(const uint8_t* a, int32_t aLength, const uint8_t* b, int32_t bLength) {
    int32_t shorter = aLength < bLength ? aLength : bLength;
    for (int32_t i = 0; i < shorter; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return aLength < bLength ? -1 : (aLength > bLength ? 1 : 0);
}

// TypeInteger2 is not listed because Compare turns it into TypeInteger before asking.
bool IsNumeric(int32_t type) {
    return type == TypeNumber || type == TypeInteger;
}

// Appends up to this long are copied without the heap.
constexpr int32_t ShortAppendLength = 256;

} // namespace

// ---------------------------------------------------------------------------
// Text operations

void ValueCell::AppendText(const void* bytes, int32_t length) {
    if (length <= 0 || bytes == nullptr)
        return;
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    // A text held in a block of its own takes bytes from elsewhere straight
    // into the block.
    if (AppendToOwnTextBlock(*this, from, length) != nullptr)
        return;
    // The bytes are copied first: they may be the cell's own text, which
    // the changes below may move. A short text is copied on the stack.
    uint8_t shortCopy[ShortAppendLength];
    Bytes longCopy;
    uint8_t* copy = shortCopy;
    if (length > ShortAppendLength) {
        longCopy.assign(from, from + length);
        copy = longCopy.data();
    } else {
        std::memcpy(shortCopy, from, static_cast<size_t>(length));
    }
    const uint8_t* added = copy;
    // A value of another type becomes text first, so that the bytes are added to its written form.
    // An empty cell has nothing to convert.
    if (m_type != TypeCharacter && m_kind != KindEmpty)
        ConvertToCharacter(SubtypeNotGiven, false);
    // Tested after the conversion, since there is no earlier text to join: the added bytes become
    // the whole text. The subtype is kept only when the type is already character, otherwise it is
    // 0.
    if (m_kind == KindEmpty || m_kind == KindNull) {
        SetData(TypeCharacter, added, length, m_type == TypeCharacter ? m_subtype : 0);
        return;
    }
    // Text borrowed from another owner is copied before it is changed.
    if ((m_kind == KindBlock || m_kind == KindHeapText) && !m_owns)
        MakeIndependent();
    // Measured only now, because the conversion above can change the length. Both the place to
    // write and the choice of storage below depend on it.
    int32_t current = DataLength();
    int32_t total = current + length;
    // Up to 255 bytes the text stays in the storage it has: 250 + 5 is still added in place, while
    // 250 + 6 goes on to a block.
    if (total <= 255 && m_kind == KindHeapText && m_payload.ref.pointer != nullptr) {
        auto* text = static_cast<CountedString*>(m_payload.ref.pointer);
        MoveBytes(added, text->Text() + current, length);
        text->SetLength(total);
        ClearTextValid();
        return;
    }
    if (total <= 255 && m_kind == KindInlineText) {
        String255& text = Full()->m_text;
        MoveBytes(added, text.Text() + current, length);
        text.SetLength(total);
        return;
    }
    // From here on the text lives in a block. The new bytes are written at offset current, so the
    // block has to hold the existing text already.
    MemoryBlock* block = TakeTextBlock(false, false);
    ClearTextValid();
    if (block == nullptr)
        return;
    // Room is asked for only when the capacity falls short. Data() is read after the resize, so a
    // block that moved is written at its new place. If the resize fails, the old length stays.
    if (block->Capacity() < total && !block->Resize(GrownTextRoom(current, total))) {
        FatalOutOfMemory();
        return;
    }
    MoveBytes(added, block->Data() + current, length);
    block->SetLength(total);
}

// The other text is copied before anything changes, so a cell can be appended to itself: "ab"
// becomes "abab". An empty text leaves the cell alone, as AppendText returns at once for length 0.
void ValueCell::AppendValueText(ValueCell& other) {
    Bytes text = TextOf(other);
    AppendText(text.data(), static_cast<int32_t>(text.size()));
}

// This cell is the pattern and the other one the text searched: "b" asked about "abc" gives 2.
// FindBytes works the other way round, searching this cell.
int32_t ValueCell::FindTextOf(ValueCell& other) {
    Bytes pattern = TextOf(*this);
    Bytes text = TextOf(other);
    return Find(text, pattern.data(), static_cast<int32_t>(pattern.size()));
}

// Searches this cell's text. A length of 0 or less gives 0 through the test in Find.
int32_t ValueCell::FindBytes(const void* bytes, int32_t length) {
    if (bytes == nullptr)
        return 0;
    return Find(TextOf(*this), static_cast<const uint8_t*>(bytes), length);
}

int32_t ValueCell::FindCountedString(const CountedString& text) {
    return FindBytes(text.Text(), text.Length());
}

int32_t ValueCell::FindChar(uint8_t character) {
    Bytes text = TextOf(*this);
    auto at = std::find(text.begin(), text.end(), character);
    return at == text.end() ? 0 : static_cast<int32_t>(at - text.begin()) + 1;
}

// Cuts the text down to count bytes from the 1-based start, shortened at the end of the text:
// "abcdef" with start 3 and count 10 keeps min(10, 6 - 3 + 1) = 4 bytes, "cdef". A start outside
// the text or a count below 1 leaves an empty text.
void ValueCell::KeepSubstring(int32_t start, int32_t count) {
    ConvertToCharacter(SubtypeNotGiven, false);
    int32_t total = DataLength();
    int32_t keep = 0;
    if (start >= 1 && count >= 1 && start <= total)
        keep = std::min(count, total - start + 1);
    else
        start = 1;
    if (total > 255 || m_kind == KindBlock) {
        // The bytes are moved within the block, so a borrowed block must be replaced by the cell's
        // own before its owner's text would change.
        if (m_kind == KindBlock && !m_owns)
            MakeIndependent();
        MemoryBlock* block = TakeTextBlock(false, false);
        ClearTextValid();
        if (block == nullptr)
            return;
        // MoveBytes takes the source first. Source and target overlap when more bytes are kept
        // than are cut off the front, so the move has to cope with overlap.
        if (keep > 0)
            MoveBytes(block->Data() + start - 1, block->Data(), keep);
        block->SetLength(keep);
        return;
    }
    // SetData gets its bytes from this copy, not from the text it is replacing.
    Bytes text = TextOf(*this);
    SetData(TypeCharacter, text.data() + (keep > 0 ? start - 1 : 0), keep, m_subtype);
}

// Tests each position on its own, which differs from sorting order: with lower bound "bb" the text
// "ca" fails, because its second byte is below 'b', although "ca" sorts after "bb".
bool ValueCell::CharactersWithinBound(ValueCell& bound, bool lower) {
    Bytes a = TextOf(*this);
    Bytes b = TextOf(bound);
    size_t m = a.size(), n = b.size();
    size_t tested;
    // For a lower bound, only the positions both texts have are tested. An empty text fails
    // against a bound that has characters, and passes against an empty one.
    if (lower) {
        if (n < m)
            tested = n;
        else if (m == 0 && n > 0)
            return false;
        else
            tested = m;
    } else {
        // A text longer than its upper bound is outside it; a shorter one is tested over its own
        // length.
        if (n < m)
            return false;
        tested = m;
    }
    bool within = true;
    for (size_t i = 0; i < tested; ++i)
        if (lower ? a[i] < b[i] : a[i] > b[i])
            within = false;
    return within;
}

// ---------------------------------------------------------------------------
// Ordering

bool ValueCell::IsCharacterSide() const {
    // A full cell of another type counts as character while its text is marked valid.
    const FullValueCell* full = Full();
    return m_type == TypeCharacter || (full != nullptr && full->TextValid());
}

// Returns -1, 0 or 1 from the first case that fits: two integers, texts, two dates, two objects,
// and numbers for whatever remains. The cells are not const, because the date and object cases can
// change what they hold.
int ValueCell::Compare(ValueCell& other) {
    int32_t a = m_type == TypeInteger2 ? TypeInteger : m_type;
    int32_t b = other.m_type == TypeInteger2 ? TypeInteger : other.m_type;
    if (a == TypeInteger && b == TypeInteger) {
        int32_t x = InlineIntegerOrBlock(), y = other.InlineIntegerOrBlock();
        // Compared directly, since the difference of two int32_t values can overflow.
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // A character cell against a number without valid text is left to the numeric comparison at
    // the end. So "10" against 9 is not decided by '1' sorting before '9'.
    if ((IsCharacterSide() && !IsNumeric(b)) || (other.IsCharacterSide() && !IsNumeric(a))) {
        Bytes x = TextOf(*this);
        Bytes y = TextOf(other);
        return CompareBytes(x.data(), static_cast<int32_t>(x.size()), y.data(),
                            static_cast<int32_t>(y.size()));
    }
    if (a == TypeDateTime && b == TypeDateTime) {
        // Both dates are counted over the parts either format shows; full
        // cells keep the joined format as their own.
        String255 formatA, formatB;
        GetDateFormat(formatA, m_subtype);
        other.GetDateFormat(formatB, other.m_subtype);
        // Once both formats carry the joined mask, formatA can serve for both conversions below.
        // Numbers counted over different parts could not be subtracted meaningfully.
        uint8_t joined = DateFormatMask(formatA) | DateFormatMask(formatB);
        SetDateFormatMask(formatA, joined);
        SetDateFormatMask(formatB, joined);
        if (FullValueCell* full = Full()) {
            full->m_dateFormat.Copy(formatA);
            full->m_hasDateFormat = 1;
        }
        if (FullValueCell* full = other.Full()) {
            full->m_dateFormat.Copy(formatB);
            full->m_hasDateFormat = 1;
        }
        bool ok;
        DateTime x, y;
        GetDateTime(x, m_subtype, ok);
        other.GetDateTime(y, other.m_subtype, ok);
        double nx, ny;
        DateTimeToNumber(x, formatA, nx);
        DateTimeToNumber(y, formatA, ny);
        return NumberSign(nx - ny, 0);
    }
    if (a == TypeObject && b == TypeObject) {
        const ObjectOperations& objects = ValueContainers().objects;
        // When a cell holds no object yet, GetObject builds one and leaves it in the cell, which
        // keeps ownership. The pointers here are borrowed and must not be released.
        void* x = GetObject(false);
        void* y = other.GetObject(false);
        if (x == nullptr || y == nullptr)
            return x == y ? 0 : (x == nullptr ? -1 : 1); // a missing object sorts first
        if (objects.equals(x, y))
            return 0;
        // For unequal objects, one with a plain tail sorts before one without. Only when both
        // agree do the first 28 head bytes decide.
        bool tailX = objects.isPlainTail(x);
        bool tailY = objects.isPlainTail(y);
        if (tailX != tailY)
            return tailX ? -1 : 1;
        return CompareBytes(objects.headBytes(x), 28, objects.headBytes(y), 28);
    }
    double x, y;
    int16_t dx, dy;
    bool ok;
    GetNumber(x, dx, ok);
    other.GetNumber(y, dy, ok);
    // The larger of the two values GetNumber returns beside the numbers applies to the difference:
    // 2 and 0 pass 2.
    return NumberSign(x - y, dx > dy ? dx : dy);
}

// ---------------------------------------------------------------------------
// Named constants

int32_t ValueCell::ConstantIndex(int32_t first, int32_t last, bool& ok) {
    int16_t n = 0;
    // A text is looked up by its display text between first and last, and gives 0 when nothing
    // matches.
    if (m_type == TypeCharacter) {
        String255 text;
        FormatText(text, false);
        ok = FindConstantByDisplayText(static_cast<int16_t>(first), static_cast<int16_t>(last), text, n);
        return ok ? n : 0;
    }
    if (m_type == TypeConstant) {
        int32_t number = InlineIntegerOrBlock();
        // A last of 0 switches the range test off. The number is returned even when ok is false,
        // unlike the other two branches, which return 0 then.
        ok = last == 0 || (number >= first && number <= last);
        return number;
    }
    bool converted;
    int32_t value = ToInteger(converted);
    ok = FindConstantByValue(static_cast<int16_t>(first), static_cast<int16_t>(last), value, n);
    return ok ? n : 0;
}

int32_t ValueCell::ConstantValueOf(int32_t first, int32_t last, bool& ok) {
    // The lookup runs even when ConstantIndex fails, so the result means something only when ok is
    // true.
    return ConstantValue(static_cast<int16_t>(ConstantIndex(first, last, ok)));
}

// A value with no constant in the range is kept as a plain integer, so it is never lost.
void ValueCell::SetConstantOrInteger(int32_t first, int32_t last, int32_t value) {
    int16_t n = 0;
    if (FindConstantByValue(static_cast<int16_t>(first), static_cast<int16_t>(last), value, n))
        SetConstant(n);
    else
        SetInteger(value);
}

// ---------------------------------------------------------------------------
// Container values

void* ValueCell::BuildContainer(int32_t type, int32_t kind, bool copy, void* built) {
    if (built == nullptr)
        return nullptr;
    // Without copy the cell owns what was built and the caller only borrows the returned pointer.
    // With copy the cell refers to it without owning it, just until MakeIndependent gives the cell
    // its own.
    TakeContainer(type, kind, built, !copy);
    if (copy)
        MakeIndependent(); // the caller owns what was built, the cell its copy
    return built;
}

void* ValueCell::GetList(bool copy) {
    // The list already held is lent out as it is; the caller must not release it.
    if (m_kind == KindList && m_payload.ref.pointer != nullptr && !copy)
        return m_payload.ref.pointer;
    ContainerOperations& lists = ValueContainers().lists;
    int16_t error = 0;
    if (m_kind == KindList && m_payload.ref.pointer != nullptr) {
        // The cell keeps its list, and the new copy goes to the caller alone without passing
        // through BuildContainer.
        return BuiltOrAbsent(lists.copy(m_payload.ref.pointer, &error), error);
    }
    void* list = nullptr;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    // Only list and binary cells have bytes to read a list from. Any other type leaves length at
    // 0, so an empty list is made and BuildContainer puts it in the cell.
    if (m_type == TypeList || m_type == TypeBinary)
        GetBytes(bytes, length);
    if (length > 0) {
        list = BuiltOrAbsent(lists.readStored(bytes, length, &error), error);
    } else {
        list = BuiltOrAbsent(lists.makeEmpty(&error), error);
    }
    return BuildContainer(TypeList, KindList, copy, list);
}

void* ValueCell::GetDefinition(bool copy, bool noneWhenEmpty) {
    ContainerOperations& definitions = ValueContainers().definitions;
    int16_t error = 0;
    if (m_kind == KindDefinition && m_payload.ref.pointer != nullptr) {
        if (!copy)
            return m_payload.ref.pointer;
        return BuiltOrAbsent(definitions.copy(m_payload.ref.pointer, &error), error);
    }
    bool fromBytes = m_type == TypeDefinition || m_type == TypeBinary;
    // Leaves the cell as it is instead of turning it into an empty definition. A number cell gives
    // null here, but without noneWhenEmpty it would receive an empty definition. A definition
    // already held has been returned above.
    if (noneWhenEmpty && (!fromBytes || IsEmpty() || DataLength() == 0))
        return nullptr;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    if (fromBytes)
        GetBytes(bytes, length);
    void* definition = nullptr;
    if (length > 0) {
        definition = BuiltOrAbsent(definitions.readStored(bytes, length, &error), error);
    } else {
        definition = BuiltOrAbsent(definitions.makeEmpty(&error), error);
    }
    return BuildContainer(TypeDefinition, KindDefinition, copy, definition);
}

void* ValueCell::GetRowWithDefinition(bool copy, const void* definition, bool share, bool copyDefinition) {
    ContainerOperations& rows = ValueContainers().rows;
    int16_t error = 0;
    // A row already held is returned or copied as it is; definition, share and copyDefinition
    // matter only when a row is built.
    if (m_kind == KindRow && m_payload.ref.pointer != nullptr) {
        if (!copy)
            return m_payload.ref.pointer;
        return BuiltOrAbsent(rows.copy(m_payload.ref.pointer, &error), error);
    }
    // A wish to copy the definition overrides sharing it.
    bool shareDefinition = share && !copyDefinition;
    void* row = nullptr;
    if ((m_type == TypeRow || m_type == TypeBinary) && m_kind == KindBlock && m_owns &&
        m_payload.ref.pointer != nullptr) {
        // The owned block becomes the row's packed data as it is.
        // Without the rows the cell keeps its block.
        auto* block = static_cast<MemoryBlock*>(m_payload.ref.pointer);
        void* made = rows.makeRow(block, nullptr, 0, definition, shareDefinition, &error);
        // Checked before the cell lets go of its block, so the early return leaves the cell
        // unchanged.
        if (PartAbsent(made, error))
            return nullptr;
        // The row now has the block. The cell must drop its ownership and pointer before
        // BuildContainer stores the row, or the block would have two owners.
        m_owns = 0;
        m_payload.ref.pointer = nullptr;
        m_kind = KindEmpty;
        row = CheckedContainer(made, error);
    } else {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        // A block the cell does not own cannot be handed over, so its bytes are passed instead.
        // Types other than row and binary pass no bytes at all.
        if (m_type == TypeRow || m_type == TypeBinary)
            GetBytes(bytes, length);
        row = BuiltOrAbsent(rows.makeRow(nullptr, bytes, length, definition, shareDefinition, &error), error);
    }
    return BuildContainer(TypeRow, KindRow, copy, row);
}

void* ValueCell::GetRow(bool copy) {
    // With no definition given, there is nothing to share or copy, hence both flags are false.
    return GetRowWithDefinition(copy, nullptr, false, false);
}

// Works like GetList, except that stored bytes are read as tokens. Compare calls it with copy
// false and handles a null result itself.
void* ValueCell::GetObject(bool copy) {
    ObjectOperations& objects = ValueContainers().objects;
    int16_t error = 0;
    if (m_kind == KindObject && m_payload.ref.pointer != nullptr) {
        if (!copy)
            return m_payload.ref.pointer;
        return BuiltOrAbsent(objects.clone(m_payload.ref.pointer, &error), error);
    }
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    if (m_type == TypeObject || m_type == TypeBinary)
        GetBytes(bytes, length);
    void* object = nullptr;
    if (length > 0) {
        object = BuiltOrAbsent(objects.buildFromTokens(bytes, length, &error), error);
    } else {
        object = BuiltOrAbsent(objects.makeEmpty(&error), error);
    }
    return BuildContainer(TypeObject, KindObject, copy, object);
}
