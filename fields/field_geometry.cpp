// The geometry of class objects: the stored form of columns 4 to 8 (pixels
// in window classes; thousandths of an inch, 12-point lines and points in
// report classes; a negative height counts text lines) and the pixel
// rectangle run-time objects occupy, with the frame a field draws outside
// its stored rectangle.

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "library/manage/style_value.h"
#include "library/store/class_content.h"
#include "library/store/library.h"
#include "platform/draw/system_metrics.h"
#include "shell/native_windows/class_objects.h"

namespace {

// Library settings of geometry.
constexpr int16_t SettingRadioLineHeight = 12;
// Like the radio setting above, a least pixel height for a one-line object. Zero or less leaves
// the font's line height alone.
constexpr int16_t SettingCheckLineHeight = 13;
constexpr int16_t SettingStandardImages = 31;
// Class properties column of the flag that keeps drawn heights.
constexpr int16_t ClassPropertyFlag17 = 17;
// Appearance codes geometry reads.
constexpr int16_t AppearanceLineStyle = 4;
constexpr int16_t AppearanceFloating = 10;
constexpr int16_t AppearanceFont = 11;
// Floating-edge bits.
constexpr int32_t FloatStretchWidth = 1;
// On either axis the stretch bit wins over the move bit when both are set; see ApplyFloatingEdges.
constexpr int32_t FloatMoveWidth = 2;
constexpr int32_t FloatStretchHeight = 4;
constexpr int32_t FloatMoveHeight = 8;
// A section marker is 30 inches wide.
constexpr int32_t SectionThousandths = 30000;
// The narrowest button, and the smallest object without scroll bars.
constexpr int16_t MinimumButtonWidth = 20;
constexpr int16_t MinimumObjectSize = 4;

// Keeps the low 16 bits, so a result beyond the coordinate range wraps instead of saturating:
// 40000 becomes -25536.
int16_t Narrow(int32_t value) {
    return static_cast<int16_t>(value);
}

// A negative inset moves each edge outwards, so the width grows by twice a and the height by twice
// b.
void Grow(Rect& rect, int a, int b) {
    rect.Inset(Narrow(-a), Narrow(-b));
}

} // namespace

// One shared record, created on the first call. SetRectangle divides by both resolutions for
// report classes, so they must be nonzero before a report object is stored.
ObjectScreenValues& ScreenValuesOfObjects() {
    static ObjectScreenValues values;
    return values;
}

// Each edge is scaled and truncated by itself, not the width, so objects sharing an edge still
// meet. From a design width of 1024 to a desktop of 1280, left 10 becomes 12 and right 30 becomes
// 37. A design size of 0 leaves that axis unscaled.
Rect ScaleRectangleToDesktop(Rect rect, int32_t desktopWidth, int32_t desktopHeight, int32_t designWidth,
                             int32_t designHeight) {
    double x = designWidth == 0 ? 1.0 : std::abs(static_cast<double>(desktopWidth)) / designWidth;
    double y = designHeight == 0 ? 1.0 : std::abs(static_cast<double>(desktopHeight)) / designHeight;
    return Rect::Make(static_cast<int>(std::trunc(rect.left * x)), static_cast<int>(std::trunc(rect.top * y)),
                      static_cast<int>(std::trunc(rect.right * x)),
                      static_cast<int>(std::trunc(rect.bottom * y)));
}

int32_t ScaleCoordinateToDesktop(int32_t value, bool horizontal, int32_t desktopWidth, int32_t desktopHeight,
                                 int32_t designWidth, int32_t designHeight) {
    int32_t design = horizontal ? designWidth : designHeight;
    if (design == 0)
        return value;
    double ratio = std::abs(static_cast<double>(horizontal ? desktopWidth : desktopHeight)) / design;
    double scaled = std::trunc(value * ratio);
    // Converting a double outside the int32_t range is undefined, so the product is clamped before
    // the cast.
    return static_cast<int32_t>(std::clamp(scaled, -2147483648.0, 2147483647.0));
}

// Yields 0 for no library, for an object that is not a library, and for a setting that is not
// numeric. Callers read 0 as "not set": no least line height, no scaling on that axis.
int32_t ClassObjectIterator::LibrarySetting(int16_t n) const {
    if (m_library == nullptr || !IsLibraryObject(m_library))
        return 0;
    FullValueCell cell;
    m_library->GetSetting(n, cell);
    return cell.Type() == TypeInteger || cell.Type() == TypeNumber || cell.Type() == TypeBoolean
               ? cell.GetInteger()
               : 0;
}

