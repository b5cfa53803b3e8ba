/*
 * Draws a one-line help strip under the main window's client area and turns references to dialogs,
 * menus, lists and methods into help texts or help file topics. A reference comes in through
 * ShowObjectReference, which looks up its text and then repaints the strip, fills the front
 * window's button strip or opens a popup tip, or which opens the help file when context help runs
 * without popups. The strip is no window of its own: FrameProc cuts its height off the client area
 * and paints there, so m_shown and m_height must be right before the frame is recalculated.
 */
#include "shell/native_windows/help_bar.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/host/main_loop_values.h"
#include "core/host/program_state.h"
#include "core/host/screen_values.h"
#include "core/host/toolbar_services.h"
#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "core/text/cursor_shape.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/stored_calculation.h"
#include "data/context/variable_reference.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/images.h"
#include "platform/draw/system_metrics.h"
#include "platform/draw/text.h"
#include "platform/gui/def_window_proc.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/focus.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/painting.h"
#include "platform/gui/rect_functions.h"
#include "platform/gui/system_parameters.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "platform/modules/modules.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/window_services.h"

using namespace platform;

// ---- Context numbers ----

uint32_t MakeHelpContext(int16_t kind, int32_t a, int32_t b, uint32_t flags) {
    uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    uint32_t flagBits =
        ((flags & HelpFlagD) ? HelpContextFlagD : 0) | ((flags & HelpFlagC) ? HelpContextFlagC : 0);
    switch (kind) {
    case HelpReferenceDialog:
        return ((ua & 0x7FFF) << 15) | (ub & 0x7FFF);
    case HelpReferenceHelp:
        return 0xC0000000u + ((ua & 0x7FFF) << 13) + flagBits;
    case HelpReferenceMenu:
        return 0xD0000000u + ((ua & 0x7FFF) << 13) + flagBits;
    case HelpReferenceList:
        return 0x40000000u + ((ua & 0x3FF) << 20) + (ub & 0xFFFFF);
    default:
        return HelpContextMainDefault;
    }
}

// Reads back the kind that MakeHelpContext put in the top bits. Help and menu share the top two
// bits 11, so two more bits tell them apart. A context that starts with 10, 1110 or 1111 belongs
// to no kind and gives 0.
int16_t HelpContextKind(uint32_t context) {
    uint32_t top2 = context >> 30;
    if (top2 == 3) {
        uint32_t top4 = context >> 28;
        return top4 == 0xC ? HelpReferenceHelp : top4 == 0xD ? HelpReferenceMenu : 0;
    }
    return top2 == 0 ? HelpReferenceDialog : top2 == 1 ? HelpReferenceList : 0;
}

