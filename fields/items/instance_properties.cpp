#include "fields/items/instance_properties.h"

#include <algorithm>
#include <string>

#include "core/core_errors.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "fields/items/class_item_properties.h"
#include "fields/items/class_object_properties.h"
#include "fields/items/grid_line_object_item.h"
#include "fields/items/window_instance_items.h"
#include "fields/repeating_row_field.h"
#include "library/manage/colours.h"
#include "library/store/library.h"
#include "notation/core/call_arguments.h"
#include "notation/core/notation_item.h"
#include "notation/items/class_member_item.h"
#include "notation/items/method_item.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_services.h"
#include "windows/class_properties.h"
#include "windows/field_window.h"
#include "windows/object_descriptor.h"
#include "windows/toolbar_panel.h"
#include "windows/toolbar_part.h"
#include "windows/window_instance.h"
#include "windows/window_menu_bar.h"
#include "windows/window_parts.h"

namespace {

constexpr int16_t RequestRead = 0, RequestAssign = 9, RequestMayAssign = 10, RequestAvailable = 11;
constexpr int32_t LastPaletteColourNumber = 272;
constexpr int32_t FirstSystemColourNumber = 2000, LastSystemColourNumber = 2016;
constexpr int16_t LastWindowPattern = 15;
constexpr int32_t TitleLimit = 255;
// A class title is a calculation, evaluated into the window's caption.
constexpr int16_t TitleKind = 1;
constexpr int32_t GeometryLimitOfFields = 30000;
constexpr int32_t WindowPlaceLimit = 30000;
// A stored pattern of 15 reads as none.
constexpr int16_t StoredNoPattern = 15;
// The fields and background objects of a repeating-row field's row band.
constexpr int16_t RowFieldsGroup = 481, RowBackgroundGroup = 484;

// The property's answer an integer.
int16_t IntegerAnswer(ValueCell& result, int32_t value) {
    result.SetInteger(value);
    return 0;
}

int16_t Base(NotationItem* item, int16_t p, int16_t c, int16_t d, NotationCallRecord& record,
             ValueCell& result) {
    return item->NotationItem::InvokeProperty(p, c, d, record, result);
}

// A colour number a window or field takes: 0 the default, 1 to 272 a
// palette entry, 2000 to 2016 a system colour; the palette index it is
// stored as. Negative numbers, 273 to 1999 and numbers above 2016 are
// refused.
bool ColourNumberToIndex(int32_t n, int32_t& index) {
    if (n < 0 || (n > LastPaletteColourNumber && n < FirstSystemColourNumber) || n > LastSystemColourNumber)
        return false;
    index = n >= FirstSystemColourNumber ? PaletteIndexOfColour(nullptr, n) : n - 1;
    return true;
}

// The window shows the colours of its working copy.
void RefreshWindowColours(WindowInstance& window, ClassObjectIterator& it) {
    uint32_t fore = 0, back = 0;
    int16_t pattern = 0;
    it.GetBackgroundColours(fore, back, pattern);
    window.m_port.m_backColour = back;
    window.Invalidate(true, false);
}

// An iterator over the window's working copy for one request.
bool OpenWorkingCopy(WindowInstance& window, ClassObjectIterator& it) {
    return it.CopyFrom(window.WorkingCopy()) == 0 && it.Content() != nullptr;
}

// Gives a live field's edge or size the value n (its present value live):
// the class row moves by the same change, and the field is built again
// from it. A size that leaves no room is refused.
int16_t MoveLiveField(WindowInstance& window, ClassObjectIterator& it, int16_t index, int16_t p, int32_t live,
                      int32_t n, ValueCell& result) {
    const bool size = p == ObjectPropertyHeight || p == ObjectPropertyWidth;
    if ((size && n <= 0 && !it.IsType22()) || n < -GeometryLimitOfFields || n > GeometryLimitOfFields)
        return IntegerAnswer(result, 0);
    ObjectDescriptor descriptor;
    it.GetObjectDescriptor(descriptor, false);
    int16_t& stored = p == ObjectPropertyTop     ? descriptor.top
                      : p == ObjectPropertyLeft  ? descriptor.left
                      : p == ObjectPropertyWidth ? descriptor.width
                                                 : descriptor.height;
    // A height counted in text lines becomes a height in pixels.
    const int32_t moved = stored < 0 ? n : stored + (n - live);
    stored = static_cast<int16_t>(moved);
    bool redraw = false, reload = false, changed = false;
    it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
    window.RebuildField(index);
    Rect rect;
    it.GetRectangle(rect);
    if (it.GetContainerNumber() == 0)
        window.GrowScrollRange(rect.right, rect.bottom);
    result.SetInteger(1);
    return 0;
}

// 446 and 506: whether the field is shown and whether it is enabled, read
// from the live field (a background object is shown and not enabled) and
// kept in the working copy and the live field together.
int16_t AnswerLiveState(WindowInstance& window, ClassObjectIterator& it, VisualObject* field,
                        NotationItem* item, int16_t index, int16_t p, int16_t c, int16_t d,
                        NotationCallRecord& record, ValueCell& result) {
    const bool shown = p == FieldPropertyShown;
    if (c == RequestRead) {
        if (field == nullptr)
            result.SetInteger(shown ? 1 : 0);
        else
            result.SetInteger((shown ? field->m_storedHidden : field->m_storedDisabled) == 0 ? 1 : 0);
        return 0;
    }
    if (c == RequestMayAssign)
        return IntegerAnswer(result, field != nullptr ? 1 : 0);
    if (c != RequestAssign)
        return Base(item, p, c, d, record, result);
    const bool on = EvaluateCallArgumentAsInteger(item, 1, record) != 0;
    const int16_t answer = GetSetClassObjectProperty(it, item, p, c, d, record, result, &window);
    if (answer != 0 || result.GetInteger() != 1)
        return answer;
    if (field == nullptr) {
        window.InvalidateBackgroundObject(index);
        return 0;
    }
    uint8_t& stored = shown ? field->m_storedHidden : field->m_storedDisabled;
    if ((stored == 0) != on) {
        stored = on ? 0 : 1;
        field->ApplyStoredState();
    }
    result.SetInteger(1);
    return 0;
}

// 401 to 404: the window's place and size on the screen, its content area
// measured from the top of the main window's area that the docked toolbars
// leave. A size that leaves no room is refused.
int16_t AnswerWindowGeometry(WindowInstance& window, NotationItem* item, int16_t p, int16_t c, int16_t d,
                             NotationCallRecord& record, ValueCell& result) {
    NativeWindow* native = window.m_nativeWindow;
    if (native == nullptr)
        return Base(item, p, c, d, record, result);
    const bool size = p == WindowPropertyHeight || p == WindowPropertyWidth;
    if (c == RequestMayAssign)
        return IntegerAnswer(result, size && native->IsMaximized() ? 0 : 1);
    if (c != RequestRead && c != RequestAssign)
        return Base(item, p, c, d, record, result);
    Rect area;
    ToolbarFreeArea(area);
    Rect content;
    native->GetBounds(content);
    content.Offset(0, static_cast<int16_t>(-area.top));
    if (c == RequestRead) {
        const int32_t value = p == WindowPropertyTop      ? content.top
                              : p == WindowPropertyLeft   ? content.left
                              : p == WindowPropertyHeight ? content.bottom - content.top
                                                          : content.right - content.left;
        result.SetInteger(value);
        return 0;
    }
    const int32_t n = EvaluateCallArgumentAsInteger(item, 1, record);
    if (size && native->IsMaximized())
        return IntegerAnswer(result, 1);
    if (n < -WindowPlaceLimit || n > WindowPlaceLimit || (size && n <= 0))
        return IntegerAnswer(result, 0);
    switch (p) {
    case WindowPropertyTop:
        content.Offset(0, static_cast<int16_t>(n - content.top));
        break;
    case WindowPropertyLeft:
        content.Offset(static_cast<int16_t>(n - content.left), 0);
        break;
    case WindowPropertyHeight:
        content.bottom = static_cast<int16_t>(content.top + n);
        break;
    default:
        content.right = static_cast<int16_t>(content.left + n);
        break;
    }
    content.Offset(0, area.top);
    native->SetBoundsIfChanged(content);
    result.SetInteger(1);
    return 0;
}

// The content object of the window: what its native window shows.
VisualObject* ContentOf(WindowInstance& window) {
    return window.m_nativeWindow != nullptr && window.m_nativeWindow->m_content != nullptr
               ? window.m_nativeWindow->m_content
               : &window;
}

// 428 and 429: the scroll position of the content's primary view; an
// assignment scrolls it when the content has a scroll bar that way, and
// answers whether the position changed.
int16_t AnswerScrollValue(WindowInstance& window, NotationItem* item, int16_t p, int16_t c, int16_t d,
                          NotationCallRecord& record, ValueCell& result) {
    const bool vertical = p == WindowPropertyVerticalScroll;
    VisualObject* content = ContentOf(window);
    ScrollView* view = content->PrimaryScrollView();
    if (c == RequestMayAssign)
        return IntegerAnswer(result, 1);
    if (c == RequestRead)
        return IntegerAnswer(result, view != nullptr ? view->Offset(vertical) : 0);
    if (c != RequestAssign)
        return Base(item, p, c, d, record, result);
    const int32_t n = EvaluateCallArgumentAsInteger(item, 1, record);
    const bool hasBar = vertical ? content->m_verticalBars != nullptr : content->m_horizontalBars != nullptr;
    if (view == nullptr || !hasBar)
        return IntegerAnswer(result, 0);
    const int32_t before = view->Offset(vertical);
    view->ScrollTo(vertical ? KeepScrollPosition : n, vertical ? n : KeepScrollPosition, true, false, false);
    result.SetInteger(view->Offset(vertical) != before ? 1 : 0);
    return 0;
}

// 498 and 499: the position, in scroll steps, of the first view of the
// content that has no bar of its own (else of its last view); an
// assignment scrolls every view there, each keeping its other direction.
int16_t AnswerViewPosition(WindowInstance& window, NotationItem* item, int16_t p, int16_t c, int16_t d,
                           NotationCallRecord& record, ValueCell& result) {
    const bool vertical = p == WindowPropertyViewTop;
    VisualObject* content = ContentOf(window);
    const int32_t step = std::max<int32_t>(1, vertical ? content->m_verticalStep : content->m_horizontalStep);
    if (c == RequestMayAssign)
        return IntegerAnswer(result, 1);
    if (c == RequestRead) {
        ScrollView* chosen = nullptr;
        for (ScrollView* view = content->FirstScrollView(); view != nullptr;
             view = content->NextScrollView(view)) {
            chosen = view;
            if (view->Pane(false) == 0 && view->Pane(true) == 0)
                break;
        }
        result.SetInteger(chosen != nullptr ? chosen->Offset(vertical) / step : 0);
        return 0;
    }
    if (c != RequestAssign)
        return Base(item, p, c, d, record, result);
    const int32_t n = EvaluateCallArgumentAsInteger(item, 1, record);
    for (ScrollView* view = content->FirstScrollView(); view != nullptr; view = content->NextScrollView(view))
        view->ScrollTo(vertical ? view->Offset(false) : n * step, vertical ? n * step : view->Offset(true),
                       true, true, false);
    if (window.m_nativeWindow != nullptr)
        window.m_nativeWindow->Update();
    result.SetInteger(1);
    return 0;
}

// The room a toolbar at the position takes from the window's content: a
// height at the top or bottom, a width at the left or right.
int16_t ToolbarRoom(int32_t position, bool large) {
    if (position == 0)
        return 0;
    const bool across = position == 1 || position == 2;
    const int16_t room = across ? (large ? 43 : 30) : (large ? 60 : 34);
    return static_cast<int16_t>(ThreeDLook() ? room + 2 : room);
}

// Takes a toolbar's room from a Rect (or gives it back).
void MoveForToolbar(Rect& rect, int32_t position, int16_t room) {
    if (position == 1 || position == 2)
        rect.bottom = static_cast<int16_t>(rect.bottom + room);
    else if (position == 3 || position == 4)
        rect.right = static_cast<int16_t>(rect.right + room);
}

// 653: the window's toolbar moves to another position; the window grows or
// shrinks by the difference, and a toolbar part is made when the window
// had none.
int16_t AnswerToolbarPosition(WindowInstance& window, NotationItem* item, int16_t p, int16_t c, int16_t d,
                              NotationCallRecord& record, ValueCell& result) {
    if (c == RequestMayAssign)
        return IntegerAnswer(result, 1);
    if (c == RequestRead) {
        ToolbarPositionText(window.m_toolbarSetting & ToolbarSettingSideMask, result);
        return 0;
    }
    if (c != RequestAssign)
        return Base(item, p, c, d, record, result);
    int32_t position = 0;
    if (!ToolbarPositionArgument(item, record, position))
        return IntegerAnswer(result, 0);
    const int32_t old = window.m_toolbarSetting & ToolbarSettingSideMask;
    result.SetInteger(1);
    if (position == old)
        return 0;
    auto* part = static_cast<ToolbarPart*>(window.m_toolbarPart);
    const bool large = part != nullptr && part->LargeButtons();
    window.m_toolbarSetting =
        position == 0 ? 0 : static_cast<uint8_t>(position | (large ? ToolbarSettingLarge : 0));
    NativeWindow* native = window.m_nativeWindow;
    Rect bounds{0, 0, 0, 0};
    if (native != nullptr)
        native->GetBounds(bounds);
    VisualObject* content = ContentOf(window);
    Rect inner;
    content->GetRect(inner);
    for (Rect* rect : {&bounds, &inner}) {
        MoveForToolbar(*rect, old, static_cast<int16_t>(-ToolbarRoom(old, large)));
        MoveForToolbar(*rect, position, ToolbarRoom(position, large));
    }
    if (content != &window || native == nullptr)
        content->SetRect(inner);
    if (window.m_toolbarSetting != 0) {
        Rect partRect;
        window.GetPartRect(PartToolbar, partRect);
        if (part == nullptr) {
            part = new ToolbarPart(ToolbarPartIdent, &window, partRect);
            part->m_side = static_cast<int16_t>(position);
            part->m_kind = part->m_side;
            window.m_toolbarPart = part;
            window.Notify(NotifyWindowPartsMade, PartToolbar, 0);
        } else {
            // The part keeps its toolbar, built again for the new side.
            part->m_side = static_cast<int16_t>(position);
            part->m_kind = part->m_side;
            part->SetRect(partRect);
            int16_t along = 0;
            for (VisualObject* child = part->FirstChild(); child != nullptr; child = child->m_nextSibling)
                if (child->m_kindCode == ToolbarPanelKind)
                    along = static_cast<ToolbarPanel*>(child)->Rebuild(along);
        }
    }
    if (native != nullptr) {
        native->SetBoundsIfChanged(bounds);
        window.Invalidate(true, true);
        native->Update();
    }
    return 0;
}

// 811: the menu bar shown or not; the window grows or shrinks by its
// height, and the menu bar part is made the first time it is wanted.
int16_t AnswerMenuBar(WindowInstance& window, NotationItem* item, int16_t p, int16_t c, int16_t d,
                      NotationCallRecord& record, ValueCell& result) {
    if (c == RequestMayAssign)
        return IntegerAnswer(result, 1);
    if (c == RequestRead)
        return IntegerAnswer(result, window.m_menuBarWanted != 0 ? 1 : 0);
    if (c != RequestAssign)
        return Base(item, p, c, d, record, result);
    const bool wanted = EvaluateCallArgumentAsInteger(item, 1, record) != 0;
    result.SetInteger(1);
    if (wanted == (window.m_menuBarWanted != 0))
        return 0;
    NativeWindow* native = window.m_nativeWindow;
    Rect bounds{0, 0, 0, 0};
    if (native != nullptr)
        native->GetBounds(bounds);
    VisualObject* content = ContentOf(window);
    Rect inner;
    content->GetRect(inner);
    const int16_t height = static_cast<int16_t>(wanted ? WindowMenuBarHeight() : -WindowMenuBarHeight());
    window.m_menuBarWanted = wanted ? 1 : 0;
    if (wanted && window.m_menuBarPart == nullptr) {
        Rect partRect;
        window.GetPartRect(PartMenuBar, partRect);
        window.m_menuBarPart = new WindowMenuBar(MenuBarPartIdent, &window, partRect);
        window.Notify(NotifyWindowPartsMade, PartMenuBar, 0);
    }
    bounds.bottom = static_cast<int16_t>(bounds.bottom + height);
    inner.bottom = static_cast<int16_t>(inner.bottom + height);
    if (native != nullptr)
        native->SetBoundsIfChanged(bounds);
    if (content != &window || native == nullptr)
        content->SetRect(inner);
    // The toolbar follows the menu bar.
    if (window.m_toolbarSetting != 0 && window.m_toolbarPart != nullptr) {
        Rect partRect, current;
        window.GetPartRect(PartToolbar, partRect);
        window.m_toolbarPart->GetRect(current);
        if (partRect.Differs(current))
            window.m_toolbarPart->SetRect(partRect);
    }
    window.Invalidate(true, true);
    if (native != nullptr)
        native->Update();
    return 0;
}

} // namespace