int16_t ClassObjectIterator::FontLineHeight() const {
    // Without the parent's port (the design surface's) the line height
    // follows from the font size and the screen's resolution.
    StyleValue font;
    GetAppearance(AppearanceFont, font);
    int32_t dpi = ScreenValuesOfObjects().verticalDpi;
    // Two points of leading are added to the size, and 36 is half of 72, so the division rounds to
    // nearest. At 96 dpi a 10-point font gives (96 * 12 + 36) / 72 = 16 pixels.
    return Narrow((dpi * (font.b + 2) + 36) / 72);
}

// The flag is looked up in the properties row of the window class. Reports, and classes without
// content or such a row, count as not set, so SetRectangle then applies its usual line counts and
// least sizes.
bool ClassObjectIterator::IsFlag17Set() const {
    if (m_report || Content() == nullptr)
        return false;
    ValueCell* cell = Content()->ColumnCell(ContentProperties, false);
    auto* properties =
        cell != nullptr && cell->Type() == TypeRow ? static_cast<ListObject*>(cell->GetRow(false)) : nullptr;
    return properties != nullptr && properties->GetColumnInteger(ClassPropertyFlag17) != 0;
}

// Goes from stored columns to pixels in a fixed order: convert units, resolve the height, add the
// frame, shift by one pixel, then scale if asked. SetRectangle undoes the shift and the frame but
// not the scaling, so only an unscaled rectangle may be handed back to it. Without an object the
// result is empty.
void ClassObjectIterator::GetRectangle(Rect& out, bool scale) const {
    out.SetEmpty();
    if (!HasObject())
        return;
    const ObjectScreenValues& screen = ScreenValuesOfObjects();
    int16_t type = ObjectType();
    // Stored values may be anything: the arithmetic is wide, and the
    // rectangle takes its 16-bit coordinates from the result.
    int64_t left = 0;
    int64_t right = 0;
    int64_t top = 0;
    if (m_report) {
        // Rounded to the nearest pixel: 1500 thousandths at 96 dpi give 144. The width is rounded
        // separately, so an object's pixel width does not change with its position.
        left = (int64_t{GetColumn(ObjectColumnLeft)} * screen.horizontalDpi + 500) / 1000;
        right = left + (int64_t{GetColumn(ObjectColumnWidth)} * screen.horizontalDpi + 500) / 1000;
        top = (int64_t{GetColumn(ObjectColumnTop)} * 12 * screen.verticalDpi + 36) / 72;
        if (TestFlag26())
            top += (int64_t{GetColumn(ObjectColumnReportOffset)} * screen.verticalDpi + 36) / 72;
    } else {
        left = GetColumn(ObjectColumnLeft);
        right = left + int64_t{GetColumn(ObjectColumnWidth)};
        top = GetColumn(ObjectColumnTop);
    }
    int64_t stored = GetColumn(ObjectColumnHeight);
    int64_t height = 0;
    // Both types get a fixed height of two pixels, whatever the height column holds.
    if (type == ObjectTypeReportValue || type == ObjectTypeSection) {
        height = 2;
    } else if (stored >= 0 || type == ObjectTypeLine) {
        height = m_report ? (stored * screen.verticalDpi + 36) / 72 : stored;
    } else {
        // A negative height is a count of text lines: -2 with a 16-pixel line gives 32. Lines
        // never get here, since their negative height is a real extent.
        int64_t line = FontLineHeight();
        if (type == 1 || type == 2) {
            int32_t least = LibrarySetting(type == 1 ? SettingCheckLineHeight : SettingRadioLineHeight);
            int32_t frame = GetColumn(ObjectColumnFrameStyle);
            // The library's least height replaces only a single line, and only without frame style
            // 1 or 2; a count of -2 keeps the font's height.
            if (least > 0 && stored == -1 && line < least && frame != 1 && frame != 2)
                line = least;
        }
        height = -(line * stored);
    }
    out = Rect::Make(
        static_cast<int>(static_cast<int16_t>(left)), static_cast<int>(static_cast<int16_t>(top)),
        static_cast<int>(static_cast<int16_t>(right)), static_cast<int>(static_cast<int16_t>(top + height)));
    AdjustForFrame(out, type, m_report, true, false);
    out.Offset(1, 1);
    if (scale)
        out = ScaleRectangleToDesktop(out, platform::GetSystemMetrics(platform::SM_CXSCREEN),
                                      platform::GetSystemMetrics(platform::SM_CYSCREEN), LibrarySetting(20),
                                      LibrarySetting(21));
}

