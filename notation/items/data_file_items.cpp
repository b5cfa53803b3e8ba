/*
 * Answers notation requests on open data files, their slots and segments, and on file classes, by
 * turning property codes into calls on the data layer. An item keeps a pointer to its file or
 * library and a number, and asks anew on a request whether that file or library is still open. A
 * request tries the item's own object and type answers, then its rows, for a data file next the
 * root or a member group, and last the NotationItem base. Groups and makers create items on
 * demand, the makers with a parent chain up to the root. RegisterDataFileItems ties the current
 * data file and the data files group to the root.
 */
#include "notation/items/data_file_items.h"

#include <cmath>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/rows/record_definition.h"
#include "core/text/number_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_file_admin.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "data/files/data_file.h"
#include "data/files/open_data_file.h"
#include "library/content/definition_reader.h"
#include "library/manage/class_management.h"
#include "library/manage/open_data_files.h"
#include "library/manage/open_libraries.h"
#include "library/store/item_cache.h"
#include "library/store/item_handle.h"
#include "library/store/library.h"
#include "notation/core/call_arguments.h"
#include "notation/core/chain_references.h"
#include "notation/core/item_kind_registry.h"
#include "notation/core/member_groups.h"
#include "notation/core/method_language.h"
#include "notation/core/notation_token.h"
#include "notation/core/property_rows.h"
#include "notation/items/class_items.h"
#include "notation/items/library_item.h"
#include "notation/items/open_objects_group.h"
#include "notation/items/root_item.h"

