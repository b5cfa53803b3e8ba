// The help bar and context help.
//
// The help bar is a one-line strip at the bottom of the main window's
// frame, drawn in its non-client area below the client area, that names the
// object under the mouse (a dialog control, a menu command, a list line, a
// method) with a short help text. Objects describe themselves by a
// reference: a kind and up to three numbers with two flags. The same
// references drive context help: in context-help mode a click on an object
// opens help at the topic mapped from the reference, or shows the short text
// in a popup tip.
//
// Help context number of a reference (32 bits):
//
//   kind  letter  layout
//   1     D       template a in bits 15-29, control b in bits 0-14; top
//                 two bits 00
//   2     H       0xC0000000 + a * 8192 (a in bits 13-27); 0x800 flag D,
//                 0x400 flag C
//   3     M       0xD0000000 + a * 8192; flags as for H
//   4     L       0x40000000 + a * 1048576 (a in bits 20-29) + line b
//                 (bits 0-19)
//   other         the default context M29051 (0xDE2F6000)
//
// A context's kind is its top four bits when the top two are both set
// (0xC, 0xD), else its top two bits (0x0, 0x4).
//
// The short texts come from the help data file: its help file class has the
// reference text as its key (field 1) and the help text as field 2.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/memory/counted_string.h"
#include "platform/gui/gui_types.h"
#include "shell/drawing/geometry.h"

class ApplicationRecord;

// Reference kinds.
constexpr int16_t HelpReferenceDialog = 1; // D: template a, control b
constexpr int16_t HelpReferenceHelp = 2;   // H: help number a
constexpr int16_t HelpReferenceMenu = 3;   // M: menu command a
constexpr int16_t HelpReferenceList = 4;   // L: list a, line b
constexpr int16_t HelpReferenceMethod = 5; // a method's help line
constexpr int16_t HelpReferenceText = 6;   // resource text a
// Reference flags, and the bits they take in H and M contexts.
constexpr uint32_t HelpFlagD = 1, HelpFlagC = 2;
constexpr uint32_t HelpContextFlagD = 0x800, HelpContextFlagC = 0x400;
// The default contexts of the main and the second help file.
constexpr uint32_t HelpContextMainDefault = 0xDE2F6000;   // M29051
constexpr uint32_t HelpContextSecondDefault = 0xDE302000; // M29057

// Resource texts: the help data file, its file class, the help bar's font
// ("face;size").
constexpr int32_t TextHelpDataFile = 24000;
constexpr int32_t TextHelpFileClass = 24001;
constexpr int32_t TextHelpBarFont = 29000;
// The popup tip's dialog template.
constexpr int32_t HelpPopupTemplate = 30010;
// Resource bitmaps of the popup tip: the shadow and the body patterns.
constexpr int32_t HelpPopupShadowBitmap = 34;
constexpr int32_t HelpPopupBodyBitmap = 39;
// The first and last menu commands of the help menu's topics.
constexpr int32_t FirstHelpTopicCommand = 29051, LastHelpTopicCommand = 29061;

// The context number of a reference of kinds 1 to 4; other kinds give the
// default context.
uint32_t MakeHelpContext(int16_t kind, int32_t a, int32_t b, uint32_t flags);
// The reference kind of a context (1 to 4), 0 for none of them.
int16_t HelpContextKind(uint32_t context);
// Rebuilds the context by its kind to the topic that explains it; file
// receives 0 for the main help file, 1 for the second one. A context of no
// known kind becomes the default of the file the caller asked for in file.
void MapObjectToHelpContext(uint32_t& context, int16_t& file);
// "%lu,%#08lx" of the context.
std::string NumericContextText(uint32_t context);

// The help data file's look-up: the help text of a reference text. The
// file is kept by the data management; the help bar holds its look-up.
class HelpDataSource {
public:
    virtual ~HelpDataSource() = default;
    // True and the help text when a record has the key.
    virtual bool FindHelpText(const std::string& key, std::string& text) = 0;
};

class Library;

// A method's help line: the class and method it belongs to and its compiled
// calculation (kept by the caller while the bar evaluates it).
struct MethodHelpLine {
    Library* library = nullptr;
    int32_t classItem = 0;
    int32_t method = 0;
    const uint8_t* calculation = nullptr;
    int32_t length = 0;
};
// Evaluates a method's help line for its class as text; numeric: the
// calculation's own text instead.
using MethodHelpEvaluator = std::string (*)(const MethodHelpLine& line, bool numeric);
// The evaluator of the method language: the calculation's value, or its
// text.
std::string EvaluateMethodHelpLine(const MethodHelpLine& line, bool numeric);

class HelpBar {
public:
    // Never fails: a missing help data file leaves the bar without one.
    HelpBar();
    // Closes the help files it found.
    ~HelpBar();
    HelpBar(const HelpBar&) = delete;
    HelpBar& operator=(const HelpBar&) = delete;

    // Start-up's check; 0.
    int16_t Construct() { return 0; }

