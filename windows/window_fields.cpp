/*
 * Keeps a window's live field objects in step with its working copy while fields are found,
 * inserted, copied, replaced, rebuilt and removed. The working copy is an iterator with one
 * current position, and lookups by order number move it, so the code seeks again before it uses
 * the current row. Insertions run one path: find the place, write the row, drop a replaced object,
 * then build and link the field. Methods that differ from the default are held by object pointer
 * and must follow the object. Other parts pack the layout, scroll the views and find fields from
 * text.
 */
#include "windows/window_fields.h"

#include <algorithm>

#include "core/core_errors.h"
#include "core/host/window_host.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_tree.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/scroll_bars.h"
#include "shell/native_windows/scroll_view.h"
#include "windows/class_properties.h"
#include "windows/front_window.h"
#include "windows/window_instance.h"

namespace {

// Field idents start here; smaller numbers are order numbers.
constexpr int32_t FirstFieldIdent = 1000;
// Every field, and every child of a repeating-row field, of a window.
template <class Visit> bool ForEachField(ContainerObject& window, Visit visit) {
    for (VisualObject* child = window.FirstChild(); child != nullptr; child = window.NextChild(child)) {
        if (visit(child))
            return true;
        if (child->m_kindCode == ObjectKindRepeatingRows)
            if (ContainerObject* rows = AsContainer(child))
                for (VisualObject* inner = rows->FirstChild(); inner != nullptr;
                     inner = rows->NextChild(inner))
                    if (visit(inner))
                        return true;
    }
    return false;
}

// The kind codes of the list-like controls besides list and repeating-row
// fields.
constexpr int32_t ComboBoxKindCode = 1030;
constexpr int32_t PopupListKindCode = 1033;
// The kind code of text buttons, radio buttons among them.
constexpr int32_t TextButtonKindCode = 1026;
// A background object is repainted this far around its rectangle, a line
// at least this far from its middle.
constexpr int16_t BackgroundRepaintMargin = 3;
constexpr int16_t LineRepaintMinimum = 5;

} // namespace

// A number below 1000 is an order number and is turned into an ident through the working copy,
// which moves its current row; 1000 or above is taken as the ident itself. Order number 3, say,
// seeks row 3, reads its ident, perhaps 1007, and looks for that child. Callers that still need
// their own row must seek it again afterwards.
VisualObject* WindowInstance::FindFieldByNumber(int32_t number) const {
    int32_t ident = number;
    if (number < FirstFieldIdent) {
        if (number < 1 || !m_workingCopy->SeekIndex(number) || !m_workingCopy->IsField())
            return nullptr;
        ident = m_workingCopy->CurrentFieldIdent();
    }
    auto known = m_fieldsByIdent.find(ident);
    if (known != m_fieldsByIdent.end()) {
        // The cache holds live ids, not pointers, so an entry for a deleted field is caught here.
        // The ident and the place are checked again because a field can have changed its ident or
        // left the window since.
        auto* field = static_cast<VisualObject*>(FindLiveObject(known->second, LiveObjectKind::VisualObject));
        if (field != nullptr && field->m_fieldId == ident && IsInsideWindow(field))
            return field;
    }
    VisualObject* found = FindChild(ident, false);
    if (found != nullptr)
        m_fieldsByIdent[ident] = found->LiveId();
    else if (known != m_fieldsByIdent.end())
        m_fieldsByIdent.erase(known);
    return found;
}

bool WindowInstance::IsInsideWindow(const VisualObject* object) const {
    // Each step up must be a link of its container's list: an object that
    // only names a container as its parent is none of its children.
    for (const VisualObject* child = object; child->m_parent != nullptr; child = child->m_parent) {
        // Most fields lie on the window itself, known without a cast.
        const ContainerObject* holder =
            child->m_parent == static_cast<const VisualObject*>(this) ? this : AsContainer(child->m_parent);
        // A linked child is either the first of its container or has a previous sibling; one with
        // neither merely names that container. Reaching the top without meeting this window gives
        // false as well.
        if (holder == nullptr || (child != holder->FirstChild() && child->m_previousSibling == nullptr))
            return false;
        if (holder == this)
            return true;
    }
    return false;
}

