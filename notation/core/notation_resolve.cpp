// Resolving, evaluating and assigning chains.
//
// A chain from path text or a token may hold items that cannot answer as
// they stand (pending names, numbers, built names, argument lists, the item
// of the current call). Resolution walks it from the root to the head and
// lets each item make its resolved counterpart under the part already
// resolved.
#include "notation/core/notation_resolve.h"

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/rows/field_types.h"
#include "core/text/character_table.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "notation/core/method_language.h"
#include "notation/core/notation_item.h"
#include "notation/core/notation_state.h"
#include "notation/core/value_holder_items.h"

// Makes the counterpart of one item under resolvedParent. There are three cases: the current-call
// item at the root, a coded item looked up under its parent, and anything else, which is copied. A
// null answer means the name is unknown; ResolveChain then deletes the parent chain it still
// holds.
NotationItem* NotationItem::ResolveChild(const ItemAddress& caller, NotationItem*& resolvedParent,
                                         int16_t& error, CountedString& name) {
    // resolvedParent is null only for the first item of a chain, so the code stands for the
    // current call only there. The call's chain is cloned because the resolved chain is deleted
    // after use; without a current call an item of code 0 takes its place and resolution goes on.
    if (resolvedParent == nullptr && m_code == PropertyCurrentItem) {
        NotationItem* current = Notation().currentCallItem;
        return current != nullptr ? current->CloneChain() : MakePlainItem(0);
    }
    if (m_code != 0 && resolvedParent != nullptr) {
        NotationItem* child = resolvedParent->FindChild(caller, m_code, true);
        if (child == nullptr) {
            // The code and the name are set together, since ResolveChainWithError puts both into
            // its message.
            error = NotationErrorUnknownPropertyName;
            GetPropertyName(m_code, name);
        }
        return child;
    }
    // Items of code 0, and coded items at the root, have nothing to be looked up in. Copying them
    // leaves the source chain unchanged.
    NotationItem* copy = Clone();
    if (resolvedParent != nullptr)
        copy->SetNext(resolvedParent, true);
    return copy;
}

// Resolves the chain whose head is this item, building a separate chain in held. On failure
// resolved still receives a new item, so callers delete it whatever the answer.
bool NotationItem::ResolveChain(const ItemAddress& caller, NotationItem*& resolved, int16_t& error,
                                CountedString& name) {
    error = 0;
    name.SetLength(0);
    NotationItem* root = Root();
    NotationItem* held = nullptr;
    NotationItem* item = root;
    while (item != nullptr) {
        NotationItem* result = item->ResolveChild(caller, held, error, name);
        if (result == nullptr) {
            delete held;
            resolved = MakePlainItem(0);
            // An item that failed without giving its own error is reported as having no path.
            if (error == 0)
                error = NotationErrorNoPath;
            return false;
        }
        held = result;
        if (item == this)
            break;
        // The next item towards the head: the one whose parent is this item.
        NotationItem* next = this;
        // The walk needs the child of item, but the links followed here lead only to parents, so
        // each step searches again from the head. For root a, then b, then head c: after a the
        // search starts at c, whose parent is b, and moves to b, whose parent is a, so b is next.
        while (next != nullptr && next->Parent() != item)
            next = next->Parent();
        item = next;
    }
    resolved = held;
    return true;
}

bool ResolveChainWithError(NotationItem* item, const ItemAddress& caller, NotationItem*& resolved) {
    int16_t error = 0;
    CountedText<255> name;
    if (item->ResolveChain(caller, resolved, error, name))
        return true;
    CountedText<255> text;
    LoadResourceText(NotationErrorUnresolved, text);
    text.MarkPlaceholders();
    FullValueCell path;
    item->FormatPath(caller, path, 1, false, true, true);
    CountedText<255> pathText;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    path.GetText(bytes, length, false);
    // The path is cut to the 255 bytes pathText can hold, so a path of 300 bytes loses its last
    // 45. It is copied before path is released because bytes may point into that cell.
    pathText.SetBytes(bytes, length > 255 ? 255 : length);
    path.Release();
    text.SubstitutePlaceholder(pathText);
    text.SubstitutePlaceholder(name);
    CountedText<255> specific;
    LoadResourceText(error, specific);
    text.SubstitutePlaceholder(specific);
    // The code set is the general one; the specific error appears only as text within the message.
    MethodLanguage().setErrorCodeAndText(NotationErrorUnresolved, &text);
    return false;
}

