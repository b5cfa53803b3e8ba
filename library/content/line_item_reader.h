// LineItemReader: the item handle through which the program reads and
// changes the item lines of a search class (content column 4), and turns
// them into the tokens of a search condition.
//
// One line per field condition, calculation condition, comment or
// connective, in reading order:
//
//   COLUMN  TYPE              HOLDS
//   1       integer           kind: 0 empty, 1 field condition, 2 calculation
//                             condition, 3 comment, 4 AND, 5 OR
//   2       reference token   the field a kind-1 line is about (relative to
//                             the reader's item address)
//   3       token value       kind byte and bytes: kind 7 a compound block,
//                             kind 1 the text of a kind-2 line, kind 0 other
//   4, 5    character         two texts
//   6       integer           bits 0-7 a position 1-9, bits 8-11 four flags
//   7       integer           flags in bits 0 and 1
//   8       character         the text of a comment line
//   9       integer           the level of a connective line
//
// Compound block (column 3, kind 7):
//
//   OFFSET  SIZE  DESCRIPTION
//   0       1     entry count
//   1       ...   entries: kind (1 byte), length n (1 byte), n data bytes
//
// An entry of kind 13 is one comparison: data byte 0 the condition code,
// data byte 1 the value kind, the rest the value text (at most 250 bytes).
// The block is walked within the value's own length: an entry that would
// run past it ends the walk, whatever the count byte says.
//
// The class properties row (content column 3) as the reader uses it:
// column 1 the initialised marker, 2 the line-list flag, 3 and 4 two option
// flags, 5 an integer option, 6 the referenced file classes (a list of
// reference tokens naming a file class by group code).
#pragma once

#include <cstdint>
#include <functional>

#include "core/memory/counted_string.h"
#include "core/memory/service.h"
#include "data/context/variable_reference.h"
#include "library/store/item_handle.h"

class Library;
class ListObject;
class ValueCell;

// Line kinds.
constexpr int16_t LineEmpty = 0;
constexpr int16_t LineFieldCondition = 1;
constexpr int16_t LineCalculation = 2;
constexpr int16_t LineComment = 3;
constexpr int16_t LineAnd = 4;
constexpr int16_t LineOr = 5;
// Item kinds of decoded comparisons (10-17).
constexpr int16_t ItemAtLeast = 10;    // code 11
constexpr int16_t ItemAtMost = 11;     // code 13
constexpr int16_t ItemNotEqual = 12;   // code 14
constexpr int16_t ItemEqual = 13;      // code 20
constexpr int16_t ItemContains = 14;   // code 23
constexpr int16_t ItemBeginsWith = 15; // code 24
constexpr int16_t ItemEmpty = 16;      // code 22
constexpr int16_t ItemNotEmpty = 17;   // code 16
// Columns of an item line.
constexpr int16_t LineColumnKind = 1, LineColumnReference = 2, LineColumnData = 3, LineColumnText4 = 4,
                  LineColumnText5 = 5, LineColumnBits6 = 6, LineColumnBits7 = 7, LineColumnComment = 8,
                  LineColumnLevel = 9;
constexpr int16_t LineColumnCount = 9;
// Column-3 kinds.
constexpr uint8_t LineDataRaw = 0, LineDataText = 1, LineDataBlock = 7;
// The data kind of a decoded comment, and of a calculation's value.
constexpr int16_t LineDataComment = 16;
// The entry kind of a comparison in a compound block.
constexpr uint8_t BlockEntryComparison = 13;
// The longest value text of a comparison.
constexpr int32_t ComparisonTextLimit = 250;
// Notation properties of a search line.
constexpr int16_t LinePropertyNumberText = 1, LinePropertyCopy = 9, LinePropertyAssignable = 10,
                  LinePropertyNumber = 25, LinePropertyName = 443, LinePropertyValueText = 444,
                  LinePropertyItemKind = 570;
// Requests of a notation property.
constexpr int16_t LineRequestGet = 0, LineRequestSet = 9, LineRequestAssignable = 10, LineRequestExists = 11;
// The named constants of the item kinds.
constexpr int32_t FirstItemKindConstant = 250, LastItemKindConstant = 269;
// The longest value text property 444 describes.
constexpr int32_t LineValueTextLimit = 10000000;
// Lines a class may hold.
constexpr int16_t LineLimit = 2000;
// The level GetLevel answers for a line that is not a connective.
constexpr int16_t NoLevel = -999;
// Columns of the properties row.
constexpr int16_t SearchPropertyInitialised = 1, SearchPropertyLineList = 2, SearchPropertyOption1 = 3,
                  SearchPropertyOption2 = 4, SearchPropertyOption3 = 5, SearchPropertySubReferences = 6;