// The default is the window's own class with the method numbered n, and an entry in m_fieldMethods
// overrides all three values; n of 0 means the window itself. Without the line test the answer is
// true even when no field has that number, so true does not prove that a field exists.
bool WindowInstance::GetFieldClassReference(int16_t n, Library*& library, int32_t& classItem, int16_t& method,
                                            bool lineTest) const {
    library = m_library;
    classItem = m_classItem;
    method = n;
    const VisualObject* holder = n == 0 ? this : FindFieldByNumber(n);
    auto own = holder != nullptr ? m_fieldMethods.find(holder) : m_fieldMethods.end();
    if (own != m_fieldMethods.end()) {
        library = own->second.library;
        classItem = own->second.classItem;
        method = own->second.method;
    }
    if (!lineTest)
        return true;
    return ClassMethodHasLines(library, classItem, method);
}

void WindowInstance::SetFieldClassReference(int16_t n, Library* library, int32_t classItem, int16_t method) {
    const VisualObject* holder = n == 0 ? this : FindFieldByNumber(n);
    if (holder == nullptr)
        return;
    // Just the differences are stored. As the default depends on n, an object without an entry
    // silently runs another method once its number changes, which is why RemoveField reads the
    // methods before and sets them after.
    if (library == m_library && classItem == m_classItem && method == n)
        m_fieldMethods.erase(holder);
    else
        m_fieldMethods[holder] = WindowEventMethod{library, classItem, method};
}

bool WindowInstance::RemoveField(int16_t n) {
    if (n < 1 || !m_workingCopy->SeekIndex(n) || !m_workingCopy->IsField())
        return false;
    int32_t oldCount = m_workingCopy->FieldCount();
    // The methods the fields after n run, by their numbers before the
    // removal.
    std::map<const VisualObject*, WindowEventMethod> after;
    // With fields 1 to 4 and field 2 removed, the old field 3 is noted with method 3 if it runs
    // its default. After the removal it has number 2, so the last loop stores an entry for it,
    // because method 3 is no longer its default.
    for (int16_t k = static_cast<int16_t>(n + 1); k <= oldCount; ++k)
        if (VisualObject* field = FindFieldByNumber(k)) {
            WindowEventMethod method;
            GetFieldClassReference(k, method.library, method.classItem, method.method, false);
            after[field] = method;
        }
    if (VisualObject* field = FindFieldByNumber(n)) {
        // The entry goes before the object does, since the map is keyed by address and a later
        // field could be given the same one. Unlinking comes before the delete so that the
        // parent's list does not hold a dead child.
        field->Invalidate(true, true);
        m_fieldMethods.erase(field);
        if (field->m_parent != nullptr)
            field->m_parent->UnlinkChild(field);
        delete field;
    }
    // The lookups above moved the working copy; without this seek another row would be deleted.
    m_workingCopy->SeekIndex(n);
    m_workingCopy->DeleteCurrentObject();
    int32_t newCount = m_workingCopy->FieldCount();
    for (int16_t k = n; k <= newCount; ++k)
        if (VisualObject* field = FindFieldByNumber(k)) {
            auto kept = after.find(field);
            if (kept != after.end())
                SetFieldClassReference(k, kept->second.library, kept->second.classItem, kept->second.method);
        }
    return true;
}

