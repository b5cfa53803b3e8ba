#include "fields/items/grid_line_object_item.h"

#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/variable_reference.h"
#include "fields/repeating_row_field.h"
#include "notation/core/call_arguments.h"
#include "notation/core/method_language.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/visual_object.h"
#include "windows/window_instance.h"

namespace {

// The table does not begin with the common numbers: every property is one
// a line may give its object.
constexpr int16_t GridLineObjectWords[] = {
    40,  9,   10,  500, 501, 502, 443, 446, 506, 450, 451, 452, 453, 454, 455, 471, 456, 457, 458, 459, 460,
    461, 462, 463, 464, 416, 465, 466, 467, 417, 508, 509, 511, 519, 720, 721, 494, 250, 725, 724, 726, 0};
static_assert(sizeof GridLineObjectWords / sizeof GridLineObjectWords[0] == 42);

const PropertyTable& GridLineObjectTable() {
    static const PropertyTable table{GridLineObjectWords};
    return table;
}

constexpr int16_t RequestRead = 0, RequestAssign = 9, RequestMayAssign = 10;
// An integer below this names an object by its number, from it on by its
// field ident.
constexpr int32_t FirstFieldIdent = 1001;
constexpr int32_t LastFieldIndex = BackgroundIndexBase - 1;

void SetError(int16_t error) {
    MethodLanguage().setErrorCodeAndText(error, nullptr);
}

// The window the container lies in, following its parents to the top.
WindowInstance* OutermostWindow(VisualObject* container) {
    VisualObject* top = container;
    while (top != nullptr && top->m_parent != nullptr)
        top = top->m_parent;
    return top != nullptr ? AsWindowInstance(top) : nullptr;
}

// The objects of the class the container shows: the working copy of the
// window it lies in, or the field's own class outside a window instance.
bool OpenObjects(WindowInstance* window, VisualObject* container, ClassObjectIterator& objects,
                 ItemAddress& scope) {
    if (window == nullptr)
        window = OutermostWindow(container);
    if (window != nullptr) {
        scope = window->ClassItemAddress();
        return objects.CopyFrom(window->WorkingCopy()) == 0 && objects.Content() != nullptr;
    }
    auto* rows = dynamic_cast<RepeatingRowField*>(container);
    if (rows == nullptr || rows->ClassAddress().m_library == nullptr)
        return false;
    scope = rows->ClassAddress();
    int16_t error = 0;
    const ClassObjectIterator own(scope, false, &error);
    return error == 0 && objects.CopyFrom(own) == 0 && objects.Content() != nullptr;
}

// The index of the object a name of data gives: the first child of the
// container bound to that data, found in the window's class. 0 when none
// is; -1 with the error number set when the name does not parse.
int32_t IndexOfNamedObject(const ItemAddress& scope, VisualObject* container, ClassObjectIterator& objects,
                           ValueCell& name) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    name.GetText(bytes, length, false);
    if (length == 0)
        return 0;
    VariableReference wanted;
    wanted.Init();
    int32_t errorStart = 0, errorEnd = 0;
    if (int16_t error = wanted.ParseText(scope, bytes, length, errorStart, errorEnd, false, 0); error != 0) {
        wanted.Clear();
        SetError(error);
        return -1;
    }
    int32_t index = 0;
    for (VisualObject* child = container->NextChild(nullptr); child != nullptr && index == 0;
         child = container->NextChild(child)) {
        VariableReference shown;
        shown.Init();
        if (child->GetDataReference(shown) && shown.Equals(wanted, false) && child->m_fieldId > 0 &&
            objects.SeekFieldIdent(child->m_fieldId))
            index = objects.CurrentIndex();
        shown.Clear();
    }
    wanted.Clear();
    return index;
}

// The index an integer gives: an object number (among the background
// objects when asked) or a field ident whose object lies on the side the
// flag asks for; 0 when it designates none.
int32_t IndexOfNumber(ClassObjectIterator& objects, int32_t d, bool background) {
    if (d < 1)
        return 0;
    if (d < FirstFieldIdent) {
        const int32_t index = background ? d + BackgroundIndexBase : d;
        return objects.SeekIndex(index) && objects.CurrentIndex() == index ? index : 0;
    }
    if (!objects.SeekFieldIdent(d))
        return 0;
    const int32_t index = objects.CurrentIndex();
    return (index > LastFieldIndex) == background ? index : 0;
}

} // namespace

