/*
 * Answers notation requests on one object of a window or report class, or on one line of a search
 * class. InvokeProperty tries the item's own codes, then the row table, then the handler for the
 * class type, and falls back to NotationItem. Window and report objects are found again by ident
 * through ClassObjectAccess, while a search line gets a reader opened for each request and saved
 * after an assignment. InstallSearchLineOfObject connects the reader to the line an object value
 * names.
 */
#include "notation/items/class_member_item.h"

#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "library/content/line_item_reader.h"
#include "notation/core/call_arguments.h"
#include "notation/core/notation_state.h"
#include "notation/core/notation_token.h"
#include "notation/core/property_rows.h"
#include "notation/items/class_child_chain.h"
#include "notation/items/class_object_access.h"
#include "notation/items/method_item.h"

namespace {

constexpr int16_t WindowObjectNumbers[] = {
    440, 441, 442, 401, 402, 403, 404, 443, 444, 445, 446, 447, 448, 409, 410, 449, 450, 451, 452, 453,
    454, 455, 471, 472, 473, 474, 475, 476, 477, 478, 493, 479, 480, 481, 482, 483, 484, 485, 486, 487,
    488, 489, 515, 516, 517, 456, 457, 458, 459, 460, 461, 462, 463, 464, 416, 465, 466, 467, 468, 417,
    469, 470, 720, 721, 722, 723, 508, 509, 511, 519, 518, 514, 439, 494, 250, 506, 724, 725, 726, 0};
constexpr int16_t ReportObjectNumbers[] = {441, 550, 551, 402, 403, 404, 565, 566, 443, 444, 445, 446,
                                           448, 552, 452, 553, 554, 555, 455, 471, 556, 557, 462, 558,
                                           559, 560, 561, 562, 563, 464, 416, 721, 465, 466, 564, 467,
                                           468, 417, 469, 722, 723, 567, 439, 535, 724, 726, 0};
constexpr int16_t SearchLineNumbers[] = {570, 443, 444, 0};

// The tables are static locals, built once on the first call, so the address given to the base
// constructor stays valid.
const PropertyTable* TableOfType(int32_t type) {
    static const PropertyTable window = MakeKindPropertyTable(WindowObjectNumbers);
    static const PropertyTable report = MakeKindPropertyTable(ReportObjectNumbers);
    static const PropertyTable lines = MakeKindPropertyTable(SearchLineNumbers);
    switch (type) {
    case MemberOfWindowClass:
        return &window;
    case MemberOfReportClass:
        return &report;
    case MemberOfSearchClass:
        return &lines;
    default:
        return &DefaultPropertyTable();
    }
}

int32_t KindOfType(int32_t type) {
    switch (type) {
    case MemberOfWindowClass:
        return NotationWindowObjectItem;
    case MemberOfReportClass:
        return NotationReportObjectItem;
    case MemberOfSearchClass:
        return NotationSearchLineItem;
    default:
        return 0;
    }
}

constexpr int16_t RequestRead = 0, RequestAssign = 9, RequestExists = 11;
constexpr int16_t PropertyFieldMethod = 18;
constexpr int16_t PropertyContainerGroup = 24;
// One below FirstBackgroundIndex: 0x3FFF still counts as a field and may have a method, 0x4000 is
// a background object and has none.
constexpr int16_t LastFieldIndex = 0x3FFF;

int16_t GroupCodeOf(bool background) {
    return background ? ClassGroupBackgroundObjects : ClassGroupObjects;
}

} // namespace

// While a search line takes a copy of another one (property 9), the line
// that the copied object names is opened here and kept open until the copy
// is done; outside such a request no line is handed out.
class SearchLineSource {
public:
    // Sources nest: each one remembers the source active before it, so a request made while
    // another is running hands the outer source back when it ends.
    SearchLineSource() : m_previous(s_active) { s_active = this; }
    ~SearchLineSource() {
        m_reader.Close();
        s_active = m_previous;
    }
    SearchLineSource(const SearchLineSource&) = delete;
    SearchLineSource& operator=(const SearchLineSource&) = delete;

