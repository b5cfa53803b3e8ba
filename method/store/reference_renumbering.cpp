#include "method/store/reference_renumbering.h"

#include <cstring>
#include <vector>

#include "core/memory/memory_block.h"
#include "data/context/variable_reference.h"
#include "method/integer_map.h"
#include "method/text/parameter_kinds.h"
#include "method/text/token_output.h"
#include "notation/core/notation_item.h"
#include "notation/core/notation_token.h"

namespace {

struct LengthField {
    int32_t position;
    int32_t width; // 1 or 2 (big-endian)
    int32_t dataStart;
    int32_t value;
};

struct Replacement {
    int32_t position;
    int32_t oldSize;
    std::vector<uint8_t> bytes;
};

int32_t NotationTokenEnd(const ItemAddress& address, const uint8_t* bytes, int32_t position, int32_t end) {
    int32_t tokenEnd = end;
    NotationItem* chain = nullptr;
    BuildNotationChainFromTokens(chain, address, bytes, position, tokenEnd);
    delete chain;
    return tokenEnd <= position || tokenEnd > end ? end : tokenEnd;
}

} // namespace

void RenumberReference(const ItemAddress&, VariableReference& reference, IntegerMap& map, bool& changed) {
    changed = false;
    int32_t group = reference.m_ownerObject != nullptr ? reference.GetGroup() : reference.m_group;
    int16_t field = reference.m_ownerObject != nullptr ? reference.GetFieldNumber() : reference.m_field;
    switch (map.GetMode()) {
    case IntegerMapRenumberGroups: {
        if (group == 0)
            return;
        int32_t renumbered = map.Find(group);
        if (renumbered == 0) {
            reference.SetGroup(RemovedReferenceGroup);
            reference.SetFieldNumber(RemovedReferenceField);
            changed = true;
        } else if (renumbered != group) {
            reference.SetGroup(renumbered);
            changed = true;
        }
        return;
    }
    case IntegerMapRenumberFields: {
        if (group != map.GetGroup() || field == 0)
            return;
        int32_t renumbered = map.Find(field);
        if (renumbered != 0 && renumbered != field) {
            reference.SetFieldNumber(static_cast<int16_t>(renumbered));
            changed = true;
        }
        return;
    }
    case IntegerMapCollectGroups:
        if (group != 0)
            map.Set(group, 1);
        return;
    case IntegerMapCollectFields:
        if (group == map.GetGroup() && field != 0)
            map.Set(field, 1);
        return;
    default:
        return;
    }
}

void ReplaceReferencesInParameter(const ItemAddress& address, uint8_t kind, const uint8_t* bytes,
                                  int32_t length, IntegerMap& map, bool& changed, MemoryBlock& out) {
    changed = false;
    out.Resize(0);
    if (bytes == nullptr || length < 1)
        return;
    MemoryBlock runs;
    BuildRunMap(address, kind, bytes, length, runs);
    const uint8_t* classes = runs.Data();
    if (classes == nullptr)
        return;
    std::vector<LengthField> lengths;
    std::vector<Replacement> replacements;
    int32_t p = 0;
    while (p < length) {
        uint8_t runClass = classes[p];
        int32_t runEnd = p + 1;
        while (runEnd < length && classes[runEnd] == 0)
            ++runEnd;
        if (runClass == RunEntryLength) {
            lengths.push_back({p, 1, p + 1, bytes[p]});
        } else if (runClass == RunLongEntryLength || runClass == RunWideLength) {
            if (p + 1 < length)
                lengths.push_back({p, 2, p + 2, bytes[p] << 8 | bytes[p + 1]});
        } else if (runClass == RunReference) {
            // One run may hold several tokens that follow each other.
            int32_t at = p;
            while (at < runEnd) {
                if (bytes[at] == TokenNotationReference) {
                    at = NotationTokenEnd(address, bytes, at, runEnd);
                    continue;
                }
                VariableReference reference;
                reference.Init();
                int32_t tokenEnd = runEnd;
                if (bytes[at] < TokenLongReference || !reference.DecodeToken(address, bytes, at, tokenEnd) ||
                    tokenEnd <= at) {
                    reference.Clear();
                    break;
                }
                bool one = false;
                RenumberReference(address, reference, map, one);
                if (one) {
                    uint8_t encoded[LongReferenceLength];
                    int32_t size = 0;
                    if (reference.EncodeToken(LongReferenceLength, encoded, size) && size > 0)
                        replacements.push_back(
                            {at, tokenEnd - at, std::vector<uint8_t>(encoded, encoded + size)});
                }
                reference.Clear();
                at = tokenEnd;
            }
        }
        p = runEnd;
    }
    if (replacements.empty())
        return;
    // Correct the length fields over the tokens that change size.
    for (LengthField& field : lengths) {
        int32_t delta = 0;
        for (const Replacement& r : replacements)
            if (r.position >= field.dataStart && r.position < field.dataStart + field.value)
                delta += static_cast<int32_t>(r.bytes.size()) - r.oldSize;
        field.value += delta;
        if (field.value < 0 || field.value > (field.width == 1 ? 255 : 65535))
            return; // the stored form cannot hold it; the parameter stays as it is
    }
    std::vector<uint8_t> result;
    result.reserve(static_cast<size_t>(length) + 16);
    size_t nextLength = 0, nextReplacement = 0;
    for (int32_t at = 0; at < length;) {
        if (nextReplacement < replacements.size() && replacements[nextReplacement].position == at) {
            const Replacement& r = replacements[nextReplacement++];
            result.insert(result.end(), r.bytes.begin(), r.bytes.end());
            at += r.oldSize;
            continue;
        }
        while (nextLength < lengths.size() && lengths[nextLength].position < at)
            ++nextLength;
        if (nextLength < lengths.size() && lengths[nextLength].position == at) {
            const LengthField& field = lengths[nextLength++];
            if (field.width == 1) {
                result.push_back(static_cast<uint8_t>(field.value));
            } else {
                result.push_back(static_cast<uint8_t>(field.value >> 8));
                result.push_back(static_cast<uint8_t>(field.value));
            }
            at += field.width;
            continue;
        }
        result.push_back(bytes[at++]);
    }
    if (!out.Resize(static_cast<int32_t>(result.size())))
        return;
    std::memcpy(out.Data(), result.data(), result.size());
    out.SetLength(static_cast<int32_t>(result.size()));
    changed = true;
}

void RenumberReferencesInDefinitions(const ItemAddress&, RecordDefinition*, IntegerMap&, bool& changed) {
    changed = false;
}