    // --- The strip ---
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    bool IsShown() const { return m_shown; }
    int16_t Height() const { return m_height; }
    // Shows or hides the strip as the enabled flag asks.
    void ApplyVisibility();
    void ShowStrip();
    void HideStrip();
    // Empties the text on show.
    void Clear();
    // Sets the text on show (at most 255 characters) and repaints.
    void SetText(const std::string& text);
    const std::string& ShownText() const { return m_shownText; }
    int16_t ShownKind() const { return m_shownKind; }
    int32_t ReferenceValue() const { return m_referenceValue; }
    int16_t ReferenceKind() const { return m_referenceKind; }
    // How often the strip and the front window's button strip were
    // repainted for a text.
    int32_t StripPaints() const { return m_stripPaints; }
    int32_t ButtonStripUpdates() const { return m_buttonStripUpdates; }

    // --- References ---
    // The object under the mouse: its reference, a value handed with it and
    // the help line of a kind-5 reference.
    void ShowObjectReference(int16_t kind, int32_t a, int32_t b, int32_t c, uint32_t flags, int32_t value,
                             const MethodHelpLine* method = nullptr);
    // The text of a reference as the bar shows it.
    std::string BuildReferenceText(int16_t kind, int32_t a, int32_t b, uint32_t flags,
                                   const MethodHelpLine* method);
    // Context help for the object (kinds 1 to 4).
    void ShowObjectHelp(int16_t kind, int32_t a, int32_t b, int32_t c, uint32_t flags);
    void ShowHelpTopic(int32_t menuCommand);
    bool RunWinHelp(uint32_t context, int16_t file);
    bool RunWinHelpWithText(int16_t file, platform::UINT command, const char* text);

    // --- Context-help mode ---
    void SetContextHelpMode(bool popup);
    bool IsContextHelpMode() const { return m_contextHelpMode; }
    bool IsPopupMode() const { return m_popupMode; }
    bool IsHelpCursorPending() const { return m_helpCursorPending; }
    void ClearHelpCursorPending() { m_helpCursorPending = false; }
    // The clicks of context-help mode end it.
    void ClearPendingFlags();
    // A click in context-help mode is on its way.
    void SetPending() { m_helpCursorPending = true; }
    bool IsPending() const { return m_helpCursorPending; }

    // --- Help files ---
    bool HasMainHelp() const { return m_mainHelp; }
    bool HasSecondHelp() const { return m_secondHelp; }
    const std::string& GetHelpFile() const { return m_helpFile; }
    void SetHelpFile(const std::string& name) { m_helpFile = name; }
    // The help data file's look-up (null: none).
    void SetHelpDataSource(std::unique_ptr<HelpDataSource> source) { m_helpData = std::move(source); }
    bool HasHelpData() const { return m_helpData != nullptr; }
    void SetMethodHelpEvaluator(MethodHelpEvaluator evaluator) { m_evaluator = evaluator; }
    // The numeric-codes option: texts show the reference and its context.
    void SetNumericCodes(bool on) { m_numericCodes = on; }
    bool NumericCodes() const { return m_numericCodes; }

    // --- Font ---
    void SetDefaultFont();
    // A "face;size" text (size 8 without ";"); fromSettings: in the 3-D look
    // the status font is taken unless a font was chosen before.
    void SetFont(const std::string& fontText, bool fromSettings);
    const std::string& FontName() const { return m_fontName; }
    uint8_t FontSize() const { return m_fontSize; }
    uint8_t PitchAndFamily() const { return m_pitchAndFamily; }

    // --- The main window's frame ---
    // The strip's rectangle in window coordinates, as last painted.
    platform::RECT StripRect() const { return m_stripRect; }
    void PaintStrip(platform::HWND mainWindow);

    // The strip's frame handling; true when the message was answered.
    bool FrameProc(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                   platform::LPARAM lParam, platform::LRESULT& answer);

private:
    void RepaintForText();
    void ShowPopup(const std::string* text);

    bool m_enabled = false;
    int32_t m_referenceValue = 0;
    int16_t m_referenceKind = 0;
    int16_t m_shownKind = 0;
    std::string m_referenceText;
    std::string m_shownText;
    Point m_referencePoint = NoPoint;
    std::string m_fontName = "MS Sans Serif";
    uint8_t m_fontSize = 8;
    uint8_t m_pitchAndFamily = 34;
    bool m_fontChosen = false;
    int16_t m_height = 20;
    std::unique_ptr<HelpDataSource> m_helpData;
    MethodHelpEvaluator m_evaluator = EvaluateMethodHelpLine;
    bool m_mainHelp = false;
    bool m_secondHelp = false;
    bool m_contextHelpMode = false;
    bool m_helpCursorPending = false;
    bool m_popupMode = false;
    bool m_shown = false;
    bool m_numericCodes = false;
    std::string m_helpFile;
    platform::RECT m_stripRect{0, 0, 0, 0};
    int32_t m_stripPaints = 0;
    int32_t m_buttonStripUpdates = 0;
};

// The application record's help bar; null before start-up made it.
HelpBar* TheHelpBar();

// Every "//" of a help text becomes a line break.
std::string HelpTextWithLineBreaks(std::string text);

// Parses "face;size" (size 8 without ";"; the face at most 27 characters).
void ParseHelpBarFontText(const std::string& text, std::string& face, uint8_t& size);

// The popup tip with a text (null: the empty tip that ends at once), at the
// mouse point; its dialog procedure.
void ShowHelpPopup(const std::string* text);
intptr_t HelpPopupProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                       platform::LPARAM lParam);