namespace {

uint32_t Menu(int32_t n) {
    return MakeHelpContext(HelpReferenceMenu, n, 0, 0);
}
uint32_t List(int32_t a, int32_t b) {
    return MakeHelpContext(HelpReferenceList, a, b, 0);
}
uint32_t Dialog(int32_t a, int32_t b) {
    return MakeHelpContext(HelpReferenceDialog, a, b, 0);
}

// Both ends belong to the range.
bool In(int32_t n, int32_t first, int32_t last) {
    return n >= first && n <= last;
}
bool OneOf(int32_t n, std::initializer_list<int32_t> values) {
    return std::find(values.begin(), values.end(), n) != values.end();
}

// Menu commands (flags dropped).
uint32_t MapMenuCommand(int32_t n, int16_t& file) {
    file = 0;
    if (In(n, 1, 6) || n == 65)
        return Menu(1);
    if (OneOf(n, {20,  22,  23,   30,   35,   47,   48,   50,   53,   66,   90,  630,
                  660, 670, 1200, 1250, 1300, 1400, 1500, 1700, 1720, 1820, 4007}) ||
        In(n, 42, 45) || In(n, 60, 62) || In(n, 70, 72) || In(n, 4000, 4005))
        return Menu(n);
    if (n == 109 || In(n, 1941, 1944))
        return MakeHelpContext(HelpReferenceMenu, 1942, 0, HelpFlagD);
    if (In(n, 1901, 1913))
        return Menu(1913);
    if (In(n, 2200, 2299))
        return List(1, 5);
    if (In(n, 2300, 2399))
        return List(1, 1);
    if (In(n, 2400, 2499) || In(n, 4400, 4499))
        return List(1, 2);
    if (In(n, 2500, 2599) || In(n, 4500, 4599))
        return List(1, 3);
    if (In(n, 2600, 2699))
        return List(1, 4);
    // 3005 is left out of this group because the next test sends it, with 3103, to dialog 1900.
    if (In(n, 3001, 3004) || n == 3006)
        return Menu(3002);
    if (n == 3005 || n == 3103)
        return Dialog(1900, 0);
    if (OneOf(n, {3101, 3102, 3301, 3302}))
        return Menu(3102);
    if (In(n, 3341, 3399))
        return Menu(3342);
    if (In(n, 3401, 3499))
        return Menu(3401);
    if (In(n, 5900, 5999))
        return Menu(5901);
    // Set ahead for the three groups below, whose topics lie in the second help file. It has to go
    // back to 0 before the default is returned, or the main default would be looked up in the
    // wrong file.
    file = 1;
    if (In(n, 7001, 7004) || In(n, 7050, 7089) || In(n, 7105, 7111))
        return HelpContextSecondDefault;
    if (n == 7201 || n == 7202 || In(n, 7205, 7210))
        return MakeHelpContext(HelpReferenceHelp, 23200, 0, 0);
    if (In(n, 7301, 7308))
        return MakeHelpContext(HelpReferenceHelp, 23300, 0, 0);
    if (n == 7254 || n == 7255 || In(n, 7401, 7405))
        return MakeHelpContext(HelpReferenceHelp, 23400, 0, 0);
    file = 0;
    return HelpContextMainDefault;
}

// List lines; lines not listed keep the context.
uint32_t MapListLine(uint32_t context, int32_t a, int32_t b) {
    if (!In(a, 1, 10))
        return HelpContextMainDefault;
    // Stays at -1 when no group matches, which makes the final return keep the context as it came.
    int32_t line = -1;
    switch (a) {
    case 2:
        if (In(b, 174, 176) || b == 523 || In(b, 564, 567))
            line = 501;
        else if (b == 550)
            line = 503;
        else if (OneOf(b, {551, 574, 578, 591, 592}))
            line = 504;
        else if (In(b, 555, 561) || b == 572 || b == 573)
            line = 509;
        else if (OneOf(b, {562, 563, 568}))
            line = 514;
        else if (OneOf(b, {569, 589, 590}))
            line = 502;
        else if (OneOf(b, {570, 571, 581}))
            line = 513;
        else if (b == 575 || b == 576)
            line = 510;
        break;
    case 3:
        if (b == 11 || b == 12)
            line = 10;
        else if (b == 16 || b == 17)
            line = 15;
        else if (b == 50)
            line = 40;
        break;
    case 4:
        line = 3;
        break;
    case 6:
        if (In(b, 1, 60))
            line = 1;
        else if (In(b, 231, 238))
            line = 231;
        else if (In(b, 64, 68))
            line = 64;
        break;
    case 7:
        if (b == 78)
            line = 77;
        break;
    case 9:
        // The one case that leaves its own list: list 9 as a whole is answered by list 6.
        return List(6, 121);
    default:
        break;
    }
    return line < 0 ? context : List(a, line);
}

// Dialog controls.
uint32_t MapDialogControl(uint32_t context, int32_t a, int32_t b, int16_t& file) {
    // Here a is the dialog and b the control. Returning the context unchanged keeps a topic for
    // that very control, while Dialog(a, 0) stands for the dialog as a whole. Dialog 501 with
    // control 15 therefore keeps 15, and with control 40 becomes control 0.
    file = 0;
    if (a == 30 || a == 31)
        return Menu(30);
    if (a == 60 || a == 70)
        return Menu(a);
    if (a == 90 || a == 91 || In(a, 93, 95))
        return Menu(90);
    if (a == 200)
        return b == 1 ? context : List(1, 5);
    if (a == 500 || a == 3950)
        return List(1, 5);
    if (a == 201)
        return Dialog(201, (b == 2601 || b == 2611) ? b : 0);
    if (a == 1930)
        return context;
    if (a == 210 || a == 1960)
        return Menu(1941);
    if (a == 220 || a == 401)
        return Dialog(a, 0);
    if (a == 300)
        return List(1, 1);
    if (a == 304)
        return b == 20 ? context : List(1, 1);
    // Three neighbouring dialogs map to three neighbouring commands, so 302 becomes menu 2305.
    if (In(a, 301, 303))
        return Menu(2304 + (a - 301));
    if (OneOf(a, {400, 404, 3600, 3800}))
        return List(1, 2);
    if (a == 402)
        return Menu(2405);
    if (a == 403)
        return Menu(2408);
    if (a == 405)
        return Dialog(405, (b == 306 || b == 307) ? b : 0);
    if (a == 406)
        return Menu(2421);
    if (a == 407)
        return Menu(2420);
    if (a == 501)
        return Dialog(501, (In(b, 12, 23) || b == 30 || b == 910) ? b : 0);
    if (a == 504)
        return Menu(2508);
    if (a == 508)
        return Menu(2521);
    if (a == 600)
        return Dialog(600, 1);
    if (a == 601)
        return (b == 11 || b == 930) ? context : Dialog(600, 1);
    if (a == 610)
        return Menu(2511);
    if (a == 620)
        return Menu(2512);
    if (OneOf(a, {630, 660, 1250, 4000}))
        return Menu(a);
    if (OneOf(a, {1300, 1310, 1320}))
        return Menu(1300);
    if (OneOf(a, {1400, 1410, 1420, 1430}))
        return Menu(1400);
    if (OneOf(a, {1500, 1501, 1510}))
        return Menu(1500);
    if (OneOf(a, {1700, 1710, 1720}))
        return Menu(1700);
    if (a == 1800 || a == 1820)
        return Menu(1820);
    if (OneOf(a, {1920, 1931, 1940, 1950}))
        return Dialog(1900, 0);
    if (a == 2200) {
        // Set before the control is looked at, so that contexts returned unchanged are looked up
        // in the second file too.
        file = 1;
        if (OneOf(b, {1, 2, 22, 23}) || In(b, 11, 14) || In(b, 161, 163))
            return context;
        if (In(b, 101, 110))
            return MakeHelpContext(HelpReferenceHelp, 23500, 0, 0);
        return HelpContextSecondDefault;
    }
    if (OneOf(a, {2210, 2220, 2230, 2240, 2250, 2260, 2270})) {
        file = 1;
        return HelpContextSecondDefault;
    }
    if (a == 3700 || a == 3900)
        return List(1, 3);
    if (a == 29000)
        return Menu(53);
    return HelpContextMainDefault;
}

} // namespace