namespace {

// Where a new object goes among the objects of a working copy: the working
// copy is left on the object it goes in front of (none: at the end), and
// the field object the new field is linked in front of.
struct Placement {
    VisualObject* before = nullptr;
    // The object the new one replaces (keep clear): its number and ident.
    int16_t replaced = 0;
    int32_t replacedIdent = 0;
};

// The first field object after order number n of the working copy (null:
// none, the end of the window).
VisualObject* FieldObjectAfter(const WindowInstance& window, ClassObjectIterator& it, int16_t n) {
    // Numbers without a live object are passed over. The search can leave the working copy on some
    // other row, so callers that need their own seek back to it.
    for (int32_t k = n + 1, count = it.FieldCount(); k <= count; ++k)
        if (VisualObject* field = window.FindFieldByNumber(k))
            return field;
    return nullptr;
}

// New objects of the working copy take serials past every serial it
// holds, whatever its serial counter says, so that no two fields share an
// ident.
void KeepSerialsUnique(ClassObjectIterator& it) {
    // With serials 4, 9 and 7 and a counter of 5, the counter is raised to 9; a counter of 12
    // would stay. The walk leaves the position past the last object, so this must run before a
    // place is chosen.
    int32_t highest = 0;
    it.SeekIndex(0);
    while (it.Next())
        highest = std::max(highest, it.GetColumn(ObjectColumnSerial));
    ListObject* properties = it.PropertiesRow(false);
    if (properties == nullptr || properties->GetColumnInteger(ClassPropertySerial) < highest)
        it.PropertiesRow(true)->SetColumnInteger(ClassPropertySerial, highest);
}

// The working copy is placed for the insertion of an object of the kind
// (field or background object) at target: 0 the start of its list; with
// keep in front of object target, else in its place.
Placement PlaceNewObject(WindowInstance& window, bool field, bool keep, int16_t target) {
    Placement placement;
    ClassObjectIterator& it = window.WorkingCopy();
    KeepSerialsUnique(it);
    if (target < 1) {
        it.SeekIndex(field ? 1 : BackgroundIndexBase + 1);
        placement.before = field ? window.FirstChild() : nullptr;
        return placement;
    }
    if (!it.SeekIndex(target)) {
        // Position 0 leaves no current row, which CopyFieldFrom and InsertObject test and pass on
        // as their request to append.
        it.SeekIndex(0);
        return placement;
    }
    if (it.IsField()) {
        // The target may have no live object, and then the next field that has one serves as the
        // link position. Both searches move the working copy, hence the seek back to the target.
        placement.before = window.FindFieldByNumber(target);
        if (placement.before == nullptr)
            placement.before = FieldObjectAfter(window, it, target);
        it.SeekIndex(target);
    }
    if (!keep) {
        placement.replaced = target;
        placement.replacedIdent = it.IsField() ? it.CurrentFieldIdent() : 0;
    }
    return placement;
}

} // namespace

void WindowInstance::GrowScrollRange(int32_t right, int32_t bottom) {
    bool grown = false;
    if (right > m_scrollRight) {
        m_scrollRight = RoundScrollEdge(right);
        grown = true;
    }
    if (bottom > m_scrollBottom) {
        m_scrollBottom = RoundScrollEdge(bottom);
        grown = true;
    }
    if (!grown)
        return;
    if (m_horizontalBars)
        m_horizontalBars->UpdateRanges();
    if (m_verticalBars)
        m_verticalBars->UpdateRanges();
}

void WindowInstance::InvalidateBackgroundObject(int16_t index) {
    ClassObjectIterator& it = *m_workingCopy;
    if (index <= BackgroundIndexBase || !it.SeekIndex(index))
        return;
    if (int32_t container = it.GetContainerNumber(); container != 0) {
        // The repeating-row field draws what belongs to it.
        if (VisualObject* rows = FindFieldByNumber(container))
            rows->Invalidate(true, false);
        return;
    }
    Rect rect{};
    it.GetRectangle(rect);
    // The stored corners can come in either order, so they are sorted before the margin is added,
    // or the margin would shrink the area. A line stored as 50, 20, 10, 20 becomes 10, 20, 50, 20
    // and then 7, 17, 53, 23.
    rect = Rect::Make(std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
                      std::max(rect.left, rect.right), std::max(rect.top, rect.bottom));
    int16_t margin = BackgroundRepaintMargin;
    rect = Rect::Make(rect.left - margin, rect.top - margin, rect.right + margin, rect.bottom + margin);
    // Continuing that line, its middle is 30, 20, and the minimum of 5 widens the flat direction
    // to 15 and 25, giving 7, 15, 53, 25; the long direction is already wide enough.
    if (it.IsType22()) {
        // A line reaches past its end points by its pen.
        int16_t middleX = static_cast<int16_t>((rect.left + rect.right) / 2);
        int16_t middleY = static_cast<int16_t>((rect.top + rect.bottom) / 2);
        rect = Rect::Make(std::min<int16_t>(rect.left, middleX - LineRepaintMinimum),
                          std::min<int16_t>(rect.top, middleY - LineRepaintMinimum),
                          std::max<int16_t>(rect.right, middleX + LineRepaintMinimum),
                          std::max<int16_t>(rect.bottom, middleY + LineRepaintMinimum));
    }
    InvalidateContentRect(rect);
}