// Works out the growth from the stored columns, not from the rectangle's size. With toOuter the
// frame is added; otherwise the same growth is computed and mirrored at the end, so both
// directions share one set of numbers.
void ClassObjectIterator::AdjustForFrame(Rect& rect, int16_t type, bool report, bool toOuter,
                                         bool force) const {
    Rect before = rect;
    int32_t subKind = GetColumn(ObjectColumnSubKind);
    switch (type) {
    case 0: {
        if (report)
            break;
        int32_t pen = 0;
        if (!IsColumn13Bit4Clear()) {
            StyleValue style;
            GetAppearance(AppearanceLineStyle, style);
            PenSpec spec{};
            style.GetPenSpec(spec);
            // The first pixel of the pen is already covered by the fixed growth below; a 3-pixel
            // pen adds 2 more on each side.
            pen = std::max(spec.width - 1, 0);
        }
        // Sub-kinds 2 to 4 get the narrow frame only when they are not stored as one line; at
        // height -1 they take the wider one.
        if (subKind >= 2 && subKind <= 4 && GetColumn(ObjectColumnHeight) != -1)
            Grow(rect, 2, 2);
        else if (subKind >= 1 && subKind <= 4)
            Grow(rect, 4, 3);
        if (subKind >= 1 && subKind <= 4 && pen != 0)
            Grow(rect, pen, pen);
        break;
    }
    case 1:
    case 2:
    case 3: {
        // Only heights counted in text lines carry this frame. When removing it with flag 17 set,
        // it stays in unless force is given: SetRectangle then stores the full drawn height in
        // pixels, to which GetRectangle adds no frame.
        if (GetColumn(ObjectColumnHeight) >= 0 || !(toOuter || !IsFlag17Set() || force))
            break;
        int32_t icon = GetColumn(ObjectColumnIcon);
        if (type != 3 && icon == 0)
            break;
        if (icon != 0) {
            uint8_t kind = 0;
            String255 title;
            // An object with an icon but no title is drawn without the extra margin.
            if (!GetTextObjectTitle(kind, title) || title.IsEmpty())
                break;
            if (type != 3 && subKind == 0 && LibrarySetting(SettingStandardImages) != 0)
                break;
        }
        rect.left = Narrow(rect.left - 2);
        rect.top = Narrow(rect.top - 2);
        rect.right = Narrow(rect.right + 1);
        rect.bottom = Narrow(rect.bottom + 10);
        break;
    }
    case 5:
        Grow(rect, 2, 1);
        break;
    case 7:
    case 9:
        Grow(rect, 2, 2);
        break;
    case 8:
    case 11: {
        // The growths add up: frame style 1 or 2 gives 4 by 4, style 0 gives 2 by 3, any other 2
        // by 2.
        int32_t frame = GetColumn(ObjectColumnFrameStyle);
        if (frame == 1 || frame == 2)
            Grow(rect, 2, 2);
        else if (frame == 0)
            Grow(rect, 0, 1);
        Grow(rect, 2, 2);
        break;
    }
    case 17:
        Grow(rect, 4, 4);
        break;
    case ObjectTypeLine:
        if (!report) {
            // In a window class the width and height columns of a line hold its end point, not its
            // extent. GetRectangle has added left and top to them, and this takes them off again.
            rect.right = Narrow(rect.right - rect.left);
            rect.bottom = Narrow(rect.bottom - rect.top);
        }
        break;
    default:
        break;
    }
    if (!toOuter && rect.Differs(before)) {
        // Reflects the grown edges about the original ones: left 10 grown to 8 becomes 12. For a
        // window line from 10 to 50 the right edge becomes 60, so the width SetRectangle computes
        // is 50, the end point to store.
        rect = Rect::Make(2 * before.left - rect.left, 2 * before.top - rect.top,
                          2 * before.right - rect.right, 2 * before.bottom - rect.bottom);
    }
}

