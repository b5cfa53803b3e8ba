#include "notation/items/application_state_item.h"

#include "core/memory/fatal_error.h"
#include "core/text/cursor_shape.h"
#include "core/text/named_constants.h"
#include "core/values/value_cell.h"
#include "method/run/run_state.h"
#include "notation/core/call_arguments.h"
#include "notation/items/root_item.h"

namespace {

constexpr int16_t StateNumbers[] = {660, 661, 662, 663, 664, 665, 666, 667,
                                    668, 669, 670, 671, 672, 404, 403, 0};

const PropertyTable& StateTable() {
    static const PropertyTable table = MakeKindPropertyTable(StateNumbers);
    return table;
}

constexpr int16_t OperationRead = 0, OperationAssign = 9, OperationMayAssign = 10, OperationMakeNew = 11;
constexpr int16_t PropertyMakeNew = 24;
// The cursor constants and the one answered for a shape none names.
constexpr int16_t FirstCursorConstant = 370, LastCursorConstant = 385, UnknownCursorConstant = 381;

// Switches the cursor lock off for the life of the guard and back to what it
// was, also when a fatal error unwinds through the call.
class CursorLockRelease {
public:
    CursorLockRelease() : m_locked(IsCursorLocked()) { SetCursorLock(false); }
    ~CursorLockRelease() { SetCursorLock(m_locked); }
    CursorLockRelease(const CursorLockRelease&) = delete;
    CursorLockRelease& operator=(const CursorLockRelease&) = delete;

private:
    bool m_locked;
};

int32_t IntegerArgument(NotationItem* item, NotationCallRecord& record) {
    FullValueCell argument;
    if (!EvaluateCallArgument(item, 1, record, argument))
        return 0;
    int32_t value = argument.GetInteger();
    argument.Release();
    return value;
}

// An inverted switch: reads 1 while the byte is 0.
int16_t InvertedSwitch(uint8_t& field, int16_t operation, NotationItem* item, NotationCallRecord& record,
                       ValueCell& result) {
    switch (operation) {
    case OperationRead:
        result.SetInteger(field == 0 ? 1 : 0);
        return 0;
    case OperationAssign:
        field = IntegerArgument(item, record) == 0 ? 1 : 0;
        result.SetInteger(1);
        return 0;
    default:
        result.SetInteger(1);
        return 0;
    }
}

} // namespace

ApplicationStateItem::ApplicationStateItem(NotationItem* parent, int16_t code)
    : NotationItem(NotationApplicationStateItem, parent, code, &StateTable()) {}

NotationItem* ApplicationStateItem::Clone() const {
    auto* copy = new ApplicationStateItem(nullptr, Code());
    if (copy == nullptr)
        FatalOutOfMemory();
    CopyFlagsTo(*copy);
    return copy;
}

bool ApplicationStateItem::Equals(const VariableReference*, const NotationItem* other) const {
    return other != nullptr && other->Kind() == Kind();
}

NotationItem* MakeApplicationStateItem(NotationItem* parent, int16_t code) {
    if (parent == nullptr)
        parent = MakeRootItem();
    auto* item = new ApplicationStateItem(parent, code);
    if (item == nullptr)
        FatalOutOfMemory();
    return item;
}

int16_t ApplicationStateItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                             NotationCallRecord& record, ValueCell& result) {
    if (code3 != 0)
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    MethodRunState& run = RunState();
    const bool known = code2 == OperationRead || code2 == OperationAssign || code2 == OperationMayAssign;
    switch (code1) {
    case 0:
        if (code2 != OperationRead)
            break;
        result.SetObject(record.head != nullptr ? record.head->FindInChain(Code(), Code()) : nullptr, false);
        result.MakeIndependent();
        return 0;
    case PropertyMakeNew:
        if (code2 == OperationRead) {
            result.SetObject(MakeApplicationStateItem(nullptr), true);
            return 0;
        }
        if (code2 == OperationMakeNew) {
            result.SetInteger(1);
            return 0;
        }
        break;
    case 660:
        if (code2 == OperationRead) {
            result.SetInteger(run.StateByte() != 0 ? 1 : 0);
            return 0;
        }
        if (code2 == OperationMayAssign) {
            result.SetInteger(0);
            return 0;
        }
        break;
    case 661:
        if (known)
            return InvertedSwitch(run.stopOnBreak, code2, this, record, result);
        break;
    case 662:
        if (known)
            return InvertedSwitch(run.keyHandling, code2, this, record, result);
        break;
    case 663:
        if (known)
            return InvertedSwitch(run.lockWait, code2, this, record, result);
        break;
    case 671:
        if (code2 == OperationRead) {
            int16_t n = 0;
            if (!FindConstantByValue(FirstCursorConstant, LastCursorConstant, CurrentCursorShape(), n))
                n = UnknownCursorConstant;
            result.SetConstant(n);
            return 0;
        }
        if (code2 == OperationAssign) {
            FullValueCell argument;
            bool ok = false;
            int32_t shape = 0;
            if (EvaluateCallArgument(this, 1, record, argument))
                shape = argument.ConstantValueOf(FirstCursorConstant, LastCursorConstant, ok);
            argument.Release();
            if (ok) {
                CursorLockRelease unlocked;
                SetCursorShape(shape);
            }
            result.SetInteger(ok ? 1 : 0);
            return 0;
        }
        if (code2 == OperationMayAssign) {
            result.SetInteger(1);
            return 0;
        }
        break;
    case 672:
        if (code2 == OperationRead) {
            result.SetInteger(IsCursorLocked() ? 1 : 0);
            return 0;
        }
        if (code2 == OperationAssign) {
            SetCursorLock(IntegerArgument(this, record) != 0);
            result.SetInteger(1);
            return 0;
        }
        if (code2 == OperationMayAssign) {
            result.SetInteger(1);
            return 0;
        }
        break;
    default:
        break;
    }
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}