// Replaces the exact context by the one that has a topic and chooses the help file for it. Both
// arguments are changed in place. The incoming file number counts just for a context of unknown
// kind, where it selects which default is used; the other kinds overwrite it.
void MapObjectToHelpContext(uint32_t& context, int16_t& file) {
    switch (HelpContextKind(context)) {
    case HelpReferenceHelp: {
        // The number is unpacked and packed again, which drops everything below bit 13, the flags
        // among it.
        int32_t n = static_cast<int32_t>((context >> 13) & 0x7FFF);
        if (n == 23200 || n == 23300 || n == 23400) {
            context = MakeHelpContext(HelpReferenceHelp, n, 0, 0);
            file = 1;
        } else {
            context = HelpContextMainDefault;
            file = 0;
        }
        return;
    }
    case HelpReferenceMenu:
        context = MapMenuCommand(static_cast<int32_t>((context >> 13) & 0x7FFF), file);
        return;
    case HelpReferenceList:
        file = 0;
        context = MapListLine(context, static_cast<int32_t>((context >> 20) & 0x3FF),
                              static_cast<int32_t>(context & 0xFFFFF));
        return;
    case HelpReferenceDialog:
        context = MapDialogControl(context, static_cast<int32_t>((context >> 15) & 0x7FFF),
                                   static_cast<int32_t>(context & 0x7FFF), file);
        return;
    default:
        context = file == 1 ? HelpContextSecondDefault : HelpContextMainDefault;
        return;
    }
}

// Gives the context in decimal and hexadecimal. The width of 8 includes the 0x prefix, so dialog 1
// control 5 reads 32773,0x008005.
std::string NumericContextText(uint32_t context) {
    char text[40];
    std::snprintf(text, sizeof text, "%lu,%#08lx", static_cast<unsigned long>(context),
                  static_cast<unsigned long>(context));
    return text;
}

// With numeric set, the result is the calculation itself turned back into readable text; otherwise
// the calculation is evaluated and its value formatted. Both need the scope of the library and
// class item the line belongs to, so that its names resolve there.
std::string EvaluateMethodHelpLine(const MethodHelpLine& line, bool numeric) {
    ItemAddress scope;
    scope.SetFromLibraryItem(line.library, line.classItem);
    if (numeric) {
        MemoryBlock text;
        DetokeniseMethodText(scope, ParameterKindCalculation, line.calculation, line.length, text, true);
        return std::string(reinterpret_cast<const char*>(text.Data()), static_cast<size_t>(text.Length()));
    }
    FullValueCell value;
    EvaluateCompiledCalculation(scope, ParameterKindCalculation, line.calculation, line.length, TypeAsStored,
                                SubtypeNotGiven, value, true);
    String255 text;
    value.FormatText(text, false);
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// Each pair of slashes is replaced by a carriage return and line feed. Both are two characters
// long, so stepping on by 2 lands just behind the replacement. Of three slashes in a row the third
// one remains.
std::string HelpTextWithLineBreaks(std::string text) {
    for (size_t at = 0; (at = text.find("//", at)) != std::string::npos; at += 2)
        text.replace(at, 2, "\r\n");
    return text;
}

// Splits a text such as "MS Sans Serif;8" into face and size. The face is cut to 27 characters;
// with no semicolon the whole text is the face and the size is 8. The size is held between 1 and
// 255 to fit its byte, so 300 becomes 255 and a text that is no number becomes 1.
void ParseHelpBarFontText(const std::string& text, std::string& face, uint8_t& size) {
    size_t semicolon = text.find(';');
    face = text.substr(0, std::min<size_t>(semicolon, 27));
    if (semicolon == std::string::npos) {
        size = 8;
        return;
    }
    int value = std::atoi(text.c_str() + semicolon + 1);
    size = static_cast<uint8_t>(std::clamp(value, 1, 255));
}

// Callers must be ready for a null result, as the popup's procedure is.
HelpBar* TheHelpBar() {
    return ProgramState().application.helpBar();
}

// ---- The help bar ----

namespace {

constexpr size_t LongestText = 255;

// Cuts by bytes and adds no mark to show that something is gone.
std::string Cut(std::string text) {
    if (text.size() > LongestText)
        text.resize(LongestText);
    return text;
}

HWND MainWindow() {
    return MainLoopValues().window();
}

// The main window's client rectangle in window coordinates.
RECT ClientInWindow(HWND window) {
    RECT outer{}, client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    // The client origin taken to screen coordinates, less the window's corner, is the client's
    // offset in the frame. With the window at 100,100 and the client origin at 104,142 the
    // rectangle moves by 4,42. A window device context, which PaintStrip draws with, counts from
    // that same corner.
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    OffsetRect(&client, origin.x - outer.left, origin.y - outer.top);
    return client;
}

int ScrollBarWidth() {
    if (GraphicsSettings().threeDLook) {
        NONCLIENTMETRICS metrics;
        if (SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
            return metrics.iScrollWidth;
    }
    // Used without the 3D look, and also when the system gives no metrics.
    return 16;
}

// Turns points into pixels, rounded to the nearest: size 8 at 96 dots per inch is 804 / 72, so 11.
// The negative sign asks for the character height without the internal leading. The caller owns
// the font and has to delete it.
HFONT MakeFont(HDC dc, const std::string& face, uint8_t size, uint8_t pitchAndFamily) {
    int height = -(size * GetDeviceCaps(dc, LOGPIXELSY) + 36) / 72;
    return CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, pitchAndFamily, face.c_str());
}

int FirstPitchOfFace(const LOGFONT* font, const TEXTMETRIC*, DWORD, intptr_t data) {
    *reinterpret_cast<uint8_t*>(data) = font->lfPitchAndFamily;
    // Returning 0 ends the enumeration, so the pitch of the first font found is the one that
    // stays.
    return 0;
}

} // namespace

// The two flags are read once and remembered, because the destructor decides by them which help
// files to close. Setting the font here also gives m_height its first value, before a strip can be
// shown.
HelpBar::HelpBar() {
    ApplicationRecord* application = ProgramState().application.record();
    m_mainHelp = ProgramState().files.helpFileExists(application, HelpFileMain);
    m_secondHelp = ProgramState().files.helpFileExists(application, HelpFileSecond);
    SetDefaultFont();
}

HelpBar::~HelpBar() {
    if (m_mainHelp)
        ProgramState().files.closeHelp(ProgramState().application.record(), HelpFileMain);
    if (m_mainHelp || m_secondHelp)
        ProgramState().files.closeHelp(ProgramState().application.record(), HelpFileSecond);
}

void HelpBar::SetDefaultFont() {
    std::string text = ResourceTextString(TextHelpBarFont);
    if (text.empty())
        text = "MS Sans Serif;8";
    SetFont(text, true);
}

// Chooses the face and size, then measures the font to set the strip's height. The system's status
// font is taken only for a call from the settings, with the 3D look, while no font has been set
// from a text. Once one has, m_fontChosen keeps the status font from replacing it.
void HelpBar::SetFont(const std::string& fontText, bool fromSettings) {
    bool threeD = GraphicsSettings().threeDLook;
    NONCLIENTMETRICS metrics;
    HWND main = MainWindow();
    HDC dc = GetWindowDC(main);
    if (fromSettings && threeD && !m_fontChosen &&
        SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        m_fontName = metrics.lfStatusFont.lfFaceName;
        int height = metrics.lfStatusFont.lfHeight < 0 ? -metrics.lfStatusFont.lfHeight
                                                       : metrics.lfStatusFont.lfHeight;
        // Converts pixels to points at 96 dots per inch, rounded: a height of 12 gives 912 / 96,
        // so 9. MakeFont turns 9 back into 12 pixels at that resolution.
        m_fontSize = static_cast<uint8_t>(std::clamp((height * 72 + 48) / 96, 1, 255));
        m_pitchAndFamily = metrics.lfStatusFont.lfPitchAndFamily;
    } else {
        m_fontChosen = true;
        ParseHelpBarFontText(fontText, m_fontName, m_fontSize);
        // The value that remains when no font of this face is enumerated; otherwise the callback
        // overwrites it.
        m_pitchAndFamily = 34;
        EnumFonts(dc, m_fontName.c_str(), FirstPitchOfFace, reinterpret_cast<intptr_t>(&m_pitchAndFamily));
    }
    HFONT font = MakeFont(dc, m_fontName, m_fontSize, m_pitchAndFamily);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(font));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    // The font has to leave the device context before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(reinterpret_cast<HGDIOBJ>(font));
    ReleaseDC(main, dc);
    if (threeD) {
        // With the 3D look a text height of 13 gives a strip of 19. Without it the padding follows
        // the font: 4 plus twice the leading, or twice the descent for a font that has no leading,
        // so 13 with a leading of 2 gives 21.
        m_height = static_cast<int16_t>(tm.tmHeight + 4 + 2);
    } else {
        int leading = tm.tmInternalLeading + tm.tmExternalLeading;
        m_height = static_cast<int16_t>(tm.tmHeight + 4 + (leading != 0 ? 2 * leading : 2 * tm.tmDescent));
    }
    // Hiding and showing again makes the window recalculate its frame, since the client area was
    // cut by the old height.
    if (m_shown) {
        HideStrip();
        ShowStrip();
    }
}

