// The colours of class objects: the five colour settings an object keeps
// (fore, back, fill pattern, frame and text; palette indexes, 0 for the
// default) resolved into the colours it is drawn with, by its kind, its
// border, icon and container, the class background, the report or window
// nature of the class, the object's plain or extended look (column 13 bit
// 4) and the program's three-dimensional look.

#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "library/manage/colours.h"
#include "library/manage/style_value.h"
#include "library/store/class_content.h"
#include "library/store/library.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/class_objects.h"

namespace {

constexpr uint32_t White = 0xFFFFFF;
constexpr uint32_t LightGrey = 0xC0C0C0;
// A colour whose top byte is 0xFF carries a Windows system colour index in its low part instead of
// red, green and blue; 0xFF00000F is index 15, the button face. Such values follow the user's
// colour scheme, so they must not be treated as RGB.
constexpr uint32_t SystemColourBase = 0xFF000000;
constexpr uint32_t SystemWindow = SystemColourBase + 5;
constexpr uint32_t SystemWindowText = SystemColourBase + 8;
constexpr uint32_t SystemButtonFace = SystemColourBase + 15;
constexpr uint32_t SystemButtonText = SystemColourBase + 18;
constexpr uint32_t SystemDarkShadow = SystemColourBase + 21;
// The pattern that stands for "no fill" in the extended look.
constexpr int16_t PatternNone = 15;
// The library setting of the default window colour (palette index + 1).
constexpr int16_t SettingWindowColour = 32;

constexpr int16_t ClassPropertyPattern = 13;
// The colour constants of report objects' fore and back colours.
constexpr int32_t ReportForeConstant = 2016;
constexpr int32_t ReportBackConstant = 2015;

// The kind chooses which getter interprets the index, so it has to be set before the call. A kind
// outside the four cases yields NoColour rather than a lookup by the wrong rule.
uint32_t ColourOf(const StyleValue& value, Library* library) {
    switch (value.kind) {
    case StyleForeColour:
        return value.GetForeColour(library);
    case StyleBackColour:
        return value.GetBackColour(library);
    case StyleColour12:
        return value.GetColourKind12(library);
    case StyleColour13:
        return value.GetColourKind13(library);
    default:
        return NoColour;
    }
}

} // namespace

// Index 0 means "default" and is answered before the library is asked, so a caller can tell an
// unset colour from a palette colour by comparing with NoColour.
uint32_t ClassObjectIterator::IndexColour(int16_t kind, int32_t index) const {
    if (index == 0)
        return NoColour;
    StyleValue value;
    value.kind = kind;
    value.a = index;
    return ColourOf(value, m_library);
}

// Tries the property row of the class first and falls back to the library setting, then to the
// look of the program. With no content, no cell or a cell that holds no row, the fallback decides
// alone.
void ClassObjectIterator::GetBackgroundColours(uint32_t& fore, uint32_t& back, int16_t& pattern) const {
    fore = back = NoColour;
    pattern = 0;
    ValueCell* cell = Content() != nullptr ? Content()->ColumnCell(ContentProperties, false) : nullptr;
    auto* properties =
        cell != nullptr && cell->Type() == TypeRow ? static_cast<ListObject*>(cell->GetRow(false)) : nullptr;
    if (properties != nullptr) {
        back = IndexColour(StyleBackColour, properties->GetColumnInteger(ClassPropertyColour));
        // The alternate colour counts when bit 0 of its switch is set. It is returned as fore, yet
        // looked up as a back colour, because both belong to the background.
        if ((properties->GetColumnInteger(ClassPropertyAlternateSet) & 1) != 0)
            fore = IndexColour(StyleBackColour, properties->GetColumnInteger(ClassPropertyAlternateColour));
        int32_t stored = properties->GetColumnInteger(ClassPropertyPattern);
        // The stored 15 stands for no fill and is handed out as 0, so callers need not test for
        // it.
        pattern = static_cast<int16_t>(stored == PatternNone ? 0 : stored);
    }
    // One colour set by the class is enough to skip the fallback; the other one is then returned
    // as NoColour.
    if (fore != NoColour || back != NoColour)
        return;
    // The setting is one higher than the palette index, which leaves 0 free for "not set": 8 looks
    // up index 7, and 1 looks up index 0, which IndexColour answers with NoColour.
    int32_t setting = LibrarySetting(SettingWindowColour);
    if (setting > 0)
        back = IndexColour(StyleBackColour, setting - 1);
    else
        back = GraphicsSettings().threeDLook ? SystemButtonFace : LightGrey;
    fore = back;
    pattern = 0;
}

