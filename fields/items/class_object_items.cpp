/*
 * Fills a table of function pointers through which notation reaches the objects of window and
 * report classes. A request builds an OpenClass from a library and a class item, seeks a row
 * through its iterator by index or ident, and answers from that row; a change is followed by Save
 * on the same OpenClass. Index 0 stands for no object, so a class that does not open and a seek
 * that fails both end in 0, an empty place, a null item or false. The listing, finding, adding and
 * removing of objects goes through ClassObjectsGroup, which keeps one class open for one request
 * and hands out items that carry library, class and index rather than a row. The table points here
 * once InstallClassObjectItemAccess has run.
 */
#include "fields/items/class_object_items.h"

#include <cmath>
#include <memory>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "fields/items/class_item_properties.h"
#include "fields/items/class_object_properties.h"
#include "fields/items/open_class.h"
#include "fields/items/report_entry_items.h"
#include "notation/core/call_arguments.h"
#include "notation/core/member_groups.h"
#include "notation/items/class_child_chain.h"
#include "notation/items/class_member_item.h"
#include "notation/items/class_object_access.h"
#include "shell/native_windows/class_objects.h"

namespace {

constexpr int16_t RequestAssign = 9;
// ClassObjectsGroup also takes the two numbers after MemberAdd, so 44, 45 and 46 are accepted as
// adding members.
constexpr int16_t MemberAdd = 44, MemberRemove = 49;
// The add members take the kind and four numbers.
constexpr int32_t ObjectAddArgumentCounts = 0x0505;
constexpr int32_t TextAddObjectDescription = 910;
constexpr int32_t TextRemoveObjectDescription = 907;
// Numbers below this one are order numbers, from it up field idents.
constexpr int32_t FirstIdentNumber = 1000;


// The tests run from left to right, so the iterator is not asked to seek in a class that failed to
// open, nor for index 0.
int32_t IdentAt(Library* library, int32_t classItem, bool report, int16_t index) {
    OpenClass open(library, classItem, report);
    if (!open.IsOpen() || index == 0 || !open.Iterator().SeekIndex(index))
        return 0;
    return open.Iterator().CurrentFieldIdent();
}

// SeekFieldIdent is also given order numbers by FindByNumber, so the limit has to be tested here:
// 999 gives 0 without a search, 1000 is looked up as an ident.
int16_t IndexOfIdent(Library* library, int32_t classItem, bool report, int32_t ident) {
    OpenClass open(library, classItem, report);
    if (!open.IsOpen() || ident < FirstIdentNumber || !open.Iterator().SeekFieldIdent(ident))
        return 0;
    return open.Iterator().CurrentIndex();
}

// Opens the class as a window class, since ContainerPart gives no parts for reports. An object
// that lies directly on the window has container 0 and gets an empty place.
ClassObjectPlace PlaceOf(Library* library, int32_t classItem, int16_t index) {
    OpenClass open(library, classItem, false);
    ClassObjectIterator& it = open.Iterator();
    if (!open.IsOpen() || index == 0 || !it.SeekIndex(index))
        return {};
    const auto container = static_cast<int16_t>(it.GetContainerNumber());
    if (container == 0)
        return {};
    // ContainerPart seeks to the container and back, so the background test sees the object's own
    // row whichever of the two runs first. A background object in part 2 gets 479 + 3 + 1 = 483.
    return {container, ContainerGroupCode(ContainerPart(it), it.IsBackgroundObject())};
}

// The return value tells whether the object was reached, and answer carries the outcome of the
// property itself. On false, answer is left as the caller set it.
bool InvokeObjectProperty(ClassMemberItem& item, int16_t code1, int16_t code2, int16_t code3,
                          NotationCallRecord& record, ValueCell& result, int16_t& answer) {
    const int16_t index = item.CurrentIndex();
    OpenClass open(item.GetLibrary(), item.ClassItem(), item.Type() == MemberOfReportClass);
    if (!open.IsOpen() || index == 0 || !open.Iterator().SeekIndex(index))
        return false;
    answer = GetSetClassObjectProperty(open.Iterator(), &item, code1, code2, code3, record, result);
    // Copying another object arrives as PropertyAssign with request 0, not as request 9, so both
    // forms count as a change. A refused assignment leaves result 0 or a nonzero answer, and the
    // class is then not saved.
    const bool assignment = code2 == RequestAssign || (code1 == PropertyAssign && code2 == 0);
    if (answer == 0 && assignment && result.GetInteger() == 1)
        open.Save();
    return true;
}

// The objects of a window or report class: fields (151) or background
// objects (152) that lie in no repeating-row field; a report class's
// objects are all its members.
class ClassObjectsGroup : public MemberGroup {
public:
    // The caller's address is kept as a reference into the call record, so the group must not
    // outlive the request. The class is opened here, and Handles turns down members when that
    // failed.
    ClassObjectsGroup(NotationItem* owner, Library* library, int32_t classItem, int32_t classType,
                      bool background, NotationCallRecord& record)
        : m_open(library, classItem, classType == MemberOfReportClass), m_owner(owner), m_library(library),
          m_class(classItem), m_type(classType), m_background(background), m_caller(*record.caller) {}

