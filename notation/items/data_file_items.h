// The open data files of the current data context as notation reaches
// them: a data file item (a member of the root's data files group, or the
// root's current data file) answers the file's alias, path, multi-user mode
// and space figures and holds two groups, its slots and its segment files.
// A file class seen under its class item answers the data file and slot
// that serve it and its storage mode.
//
// Items keep a link of the data context, never the file: a request first
// asks whether the link is still one of the context's open data files, and
// a closed file answers empty, 0 or an object holding null.
#pragma once

#include <cstdint>

#include "notation/core/kinded_item.h"
#include "notation/core/property_rows.h"

class OpenDataFile;
struct SlotFigures;

// Item kinds.
constexpr int32_t NotationFileClassItem = 21;
constexpr int32_t NotationDataFileItem = 30;
constexpr int32_t NotationSlotItem = 31;
constexpr int32_t NotationSegmentItem = 32;

// Codes of the data files group, the current data file and the groups of a
// data file.
constexpr int16_t GroupPropertyDataFiles = 69;
constexpr int16_t PropertyCurrentDataFile = 65;
constexpr int16_t GroupPropertySlots = 183;
constexpr int16_t GroupPropertySegments = 184;
// The child code of a file class under its class item.
constexpr int16_t PropertyFileClassOfClass = 148;

struct DataFileItemState {
    OpenDataFile* m_link;
    bool operator==(const DataFileItemState&) const = default;
};

class DataFileItem : public KindedItem<DataFileItem, DataFileItemState> {
public:
    explicit DataFileItem(const DataFileItemState& state);
    explicit DataFileItem(OpenDataFile* link);
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
    NotationItem* MakeChild(const ItemAddress& caller, int16_t code) override;

    OpenDataFile* Link() const { return m_link; }
    bool IsOpen() const;
    // The first item of code 69 in the chain (not owned), else a new data
    // files group (owned).
    NotationItem* GetGroupItem(bool& owned);

private:
    static const PropertyRows<DataFileItem>& Rows();
};

struct DataFileSlotItemState {
    OpenDataFile* m_link;
    int32_t m_slot;
    bool operator==(const DataFileSlotItemState&) const = default;
};

class DataFileSlotItem : public KindedItem<DataFileSlotItem, DataFileSlotItemState> {
public:
    explicit DataFileSlotItem(const DataFileSlotItemState& state);
    DataFileSlotItem(OpenDataFile* link, int32_t slot);
    ~DataFileSlotItem() override;
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;

    OpenDataFile* Link() const { return m_link; }
    int32_t Slot() const { return m_slot; }
    bool IsOpen() const;

private:
    SlotFigures Figures();
    static const PropertyRows<DataFileSlotItem>& Rows();

    // The space shares of the file's slots, made on first use.
    int32_t* m_shares = nullptr;
};

struct DataFileSegmentItemState {
    OpenDataFile* m_link;
    int16_t m_segment;
    bool operator==(const DataFileSegmentItemState&) const = default;
};

class DataFileSegmentItem : public KindedItem<DataFileSegmentItem, DataFileSegmentItemState> {
public:
    explicit DataFileSegmentItem(const DataFileSegmentItemState& state);
    DataFileSegmentItem(OpenDataFile* link, int16_t segment);
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
    bool WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) override;

    OpenDataFile* Link() const { return m_link; }
    int16_t Segment() const { return m_segment; }
    bool IsOpen() const;

private:
    static const PropertyRows<DataFileSegmentItem>& Rows();
};

struct FileClassItemState {
    Library* m_library;
    int32_t m_item;
    bool operator==(const FileClassItemState&) const = default;
};

class FileClassItem : public KindedItem<FileClassItem, FileClassItemState> {
public:
    explicit FileClassItem(const FileClassItemState& state);
    FileClassItem(Library* library, int32_t item);
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
    bool WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) override;

    Library* GetLibrary() const { return m_library; }
    int32_t Item() const { return m_item; }
    bool IsOpen() const;

private:
    // The class's default data file, else the current data file.
    OpenDataFile* ServingDataFile() const;
    // The address of the class's library, as the data file calls take it.
    ItemAddress LibraryAddress() const;
    static const PropertyRows<FileClassItem>& Rows();
};

// New items (out of memory is fatal); a missing parent is the group or
// class item above.
NotationItem* MakeDataFileItem(const ItemAddress& caller, OpenDataFile* link, NotationItem* parent,
                               int16_t code);
NotationItem* MakeDataFileSlotItem(const ItemAddress& caller, OpenDataFile* link, int32_t slot,
                                   NotationItem* parent, int16_t code);
NotationItem* MakeDataFileSegmentItem(const ItemAddress& caller, OpenDataFile* link, int16_t segment,
                                      NotationItem* parent, int16_t code);
NotationItem* MakeFileClassItem(const ItemAddress& caller, Library* library, int32_t item,
                                NotationItem* parent, int16_t code);

// The group of the open data files: the child 69 of a new root item.
NotationItem* MakeDataFilesGroupItem();
// The members of the root's data files group (member codes 40 to 49).
int16_t AnswerOpenDataFilesGroup(NotationItem* root, int16_t code1, int16_t code2, int16_t code3,
                                 NotationCallRecord& record, ValueCell& result);

// Registers the current data file (member 65 of the root) and the open data
// files group (69).
void RegisterDataFileItems();