namespace {

constexpr int16_t PropertyMultiUser = 114;
constexpr int16_t PropertyFilePath = 102;
constexpr int16_t PropertyTotalSpace = 180;
constexpr int16_t PropertyFreeSpace = 181;
constexpr int16_t PropertyAdministrativeSpace = 182;
constexpr int16_t PropertyContainer = 24;
constexpr int16_t PropertyOpenDefinition = 195;
constexpr int16_t PropertyFixedSlot = 190;
// A slot's figures: its fields, records, average and largest record size.
constexpr int16_t PropertySlotFieldCount = 191;
constexpr int16_t PropertySlotRecordCount = 192;
constexpr int16_t PropertySlotAverageSize = 193;
constexpr int16_t PropertySlotLargestSize = 194;
constexpr int16_t PropertyLockListMode = 196;
constexpr int16_t PropertyDefinitionTag = 246;
constexpr int16_t PropertyStorageMode = 580;
constexpr int16_t PropertyClassDataFile = 585;
constexpr int16_t PropertyClassSlot = 586;
constexpr int16_t MemberAddAtEnd = 44;
constexpr int16_t MemberRemove = 49;
// Segment sizes, slot sizes and space figures come from the data layer in blocks and are given to
// the notation in bytes, so they are multiplied by this on the way out: 3 blocks read as 1536.
constexpr int32_t BlockBytes = 512;
// Description texts of the groups' add and remove members.
constexpr int32_t TextOpenDataFileDescription = 904;
constexpr int32_t TextCloseDataFileDescription = 905;
constexpr int32_t TextAddSegmentDescription = 922;

const int16_t DataFileNumbers[] = {64, 67, 68, 114, 102, 180, 181, 182, 183, 184, 0};
const int16_t SlotNumbers[] = {190, 191, 192, 193, 194, 180, 196, 246, 195, 0};
const int16_t SegmentNumbers[] = {102, 180, 0};
const int16_t FileClassNumbers[] = {580, 585, 586, 0};

// The table is built on the first call, so it is ready whenever the first item is constructed.
// Item constructors hand its address to KindedItem, so it has to stay in place for as long as
// items exist; the static gives it that life. The three tables below work the same way.
const PropertyTable& DataFileTable() {
    static const PropertyTable table = MakeKindPropertyTable(DataFileNumbers);
    return table;
}
const PropertyTable& SlotTable() {
    static const PropertyTable table = MakeKindPropertyTable(SlotNumbers);
    return table;
}
const PropertyTable& SegmentTable() {
    static const PropertyTable table = MakeKindPropertyTable(SegmentNumbers);
    return table;
}
const PropertyTable& FileClassTable() {
    static const PropertyTable table = MakeKindPropertyTable(FileClassNumbers);
    return table;
}

// The answer for an object that is gone: an object result that holds no item, which a caller can
// tell from the integer 0 that assignments give for a failure.
void SetNull(ValueCell& result) {
    result.SetObject(nullptr, true);
}

// Argument 1 as text (at most 255 characters).
bool GivenArgumentInteger(NotationItem* item, int32_t n, NotationCallRecord& record, int32_t& out) {
    // Argument n is evaluated in the context of the item. A missing argument leaves 0 in out, so
    // callers that ignore the return value, such as the multi-user and lock list assignments, read
    // it as "off".
    FullValueCell argument;
    bool given = EvaluateCallArgument(item, n, record, argument);
    out = given ? argument.GetInteger() : 0;
    argument.Release();
    return given;
}

// Reads a size as a double, so byte counts beyond the 32-bit integers get through. The return
// value tells only whether the argument was given: an argument that is no number returns true with
// 0 in out.
bool ArgumentNumber(NotationItem* item, int32_t n, NotationCallRecord& record, double& out) {
    FullValueCell argument;
    bool given = EvaluateCallArgument(item, n, record, argument);
    out = 0;
    if (given) {
        int16_t decimals = 0;
        bool ok = false;
        argument.GetNumber(out, decimals, ok);
        if (!ok)
            out = 0;
    }
    argument.Release();
    return given;
}

// The first item of the code in the chain (not owned), else a new one.
NotationItem* ChainItemOrNew(NotationCallRecord& record, int16_t code, NotationItem* (*make)(void*),
                             void* context, bool& owned) {
    // The search starts at the head of the call's chain, so a group the request already passed
    // through is used again and no second chain is built for it. A record without a head goes
    // straight to make.
    NotationItem* found = record.head != nullptr ? record.head->FindInChain(code, code) : nullptr;
    owned = found == nullptr;
    return found != nullptr ? found : make(context);
}

// Takes the owned flag as ChainItemOrNew or GetGroupItem set it. A new item passes to the result;
// a borrowed one still belongs to the caller's chain, so the result is made independent of it
// before that chain goes away.
void AnswerChainItem(ValueCell& result, NotationItem* item, bool owned) {
    result.SetObject(item, owned);
    if (!owned)
        result.MakeIndependent();
}

// ---- Slots and segments groups ----

class SlotsGroup : public MemberGroup {
public:
    // Keeps the file item and the caller's address without owning them. It is built on the stack
    // inside DataFileItem::InvokeProperty for one request and must not outlive it.
    SlotsGroup(DataFileItem* file, const ItemAddress& caller) : m_file(file), m_caller(caller) {}
    int32_t MemberKind() const override { return NotationSlotItem; }
    // Slots can be found by name or number and walked, but neither added nor removed here, so no
    // add or remove member is listed.
    bool Handles(int16_t member) const override {
        return member == MemberByName || member == MemberByNumber || member == MemberFirst ||
               member == MemberNext;
    }
    NotationItem* MakeGroupItem(NotationItem*, int16_t groupCode, NotationCallRecord&) override {
        // Builds a fresh file item from the link and leaves m_file alone, because m_file is the
        // item answering the request and cannot also become the parent of the new group item.
        NotationItem* file = MakeDataFileItem(m_caller, m_file->Link(), nullptr, 0);
        return MakePlainItem(groupCode, file);
    }
    NotationItem* FindByName(ValueCell& name, NotationCallRecord&) override {
        CountedText<255> text;
        name.FormatText(text, false);
        int32_t slot = 0;
        // The data file does the search and fills in the slot number; a name it does not know
        // gives no member.
        if (!FindSlotByName(m_file->Link(), text, slot, false))
            return nullptr;
        return Member(slot);
    }
    NotationItem* FindByNumber(int32_t number, NotationCallRecord&) override {
        // Whether a slot exists is read from its name: a number without a slot leaves the name
        // empty, and the answer is then null.
        CountedText<255> name;
        GetSlotName(m_file->Link(), number, name, false);
        return name.IsEmpty() ? nullptr : Member(number);
    }
    NotationItem* First(NotationCallRecord&) override {
        // NextSlotNumber moves the number on to the following slot, so starting from 0 yields the
        // first one. Next starts from the member's own slot in the same way, and neither relies on
        // slot numbers being consecutive.
        int32_t slot = 0;
        return NextSlotNumber(m_file->Link(), slot) ? Member(slot) : nullptr;
    }
    NotationItem* Next(NotationItem* member, NotationCallRecord&) override {
        // The cast is valid for slot items alone; IsOwnMember is the test that tells them apart.
        int32_t slot = static_cast<DataFileSlotItem*>(member)->Slot();
        return NextSlotNumber(m_file->Link(), slot) ? Member(slot) : nullptr;
    }
    // The kind alone is not enough: a slot item of another open data file has the same kind, so
    // the data file found through the item's chain must be this group's too.
    bool IsOwnMember(NotationItem* item) const override {
        return item != nullptr && item->Kind() == NotationSlotItem && DataFileOfChain(item) == m_file->Link();
    }

private:
    NotationItem* Member(int32_t slot) {
        if (slot < 1)
            return nullptr;
        // The new item gets neither code nor parent here, unlike one from MakeDataFileSlotItem.
        auto* item = NewItem<DataFileSlotItem>(m_file->Link(), slot);
        return item;
    }
    DataFileItem* m_file;
    const ItemAddress& m_caller;
};

// Segments are found by number only, counting from 1. Adding and removing change the data file
// itself and not just the items, and both report success only when the data layer returns 0.
class SegmentsGroup : public MemberGroup {
public:
    SegmentsGroup(DataFileItem* file, const ItemAddress& caller) : m_file(file), m_caller(caller) {}
    int32_t MemberKind() const override { return NotationSegmentItem; }
    bool Handles(int16_t member) const override {
        // The range 44 to 46 begins at MemberAddAtEnd. DescriptionText uses the same range, so the
        // two have to change together. As no position is needed, Add treats these members alike
        // and ignores its first two parameters.
        return member == MemberByNumber || member == MemberFirst || (member >= 44 && member <= 46) ||
               member == MemberNext || member == MemberRemove;
    }
    int32_t AddArgumentCounts() const override { return 0x0202; }
    int32_t DescriptionText(int16_t member) const override {
        return member >= 44 && member <= 46 ? TextAddSegmentDescription : 0;
    }
    // The open test comes first, so the link of a closed file is never handed to CanAddSegment.
    bool CanAdd(int16_t) const override { return m_file->IsOpen() && CanAddSegment(m_file->Link()); }
    bool AddNeedsPosition() const override { return false; }
    NotationItem* MakeGroupItem(NotationItem*, int16_t groupCode, NotationCallRecord&) override {
        NotationItem* file = MakeDataFileItem(m_caller, m_file->Link(), nullptr, 0);
        return MakePlainItem(groupCode, file);
    }
    NotationItem* FindByNumber(int32_t number, NotationCallRecord&) override {
        bool lastAndEmpty = false;
        // The upper limit comes from the item, which stores its segment as int16_t: 32768 would
        // turn into -32768 in Member. A size of 0 or less means there is no such segment to answer
        // with.
        if (number < 1 || number > 0x7FFF || GetSegmentSize(m_file->Link(), number, lastAndEmpty) <= 0)
            return nullptr;
        return Member(number);
    }
    // The first segment is segment 1 whether the file is open or not.
    NotationItem* First(NotationCallRecord&) override { return Member(1); }
    NotationItem* Next(NotationItem* member, NotationCallRecord&) override {
        // Segment numbers follow one another, so the next is found by adding 1. In a file with
        // three segments the step from 3 asks for the size of 4, gets none and ends the walk.
        int32_t next = static_cast<DataFileSegmentItem*>(member)->Segment() + 1;
        bool lastAndEmpty = false;
        if (next > 0x7FFF || GetSegmentSize(m_file->Link(), next, lastAndEmpty) <= 0)
            return nullptr;
        return Member(next);
    }
    // Expects the folder at firstArgument and the size in bytes right after it. Null tells the
    // caller that nothing was added, be it for a closed file, an unusable size or a failure in the
    // data layer.
    NotationItem* Add(NotationItem*, bool, int32_t firstArgument, NotationCallRecord& record) override {
        if (!m_file->IsOpen())
            return nullptr;
        CountedText<255> folder;
        EvaluateCallArgumentAsText(m_file, firstArgument, record, folder);
        double bytes = 0;
        ArgumentNumber(m_file, firstArgument + 1, record, bytes);
        // Rounds up to whole blocks: 512 bytes give 1 block, 513 give 2, and 1000 give (1000 +
        // 511) / 512 = 2. A missing size counts as 0 bytes, becomes 0 blocks and is refused below.
        int64_t blocks = (static_cast<int64_t>(bytes) + BlockBytes - 1) / BlockBytes;
        // The block count is held in 64 bits up to here so that it can be checked before the cast
        // to the int32_t that AddSegment takes.
        if (blocks <= 0 || blocks > 0x7FFFFFFF || !CanAddSegment(m_file->Link()))
            return nullptr;
        int number = 0;
        CountedText<1> noPrefix;
        // AddSegment sets number to the segment it made, and the new member is built from that,
        // not from a count of our own.
        if (AddSegment(m_file->Link(), noPrefix, static_cast<int32_t>(blocks), number, &folder) != 0)
            return nullptr;
        return Member(number);
    }
    bool Remove(NotationItem* member, NotationCallRecord&) override {
        int16_t segment = static_cast<DataFileSegmentItem*>(member)->Segment();
        // The data layer is told which segment is meant and decides whether it can go; a non-zero
        // result leaves the member in place and answers false.
        return segment > 0 && RemoveLastSegment(m_file->Link(), segment) == 0;
    }
    bool IsOwnMember(NotationItem* item) const override {
        return item != nullptr && item->Kind() == NotationSegmentItem &&
               DataFileOfChain(item) == m_file->Link();
    }

private:
    NotationItem* Member(int32_t segment) {
        // Narrows to the item's int16_t. FindByNumber and Next have already refused anything above
        // 0x7FFF when they come here.
        auto* item = NewItem<DataFileSegmentItem>(m_file->Link(), static_cast<int16_t>(segment));
        return item;
    }
    DataFileItem* m_file;
    const ItemAddress& m_caller;
};

// ---- The root's data files group ----

struct OpenDataFilesKind {
    using Item = DataFileItem;
    using Object = OpenDataFile;
    // OpenObjectsGroup takes the item type, the description texts and the searches over open data
    // files from this struct, so the group class below has only opening and closing to add.
    static constexpr int32_t Kind = NotationDataFileItem;
    static constexpr int32_t AddArgumentCounts = 0x0301;
    static constexpr int32_t OpenText = TextOpenDataFileDescription;
    static constexpr int32_t CloseText = TextCloseDataFileDescription;
    static OpenDataFile* Find(const CountedString& name) { return OpenDataFiles::FindByName(nullptr, name); }
    static bool Next(OpenDataFile*& link) { return OpenDataFiles::Next(nullptr, link); }
    static OpenDataFile* ObjectOf(DataFileItem* item) { return item->Link(); }
    static bool IsOpen(DataFileItem* item) { return item->IsOpen(); }
};

// Adding a member opens a data file, or creates one when asked to, and removing a member closes
// it. The finding and walking come from the template.
class OpenDataFilesGroup : public OpenObjectsGroup<OpenDataFilesKind> {
public:
    explicit OpenDataFilesGroup(const ItemAddress& caller) : m_caller(caller) {}
    NotationItem* Add(NotationItem*, bool, int32_t first, NotationCallRecord& record) override {
        // The arguments are evaluated in the context of the chain's head; the parent and position
        // that Add receives play no part.
        NotationItem* owner = record.head;
        CountedText<255> name, alias;
        EvaluateCallArgumentAsText(owner, first, record, name);
        if (name.IsEmpty())
            return nullptr;
        // Only the name is required. Without the second argument create stays 0, which asks for an
        // existing file to be opened.
        int32_t create = 0;
        GivenArgumentInteger(owner, first + 1, record, create);
        // An alias that is missing or empty is passed on as a null pointer, so the open command
        // sees one case for "no alias" instead of two.
        bool aliasGiven = EvaluateCallArgumentAsText(owner, first + 2, record, alias) && !alias.IsEmpty();
        OpenDataFile* link = nullptr;
        // The command fills in link on success and returns 0; any other value means there is no
        // file to make a member of.
        if (OpenDataFileCommand(nullptr, link, name, nullptr, create != 0, false,
                                aliasGiven ? &alias : nullptr) != 0)
            return nullptr;
        return Member(link);
    }
    bool Remove(NotationItem* member, NotationCallRecord&) override {
        // The link is taken from the member before closing. Success is then judged by asking
        // whether that link is still open, so a file that could not be closed answers false.
        OpenDataFile* link = static_cast<DataFileItem*>(member)->Link();
        CloseDataFile(nullptr, link);
        return !IsOpenDataFile(link);
    }

private:
    const ItemAddress& m_caller;
};

// Takes a void pointer to fit the make parameter of ChainItemOrNew; the context must be the
// OpenDataFile itself. The empty address does no harm, as MakeDataFileItem does not use its caller
// argument.
NotationItem* NewSlotsGroup(void* file) {
    return MakePlainItem(GroupPropertySlots,
                         MakeDataFileItem(ItemAddress(), static_cast<OpenDataFile*>(file), nullptr, 0));
}
NotationItem* NewSegmentsGroup(void* file) {
    return MakePlainItem(GroupPropertySegments,
                         MakeDataFileItem(ItemAddress(), static_cast<OpenDataFile*>(file), nullptr, 0));
}

// The slot's definition in the stored form of a class content: written
// into a temporary item of the caller's library, read back, dropped.
bool ReadSlotDefinitionContent(OpenDataFile* link, int32_t slot, Library* library, ValueCell& result) {
    // The definition is ours to delete until the reader takes it over below, so the early exits
    // each delete it. A slot without a definition is answered with empty binary data and true;
    // false means there is no answer and the row passes the request on.
    RecordDefinition* definition = GetSlotRecordDefinition(link, slot);
    if (definition == nullptr) {
        result.SetData(TypeBinary, nullptr, 0, 0);
        return true;
    }
    // The temporary item needs a library to live in, so this is checked before anything is built.
    if (!OpenLibraries::IsOpenLibrary(library)) {
        delete definition;
        return false;
    }
    DefinitionReader reader;
    // The new content is packed into the holder, which stays ours: the
    // reader only reads through it.
    MemoryBlock* holder = nullptr;
    int16_t error = 0;
    reader.OpenNew(holder, library, &error);
    if (error != 0) {
        // The reader is closed before the holder is deleted, here and on the normal path, because
        // it still reads through the holder until then.
        reader.Close();
        delete holder;
        delete definition;
        return false;
    }
    // From here on the definition belongs to the reader, so the exits below no longer delete it.
    reader.SetDefinition(definition, true);
    // The block has to be taken while the reader is open. It stands apart from the holder, which
    // is deleted before the block is used.
    MemoryBlock* block = reader.SaveToBlock();
    reader.Close();
    delete holder;
    if (block == nullptr)
        return false;
    int32_t item = 0;
    error = library->CreateTemporaryItem(block, item);
    // What the library did not take is still ours.
    delete block;
    if (error != 0)
        return false;
    ItemHandle handle;
    handle.Open(library, item, &error);
    // Reading goes through a handle of its own, so the result is what the library stored and not
    // the block we packed.
    MemoryBlock* content = error == 0 ? handle.SaveToBlock() : nullptr;
    handle.Close();
    // Reached whether or not the reading worked, so that no temporary item stays behind in the
    // caller's library. The handle is closed first, as it is open on that very item.
    UnloadLibraryItem(library, item);
    if (content == nullptr)
        return false;
    // The result takes over the content block, which is why it is not deleted here.
    result.AdoptBlock(TypeBinary, content, true, 0);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Data file items

DataFileItem::DataFileItem(OpenDataFile* link) : DataFileItem(DataFileItemState{link}) {}

// The constructor with the link ends up here too, so kind and property table are given in one
// place. The other items of this file are built in the same way.
DataFileItem::DataFileItem(const DataFileItemState& state)
    : KindedItem(NotationDataFileItem, &DataFileTable(), state) {}

// The link is a plain pointer and the file may have been closed since the item was made. This has
// to be asked before the link is used for anything else; a null link counts as closed.
bool DataFileItem::IsOpen() const {
    return m_link != nullptr && IsOpenDataFile(m_link);
}

// Searches from this item upwards, not from the head of a call as ChainItemOrNew does. The caller
// must pass owned on to AnswerChainItem, or the group item is leaked or freed twice.
NotationItem* DataFileItem::GetGroupItem(bool& owned) {
    NotationItem* found = FindInChain(GroupPropertyDataFiles, GroupPropertyDataFiles);
    owned = found == nullptr;
    return found != nullptr ? found : MakeDataFilesGroupItem();
}

// Two codes lead from a data file to a library: the one the caller's address names, and the
// application's current one. The library item gets this item as its parent, so the chain keeps the
// way it was reached.
NotationItem* DataFileItem::MakeChild(const ItemAddress& caller, int16_t code) {
    if (code == PropertyCallersLibrary)
        return MakeLibraryItem(caller, caller.m_library, this, code);
    if (code == PropertyApplicationLibrary)
        return MakeLibraryItem(caller, LibraryState().Current(), this, code);
    return NotationItem::MakeChild(caller, code);
}

// The rows are built once and shared by all data file items, which is why the functions capture
// nothing and get the item as a parameter. A function that returns PropertyPasses leaves the
// request to the code after the rows in InvokeProperty.
const PropertyRows<DataFileItem>& DataFileItem::Rows() {
    using Item = DataFileItem;
    using Call = PropertyCall;
    // One function serves the three space rows and tells them apart by code1. A closed file
    // answers 0.
    auto space = [](Item& item, Call& call) -> PropertyAnswer {
        if (!item.IsOpen())
            return call.Integer(0);
        int64_t total = 0;
        int32_t freeBlocks = 0, administrative = 0;
        GetDataFileSpaceFigures(item.m_link, total, freeBlocks, administrative);
        double blocks = call.code1 == PropertyTotalSpace  ? static_cast<double>(total)
                        : call.code1 == PropertyFreeSpace ? freeBlocks
                                                          : administrative;
        // The bytes are given as a number, not an integer, because 4194304 blocks already make
        // 2147483648 bytes, one more than a 32-bit integer holds.
        call.result.SetNumber(blocks * BlockBytes, 0);
        return 0;
    };
    static const PropertyRows<DataFileItem> rows = {
        {.number = PropertyName,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             // An item with a code was reached through a property, such as the current data file,
             // and is named after that property by the base. Only a plain member answers with the
             // name of the file.
             if (item.Code() != 0)
                 return PropertyPasses;
             CountedText<255> name;
             if (item.IsOpen())
                 item.m_link->GetSecondName(name);
             SetTextResult(call.result, name);
             return 0;
         },
         .set = [](Item& item, Call& call) -> PropertyAnswer {
             bool open = item.IsOpen();
             CountedText<255> name;
             EvaluateCallArgumentAsText(&item, 1, call.record, name);
             if (!open || name.IsEmpty())
                 return call.Integer(0);
             item.m_link->SetSecondName(name);
             // Told after the name has changed, so that browsers listing data files read the new
             // one.
             RefreshClassBrowsers(ClassBrowserDataFiles, nullptr, 0);
             return call.Integer(1);
         },
         .flags = RowAssignable},
        // The current data file is assigned by name, as a whole.
        {.number = PropertyAssign,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             // Only the item reached as the current data file can be assigned to; the can-assign
             // row below makes the same test and has to stay in step with it.
             if (item.Code() != PropertyCurrentDataFile)
                 return PropertyPasses;
             CountedText<255> name;
             EvaluateCallArgumentAsText(&item, 1, call.record, name);
             // The name is looked up among the open data files. An unknown name changes nothing
             // and answers 0; no file is opened for it.
             OpenDataFile* link = OpenDataFiles::FindByName(nullptr, name);
             if (link != nullptr)
                 OpenDataFiles::MakeCurrent(nullptr, link, false);
             return call.Integer(link != nullptr ? 1 : 0);
         }},
        {.number = PropertyCanAssign,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             return item.Code() == PropertyCurrentDataFile ? call.Integer(1) : PropertyPasses;
         }},
        {.number = PropertyContainer,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             bool owned = false;
             NotationItem* group = item.GetGroupItem(owned);
             AnswerChainItem(call.result, group, owned);
             return 0;
         },
         .flags = RowAvailable},
        // Read, assigned and can-assign; the other requests of 114 are those
        // of the slots group.
        {.number = PropertyMultiUser,
         .get =
             [](Item& item, Call& call) {
                 return call.Integer(item.IsOpen() && IsDataFileMultiUser(item.m_link) ? 1 : 0);
             },
         .set = [](Item& item, Call& call) -> PropertyAnswer {
             if (!item.IsOpen())
                 return call.Integer(0);
             int32_t wanted = 0;
             GivenArgumentInteger(&item, 1, call.record, wanted);
             bool multiUser = wanted != 0;
             // Comes before the session test, so asking for the mode the file already has succeeds
             // even in the middle of an update.
             if (multiUser == IsDataFileMultiUser(item.m_link))
                 return call.Integer(1);
             // While the current session is updating, the mode is left as it is and the assignment
             // answers 0.
             if (CurrentSession() != nullptr && CurrentSession()->IsUpdating())
                 return call.Integer(0);
             SetDataFileMultiUser(item.m_link, multiUser);
             // SetDataFileMultiUser gives no result here, so the mode is read back: 1 only when
             // the file is now in the wanted mode.
             return call.Integer(IsDataFileMultiUser(item.m_link) == multiUser ? 1 : 0);
         },
         .flags = RowAssignable},
        {.number = PropertyTotalSpace, .get = space},
        {.number = PropertyFreeSpace, .get = space},
        {.number = PropertyAdministrativeSpace, .get = space},
    };
    return rows;
}

