/*
 * Reads and writes single values for a component, which names them by field number or by counted
 * text. A number from 1 up to ComponentFieldFirstVariable goes to the special field functions;
 * another number, or a name, becomes a VariableReference held for the length of the call. Getters
 * fill a FullValueCell and convert it into the component's buffer last, while setters convert the
 * component's word into a cell first and then assign it. Names depend on the context of the
 * running call, so that context is fetched before a name is resolved.
 */
#include "externals/host/value_services.h"

#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "externals/host/component_values.h"
#include "externals/host/field_numbers.h"
#include "notation/core/notation_item.h"
#include "notation/core/notation_path.h"

namespace HostServices {

namespace {

// The cell is made an empty character value first, so a reference that names nothing still gives a
// defined result. A reference names something when it is set or when it carries a live owner
// object; testing only one of the two would lose values.
void ReadReference(VariableReference& reference, ValueCell& out) {
    out.SetEmptyOfType(TypeCharacter, 0);
    if (!reference.IsUnset() || reference.HasLiveOwnerObject())
        GetVariableValue(reference, TypeAsStored, SubtypeNotGiven, out, false);
}

// Uses the same test as ReadReference; the value is dropped without notice when the reference
// names nothing.
void AssignReference(VariableReference& reference, ValueCell& value) {
    if (!reference.IsUnset() || reference.HasLiveOwnerObject())
        SetVariableValue(reference, value, false);
}

// The value of a field number as service 38 reads it.
void ReadField(int16_t field, ValueCell& out, int16_t type) {
    out.SetEmptyOfType(TypeCharacter, 0);
    if (field == ComponentFieldNone)
        return;
    // The upper bound is exclusive. Numbers outside this range, negative ones included, are
    // resolved as references.
    if (field >= 1 && field < ComponentFieldFirstVariable) {
        ReadSpecialField(field, out, type);
        return;
    }
    HeldReference held;
    ResolveFieldNumber(field, held.reference, false);
    ReadReference(held.reference, out);
}

// Splits the numbers the way ReadField does, and the two splits must stay alike.
// ComponentFieldNone drops the value.
void StoreField(int16_t field, ValueCell& value) {
    if (field == ComponentFieldNone)
        return;
    if (field >= 1 && field < ComponentFieldFirstVariable) {
        StoreIntoField(field, value);
        return;
    }
    HeldReference held;
    ResolveFieldNumber(field, held.reference, false);
    AssignReference(held.reference, value);
}

// What a name of the notation services names; false when nothing. A
// non-zero option with an empty name is the option's field itself (plain
// true).
bool ResolveNotationName(int16_t option, const uint8_t* countedName, VariableReference& out, bool& plain) {
    plain = false;
    ItemAddress context;
    // Comes before the options are told apart, so even a plain field with an empty name is refused
    // when no call runs.
    if (!CurrentCallContext(context))
        return false;
    // The first byte is the length, so a name has 0 to 255 characters and fits a String255.
    int32_t length = countedName[0];
    const uint8_t* text = countedName + 1;
    if (option == 0) {
        if (length == 0)
            return false;
        String255 name;
        name.SetBytes(text, length);
        return ResolveVariableName(context, name, out, 0, false) != 0 &&
               (!out.IsUnset() || out.HasLiveOwnerObject());
    }
    // Here out stays untouched; the caller must look at plain and go through ReadField or
    // StoreField with the option instead.
    if (length == 0) {
        plain = true;
        return true;
    }
    HeldReference start;
    ResolveFieldNumber(option, start.reference, false);
    if (start.reference.IsUnset() && !start.reference.HasLiveOwnerObject())
        return false;
    // The path is built on a copy of the object of its own, which the
    // reference then owns.
    bool made = false;
    NotationItem* owner = start.reference.GetOrMakeOwnerObject(made);
    if (owner == nullptr)
        return false;
    // An object made just now belongs to nobody else and is used directly. An existing one is
    // cloned, so that parsing does not change the object the field holds.
    NotationItem* item = made ? owner : owner->CloneChain();
    if (item == nullptr)
        return false;
    NotationItem* chain = nullptr;
    int32_t end = length;
    int32_t errorStart = 0, errorEnd = 0;
    int16_t error =
        ParseNotationPath(item, chain, context, text, 0, end, nullptr, errorStart, errorEnd, false, false);
    // The end must come back equal to the length: a path of 12 characters of which only 9 were
    // read names nothing.
    if (error != 0 || chain == nullptr || end != length) {
        // Deleting the head of a chain deletes its parents.
        delete (chain != nullptr ? chain : item);
        return false;
    }
    out.AttachOwnerObject(context, chain, true, false);
    return true;
}

} // namespace

int16_t FieldReferenceByName(const uint8_t* countedName) {
    ItemAddress context;
    if (countedName == nullptr || !CurrentCallContext(context))
        return 0;
    String255 name;
    name.SetBytes(countedName + 1, countedName[0]);
    HeldReference held;
    if (ResolveVariableName(context, name, held.reference, 0, false) == 0)
        return 0;
    // A name can resolve and still leave a reference that names nothing; no number is made for it.
    if (held.reference.IsUnset() && !held.reference.HasLiveOwnerObject())
        return 0;
    return MakeReferenceNumber(held.reference, context);
}

void ReleaseFieldReference(int16_t field) {
    FreeReferenceNumber(field);
}

// The type is used twice: a special field gets it as a hint when read, and the conversion uses it
// for the result. References are read as stored.
void GetValue(int16_t field, int16_t type, int32_t max, void* buffer) {
    FullValueCell value;
    ReadField(field, value, type);
    ValueToComponentType(value, type, max, buffer);
}

void GetNumber(int16_t field, double* out) {
    GetValue(field, ComponentValueNumber, 8, out);
}

// Differs from GetValue in reading the special numbers through ReadFunctionField and in giving an
// empty value when no call runs. The buffer goes through the conversion in each case.
void GetValueAlternate(int16_t field, int16_t type, int32_t max, void* buffer) {
    FullValueCell value;
    ItemAddress context;
    if (field == ComponentFieldNone || !CurrentCallContext(context)) {
        value.SetEmptyOfType(TypeCharacter, 0);
    } else if (field >= 1 && field < ComponentFieldFirstVariable) {
        ReadFunctionField(field, value, type);
    } else {
        HeldReference held;
        ResolveFieldNumber(field, held.reference, false);
        ReadReference(held.reference, value);
    }
    ValueToComponentType(value, type, max, buffer);
}

void SetValue(int16_t field, int16_t type, ComponentWord value) {
    if (field == ComponentFieldNone)
        return;
    FullValueCell made;
    ValueFromComponentType(made, type, value);
    StoreField(field, made);
}

// The word carries the address of the double, not its value.
void SetNumber(int16_t field, const double* value) {
    SetValue(field, ComponentValueNumber, reinterpret_cast<ComponentWord>(value));
}

// A null name leaves the buffer alone, but a name that resolves to nothing still has the untouched
// cell converted into it.
void GetNotationValue(int16_t option, int16_t type, int32_t max, const uint8_t* countedName, void* buffer) {
    if (countedName == nullptr)
        return;
    FullValueCell value;
    HeldReference held;
    bool plain = false;
    if (ResolveNotationName(option, countedName, held.reference, plain)) {
        if (plain)
            ReadField(option, value, type);
        else
            ReadReference(held.reference, value);
    }
    ValueToComponentType(value, type, max, buffer);
}

void GetNotationNumber(int16_t option, const uint8_t* countedName, double* out) {
    GetNotationValue(option, ComponentValueNumber, 8, countedName, out);
}

void SetNotationValue(int16_t option, int16_t type, const uint8_t* countedName, ComponentWord value) {
    if (countedName == nullptr)
        return;
    HeldReference held;
    bool plain = false;
    if (!ResolveNotationName(option, countedName, held.reference, plain))
        return;
    FullValueCell made;
    ValueFromComponentType(made, type, value);
    if (plain)
        StoreField(option, made);
    else
        AssignReference(held.reference, made);
}

void SetNotationNumber(int16_t option, const uint8_t* countedName, const double* value) {
    SetNotationValue(option, ComponentValueNumber, countedName, reinterpret_cast<ComponentWord>(value));
}

bool IsValueNull(int16_t field) {
    if (field == ComponentFieldNone)
        return false;
    FullValueCell value;
    // The type matters only to special fields here.
    ReadField(field, value, ComponentValueNumber);
    return value.IsNull();
}

// Sends each number but ComponentFieldNone through ResolveFieldNumber, without the special field
// branch of StoreField. True means the field was not ComponentFieldNone, not that something was
// assigned.
bool SetFieldNull(int16_t field) {
    if (field == ComponentFieldNone)
        return false;
    HeldReference held;
    ResolveFieldNumber(field, held.reference, true);
    FullValueCell null;
    null.SetNullOfType(TypeCharacter, 0);
    AssignReference(held.reference, null);
    return true;
}

} // namespace HostServices