// Brings m_shown into line with m_enabled and does nothing when they already agree. Docked
// toolbars are placed after the strip has changed, because their room depends on the client area
// that it leaves.
void HelpBar::ApplyVisibility() {
    if (m_enabled && !m_shown) {
        // A strip that comes back starts empty; an old text left here would also make
        // ShowObjectReference take the same text for already shown.
        m_shownKind = 0;
        m_shownText.clear();
        m_referencePoint = NoPoint;
        ShowStrip();
        PlaceDockedToolbars();
    } else if (!m_enabled && m_shown) {
        HideStrip();
        PlaceDockedToolbars();
    }
}

void HelpBar::ShowStrip() {
    HWND main = MainWindow();
    if (!m_enabled || m_shown)
        return;
    // Must be set before SetWindowPos: the frame change sends WM_NCCALCSIZE, and FrameProc ignores
    // messages while m_shown is off, so the client area would keep its full height. Without a main
    // window the flag alone is kept.
    m_shown = true;
    if (main == nullptr)
        return;
    SetWindowPos(main, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    // A wParam of 1 asks for the whole frame to be painted, not just a region.
    SendMessage(main, WM_NCPAINT, 1, 0);
}

void HelpBar::HideStrip() {
    HWND main = MainWindow();
    if (!m_shown)
        return;
    // Cleared before the frame is recalculated, so that FrameProc stands aside and the client area
    // gets the strip's height back.
    m_shown = false;
    if (main == nullptr)
        return;
    SetWindowPos(main, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    // What the strip covered is client area again.
    RECT client = ClientInWindow(main);
    // The rectangle of the last painting is in window coordinates; taking off the client's offset
    // makes it fit InvalidateRect and the child boxes below.
    RECT strip = m_stripRect;
    OffsetRect(&strip, -client.left, -client.top);
    InvalidateRect(main, &strip, true);
    UpdateWindow(main);
    for (HWND child = GetWindow(main, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT box{};
        GetWindowRect(child, &box);
        // Child rectangles come in screen coordinates and are moved to client coordinates, so that
        // they can be compared with the strip. Children that touch it are redrawn with their
        // frames, as invalidating the parent does not cover a child's own frame.
        POINT corner{box.left, box.top};
        ScreenToClient(main, &corner);
        OffsetRect(&box, corner.x - box.left, corner.y - box.top);
        RECT meet{};
        if (IntersectRect(&meet, &box, &strip))
            RedrawWindow(child, nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    }
    SendMessage(main, WM_NCPAINT, 1, 0);
}

// The single way a changed text reaches the screen. Callers must store m_shownText first, since
// the painting reads it from there.
void HelpBar::RepaintForText() {
    if (m_enabled && m_shown) {
        ++m_stripPaints;
        HWND main = MainWindow();
        if (main != nullptr && !IsIconic(main))
            PaintStrip(main);
    } else {
        // The front window's button strip shows the text instead.
        ++m_buttonStripUpdates;
        ToolbarServices().updateFrontWindowButtonStrip();
    }
}

// An open popup mode is ended first, even when no text is shown. The texts are emptied before the
// repaint, which would otherwise draw the old one again. With nothing shown there is no repaint,
// which avoids flicker on repeated calls.
void HelpBar::Clear() {
    if (GraphicsSettings().threeDLook && m_contextHelpMode && m_popupMode) {
        ShowPopup(nullptr);
        m_popupMode = false;
    }
    if (m_shownText.empty())
        return;
    m_referenceText.clear();
    m_shownText.clear();
    RepaintForText();
    m_referencePoint = NoPoint;
}

// Shows a text that has no reference behind it; the reference kind and value keep what they had.
void HelpBar::SetText(const std::string& text) {
    m_referenceText = Cut(text);
    m_shownText = m_referenceText;
    RepaintForText();
}

// Builds a key such as D201/2601, M30 or L1/5, with the flags behind it as in M30/DC, and looks
// the help text up by it. Resource texts return at once, and a method's text is already the help
// itself, so neither is looked up. An empty result tells ShowObjectReference to clear the display.
std::string HelpBar::BuildReferenceText(int16_t kind, int32_t a, int32_t b, uint32_t flags,
                                        const MethodHelpLine* method) {
    std::string reference;
    switch (kind) {
    case HelpReferenceDialog:
        reference = "D" + std::to_string(a) + "/" + std::to_string(b);
        break;
    case HelpReferenceHelp:
        reference = "H" + std::to_string(a);
        break;
    case HelpReferenceMenu:
        reference = "M" + std::to_string(a);
        break;
    case HelpReferenceList:
        reference = "L" + std::to_string(a) + "/" + std::to_string(b);
        break;
    case HelpReferenceMethod:
        if (method != nullptr && m_evaluator != nullptr)
            reference = m_evaluator(*method, m_numericCodes);
        break;
    case HelpReferenceText:
        return Cut(HelpTextWithLineBreaks(ResourceTextString(a)));
    default:
        return std::string();
    }
    if (flags & (HelpFlagD | HelpFlagC)) {
        reference += "/";
        if (flags & HelpFlagD)
            reference += "D";
        if (flags & HelpFlagC)
            reference += "C";
    }
    if (kind == HelpReferenceMethod)
        return Cut(reference);

    std::string help;
    bool found = false;
    if (m_helpData != nullptr) {
        found = m_helpData->FindHelpText(reference, help);
        if (!found && (flags & (HelpFlagD | HelpFlagC))) {
            // The part before the first "/" with the letters of the flags:
            // the match with the most letters wins, D counting twice C.
            std::string stem = reference.substr(0, reference.find('/')) + "/";
            // Weights of 3, 2 and 1 for DC, D and C make the order of preference. With both flags
            // set, M30/DC is tried first; if M30/D is then found with weight 2, M30/C is skipped
            // because its weight is lower.
            int best = 0;
            for (auto [letters, weight] : {std::pair<const char*, int>{"DC", 3}, {"D", 2}, {"C", 1}}) {
                bool wantsD = std::strchr(letters, 'D') != nullptr,
                     wantsC = std::strchr(letters, 'C') != nullptr;
                // A candidate is passed over when it needs a flag the reference does not have, so
                // a reference with just C is never answered by a D text.
                if ((wantsD && !(flags & HelpFlagD)) || (wantsC && !(flags & HelpFlagC)) || weight <= best)
                    continue;
                std::string text;
                if (m_helpData->FindHelpText(stem + letters, text)) {
                    help = text;
                    best = weight;
                    found = true;
                }
            }
        }
    }
    if (!m_numericCodes)
        return Cut(found ? help : std::string());
    // With numeric codes on, the key and the context number stand before the help, as in M30
    // 3489906688,0xd003c000. The line is shown even when no help text was found, and the context
    // is the one before any mapping.
    std::string text = reference + " " + NumericContextText(MakeHelpContext(kind, a, b, flags));
    if (found)
        text += "  " + help;
    return Cut(text);
}

// Decides what a reference does. In context help without popups it opens the help file and leaves
// the shown text alone. Otherwise it builds the text and shows it in a tip, the strip or the
// button strip. Kind 0 in popup mode means there is no object, so the display is cleared.
void HelpBar::ShowObjectReference(int16_t kind, int32_t a, int32_t b, int32_t c, uint32_t flags,
                                  int32_t value, const MethodHelpLine* method) {
    if (m_contextHelpMode) {
        if (!m_popupMode) {
            ShowObjectHelp(kind, a, b, c, flags);
            return;
        }
        if (kind == 0) {
            Clear();
            return;
        }
    }
    std::string text = BuildReferenceText(kind, a, b, flags, method);
    if (text.empty()) {
        Clear();
        return;
    }
    // Stored before the comparison below, so that two objects with the same help text still update
    // the reference, while the repaint or a second tip is spared.
    m_referenceValue = value;
    m_referenceKind = kind;
    m_referenceText = text;
    if (text == m_shownText)
        return;
    m_shownKind = kind;
    m_shownText = text;
    POINT cursor{};
    if (GetCursorPos(&cursor))
        m_referencePoint.Set(static_cast<int16_t>(cursor.x), static_cast<int16_t>(cursor.y));
    if (m_contextHelpMode && m_popupMode)
        ShowPopup(&m_shownText);
    else
        RepaintForText();
}

void HelpBar::ShowObjectHelp(int16_t kind, int32_t a, int32_t b, int32_t, uint32_t flags) {
    // Methods and plain texts have no number in a help file, so kinds outside this range open
    // nothing.
    if (kind < HelpReferenceDialog || kind > HelpReferenceList)
        return;
    uint32_t context = MakeHelpContext(kind, a, b, flags);
    int16_t file = 0;
    MapObjectToHelpContext(context, file);
    // The file the mapping chose: a topic of the second help file is not
    // in the main one.
    RunWinHelp(context, file);
}

// The first and last groups differ in how the context is made. 29053 becomes the menu context of
// its own number, while 29058 to 29061 count up from one context: 29060 gives 0xDE304000 plus 2.
// Other commands do nothing.
void HelpBar::ShowHelpTopic(int32_t menuCommand) {
    if (In(menuCommand, 29051, 29056))
        RunWinHelp(Menu(menuCommand), HelpFileMain);
    else if (menuCommand == 29057)
        RunWinHelp(HelpContextSecondDefault, HelpFileSecond);
    else if (In(menuCommand, 29058, 29061))
        RunWinHelp(Menu(29058) + static_cast<uint32_t>(menuCommand - 29058), HelpFileMain);
}

bool HelpBar::RunWinHelp(uint32_t context, int16_t file) {
    return ProgramState().files.showHelpContext(ProgramState().application.record(), context, file);
}

bool HelpBar::RunWinHelpWithText(int16_t file, UINT command, const char* text) {
    return ProgramState().files.showHelpKey(ProgramState().application.record(), file, command, text);
}

// The next references are answered as context help, by tips when popup is set and by the help file
// when it is not. The mode lasts until ClearPendingFlags.
void HelpBar::SetContextHelpMode(bool popup) {
    m_contextHelpMode = true;
    m_helpCursorPending = true;
    m_popupMode = popup;
    SetCursorShape(CursorCode::Help);
}

// m_popupMode may stay set, because wherever it is tested here m_contextHelpMode has to be on as
// well.
void HelpBar::ClearPendingFlags() {
    m_contextHelpMode = false;
    m_helpCursorPending = false;
}

void HelpBar::ShowPopup(const std::string* text) {
    ShowHelpPopup(text);
}

// ---- The strip in the main window's frame ----

void HelpBar::PaintStrip(HWND main) {
    if (!m_shown || main == nullptr || IsIconic(main))
        return;
    bool threeD = GraphicsSettings().threeDLook;
    RECT client = ClientInWindow(main);
    RECT outer{};
    GetWindowRect(main, &outer);
    // The strip starts where the client area ends, in the room WM_NCCALCSIZE took away. The
    // rectangle is kept because HideStrip needs to know which area to repaint.
    RECT strip{client.left, client.bottom, client.right, client.bottom + m_height};
    m_stripRect = strip;
    HDC dc = GetWindowDC(main);
    if (dc == nullptr)
        return;
    FillRect(dc, &strip, GetSysColorBrush(COLOR_BTNFACE));
    auto line = [dc](HPEN pen, int x1, int y, int x2) {
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen));
        MoveToEx(dc, x1, y, nullptr);
        LineTo(dc, x2, y);
        SelectObject(dc, old);
    };
    if (threeD) {
        line(ScreenValues().threeDPen(1), strip.left + 1, strip.top, strip.right);
        line(ScreenValues().threeDPen(0), strip.left, strip.top + 1, strip.right);
        line(ScreenValues().threeDPen(2), strip.left, strip.top + 4, strip.right);
    } else {
        HPEN black = CreatePen(PS_SOLID, 1, 0);
        line(black, strip.left, strip.top, strip.right);
        DeleteObject(reinterpret_cast<HGDIOBJ>(black));
    }
    if (!m_shownText.empty()) {
        HFONT font = MakeFont(dc, m_fontName, m_fontSize, m_pitchAndFamily);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(font));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        // The left margin grows with the strip: a height of 19 gives 4 pixels. With the 3D look
        // the text starts lower, to stay clear of the lines drawn at the top.
        RECT text{strip.left + m_height / 4, strip.top + (threeD ? 6 : 1), strip.right, strip.bottom};
        DrawText(dc, m_shownText.c_str(), static_cast<int>(m_shownText.size()), &text,
                 DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        SelectObject(dc, old);
        DeleteObject(reinterpret_cast<HGDIOBJ>(font));
    }
    if (threeD) {
        if (HBITMAP grip = LoadBitmap(nullptr, OBM_SIZE_GRIP)) {
            BITMAP info{};
            GetObject(reinterpret_cast<HGDIOBJ>(grip), sizeof info, &info);
            HDC source = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(source, reinterpret_cast<HGDIOBJ>(grip));
            // The first 3 columns and rows of the system's grip bitmap are left out, and the rest
            // is set into the lower right corner, where FrameProc answers that the window can be
            // sized.
            int width = info.bmWidth - 3, height = info.bmHeight - 3;
            BitBlt(dc, strip.right - width, strip.bottom - height, width, height, source, 3, 3, SRCCOPY);
            SelectObject(source, old);
            DeleteDC(source);
            DeleteObject(reinterpret_cast<HGDIOBJ>(grip));
        }
    }
    ReleaseDC(main, dc);
    ++m_buttonStripUpdates;
}

// Returns true when the message is dealt with and answer is filled in; false leaves answer
// untouched and the message to the caller. While the strip is hidden or the window is an icon, no
// message is taken, so the frame behaves as if there were no strip.
bool HelpBar::FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& answer) {
    if (!m_shown || IsIconic(window))
        return false;
    switch (message) {
    case WM_NCCALCSIZE:
        answer = DefWindowProc(window, message, wParam, lParam);
        // The default procedure has just put the client rectangle in place, so the height must
        // come off afterwards. With a wParam other than 0 the lParam points to NCCALCSIZE_PARAMS,
        // whose first rectangle counts; with 0 it points to a plain rectangle.
        if (wParam != 0)
            reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0].bottom -= m_height;
        else if (lParam != 0)
            reinterpret_cast<RECT*>(lParam)->bottom -= m_height;
        return true;
    case WM_NCHITTEST: {
        answer = DefWindowProc(window, message, wParam, lParam);
        // The strip lies in a part of the window the default procedure cannot name, so any answer
        // other than HTNOWHERE stands.
        if (answer != HTNOWHERE)
            return true;
        // The casts keep the sign, since a screen left of or above the primary one has negative
        // coordinates.
        POINT p{static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))),
                static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)))};
        ScreenToClient(window, &p);
        RECT client{};
        GetClientRect(window, &client);
        // With a client area of 800 by 600, a strip of 19 and a scroll bar width of 16, the point
        // 790,610 answers HTBOTTOMRIGHT and sizes the window, while 300,610 answers HTBORDER.
        if (p.x >= client.left && p.x < client.right && p.y >= client.bottom &&
            p.y < client.bottom + m_height)
            answer = p.x >= client.right - ScrollBarWidth() ? HTBOTTOMRIGHT : HTBORDER;
        return true;
    }
    case WM_NCPAINT:
        answer = DefWindowProc(window, message, wParam, lParam);
        PaintStrip(window);
        return true;
    default:
        return false;
    }
}

