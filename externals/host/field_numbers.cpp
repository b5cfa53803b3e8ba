/*
 * Lets a component reach data through 16-bit field numbers, which stand for a variable, a held
 * reference, a parameter of the call, its result or a special value. Command parameters are read
 * from a copy of the calling command line, while function arguments and the function's value go
 * through the evaluator. Both ways take their context from the top call frame, so the numbers have
 * meaning only while a call is running. MakeReferenceNumber and ReferenceFromNumber are the two
 * directions of the variable numbering and must stay in step.
 */
#include "externals/host/field_numbers.h"

#include <vector>

#include "core/rows/list_object.h"
#include "core/text/character_table.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "externals/components/common/component_protocol.h"
#include "externals/host/component_references.h"
#include "externals/host/external_call_state.h"
#include "externals/host/external_manager.h"
#include "method/eval/evaluator.h"
#include "method/stored_method_line.h"
#include "method/text/parameter_kinds.h"

namespace HostServices {

namespace {

// The kinds of a parameter of an external command line: 0 to 2 are
// evaluated as calculations, 2 is a variable's reference token.
constexpr uint8_t ParameterKindLastCalculation = 2;
// Equal to the last calculation kind, so a parameter of kind 2 can be evaluated for its value as
// well as decoded as a variable.
constexpr uint8_t ParameterKindReference = 2;
// Sub-parameter n of a stored parameter is read as the kind 127 + n.
constexpr int16_t SubParameterKindBase = 127;

// The calling command line's stored parameter, copied: its sub-parameters
// are the routine's name and then the parameters.
struct CallingLine {
    ItemAddress context;
    // An own copy, into which the offsets given by Locate point.
    std::vector<uint8_t> bytes;
    int32_t count = 0;