ClassObjectItem::ClassObjectItem(const ClassObjectItemState& state)
    : KindedItem(NotationClassObjectItem, &GridLineObjectTable(), state) {}

VisualObject* ClassObjectItem::LiveContainer() const {
    return m_container != nullptr && VisualObject::IsVisualObject(m_container, m_serial) ? m_container
                                                                                         : nullptr;
}

NotationItem* MakeClassObjectItem(WindowInstance* window, VisualObject* container, bool background,
                                  NotationItem* parent, NotationCallRecord& record, int16_t code) {
    if (container == nullptr)
        return nullptr;
    ClassObjectIterator objects;
    ItemAddress scope;
    const bool open = OpenObjects(window, container, objects, scope);
    int32_t index = 0;
    FullValueCell argument;
    EvaluateCallArgument(parent, 1, record, argument);
    if (open && argument.Type() == TypeCharacter)
        index = IndexOfNamedObject(scope, container, objects, argument);
    else if (open)
        index = IndexOfNumber(objects, argument.GetInteger(), background);
    argument.Release();
    if (index < 0)
        return nullptr;
    // The line is kept whole: a number past the 16-bit lines names no line
    // rather than another one.
    const int32_t line = EvaluateCallArgumentAsInteger(parent, 2, record);
    if (index == 0 || line < 1 || line > LastGridLine) {
        SetError(ErrorNoGridLineObject);
        return nullptr;
    }
    ClassObjectItemState state;
    state.m_container = container;
    state.m_serial = container->Serial();
    state.m_index = index;
    state.m_line = line;
    // The item hangs from a chain of its own: the one asked keeps its own.
    return ClassObjectItem::Make(state, code, TakeOrCloneChain(record, parent));
}

bool ClassObjectItem::LineCanChange(int16_t p) const {
    VisualObject* container = LiveContainer();
    ClassObjectIterator objects;
    ItemAddress scope;
    if (container == nullptr || !OpenObjects(nullptr, container, objects, scope) ||
        !objects.SeekIndex(m_index))
        return false;
    const int16_t t = objects.ObjectType();
    const bool field = m_index <= LastFieldIndex;
    switch (p) {
    case 250:
        return true;
    case 416:
    case 417:
    case 464:
    case 720:
    case 721:
        return t != 4;
    case 443:
    case 446:
    case 450:
    case 500:
    case 506:
        return field;
    case 451:
    case 452:
    case 453:
    case 454:
    case 455:
    case 471:
    case 501:
    case 502:
    case 519:
    case 724:
    case 726:
        return t == 0;
    case 456:
    case 457:
    case 458:
    case 494:
        return t != 3;
    case 459:
        return t == 4;
    case 460:
        return t == 3;
    case 461:
        return t >= 1 && t <= 3;
    case 462:
        return t == 6;
    case 463:
        return t == 5 || t == 9;
    case 465:
    case 466:
    case 467:
        return field || t == ObjectTypeText;
    case 508:
    case 509:
        return field && t != 10;
    case 511:
        return t == 8 || t == 11;
    case 725:
        return t == 0 || t == 11;
    default:
        return false;
    }
}

int16_t ClassObjectItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                        NotationCallRecord& record, ValueCell& result) {
    auto* rows = dynamic_cast<RepeatingRowField*>(LiveContainer());
    if (code3 != 0 || rows == nullptr)
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    const auto index = static_cast<int16_t>(m_index);
    switch (code2) {
    case RequestRead: {
        const int32_t type = result.Type();
        const uint8_t subtype = result.Subtype();
        if (!rows->GetRowProperty(index, m_line, code1, result))
            result.SetEmptyOfType(type, subtype);
        return 0;
    }
    case RequestAssign: {
        FullValueCell value;
        EvaluateCallArgument(this, 1, record, value);
        int16_t error = 0;
        const bool stored = rows->SetRowProperty(index, m_line, code1, value, error);
        value.Release();
        result.SetInteger(stored ? 1 : 0);
        SetError(error);
        return 0;
    }
    case RequestMayAssign:
        result.SetInteger(LineCanChange(code1) ? 1 : 0);
        return 0;
    default:
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    }
}