    int32_t MemberKind() const override {
        return m_type == MemberOfReportClass ? NotationReportObjectItem : NotationWindowObjectItem;
    }
    bool Handles(int16_t member) const override {
        if (!m_open.IsOpen())
            return false;
        // FindByName passes over background objects, so the background group does not offer a
        // search by name.
        if (member == MemberByName)
            return !m_background;
        return member == MemberByNumber || member == MemberFirst || member == MemberAdd ||
               member == MemberNext || member == MemberRemove || member == MemberAdd + 1 ||
               member == MemberAdd + 2;
    }
    int32_t AddArgumentCounts() const override { return ObjectAddArgumentCounts; }
    int32_t DescriptionText(int16_t member) const override {
        return member == MemberRemove ? TextRemoveObjectDescription : TextAddObjectDescription;
    }
    NotationItem* MakeGroupItem(NotationItem*, int16_t groupCode, NotationCallRecord&) override {
        return MakeClassChildChain(m_caller, m_library, m_class, m_type, groupCode);
    }
    // The kind is tested first because the cast relies on it. An item of another library or class
    // is turned down, as its index would mean a different row here.
    bool IsOwnMember(NotationItem* item) const override {
        if (item == nullptr || item->Kind() != MemberKind())
            return false;
        const auto* member = static_cast<const ClassMemberItem*>(item);
        return member->GetLibrary() == m_library && member->ClassItem() == m_class;
    }

    // Index 0 puts the iterator before the first object, so Next starts with that one. In a window
    // class the fields inside a repeating-row field are passed over; a report has no such
    // containers and shows its members whole.
    NotationItem* FindByName(ValueCell& name, NotationCallRecord&) override {
        String255 wanted;
        name.FormatText(wanted, false);
        ClassObjectIterator& it = m_open.Iterator();
        it.SeekIndex(0);
        while (it.Next()) {
            if (it.IsBackgroundObject() || (!IsReport() && it.GetContainerNumber() != 0))
                continue;
            String255 found;
            it.GetFieldNameText(found);
            if (found.Length() == wanted.Length() && NamesEqual(found, wanted, true))
                return Member(it.CurrentIndex(), false);
        }
        return nullptr;
    }
    // SeekFieldIdent takes both number forms: 3 is an order number, 1003 an ident. Member is told
    // which form was used, so that the item can remember it.
    NotationItem* FindByNumber(int32_t number, NotationCallRecord&) override {
        ClassObjectIterator& it = m_open.Iterator();
        if (number < 1 || !it.SeekFieldIdent(number) || (!IsReport() && it.GetContainerNumber() != 0))
            return nullptr;
        return Member(it.CurrentIndex(), number < FirstIdentNumber);
    }
    NotationItem* First(NotationCallRecord&) override { return After(0); }
    // A member whose index has become 0 no longer has a row, which ends the walk.
    NotationItem* Next(NotationItem* member, NotationCallRecord&) override {
        const int16_t index = static_cast<ClassMemberItem*>(member)->CurrentIndex();
        return index != 0 ? After(index) : nullptr;
    }
    // The iterator's place decides where the new row goes: index 0 without a position, the
    // position's own row for before, one step further for after.
    NotationItem* Add(NotationItem* position, bool before, int32_t first,
                      NotationCallRecord& record) override {
        ClassObjectIterator& it = m_open.Iterator();
        it.SeekIndex(0);
        if (position != nullptr) {
            const int16_t at = static_cast<ClassMemberItem*>(position)->CurrentIndex();
            if (at == 0 || !it.SeekIndex(at))
                return nullptr;
            if (!before)
                it.Next();
        }
        FullValueCell kind;
        EvaluateCallArgument(m_owner, first, record, kind);
        bool ok = false;
        const int32_t type = kind.ConstantValueOf(FirstObjectTypeConstant, LastObjectTypeConstant, ok);
        kind.Release();
        if (!ok)
            return nullptr;
        int32_t values[4] = {0, 0, 0, 0};
        // The kind is argument first, so the numbers are arguments first + 1 to first + 4. For a
        // report they are line, left, height and width.
        for (int32_t n = 0; n < 4; ++n)
            values[n] = IsReport() ? ReportValue(n, first + 1 + n, record)
                                   : EvaluateCallArgumentAsInteger(m_owner, first + 1 + n, record);
        // An error code or an index below 1 means that no object was made; the function leaves
        // before the class is saved.
        if (it.InsertObject(static_cast<int16_t>(type), true, values[0], values[1], values[2], values[3],
                            true) != 0 ||
            it.CurrentIndex() < 1)
            return nullptr;
        int16_t made = it.CurrentIndex();
        // A report keeps its objects in order of their lines.
        if (IsReport())
            it.SortReportObjects(false, made);
        // Saving comes after the sort, so that the report is stored with its lines in order.
        m_open.Save();
        return Member(made, false);
    }
    // An object inside a repeating-row field is refused here, as it is not a member of this group.
    bool Remove(NotationItem* member, NotationCallRecord&) override {
        const int16_t index = static_cast<ClassMemberItem*>(member)->CurrentIndex();
        ClassObjectIterator& it = m_open.Iterator();
        if (index < 1 || !it.SeekIndex(index) || (!IsReport() && it.GetContainerNumber() != 0))
            return false;
        it.DeleteCurrentObject();
        m_open.Save();
        return true;
    }

private:
    bool IsReport() const { return m_type == MemberOfReportClass; }
    // The add value n of a report object: its line a number, its left and
    // width measures, its height a measure turned into points or, from -10
    // up to 0, a count of lines.
    int32_t ReportValue(int32_t n, int32_t argument, NotationCallRecord& record) {
        FullValueCell cell;
        EvaluateCallArgument(m_owner, argument, record, cell);
        double number = 0;
        int16_t decimals = 0;
        bool ok = false;
        cell.GetNumber(number, decimals, ok);
        cell.Release();
        if (n == 0)
            return static_cast<int32_t>(number);
        // A negative height is a count of text lines, rounded half away from zero: -1.6 gives -2
        // and -2.5 gives -3.
        if (n == 2 && number >= -10 && number < 0)
            return static_cast<int32_t>(number < 0 ? -std::floor(-number + 0.5) : std::floor(number + 0.5));
        int16_t units = 0;
        // A measure outside 0 to 30000 thousandths gives 0, and the object is still added.
        if (!MeasurementToUnits(number, units))
            return 0;
        // 1000 thousandths are 72 points, and 500 is added to round: 500 thousandths give (36000 +
        // 500) / 1000 = 36 points.
        return n == 2 ? (units * 72 + 500) / 1000 : units;
    }
    // The next object of the group after the index (0: the first).
    NotationItem* After(int16_t index) {
        // Seeks the given index first, so a member whose row is gone ends the walk. The filter on
        // background and container applies to window classes; in a report the next row is taken as
        // it is.
        ClassObjectIterator& it = m_open.Iterator();
        if (index != 0 && !it.SeekIndex(index))
            return nullptr;
        if (index == 0)
            it.SeekIndex(0);
        while (it.Next()) {
            if (!IsReport() && (it.IsBackgroundObject() != m_background || it.GetContainerNumber() != 0))
                continue;
            return Member(it.CurrentIndex(), false);
        }
        return nullptr;
    }
    NotationItem* Member(int16_t index, bool byOrderNumber) {
        auto* item = NewItem<ClassMemberItem>(m_library, m_class, m_type, index,
                                              static_cast<NotationItem*>(nullptr), int16_t{0});
        if (byOrderNumber && m_type == MemberOfWindowClass)
            item->SetReachedByOrderNumber(true);
        return item;
    }

