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
#include "notation/core/property_rows.h"
#include "notation/items/root_item.h"
#include "platform/gui/window_placement.h"

namespace {

constexpr int16_t StateNumbers[] = {660, 661, 662, 663, 664, 665, 666, 667,
                                    668, 669, 670, 671, 672, 404, 403, 0};

const PropertyTable& StateTable() {
    static const PropertyTable table = MakeKindPropertyTable(StateNumbers);
    return table;
}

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
// The length of the names the properties give.
constexpr int32_t NameLength = 255;

int32_t IntegerArgument(NotationItem* item, NotationCallRecord& record) {
    return EvaluateCallArgumentAsInteger(item, 1, record);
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

// The name of the current record (664), the current list (665) or a
// current class (666, 667).
void CurrentName(int16_t property, CountedString& out) {
    MethodRunState& run = RunState();
    out.SetLength(0);
    if (property == 664) {
        if (HasMainFile())
            GetFileClassNameOfReference(run.mainFile, out, false);
    } else if (property == 665) {
        if (run.currentList.m_group != GroupUnset || run.currentList.HasLiveOwnerObject())
            GetVariableName(run.currentList, true, out, false);
    } else {
        CurrentClassName(run.currentClasses[property - 666], out);
    }
}

// Makes what the argument names the current record, list or class; false
// when it names none that can be.
bool AssignCurrentName(NotationItem* item, int16_t property, NotationCallRecord& record) {
    MethodRunState& run = RunState();
    bool taken = false;
    if (property == 664) {
        String255 name(EvaluateCallArgumentAsString(item, 1, record).c_str());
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
    } else if (property == 665) {
        VariableReference list;
        const ItemAddress caller = record.caller != nullptr ? *record.caller : ItemAddress();
        if (EvaluateCallArgumentAsReference(item, 1, record, caller, list) == 0) {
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
        String255 name(EvaluateCallArgumentAsString(item, 1, record).c_str());
        const int32_t type = FirstCurrentClassType + (property - 666);
        const ItemAddress caller = record.caller != nullptr ? *record.caller : ItemAddress();
        ResolvedClass found;
        int16_t number = 0;
        if (ResolveClassName(name, nullptr, 0, caller, found, number, false, false, type, type) == 0 &&
            found.library != nullptr && found.classItem != 0) {
            run.currentClasses[property - 666] = ClassRef{found.library, found.classItem};
            taken = true;
        }
    }
    return taken;
}

// The run state's switches: 661 to 663 read and assigned inverted (1 while
// the byte is 0), 668 to 670 as they are.
uint8_t& StateSwitch(int16_t property) {
    MethodRunState& run = RunState();
    switch (property) {
    case 661:
        return run.stopOnBreak;
    case 662:
        return run.keyHandling;
    case 663:
        return run.lockWait;
    case 668:
        return run.ddeValueReports;
    case 669:
        return run.stateSwitch669;
    default:
        return run.stateSwitch670;
    }
}

using Item = ApplicationStateItem;
using Call = PropertyCall;

constexpr PropertyRow<Item> InvertedSwitch(int16_t number) {
    return {.number = number,
            .get = [](Item&, Call& call) -> PropertyAnswer {
                return call.Integer(StateSwitch(call.code1) == 0 ? 1 : 0);
            },
            .set = [](Item& item, Call& call) -> PropertyAnswer {
                StateSwitch(call.code1) = IntegerArgument(&item, call.record) == 0 ? 1 : 0;
                return call.Integer(1);
            },
            .flags = RowAssignable};
}

constexpr PropertyRow<Item> PlainSwitch(int16_t number) {
    return {.number = number,
            .get = [](Item&, Call& call) -> PropertyAnswer {
                return call.Integer(StateSwitch(call.code1) != 0 ? 1 : 0);
            },
            .set = [](Item& item, Call& call) -> PropertyAnswer {
                StateSwitch(call.code1) = IntegerArgument(&item, call.record) != 0 ? 1 : 0;
                return call.Integer(1);
            },
            .flags = RowAssignable};
}

// Read and assigned by name; a name that names nothing that can be current
// leaves the assignment to the base.
constexpr PropertyRow<Item> CurrentNameRow(int16_t number) {
    return {.number = number,
            .get = [](Item&, Call& call) -> PropertyAnswer {
                String255 name;
                CurrentName(call.code1, name);
                SetTextResult(call.result, name);
                return 0;
            },
            .set = [](Item& item, Call& call) -> PropertyAnswer {
                if (!AssignCurrentName(&item, call.code1, call.record))
                    return PropertyPasses;
                return call.Integer(1);
            },
            .flags = RowAssignable | RowTyped,
            .type = {TypeCharacter, 0, NameLength}};
}

// The height (403) or width (404) of the main window's client area inside
// the toolbars.
constexpr PropertyRow<Item> ClientSize(int16_t number, int32_t describedLike) {
    return {.number = number,
            .get = [](Item&, Call& call) -> PropertyAnswer {
                platform::RECT rect = MainClientRectInsideToolbars();
                return call.Integer(call.code1 == 403 ? rect.bottom - rect.top : rect.right - rect.left);
            },
            .description = describedLike};
}

} // namespace

ApplicationStateItem::ApplicationStateItem(const ApplicationStateItemState& state)
    : KindedItem(NotationApplicationStateItem, &StateTable(), state) {}

NotationItem* MakeApplicationStateItem(NotationItem* parent, int16_t code) {
    return ApplicationStateItem::Make({}, code, parent != nullptr ? parent : MakeRootItem());
}

const PropertyRows<ApplicationStateItem>& ApplicationStateItem::Rows() {
    static const PropertyRows<ApplicationStateItem> rows = {
        // The item itself: the nearest application state item of the call's
        // chain.
        {.number = 0, .get = AnswerItemInChain<Item>},
        {.number = PropertyMakeNew,
         .get = [](Item&, Call& call) -> PropertyAnswer {
             call.result.SetObject(MakeApplicationStateItem(nullptr), true);
             return 0;
         },
         .flags = RowAvailable},
        // Whether a state byte of the run is set; read only.
        {.number = 660,
         .get = [](Item&, Call& call) -> PropertyAnswer {
             return call.Integer(RunState().StateByte() != 0 ? 1 : 0);
         },
         .canAssign = [](Item&, Call& call) -> PropertyAnswer { return call.Integer(0); }},
        InvertedSwitch(661),
        InvertedSwitch(662),
        InvertedSwitch(663),
        CurrentNameRow(664),
        CurrentNameRow(665),
        CurrentNameRow(666),
        CurrentNameRow(667),
        PlainSwitch(668),
        PlainSwitch(669),
        PlainSwitch(670),
        ClientSize(403, DescribedLikeHeight),
        ClientSize(404, DescribedLikeWidth),
        // The mouse cursor, as one of the cursor constants.
        {.number = 671,
         .get = [](Item&, Call& call) -> PropertyAnswer {
             int16_t n = 0;
             if (!FindConstantByValue(FirstCursorConstant, LastCursorConstant, CurrentCursorShape(), n))
                 n = UnknownCursorConstant;
             call.result.SetConstant(n);
             return 0;
         },
         .set = [](Item& item, Call& call) -> PropertyAnswer {
             FullValueCell argument;
             bool ok = false;
             int32_t shape = 0;
             if (EvaluateCallArgument(&item, 1, call.record, argument))
                 shape = argument.ConstantValueOf(FirstCursorConstant, LastCursorConstant, ok);
             argument.Release();
             if (ok) {
                 CursorLockRelease unlocked;
                 SetCursorShape(shape);
             }
             return call.Integer(ok ? 1 : 0);
         },
         .flags = RowAssignable},
        {.number = 672,
         .get = [](Item&, Call& call) -> PropertyAnswer { return call.Integer(IsCursorLocked() ? 1 : 0); },
         .set = [](Item& item, Call& call) -> PropertyAnswer {
             SetCursorLock(IntegerArgument(&item, call.record) != 0);
             return call.Integer(1);
         },
         .flags = RowAssignable},
    };
    return rows;
}

int16_t ApplicationStateItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                             NotationCallRecord& record, ValueCell& result) {
    if (PropertyAnswer answer = Rows().Answer(*this, code1, code2, code3, record, result))
        return *answer;
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

void RegisterApplicationStateItem() {
    ItemKinds().RegisterMember(RootMemberApplicationState,
                               [](const ItemAddress&, NotationItem* root, int16_t code) {
                                   return MakeApplicationStateItem(root, code);
                               });
}