constexpr int32_t DefaultSearchOption3 = 100000;

// The decoded form of one line.
struct LineItem {
    int16_t kind = 0;
    VariableReference reference;
    String255 text;
    int16_t dataKind = 0;
    LineItem() { reference.Init(); }
};

// The lines placed at positions 1 to 9 (column 6): each slot's reference
// and four flags; count is the highest position found.
struct PositionedLines {
    struct Slot {
        VariableReference reference;
        bool flags[4] = {false, false, false, false};
        Slot() { reference.Init(); }
    };
    Slot slots[9];
    int32_t count = 0;
};

// One token of a search condition as BuildCondition sends it.
using SearchTokenSink = std::function<int16_t(int32_t code, const VariableReference* reference,
                                              ValueCell* value, bool split, int16_t valueKind)>;

// Whether a condition code joins an or-group of comparisons on one variable.
inline bool IsGroupKind20To29(int32_t code) {
    return code >= 20 && code <= 29;
}

class LineItemReader : public ItemHandle {
public:
    LineItemReader() = default;
    ~LineItemReader() override = default;

    // 0: deletes trailing empty lines, then saves with the flag.
    int16_t Save(bool flag) override;
    // 2: renumbers the references of the lines and of the referenced
    // file-class list through the map (an IntegerMap).
    int16_t RenumberReferences(void* map) override;

    // Opening (the error given back, or fatal without a pointer).
    void LineItemReaderForItem(Library* library, int32_t item, int16_t* error);
    void LineItemReaderFromBlock(MemoryBlock*& block, Library* owner, int16_t* error);
    // The editor window told of inserted and deleted lines (line, inserted).
    void SetEditorNotification(std::function<void(int16_t line, bool inserted)> notify) {
        m_notify = std::move(notify);
    }

    // ---- Lines ----
    void SetCurrentLine(int32_t n);
    int16_t CurrentLine() const { return m_line; }
    bool NextLine();
    bool PreviousLine();
    int32_t UsedLineCount(bool scan);
    ListObject* LoadCurrentLine(bool forChange);
    int16_t CurrentKind();
    bool IsKind1() { return CurrentKind() == LineFieldCondition; }
    bool IsKind2() { return CurrentKind() == LineCalculation; }
    bool IsEmptyLine();
    // A new line of the kind before the current line (or at the end), made
    // current; false, with no line current, when the list already holds
    // limit lines.
    bool InsertItemLine(int16_t kind, int32_t limit);
    void CopyLineFrom(LineItemReader& other);
    void DeleteCurrentLine();
    void DeleteAllLines();
    void DecodeItem(LineItem& out);
    void StoreItem(LineItem& item);
    bool IsKind1WithReference(const VariableReference& reference);
    bool FindFirstWithSameReference(LineItemReader& other);
    // Brings the first other kind-1 line of the same variable into
    // agreement with the current line (columns 4 to 7).
    void SyncWithSameReference();

    // ---- Columns of the current line ----
    void GetReference(VariableReference& out);
    void SetReference(const VariableReference& reference);
    void GetDataBytes(const uint8_t*& bytes, int32_t& length);
    void SetDataBytes(const uint8_t* bytes, int32_t length);
    void GetColumn4Text(CountedString& out, bool translate) { GetText(LineColumnText4, out, translate); }
    void SetColumn4Text(const CountedString& text, bool translate) {
        SetText(LineColumnText4, text, translate);
    }
    void GetColumn5Text(CountedString& out, bool translate) { GetText(LineColumnText5, out, translate); }
    void SetColumn5Text(const CountedString& text, bool translate) {
        SetText(LineColumnText5, text, translate);
    }
    void GetColumn6Bits(uint8_t& position, bool flags[4]);
    void SetColumn6Bits(uint8_t position, const bool flags[4]);
    bool Column7Bit0() { return (Integer(LineColumnBits7) & 1) != 0; }
    bool Column7Bit1() { return (Integer(LineColumnBits7) & 2) != 0; }
    void SetColumn7Bit0(bool on) { SetBit7(1, on); }
    void SetColumn7Bit1(bool on) { SetBit7(2, on); }
    void GetColumn8Text(CountedString& out, bool translate) { GetText(LineColumnComment, out, translate); }
    void SetColumn8Text(const uint8_t* bytes, int32_t length, bool translate);
    int16_t GetLevel();
    bool SetLevel(int16_t level, bool testOnly);
    // The same setters for every kind-1 line naming the current line's
    // variable.
    void SetColumn4TextForReference(const CountedString& text, bool translate);
    void SetColumn5TextForReference(const CountedString& text, bool translate);
    void SetColumn6BitsForReference(uint8_t position, const bool flags[4]);
    void SetColumn7Bit0ForReference(bool on);
    void SetColumn7Bit1ForReference(bool on);