int16_t GetSetWindowInstanceProperty(WindowInstance& window, NotationItem* item, int16_t p, int16_t c,
                                     int16_t d, NotationCallRecord& record, ValueCell& result) {
    if (d != 0)
        return Base(item, p, c, d, record, result);
    if (p == PropertyName) {
        if (c != RequestRead || item->Code() != 0)
            return Base(item, p, c, d, record, result);
        String255 name;
        if (window.ClassLibrary() != nullptr)
            window.ClassLibrary()->GetItemName(window.ClassItem(), name);
        SetTextResult(result, name);
        return 0;
    }
    ClassObjectIterator it;
    if (!OpenWorkingCopy(window, it))
        return Base(item, p, c, d, record, result);
    switch (p) {
    case WindowPropertyMethod: {
        // The method the window runs for its own events.
        if (IsTypeQuestion(c)) {
            DescribeDataTypeAttribute(c, TypeObject, NotationMethodItem, 0, result);
            return 0;
        }
        if (c == RequestMayAssign)
            return IntegerAnswer(result, 1);
        if (c == RequestRead) {
            Library* library = nullptr;
            int32_t classItem = 0;
            int16_t method = 0;
            window.GetFieldClassReference(0, library, classItem, method, false);
            result.SetObject(library != nullptr && classItem != 0
                                 ? MakeMethodItem(*record.caller, library, classItem, method, nullptr, 0)
                                 : nullptr,
                             true);
            result.MakeIndependent();
            return 0;
        }
        if (c != RequestAssign)
            return Base(item, p, c, d, record, result);
        FullValueCell argument;
        EvaluateCallArgument(item, 1, record, argument);
        NotationItem* held = argument.Type() == TypeObject ? HeldItem(argument) : nullptr;
        const bool taken = held != nullptr && held->Kind() == NotationMethodItem;
        if (taken) {
            const auto* method = static_cast<const MethodItem*>(held);
            window.SetFieldClassReference(0, method->GetLibrary(), method->ClassItem(),
                                          method->MethodNumber());
        }
        argument.Release();
        result.SetInteger(taken ? 1 : 0);
        return 0;
    }
    case WindowPropertyTop:
    case WindowPropertyLeft:
    case WindowPropertyHeight:
    case WindowPropertyWidth:
        return AnswerWindowGeometry(window, item, p, c, d, record, result);
    case WindowPropertyTitle: {
        if (IsTypeQuestion(c)) {
            DescribeDataTypeAttribute(c, TypeCharacter, 0, TitleLimit, result);
            return 0;
        }
        if (c == RequestMayAssign)
            return IntegerAnswer(result, 1);
        if (c == RequestAssign) {
            MemoryBlock compiled;
            if (CompileCallArgument(item, 1, record, window.ClassItemAddress(), TitleKind, compiled, true) !=
                0)
                return Base(item, p, c, d, record, result);
            String255 title;
            title.SetBytes(compiled.Data(), compiled.Length() > TitleLimit ? TitleLimit : compiled.Length());
            ClassDefinition::SetTitle(it, title);
            // The caption shows the title's value.
            String255 caption;
            if (title.Length() != 0) {
                FullValueCell value;
                EvaluateCompiledCalculation(window.ClassItemAddress(), TitleKind, title.Text(),
                                            title.Length(), TypeCharacter, 0, value, true);
                value.FormatText(caption, false);
                value.Release();
            }
            if (window.m_nativeWindow != nullptr)
                window.m_nativeWindow->SetTitle(caption);
            result.SetInteger(1);
            return 0;
        }
        if (c != RequestRead)
            return Base(item, p, c, d, record, result);
        String255 stored;
        ClassDefinition::GetTitle(it, stored);
        MemoryBlock text;
        DetokeniseMethodText(window.ClassItemAddress(), TitleKind, stored.Text(), stored.Length(), text,
                             true);
        String255 title;
        title.SetBytes(text.Data(), text.Length() > TitleLimit ? TitleLimit : text.Length());
        SetTextResult(result, title);
        return 0;
    }
    case WindowPropertyBackColour:
    case WindowPropertyAlternateColour: {
        const bool alternate = p == WindowPropertyAlternateColour;
        if (c == RequestRead)
            return IntegerAnswer(result, ClassDefinition::GetColourIndex(it, alternate) + 1);
        if (c == RequestMayAssign)
            return IntegerAnswer(result, 1);
        int32_t index = 0;
        if (c != RequestAssign || !ColourNumberToIndex(EvaluateCallArgumentAsInteger(item, 1, record), index))
            return Base(item, p, c, d, record, result);
        ClassDefinition::SetColourProperty(it, static_cast<uint32_t>(index), false, alternate);
        RefreshWindowColours(window, it);
        result.SetInteger(1);
        return 0;
    }
    case WindowPropertyLayoutClass: {
        // The class as the window's layout stands, as a block of its own.
        if (IsTypeQuestion(c)) {
            DescribeDataTypeAttribute(c, TypeBinary, 0, 0, result);
            return 0;
        }
        if (c != RequestRead)
            return Base(item, p, c, d, record, result);
        MemoryBlock built;
        const int16_t error = window.BuildClassFromLayout(built);
        if (error == ErrorOutOfMemory)
            FatalOutOfMemory();
        result.SetData(TypeBinary, error == 0 ? built.Data() : nullptr, error == 0 ? built.Length() : 0, 0);
        return 0;
    }
    case WindowPropertyMaximised:
        if (c == RequestMayAssign)
            return IntegerAnswer(result, 0);
        if (c != RequestRead)
            return Base(item, p, c, d, record, result);
        result.SetInteger(window.m_nativeWindow != nullptr && window.m_nativeWindow->IsMaximized() ? 1 : 0);
        return 0;
    case WindowPropertyUserValue:
        if (c == RequestMayAssign)
            return IntegerAnswer(result, 1);
        if (c == RequestRead)
            return IntegerAnswer(result, window.UserValue());
        if (c != RequestAssign)
            return Base(item, p, c, d, record, result);
        window.SetUserValue(EvaluateCallArgumentAsInteger(item, 1, record));
        result.SetInteger(1);
        return 0;
    case WindowPropertyPattern: {
        if (c == RequestRead) {
            const int16_t pattern = ClassDefinition::GetColumn13(it);
            result.SetInteger(pattern == StoredNoPattern ? 0 : pattern);
            return 0;
        }
        if (c == RequestMayAssign)
            return IntegerAnswer(result, 1);
        const int32_t n = c == RequestAssign ? EvaluateCallArgumentAsInteger(item, 1, record) : -1;
        if (n < 0 || n > LastWindowPattern)
            return Base(item, p, c, d, record, result);
        ClassDefinition::SetColumn13(it, static_cast<int16_t>(n));
        RefreshWindowColours(window, it);
        result.SetInteger(1);
        return 0;
    }
    case WindowPropertyHorizontalScroll:
    case WindowPropertyVerticalScroll:
        return AnswerScrollValue(window, item, p, c, d, record, result);
    case WindowPropertyViewLeft:
    case WindowPropertyViewTop:
        return AnswerViewPosition(window, item, p, c, d, record, result);
    case ClassPropertyNumberColumn20:
        if (c == RequestMayAssign || c == RequestRead)
            return IntegerAnswer(result, c == RequestRead ? GetClassColumn20(it) : 1);
        if (c != RequestAssign)
            return Base(item, p, c, d, record, result);
        SetClassColumn20(it, EvaluateCallArgumentAsInteger(item, 1, record));
        result.SetInteger(1);
        return 0;
    case ClassPropertyNumberToolbarPosition:
        return AnswerToolbarPosition(window, item, p, c, d, record, result);
    case ClassPropertyNumberMenuBar:
        return AnswerMenuBar(window, item, p, c, d, record, result);
    default: {
        int16_t answer = 0;
        if (AnswerClassStyle(it, item, p, c, record, result, answer, true))
            return answer;
        return Base(item, p, c, d, record, result);
    }
    }
}