    // Returns false with a null reader unless the object is a search line of a live class and that
    // line exists. The reader belongs to the active source; a second call closes and reopens it,
    // so an earlier pointer then shows the new line.
    static bool Find(ValueCell& object, LineItemReader*& reader) {
        reader = nullptr;
        if (s_active == nullptr)
            return false;
        NotationItem* held = HeldItem(object);
        if (held == nullptr || held->Kind() != NotationSearchLineItem)
            return false;
        const auto* line = static_cast<const ClassMemberItem*>(held);
        if (!IsLiveClass(line->GetLibrary(), line->ClassItem()))
            return false;
        LineItemReader& source = s_active->m_reader;
        source.Close();
        int16_t error = 0;
        source.LineItemReaderForItem(line->GetLibrary(), line->ClassItem(), &error);
        // Line numbers run from 1 to LineCount(): with 5 lines, 0 and 6 are both refused before
        // SetCurrentLine is reached.
        if (error != 0 || source.Lines() == nullptr || line->StoredIndex() < 1 ||
            line->StoredIndex() > source.Lines()->LineCount())
            return false;
        source.SetCurrentLine(line->StoredIndex());
        reader = &source;
        return true;
    }

private:
    static inline SearchLineSource* s_active = nullptr;
    SearchLineSource* m_previous;
    LineItemReader m_reader;
};

// Find can stay installed for good, since it refuses every object while s_active is null.
void InstallSearchLineOfObject() {
    LineItemReader::SearchLineOfObject() = &SearchLineSource::Find;
}

// Delegates first, so that type, library, class and index are set before IsLive() and the ident
// lookup read them. A window or report object of a class that is not live keeps ident 0.
ClassMemberItem::ClassMemberItem(Library* library, int32_t classItem, int32_t type, int16_t index,
                                 NotationItem* parent, int16_t code)
    : ClassMemberItem(ClassMemberItemState{type, library, classItem, index}) {
    SetCode(code);
    if (parent != nullptr)
        SetParent(parent);
    // A search line is its own ident; the idents of window and report
    // objects come from the class's object rows.
    if (type == MemberOfSearchClass)
        m_ident = index;
    else if (IsObjectOfClass() && IsLive())
        m_ident = ClassObjectAccess().identAt(m_library, m_class, type == MemberOfReportClass, index);
}

ClassMemberItem::ClassMemberItem(const ClassMemberItemState& state)
    : KindedItem(KindOfType(state.m_type), TableOfType(state.m_type), state) {}

bool ClassMemberItem::IsLive() const {
    return IsLiveClass(m_library, m_class);
}

// Searches only when another ident sits at the stored index. Example: a field with ident 7 at
// index 3 is pushed to 4 by an insert; identAt no longer gives 7 for index 3, so indexOfIdent
// finds 4 and m_index becomes 4. Ident 0 is not searched for and gives 0.
int16_t ClassMemberItem::CurrentIndex() {
    if (!IsObjectOfClass() || !IsLive())
        return m_index;
    const bool report = m_type == MemberOfReportClass;
    if (m_ident == 0 || ClassObjectAccess().identAt(m_library, m_class, report, m_index) != m_ident)
        m_index = m_ident != 0 ? ClassObjectAccess().indexOfIdent(m_library, m_class, report, m_ident) : 0;
    return m_index;
}

bool ClassMemberItem::WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer,
                                 int32_t& position) {
    // An item reached by order number is written with its index, others with their ident, which
    // survives reordering.
    const int32_t number = m_orderNumber ? m_index : m_ident;
    return WriteMemberNumber(caller, room, buffer, position, static_cast<uint32_t>(number));
}