    void GetPositionedLines(PositionedLines& out);
    // Translates the stored initial values of the class's variables whose
    // text shows unknown names ("#???") through the output character
    // table, when the translation makes them known.
    void RepairVariableTexts();

    // The notation properties of a search line on the current line (1 and
    // 25 the line number, 9 copy another search line, 10 assignable, 443
    // the field's name, 444 the value as text, 570 the item kind); false
    // for what the common handler answers.
    bool InvokeLineProperty(int16_t property, int16_t request, int32_t argumentCount, ValueCell* argument,
                            ValueCell& out);
    // What property 9 needs of the notation: the search line an object
    // value names (its reader, positioned on the line), or false.
    static Service<bool(ValueCell& object, LineItemReader*& reader)>& SearchLineOfObject();

    // ---- Levels ----
    bool NormaliseLevels(bool repair, int32_t protectedLine, bool promote, int32_t first, int32_t last,
                         int32_t parent);
    bool NormaliseAll() { return NormaliseLevels(true, 0, true, 1, UsedLineCount(false), -1); }
    bool CheckLevels(bool repair) { return NormaliseLevels(repair, 0, false, 1, UsedLineCount(false), -1); }
    int16_t SuggestedLevel();

    // ---- Class settings ----
    bool LineListFlag();
    void SetLineListFlag();
    void GetLineOptions(bool& first, bool& second, int32_t& value);
    void SetLineOptions(bool first, bool second, int32_t value);
    bool IsSubReference(int32_t groupCode);
    bool NextSubReference(int32_t& position, int32_t& groupCode);
    void AddSubReference(int32_t groupCode);
    void RemoveSubReference(int32_t groupCode);
    void ClearSubReferences();

    // ---- The search condition ----
    // Frees the condition in the holder, then builds the lines' condition
    // into it; 0 or the first error of the building.
    int16_t BuildCondition(const ItemAddress& context, MemoryBlock& holder, bool keepLive);
    // The same tokens, sent to the sink (after NormaliseAll).
    int16_t BuildConditionTokens(const ItemAddress& context, const SearchTokenSink& sink);

    ListObject* Lines() const { return m_lines; }

private:
    void AttachLineList();
    ListObject* Properties();
    ListObject* SubReferences(bool make);
    int32_t SubReferenceCode(ListObject& list, int32_t line);
    int32_t LineCount() const;
    int32_t Integer(int16_t column);
    int32_t IntegerAt(int32_t line, int16_t column);
    void SetInteger(int16_t column, int32_t value);
    void SetIntegerAt(int32_t line, int16_t column, int32_t value);
    void GetReferenceAt(int32_t line, VariableReference& out);
    void GetText(int16_t column, CountedString& out, bool translate);
    void SetText(int16_t column, const CountedString& text, bool translate);
    void SetBit7(int32_t bit, bool on);
    void ForEachLineOfVariable(const std::function<void()>& change);
    int16_t SendRun(int32_t first, int32_t last, const ItemAddress& context, const SearchTokenSink& sink);

    ItemAddress m_address;
    ListObject* m_lines = nullptr;
    std::function<void(int16_t, bool)> m_notify;
};

// The comparisons of a compound block within its length: each entry's
// condition code, value kind and value text. Answers how many were read.
struct BlockComparison {
    uint8_t code = 0;
    uint8_t valueKind = 0;
    const uint8_t* text = nullptr;
    int32_t length = 0;
};
int32_t ReadBlockComparisons(const uint8_t* bytes, int32_t length,
                             const std::function<void(const BlockComparison&)>& each, bool firstOnly = false);
