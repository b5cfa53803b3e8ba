// DefinitionReader: the item handle through which the program reads and
// edits a file class (and the system table "#LIBVARS").
//
// The class keeps its fields and indexes as a RecordDefinition in content
// column 7 and its class-level settings in the class properties row
// (content column 3):
//
//   COLUMN  MEANING
//   1       initialised marker: 0 in a new class, 1 once a reader opened it
//   2       class mode, integer (0 in a new class; constants 290-299)
//   3       expected record count, integer (1000 in a new class)
//   4       class word, 16-bit integer
//   5       list of connected file classes: one line each, column 1 a
//           reference token whose address is this class's and whose group
//           code is the connected class; at most 12 lines
//
// Field numbers and index entry numbers run from 1 to 400. The reader keeps
// a current field (the handle's current line) and a current index entry,
// both 0 for none; they survive saves.
#pragma once

#include <cstdint>
#include <functional>

#include "core/rows/field_types.h"
#include "library/store/item_handle.h"

class CountedString;
class IntegerMap;
class Library;
class RecordDefinition;
class ValueCell;

// Columns of the class properties row of a file class.
constexpr int16_t PropertyInitialised = 1;
constexpr int16_t PropertyClassMode = 2;
constexpr int16_t PropertyExpectedRecords = 3;
constexpr int16_t PropertyClassWord = 4;
constexpr int16_t PropertyConnections = 5;
// The expected record count of a new file class.
constexpr int32_t DefaultExpectedRecords = 1000;
// Fields and index entries a definition may hold.
constexpr int16_t DefinitionEntryLimit = 400;
// Connected file classes a class may have.
constexpr int32_t ConnectionLimit = 12;
// The notation properties of a file class the reader answers.
constexpr int16_t PropertyDefinitionValue = 246;
constexpr int16_t PropertyFileClassMode = 580;
// The named constants of the class modes.
constexpr int32_t FirstClassModeConstant = 290, LastClassModeConstant = 299;
// Requests of a notation property: read, assign, and whether it can be
// assigned.
constexpr int16_t PropertyRequestGet = 0, PropertyRequestSet = 9, PropertyRequestAssignable = 10;

// A field's type as the reader tells it: the definition's type, subtype and
// length, whether the class indexes the field and the key length of its
// index; typeStep and subtypeStep are NextDataType's position.
struct DefinitionFieldType : FieldType {
    bool indexed = false;
    int16_t keyLength = 0;
    int16_t typeStep = 0;
    int16_t subtypeStep = 0;
};

class DefinitionReader : public ItemHandle {
public:
    DefinitionReader() = default;
    ~DefinitionReader() override = default;

    // 0: deletes trailing fields without a name, then saves with the flag.
    int16_t Save(bool flag) override;
    // 2: maps the group code of every connected file class through the map
    // (an IntegerMap); collecting maps note the codes in use.
    int16_t RenumberReferences(void* map) override;
    // 3: rebuilds the definition's name lookup and, with the flag, saves.
    void RebuildNameIndex(bool flag) override;

    // Opening (the error given back, or fatal without a pointer). A class
    // met for the first time is initialised and saved.
    void Open(Library* library, int32_t item, int16_t* error);
    void OpenNew(MemoryBlock*& holder, Library* owner, int16_t* error);

    // Fields.
    bool NextField();
    bool PreviousField();
    void SelectField(int16_t n);
    int16_t CurrentField() const { return m_line; }
    int16_t FieldCount() const;
    bool FindField(const CountedString& name, bool convert);
    void GetFieldName(CountedString& out, bool convert) const;
    void SetFieldName(const CountedString& name, bool convert);
    void GetFieldText(CountedString& out, bool convert) const;
    void SetFieldText(const CountedString& text, bool convert);
    void GetFieldType(DefinitionFieldType& out) const;
    void SetFieldType(const DefinitionFieldType& type);
    void GetFieldFlags(bool& first, bool& second) const;
    void SetFieldFlags(bool first, bool second);
    void SetFieldFlag(uint32_t value);
    uint32_t FieldColumn12() const;
    void DeleteCurrentField();
    int16_t IndexOfField(int16_t field) const;

    // Index entries.
    void SelectIndex(int16_t n);
    int16_t CurrentIndex() const { return m_index; }
    int16_t IndexCount() const;
    void GetIndexName(CountedString& out, bool convert) const;
    void SetIndexName(const CountedString& name, bool convert);
    void GetIndexText(CountedString& out, bool convert) const;
    void SetIndexText(const CountedString& text, bool convert);
    uint8_t IndexFlag() const;
    uint8_t GetIndexValue() const;
    void SetIndexValue(uint8_t value);
    bool GetIndexParts(int16_t segment, int16_t& field, uint8_t& length, uint8_t& start, bool& flag) const;
    void SetIndexParts(int16_t segment, int16_t field, uint8_t length, uint8_t start, bool flag);
    void DeleteIndexPart(int16_t segment);
    void DeleteIndex();

    // Class settings.
    int32_t GetClassMode();
    void SetClassMode(int32_t value);
    int32_t GetExpectedRecordCount();
    void SetExpectedRecordCount(int32_t value);
    int16_t GetClassWord();
    void SetClassWord(int16_t value);
    // Connected file classes.
    bool IsConnectedTo(int32_t groupCode);
    bool NextConnectedFile(int32_t& position, int32_t& groupCode);
    // Adds or removes a connection; false when it was refused (a 13th
    // class, or no content).
    bool SetConnection(int32_t groupCode, bool add);
    int32_t ConnectionCount();

    // The whole definition.
    uint32_t GetDefinitionValue() const;
    void SetDefinitionValue(uint32_t value);
    // The definition with the names of the connected classes in its name
    // buffer; with copy a new copy the caller owns.
    RecordDefinition* GetDefinition(bool copy);
    void SetDefinition(RecordDefinition* definition, bool owns);
    RecordDefinition* Definition() const { return m_definition; }
    // The disk space the class needs for the record count (0: the expected
    // count): low and high estimates in bytes, the fixed and the full
    // record size.
    void EstimateDataSize(int32_t records, int32_t& low, int32_t& high, int32_t& fixedSize,
                          int32_t& fullSize);

    // The file class's notation properties 246 and 580; false for every
    // other request and property (they go to the common handler).
    bool InvokeFileClassProperty(int16_t property, int16_t request, ValueCell* argument, ValueCell& out);

    // The next entry of the data types offered in type menus; false (and
    // type 20) at the end.
    static bool NextDataType(DefinitionFieldType& type, Library* library, bool& produced);

private:
    void TakeDefinition();
    void InitialiseClass();
    ListObject* Properties();
    ListObject* Connections(bool make);
    int32_t ConnectionCode(ListObject& list, int32_t line);

    RecordDefinition* m_definition = nullptr;
    int16_t m_index = 0;
};

// The size estimate's index blocks: (13 n) div (8 (510 div k)) + 1.
int32_t IndexBlocks(int32_t records, int32_t keyLength);

// The number of the text that names a data type.
int32_t DataTypeTextNumber(int32_t valueType, uint8_t subtype);
// The name of a data type: the text of its number, with a "#DFORMS" date
// format and the length as asked, in short or detail form.
using TextLoader = std::function<void(int32_t number, CountedString& out)>;
void DataTypeText(const DefinitionFieldType& type, Library* library, CountedString& out, bool shortForm,
                  bool dateFormat, bool withLength, const TextLoader& loader = nullptr);