// The inverse of GetRectangle: takes an unscaled pixel rectangle, applies the least sizes and
// writes the columns back. With positionOnly the width and height columns stay as they are, except
// for lines.
void ClassObjectIterator::SetRectangle(Rect rect, bool positionOnly) {
    int32_t line = 0;
    ListObject* list = ListOf(m_index, &line);
    if (list == nullptr)
        return;
    MarkObjectsChanged(list);
    const ObjectScreenValues& screen = ScreenValuesOfObjects();
    int16_t type = ObjectType();
    bool flag17 = IsFlag17Set();
    // 1. The rectangle in order, on the window, without its frame.
    if (type == ObjectTypeLine) {
        // A window line stores its end point, so moving it means rewriting both ends.
        positionOnly = false;
        if (rect.bottom < rect.top) {
            // Both pairs are swapped together so the line keeps its slope; left may still exceed
            // right.
            std::swap(rect.top, rect.bottom);
            std::swap(rect.left, rect.right);
        }
    } else {
        rect.Normalize();
    }
    // The whole rectangle is shifted, not clipped, so its size survives.
    if (rect.top < 0)
        rect.Offset(0, Narrow(-rect.top));
    if (rect.left < 0)
        rect.Offset(Narrow(-rect.left), 0);
    rect.Offset(-1, -1);
    AdjustForFrame(rect, type, m_report, false, positionOnly);

    // 2. Line counts and the least sizes.
    int32_t o = rect.bottom - rect.top;
    int32_t w = rect.right - rect.left;
    int32_t left = rect.left;
    if (type != ObjectTypeLine) {
        bool vertical = false;
        bool horizontal = false;
        int32_t flags = GetColumn(ObjectColumnFlags);
        switch (type) {
        case 0:
        case ObjectTypeText: {
            int32_t d = FontLineHeight();
            // From here on -1 means "one text line" and is exempt from the least heights. With a
            // 16-pixel line, 31 pixels become -1 while 32 stay a pixel height.
            if (!(flag17 && type == 0) && o < 2 * d)
                o = -1;
            if (!m_report && type == 0 && GetColumn(ObjectColumnSubKind) == 2 && o != -1)
                vertical = true;
            break;
        }
        case 1:
        case 2:
        case 3:
        case 7:
        case 8:
        case 9:
        case 11:
            if (!flag17) {
                w = std::max<int32_t>(w, MinimumButtonWidth);
                o = -1;
            }
            break;
        case 5:
            vertical = true;
            horizontal = (flags & (1 << 5)) != 0;
            break;
        case 6:
        case 10:
            horizontal = (flags & (1 << 5)) != 0;
            vertical = (flags & (1 << 6)) != 0;
            break;
        case ObjectTypeRepeatingRow: {
            // These minimums apply even with flag 17 set, unlike those for scroll bars further
            // down.
            int32_t least = std::max<int32_t>(1 + 1, 3 * screen.scrollBar);
            if ((GetColumn(ObjectColumnOptions) & (1 << 5)) != 0)
                least = std::max<int32_t>(least, 1 + screen.scrollBar + 1);
            o = std::max(o, least);
            w = std::max<int32_t>(w, 3 * screen.scrollBar);
            break;
        }
        case ObjectTypeSection:
            left = 0;
            w = (screen.horizontalDpi * SectionThousandths + 500) / 1000;
            o = -1;
            break;
        case ObjectTypeReportValue:
            left = 0;
            w = 0;
            o = -1;
            break;
        default:
            break;
        }
        if (type != ObjectTypeSection && type != ObjectTypeReportValue) {
            if ((vertical || horizontal) && !flag17) {
                // With 16-pixel scroll bars, one bar needs at least 32 pixels and both need 48.
                int32_t least = (vertical && horizontal ? 3 : 2) * screen.scrollBar;
                w = std::max(w, least);
                if (o != -1)
                    o = std::max(o, least);
            } else if (!flag17 || positionOnly) {
                w = std::max<int32_t>(w, MinimumObjectSize);
                if (o != -1)
                    o = std::max<int32_t>(o, MinimumObjectSize);
            }
        }
    }

    if (m_report) {
        // 3. Thousandths of an inch, lines and points, each rewritten only
        // when the stored value does not give the pixels already.
        int32_t widest = (screen.horizontalDpi * SectionThousandths + 500) / 1000 - 2;
        left = std::min(left, widest);
        int32_t dpiX = screen.horizontalDpi;
        int32_t dpiY = screen.verticalDpi;
        // Rewriting unconditionally would make values drift: 1503 thousandths at 96 dpi show as
        // pixel 144, which converts back to 1500. Comparing in pixels keeps the finer stored
        // value.
        if ((int64_t{GetColumn(ObjectColumnLeft)} * dpiX + 500) / 1000 != left)
            SetColumn(ObjectColumnLeft, (left * 1000 + dpiX / 2) / dpiX);
        if (!positionOnly && (int64_t{GetColumn(ObjectColumnWidth)} * dpiX + 500) / 1000 != w)
            SetColumn(ObjectColumnWidth, (w * 1000 + dpiX / 2) / dpiX);
        bool offset = TestFlag26();
        int64_t lineTop = (int64_t{GetColumn(ObjectColumnTop)} * 12 * dpiY + 36) / 72;
        int64_t currentTop =
            lineTop + (offset ? (int64_t{GetColumn(ObjectColumnReportOffset)} * dpiY + 36) / 72 : 0);
        if (currentTop != rect.top) {
            int32_t number = ((rect.top / 12) * 72 + dpiY / 2) / dpiY;
            SetColumn(ObjectColumnTop, number);
            int32_t newLineTop = (number * 12 * dpiY + 36) / 72;
            SetColumn(ObjectColumnReportOffset,
                      offset ? ((rect.top - newLineTop) * 72 + dpiY / 2) / dpiY : 0);
        }
        if (!positionOnly) {
            int32_t stored = GetColumn(ObjectColumnHeight);
            if (o < 0) {
                // An existing line count, such as -3, is kept; only a measured height is replaced
                // by -1.
                if (stored >= 0)
                    SetColumn(ObjectColumnHeight, -1);
            } else if (stored < 0 || (int64_t{stored} * dpiY + 36) / 72 != o) {
                SetColumn(ObjectColumnHeight, (o * 72 + dpiY / 2) / dpiY);
            }
        }
        return;
    }
    // 4. Pixels.
    SetColumn(ObjectColumnLeft, left);
    if (!positionOnly)
        SetColumn(ObjectColumnWidth, w);
    SetColumn(ObjectColumnTop, rect.top);
    if (type == 1 || type == 2) {
        int32_t least = LibrarySetting(type == 1 ? SettingCheckLineHeight : SettingRadioLineHeight);
        int32_t frame = GetColumn(ObjectColumnFrameStyle);
        // Here the least height is stored as pixels in place of -1, under the same conditions
        // GetRectangle applies when reading.
        if (least > 0 && o == -1 && frame != 1 && frame != 2 && FontLineHeight() < least)
            o = least;
    }
    if (!positionOnly)
        SetColumn(ObjectColumnHeight, o);
}