namespace {

// Builds the object the working copy stands on into the window (or into
// the repeating-row field it belongs to, which is built again) in front of
// before; the scroll range grows to hold it. The new field, null for a
// background object or an object that builds none.
VisualObject* BuildPlacedObject(WindowInstance& window, VisualObject* before, Rect& rect) {
    ClassObjectIterator& it = window.WorkingCopy();
    rect = Rect{0, 0, 0, 0};
    if (!it.IsField()) {
        it.GetRectangle(rect);
        window.InvalidateBackgroundObject(it.CurrentIndex());
        window.GrowScrollRange(rect.right, rect.bottom);
        return nullptr;
    }
    if (int32_t container = it.GetContainerNumber(); container != 0) {
        // An object inside a repeating-row field gets no field of its own here; the whole row
        // field is built again, which moves the working copy, so the index is kept and sought
        // again.
        int16_t index = it.CurrentIndex();
        window.RebuildField(static_cast<int16_t>(container));
        it.SeekIndex(index);
        return nullptr;
    }
    void* owner = it.OwnerObject();
    it.SetOwnerObject(static_cast<VisualObject*>(&window));
    VisualObject* field = WindowHost().buildField(it, window.ClassItemAddress(), 0, 0, &rect);
    it.SetOwnerObject(owner);
    if (field == nullptr)
        return nullptr;
    window.GrowScrollRange(rect.right, rect.bottom);
    window.LinkChild(field, before);
    return field;
}

// The object a copy or insertion replaced goes: its field object and its
// row (now behind the new object); the new object takes its ident.
void DropReplacedObject(WindowInstance& window, Placement& placement, int16_t newIndex,
                        std::map<const VisualObject*, WindowEventMethod>& methods) {
    ClassObjectIterator& it = window.WorkingCopy();
    if (placement.replaced == 0)
        return;
    // The new line went in front of the old one when both are of one list.
    bool oneList = (placement.replaced > BackgroundIndexBase) == (newIndex > BackgroundIndexBase);
    // If object 4 is replaced and the new one went in at 4, the old one is now 5. Fields and
    // background objects are numbered apart, so an insertion in the other list leaves the old
    // number as it was.
    int16_t oldIndex = oneList && placement.replaced >= newIndex
                           ? static_cast<int16_t>(placement.replaced + 1)
                           : placement.replaced;
    if (placement.replacedIdent != 0) {
        if (VisualObject* old = window.FindChild(placement.replacedIdent, false)) {
            old->Invalidate(true, true);
            methods.erase(old);
            ContainerObject* parent = AsContainer(old->m_parent);
            // Its successor takes its place as the insertion point.
            if (placement.before == old)
                placement.before = parent != nullptr ? parent->NextChild(old) : nullptr;
            if (parent != nullptr)
                parent->UnlinkChild(old);
            delete old;
        }
    } else {
        window.InvalidateBackgroundObject(oldIndex);
    }
    if (it.SeekIndex(oldIndex))
        it.DeleteCurrentObject();
    // The old row is gone before the new one takes its ident, so two rows do not share it. The row
    // deleted lay behind the new one or in the other list, so newIndex still holds.
    it.SeekIndex(newIndex);
    if (placement.replacedIdent != 0 && it.IsField())
        it.SetFieldIdent(placement.replacedIdent);
}

} // namespace

// Returns the order number of the copy, or 0 when the source stands on no row or the copy fails.
// The steps depend on their order: place, copy, drop the replaced object, build, and then assign
// the method, which needs the linked field.
int16_t WindowInstance::CopyFieldFrom(bool keep, int16_t target, const ItemAddress* sourceClass,
                                      ClassObjectIterator& source, const WindowEventMethod& method,
                                      bool realise) {
    if (source.CurrentRow() == nullptr)
        return 0;
    ClassObjectIterator& it = *m_workingCopy;
    Placement placement = PlaceNewObject(*this, source.IsField(), keep, target);
    // The copy comes first: when it fails, the object it was to replace
    // stays.
    if (it.CopyObjectFrom(source, it.CurrentRow() == nullptr, sourceClass, false) != 0)
        return 0;
    int16_t newIndex = it.CurrentIndex();
    DropReplacedObject(*this, placement, newIndex, m_fieldMethods);
    // A field replaced by a field keeps the place in the window the old
    // one left.
    it.SeekIndex(newIndex);
    if (placement.before == nullptr && it.IsField())
        placement.before = FieldObjectAfter(*this, it, newIndex);
    it.SeekIndex(newIndex);
    Rect rect{};
    if (VisualObject* field = BuildPlacedObject(*this, placement.before, rect)) {
        field->OnDataChanged(true);
        if (realise) {
            field->Realise();
            field->Invalidate(true, true);
        }
    }
    it.SeekIndex(newIndex);
    if (it.IsField() && method.IsSet())
        SetFieldClassReference(newIndex, method.library, method.classItem, method.method);
    return newIndex;
}