    // False only without a frame or a command line. A line with an empty parameter still succeeds
    // with count 0, which reads as no parameters.
    bool Read() {
        ExternalCallFrame frame;
        if (!CurrentFrame(frame) || frame.commandLine == nullptr)
            return false;
        context.Copy(frame.context);
        int16_t kind = 0;
        const uint8_t* data = nullptr;
        int32_t length = 0;
        frame.commandLine->GetParameter(0, kind, data, length, false);
        if (data == nullptr || length <= 0)
            return true;
        bytes.assign(data, data + length);
        count = GetSubParameterCount(bytes.data(), length);
        return true;
    }
    // Sub-parameter n (the routine name is 1): its kind and bytes.
    bool Locate(int32_t n, uint8_t& kind, int32_t& offset, int32_t& length) const {
        // Sub-parameters count from 1, and a number past the end is refused here, so asking for a
        // parameter the call did not give is harmless.
        if (n < 1 || n > count)
            return false;
        return LocateSubParameter(n, bytes.data(), static_cast<int32_t>(bytes.size()), kind, offset, length,
                                  false);
    }
    // The variable that sub-parameter n names; false when it is none.
    bool Reference(int32_t n, VariableReference& out) const {
        uint8_t kind = 0;
        int32_t offset = 0, length = 0;
        // Leaves the reference untouched when the kind does not fit, so the caller must have
        // initialised it beforehand.
        if (!Locate(n, kind, offset, length) || kind != ParameterKindReference || length <= 0)
            return false;
        int32_t end = length;
        out.Init();
        return out.DecodeToken(context, bytes.data() + offset, 0, end) && !out.IsUnset();
    }
};

// The first parameter gives 2, as sub-parameter 1 is the routine's name; the next one gives 3.
int32_t ParameterIndex(int16_t number) {
    return number - ComponentFieldFirstParameter + 2;
}

bool IsParameterNumber(int16_t number) {
    return number >= ComponentFieldFirstParameter && number <= ComponentFieldLastSpecial;
}

} // namespace

// Without a running call the frame is cleared, so a caller never reads leftovers. What it gets is
// a copy; changing it does not alter the stack.
bool CurrentFrame(ExternalCallFrame& out) {
    ExternalManager* manager = CurrentExternalManager();
    if (manager == nullptr || manager->FrameCount() == 0) {
        out.Clear();
        return false;
    }
    manager->CurrentCallInfo(out);
    return true;
}

bool CurrentCallContext(ItemAddress& out) {
    ExternalManager* manager = CurrentExternalManager();
    return manager != nullptr && manager->CurrentCallContext(out);
}

// The reference comes out unset when the number leads nowhere, which callers test with IsUnset.
// With follow, a variable that refers to another is replaced by its target, but if that fails the
// first reference stands.
void ResolveFieldNumber(int16_t number, VariableReference& out, bool follow) {
    out.Clear();
    out.Reset();
    ItemAddress context;
    CurrentCallContext(context);
    if (number <= 0 || number >= ComponentFieldFirstVariable) {
        ReferenceFromNumber(number, out, context);
    } else if (number == ComponentFieldResult) {
        ExternalCallFrame frame;
        if (CurrentFrame(frame) && frame.resultVariable != nullptr &&
            frame.resultVariable->OwnerIsOpenLibrary())
            out.CopyFrom(*frame.resultVariable);
    } else if (IsParameterNumber(number)) {
        CallingLine line;
        if (line.Read())
            line.Reference(ParameterIndex(number), out);
    }
    if (!follow || out.IsUnset())
        return;
    if (DataSession* session = CurrentDataSession()) {
        VariableReference target;
        target.Init();
        if (session->DereferenceVariable(out, target, true))
            out.CopyFrom(target);
        target.Clear();
    }
}

void ReadSpecialField(int16_t number, ValueCell& out, int16_t valueType) {
    // Set first, so each early return below leaves an empty text.
    out.SetEmptyOfType(TypeCharacter, 0);
    if (number == ComponentFieldEntryPoint) {
        // The address travels as a floating-point number, which holds whole numbers exactly up to
        // 2 to the 53rd.
        out.SetNumber(static_cast<double>(reinterpret_cast<uintptr_t>(ExternalCalls().lastEntryPoint)), 0);
        return;
    }
    if (number != ComponentFieldParameterCount && !IsParameterNumber(number))
        return;
    CallingLine line;
    if (!line.Read())
        return;
    if (number == ComponentFieldParameterCount) {
        // The routine's name is not counted: three sub-parameters make two parameters.
        out.SetInteger(line.count > 0 ? line.count - 1 : 0);
        return;
    }
    int32_t n = ParameterIndex(number);
    // An integer request asks which variable the parameter names, not what it holds; a parameter
    // that names none leaves the value empty.
    if (valueType == ComponentValueInteger) {
        VariableReference reference;
        reference.Init();
        if (line.Reference(n, reference))
            out.SetInteger(MakeReferenceNumber(reference, line.context));
        reference.Clear();
        return;
    }
    uint8_t kind = 0;
    int32_t offset = 0, length = 0;
    if (!line.Locate(n, kind, offset, length) || kind > ParameterKindLastCalculation)
        return;
    // The whole line is passed, and the kind picks the part to evaluate: the first parameter is
    // sub-parameter 2 and so kind 129.
    EvaluateCompiledCalculation(line.context, static_cast<int16_t>(SubParameterKindBase + n),
                                line.bytes.data(), static_cast<int32_t>(line.bytes.size()), TypeAsStored,
                                SubtypeNotGiven, out, false);
}

// Fetches an argument of the running external function from the evaluator. For an integer request
// on a parameter the fetched value is thrown away and the number of the argument's variable given
// instead, or an empty value when the argument is no variable.
void ReadFunctionField(int16_t number, ValueCell& out, int16_t valueType) {
    out.SetEmptyOfType(TypeCharacter, 0);
    if (number == ComponentFieldNone)
        return;
    VariableReference* argument = nullptr;
    GetExternalCallArgument(number, valueType, out, argument);
    if (valueType == ComponentValueInteger && number >= ComponentFieldFirstParameter) {
        out.SetEmptyOfType(TypeCharacter, 0);
        if (argument != nullptr && !argument->IsUnset()) {
            ItemAddress context;
            CurrentCallContext(context);
            out.SetInteger(MakeReferenceNumber(*argument, context));
        }
        return;
    }
    if ((valueType == ComponentValueCountedText || valueType == ComponentValueCText) &&
        out.Type() == TypeCharacter) {
        // The cell gets its own characters before they are translated, so that a value shared with
        // another cell is not changed along with it.
        out.MakeIndependent();
        StoredToWindowsTable().TranslateValue(out);
    }
}

// A function's value goes into the evaluator's result cell, and a result or parameter into the
// variable behind it. Other numbers are ignored without a sign to the caller.
void StoreIntoField(int16_t number, ValueCell& value) {
    if (number == ComponentFieldFunctionValue) {
        EvaluatorStack& stack = EvaluatorStack::Instance();
        const ExternalCallContext& call = stack.ExternalCall();
        // Outside an external function call there is no cell to receive the value, so it is
        // dropped.
        if (call.frame == nullptr || call.resultCell < 0)
            return;
        if (value.Type() == TypeCharacter) {
            // This changes the caller's own cell, which holds the translated text afterwards.
            value.MakeIndependent();
            WindowsToStoredTable().TranslateValue(value);
        }
        FullValueCell& result = stack.Cell(call.resultCell);
        result.AssignShared(value);
        // Parts the result from the caller's cell, which may change or go before the evaluator
        // reads the result.
        result.MakeIndependent();
        return;
    }
    if (number != ComponentFieldResult && !IsParameterNumber(number))
        return;
    VariableReference target;
    target.Init();
    // Not followed here, so the target is the variable named in the call, not one it refers to.
    ResolveFieldNumber(number, target, false);
    if (!target.IsUnset())
        SetVariableValue(target, value, false);
    target.Clear();
}

// Packs group and field into one number where possible: group 3, field 5 gives 3 * 256 + 5 = 773.
// The limits keep it positive in 16 bits, as 127 * 256 + 255 is 32767.
int16_t MakeReferenceNumber(const VariableReference& reference, const ItemAddress& context) {
    VariableReference plain;
    plain.Init();
    bool usable = true;
    if (reference.HasLiveOwnerObject())
        usable = reference.CopyResolved(plain, false, false);
    else
        plain.Assign(reference);
    int16_t number = 0;
    if (usable && plain.m_group >= 1 && plain.m_group <= 127 && plain.m_field >= 1 && plain.m_field <= 255) {
        VariableReference here;
        here.Init();
        here.Copy(context);
        here.m_group = plain.m_group;
        // The packed number has no room for the group's instance. It is used only if the context
        // points at the same instance, since ReferenceFromNumber takes that part from the context.
        if (plain.SameGroupInstance(here, plain.m_group))
            number = static_cast<int16_t>(plain.m_group * 256 + plain.m_field);
    }
    plain.Clear();
    if (number != 0)
        return number;
    // The reference as given is put in the table, not the resolved copy. A negative number from it
    // is given back with FreeReferenceNumber.
    return ComponentReferences().Add(reference);
}

void ReferenceFromNumber(int16_t number, VariableReference& out, const ItemAddress& context) {
    out.Clear();
    out.Reset();
    if (number <= 0) {
        ComponentReferences().Get(number, out);
        return;
    }
    // Numbers from 1 up to this bound are no variables, and the reference stays unset.
    if (number < ComponentFieldFirstVariable)
        return;
    out.Copy(context);
    // Undoes the packing: 773 gives group 3 and field 5. The context must match the one the number
    // was made with, or another instance is reached.
    out.m_group = number / 256;
    out.m_field = static_cast<int16_t>(number % 256);
}

void FreeReferenceNumber(int16_t number) {
    // Packed numbers are positive and occupy no table entry, so passing one does nothing.
    if (number < 0)
        ComponentReferences().Free(number);
}

} // namespace HostServices