int16_t DataFileItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                                     ValueCell& result) {
    bool open = IsOpen();
    // With no code left the request is for the object itself. A new item with its own parent chain
    // is returned, so the result does not depend on this one; a closed file gives a null object.
    if (code1 == 0 && code2 == 0) {
        if (open) {
            auto* item = MakeDataFileItem(*record.caller, m_link, nullptr, 0);
            result.SetObject(item, true);
        } else {
            SetNull(result);
        }
        return 0;
    }
    // The type is known without the file, so this is answered for a closed one as well.
    if (IsTypeQuestion(code1) && code2 == 0) {
        DescribeDataTypeAttribute(code1, TypeObject, NotationDataFileItem, 0, result);
        return 0;
    }
    // The test is whether there is an answer, not what it is: rows that have filled the result
    // return 0, and that must end the request here.
    if (PropertyAnswer answer = Rows().Answer(*this, code1, code2, code3, record, result))
        return *answer;
    if (code1 == GroupPropertyLibraries) {
        // The libraries group belongs to the root, so a temporary root answers for it. The call
        // may leave record.head pointing at that root, which is deleted right after, so the old
        // head is put back first.
        NotationItem* root = MakeRootItem();
        NotationItem* head = record.head;
        int16_t answer = root->InvokeWithRecord(code1, code2, code3, record, result);
        record.head = head;
        delete root;
        return answer;
    }
    if (code1 == PropertyFilePath) {
        if (code2 == 0 && code3 == 0) {
            if (open) {
                CountedText<255> path;
                // The path of a data file is that of its first segment. A closed file answers the
                // integer 0, not an empty text.
                GetSegmentPath(m_link, 1, path, true, false);
                SetTextResult(result, path);
            } else {
                result.SetInteger(0);
            }
            return 0;
        }
        if (IsTypeQuestion(code2)) {
            // The path is described as text of up to 255 characters, open or not, to match the
            // buffer above.
            DescribeDataTypeAttribute(code2, TypeCharacter, 0, 255, result);
            return 0;
        }
    }
    // Other requests of 114 are those of the slots group.
    if (code1 == PropertyMultiUser && open) {
        SlotsGroup group(this, *record.caller);
        // Addressed as GroupPropertySlots and not as 114, so the answer is the same as if the
        // slots group had been asked for. For a closed file both codes go on to the base.
        return AnswerMemberGroup(group, this, GroupPropertySlots, code2, code3, record, result);
    }
    if (code1 == GroupPropertySlots && open) {
        SlotsGroup group(this, *record.caller);
        return AnswerMemberGroup(group, this, code1, code2, code3, record, result);
    }
    // The segments group answers a closed file too: its first segment is
    // segment 1 all the same, and nothing else is found.
    if (code1 == GroupPropertySegments) {
        SegmentsGroup group(this, *record.caller);
        return AnswerMemberGroup(group, this, code1, code2, code3, record, result);
    }
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

// ---------------------------------------------------------------------------
// Slot items

DataFileSlotItem::DataFileSlotItem(OpenDataFile* link, int32_t slot)
    : DataFileSlotItem(DataFileSlotItemState{link, slot}) {}

DataFileSlotItem::DataFileSlotItem(const DataFileSlotItemState& state)
    : KindedItem(NotationSlotItem, &SlotTable(), state) {}

// The shares are fetched by Figures on first need, so an item that was never asked for a figure
// has none to free.
DataFileSlotItem::~DataFileSlotItem() {
    if (m_shares != nullptr)
        FreeSlotSpaceShares(m_link, m_shares);
}

bool DataFileSlotItem::IsOpen() const {
    return m_link != nullptr && IsOpenDataFile(m_link);
}

// The figures of the slot as the data file gives them now.
SlotFigures DataFileSlotItem::Figures() {
    // The shares are fetched once and kept for the life of the item, while GetSlotInfo is asked
    // again on every call. If fetching fails, the pointer is set back to null, GetSlotInfo has to
    // do without it, and the next call tries again.
    if (m_shares == nullptr && GetSlotSpaceShares(m_link, m_shares) != 0)
        m_shares = nullptr;
    // GetSlotInfo wants a place for the name; only the figures are used.
    CountedText<255> name;
    SlotFigures slot;
    GetSlotInfo(m_link, m_shares, m_slot, name, slot, true);
    return slot;
}

const PropertyRows<DataFileSlotItem>& DataFileSlotItem::Rows() {
    using Item = DataFileSlotItem;
    using Call = PropertyCall;
    // Rows marked RowLiveOnly rely on the open flag that InvokeProperty gives to Answer, which is
    // why their functions use m_link without testing it. A new row that reads the data file needs
    // the mark too.
    static const PropertyRows<DataFileSlotItem> rows = {
        {.number = PropertyContainer,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             bool owned = false;
             NotationItem* group =
                 ChainItemOrNew(call.record, GroupPropertySlots, NewSlotsGroup, item.m_link, owned);
             AnswerChainItem(call.result, group, owned);
             return 0;
         },
         .flags = RowAvailable},
        {.number = PropertyIdentText,
         .get = [](Item& item, Call& call) { return call.Integer(item.m_slot); },
         .flags = RowAvailable},
        {.number = PropertyName,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             if (item.Code() != 0)
                 return PropertyPasses;
             CountedText<255> name;
             GetSlotName(item.m_link, item.m_slot, name, false);
             SetTextResult(call.result, name);
             return 0;
         },
         .flags = RowLiveOnly},
        {.number = PropertyTotalSpace,
         .get = [](Item& item, Call& call) { return call.Integer(item.Figures().blockCount * BlockBytes); },
         .flags = RowLiveOnly},
        {.number = PropertyFixedSlot,
         .get = [](Item& item, Call& call) { return call.Integer(item.Figures().system ? 1 : 0); },
         .flags = RowLiveOnly},
        {.number = PropertySlotFieldCount,
         .get = [](Item& item, Call& call) { return call.Integer(item.Figures().fieldCount); },
         .flags = RowLiveOnly},
        {.number = PropertySlotRecordCount,
         .get = [](Item& item, Call& call) { return call.Integer(item.Figures().recordCount); },
         .flags = RowLiveOnly},
        {.number = PropertySlotAverageSize,
         .get = [](Item& item, Call& call) { return call.Integer(item.Figures().averageSize); },
         .flags = RowLiveOnly},
        {.number = PropertySlotLargestSize,
         .get = [](Item& item, Call& call) { return call.Integer(item.Figures().largestSize); },
         .flags = RowLiveOnly},
        // A system slot keeps its mode; the data file is locked for the
        // change.
        {.number = PropertyLockListMode,
         .get = [](Item& item, Call& call) { return call.Integer(item.Figures().lockListMode ? 1 : 0); },
         .set = [](Item& item, Call& call) -> PropertyAnswer {
             // The figures are taken before the lock and decide between the cases below; a lock
             // that cannot be had answers 0 with nothing changed.
             SlotFigures slot = item.Figures();
             FileLockHold hold;
             if (hold.LockDataFile(item.m_link) != 0)
                 return call.Integer(0);
             int32_t wanted = 0;
             GivenArgumentInteger(&item, 1, call.record, wanted);
             bool lockList = wanted != 0;
             // Tested first, so a system slot answers 0 even when it is already in the wanted
             // mode. For other slots an unchanged mode answers 1 without a write.
             if (slot.system) {
                 call.result.SetInteger(0);
             } else if (slot.lockListMode == lockList) {
                 call.result.SetInteger(1);
             } else {
                 SetSlotLockListMode(item.m_link, item.m_slot, lockList);
                 // Reads the figures again, since the earlier ones still show the mode from before
                 // the change.
                 call.result.SetInteger(item.Figures().lockListMode == lockList ? 1 : 0);
             }
             // The branches set the result instead of returning, so that each of them passes
             // through this release.
             hold.Release();
             return 0;
         },
         .flags = RowLiveOnly,
         .canAssign = [](Item&, Call& call) { return call.Integer(1); }},
        {.number = PropertyDefinitionTag,
         .get =
             [](Item& item, Call& call) {
                 return call.Integer(static_cast<int32_t>(GetSlotDefinitionTag(item.m_link, item.m_slot)));
             },
         .flags = RowLiveOnly},
        {.number = PropertyOpenDefinition,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             // A data file has no library of its own for the temporary item, so the caller's is
             // used. If the definition cannot be built, the request goes on to the base.
             if (ReadSlotDefinitionContent(item.m_link, item.m_slot, call.record.caller->m_library,
                                           call.result))
                 return 0;
             return PropertyPasses;
         },
         .flags = RowLiveOnly},
    };
    return rows;
}