int16_t WindowInstance::ForFieldClassReference(WindowInstance& source, int16_t n, bool keep, int16_t target,
                                               bool realise) {
    // An iterator of its own: the source may be this window.
    ClassObjectIterator from;
    if (from.CopyFrom(source.WorkingCopy()) != 0 || !from.SeekIndex(n))
        return 0;
    WindowEventMethod method;
    // The method is read before the insertion, while n still names the source field. Copying field
    // 2 to number 5 of the same window thus keeps method 2, stored as a difference from the
    // default 5.
    if (from.IsField())
        source.GetFieldClassReference(n, method.library, method.classItem, method.method, false);
    bool sameClass = source.ClassLibrary() == m_library && source.ClassItem() == m_classItem;
    return CopyFieldFrom(keep, target, sameClass ? nullptr : &source.ClassItemAddress(), from, method,
                         realise);
}

namespace {

// The container numbers of the objects once a field is inserted at the
// index: those naming the index or a later field name the one after.
void FollowInsertedField(ClassObjectIterator& it, int16_t inserted) {
    // With a field inserted at 3, container numbers 2, 3 and 5 become 2, 4 and 6. The new object
    // is skipped, and 0, which means no container, stays because field numbers start at 1.
    it.SeekIndex(0);
    while (it.Next()) {
        const int32_t container = it.GetContainerNumber();
        if (it.CurrentIndex() != inserted && container >= inserted)
            it.SetContainerNumber(container + 1);
    }
}

} // namespace

int16_t WindowInstance::InsertObject(bool keep, int16_t target, int16_t type, Rect rect, bool hidden,
                                     bool enabled, int16_t attach) {
    ClassObjectIterator& it = *m_workingCopy;
    Placement placement = PlaceNewObject(*this, type < ObjectTypeFirstBackground, keep, target);
    if (it.InsertObject(type, it.CurrentRow() == nullptr, rect.top, rect.left, rect.bottom - rect.top,
                        rect.right - rect.left, false) != 0)
        return 0;
    int16_t newIndex = it.CurrentIndex();
    DropReplacedObject(*this, placement, newIndex, m_fieldMethods);
    it.SeekIndex(newIndex);
    // A field inserted in front of others moves them on: the containers
    // they name move with them.
    if (placement.replaced == 0 && it.IsField()) {
        // A replacement puts one row in and takes one out, so the numbers behind it stay; a plain
        // insertion moves them. An attach of 3 with the new field at 2 becomes 4.
        FollowInsertedField(it, newIndex);
        if (attach >= newIndex)
            ++attach;
        it.SeekIndex(newIndex);
    }
    if (attach != 0) {
        it.SetContainerNumber(attach);
        RebuildField(attach);
        return newIndex;
    }
    if (placement.before == nullptr && it.IsField())
        placement.before = FieldObjectAfter(*this, it, newIndex);
    it.SeekIndex(newIndex);
    Rect built{};
    if (VisualObject* field = BuildPlacedObject(*this, placement.before, built)) {
        field->m_storedHidden = hidden ? 1 : 0;
        field->m_storedDisabled = enabled ? 0 : 1;
        field->ApplyStoredState();
        field->OnDataChanged(true);
        field->Realise();
        field->Invalidate(true, true);
    }
    return newIndex;
}