// Writes the object's own rectangle back to itself, so that SetRectangle's ordering, line counts
// and least sizes take effect on the stored columns.
void ClassObjectIterator::NormaliseRectangle() {
    Rect rect;
    GetRectangle(rect, false);
    SetRectangle(rect, false);
}

void ClassObjectIterator::ApplyFloatingEdges(Rect& rect, int16_t dx, int16_t dy) const {
    if ((dx == 0 && dy == 0) || !HasCapability(AppearanceFloating))
        return;
    StyleValue value;
    GetAppearance(AppearanceFloating, value);
    int32_t bits = value.GetByteKind10();
    auto edges = [](int16_t& low, int16_t& high, int16_t change, bool stretch, bool move) {
        if (change == 0)
            return;
        if (stretch) {
            // The edge with the larger coordinate moves and stays at least one pixel past the
            // other: 10 to 50 changed by -60 ends as 10 to 11. Testing the order first keeps a
            // line that runs backwards running that way.
            if (high >= low)
                high = Narrow(std::max<int32_t>(high + change, low + 1));
            else
                low = Narrow(std::max<int32_t>(low + change, high + 1));
        } else if (move) {
            low = Narrow(low + change);
            high = Narrow(high + change);
        }
    };
    edges(rect.left, rect.right, dx, (bits & FloatStretchWidth) != 0, (bits & FloatMoveWidth) != 0);
    edges(rect.top, rect.bottom, dy, (bits & FloatStretchHeight) != 0, (bits & FloatMoveHeight) != 0);
}

// Reports false for every object and leaves the stored rectangle untouched.
bool ClassObjectIterator::SizeToFit(bool redraw, bool growSingleLine) {
    // Measuring needs the parent's port (a design window); the iterator
    // serves none here.
    static_cast<void>(redraw);
    static_cast<void>(growSingleLine);
    return false;
}