int16_t DataFileSlotItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                         NotationCallRecord& record, ValueCell& result) {
    bool open = IsOpen();
    // The item is built anew from link and slot number with a complete parent chain. The order of
    // the tests is that of the data file item; only the rows also need to know whether the file is
    // open.
    if (code1 == 0 && code2 == 0) {
        if (open)
            result.SetObject(MakeDataFileSlotItem(*record.caller, m_link, m_slot, nullptr, 0), true);
        else
            SetNull(result);
        return 0;
    }
    if (IsTypeQuestion(code1) && code2 == 0) {
        DescribeDataTypeAttribute(code1, TypeObject, NotationSlotItem, 0, result);
        return 0;
    }
    if (PropertyAnswer answer = Rows().Answer(*this, code1, code2, code3, record, result, open))
        return *answer;
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

// ---------------------------------------------------------------------------
// Segment items

DataFileSegmentItem::DataFileSegmentItem(OpenDataFile* link, int16_t segment)
    : DataFileSegmentItem(DataFileSegmentItemState{link, segment}) {}

DataFileSegmentItem::DataFileSegmentItem(const DataFileSegmentItemState& state)
    : KindedItem(NotationSegmentItem, &SegmentTable(), state) {}

bool DataFileSegmentItem::IsOpen() const {
    return m_link != nullptr && IsOpenDataFile(m_link);
}

bool DataFileSegmentItem::WriteToken(const ItemAddress&, int32_t room, uint8_t* buffer, int32_t& position) {
    // An item reached through a property is written as that code, a plain member as its segment
    // number, the same number by which SegmentsGroup finds it again.
    if (Code() != 0)
        return WriteNotationCodeElement(room, buffer, position, NotationElementCode,
                                        static_cast<uint16_t>(Code()), m_hidden, m_textByProperty25);
    return WriteNotationCodeElement(room, buffer, position, NotationElementNumber,
                                    static_cast<uint32_t>(m_segment), m_hidden, m_textByProperty25);
}

const PropertyRows<DataFileSegmentItem>& DataFileSegmentItem::Rows() {
    using Item = DataFileSegmentItem;
    using Call = PropertyCall;
    static const PropertyRows<DataFileSegmentItem> rows = {
        {.number = PropertyName,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             if (item.Code() != 0)
                 return PropertyPasses;
             CountedText<16> text;
             // A segment has no name of its own, so its number serves as one: segment 2 is named
             // "2". Neither this row nor the number row touches the data file.
             IntegerToText(item.m_segment, text);
             SetTextResult(call.result, text);
             return 0;
         },
         .flags = RowAvailable},
        {.number = PropertyIdentText,
         .get = [](Item& item, Call& call) { return call.Integer(item.m_segment); },
         .flags = RowAvailable},
        {.number = PropertyContainer,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             bool owned = false;
             NotationItem* group =
                 ChainItemOrNew(call.record, GroupPropertySegments, NewSegmentsGroup, item.m_link, owned);
             AnswerChainItem(call.result, group, owned);
             return 0;
         },
         .flags = RowAvailable},
        {.number = PropertyFilePath,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             CountedText<255> path;
             GetSegmentPath(item.m_link, item.m_segment, path, true, false);
             SetTextResult(call.result, path);
             return 0;
         },
         .flags = RowTyped | RowFlagsAnyThird | RowLiveOnly,
         .type = {TypeCharacter, 0, 255}},
        // The size in bytes; assigning a larger one extends the segment.
        {.number = PropertyTotalSpace,
         .get =
             [](Item& item, Call& call) {
                 // GetSegmentSize requires this flag; neither the reading nor the assignment looks
                 // at it.
                 bool lastAndEmpty = false;
                 return call.Integer(GetSegmentSize(item.m_link, item.m_segment, lastAndEmpty) * BlockBytes);
             },
         .set =
             [](Item& item, Call& call) {
                 double bytes = 0;
                 ArgumentNumber(&item, 1, call.record, bytes);
                 // A multiple of 512 keeps its block count: 2048 gives (2048 + 255) / 512 = 4.498
                 // and so 4. A missing argument counts as 0 bytes and gives 0 blocks, which the
                 // test below takes as nothing to do.
                 int32_t blocks = NumberToInteger((bytes + 255) / BlockBytes);
                 bool lastAndEmpty = false;
                 // Segments are not made smaller: with 8 blocks in place, assigning 2048 bytes
                 // leaves them as they are and still answers 1.
                 if (blocks <= GetSegmentSize(item.m_link, item.m_segment, lastAndEmpty))
                     return call.Integer(1);
                 int32_t reached = 0;
                 int16_t error = ExtendSegment(item.m_link, item.m_segment, blocks, reached);
                 // ExtendSegment reports how far it came. Stopping short of the wanted size
                 // answers 0, even if the segment has grown in part.
                 return call.Integer(error == 0 && reached == blocks ? 1 : 0);
             },
         .flags = RowAssignable | RowAvailable | RowLiveOnly},
    };
    return rows;
}

