// ClassMethodTable: the accessor of a class's methods and class variables.
//
// Both live in the class's content row (library/store/class_content.h):
// column 5 holds the method list, column 6 the definitions of the class
// variables (an empty value when there are none). The method list has up to
// 501 rows; row r (1-based) holds method number r - 1:
//
//   COLUMN  VALUE                  HOLDS
//   1       token value (34)       the method's name, a kind byte and bytes
//   2       integer (26)           the method number kept in the holder
//   3       binary (28)            the method's code (stored lines, lead
//                                  byte included; method/method_code.h)
//   4       definition (30)        the method's local variables; empty when
//                                  it has none
//   5       integer (26)           a 16-bit flag value of the method
//
// The method editor, the interpreter's method cache, execution contexts,
// method names and the method text compiler read and write methods through
// it: select a row, load it into a MethodCode, store a MethodCode back (which
// drops the cached copy of that method), keep the class variables.
#pragma once

#include <cstdint>
#include <vector>
#include <memory>

#include "core/memory/counted_string.h"
#include "library/store/item_handle.h"
#include "method/store/method_rows.h"

class IntegerMap;
class Library;
class ListObject;
class MemoryBlock;
class MethodCode;
class RecordDefinition;
struct ItemAddress;

// The most code a method may hold.
constexpr int32_t MaximumMethodCode = 30000;
// A method's stored number carries flags above the number itself.
constexpr uint16_t MethodNumberMask = 0x0FFF;
// The event queue is emptied before the method runs from a menu line.
constexpr uint16_t MethodFlagClearsEventQueue = 0x1000;

// Columns of a method row.
constexpr int16_t MethodColumnName = 1;
constexpr int16_t MethodColumnNumber = 2;
constexpr int16_t MethodColumnCode = 3;
constexpr int16_t MethodColumnLocals = 4;
constexpr int16_t MethodColumnFlag = 5;
constexpr int16_t MethodColumnCount = 5;

struct KeptCallSetup;

class ClassMethodTable : public ItemHandle {
public:
    ClassMethodTable() = default;
    // Opens the class item of the library; error receives 0 or the error
    // that kept it from opening (the class is not there, cannot be read, or
    // the library is no library).
    ClassMethodTable(Library* library, int32_t classItem, int16_t& error);
    ~ClassMethodTable() override = default;

    // The other ways of opening: a new unsaved content (over the block when
    // it holds one, else a new content of the class type), an existing
    // content row, another handle's item (not owning), another table.
    int16_t OpenForClass(MemoryBlock*& block, Library* owner, int32_t classType);
    int16_t OpenForList(ListObject* content, bool owns, Library* owner);
    int16_t OpenForItem(const ItemHandle& other);
    int16_t CopyFrom(const ClassMethodTable& other);
    bool IsOpen() const { return Content() != nullptr; }
    // Same selected method, library and item.
    bool Equals(const ClassMethodTable& other) const;

    // ---- Slots 2 and 3 of the item handle ----
    // Renumbers the references of every method through the map
    // (an IntegerMap).
    int16_t RenumberReferences(void* map) override;
    // Rebuilds the name lookups of the class variables and of every
    // method's locals; with the flag the item is saved when any was found.
    void RebuildNameIndex(bool save) override;

    // ---- Rows ----
    // n outside 0 to 500 deselects; the list grows to n + 1 rows when it is
    // shorter.
    void SelectMethod(int16_t n);
    int16_t SelectedMethod() const { return m_selected; }
    int16_t GetMethodCount() const;
    // Finds the method of the name (case-insensitive; a method without name
    // answers to "P" and its number) and selects it; false with nothing
    // selected.
    bool FindMethodByName(const CountedString& name, bool convert);
    // The method number whose stored name bytes equal the name, ignoring
    // case; -1 when none.
    int16_t FindMethodRowByRawName(const CountedString& name) const;
    // The first method that has lines and whose stored name bytes are the
    // name's exactly (case counts); -1 when none. Reads no code.
    int16_t FindMethodWithLinesByName(const CountedString& name) const;
    // The selected method's name as text (empty when it has none).
    void GetMethodName(CountedString& out) const;
    // The class name, the library separator and the method name.
    void GetQualifiedMethodName(CountedString& out, bool convert) const;
    // The selected method's name as stored (its compiled bytes; none when
    // it has no name).
    void GetMethodNameBytes(std::vector<uint8_t>& out) const;
    // Stores the name (in token form) as the selected method's name.
    void SetMethodName(const CountedString& name);
    int16_t GetMethodNumber() const;
    int16_t GetMethodFlag() const;
    void SetMethodFlag(int16_t value);
    // The selected method's code bytes (no bytes and length 0 without).
    void GetMethodCodeBytes(const uint8_t*& bytes, int32_t& length) const;
    void InsertMethodRow(int16_t n);
    // With last below 0 deletes row n + 1; otherwise moves rows n + 2 to
    // last + 1 up by one and empties row last + 1.
    void RemoveMethodRows(int16_t n, int16_t last);
    void MoveMethodRow(int16_t a, int16_t b);
    // Drops rows from the end while the last has neither name nor code.
    void TrimEmptyMethods();