// Returns false, with the old field left as it was, when n is no field, no parent is found or the
// builder returns null. The new object is built before the old one is touched for that reason.
bool WindowInstance::RebuildField(int16_t n) {
    ClassObjectIterator& it = *m_workingCopy;
    if (n < 1 || !it.SeekIndex(n) || !it.IsField())
        return false;
    VisualObject* old = FindChild(it.CurrentFieldIdent(), false);
    ContainerObject* parent = old != nullptr ? AsContainer(old->m_parent) : nullptr;
    // With no live object to ask, the parent comes from the container number, 0 meaning the window
    // itself. That lookup moves the working copy, so the row is sought again before the build.
    if (parent == nullptr) {
        int32_t container = it.GetContainerNumber();
        parent = container != 0 ? AsContainer(FindFieldByNumber(container)) : this;
        it.SeekIndex(n);
    }
    if (parent == nullptr)
        return false;
    void* owner = it.OwnerObject();
    it.SetOwnerObject(static_cast<VisualObject*>(parent));
    VisualObject* field = WindowHost().buildField(it, m_classAddress, 0, 0, nullptr);
    it.SetOwnerObject(owner);
    if (field == nullptr)
        return false;
    if (old != nullptr) {
        // The focus must let go of the old object before it is deleted below, or it would point at
        // freed memory.
        if (parent->m_kindCode != ObjectKindRepeatingRows) {
            field->NoticeObject(old);
            old->Invalidate(true, true);
            if (FocusObject() == old)
                SetFocusObject(nullptr);
        }
        parent->ReplaceChild(field, old);
        // The entry is moved to the new address, as a lookup by the new object would otherwise
        // give the default method.
        auto own = m_fieldMethods.find(old);
        if (own != m_fieldMethods.end()) {
            m_fieldMethods[field] = own->second;
            m_fieldMethods.erase(own);
        }
        delete old;
    } else {
        // The next field may sit in another container, and a sibling must share the parent; if it
        // does not, the field goes in with no successor.
        VisualObject* before = parent == this ? FieldObjectAfter(*this, it, n) : nullptr;
        parent->LinkChild(field, before != nullptr && before->m_parent == parent ? before : nullptr);
    }
    field->OnDataChanged(true);
    field->Realise();
    field->Invalidate(true, true);
    field->ApplyStoredState();
    return true;
}

// On true the window has taken object in and deleted field; on false neither was touched and the
// caller still holds object. Any depth of nesting is accepted as long as the chain of parents
// leads to this window.
bool WindowInstance::ReplaceFieldObject(VisualObject* field, VisualObject* object) {
    if (field == nullptr || object == nullptr || field == object)
        return false;
    ContainerObject* parent = AsContainer(field->m_parent);
    bool inWindow = false;
    for (VisualObject* up = field->m_parent; up != nullptr && !inWindow; up = up->m_parent)
        inWindow = up == this;
    if (parent == nullptr || !inWindow)
        return false;
    Rect rect;
    field->GetRect(rect);
    field->Invalidate(true, true);
    if (FocusObject() == field)
        SetFocusObject(nullptr);
    parent->ReplaceChild(object, field);
    auto own = m_fieldMethods.find(field);
    if (own != m_fieldMethods.end()) {
        m_fieldMethods[object] = own->second;
        m_fieldMethods.erase(own);
    }
    delete field;
    object->SetRect(rect);
    object->Realise();
    object->Invalidate(true, true);
    return true;
}