NotationItem* ClassMemberItem::MakeChild(const ItemAddress& caller, int16_t code) {
    // CurrentIndex() gives 0 once the object is gone, so the lower bound also stops a deleted
    // field from getting a method; the upper bound keeps out background objects.
    if (code == PropertyFieldMethod && m_type == MemberOfWindowClass && IsLive() && CurrentIndex() >= 1 &&
        CurrentIndex() <= LastFieldIndex)
        return MakeMethodItem(caller, m_library, m_class, CurrentIndex(), this, PropertyFieldMethod);
    return NotationItem::MakeChild(caller, code);
}

NotationItem* MakeClassMemberItem(const ItemAddress& caller, Library* library, int32_t classItem,
                                  int32_t type, int16_t index, bool background, NotationItem* parent,
                                  int16_t code) {
    // An object inside a repeating-row field hangs from the field's
    // container group that holds it.
    if (parent == nullptr && type == MemberOfWindowClass && IsLiveClass(library, classItem)) {
        // A container of 0, or the object itself, means there is no enclosing field and ends the
        // climb. Otherwise the container's item is made by this same function without a parent, so
        // nested containers build their own chain outward first.
        const ClassObjectPlace place = ClassObjectAccess().placeOf(library, classItem, index);
        if (place.container != 0 && place.container != index) {
            NotationItem* container =
                MakeClassMemberItem(caller, library, classItem, type, place.container, false, nullptr, 0);
            // Without the stop below, a null group would fall through and hang the object from the
            // class's own group.
            parent = container->FindChild(caller, place.groupCode, false);
            if (parent == nullptr)
                FatalOutOfMemory();
        }
    }
    if (parent == nullptr)
        parent = MakeClassChildChain(caller, library, classItem, type, GroupCodeOf(background));
    auto* item = NewItem<ClassMemberItem>(library, classItem, type, index, parent, code);
    return item;
}

const PropertyRows<ClassMemberItem>& ClassMemberItem::Rows() {
    using Item = ClassMemberItem;
    using Call = PropertyCall;
    static const PropertyRows<ClassMemberItem> rows = {
        // The field's own method of a window field.
        {.number = PropertyFieldMethod,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             if (item.m_type == MemberOfWindowClass && item.IsLive() && item.CurrentIndex() >= 1 &&
                 item.CurrentIndex() <= LastFieldIndex)
                 call.result.SetObject(MakeMethodItem(*call.record.caller, item.m_library, item.m_class,
                                                      item.CurrentIndex(), nullptr, 0),
                                       true);
             else
                 call.result.SetObject(nullptr, true);
             return 0;
         }},
        {.number = PropertyContainerGroup,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             const int16_t group = GroupCodeOf(item.IsBackground());
             NotationItem* head = call.record.head;
             // Prefers the group already in the request's chain; a new chain is built only when
             // none is found there and the class is live.
             NotationItem* found = head != nullptr ? head->FindInChain(group, group) : nullptr;
             if (found != nullptr) {
                 call.result.SetObject(found, false);
             } else if (item.IsLive()) {
                 call.result.SetObject(MakeClassChildChain(*call.record.caller, item.m_library, item.m_class,
                                                           item.m_type, group),
                                       true);
             } else {
                 call.result.SetObject(nullptr, true);
                 return 0;
             }
             call.result.MakeIndependent();
             return 0;
         },
         .flags = RowAvailable},
        {.number = PropertyIdentText,
         .get =
             [](Item& item, Call& call) {
                 // The index is given only for an item reached by order number while pathTextFlag
                 // is set; otherwise the answer is the ident.
                 return call.Integer(item.m_orderNumber && Notation().pathTextFlag != 0 ? item.m_index
                                                                                        : item.m_ident);
             },
         .flags = RowAvailable},
    };
    return rows;
}