namespace {

// Whether the object lies inside a repeating-row field.
bool IsInsideRepeatingRow(const VisualObject& object) {
    for (const VisualObject* above = object.m_parent; above != nullptr; above = above->m_parent)
        if (above->m_kindCode == ObjectKindRepeatingRows)
            return true;
    return false;
}

// 507: whether the live field draws its frame; a field inside a
// repeating-row field keeps the frame its rows give it.
int16_t AnswerLiveFrame(VisualObject* field, NotationItem* item, int16_t p, int16_t c, int16_t d,
                        NotationCallRecord& record, ValueCell& result) {
    if (c == RequestMayAssign)
        return IntegerAnswer(result, field != nullptr ? 1 : 0);
    if (c == RequestRead)
        return IntegerAnswer(result, field != nullptr && field->m_framed != 0 ? 1 : 0);
    if (c != RequestAssign || field == nullptr)
        return Base(item, p, c, d, record, result);
    const uint8_t framed = EvaluateCallArgumentAsInteger(item, 1, record) != 0 ? 1 : 0;
    if (framed != (field->m_framed != 0 ? 1 : 0) && !IsInsideRepeatingRow(*field)) {
        field->m_framed = framed;
        if (field->m_parent != nullptr) {
            Rect around;
            field->GetRect(around);
            field->m_parent->InvalidateContentRect(
                Rect::Make(around.left - 2, around.top - 2, around.right + 2, around.bottom + 2));
        }
        field->Invalidate(true, true);
    }
    result.SetInteger(1);
    return 0;
}

// The value of argument 1 as one of the constants first to last; false
// for another argument.
bool ConstantArgument(NotationItem* item, NotationCallRecord& record, int32_t first, int32_t last,
                      int32_t& value) {
    FullValueCell argument;
    EvaluateCallArgument(item, 1, record, argument);
    bool ok = false;
    value = argument.ConstantValueOf(first, last, ok);
    argument.Release();
    return ok;
}

// 508: the live field's state byte, the value of a constant 331 to 334;
// inside a repeating-row field its rows keep the last two states (values 3
// and 4) to themselves.
int16_t AnswerLiveStateByte(VisualObject* field, NotationItem* item, int16_t p, int16_t c, int16_t d,
                            NotationCallRecord& record, ValueCell& result) {
    if (c == RequestMayAssign)
        return IntegerAnswer(result, 1);
    if (field == nullptr || (c != RequestRead && c != RequestAssign))
        return Base(item, p, c, d, record, result);
    if (c == RequestRead) {
        result.SetConstantOrInteger(FirstLiveStateConstant, LastLiveStateConstant, field->m_stateByte);
        // The window keeps the state read last.
        if (FieldWindow* window = FindFieldWindow(*field))
            window->SetLastStateByte(field->m_stateByte);
        return 0;
    }
    int32_t state = 0;
    if (!ConstantArgument(item, record, FirstLiveStateConstant, LastLiveStateConstant, state))
        return IntegerAnswer(result, 0);
    if (state != field->m_stateByte && !(state >= FirstCellLiveStateReset && IsInsideRepeatingRow(*field)))
        field->m_stateByte = static_cast<uint8_t>(state);
    return IntegerAnswer(result, 1);
}

// The repeating-row field a field is or lies in (null for none).
RepeatingRowField* RowsOf(VisualObject* field) {
    if (field == nullptr)
        return nullptr;
    VisualObject* rows = field->m_kindCode == ObjectKindRepeatingRows ? field : field->m_parent;
    return rows != nullptr && rows->m_kindCode == ObjectKindRepeatingRows
               ? dynamic_cast<RepeatingRowField*>(rows)
               : nullptr;
}

// 512: the repeating-row field the field is or lies in paints its lines
// again from a line on (argument 1, all lines without it).
int16_t AnswerRedisplayRows(VisualObject* field, NotationItem* item, int16_t index, int16_t p, int16_t c,
                            int16_t d, NotationCallRecord& record, ValueCell& result) {
    if (c != RequestRead && c != RequestAvailable)
        return c == RequestMayAssign ? IntegerAnswer(result, 0) : Base(item, p, c, d, record, result);
    RepeatingRowField* rows = RowsOf(field);
    if (rows != nullptr && c == RequestRead) {
        const int32_t from =
            GetCallArgumentCount(record) >= 1 ? EvaluateCallArgumentAsInteger(item, 1, record) : 0;
        rows->RedisplayLines(index, from);
    }
    return IntegerAnswer(result, rows != nullptr ? 1 : 0);
}

// 513: a live repeating-row field's row overrides as a list, given out and
// taken back whole.
int16_t AnswerRowList(ClassObjectIterator& it, VisualObject* field, NotationItem* item,
                      NotationCallRecord& record, int16_t c, ValueCell& result) {
    auto* rows = field != nullptr && field->m_kindCode == ObjectKindRepeatingRows
                     ? dynamic_cast<RepeatingRowField*>(field)
                     : nullptr;
    switch (c) {
    case RequestRead:
        if (rows != nullptr)
            rows->GetRowPropertyList(result);
        else
            result.SetEmptyOfType(record.valueType == NotationAnyType ? TypeList : record.valueType, 0);
        return 0;
    case RequestAssign: {
        if (rows == nullptr)
            return IntegerAnswer(result, 0);
        FullValueCell argument;
        EvaluateCallArgument(item, 1, record, argument);
        const bool taken = rows->SetRowPropertyList(argument);
        argument.Release();
        return IntegerAnswer(result, taken ? 1 : 0);
    }
    default:
        return IntegerAnswer(result, it.GetColumn(ObjectColumnType) == ObjectTypeRepeatingRow ? 1 : 0);
    }
}

// 9 with operation 0: the field becomes a copy of a field of an open
// window or of an object of a window class, keeping its ident and place.
int16_t CopyFieldOver(WindowInstance& window, NotationItem* item, int16_t index, NotationCallRecord& record,
                      ValueCell& result) {
    FullValueCell argument;
    EvaluateCallArgument(item, 1, record, argument);
    NotationItem* held = argument.Type() == TypeObject ? HeldItem(argument) : nullptr;
    int16_t copied = 0;
    bool same = false;
    if (held != nullptr && held->Kind() == NotationFieldInstanceItem) {
        auto* source = static_cast<FieldInstanceItem*>(held);
        WindowInstance* from = source->LiveWindow();
        const int16_t sourceIndex = from != nullptr ? source->CurrentIndex() : 0;
        same = from == &window && sourceIndex == index;
        if (sourceIndex != 0 && !same)
            copied = window.ForFieldClassReference(*from, sourceIndex, false, index, true);
    } else if (held != nullptr && held->Kind() == NotationWindowObjectItem) {
        auto* source = static_cast<ClassMemberItem*>(held);
        const int16_t sourceIndex = source->CurrentIndex();
        int16_t error = 0;
        if (source->ClassItem() != 0 && sourceIndex != 0) {
            ClassObjectIterator from(source->GetLibrary(), source->ClassItem(), false, &error);
            if (error == 0 && from.SeekIndex(sourceIndex)) {
                const ItemAddress address = from.GetClassAddress();
                const WindowEventMethod method{source->GetLibrary(), source->ClassItem(), sourceIndex};
                copied = window.CopyFieldFrom(false, index, &address, from, method, true);
            }
        }
    }
    argument.Release();
    result.SetInteger(same || copied != 0 ? 1 : 0);
    return 0;
}

// 500 to 504, 510 and 511 belong to the live field: its value, selection,
// lines shown and drop-down state; 511 is kept in the working copy too.
bool IsLiveFieldProperty(int16_t p) {
    return (p >= 500 && p <= 504) || p == 510 || p == FieldPropertyDropDownLines;
}

// 460 on a live field: its button kind. Becoming or ceasing to be the
// default button builds the field again, out of and into the window's
// default-button places; another kind the live button takes itself.
constexpr int32_t DefaultButtonKind = 1;
int16_t AnswerLiveButtonKind(WindowInstance& window, ClassObjectIterator& it, VisualObject* field,
                             NotationItem* item, int16_t index, int16_t p, int16_t c, int16_t d,
                             NotationCallRecord& record, ValueCell& result) {
    int32_t kind = 0;
    if (!ConstantArgument(item, record, FirstValue10Constant, LastValue10Constant, kind))
        return IntegerAnswer(result, 0);
    const int32_t old = it.GetColumn(ObjectColumnButtonValue);
    result.SetInteger(1);
    if (kind == old)
        return 0;
    const int16_t answer = GetSetClassObjectProperty(it, item, p, c, d, record, result, &window);
    if (answer != 0 || result.GetInteger() != 1)
        return answer;
    if (old != DefaultButtonKind && kind != DefaultButtonKind) {
        FullValueCell scratch;
        field->AccessProperty(item, p, c, false, &record, &scratch);
        scratch.Release();
        return 0;
    }
    if (window.m_defaultButton == field)
        window.m_defaultButton = nullptr;
    if (window.m_focusedButton == field)
        window.m_focusedButton = nullptr;
    window.RebuildField(index);
    if (kind == DefaultButtonKind) {
        VisualObject* rebuilt = window.FindFieldByNumber(index);
        window.m_defaultButton = rebuilt;
        if (window.m_focusedButton == nullptr)
            window.m_focusedButton = rebuilt;
    }
    result.SetInteger(1);
    return 0;
}

// 250 and 494 on a live field: a new icon id, or a new frame style. The
// working copy stores it; an icon changed from one icon to another the
// live field takes itself, any other change builds the field again, and
// nothing changed builds nothing.
int16_t AnswerLiveIcon(WindowInstance& window, ClassObjectIterator& it, VisualObject* field,
                       NotationItem* item, int16_t index, int16_t p, int16_t c, int16_t d,
                       NotationCallRecord& record, ValueCell& result) {
    const int32_t oldIcon = it.GetColumn(ObjectColumnIcon);
    const int32_t oldStyle = it.GetColumn(ObjectColumnFrameStyle);
    const int16_t answer = GetSetClassObjectProperty(it, item, p, c, d, record, result, &window);
    if (answer != 0 || result.GetInteger() != 1)
        return answer;
    it.SeekIndex(index);
    const int32_t newIcon = it.GetColumn(ObjectColumnIcon);
    if (newIcon == oldIcon && it.GetColumn(ObjectColumnFrameStyle) == oldStyle)
        return 0;
    bool taken = false;
    if (p == ObjectPropertyColour43 && oldIcon != 0 && newIcon != 0) {
        FullValueCell scratch;
        taken = field->AccessProperty(item, p, c, false, &record, &scratch);
        scratch.Release();
    }
    if (!taken)
        window.RebuildField(index);
    result.SetInteger(1);
    return 0;
}

// The properties a live field is asked to take before the working copy
// stores them: its variable, text, options and formats.
bool IsOfferedToLiveField(int16_t p) {
    switch (p) {
    case ObjectPropertyVariable:
    case ObjectPropertyText:
    case ObjectPropertySecondText:
    case 448:
    case 451:
    case 452:
    case 453:
    case 454:
    case 455:
    case 456:
    case 457:
    case 458:
    case 459:
    case 461:
    case 462:
    case 463:
    case 471:
    case ObjectPropertyColumn30:
    case ObjectPropertyDisplayFormat:
    case ObjectPropertyInputMask:
    case ObjectPropertyFormatKind:
        return true;
    default:
        return false;
    }
}

bool IsTextProperty(int16_t p) {
    return p == ObjectPropertyText || p == ObjectPropertySecondText;
}

} // namespace

