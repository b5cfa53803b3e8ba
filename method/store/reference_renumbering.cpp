/*
 * Finds the variable references inside stored parameter bytes and renumbers, collects or replaces
 * them. The entry points wrap their job in a TokenAction and hand it to WalkParameter, which
 * builds the segment map and sends each piece of the parameter through WalkRange. That walk
 * decodes the tokens, lets the action decide, and encodes a changed reference into a copy that
 * exists only once something changed. An empty output block therefore means that the given bytes
 * still stand. The map's mode takes effect in RenumberGroupAndField and RenumberDecodedReference,
 * so the walk itself is the same for mapping, collecting and searching.
 */
#include "method/store/reference_renumbering.h"

#include <cstring>
#include <vector>

#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/rows/record_definition.h"
#include "data/context/variable_reference.h"
#include "library/store/integer_map.h"
#include "method/text/parameter_kinds.h"
#include "method/text/token_output.h"

namespace {

// What the walk does with each reference token it meets: true when the
// token is to be written again from the (changed) reference.
class TokenAction {
public:
    virtual ~TokenAction() = default;
    // The reference is the walk's temporary: a change made to it reaches the bytes only when Visit
    // returns true.
    virtual bool Visit(VariableReference& reference) = 0;
};

// Keeps references to the address and the map, so both must outlive the walk.
class RenumberAction : public TokenAction {
public:
    RenumberAction(const ItemAddress& address, IntegerMap& map) : m_address(address), m_map(map) {}
    bool Visit(VariableReference& reference) override {
        // RenumberDecodedReference resets its flag on entry, so each token gets its own flag and
        // m_changed gathers them. Otherwise a later unchanged token would wipe out an earlier
        // change.
        bool one = false;
        RenumberDecodedReference(m_address, reference, m_map, one);
        m_changed = m_changed || one;
        return one;
    }
    bool m_changed = false;

private:
    const ItemAddress& m_address;
    IntegerMap& m_map;
};

// Serves both searching and replacing: without m_replace it only records the match and returns
// false, so no copy is ever started.
class ReplaceOneAction : public TokenAction {
public:
    ReplaceOneAction(const VariableReference& oldReference, const VariableReference& newReference,
                     bool replace)
        : m_old(oldReference), m_new(newReference), m_replace(replace) {}
    bool Visit(VariableReference& reference) override {
        // A reference held by a live owner object never counts as a match, whatever it is compared
        // with.
        if (reference.HasLiveOwnerObject() || !reference.Equals(m_old, false))
            return false;
        m_matched = true;
        if (!m_replace)
            return false;
        reference.Clear();
        reference.Assign(m_new);
        return true;
    }
    bool m_matched = false;

private:
    const VariableReference& m_old;
    const VariableReference& m_new;
    bool m_replace;
};

// The rewritten copy of the range being walked: null until a token changes.
class OutCopy {
public:
    OutCopy(MemoryBlock& out, const uint8_t* bytes, int32_t start, int32_t end)
        : m_out(out), m_bytes(bytes), m_start(start), m_end(end) {}