// ---- The popup tip ----

namespace {

// What the tip keeps while it is up.
struct PopupState {
    // Borrowed from the caller, who must keep it alive while the tip is up. Null means a tip
    // without text, which stays off the screen and closes as soon as it is activated.
    const std::string* text = nullptr;
    HFONT font = nullptr;
    HBITMAP saved = nullptr; // the screen under the tip, with the shadow and the body
    int width = 200, height = 40;
    // Makes sure that the mouse is captured once, at the first painting.
    bool painted = false;
    // Whether the help cursor was pending when the tip opened, so that WM_DESTROY can set it
    // again.
    bool savedPending = false;
};

// Combines the pattern with what is already there by a bitwise AND: white pattern pixels leave the
// picture as it is and black ones darken it, which gives a shadow the screen shows through.
constexpr DWORD PatternAndDestination = 0x00A000C9;
constexpr int ShadowWidth = 6;

void FillWithPattern(HDC dc, int bitmapNumber, const RECT& rect, DWORD rop) {
    HBITMAP pattern = LoadBitmap(ResourceLibrary(), bitmapNumber);
    // A missing pattern bitmap is replaced by plain grey, so the tip still gets drawn.
    HBRUSH brush = pattern != nullptr ? CreatePatternBrush(pattern) : CreateSolidBrush(0x808080);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(brush));
    PatBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, rop);
    SelectObject(dc, old);
    DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
    if (pattern != nullptr)
        DeleteObject(reinterpret_cast<HGDIOBJ>(pattern));
}