int16_t DataFileSegmentItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                            NotationCallRecord& record, ValueCell& result) {
    // The flag can be false for a valid item, because SegmentsGroup gives out segment 1 of a
    // closed file. Such an item answers null for its object, while its type can still be asked.
    bool open = IsOpen();
    if (code1 == 0 && code2 == 0) {
        if (open)
            result.SetObject(MakeDataFileSegmentItem(*record.caller, m_link, m_segment, nullptr, 0), true);
        else
            SetNull(result);
        return 0;
    }
    if (IsTypeQuestion(code1) && code2 == 0) {
        DescribeDataTypeAttribute(code1, TypeObject, NotationSegmentItem, 0, result);
        return 0;
    }
    if (PropertyAnswer answer = Rows().Answer(*this, code1, code2, code3, record, result, open))
        return *answer;
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

// ---------------------------------------------------------------------------
// File class items

FileClassItem::FileClassItem(Library* library, int32_t item)
    : FileClassItem(FileClassItemState{library, item}) {}

FileClassItem::FileClassItem(const FileClassItemState& state)
    : KindedItem(NotationFileClassItem, &FileClassTable(), state) {}

// Tells only that the library is open, not that the class still exists in it.
bool FileClassItem::IsOpen() const {
    return OpenLibraries::IsOpenLibrary(m_library);
}

bool FileClassItem::WriteToken(const ItemAddress&, int32_t room, uint8_t* buffer, int32_t& position) {
    // A plain member is written as the class's item number in its library, not as its name.
    if (Code() != 0)
        return WriteNotationCodeElement(room, buffer, position, NotationElementCode,
                                        static_cast<uint16_t>(Code()), m_hidden, m_textByProperty25);
    return WriteNotationCodeElement(room, buffer, position, NotationElementNumber,
                                    static_cast<uint32_t>(m_item), m_hidden, m_textByProperty25);
}

// Finds the data file the class works with now: its own if one is set and open, otherwise the
// current one. A class whose own file was closed thus falls back to the current file.
OpenDataFile* FileClassItem::ServingDataFile() const {
    ItemAddress address;
    address.m_library = m_library;
    OpenDataFile* link = nullptr;
    uint8_t flag = 0;
    GetFileClassDataFile(address, m_item, link, flag);
    if (link == nullptr || !IsOpenDataFile(link))
        link = GetCurrentDataFile();
    // Checks both sources at once, as the current data file may be missing too. Callers can use
    // what they get without testing it again, but must be ready for null.
    return link != nullptr && IsOpenDataFile(link) ? link : nullptr;
}

const PropertyRows<FileClassItem>& FileClassItem::Rows() {
    using Item = FileClassItem;
    using Call = PropertyCall;
    constexpr PropertyRowType DataFileType = {TypeObject, NotationDataFileItem, 0};
    // The data file that serves the class, and assigning another open one.
    auto dataFile = [](Item& item, Call& call) -> PropertyAnswer {
        OpenDataFile* link = item.ServingDataFile();
        if (link != nullptr)
            call.result.SetObject(MakeDataFileItem(*call.record.caller, link, nullptr, 0), true);
        else
            SetNull(call.result);
        return 0;
    };
    auto assignDataFile = [](Item& item, Call& call) -> PropertyAnswer {
        FullValueCell argument;
        EvaluateCallArgument(&item, 1, call.record, argument);
        NotationItem* held = HeldItem(argument);
        // The argument has to be a data file item; a name or any other value is left to the base.
        if (held == nullptr || held->Kind() != NotationDataFileItem) {
            argument.Release();
            return PropertyPasses;
        }
        // The link is copied out before the argument is released, since the held item may go away
        // with it.
        OpenDataFile* link = static_cast<DataFileItem*>(held)->Link();
        argument.Release();
        ItemAddress address = item.LibraryAddress();
        OpenDataFile* current = nullptr;
        uint8_t flag = 0;
        // Compared with the class's own setting and not with ServingDataFile: a class that merely
        // falls back to the current file can in this way be tied to it. The flag is read only to
        // be handed back unchanged.
        GetFileClassDataFile(address, item.m_item, current, flag);
        if (IsOpenDataFile(link) && link != current)
            SetFileClassDataFile(address, item.m_item, link, flag);
        return call.Integer(1);
    };
    static const PropertyRows<FileClassItem> rows = {
        {.number = PropertyIdentText,
         .get = [](Item& item, Call& call) { return call.Integer(item.m_item); },
         .flags = RowAvailable},
        {.number = PropertyName,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             if (item.Code() != 0)
                 return PropertyPasses;
             // The name is asked for through a variable reference, so one is filled in with the
             // library and with the class as its group; Init has to come first, as it sets the
             // rest.
             VariableReference reference;
             reference.Init();
             reference.SetAddress(item.LibraryAddress());
             reference.m_group = item.m_item;
             CountedText<255> name;
             GetFileClassNameOfReference(reference, name, false);
             SetTextResult(call.result, name);
             return 0;
         },
         .flags = RowLiveOnly},
        {.number = PropertyDataFile,
         .get = dataFile,
         .set = assignDataFile,
         .flags = RowAssignable | RowTyped | RowFlagsAnyThird | RowLiveOnly,
         .type = DataFileType},
        {.number = PropertyClassDataFile,
         .get = dataFile,
         .set = assignDataFile,
         .flags = RowAssignable | RowTyped | RowFlagsAnyThird | RowLiveOnly,
         .type = DataFileType},
        {.number = PropertyStorageMode,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             int32_t mode = 0;
             DataSession* session = CurrentSession();
             // A mode held by the current session goes before the one in the library. Without a
             // session, or when it has none for this class, the library's is used.
             if (session == nullptr || !session->GetStorageMode(item.LibraryAddress(), item.m_item, mode))
                 mode = GetFileClassModeOf(item.m_library, item.m_item);
             call.result.SetConstantOrInteger(FirstClassModeConstant, LastClassModeConstant, mode);
             return 0;
         },
         .set = [](Item& item, Call& call) -> PropertyAnswer {
             FullValueCell argument;
             EvaluateCallArgument(&item, 1, call.record, argument);
             bool ok = false;
             // Accepts the constants of the same range that reading answers with. The value is
             // taken before the argument is released, and anything outside the range answers 0.
             int32_t mode = argument.ConstantValueOf(FirstClassModeConstant, LastClassModeConstant, ok);
             argument.Release();
             if (!ok)
                 return call.Integer(0);
             const VariableReference& mainFile = *MethodLanguage().mainFile();
             // The main file's class may not be put into mode 2 or 3. The classes are compared by
             // library address as well as number, since the same number can occur in another
             // library.
             if ((mode == 2 || mode == 3) &&
                 GroupCodesMatch(mainFile, mainFile.m_group, item.LibraryAddress(), item.m_item))
                 return call.Integer(0);
             SetFileClassMode(item.m_library, item.m_item, mode);
             return call.Integer(1);
         },
         .flags = RowAssignable | RowLiveOnly},
        {.number = PropertyClassSlot,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             OpenDataFile* link = item.ServingDataFile();
             // Without a data file the slot counts as 0, so a slot other than 0 implies a valid
             // link below. A class that has no slot in its file gives a null object.
             int32_t slot =
                 link != nullptr ? GetFileClassSlotNumber(item.LibraryAddress(), item.m_item, link) : 0;
             if (slot != 0)
                 call.result.SetObject(MakeDataFileSlotItem(*call.record.caller, link, slot, nullptr, 0),
                                       true);
             else
                 SetNull(call.result);
             return 0;
         },
         .flags = RowTyped | RowFlagsAnyThird | RowLiveOnly,
         .type = {TypeObject, NotationSlotItem, 0}},
    };
    return rows;
}