    // The length doubles as the flag, so the block must come in empty and the range must hold at
    // least one byte. WalkParameter sees to both: it empties the block or passes a new one, and
    // skips empty ranges.
    bool Started() const { return m_out.Length() > 0; }
    void Start() {
        if (Started())
            return;
        const int32_t size = m_end - m_start;
        if (!m_out.Resize(size + 100))
            FatalOutOfMemory();
        std::memcpy(m_out.Data(), m_bytes + m_start, size);
        m_out.SetLength(size);
    }
    // Replaces oldSize bytes at position (of the given bytes) by the new
    // ones; the bytes behind move.
    void Replace(int32_t position, int32_t oldSize, const uint8_t* bytes, int32_t size) {
        // Positions refer to the given bytes, the copy begins at m_start. With m_start 10,
        // position 14 is offset 4; replacing 5 bytes by 7 in a copy of 20 gives length 22 and
        // moves the 11 bytes behind from offset 9 to 11.
        const int32_t at = position - m_start;
        const int32_t length = m_out.Length();
        const int32_t grown = length - oldSize + size;
        if (grown > m_out.Capacity() && !m_out.Resize(grown + 100))
            FatalOutOfMemory();
        // Fetched after the possible Resize, so that it points into the block as it now stands.
        uint8_t* data = m_out.Data();
        // The tail moves before the new bytes are written, since a longer token would otherwise
        // overwrite its beginning. Source and target may overlap, hence memmove.
        std::memmove(data + at + size, data + at + oldSize, length - at - oldSize);
        std::memcpy(data + at, bytes, size);
        m_out.SetLength(grown);
    }
    // Right only for positions in front of every replacement made so far, which the backward walk
    // guarantees.
    uint8_t* At(int32_t position) { return m_out.Data() + (position - m_start); }

private:
    MemoryBlock& m_out;
    const uint8_t* m_bytes;
    int32_t m_start;
    int32_t m_end;
};

// Adds a signed change to a length stored high byte first: 01 FE (510) plus 4 becomes 02 02 (514),
// and 01 00 (256) minus 3 becomes 00 FD (253).
void AddBigEndian16(uint8_t* at, int32_t change) {
    const int32_t value = (at[0] << 8 | at[1]) + change;
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

// Walks bytes [start, end) of the parameter backwards (see the header).
void WalkRange(const ItemAddress& address, const uint8_t* bytes, int32_t start, int32_t end,
               uint8_t* segments, bool itemLengths, TokenAction& action, MemoryBlock& out, uint8_t* work) {
    // Must come before the loop: with the inner entries cleared, the segment of a notation token
    // reaches to its end and the loop meets it as one reference.
    MaskNestedReferenceSegments(address, bytes, end, start, end - 1, segments);
    OutCopy copy(out, bytes, start, end);
    int32_t elementChange = 0;
    int32_t itemChange = 0;
    // Where the segment now being looked at ends: the start of the segment met before it, or the
    // end of the range for the last one.
    int32_t segmentEnd = end;
    for (int32_t p = end - 1; p >= start; --p) {
        const uint8_t segment = segments[p];
        if (segment == 0)
            continue;
        if (segment == RunReference) {
            // A segment may hold tokens that follow each other: they are
            // found from its start and rewritten from the last.
            std::vector<std::pair<int32_t, int32_t>> tokens;
            // A token's length is known only by decoding it, so the tokens are listed forwards.
            // The list stops at the first one that fails to decode, is empty or runs past the
            // segment; the bytes from there on stay as they are.
            for (int32_t at = p; at < segmentEnd;) {
                VariableReference probe;
                probe.Init();
                int32_t tokenEnd = end;
                const bool decoded = probe.DecodeToken(address, bytes, at, tokenEnd);
                probe.Clear();
                if (!decoded || tokenEnd <= at || tokenEnd > segmentEnd)
                    break;
                tokens.emplace_back(at, tokenEnd);
                at = tokenEnd;
            }
            // From the last to the first, so that a size change leaves the earlier offsets valid.
            // With tokens at 20 to 25 and 25 to 30, rewriting the second does not move the first.
            // Decoding reads the given bytes, not the copy.
            for (auto token = tokens.rbegin(); token != tokens.rend(); ++token) {
                VariableReference reference;
                reference.Init();
                int32_t tokenEnd = end;
                if (!reference.DecodeToken(address, bytes, token->first, tokenEnd)) {
                    reference.Clear();
                    continue;
                }
                if (action.Visit(reference)) {
                    copy.Start();
                    int32_t size = 0;
                    // A reference that does not fit the work buffer or encodes to nothing keeps
                    // its old bytes in the copy, and no length changes.
                    if (reference.EncodeToken(RenumberWorkBufferSize, work, size) && size > 0) {
                        const int32_t oldSize = token->second - token->first;
                        copy.Replace(token->first, oldSize, work, size);
                        // Summed, because several tokens can lie behind one length field: changes
                        // of +2 and -1 correct it by +1.
                        elementChange += size - oldSize;
                        if (itemLengths)
                            itemChange = size - oldSize;
                    }
                }
                reference.Clear();
            }
        } else if (segment == RunWideLength && elementChange != 0 && copy.Started() && p + 1 < end) {
            // The length field lies in front of its tokens, so the backward walk reaches it after
            // them. The sum is then reset, so that the next element further forward starts from
            // zero.
            AddBigEndian16(copy.At(p), elementChange);
            elementChange = 0;
        } else if (segment == RunEntryLength && itemChange != 0 && copy.Started()) {
            *copy.At(p) = static_cast<uint8_t>(*copy.At(p) + itemChange);
            itemChange = 0;
        } else if (segment == RunLongEntryLength && itemChange != 0 && copy.Started() && p + 1 < end) {
            AddBigEndian16(copy.At(p), itemChange);
            itemChange = 0;
        }
        // Reached only for mapped entries, since zero entries skip it; unmapped bytes thus belong
        // to the segment in front of them.
        segmentEnd = p;
    }
}

// The kinds whose bytes are divided into sub-parameters; all others are walked as a single range.
bool IsCompoundKind(uint8_t kind) {
    return (kind >= 3 && kind <= 11) || (kind >= 60 && kind <= 63);
}

// The walk over a whole parameter, one piece or sub-parameter by
// sub-parameter; out receives the new parameter when a token was rewritten.
void WalkParameter(const ItemAddress& address, uint8_t kind, const uint8_t* bytes, int32_t length,
                   TokenAction& action, MemoryBlock& out) {
    out.Resize(0);
    if (bytes == nullptr || length < 1)
        return;
    MemoryBlock segments;
    // One map covers the whole parameter and is indexed by position in it, which is why the
    // sub-parameters below are walked by their offsets and not as separate buffers.
    BuildRunMap(address, kind, bytes, length, segments);
    if (segments.Data() == nullptr)
        FatalOutOfMemory();
    std::vector<uint8_t> work(RenumberWorkBufferSize);
    const int32_t count = IsCompoundKind(kind) ? GetSubParameterCount(bytes, length) : 0;
    if (count < 1) {
        // Item lengths are corrected for kind 32 only. A compound kind in which no sub-parameters
        // are counted also comes this way, as one range.
        WalkRange(address, bytes, 0, length, segments.Data(), kind == 32, action, out, work.data());
        return;
    }
    const bool optionByte = kind == 63;
    MemoryBlock rebuilt;
    for (int32_t n = count; n >= 1; --n) {
        uint8_t subKind = 0;
        int32_t offset = 0, dataLength = 0;
        // Sub-parameters are always located in the given bytes, never in the rebuilt ones, so the
        // offsets keep matching the segment map.
        if (!LocateSubParameter(n, bytes, length, subKind, offset, dataLength, optionByte) || dataLength < 1)
            continue;
        MemoryBlock piece;
        WalkRange(address, bytes, offset, offset + dataLength, segments.Data(), false, action, piece,
                  work.data());
        if (piece.Length() == 0)
            continue;
        if (rebuilt.Length() == 0) {
            if (!rebuilt.Resize(length + 100))
                FatalOutOfMemory();
            std::memcpy(rebuilt.Data(), bytes, length);
            rebuilt.SetLength(length);
        }
        // Put back by number, not by offset. The option byte flag must be the one used for
        // locating, so that both calls take the same layout.
        ReplaceSubParameter(n, subKind, piece.Data(), piece.Length(), rebuilt, optionByte);
    }
    if (rebuilt.Length() > 0)
        out = std::move(rebuilt);
}

} // namespace

// The gap between the two ranges also holds RemovedReferenceGroup (100), so a reference already
// marked as removed is not mapped again by a later run.
bool IsRenumberableGroup(int32_t code) {
    return (code >= 1 && code <= 99) || (code >= GroupFirstLibraryFileClass && code <= 0x3FFFEFFF);
}

// Unlike RenumberGroupAndField, this puts no removed reference in place of an absent code: with 7
// mapped to 9, code 7 becomes 9, while an unmapped 8 becomes 0, and both count as changed.
void RenumberReferenceCode(int32_t& code, IntegerMap& map, bool& changed) {
    changed = false;
    if (!IsRenumberableGroup(code))
        return;
    if (map.GetMode() == IntegerMapRenumberGroups) {
        const int32_t value = map.Find(code);
        if (value != code) {
            code = value;
            changed = true;
        }
    } else if (map.GetMode() == IntegerMapCollectGroups) {
        map.Set(code, 1);
    }
}

// Applies the map's mode to one pair. In mode 0 with 5 mapped to 12, group 5 field 3 becomes group
// 12 field 3; if 5 is absent, the pair becomes 100 and 240. The collecting modes write to the map
// and leave changed false.
void RenumberGroupAndField(int32_t& group, int16_t& field, IntegerMap& map, bool& changed) {
    changed = false;
    switch (map.GetMode()) {
    case IntegerMapRenumberGroups:
        if (IsRenumberableGroup(group) && field > 0) {
            const int32_t value = map.Find(group);
            if (value == 0) {
                group = RemovedReferenceGroup;
                field = RemovedReferenceField;
                changed = true;
            } else if (value != group) {
                group = value;
                changed = true;
            }
        }
        break;
    case IntegerMapRenumberFields:
        // Field numbers have a meaning only within their group, so the same number in another
        // group is left alone.
        if (field > 0 && group == map.GetGroup()) {
            const int32_t value = map.Find(field);
            if (value != field) {
                field = static_cast<int16_t>(value);
                changed = true;
            }
        }
        break;
    case IntegerMapCollectGroups:
        if (IsRenumberableGroup(group))
            map.Set(group, 1);
        break;
    case IntegerMapCollectFields:
        if (field > 0 && group == map.GetGroup())
            map.Set(field, 1);
        break;
    default:
        break;
    }
}

void RenumberDecodedReference(const ItemAddress& address, VariableReference& reference, IntegerMap& map,
                              bool& changed) {
    changed = false;
    if (reference.HasLiveOwnerObject()) {
        // The owner object's chain keeps its references until notation
        // chains can be renumbered; mode 4 counts it as changed.
        if (map.GetMode() == IntegerMapNotationChains) {
            changed = true;
            reference.AttachOwnerObject(address, reference.GetOwnerObject(), true, false);
        }
        return;
    }
    int32_t group = reference.m_group;
    int16_t field = reference.m_field;
    // References without a positive group and field are neither mapped nor collected.
    if (group < 1 || field < 1)
        return;
    RenumberGroupAndField(group, field, map, changed);
    if (!changed)
        return;
    // Clear comes first, so the new pair is kept in locals until then. An unchanged reference
    // returned above and keeps its address and data-file link.
    reference.Clear();
    reference.SetAddress(address);
    reference.m_group = group;
    reference.m_field = field;
    reference.m_dataFile = nullptr;
}

// A plain reference is changed in place. One with a live owner object is encoded, sent through the
// parameter walk as a small parameter of kind 2, and decoded again; if it cannot be encoded into
// 256 bytes, it stays as it was and changed is false.
void RenumberReference(const ItemAddress& address, VariableReference& reference, IntegerMap& map,
                       bool& changed) {
    changed = false;
    if (!reference.HasLiveOwnerObject()) {
        RenumberDecodedReference(address, reference, map, changed);
        return;
    }
    uint8_t token[256];
    int32_t size = 0;
    if (!reference.EncodeToken(sizeof token, token, size) || size < 1)
        return;
    MemoryBlock rewritten;
    ReplaceReferencesInParameter(address, 2, token, size, map, changed, rewritten);
    if (!changed || rewritten.Length() < 1)
        return;
    int32_t end = rewritten.Length();
    VariableReference decoded;
    decoded.Init();
    if (decoded.DecodeToken(address, rewritten.Data(), 0, end)) {
        reference.Clear();
        reference.Assign(decoded);
    }
    decoded.Clear();
}

// In the collecting modes the result is in the map: changed stays false and out stays empty.
void ReplaceReferencesInParameter(const ItemAddress& address, uint8_t kind, const uint8_t* bytes,
                                  int32_t length, IntegerMap& map, bool& changed, MemoryBlock& out) {
    RenumberAction action(address, map);
    WalkParameter(address, kind, bytes, length, action, out);
    changed = action.m_changed;
}

// With replace false this is a pure search that returns no bytes. The result tells whether a match
// was found, in either case.
bool ReplaceOneReferenceInParameter(const ItemAddress& address, uint8_t kind, const uint8_t* bytes,
                                    int32_t length, const VariableReference& oldReference,
                                    const VariableReference& newReference, bool replace, MemoryBlock& out) {
    ReplaceOneAction action(oldReference, newReference, replace);
    WalkParameter(address, kind, bytes, length, action, out);
    if (!replace)
        out.Resize(0);
    return action.m_matched;
}

// Fields count from 1, and changed is true as soon as one field has changed. A null definition or
// an empty column leaves it false.
void RenumberReferencesInDefinitions(const ItemAddress& address, RecordDefinition* definitions,
                                     IntegerMap& map, bool& changed) {
    changed = false;
    if (definitions == nullptr)
        return;
    const int16_t count = definitions->FieldCount();
    for (int16_t n = 1; n <= count; ++n) {
        uint8_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        definitions->FieldColumn8Bytes(n, kind, bytes, length, false);
        if (bytes == nullptr || length < 1)
            continue;
        bool one = false;
        // A new block for each field, filled completely before the column is set, because the walk
        // still reads the bytes that the definition handed out.
        MemoryBlock rewritten;
        ReplaceReferencesInParameter(address, kind, bytes, length, map, one, rewritten);
        if (!one)
            continue;
        changed = true;
        if (rewritten.Length() > 0)
            definitions->SetFieldColumn8Bytes(n, rewritten.Data(), rewritten.Length(), kind);
    }
}

// Keeps the entry at a notation token's first byte and clears those behind it. The map is changed
// in place, so the caller must build it first and walk it afterwards.
void MaskNestedReferenceSegments(const ItemAddress& address, const uint8_t* bytes, int32_t length,
                                 int32_t first, int32_t last, uint8_t* segments) {
    for (int32_t p = first; p <= last && p < length; ++p) {
        if (segments[p] != RunReference || bytes[p] != TokenNotationReference)
            continue;
        VariableReference reference;
        reference.Init();
        int32_t end = length;
        const bool decoded = reference.DecodeToken(address, bytes, p, end);
        reference.Clear();
        // Without a decoded end the extent of the token is unknown, so its entries stay as they
        // are.
        if (!decoded)
            continue;
        // For a token from 10 up to 25, entries 11 to 24 are cleared and the scan goes on at 25.
        // The bound on last keeps entries outside the caller's range untouched.
        for (int32_t q = p + 1; q < end && q <= last; ++q)
            segments[q] = 0;
        p = end - 1;
    }
}
