#include "notation/items/application_state_item.h"

#include "core/host/program_state.h"
#include "core/lists/list_handle.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/text/cursor_shape.h"
#include "core/text/named_constants.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "method/run/record_commands.h"
#include "method/run/run_state.h"
#include "method/store/class_method_table.h"
#include "method/text/calculation_words.h"
#include "method/text/class_names.h"
#include "notation/core/call_arguments.h"
#include "notation/core/item_kind_registry.h"
#include "notation/items/root_item.h"
#include "platform/gui/window_placement.h"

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

// The class types whose current classes properties 666 and 667 hold.
constexpr int32_t FirstCurrentClassType = 3;
// Storage modes of a file class that may become the current record.
constexpr int32_t HighestCurrentRecordMode = 1;
// What the main window's client height and width describe themselves by.
constexpr int16_t DescribedLikeHeight = 929, DescribedLikeWidth = 928;
constexpr int16_t OperationDescription = 2;
// The length of the names the properties give.
constexpr int32_t NameLength = 255;

int32_t IntegerArgument(NotationItem* item, NotationCallRecord& record) {
    return EvaluateCallArgumentAsInteger(item, 1, record);
}

std::string TextArgument(NotationItem* item, NotationCallRecord& record) {
    FullValueCell argument;
    std::string text;
    if (EvaluateCallArgument(item, 1, record, argument)) {
        argument.ConvertToCharacter(0, false);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        argument.GetText(bytes, length, false);
        text.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    }
    argument.Release();
    return text;
}

void SetText(ValueCell& result, const CountedString& text) {
    result.SetData(TypeCharacter, text.Text(), text.Length(), 0);
}

// The main window's client area below the docked toolbars. The toolbars
// dock with the window layer; until then it is the whole client area, and
// empty before the main window exists.
platform::RECT MainClientRectInsideToolbars() {
    platform::RECT rect{};
    platform::HWND mainWindow = ProgramState().application.mainWindow();
    if (mainWindow == nullptr || !platform::GetClientRect(mainWindow, &rect))
        rect = platform::RECT{};
    return rect;
}