int16_t WindowInstance::BuildClassFromLayout(MemoryBlock& out) {
    // A failure returns its error with out left empty. The rows are changed in a copy, so the
    // working copy of the window stays as it is.
    out.SetLength(0);
    int16_t error = 0;
    ListObject* content = ListObject::CopyRow(*m_workingCopy->Content(), error);
    if (content == nullptr)
        return error != 0 ? error : static_cast<int16_t>(ErrorOutOfMemory);
    ClassObjectIterator layout(content, true, m_library, false, &error);
    if (error != 0)
        return error;
    for (VisualObject* child = FirstChild(); child != nullptr && error == 0; child = NextChild(child)) {
        if (child->m_fieldId <= 0 || !layout.SeekFieldIdent(child->m_fieldId))
            continue;
        int16_t number = layout.CurrentIndex();
        auto own = m_fieldMethods.find(child);
        if (own != m_fieldMethods.end() && own->second.IsSet()) {
            // The method the field runs comes into the new class as the
            // method of its number.
            ClassMethodTable from(own->second.library, own->second.classItem, error);
            MemoryBlock* carried = nullptr;
            if (error == 0) {
                from.SelectMethod(own->second.method);
                error = from.CopyMethodToClipboard(carried);
            }
            if (error == 0) {
                layout.SelectMethod(number);
                error = layout.PasteMethodFromClipboard(carried);
            }
            delete carried;
            if (error != 0)
                break;
            layout.SeekIndex(number);
        }
        Rect rect{};
        child->GetRequestedRect(rect);
        layout.SetRectangle(rect);
    }
    if (error == 0) {
        // The background objects of the window itself keep their places,
        // moved as the window grew.
        layout.SeekIndex(0);
        while (layout.Next())
            if (layout.IsBackgroundObject() && layout.GetContainerNumber() == 0) {
                Rect rect{};
                layout.GetRectangle(rect);
                layout.SetRectangle(rect);
            }
        Rect place{};
        if (m_nativeWindow != nullptr && m_nativeWindow->m_window != nullptr) {
            platform::RECT client{};
            platform::GetClientRect(m_nativeWindow->m_window, &client);
            // The client corner goes to the screen and back into the parent's coordinates, so the
            // place is relative to the frame; without a parent it stays in screen coordinates.
            // Without a native window the place stays empty.
            platform::POINT origin{0, 0};
            platform::ClientToScreen(m_nativeWindow->m_window, &origin);
            platform::HWND frame = platform::GetParent(m_nativeWindow->m_window);
            if (frame != nullptr)
                platform::ScreenToClient(frame, &origin);
            int32_t width = client.right - client.left;
            int32_t height = client.bottom - client.top;
            // The scroll bars lie inside the client area and are left out of the size, less one
            // pixel each. With a bar value of 17, a client area of 400 by 300 and just a vertical
            // bar, the place is 384 by 300.
            int16_t bar = static_cast<int16_t>(ScreenValuesOfObjects().scrollBar - 1);
            if (m_settings.verticalBar)
                width -= bar;
            if (m_settings.horizontalBar)
                height -= bar;
            place = Rect::Make(origin.x, origin.y, origin.x + width, origin.y + height);
        }
        ClassDefinition::SetWindowRect(layout, place.PackedFirst(), place.PackedSecond());
    }
    if (error == 0 && layout.Content()->PackRow(true, false) < 0)
        error = static_cast<int16_t>(ErrorOutOfMemory);
    if (error == 0) {
        MemoryBlock* packed = nullptr;
        if (!layout.Content()->CopyRowData(packed, true) || packed == nullptr ||
            !out.Resize(packed->Length()))
            error = static_cast<int16_t>(ErrorOutOfMemory);
        else {
            std::copy(packed->Data(), packed->Data() + packed->Length(), out.Data());
            out.SetLength(packed->Length());
        }
        delete packed;
    }
    if (error == 0)
        error = WindowHost().buildClassClipboardItems(m_library, out);
    if (error != 0)
        out.SetLength(0);
    return error;
}

void WindowInstance::SetDataWindowOption(bool on) {
    ClassDefinition::SetFlag16(*m_workingCopy, on);
    if (m_nativeWindow != nullptr)
        m_nativeWindow->m_classOption = on ? 1 : 0;
}

// Gives back the last value asked for, which need not be where the views ended up;
// GetScrollPosition reads the scrolled origin.
int32_t WindowInstance::GetScrollRequest(bool vertical) const {
    return m_scrollRequest[vertical ? 1 : 0];
}

void WindowInstance::SetScrollRequest(bool vertical, int32_t value) {
    ScrollAllViews(value, value, vertical ? ScrollVerticalOnly : ScrollHorizontalOnly);
    m_scrollRequest[vertical ? 1 : 0] = value;
}

int32_t WindowInstance::GetScrollPosition(bool vertical) const {
    return vertical ? ScrolledOriginV() : ScrolledOriginH();
}

void WindowInstance::ScrollAllViews(int32_t horizontal, int32_t vertical, int16_t which) {
    for (ScrollView* view = FirstScrollView(); view != nullptr; view = NextScrollView(view)) {
        // The direction that is not to move is filled with each view's own offset, so views
        // scrolled differently keep their difference. A which that is neither constant moves both.
        int32_t h = which == ScrollVerticalOnly ? view->Offset(false) : horizontal;
        int32_t v = which == ScrollHorizontalOnly ? view->Offset(true) : vertical;
        view->ScrollTo(h, v, true, false, false);
    }
    if (m_nativeWindow != nullptr)
        m_nativeWindow->Update();
}

void ContainerObject::RefreshAllFieldData() {
    for (VisualObject* child = FirstChild(); child != nullptr; child = NextChild(child))
        child->OnDataChanged(true);
}

VisualObject* FindRepeatingRowAncestor(const VisualObject& field) {
    for (VisualObject* parent = field.m_parent; parent != nullptr; parent = parent->m_parent)
        if (parent->m_kindCode == ObjectKindRepeatingRows)
            return parent;
    return nullptr;
}