    // One iterator serves the whole group and keeps the place where the last method left it, so
    // the methods seek before they read a row.
    OpenClass m_open;
    NotationItem* m_owner;
    Library* m_library;
    int32_t m_class;
    int32_t m_type;
    bool m_background;
    const ItemAddress& m_caller;
};

// False covers both a class that did not open and a property that is not the class's own. Unlike
// for objects, request 9 alone counts as an assignment to save.
bool InvokeClassProperty(NotationItem* item, Library* library, int32_t classItem, bool report, int16_t code1,
                         int16_t code2, int16_t code3, NotationCallRecord& record, ValueCell& result,
                         int16_t& answer) {
    OpenClass open(library, classItem, report);
    if (!open.IsOpen())
        return false;
    if (!GetSetClassProperty(open.Iterator(), item, code1, code2, code3, record, result, answer))
        return false;
    if (answer == 0 && code2 == RequestAssign && result.GetInteger() == 1)
        open.Save();
    return true;
}

// The group lives on the stack for this request, so the class it opened is closed when the answer
// is ready. The first code picks fields or background objects.
int16_t AnswerClassObjects(NotationItem* item, Library* library, int32_t classItem, int32_t classType,
                           int16_t p, int16_t c, int16_t d, NotationCallRecord& record, ValueCell& result) {
    ClassObjectsGroup group(item, library, classItem, classType, p == ClassGroupBackgroundObjects, record);
    return AnswerMemberGroup(group, item, p, c, d, record, result);
}

} // namespace

void InstallClassObjectItemAccess() {
    ClassObjectAccessOperations& access = ClassObjectAccess();
    access.identAt = &IdentAt;
    access.indexOfIdent = &IndexOfIdent;
    access.placeOf = &PlaceOf;
    access.invokeProperty = &InvokeObjectProperty;
    access.answerObjects = &AnswerClassObjects;
    access.answerReportEntries = &AnswerReportEntries;
    access.invokeClassProperty = &InvokeClassProperty;
}