    // ---- Loading and storing ----
    // The selected method into the holder (emptied without a selection).
    void LoadMethod(MethodCode& holder, bool withLocals) const;
    void LoadMethodWithOffsets(MethodCode& holder, bool withLocals) const;
    // Method n's number, name, code and local variable definitions into the
    // holder; true when the method exists and has lines. With loadSerial,
    // a load given from the kept loads of a method read again and again
    // gives the serial of that kept load, the same for every load of the
    // same stored code and locals and never a method cache entry's serial;
    // any other load gives 0.
    bool LoadMethodCodeOnly(int16_t n, MethodCode& holder, uint64_t* loadSerial = nullptr) const;
    // A holder of method n of the library's class as LoadMethodCodeOnly
    // would give it now from the method's kept load, with that load's
    // serial: one given back after an earlier load (GiveBackKeptLoad), taken
    // again in place of opening the class and copying the code and the
    // locals' definition anew; null when none was given back or the classes
    // stamp moved on since the load was kept. Every change of a method row
    // through this table moves the stamp on, and so do replacing, dropping
    // or loading a class's cached content: while it stands, the row's code,
    // locals, name and number are the ones the load read, and the class
    // opens to the same content, so nothing needs reading to prove it.
    static std::unique_ptr<MethodCode> TakeKeptLoad(Library* library, int32_t classItem, int16_t n,
                                                    uint64_t& loadSerial);
    // Gives back a holder filled with the kept load of that serial (by
    // LoadMethodCodeOnly or TakeKeptLoad) for the next load of the method;
    // a holder changed since, or of a load no longer kept, is deleted.
    static void GiveBackKeptLoad(std::unique_ptr<MethodCode> holder, uint64_t loadSerial);
    // What the calls of the kept load of that serial give their parameters
    // by (KeptCallSetup), made empty for a load kept anew; null when no load
    // of that serial is kept.
    static KeptCallSetup* CallSetupOfLoad(uint64_t loadSerial);
    // Method n's name as LoadMethodCodeOnly would give it, without reading
    // its code or locals; false (and an empty name) when it answers false.
    bool GetNameOfMethodWithCode(int16_t n, CountedString& out) const;
    // Stores the holder into the selected method (into the row of the
    // holder's own number when none is selected; the selection stays), with its local variable definitions
    // when asked; 0, or 2864 when the code exceeds 30000 bytes (nothing is stored then). The method cache
    // drops its copy.
    int16_t StoreMethod(const MethodCode& holder, bool withLocals = true);
    // The parameter text of a command-79 line among the selected method's
    // leading lines of commands 145, 147 and 79.
    bool GetLeadingCommand79Text(CountedString& out) const;
    // The class variables: the held definition or a copy (null when there
    // are none).
    RecordDefinition* GetClassVariables(bool copy) const;
    // 0 stored, 1 nothing to store (none given, or unchanged and not
    // forced), 1109 when the copy cannot be made.
    int16_t StoreClassVariables(RecordDefinition* definition, bool adopt, bool force);

    // ---- Whole-class operations ----
    // For every method: load, renumber its references through the map and
    // store it when the map writes back; then the class variables' initial
    // values. 0 or a storing error.
    int16_t RenumberAllMethods(const ItemAddress& classAddress, IntegerMap& map);
    // Takes the other class's variables into this class by name; the other
    // class's methods are renumbered to the merged numbering and both
    // classes keep the merged definitions.
    int16_t MergeClassVariables(ClassMethodTable& other, bool rename, bool ignoreCase);
    // The clipboard operations of methods; clipboard items of classes do
    // not exist yet, so there is nothing to copy or paste: 1.
    int16_t CopyMethodToClipboard(MemoryBlock*& out);
    int16_t PasteMethodFromClipboard(MemoryBlock* data);

    void GetClassName(CountedString& out) const;

    // The class's name; empty when it is not there.
    static void ClassNameOf(Library* library, int32_t classItem, CountedString& out);
    static bool IsTemporaryItem(Library* library, int32_t classItem);

private:
    // The method list of column 5 (made empty in the cell when it holds
    // none); null without content.
    ListObject* MethodList(bool make) const;
    void AttachList();
    // Marks the method list changed and moves on the classes stamp: what a
    // method's name finds may differ from now on, saved or not.
    void MarkMethodsChanged();
    ItemAddress ClassScope() const;
    // The code of method n (row n + 1) when it has lines; false for a row
    // past the list or of no lines.
    bool CodeOfMethodWithLines(int16_t n, const uint8_t*& code, int32_t& length) const;

    int16_t m_selected = -1;
    ListObject* m_methods = nullptr;
};