bool HasRepeatingRowAncestor(const VisualObject& field) {
    return FindRepeatingRowAncestor(field) != nullptr;
}

bool IsListLikeField(const VisualObject& field) {
    switch (field.m_kindCode) {
    case ObjectKindList:
    case ObjectKindRepeatingRows:
    case ComboBoxKindCode:
    case PopupListKindCode:
        return true;
    default:
        return false;
    }
}

void RedrawListLines(VisualObject& field) {
    FieldListLine line;
    line.listField = &field;
    WindowHost().notifyListFieldChanged(line);
}

// A leading zero fails at once because next would be 0, so 0 and 07 are refused while 12 passes as
// 1 and then 12. The product is formed in 64 bits, so 2147483648 is caught before it is narrowed.
// On failure number may hold the digits read so far, as 12 for 12a.
bool ParseFieldNumberText(const CountedString& text, int32_t& number) {
    number = 0;
    if (text.Length() == 0)
        return false;
    for (int i = 1; i <= text.Length(); ++i) {
        uint8_t c = text.At(i);
        if (c < '0' || c > '9')
            return false;
        int64_t next = int64_t{number} * 10 + (c - '0');
        if (next <= 0 || next > INT32_MAX)
            return false;
        number = static_cast<int32_t>(next);
    }
    return true;
}

VisualObject* FindFieldInWindow(const CountedString& text, WindowInstance& window) {
    if (text.Length() > 0 && text.At(1) >= '0' && text.At(1) <= '9') {
        int32_t number = 0;
        return ParseFieldNumberText(text, number) ? window.FindFieldByNumber(number) : nullptr;
    }
    HeldReference wanted;
    wanted.reference.Init();
    if (text.Length() == 0 ||
        ResolveVariableName(window.ClassItemAddress(), text, wanted.reference, 0, true) == 0)
        return nullptr;
    VisualObject* found = nullptr;
    // A field matches by the data it shows, not by a name of its own: the text is resolved in the
    // window's class and compared with each field's reference. The first match in child order
    // wins.
    ForEachField(window, [&](VisualObject* child) {
        HeldReference shown;
        shown.reference.Init();
        if (!child->GetDataReference(shown.reference) || !shown.reference.Equals(wanted.reference, false))
            return false;
        found = child;
        return true;
    });
    return found;
}

bool FindFieldByNameOrNumber(const CountedString& text, bool allWindows, WindowInstance*& window,
                             VisualObject*& field, bool preferEnabled) {
    window = nullptr;
    field = nullptr;
    if (text.Length() > 0 && text.At(1) >= '0' && text.At(1) <= '9') {
        int32_t number = 0;
        WindowInstance* front = FrontWindowObject();
        if (front == nullptr || !ParseFieldNumberText(text, number))
            return false;
        field = front->FindFieldByNumber(number);
        window = field != nullptr ? front : nullptr;
        return field != nullptr;
    }
    WindowInstance* firstWindow = nullptr;
    VisualObject* firstField = nullptr;
    NativeWindow* cursor = nullptr;
    while (NativeWindow::NextWindow(cursor)) {
        // Windows that are not window instances are skipped before the allWindows test, so without
        // that flag the search covers the first window instance met, not merely the first window.
        WindowInstance* candidate = AsWindowInstance(cursor->m_ownerObject);
        if (candidate == nullptr || cursor->m_ownerObject != candidate)
            continue;
        HeldReference wanted;
        wanted.reference.Init();
        if (ResolveVariableName(candidate->ClassItemAddress(), text, wanted.reference, 0, true) != 0) {
            bool found = ForEachField(*candidate, [&](VisualObject* child) {
                HeldReference shown;
                shown.reference.Init();
                if (!child->GetDataReference(shown.reference) ||
                    !shown.reference.Equals(wanted.reference, false))
                    return false;
                // The first match is remembered even when it is disabled. With preferEnabled and a
                // disabled match in window A and an enabled one in B, a search of all windows
                // gives B, while a search of the first window alone, A, gives the disabled field.
                if (firstField == nullptr) {
                    firstWindow = candidate;
                    firstField = child;
                }
                if (!preferEnabled || !child->IsDisabled()) {
                    window = candidate;
                    field = child;
                    return true;
                }
                return false;
            });
            if (found)
                return true;
        }
        if (!allWindows)
            break;
    }
    window = firstWindow;
    field = firstField;
    return field != nullptr;
}