// Works in layers: fixed defaults, then the stored settings of the kind, then the plain or report
// rules, and last the substitutes for settings left at 0. The early returns keep a later layer
// from overwriting an earlier one, so their order matters. Without an object the result is white
// on white with black text and frame.
void ClassObjectIterator::GetColours(int16_t& pattern, uint32_t& fore, uint32_t& back, uint32_t& text,
                                     uint32_t& frame) const {
    fore = back = White;
    text = frame = 0;
    pattern = 0;
    if (!HasObject())
        return;
    int16_t type = ObjectType();
    bool plain = IsColumn13Bit4Clear();
    bool threeD = GraphicsSettings().threeDLook;
    // Index 0 gives the caller's own default, since the meaning of "unset" differs by column: no
    // colour for fore, white for back, black for frame and text.
    auto read = [&](int16_t column, int16_t kind, uint32_t unset) {
        int32_t index = GetColumn(column);
        return index == 0 ? unset : IndexColour(kind, index);
    };
    int32_t foreIndex = GetColumn(14);
    int32_t backIndex = GetColumn(15);
    bool neitherSet = foreIndex == 0 && backIndex == 0;
    int32_t subKind = GetColumn(ObjectColumnSubKind);
    bool inRows = GetColumn(ObjectColumnContainer) > 0;
    auto classBack = [&] {
        uint32_t classFore = 0;
        int16_t classPattern = 0;
        uint32_t colour = 0;
        GetBackgroundColours(classFore, colour, classPattern);
        return colour;
    };
    // Report objects take the colours of the report colour constants: no
    // fore colour, and the back colour of the paper.
    auto reportColours = [&] {
        // The constants become palette indexes first and are then resolved against the library in
        // the same way as stored settings.
        StyleValue value;
        value.kind = StyleForeColour;
        value.a = PaletteIndexOfColour(nullptr, ReportForeConstant);
        fore = value.GetForeColour(m_library);
        value.kind = StyleBackColour;
        value.a = PaletteIndexOfColour(nullptr, ReportBackConstant);
        back = value.GetBackColour(m_library);
    };

    if (type < ObjectTypeFirstBackground && type <= 12) {
        fore = read(14, StyleForeColour, NoColour);
        back = read(15, StyleBackColour, White);
        frame = read(31, StyleColour12, 0);
        text = read(32, StyleColour13, 0);
        // The raw value is kept beside pattern, because pattern may be set to 0 below while the
        // icon buttons still need to know that 15 was stored.
        int16_t stored = static_cast<int16_t>(GetColumn(20));
        pattern = stored;
        bool icon = GetColumn(ObjectColumnIcon) != 0;
        // Kind 0 is judged by its sub-kind, the others by bits 13 and 14 of the flags or by a
        // frame style. Flags of 0x2000, for example, shift down to 1 and count as bordered.
        bool bordered = type == 0 ? subKind >= 1 && subKind <= 4
                                  : ((GetColumn(ObjectColumnFlags) >> 13) & 3) != 0 ||
                                        GetColumn(ObjectColumnFrameStyle) != 0;
        if (plain) {
            pattern = 0;
            text = fore;
            frame = 0;
        } else if (pattern == PatternNone && type != 0) {
            pattern = 0;
        }
        // Placed after the plain rules, so that a report object keeps the pattern, text and frame
        // found so far and has just fore and back replaced.
        if (m_report) {
            reportColours();
            return;
        }
        if (plain)
            return;
        bool buttonIcon = type >= 1 && type <= 3 && icon;
        if (threeD) {
            // A single colour set by the user is enough to keep both as read. With fore 0 and back
            // 5 the object stays at NoColour on palette colour 5 and gets no system colour.
            if (neitherSet) {
                uint32_t colour = fore;
                bool change = true;
                switch (type) {
                case 0:
                case 6:
                    // Without a border and outside a container the object takes the class
                    // background, so that it blends into the window.
                    colour = bordered || inRows ? SystemWindow : classBack();
                    break;
                case 1:
                case 2:
                case 3:
                    if (buttonIcon) {
                        colour = subKind == 1 ? SystemButtonFace : NoColour;
                        // Puts back the 15 that was turned into 0 above, so an icon button stored
                        // without fill stays unfilled.
                        if (subKind != 1 && stored == PatternNone)
                            pattern = PatternNone;
                    } else if (type == 3) {
                        colour = SystemButtonFace;
                    } else {
                        colour = inRows ? SystemWindow : classBack();
                    }
                    break;
                case 5:
                case 8:
                case 10:
                case 11:
                case 12:
                    colour = SystemWindow;
                    break;
                case 7:
                case 9:
                    colour = SystemButtonFace;
                    break;
                default:
                    // Kind 4 ends up here and keeps its colours as read; its text colour is left
                    // alone further down as well.
                    change = false;
                    break;
                }
                if (change)
                    fore = back = colour;
            }
            // Frame and text are judged by their own columns, not by neitherSet: an object with
            // its own fill still gets the system frame and text colours where those are unset.
            if (GetColumn(31) == 0)
                frame = SystemDarkShadow;
            if (GetColumn(32) == 0) {
                switch (type) {
                case 4:
                    break;
                case 7:
                case 9:
                    text = SystemButtonText;
                    break;
                case 1:
                case 2:
                case 3:
                    if (buttonIcon)
                        text = subKind == 1 ? SystemButtonText : SystemWindowText;
                    else
                        text = type == 3 ? SystemButtonText : SystemWindowText;
                    break;
                default:
                    text = SystemWindowText;
                    break;
                }
            }
            return;
        }
        bool textForm = (type == 1 || type == 2) && !icon;
        // The flat look replaces fewer defaults: unbordered fields and buttons in text form take
        // the class background. Inside a container they keep the values read, NoColour on white.
        if ((textForm || ((type == 0 || type == 6) && !bordered)) && neitherSet && !inRows)
            fore = back = classBack();
        if (buttonIcon && subKind != 1 && stored == PatternNone)
            pattern = PatternNone;
        return;
    }

    switch (type) {
    case ObjectTypeText: {
        fore = read(14, StyleForeColour, NoColour);
        back = read(15, StyleBackColour, White);
        text = read(32, StyleColour13, 0);
        pattern = static_cast<int16_t>(GetColumn(20));
        // Plain text is written in the fore colour, and an unset one becomes 0, black.
        if (plain)
            text = fore == NoColour ? 0 : fore;
        if (m_report) {
            reportColours();
            return;
        }
        if (!plain) {
            if (neitherSet) {
                // The container is tested before the pattern, so text in rows takes the colour of
                // the rows even when it is stored without fill.
                if (inRows)
                    fore = back = threeD ? SystemWindow : White;
                else if (pattern == PatternNone)
                    fore = back = White;
                else
                    fore = back = classBack();
            }
            if (threeD && GetColumn(32) == 0)
                text = SystemWindowText;
        }
        return;
    }
    case 17:
    case 19:
    case 20:
    case 21:
    case 23:
    case 24:
        fore = read(14, StyleForeColour, NoColour);
        back = read(15, StyleBackColour, White);
        frame = read(31, StyleColour12, 0);
        pattern = static_cast<int16_t>(GetColumn(20));
        if (plain) {
            // For a plain shape with a real pattern, white as the second colour is replaced by
            // black; patterns 0 and 1 keep white.
            if (back == White && pattern != 1 && pattern != 0)
                back = 0;
        } else if (m_report) {
            back = White;
        } else if (threeD) {
            if (neitherSet)
                fore = back = SystemWindow;
            if (GetColumn(31) == 0)
                frame = SystemDarkShadow;
        }
        return;
    // A line uses frame alone, read from column 14 in the plain look and column 31 in the extended
    // one. The other outputs keep the defaults set at the top.
    case ObjectTypeLine: {
        int16_t column = plain ? 14 : 31;
        int32_t index = GetColumn(column);
        frame = index == 0 ? 0 : IndexColour(plain ? StyleForeColour : StyleColour12, index);
        if (!m_report && threeD && index == 0)
            frame = SystemDarkShadow;
        return;
    }
    case 13:
    case 14:
    case 15:
        fore = read(14, StyleForeColour, NoColour);
        back = read(15, StyleBackColour, White);
        return;
    default:
        return;
    }
}

// Takes back the option bit alone; the flag bit and the text part that SetExtendedLook clears are
// not restored.
void ClassObjectIterator::SetPlainLook() {
    SetColumn(ObjectColumnOptions, GetColumn(ObjectColumnOptions) & ~ObjectOptionNew);
}

void ClassObjectIterator::SetExtendedLook() {
    if (!HasObject())
        return;
    SetColumn(ObjectColumnOptions, GetColumn(ObjectColumnOptions) | ObjectOptionNew);
    int16_t type = ObjectType();
    if (type != ObjectTypeEntry)
        SetColumn(ObjectColumnFlags, GetColumn(ObjectColumnFlags) & ~(1 << 1));
    if (type == ObjectTypeRepeatingRow) {
        bool redraw = false;
        bool changed = false;
        // Part 0 of a repeating row's text is replaced by nothing; whether that needs a redraw or
        // changed anything is not passed on.
        ReplaceTextPart(0, nullptr, 0, redraw, changed);
    }
}
