// File index and index segment items: one index of a file class (the
// members of the class's indexes group 581) and one segment of such an index
// (the members of the index's segments group 592).
//
// The items keep only numbers (library, class, index n, segment s) and read
// and write the index through a DefinitionReader opened on the class for
// each request. An item is answered only while the class is live, the
// reader opens and n lies in 1 to the index count. Deleting an index or a
// segment renumbers the later ones, so an item made before then names
// another index or segment, or one beyond the count: a segment item beyond
// the segment count reads empty values and refuses every change, so that a
// stale item never adds segments to the index.
#pragma once

#include <cstdint>

#include "notation/core/kinded_item.h"
#include "notation/core/property_rows.h"

class DefinitionReader;
class Library;

constexpr int32_t NotationFileIndexItem = 22;
constexpr int32_t NotationIndexSegmentItem = 23;
// Properties of indexes and segments.
constexpr int16_t PropertyIndexFieldName = 443;
constexpr int16_t PropertySegmentFlag = 453;
constexpr int16_t PropertyIndexFlag = 590;
constexpr int16_t PropertyIndexSingleSegment = 591;
constexpr int16_t PropertyIndexSegments = 592;
constexpr int16_t PropertySegmentGroup = 595;
constexpr int16_t PropertySegmentLength = 596;
// The description of the add member of the segments group.
constexpr int32_t TextAddSegmentDescription = 914;

struct FileIndexItemState {
    Library* m_library;
    int32_t m_class;
    int16_t m_index;
    bool operator==(const FileIndexItemState&) const = default;
};

class FileIndexItem : public KindedItem<FileIndexItem, FileIndexItemState> {
public:
    explicit FileIndexItem(const FileIndexItemState& state);
    FileIndexItem(Library* library, int32_t classItem, int16_t index);

    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
    bool WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) override;

    Library* GetLibrary() const { return m_library; }
    int32_t ClassItem() const { return m_class; }
    int16_t Index() const { return m_index; }

private:
    struct OpenIndex;
    static const PropertyRows<OpenIndex>& Rows();
    PropertyAnswer AnswerText(OpenIndex& index, PropertyCall& call);
};

struct IndexSegmentItemState {
    Library* m_library;
    int32_t m_class;
    int16_t m_index;
    int16_t m_segment;
    bool operator==(const IndexSegmentItemState&) const = default;
};

class IndexSegmentItem : public KindedItem<IndexSegmentItem, IndexSegmentItemState> {
public:
    explicit IndexSegmentItem(const IndexSegmentItemState& state);
    IndexSegmentItem(Library* library, int32_t classItem, int16_t index, int16_t segment);

    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
    bool WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) override;

    Library* GetLibrary() const { return m_library; }
    int32_t ClassItem() const { return m_class; }
    int16_t Index() const { return m_index; }
    int16_t Segment() const { return m_segment; }

private:
    struct OpenSegment;
    static const PropertyRows<OpenSegment>& Rows();
};

// A new index item; without a parent it hangs from the file class's
// indexes group (code 581).
NotationItem* MakeFileIndexItem(const ItemAddress& caller, Library* library, int32_t classItem, int16_t index,
                                NotationItem* parent, int16_t code);
// A new segment item; without a parent it hangs from the segments group
// (code 592) of a new index item for its index.
NotationItem* MakeIndexSegmentItem(const ItemAddress& caller, Library* library, int32_t classItem,
                                   int16_t index, int16_t segment, NotationItem* parent, int16_t code);

// The segments group of an index (property 592 of the index item, whose
// reader is open with the index selected): the member codes 41, 42, 44 to
// 47 and 49 on at most 9 segments.
int16_t AnswerIndexSegments(FileIndexItem* item, DefinitionReader& reader, int16_t p, int16_t c, int16_t d,
                            NotationCallRecord& record, ValueCell& result);

// Registers the index items as owners of variables.
void RegisterIndexItems();