// The name of a current class: with its library's name and the library
// separator before it when the library is not the current one.
void CurrentClassName(const ClassRef& current, CountedString& out) {
    out.SetLength(0);
    if (current.library == nullptr || current.classItem == 0)
        return;
    String255 name;
    ClassMethodTable::ClassNameOf(current.library, current.classItem, name);
    if (name.IsEmpty())
        return;
    if (current.library != LibraryState().Current()) {
        out.Copy(current.library->Name());
        out.AppendChar(MethodWords::Get().LibrarySeparator());
    }
    out.Append(name);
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

ApplicationStateItem::ApplicationStateItem(const ApplicationStateItemState& state)
    : KindedItem(NotationApplicationStateItem, &StateTable(), state) {}

NotationItem* MakeApplicationStateItem(NotationItem* parent, int16_t code) {
    return ApplicationStateItem::Make({}, code, parent != nullptr ? parent : MakeRootItem());
}

int16_t ApplicationStateItem::InvokeCurrentName(int16_t code1, int16_t code2, NotationCallRecord& record,
                                                ValueCell& result) {
    MethodRunState& run = RunState();
    if (code2 == PropertyType || code2 == PropertySubtype || code2 == PropertyLength) {
        DescribeDataTypeAttribute(code2, TypeCharacter, 0, NameLength, result);
        return 0;
    }
    if (code2 == OperationMayAssign) {
        result.SetInteger(1);
        return 0;
    }
    if (code2 == OperationRead) {
        String255 name;
        if (code1 == 664) {
            if (HasMainFile())
                GetFileClassNameOfReference(run.mainFile, name, false);
        } else if (code1 == 665) {
            if (run.currentList.m_group != GroupUnset || run.currentList.HasLiveOwnerObject())
                GetVariableName(run.currentList, true, name, false);
        } else {
            CurrentClassName(run.currentClasses[code1 - 666], name);
        }
        SetText(result, name);
        return 0;
    }
    if (code2 != OperationAssign)
        return NotationItem::InvokeProperty(code1, code2, 0, record, result);
    bool taken = false;
    if (code1 == 664) {
        String255 name(TextArgument(this, record).c_str());
        // Resolved in the current library; while none is current, in the
        // caller's.
        ItemAddress scope;
        scope.m_library = LibraryState().Current();
        if (scope.m_library == nullptr && record.caller != nullptr)
            scope.m_library = record.caller->m_library;
        VariableReference fileClass;
        int32_t mode = -1;
        DataSession* session = CurrentDataSession();
        if (ResolveClassToReference(scope, name, fileClass) && session != nullptr &&
            session->GetStorageMode(fileClass, fileClass.GetGroup(), mode) && mode >= 0 &&
            mode <= HighestCurrentRecordMode) {
            run.SetCurrentRecordReference(fileClass);
            taken = true;
        }
        fileClass.Clear();
    } else if (code1 == 665) {
        VariableReference list;
        const ItemAddress caller = record.caller != nullptr ? *record.caller : ItemAddress();
        if (EvaluateCallArgumentAsReference(this, 1, record, caller, list) == 0) {
            ListHandle handle(&list);
            if (handle.List() != nullptr) {
                run.currentList.Clear();
                run.currentList.Assign(list);
                SetCurrentListReference(list);
                taken = true;
            }
        }
        list.Clear();
    } else {
        String255 name(TextArgument(this, record).c_str());
        const int32_t type = FirstCurrentClassType + (code1 - 666);
        const ItemAddress caller = record.caller != nullptr ? *record.caller : ItemAddress();
        ResolvedClass found;
        int16_t number = 0;
        if (ResolveClassName(name, nullptr, 0, caller, found, number, false, false, type, type) == 0 &&
            found.library != nullptr && found.classItem != 0) {
            run.currentClasses[code1 - 666] = ClassRef{found.library, found.classItem};
            taken = true;
        }
    }
    if (taken) {
        result.SetInteger(1);
        return 0;
    }
    return NotationItem::InvokeProperty(code1, code2, 0, record, result);
}

int16_t ApplicationStateItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                             NotationCallRecord& record, ValueCell& result) {
    if (code3 != 0)
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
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
            result.SetInteger(RunState().StateByte() != 0 ? 1 : 0);
            return 0;
        }
        if (code2 == OperationMayAssign) {
            result.SetInteger(0);
            return 0;
        }
        break;
    case 661:
        if (known)
            return InvertedSwitch(RunState().stopOnBreak, code2, this, record, result);
        break;
    case 662:
        if (known)
            return InvertedSwitch(RunState().keyHandling, code2, this, record, result);
        break;
    case 663:
        if (known)
            return InvertedSwitch(RunState().lockWait, code2, this, record, result);
        break;
    case 664:
    case 665:
    case 666:
    case 667:
        return InvokeCurrentName(code1, code2, record, result);
    case 668:
    case 669:
    case 670: {
        MethodRunState& run = RunState();
        uint8_t& field = code1 == 668   ? run.ddeValueReports
                         : code1 == 669 ? run.stateSwitch669
                                        : run.stateSwitch670;
        if (code2 == OperationRead) {
            result.SetInteger(field != 0 ? 1 : 0);
            return 0;
        }
        if (code2 == OperationAssign)
            field = IntegerArgument(this, record) != 0 ? 1 : 0;
        if (known) {
            result.SetInteger(1);
            return 0;
        }
        break;
    }
    case 403:
    case 404:
        if (code2 == OperationRead) {
            platform::RECT rect = MainClientRectInsideToolbars();
            result.SetInteger(code1 == 403 ? rect.bottom - rect.top : rect.right - rect.left);
            return 0;
        }
        if (code2 == OperationDescription) {
            String255 text;
            GetPropertyDescriptionText(code1 == 403 ? DescribedLikeHeight : DescribedLikeWidth, text);
            SetText(result, text);
            return 0;
        }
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

void RegisterApplicationStateItem() {
    ItemKinds().RegisterMember(RootMemberApplicationState,
                               [](const ItemAddress&, NotationItem* root, int16_t code) {
                                   return MakeApplicationStateItem(root, code);
                               });
}
