// Changing the record definition of a slot: what a new definition of the
// slot's file class changes against the stored one, and how much work
// applying it takes.
//
// The comparison gives a change summary and a change level. The level says
// what applying must do: 0 store the definition's text, 4 drop and create
// indexes and connection indexes, 5 convert the records as well, 6 rewrite
// every record (asked by callers only; the comparison never gives it).
// Applying takes a requested mode: 0 and 1 apply only what the comparison
// requires, 2 asks for record conversion, 3 stores the text only, 4 to 6
// as the levels.
#pragma once

#include <cstdint>
#include <vector>

class KeyDescriptor;
class RecordDefinition;
class ValueCell;

// Change levels (and the modes 4 to 6 of the same meaning).
constexpr int32_t ChangeLevelText = 0;
constexpr int32_t ChangeLevelIndexes = 4;
constexpr int32_t ChangeLevelConvert = 5;
constexpr int32_t ChangeLevelRewrite = 6;
// Requested modes below the levels.
constexpr int32_t ChangeModeRequired = 0;
constexpr int32_t ChangeModeRequiredToo = 1;
constexpr int32_t ChangeModeConvert = 2;
constexpr int32_t ChangeModeTextOnly = 3;

// Texts of the working message while a change is applied: the frame, the
// headings of modes 5, 6 and 4, and the steps.
constexpr int32_t TextChangeFrame = 12540;
constexpr int32_t TextChangeConverting = 12541;
constexpr int32_t TextChangeRewriting = 12542;
constexpr int32_t TextChangeIndexing = 12543;
constexpr int32_t TextStepDropIndexes = 12012;
constexpr int32_t TextStepConvertRecords = 12013;
constexpr int32_t TextStepCreateIndexes = 12014;

// What a new definition changes against the stored one.
struct DefinitionChangeSummary {
    // The definition's text changed: tag, field names, texts, lengths or
    // other attributes, fields added at the end, or a uniqueness.
    bool textChanged = false;
    // Fields were removed: the new definition keeps newFieldCount of them.
    bool fieldsRemoved = false;
    int16_t newFieldCount = 0;
    // Fields whose stored values must be converted (field numbers).
    std::vector<int32_t> convertFields;
    // Index numbers of the slot's indexes to drop.
    std::vector<int32_t> dropIndexes;
    // Index numbers (1-based) of the new definition's indexes to create.
    std::vector<int32_t> createIndexes;
    // Index numbers of the slot's indexes whose uniqueness is inverted.
    std::vector<int32_t> uniquenessIndexes;
    // Positions (1 to 12) of connections that are gone.
    std::vector<int32_t> removedConnections;
    // Slot numbers of new connections.
    std::vector<int32_t> addedConnections;
};

// The key descriptor of index n of a definition over the ordering table, as
// the slot's index of it is made: each segment over its field's type, the
// record number and connection words as 4-byte numbers without lead byte,
// the whole key within 75 bytes. Answers whether the index is unique.
bool MakeDefinitionIndexKey(const RecordDefinition& definition, int16_t n, const uint8_t* orderingTable,
                            KeyDescriptor& key);

// The value type a field's stored form reads back as: two field types of
// one class hold their values in the same bytes, so records need no
// converting between them. A record-number field (24) is a class of its
// own, kept in the record's header.
int32_t FieldValueClass(int32_t valueType, uint8_t subtype);

// Replaces a picture value by its bitmap form through the installed
// converter (DataContextServices().convertPicture); false when it cannot be
// converted (the caller then makes it empty).
bool ConvertPictureToBitmap(ValueCell& picture);
// Whether the picture code installed its converter. Without one, record
// conversion keeps picture values as they are rather than lose them.
bool HavePictureConverter();