void FrameWith(HDC dc, RECT rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FrameRect(dc, &rect, brush);
    DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
}

// Measures the text, places the tip on the screen and saves what lies under
// it, with the shadow and the body drawn into the saved picture.
void PrepareTip(HWND dialog, PopupState& state) {
    HDC screen = GetDC(nullptr);
    HGDIOBJ oldFont = SelectObject(screen, reinterpret_cast<HGDIOBJ>(state.font));
    // The text wraps at 191 pixels; the measuring sets the rectangle's real size and draws
    // nothing.
    RECT measure{0, 0, 191, 0};
    DrawText(screen, state.text->c_str(), static_cast<int>(state.text->size()), &measure,
             DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(screen, oldFont);
    // A text measured at 120 by 26 gives a tip of 141 by 39. Its body takes 135 by 33 and the
    // shadow the remaining 6 pixels at the right and below.
    state.height = (measure.bottom - measure.top) + 13;
    state.width = (measure.right - measure.left) + 21;
    POINT at{0, 0};
    GetCursorPos(&at);
    // The tip begins up and left of the cursor, so the cursor lies on it. On a screen 1024 wide, a
    // cursor at 1000 and a width of 141 would end at 1131, so x moves from 990 to 883. The limit
    // of 0 comes last, so a tip too large for the screen still shows its upper left part.
    int x = at.x - 10, y = at.y - 10;
    int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    if (x + state.width > screenWidth)
        x = screenWidth - state.width;
    if (y + state.height > screenHeight)
        y = screenHeight - state.height;
    x = std::max(x, 0);
    y = std::max(y, 0);
    HDC memory = CreateCompatibleDC(screen);
    state.saved = CreateCompatibleBitmap(screen, state.width, state.height);
    HGDIOBJ oldBitmap = SelectObject(memory, reinterpret_cast<HGDIOBJ>(state.saved));
    // The screen must be copied before the dialog is moved here and shown, or the tip would find
    // itself in the picture.
    BitBlt(memory, 0, 0, state.width, state.height, screen, x, y, SRCCOPY);
    // The shadow starts 6 pixels down at the right and 6 pixels in at the bottom, which makes the
    // body seem to float. The two strips meet at the corner without overlapping.
    FillWithPattern(memory, HelpPopupShadowBitmap,
                    RECT{state.width - ShadowWidth, ShadowWidth, state.width, state.height},
                    PatternAndDestination);
    FillWithPattern(memory, HelpPopupShadowBitmap,
                    RECT{ShadowWidth, state.height - ShadowWidth, state.width - ShadowWidth, state.height},
                    PatternAndDestination);
    RECT body{0, 0, state.width - ShadowWidth, state.height - ShadowWidth};
    FillWithPattern(memory, HelpPopupBodyBitmap, body, PATCOPY);
    FrameWith(memory, body, 0x000000);
    InflateRect(&body, -1, -1);
    FrameWith(memory, body, 0xC0C0C0);
    // A bitmap can be selected into one device context at a time, so it has to be released here
    // for WM_ERASEBKGND to select it later.
    SelectObject(memory, oldBitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    MoveWindow(dialog, x, y, state.width, state.height, false);
}

} // namespace

// Runs the tip from its state, which the dialog keeps in DWLP_USER. Messages that arrive before
// WM_INITDIALOG find null there, so the other cases test for it. Any key, mouse press, system
// command or change of the active application closes the tip.
intptr_t HelpPopupProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<PopupState*>(GetWindowLongPtr(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        state = reinterpret_cast<PopupState*>(lParam);
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        state->font = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
        if (state->text != nullptr) {
            PrepareTip(dialog, *state);
            if (HelpBar* bar = TheHelpBar()) {
                // The pending help cursor is remembered and switched off while the tip is up, so
                // that the arrow set below can stay.
                state->savedPending = bar->IsHelpCursorPending();
                bar->ClearHelpCursorPending();
            }
            SetCursorShape(CursorCode::Arrow);
        } else {
            MoveWindow(dialog, -200, -200, state->width, state->height, false);
        }
        return 1;
    }
    case WM_ERASEBKGND:
        if (state != nullptr && state->saved != nullptr) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            HDC memory = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(memory, reinterpret_cast<HGDIOBJ>(state->saved));
            BitBlt(dc, 0, 0, state->width, state->height, memory, 0, 0, SRCCOPY);
            SelectObject(memory, old);
            DeleteDC(memory);
        }
        // A dialog procedure returns true to say it handled the message; the real result goes into
        // DWLP_MSGRESULT. The 1 says the background is done, so the saved picture is not painted
        // over.
        SetWindowLongPtr(dialog, DWLP_MSGRESULT, 1);
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(dialog, &paint);
        if (state != nullptr && state->text != nullptr && dc != nullptr) {
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(state->font));
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, 0x000000);
            RECT text{8, 2, state->width - ShadowWidth - 8, state->height - ShadowWidth - 8};
            DrawText(dc, state->text->c_str(), static_cast<int>(state->text->size()), &text,
                     DT_WORDBREAK | DT_NOPREFIX);
            SelectObject(dc, old);
        }
        EndPaint(dialog, &paint);
        if (state != nullptr && !state->painted) {
            state->painted = true;
            // With the mouse captured, a press outside the tip also comes to this dialog and
            // closes it.
            SetCapture(dialog);
        }
        return 1;
    }
    case WM_ACTIVATE:
        // The tip without text ends itself here, as the user has no way to see or click it.
        if (state != nullptr && state->text == nullptr && LOWORD(wParam) != WA_INACTIVE)
            EndDialog(dialog, 0);
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_SYSCOMMAND:
    case WM_ACTIVATEAPP:
        EndDialog(dialog, 0);
        return 1;
    case WM_DESTROY:
        if (state != nullptr) {
            // Gives the help cursor back to the bar if it was pending before; a tip without text
            // did not touch it.
            if (state->text != nullptr)
                if (HelpBar* bar = TheHelpBar(); bar != nullptr && state->savedPending)
                    bar->SetPending();
            if (state->font != nullptr)
                DeleteObject(reinterpret_cast<HGDIOBJ>(state->font));
            if (state->saved != nullptr)
                DeleteObject(reinterpret_cast<HGDIOBJ>(state->saved));
            // Set to null so that nothing that still looks at the state uses a deleted handle.
            state->font = nullptr;
            state->saved = nullptr;
        }
        if (GetCapture() == dialog)
            ReleaseCapture();
        return 0;
    default:
        return 0;
    }
}

// Opens the tip and returns once it is closed. When the resource library or the template is
// missing, nothing is shown and the caller is not told.
void ShowHelpPopup(const std::string* text) {
    DialogTemplate layout;
    ModuleRecord* library = ResourceLibrary();
    if (library == nullptr || !LoadDialogTemplate(library, HelpPopupTemplate, layout))
        return;
    // The state can live on the stack because the dialog is modal: the call below does not return
    // while the dialog still uses it.
    PopupState state;
    state.text = text;
    DialogBoxIndirectParam(nullptr, &layout, MainLoopValues().window(), HelpPopupProc,
                           reinterpret_cast<LPARAM>(&state));
}