// Only the library is filled in; the other parts of the address keep their defaults.
ItemAddress FileClassItem::LibraryAddress() const {
    ItemAddress address;
    address.m_library = m_library;
    return address;
}

int16_t FileClassItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                                      ValueCell& result) {
    if (code1 == 0 && code2 == 0) {
        if (IsOpen())
            result.SetObject(MakeFileClassItem(*record.caller, m_library, m_item, nullptr, 0), true);
        else
            SetNull(result);
        return 0;
    }
    if (IsTypeQuestion(code1) && code2 == 0) {
        DescribeDataTypeAttribute(code1, TypeObject, NotationFileClassItem, 0, result);
        return 0;
    }
    // Without an open library, rows marked RowLiveOnly must not run, as they would use m_library;
    // the flag passed here is what holds them back.
    if (PropertyAnswer answer = Rows().Answer(*this, code1, code2, code3, record, result, IsOpen()))
        return *answer;
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

// ---------------------------------------------------------------------------
// Makers

NotationItem* MakeDataFilesGroupItem() {
    // Makes a new root and a new group on each call; the caller owns the chain it gets.
    return MakePlainItem(GroupPropertyDataFiles, MakeRootItem());
}

// The link may be null or closed; the item then answers as a closed file. With a parent given, the
// item hangs directly below it under the code, as the current data file does below the root.
NotationItem* MakeDataFileItem(const ItemAddress&, OpenDataFile* link, NotationItem* parent, int16_t code) {
    auto* item = NewItem<DataFileItem>(link);
    item->SetCode(code);
    item->SetParent(parent != nullptr ? parent : MakeDataFilesGroupItem());
    return item;
}

NotationItem* MakeDataFileSlotItem(const ItemAddress& caller, OpenDataFile* link, int32_t slot,
                                   NotationItem* parent, int16_t code) {
    auto* item = NewItem<DataFileSlotItem>(link, slot);
    item->SetCode(code);
    // Without a parent the whole path is built: root, data files group, data file, slots group and
    // then the slot. A parent that is passed in is used as it is and must not be owned elsewhere.
    if (parent == nullptr)
        parent = MakePlainItem(GroupPropertySlots, MakeDataFileItem(caller, link, nullptr, 0));
    item->SetParent(parent);
    return item;
}

NotationItem* MakeDataFileSegmentItem(const ItemAddress& caller, OpenDataFile* link, int16_t segment,
                                      NotationItem* parent, int16_t code) {
    auto* item = NewItem<DataFileSegmentItem>(link, segment);
    item->SetCode(code);
    // Builds the same path as for a slot, with the segments group in place of the slots group.
    if (parent == nullptr)
        parent = MakePlainItem(GroupPropertySegments, MakeDataFileItem(caller, link, nullptr, 0));
    item->SetParent(parent);
    return item;
}

NotationItem* MakeFileClassItem(const ItemAddress& caller, Library* library, int32_t item,
                                NotationItem* parent, int16_t code) {
    auto* fileClass = NewItem<FileClassItem>(library, item);
    fileClass->SetCode(code);
    if (parent == nullptr) {
        // Starts out as the class itself. In a library that has a parent, ResolveFileClassOwner
        // may name another library and item instead. This affects only the class item made as
        // parent; the file class item keeps the library and item it was given.
        ClassLocator owner{library, item};
        if (library != nullptr && library->Parent() != nullptr)
            ResolveFileClassOwner(library, item, owner);
        parent = MakeClassItem(caller, owner.library, owner.item, ClassTypeFile, nullptr, 0);
    }
    fileClass->SetParent(parent);
    return fileClass;
}

int16_t AnswerOpenDataFilesGroup(NotationItem* root, int16_t code1, int16_t code2, int16_t code3,
                                 NotationCallRecord& record, ValueCell& result) {
    // Lives for this one call, as it only refers to the caller's address in the record.
    OpenDataFilesGroup group(*record.caller);
    return AnswerMemberGroup(group, root, code1, code2, code3, record, result);
}

void RegisterDataFileItems() {
    NotationItemKinds& kinds = ItemKinds();
    // The current data file is looked up when the item is made, so an item already handed out
    // stays with its file when another one becomes current.
    kinds.RegisterMember(PropertyCurrentDataFile,
                         [](const ItemAddress& caller, NotationItem* root, int16_t code) {
                             return MakeDataFileItem(caller, GetCurrentDataFile(), root, code);
                         });
    // The group itself (no member, no attribute) the root answers.
    kinds.RegisterGroup(GroupPropertyDataFiles,
                        [](NotationItem* root, int16_t code1, int16_t code2, int16_t code3,
                           NotationCallRecord& record, ValueCell& result) -> std::optional<int16_t> {
                            if (code2 == 0 && code3 == 0)
                                return std::nullopt;
                            return AnswerOpenDataFilesGroup(root, code1, code2, code3, record, result);
                        });
}
