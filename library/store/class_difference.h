// Differences between two class contents, and rebuilding a content from its
// base and a difference.
//
// Compare takes a changed content A and its base B (both class content rows)
// and gives a difference list; apply takes that list and B and rebuilds A.
// The difference list has four columns:
//
//   COLUMN  TYPE     HOLDS
//   1       integer  the content column the line is about (1 to 14)
//   2       integer  columns 1, 2, 11: A's value; columns 4, 8: the object's
//                    identifier (column 1 of the object line); columns 5,
//                    14: the line number in A; others empty
//   3       integer  1 when the line carries a change, else empty
//   4       binary   the new bytes of a changed line: A's stored column
//                    (3, 6, 7, 9, 10, 12, 13) or A's packed line (4, 5, 8,
//                    14); empty for an unchanged line
//
// Line 1 is always about column 1, with the class type as its value. Object
// lines (columns 4 and 8) are matched by identifier, so an object that moved
// is still found. Line 1 of the methods (column 5) holds the class's own
// methods and line k + 1 the methods of the object in line k of column 4;
// a counter of method lines keeps that pairing while objects are matched.
// The transfer columns 12 and 13 are listed but never count as a
// difference on their own.
//
// A rebuilt list takes its columns, storage kind and limits from B's list
// of the same column (the difference carries only the packed lines), so a
// list that B lacks entirely cannot be rebuilt (8096). A column the
// difference leaves empty is left at its default in the rebuilt content,
// which reads as empty too: the packed bytes equal A's unless A held an
// empty value written explicitly there.
#pragma once

#include <cstdint>

class ListObject;
class ValueCell;

class ClassDifference {
public:
    // result may be the same cell as a (the evaluator's first argument); it
    // is set only when the work is done.
    ClassDifference(ValueCell& result, ValueCell& a, ValueCell& b);
    ~ClassDifference();
    ClassDifference(const ClassDifference&) = delete;
    ClassDifference& operator=(const ClassDifference&) = delete;

    // A is the changed content, B its base: the difference list becomes the
    // result; 8095 when nothing differs, 8093 when either is no row.
    int16_t Compare();
    // A holds the difference list, B the base: the rebuilt content becomes
    // the result, or B with 8095 when nothing differs.
    int16_t Apply();

    int16_t NewList();
    int16_t CompareTypes();
    int16_t CheckHeader();
    int16_t AddValueLine(int16_t column, int32_t value, bool changed);
    int16_t AddDataLine(int16_t column, const uint8_t* bytes, int32_t length, bool changed);
    int16_t AddRowLine(int16_t column, int32_t value, const uint8_t* bytes, int32_t length, bool changed);
    int16_t CompareBinaryColumn(int16_t column);
    int16_t CompareDefinitionColumn(int16_t column);
    int16_t CompareListColumn(int16_t column);
    int16_t CompareLine(int16_t column, int32_t lineA, int32_t lineB);
    int16_t ApplyListLine(int16_t column, int32_t line);
    int16_t ApplyBinaryColumn(int16_t column, int32_t line);
    int16_t ApplyDefinitionColumn(int16_t column, int32_t line);

    bool Differs() const { return m_differs != 0; }

private:
    enum Mode : uint8_t { ModeCompare = 0, ModeApply = 1 };

    ListObject* ListOf(ListObject* row, int16_t column);
    ListObject* NewListFor(int16_t column);
    void LineOfList(int32_t line, int16_t& column, int32_t& value, bool& changed, const uint8_t*& bytes,
                    int32_t& length);

    uint8_t m_differs = 0;
    uint8_t m_mode = ModeCompare;
    ListObject* m_list = nullptr; // the difference list (owned while comparing)
    ValueCell* m_result = nullptr;
    ValueCell* m_a = nullptr;
    ValueCell* m_b = nullptr;
    ListObject* m_rowA = nullptr;
    ListObject* m_rowB = nullptr;
    ListObject* m_newRow = nullptr;  // the content being rebuilt (owned)
    ListObject* m_newLists[15] = {}; // its lists, held by its cells
    int32_t m_counter = 0;
};

// The first line of the list whose column 1 equals the identifier; 0 when
// none.
int32_t FindLineById(int32_t identifier, ListObject& list);

// The calculation functions: each runs one ClassDifference and answers its
// result code.
int16_t ComputeClassDifference(ValueCell& result, ValueCell& changed, ValueCell& base);
int16_t ApplyClassDifference(ValueCell& result, ValueCell& difference, ValueCell& base);