int16_t GetSetFieldInstanceProperty(WindowInstance& window, ClassObjectIterator& it, NotationItem* item,
                                    int16_t index, int32_t knownIdent, int16_t p, int16_t c, int16_t d,
                                    NotationCallRecord& record, ValueCell& result) {
    if (it.Content() == nullptr || !it.SeekIndex(index))
        return Base(item, p, c, d, record, result);
    const bool background = index > BackgroundIndexBase;
    // The iterator stands on the field: the live field is found by its
    // ident (a damaged one that reads as an order number by the number).
    const int32_t ident = background ? 0 : knownIdent != 0 ? knownIdent : it.CurrentFieldIdent();
    VisualObject* field =
        background ? nullptr : window.FindFieldByNumber(ident >= FieldIdentBase ? ident : index);
    // An assignment offered to the live field and then stored in the
    // working copy compiles its text once.
    ScopedArgumentCompilation compilation(record);
    // Set once the live field has taken the change itself.
    bool takenLive = false;
    if (d == 0 && c == RequestRead && (p == RowFieldsGroup || p == RowBackgroundGroup) &&
        GetCallArgumentCount(record) == 2) {
        // One object of the repeating-row field on one line.
        result.SetObject(MakeClassObjectItem(&window, field, p == RowBackgroundGroup, item, record, p), true);
        return 0;
    }
    if (d == 0) {
        switch (p) {
        case ObjectPropertyOrder:
            if (c != RequestRead)
                return Base(item, p, c, d, record, result);
            result.SetInteger(background ? 0 : index);
            return 0;
        case ObjectPropertyTop:
        case ObjectPropertyLeft:
        case ObjectPropertyHeight:
        case ObjectPropertyWidth:
        case ObjectPropertyPixelHeight: {
            // The live field's rectangle where there is one.
            if (field == nullptr || (c != RequestRead && c != RequestAssign))
                break;
            Rect rect;
            field->GetRect(rect);
            const int32_t value = p == ObjectPropertyTop     ? rect.top
                                  : p == ObjectPropertyLeft  ? rect.left
                                  : p == ObjectPropertyWidth ? rect.right - rect.left
                                                             : rect.bottom - rect.top;
            if (c == RequestRead)
                return IntegerAnswer(result, value);
            if (p == ObjectPropertyPixelHeight)
                return IntegerAnswer(result, 0);
            return MoveLiveField(window, it, index, p, value, EvaluateCallArgumentAsInteger(item, 1, record),
                                 result);
        }
        case FieldPropertyMethod: {
            // Another method for the field to run.
            if (c == RequestMayAssign)
                return IntegerAnswer(result, 1);
            if (c != RequestAssign || background)
                break;
            FullValueCell argument;
            EvaluateCallArgument(item, 1, record, argument);
            NotationItem* held = argument.Type() == TypeObject ? HeldItem(argument) : nullptr;
            bool taken = false;
            if (held != nullptr && held->Kind() == NotationMethodItem) {
                const auto* method = static_cast<const MethodItem*>(held);
                window.SetFieldClassReference(index, method->GetLibrary(), method->ClassItem(),
                                              method->MethodNumber());
                taken = true;
            }
            argument.Release();
            result.SetInteger(taken ? 1 : 0);
            return 0;
        }
        case FieldPropertyShown:
        case FieldPropertyEnabled:
            return AnswerLiveState(window, it, field, item, index, p, c, d, record, result);
        case FieldPropertyIsCurrent:
            if (c != RequestRead)
                return Base(item, p, c, d, record, result);
            result.SetInteger(field != nullptr && field == CurrentField() ? 1 : 0);
            return 0;
        case FieldPropertyFramed:
            return AnswerLiveFrame(field, item, p, c, d, record, result);
        case FieldPropertyLiveState:
            return AnswerLiveStateByte(field, item, p, c, d, record, result);
        case FieldPropertyRedisplayRows:
            return AnswerRedisplayRows(field, item, index, p, c, d, record, result);
        case FieldPropertyRowList:
            if (c != RequestRead && c != RequestAssign && c != RequestMayAssign && c != RequestAvailable)
                break;
            return AnswerRowList(it, field, item, record, c, result);
        case FieldPropertyKeepsLine:
        case FieldPropertyValueWord:
            // The live field takes the value; the working copy stores it.
            if (c == RequestAssign && field != nullptr) {
                const int32_t value = EvaluateCallArgumentAsInteger(item, 1, record);
                if (p == FieldPropertyKeepsLine)
                    field->m_storedKeepsLine = value != 0 ? 1 : 0;
                else
                    field->m_valueWord = value;
                takenLive = true;
            }
            break;
        case PropertyAssign:
            if (c != 0)
                break;
            return CopyFieldOver(window, item, index, record, result);
        case ObjectPropertyColour43:
        case ObjectPropertyIconKind:
            if (c != RequestAssign || field == nullptr)
                break;
            return AnswerLiveIcon(window, it, field, item, index, p, c, d, record, result);
        case ObjectPropertyValue10:
            if (c != RequestAssign || field == nullptr)
                break;
            return AnswerLiveButtonKind(window, it, field, item, index, p, c, d, record, result);
        case ObjectPropertyBackColour:
        case ObjectPropertyForeColour:
        case ObjectPropertyColour12:
        case ObjectPropertyColour13: {
            // A field takes the colour numbers of a window: numbers above
            // the system colours are refused here.
            int32_t index32 = 0;
            if (c == RequestAssign &&
                !ColourNumberToIndex(EvaluateCallArgumentAsInteger(item, 1, record), index32)) {
                result.SetInteger(0);
                return 0;
            }
            break;
        }
        default:
            if (!IsLiveFieldProperty(p))
                break;
            if (field == nullptr || !field->AccessProperty(item, p, c, false, &record, &result))
                return Base(item, p, c, d, record, result);
            if (p != FieldPropertyDropDownLines)
                return 0;
            takenLive = true;
            break;
        }
    }
    // A change the live field takes itself needs no new field: it is
    // offered first, then stored in the working copy.
    if (d == 0 && c == RequestAssign && IsOfferedToLiveField(p)) {
        if (field != nullptr) {
            FullValueCell scratch;
            takenLive = field->AccessProperty(item, p, c, false, &record, &scratch);
            scratch.Release();
        } else if (background && IsTextProperty(p)) {
            window.InvalidateBackgroundObject(index);
            takenLive = true;
        }
    }
    const int16_t answer = GetSetClassObjectProperty(it, item, p, c, d, record, result, &window);
    const bool assignment = c == RequestAssign || (p == PropertyAssign && c == 0);
    if (answer == 0 && assignment && !takenLive && result.GetInteger() == 1) {
        // The live field is built again from the working copy; a
        // background object is painted again.
        if (background)
            window.InvalidateBackgroundObject(index);
        else
            window.RebuildField(index);
    }
    return answer;
}