void NotationItem::Evaluate(const ItemAddress& caller, int32_t valueType, uint16_t subtype,
                            const void* arguments, int32_t argumentCount, ValueCell& result, uint8_t flag,
                            bool outputConversion) {
    // A chain that passes this test is invoked as it stands. Otherwise a resolved chain is made
    // for this one call, and deleted even when resolution failed.
    if (IsChainResolvable(1)) {
        Invoke(0, 0, 0, caller, valueType, subtype, arguments, argumentCount, result, flag);
    } else {
        NotationItem* resolved = nullptr;
        if (ResolveChainWithError(this, caller, resolved))
            resolved->Invoke(0, 0, 0, caller, valueType, subtype, arguments, argumentCount, result, flag);
        else
            result.SetData(TypeCharacter, nullptr, 0, 0);
        delete resolved;
    }
    // The conversion also applies to the empty text left by a failed resolution, so the caller
    // gets the type it asked for.
    if (valueType != NotationAnyType)
        result.ConvertTo(valueType, static_cast<uint8_t>(subtype));
    // Translation comes last, so it works on the value in its final type.
    if (outputConversion)
        StoredToWindowsTable().TranslateValue(result);
}

// Returns true when the invocation answers 0. With inputConversion the caller's own cell is
// translated in place, before the assignment and whether or not that succeeds.
bool NotationItem::AssignValue(const ItemAddress& caller, ValueCell& value, uint8_t flag,
                               bool inputConversion) {
    if (inputConversion)
        WindowsToStoredTable().TranslateValue(value);
    FullValueCell temporary;
    bool answer = false;
    if (IsChainResolvable(1)) {
        answer = InvokeWithValue(PropertyAssign, 0, 0, caller, value, temporary, flag) == 0;
    } else {
        NotationItem* resolved = nullptr;
        if (ResolveChainWithError(this, caller, resolved))
            answer = resolved->InvokeWithValue(PropertyAssign, 0, 0, caller, value, temporary, flag) == 0;
        delete resolved;
    }
    temporary.Release();
    return answer;
}

bool AssignThroughNotation(const ItemAddress& caller, VariableReference& target, ValueCell& value) {
    // The caller's cell itself becomes the object value, and stays one even if the assignment
    // fails below.
    if (value.Type() != TypeObject) {
        NotationItem* holder = MakeValueItem(value);
        value.SetObject(holder, true);
    }
    // A reference with a live owner object is settled in this branch; a failure here doesn't fall
    // back to storing into a variable.
    if (target.HasLiveOwnerObject()) {
        bool made = false;
        NotationItem* owner = target.GetOrMakeOwnerObject(made);
        if (owner == nullptr)
            return false;
        // resolved stays null when the owner can be used directly, so the delete below then does
        // nothing.
        NotationItem* resolved = nullptr;
        NotationItem* item = owner;
        bool ok = true;
        if (!owner->IsChainResolvable(1)) {
            ok = ResolveChainWithError(owner, caller, resolved);
            item = resolved;
        }
        bool answer = false;
        if (ok) {
            FullValueCell result;
            item->InvokeWithValue(PropertyObjectAssign, PropertyAssign, 0, caller, value, result, 1);
            // Success is read from the value answered, a non-zero integer; the return code of the
            // call isn't used.
            answer = result.Type() == TypeInteger && result.GetInteger() != 0;
            result.Release();
        }
        delete resolved;
        // The owner is deleted only if it was made for this call; otherwise it belongs to someone
        // else.
        if (made)
            delete owner;
        return answer;
    }
    DataContext* context = CurrentDataContext();
    if (context == nullptr)
        return false;
    // A working copy, so that following a reference below leaves the caller's target as it was.
    VariableReference reference;
    reference.Init();
    reference.Assign(target);
    FieldType type;
    bool answer = false;
    if (context->GetReferenceType(reference, type)) {
        // One level of reference is followed. If that fails, or leads to another reference, the
        // type isn't TypeObject and the answer is false.
        if (type.valueType == TypeVariableReference) {
            DataSession* session = CurrentSession();
            VariableReference followed;
            followed.Init();
            if (session != nullptr && session->DereferenceVariable(reference, followed, false)) {
                reference.Assign(followed);
                // Without a type for the followed variable, 0 replaces the old one so that the
                // test for an object variable fails.
                if (!context->GetReferenceType(reference, type))
                    type.valueType = 0;
            }
            followed.Clear();
        }
        if (type.valueType == TypeObject) {
            ValueCell* stored = nullptr;
            GetVariableValuePointer(reference, stored, true);
            if (stored != nullptr) {
                stored->Assign(value);
                answer = true;
            }
        }
    }
    reference.Clear();
    return answer;
}
