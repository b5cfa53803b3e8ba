/*
 * Prepares the values of a method call's parameter list once and evaluates them again on later
 * calls. The constructor copies the list, finds its items from the second on and sorts them into
 * forms. EvaluateItem then reads a variable through its remembered way, or runs the prepared
 * calculation, decoded where decoding worked. An item in the ordinary form makes it answer false,
 * which leaves the value to its caller. IsOf has to match before the kept values are used for a
 * list, since the positions and forms belong to that list's bytes.
 */
#include "method/run/call_values.h"

#include <cstring>

#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/variable_reference.h"
#include "method/eval/evaluator.h"
#include "method/eval/parameter_evaluation.h"
#include "method/interpreter_state.h"
#include "method/method_services.h"
#include "method/stored_method_line.h"

namespace {

// The kind AssignParameters evaluates every value as.
constexpr int16_t CalculationKind = 1;

} // namespace

// The form decides which of the later fields count: the group, field and way serve a variable, the
// byte copy and its decoded form a calculation. An ordinary value uses only the position.
struct KeptCallValues::Value {
    enum class Form : uint8_t { Ordinary, Variable, Prepared };
    Form form = Form::Ordinary;
    // Where the item lies in the list.
    bool found = false;
    uint8_t kind = 0;
    int32_t start = 0;
    int32_t end = 0;
    // Variable: the group and field of the token, read in the caller's
    // address through the way.
    int32_t group = 0;
    int16_t field = 0;
    DirectValueSlot way;
    // Prepared: the prepared copy (it owns its literal cells) and, when it
    // could be decoded, its decoded form.
    std::vector<uint8_t> prepared;
    std::unique_ptr<DecodedCalculation> decoded;

    // The decoded form was built from the prepared bytes, so it goes before those bytes are
    // released.
    ~Value() {
        decoded.reset();
        if (!prepared.empty())
            ReleasePreparedCalculation(PreparedCalculationKind, prepared.data(),
                                       static_cast<int32_t>(prepared.size()));
    }
};

KeptCallValues::KeptCallValues(const uint8_t* list, int32_t length) {
    if (list == nullptr || length <= 0)
        return;
    m_list.assign(list, list + length);
    m_source = list;
    int32_t count = CountSubParameters(list, length, 0);
    // Item 1 is the designator, so a list of four items gives three values, kept at indexes 0 to
    // 2.
    for (int32_t item = 2; item <= count; ++item) {
        auto value = std::make_unique<Value>();
        int32_t start = 0;
        int32_t end = 0;
        uint8_t kind = 0;
        value->found = LocateSubParameter(m_list.data(), length, 0, item, start, end, kind);
        value->start = start;
        value->end = end;
        value->kind = kind;
        if (value->found && end > start) {
            const uint8_t* bytes = m_list.data() + start;
            int32_t size = end - start;
            if (size == ShortReferenceLength && bytes[0] >= TokenShortReference) {
                // What VariableReference::DecodeToken reads of a short token.
                value->form = Value::Form::Variable;
                // Clearing the top bit of the first byte leaves the group: 0x85 gives group 5, and
                // the second byte is the field.
                value->group = bytes[0] & 0x7F;
                value->field = bytes[1];
            } else if (!IsDirectReference(bytes, size)) {
                MemoryBlock prepared;
                int16_t preparedKind = 0;
                if (PrepareParameter(CalculationKind, bytes, size, preparedKind, prepared) &&
                    preparedKind == PreparedCalculationKind && prepared.Length() > 0) {
                    value->form = Value::Form::Prepared;
                    // The bytes are copied out of the block, which ends with this scope. Decoding
                    // works on the copy, which stays unchanged as long as the value lives.
                    value->prepared.assign(prepared.Data(), prepared.Data() + prepared.Length());
                    auto decoded = std::make_unique<DecodedCalculation>();
                    if (decoded->Decode(value->prepared.data(), static_cast<int32_t>(value->prepared.size())))
                        value->decoded = std::move(decoded);
                }
            }
        }
        // An item that was not found is kept too; without it the later items would no longer lie
        // at their number less 2.
        m_values.push_back(std::move(value));
    }
}

KeptCallValues::~KeptCallValues() = default;

// The lengths are compared first, so that the byte comparison stays within both lists. Without
// inPlace an equal address proves nothing, and the bytes decide.
bool KeptCallValues::IsOf(const uint8_t* list, int32_t length, bool inPlace) const {
    return list != nullptr && length == static_cast<int32_t>(m_list.size()) &&
           ((inPlace && list == m_source) || std::memcmp(list, m_list.data(), m_list.size()) == 0);
}

bool KeptCallValues::LocateItem(int32_t item, bool& found, int32_t& start, int32_t& end,
                                uint8_t& kind) const {
    if (item < 2 || item - 2 >= static_cast<int32_t>(m_values.size()))
        return false;
    const Value& value = *m_values[static_cast<size_t>(item - 2)];
    found = value.found;
    start = value.start;
    end = value.end;
    kind = value.kind;
    return true;
}

bool KeptCallValues::EvaluateItem(DataSession* session, const ItemAddress& caller, int32_t item,
                                  ValueCell& out) {
    if (session == nullptr || item < 2 || item - 2 >= static_cast<int32_t>(m_values.size()))
        return false;
    Value& value = *m_values[static_cast<size_t>(item - 2)];
    if (value.form == Value::Form::Ordinary)
        return false;
    // As EvaluateParameter: the caller's address is the current one while
    // the value is evaluated.
    Interpreter().currentItemAddress.SetAddress(caller);
    if (!out.IsEmpty())
        out.SetEmpty();
    if (value.form == Value::Form::Variable) {
        VariableReference reference;
        reference.Init();
        reference.SetAddress(caller);
        reference.m_group = value.group;
        reference.m_field = value.field;
        session->GetValue(reference, value.way, out);
        if (out.Kind() > 3)
            out.MakeIndependent();
        reference.Clear();
    } else {
        // The decoded form hands back a pointer to its result, which is copied into out. Without a
        // decoded form, or when it declines, the prepared bytes are evaluated the general way.
        ValueCell* result = nullptr;
        if (value.decoded == nullptr || !value.decoded->Evaluate(session, caller, result)) {
            EvaluateParameter(session, caller, PreparedCalculationKind, value.prepared.data(),
                              static_cast<int32_t>(value.prepared.size()), TypeAsStored, SubtypeNotGiven,
                              out);
            return true;
        }
        out.Assign(*result);
        if (out.Kind() > 3)
            out.MakeIndependent();
    }
    // A value of no type is passed on as an empty character value.
    if (out.Type() == TypeEmpty)
        out.SetEmptyOfType(TypeCharacter, 0);
    return true;
}

void KeptCallValuesDeleter::operator()(KeptCallValues* values) const {
    delete values;
}