// The order decides who answers: a code known to several steps is settled by the first of them. A
// step that has no answer falls through to the next, down to the base class.
int16_t ClassMemberItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                        NotationCallRecord& record, ValueCell& result) {
    const int16_t p = code1;
    const int16_t c = code2;
    const int16_t d = code3;
    const ItemAddress& caller = *record.caller;
    if (d == 0) {
        if (c == 0 && (p == 0 || p == 19 || p == 20 || p == 21 || p == 23)) {
            if (!IsLive()) {
                result.SetObject(nullptr, true);
                return 0;
            }
            const bool background = m_type == MemberOfWindowClass && CurrentIndex() >= FirstBackgroundIndex;
            NotationItem* made =
                MakeClassMemberItem(caller, m_library, m_class, m_type, m_index, background, nullptr, 0);
            if (p == 0 || p == 19) {
                result.SetObject(made, true);
                return 0;
            }
            return AnswerByParentOfCopy(made, p, record, result);
        }
        if (IsTypeQuestion(p) && c == 0) {
            DescribeDataTypeAttribute(p, TypeObject, KindOfType(m_type), 0, result);
            return 0;
        }
    }
    // The answer is tested for presence, not value: a row returning 0 has answered and ends the
    // request here.
    if (PropertyAnswer answer = Rows().Answer(*this, code1, code2, code3, record, result))
        return *answer;
    if (m_type == MemberOfSearchClass && IsLive())
        return AnswerSearchLine(p, c, d, record, result);
    if (IsObjectOfClass() && IsLive()) {
        // The bool tells whether the property was answered, and the return code comes back in
        // answer; false moves on to the base class.
        int16_t answer = 0;
        if (ClassObjectAccess().invokeProperty(*this, code1, code2, code3, record, result, answer))
            return answer;
    }
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

// Opens a reader on the class, selects the line, runs the handler, saves after an answered
// assignment and closes. A request left unanswered goes to NotationItem with its codes unchanged.
int16_t ClassMemberItem::AnswerSearchLine(int16_t p, int16_t c, int16_t d, NotationCallRecord& record,
                                          ValueCell& result) {
    LineItemReader reader;
    int16_t error = 0;
    reader.LineItemReaderForItem(m_library, m_class, &error);
    // The line must be there: selecting a line beyond the class's lines
    // would add lines to it.
    if (error != 0 || d != 0 || reader.Lines() == nullptr || m_index < 1 ||
        m_index > reader.Lines()->LineCount()) {
        reader.Close();
        return NotationItem::InvokeProperty(p, c, d, record, result);
    }
    reader.SetCurrentLine(m_index);
    FullValueCell argument;
    const int32_t count = GetCallArgumentCount(record);
    if (count >= 1)
        EvaluateCallArgument(this, 1, record, argument);
    bool answered = false;
    {
        // Lets the handler reach the line named by the argument through Find, during this call
        // only; leaving the block closes that second reader before this one is saved.
        SearchLineSource source;
        answered = reader.InvokeLineProperty(p, c, count, count >= 1 ? &argument : nullptr, result);
    }
    argument.Release();
    // An assignment comes in two forms: request 9 in the second code for one property, or
    // PropertyAssign alone in the first code for the line itself.
    const bool assignment = c == RequestAssign || (p == PropertyAssign && c == 0);
    if (answered && assignment)
        reader.Save(true);
    // The handler answers its yes-or-no questions and a copy as booleans,
    // and takes other assignments without an answer of its own; notation
    // answers integer 1 or 0.
    if (answered && result.Type() == TypeBoolean) {
        bool ok = false;
        // A yes is the boolean value 2, so 2 becomes 1 and other values become 0.
        result.SetInteger(result.GetBoolean(ok) == 2 ? 1 : 0);
    } else if (answered && assignment && result.IsEmpty()) {
        result.SetInteger(1);
    }
    reader.Close();
    if (!answered)
        return NotationItem::InvokeProperty(p, c, d, record, result);
    return 0;
}
