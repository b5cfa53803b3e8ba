/*
 * Brings up and takes down what the program needs from the platform: message queue, main window,
 * clipboard formats, character sets, drawing objects and component host. StartPlatform runs the
 * steps in a fixed order and stops at the first fatal failure; ReleasePlatformObjects gives back
 * the shared drawing objects, the components and the resource library. Measures and settings are
 * kept in file-level variables that the getters hand out, and CreateStartupGraphics renews the
 * measured ones when system colours or settings change. HandlePlatformEvent serves help keys, menu
 * selections and idle time, using the menu selection remembered from an earlier event.
 */
#include "shell/app/platform_startup.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/text/bit_set.h"
#include "core/text/cursor_shape.h"
#include "core/text/key_code.h"
#include "core/text/number_text.h"
#include "core/text/resource_text.h"
#include "externals/host/component_kinds.h"
#include "externals/host/external_manager.h"
#include "externals/host/host_callback.h"
#include "fields/button_drawing.h"
#include "library/manage/open_data_files.h"
#include "method/text/command_group_list.h"
#include "notation/core/notation_state.h"
#include "platform/clipboard/clipboard.h"
#include "platform/display/display.h"
#include "platform/draw/device_context.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/images.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/focus.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/menus.h"
#include "platform/gui/message_box.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/painting.h"
#include "platform/gui/system_version.h"
#include "platform/gui/window_class.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "platform/modules/modules.h"
#include "platform/settings/profile.h"
#include "shell/app/application_record.h"
#include "shell/app/command_line.h"
#include "shell/app/default_fonts.h"
#include "shell/app/main_loop.h"
#include "shell/app/main_window.h"
#include "shell/app/program_message_box.h"
#include "shell/app/settings_store.h"
#include "shell/app/standard_menus.h"
#include "shell/app/startup_services.h"
#include "shell/dialogs/program_file_dialogs.h"
#include "shell/dialogs/template_dialog.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_layers.h"
#include "shell/native_windows/window_message_action.h"
#include "windows/window_menu_bar.h"

using namespace platform;

const char* const EmbeddingRefusedText =
    "This display cannot place the program inside another window (/X); it starts in a window of its own.";

namespace {

constexpr int32_t DefaultMessageQueueSize = 96;
constexpr int32_t LargestMessageQueueSize = 120;
constexpr int32_t SmallestMessageQueueSize = 8;

ProgramClipboardFormats clipboardFormats;
uint32_t fileNameAcceptedMessage = 0;
BitSet wordSeparators;
BitSet identifierCharacters;

// Without a setting the queue is asked for 96 places. A setting is cut to 120 and then lowered one
// by one until SetMessageQueue accepts it, so 200 is tried as 120, 119 and so on, down to 8. A
// setting of 8 or less, or a text without a number, which atoi turns into 0, leaves the queue as
// it is.
void SizeMessageQueue() {
    std::string value;
    CountedText<64> name;
    LoadResourceText(TextMessageQueueSize, name);
    if (!ReadSettingText(GeneralSection, name.CText(), value)) {
        SetMessageQueue(DefaultMessageQueueSize);
        return;
    }
    int32_t size = std::atoi(value.c_str());
    if (size <= SmallestMessageQueueSize)
        return;
    size = std::min(size, LargestMessageQueueSize);
    while (size >= SmallestMessageQueueSize && !SetMessageQueue(size))
        --size;
}

} // namespace

void BuildCharacterSets() {
    wordSeparators.InitCharacterSet();
    for (const char* c = ".,;:!?)]}([{+-*/|&><="; *c != '\0'; ++c)
        wordSeparators.Add(static_cast<uint8_t>(*c));
    for (int extra : {0xAB, 0xBB, 0x84, 0x85})
        wordSeparators.Add(extra);
    static const int16_t identifiers[] = {47, -57, 64, -90, 95, 96, -122, 127, -255, BitSet::ListEnd};
    identifierCharacters.InitFromList(identifiers);
}

namespace {

// The pixel size of 4 by 8 dialog units, filled by MeasuringDialog and read by
// CreateStartupGraphics right after the dialog ends.
DialogCharacterSize characterSize;
NationalCharacters nationalCharacters;
StartupValues startupValues;
ScreenMeasures screenMeasures;
// -1 means that no height was stored yet. The first MeasureScreen fills it; after that only
// WM_WININICHANGE replaces it.
int16_t storedMenuBarHeight = -1;

constexpr COLORREF MiddleGrey = 0x808080;

void MeasureScreen() {
    HDC screen = GetDC(nullptr);
    if (screen != nullptr) {
        bool palette = (GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) != 0;
        screenMeasures.paletteDevice =
            (palette ? GetDeviceCaps(screen, SIZEPALETTE) : GetDeviceCaps(screen, NUMCOLORS)) != 0;
        screenMeasures.resolutionX = static_cast<int16_t>(GetDeviceCaps(screen, LOGPIXELSX));
        screenMeasures.resolutionY = static_cast<int16_t>(GetDeviceCaps(screen, LOGPIXELSY));
        screenMeasures.halfResolutionX = static_cast<int16_t>(screenMeasures.resolutionX / 2);
        screenMeasures.halfResolutionY = static_cast<int16_t>(screenMeasures.resolutionY / 2);
        ReleaseDC(nullptr, screen);
    }
    // The kind of settings store decides the look here. With the registry store the menu bar
    // counts 4 pixels more and the frames include the edge; without it the small caption is two
    // thirds of the normal one, so 18 gives 12.
    bool look3d = IsRegistryStore();
    auto metric = [](int index) { return static_cast<int16_t>(GetSystemMetrics(index)); };
    screenMeasures.captionHeight = metric(SM_CYCAPTION);
    screenMeasures.menuBarHeight = static_cast<int16_t>(metric(SM_CYMENU) + (look3d ? 4 : 0));
    screenMeasures.frameWidth = static_cast<int16_t>(metric(SM_CXFRAME) + (look3d ? metric(SM_CXEDGE) : 0));
    screenMeasures.frameHeight = static_cast<int16_t>(metric(SM_CYFRAME) + (look3d ? metric(SM_CYEDGE) : 0));
    screenMeasures.smallCaptionHeight =
        look3d ? metric(SM_CYSMCAPTION) : static_cast<int16_t>(screenMeasures.captionHeight * 2 / 3);
    // One value serves both directions: the mean of the horizontal bar's height and the vertical
    // bar's width, rounded down, so 17 and 16 give 16.
    screenMeasures.scrollBarSize = static_cast<int16_t>((metric(SM_CYHSCROLL) + metric(SM_CXVSCROLL)) / 2);
    if (storedMenuBarHeight == -1)
        storedMenuBarHeight = screenMeasures.menuBarHeight;

    // The order is part of the contract of screenMeasures.colours, since readers use fixed
    // indexes. The code below relies on 1 being the button face and 6 the grey text.
    static const int colourIndexes[8] = {COLOR_BTNHIGHLIGHT, COLOR_BTNFACE,    COLOR_BTNSHADOW,
                                         COLOR_BTNTEXT,      COLOR_WINDOW,     COLOR_WINDOWTEXT,
                                         COLOR_GRAYTEXT,     COLOR_WINDOWFRAME};
    for (int i = 0; i < 8; ++i)
        screenMeasures.colours[i] = GetSysColor(colourIndexes[i]);
    // GetSysColor gives 0 for grey text when the display has no solid grey, and grey text in the
    // colour of the button face could not be seen. Both cases fall back on middle grey.
    COLORREF& grey = screenMeasures.colours[6];
    if (grey == 0 || grey == screenMeasures.colours[1])
        grey = MiddleGrey;
}

// Ends as soon as it has measured 4 by 8 dialog units.
class MeasuringDialog : public TemplateDialog {
public:
    // MapDialogRect converts units by the font of an existing dialog, so a real one is opened for
    // the measurement and ended from its own WM_INITDIALOG. The result outlives the dialog in
    // characterSize.
    intptr_t HandleDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override {
        TemplateDialog::HandleDialogMessage(dialog, message, wParam, lParam);
        if (message != WM_INITDIALOG)
            return 0;
        RECT units{0, 0, 4, 8};
        MapDialogRect(dialog, &units);
        // The second byte of GetVersion is the minor version: 3.51 gives 51, which is above 50, so
        // the width grows by one pixel. The registry store has the same effect.
        uint32_t minorVersion = (GetVersion() >> 8) & 0xFF;
        int16_t width = static_cast<int16_t>(units.right + (IsRegistryStore() || minorVersion > 50 ? 1 : 0));
        int16_t height = static_cast<int16_t>(units.bottom);
        // The last two fields hold sixteen times the size, which keeps precision in later scaling:
        // a width of 7 is stored with 112.
        characterSize = {width, height, static_cast<int16_t>(width * 16), static_cast<int16_t>(height * 16)};
        EndDialog(dialog, 0);
        return 1;
    }
};

// The drawing objects and components the platform layer makes at start-up
// and releases at its stop.
struct PlatformObjects {
    // Highlight, light, shadow and dark shadow lines of 3-D drawing.
    HPEN pens[4] = {};
    COLORREF windowColour = 0, windowTextColour = 0;
    HBITMAP standardBitmap = nullptr;
    HPALETTE palette = nullptr;
    std::vector<COLORREF> colourTable;
    std::unique_ptr<ExternalManager> externals;
    // The menu selection the help key may ask help for (events 51, 52).
    std::unique_ptr<WindowMessageAction> pendingMenuSelection;
};

PlatformObjects& Objects() {
    static PlatformObjects objects;
    return objects;
}

// Each handle is set to null after its deletion, so the function can run before every remaking of
// the pens and once more at the stop without deleting a pen twice.
void DeletePens() {
    for (HPEN& pen : Objects().pens) {
        if (pen != nullptr)
            DeleteObject(pen);
        pen = nullptr;
    }
}

void ReadWindowColours() {
    Objects().windowColour = GetSysColor(COLOR_WINDOW);
    Objects().windowTextColour = GetSysColor(COLOR_WINDOWTEXT);
}

// The resource library's standard bitmap: 3000 in the 3-D look, 26567 in
// the old one; none when the library has no such bitmap. The strip is the
// one of the look the check marks are drawn in (the cells of the two are
// laid out differently).
void RemakeStandardBitmap(PlatformLayer& layer) {
    // The new strip is loaded before the old one is deleted. Without a resource library or a
    // matching bitmap the old one still goes and null takes its place, so a handle from
    // StandardBitmap must not be kept across this call.
    HBITMAP made = nullptr;
    if (layer.m_resourceLibrary != nullptr)
        made = LoadCheckMarkStrip(layer.m_resourceLibrary, GraphicsSettings().threeDLook);
    if (Objects().standardBitmap != nullptr)
        DeleteObject(Objects().standardBitmap);
    Objects().standardBitmap = made;
}

// The component host: the externals folder is scanned, and the method
// editor's command groups are built with the external commands it found
// (numbered from 2001 in key space 1) and room for the routines, which the
// event handlers' libraries register.
void StartComponentHost() {
    Objects().externals = std::make_unique<ExternalManager>();
    ExternalManager& externals = *Objects().externals;
    externals.ScanExternalFolder();
    // The scan has to come first, because both counts come from what it found. The callback refers
    // to the manager owned by Objects(), not to a local, and so stays usable after this function
    // returns, until ReleasePlatformObjects destroys the manager.
    CommandGroupList::Load(externals.CountEntriesOfKind(KindTag7CMD),
                           externals.CountEntriesOfKind(KindTagRoutine), [&externals](int32_t number) {
                               externals.NumberNextEntry(KindTag7CMD, KeySpaceCommands,
                                                         static_cast<int16_t>(number));
                           });
}

// The data file dialogs reach the data files, and the data files' start-up
// open falls back on the dialog when the default data file did not open.
void InstallDataFileDialogs() {
    FileDialogServicesTable().openDataFile = OpenDataFileCommand;
    // The dialog's result code is the whole answer; the opened file is not handed on through this
    // hook, and the application record is not used.
    DataFileState().services.openDataFileDialog = [](ApplicationRecord*) -> int16_t {
        OpenDataFile* opened = nullptr;
        return OpenFileWithDialog(opened, true, nullptr);
    };
}

} // namespace

const DialogCharacterSize& MeasuredCharacterSize() {
    return characterSize;
}

const NationalCharacters& GetNationalCharacters() {
    return nationalCharacters;
}

// Fills a fresh set and puts it in place only when it is complete. Characters missing from the
// resource text leave their slots at the initial values: a text of three characters sets the first
// three slots and leaves separator4 alone. Everything from the fifth character on goes into rest.
void LoadNationalCharacters() {
    NationalCharacters loaded;
    std::string numbers = ResourceTextString(TextNationalCharacters);
    uint8_t* slots[4] = {&loaded.decimalSeparator, &loaded.thousandsSeparator, &loaded.separator3,
                         &loaded.separator4};
    for (size_t i = 0; i < 4 && i < numbers.size(); ++i)
        *slots[i] = static_cast<uint8_t>(numbers[i]);
    if (numbers.size() > 4)
        loaded.rest = numbers.substr(4);
    std::string reports = ResourceTextString(TextReportSeparators);
    if (!reports.empty())
        loaded.exportDecimalPoint = static_cast<uint8_t>(reports[0]);
    if (reports.size() > 1)
        loaded.exportFieldDelimiter = static_cast<uint8_t>(reports[1]);
    nationalCharacters = loaded;
    // The number conversion is told its two separators separately, so changing nationalCharacters
    // without this call would leave numbers in the former notation.
    SetNumberSeparators(loaded.decimalSeparator, loaded.thousandsSeparator);
}

const StartupValues& GetStartupValues() {
    return startupValues;
}

// Answers true only when it has written an entry now. An empty extension or an entry that already
// has a value gives false, so an association the user made earlier is not overwritten.
bool RegisterLibraryExtension() {
    std::string extension = ResourceTextString(TextLibraryExtension);
    // The key in the profile section goes without the dot, so ".abc" is looked up as "abc". The
    // command below uses the resource text as it stands, after the caret that represents the
    // file's name.
    if (!extension.empty() && extension[0] == '.')
        extension.erase(0, 1);
    if (extension.empty())
        return false;
    char value[256] = {};
    if (GetProfileString(ExtensionsSection, extension.c_str(), "", value, sizeof value) != 0)
        return false;
    std::string opener =
        ResourceTextString(TextExtensionProgram) + " ^" + ResourceTextString(TextLibraryExtension);
    return WriteProfileString(ExtensionsSection, extension.c_str(), opener.c_str());
}

// editMenuOption and lineFeedsAfterReturns hold the opposite of their settings: a setting that
// reads true makes them false. The printer pen width is not touched here, because StartPlatform
// reads it earlier.
void ReadStartupValues() {
    startupValues.fontCacheSize = ReadFontCacheSize();
    RegisterLibraryExtension();
    startupValues.ddeServing = ReadGeneralSettings(TextDdeServing);
    startupValues.editMenuOption = !ReadGeneralSettings(TextEditMenuOption);
    startupValues.refuseSessionEnd = ReadGeneralSettings(TextRefuseSessionEnd);
    startupValues.printJobPlain = ReadGeneralSettings(TextPrintJobOption);
    startupValues.runTimeOption = ReadGeneralSettings(TextRunTimeOption);
    startupValues.lineFeedsAfterReturns = !ReadGeneralSettings(TextLineFeedOption);
}

const ScreenMeasures& GetScreenMeasures() {
    return screenMeasures;
}
void SetPaletteDeviceFlag(bool paletteDevice) {
    screenMeasures.paletteDevice = paletteDevice;
}
// The given measures last until CreateStartupGraphics measures the screen again. The stored menu
// bar height is kept apart and does not follow them.
void SetScreenMeasures(const ScreenMeasures& measures) {
    screenMeasures = measures;
}
void SetMeasuredCharacterSize(const DialogCharacterSize& size) {
    characterSize = size;
}
// This can differ from menuBarHeight in the screen measures: a colour change measures the bar
// again but leaves the stored height as it was.
int16_t StoredMenuBarHeight() {
    return storedMenuBarHeight;
}

// Message 0 means start-up. The character size is measured then and after WM_WININICHANGE, since a
// mere colour change cannot alter it; the screen measures and the bitmap are renewed on every
// call.
void CreateStartupGraphics(PlatformLayer& layer, uint32_t message) {
    if (message == 0 || message == WM_WININICHANGE) {
        MeasuringDialog measuring;
        RunTemplateDialog(nullptr, layer.m_resourceLibrary, MeasuringDialogTemplate, 0, measuring);
        // This has to follow the dialog, which sets width16. With a character width of 8, width16
        // is 128 and the layout width becomes 128 * 344 / 64 = 688.
        SetWindowLayoutWidth(characterSize.width16 * 344 / 64);
    }
    MeasureScreen();
    RemakeStandardBitmap(layer);
    // A pen keeps the colour it was created with, so all four are made anew from the current
    // system colours. Without the registry store the fixed pens of StartControlLibraries stay in
    // use.
    if (IsRegistryStore()) {
        DeletePens();
        static const int penColours[4] = {COLOR_BTNHIGHLIGHT, COLOR_3DLIGHT, COLOR_BTNSHADOW,
                                          COLOR_3DDKSHADOW};
        for (int i = 0; i < 4; ++i)
            Objects().pens[i] = CreatePen(PS_SOLID, 1, GetSysColor(penColours[i]));
        ReadWindowColours();
    }
    ApplyThreeDLookFonts();
    InitMenuBarFonts();
    if (message == WM_SYSCOLORCHANGE)
        ApplyButtonFaceToWindows();
    // The menu bars of the windows follow a new menu bar height once the
    // window objects have menu bar parts; so far the new height is only kept.
    if (message == WM_WININICHANGE)
        storedMenuBarHeight = screenMeasures.menuBarHeight;
}

// Walks the normal and the floating layer and sets only the back colour of each window's port; no
// repainting is asked for here. Closed windows, windows without content, documents, dialogs and
// the excluded templates keep their colour.
void ApplyButtonFaceToWindows() {
    ColourValue face = GraphicsSettings().threeDLook ? SystemButtonFaceColour : GetSysColor(COLOR_BTNFACE);
    for (NativeWindow* first : {Layers().normalFirst, Layers().floatingFirst})
        for (NativeWindow* w = first; w != nullptr; w = w->m_next) {
            if (w->m_closed || w->m_content == nullptr || w->m_windowKind == DocumentWindowKind ||
                w->m_windowKind == DialogWindowKind)
                continue;
            int32_t templateNumber = w->m_template;
            if (templateNumber == OwnBackgroundTemplate1 || templateNumber == OwnBackgroundTemplate2 ||
                templateNumber == ValidatedOnlyWindowKind)
                continue;
            w->m_content->m_port.m_backColour = face;
        }
}

// Null for an index outside 0 to 3, and for 3 in the old look, which has only three pens. The
// handle stays owned here and ends when the pens are next remade, so callers must neither delete
// nor keep it.
HPEN ThreeDPen(int index) {
    return index >= 0 && index < 4 ? Objects().pens[index] : nullptr;
}

COLORREF WindowColour() {
    return Objects().windowColour;
}

HBITMAP StandardBitmap() {
    return Objects().standardBitmap;
}

// Null until StartControlLibraries has run and again after StopControlLibraries.
HPALETTE StandardPalette() {
    return Objects().palette;
}

// Null before StartComponentHost and after the release, so callers have to check it.
const ExternalManager* TheExternalManager() {
    return Objects().externals.get();
}

void StartControlLibraries() {
    // The old look's three-dimensional controls library does not exist
    // here; the program runs as it does when that library is missing.
    CreateUiComponentRegistry();
    PlatformObjects& objects = Objects();
    // With the registry store no pens are made yet; CreateStartupGraphics makes them from the
    // system colours later in the start.
    if (!IsRegistryStore()) {
        DeletePens();
        static const COLORREF oldLookPens[3] = {0xFFFFFF, 0xC0C0C0, 0x5F5F5F};
        for (int i = 0; i < 3; ++i)
            objects.pens[i] = CreatePen(PS_SOLID, 1, oldLookPens[i]);
    }
    objects.colourTable.assign(StandardPaletteSize, 0);
    FillLibraryColourMap(objects.colourTable.data(), StandardPaletteSize);
    ReadWindowColours();
    // LOGPALETTE already contains one entry, so only StandardPaletteSize - 1 more are added; a
    // palette of 256 entries needs room for 255 behind the structure.
    std::vector<uint8_t> memory(sizeof(LOGPALETTE) + (StandardPaletteSize - 1) * sizeof(PALETTEENTRY));
    auto* palette = reinterpret_cast<LOGPALETTE*>(memory.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = StandardPaletteSize;
    for (int i = 0; i < StandardPaletteSize; ++i) {
        COLORREF colour = objects.colourTable[static_cast<size_t>(i)];
        // A COLORREF keeps red in its lowest byte: 0x102030 becomes red 0x30, green 0x20 and blue
        // 0x10.
        palette->palPalEntry[i] =
            PALETTEENTRY{static_cast<BYTE>(colour & 0xFF), static_cast<BYTE>((colour >> 8) & 0xFF),
                         static_cast<BYTE>((colour >> 16) & 0xFF), 0};
    }
    // CreatePalette takes its own copy of the entries, so the buffer may go when the function
    // returns.
    objects.palette = CreatePalette(palette);
}

// The palette and pen handles become null as they are deleted, so the getters answer null
// afterwards and a second stop deletes nothing twice.
void StopControlLibraries() {
    PlatformObjects& objects = Objects();
    objects.colourTable.clear();
    if (objects.palette != nullptr)
        DeleteObject(objects.palette);
    objects.palette = nullptr;
    DeletePens();
    DeleteUiComponentRegistry();
}

const ProgramClipboardFormats& ClipboardFormats() {
    return clipboardFormats;
}
uint32_t FileNameAcceptedMessage() {
    return fileNameAcceptedMessage;
}
const BitSet& WordSeparators() {
    return wordSeparators;
}
const BitSet& IdentifierCharacters() {
    return identifierCharacters;
}

// True only when the command line names a folder and the change to it succeeded. StartPlatform
// does not look at the answer: with a folder that cannot be entered the program starts where it
// is.
bool ChangeToStartFolder(const StartArguments& arguments) {
    std::string folder = StartFolderOption(arguments.commandLine);
    return !folder.empty() && chdir(folder.c_str()) == 0;
}

// Answers 0 once the main window is shown, ErrorFailed without an instance, and ErrorWindowSetup
// when the window classes or the main window cannot be made. After an error none of the later
// steps has run, so the getters of this unit may still give initial values or null.
int16_t StartPlatform(PlatformLayer& layer, const StartArguments& arguments) {
    ChangeToStartFolder(arguments);
    layer.m_instance = arguments.instance;
    layer.m_keyboardEcho = false;
    if (arguments.instance == nullptr)
        return ErrorFailed;

    // The store was chosen by the program entry, before the look for a
    // running instance. Desktop file associations are never written.
    layer.m_iniFilePath = SettingsIniPath();
    // This comes before any window is made, because SetMessageQueue discards the messages waiting
    // in the queue it replaces.
    SizeMessageQueue();
    startupValues.printerPenWidth =
        ReadGeneralInteger(ResourceTextString(TextPrinterPenWidth).c_str(), DefaultPrinterPenWidth);

    // With a previous instance the registration is skipped, as its classes are taken to be in
    // place.
    if (arguments.previousInstance == nullptr && !RegisterWindowClasses(arguments.instance))
        return ErrorWindowSetup;
    layer.m_mainMenu = CreateMenu();
    if (IsRegistryStore())
        AppendMenu(layer.m_mainMenu, MF_STRING, PlaceholderMenuCommand, " ");

    // A host window cannot be adopted by this display: say so and stand free.
    EmbedOptions embed = ParseEmbedOptions(arguments.commandLine);
    // The main window does not exist yet, so the box has no owner. The start goes on after it, and
    // m_embedded is false with or without the option.
    if (embed.hostWindow != 0)
        ShowPlatformMessageBox(nullptr, EmbeddingRefusedText, "ZERVA 7", MB_OK | MB_ICONEXCLAMATION);
    layer.m_embedded = false;

    uint32_t style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    uint32_t exStyle = IsRegistryStore() ? WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE : 0;
    // The class name serves as the title until the product name is loaded further down. The menu
    // is attached to the window here and is destroyed together with it.
    layer.m_mainWindow =
        CreateWindowEx(exStyle, MainWindowClassName, MainWindowClassName, style, CW_USEDEFAULT, CW_USEDEFAULT,
                       CW_USEDEFAULT, CW_USEDEFAULT, nullptr, layer.m_mainMenu, arguments.instance, nullptr);
    if (layer.m_mainWindow == nullptr)
        return ErrorWindowSetup;
    SetApplicationInactive(false);

    // The system gives the same number to every program that registers the same name. The names
    // therefore belong to the data exchange, and changing one would cut off pasting from programs
    // that use the old name.
    clipboardFormats.richText = RegisterClipboardFormat("CF_J2RichText");
    clipboardFormats.sequence = RegisterClipboardFormat("CF_J2Sequence");
    clipboardFormats.field = RegisterClipboardFormat("CF_J2Field");
    clipboardFormats.link = RegisterClipboardFormat("Link");
    BuildCharacterSets();
    LoadNationalCharacters();
    StartNotation();

    layer.m_hostCallback = HostCallback;
    DetectSwappedMouseButtons();
    StartControlLibraries();
    SetUpPrinterDevice();
    CreateExternalStartupObjects();

    CountedText<255> title;
    LoadResourceText(TextProductName, title);
    SetWindowText(layer.m_mainWindow, title.CText());
    StartComponentHost();
    InstallDataFileDialogs();
    InitShortcutTable();
    layer.m_commandLine = arguments.commandLine;
    ReadStartupValues();
    // The common file dialogs send the message registered under this name when the user accepts a
    // file name; its number is known only at run time.
    fileNameAcceptedMessage = RegisterWindowMessage("commdlg_FileNameOK");

    int showCommand = arguments.showCommand;
    // Only an ordinary start restores the saved position; a request to start minimised or
    // maximised goes to ShowWindow as it came.
    if (showCommand == SW_SHOWNORMAL || showCommand == SW_SHOW)
        RestoreMainWindowPosition(layer.m_mainWindow, showCommand);
    // The fonts, pens and measures have to be ready before the window is shown, since UpdateWindow
    // below makes it paint at once.
    CreateStartupGraphics(layer, 0);
    ShowWindow(layer.m_mainWindow, showCommand);
    UpdateWindow(layer.m_mainWindow);
    return 0;
}

void ReleasePlatformObjects(PlatformLayer& layer) {
    DestroyToolbarHost();
    ReleaseMenuGlobals();
    ReleasePrinterDevice();
    StopControlLibraries();
    ReleaseExternalStartupObjects();
    PlatformObjects& objects = Objects();
    // Shutdown runs while Objects() still owns the manager, so TheExternalManager keeps answering
    // it during the shutdown; only then is it destroyed.
    if (objects.externals != nullptr)
        objects.externals->Shutdown();
    objects.externals.reset();
    CommandGroupList::Release();
    if (objects.standardBitmap != nullptr)
        DeleteObject(objects.standardBitmap);
    objects.standardBitmap = nullptr;
    if (layer.m_resourceLibrary != nullptr) {
        // The shared pointer is cleared before the module is freed, so that no later text is
        // looked up in an unloaded library. If another library has been set meanwhile, it stays in
        // use.
        if (ResourceLibrary() == layer.m_resourceLibrary)
            SetResourceLibrary(nullptr);
        FreeLibrary(layer.m_resourceLibrary);
        layer.m_resourceLibrary = nullptr;
    }
    layer.m_commandLine.clear();
    layer.m_iniFilePath.clear();
    objects.pendingMenuSelection.reset();
}

namespace {

// Idle: the frame cursors of the main window are set as the mouse stands.
void HandleIdleHover(PlatformLayer& layer) {
    POINT cursor{};
    if (!GetCursorPos(&cursor))
        return;
    HWND under = WindowFromPoint(cursor);
    bool active = !IsApplicationInactive();
    if (under != nullptr && under == layer.m_mainWindow) {
        SetCursorShape(0);
        if (active) {
            // The window itself is asked what lies under the mouse, and the answer goes back to it
            // as WM_SETCURSOR with the hit code in the low word and WM_MOUSEMOVE in the high word,
            // as after a real movement. The sizing arrows thus appear although the mouse stands
            // still.
            LRESULT hit = SendMessage(under, WM_NCHITTEST, 0, MAKELPARAM(cursor.x, cursor.y));
            SendMessage(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
                        MAKELPARAM(static_cast<int32_t>(hit), WM_MOUSEMOVE));
        }
        return;
    }
    // Away from the main window only a wait or busy cursor left over from finished work is
    // replaced; every other shape belongs to whoever set it.
    int32_t shape = CurrentCursorShape();
    if (active && (shape == CursorCode::Wait || shape == CursorCode::Busy))
        SetCursorShape(CursorCode::Arrow);
}

// The help key: Shift+F1 switches context-help mode on; F1 asks help for
// the reference on show. Only while a help file exists.
void HandleHelpKey(HelpBar* helpBar, bool& handled) {
    WindowMessageAction* event = SystemEventInDelivery();
    if (helpBar == nullptr || event == nullptr || !(helpBar->HasMainHelp() || helpBar->HasSecondHelp()))
        return;
    KeyCode key{event->KeyCodeValue()};
    if (!key.IsSpecial() || key.KeyNumber() != HelpKeyNumber)
        return;
    if (key.HasShift()) {
        helpBar->SetContextHelpMode(false);
        handled = true;
        return;
    }
    // Kind 0 means that no reference is on show, so the key keeps its ordinary course.
    if (helpBar->ReferenceKind() == 0)
        return;
    helpBar->SetPending();
    // The new event takes over the point and key of the old one and carries the reference kind as
    // its value. The variable event must not be used after this call, since the event it points to
    // has been replaced. Unlike the Shift case, handled stays false, so that delivery can go on
    // with the help event.
    ReplaceSystemEventInDelivery(std::make_unique<WindowMessageAction>(
        WindowEventHelpObject, static_cast<int16_t>(helpBar->ReferenceKind()), event->GetPoint(),
        event->KeyCodeValue()));
}

// Idle in a menu with F1 down: the pending menu selection is asked help for.
void HandleMenuIdle(PlatformLayer& layer, HelpBar* helpBar) {
    std::unique_ptr<WindowMessageAction>& pending = Objects().pendingMenuSelection;
    if (!IsKeyNumberDown(HelpKeyNumber) || pending == nullptr)
        return;
    // Everything needed from the remembered selection, its target included, is read before the
    // reset below destroys it. The reset also keeps a held F1 from asking again at the next idle,
    // because pending is then null.
    auto help = std::make_unique<WindowMessageAction>(WindowEventHelpMenuCommand, pending->Value(),
                                                      pending->GetPoint(), pending->KeyCodeValue());
    NativeWindow* target = pending->Target();
    pending.reset();
    ReplaceSystemEventInDelivery(std::move(help));
    // The target may have closed since the selection was remembered, hence the Exists check; the
    // main window is used in its place.
    HWND menuWindow =
        target != nullptr && NativeWindow::Exists(target) ? target->m_window : layer.m_mainWindow;
    // WM_CANCELMODE ends the menu loop of that window, so the open menu is gone before help
    // appears.
    if (menuWindow != nullptr)
        SendMessage(menuWindow, WM_CANCELMODE, 0, 0);
    if (helpBar != nullptr)
        helpBar->SetPending();
}

} // namespace

// An event someone has already handled is left alone. The help bar is null when there is no
// application record or the record has none, and each case below copes with that.
void HandlePlatformEvent(PlatformLayer& layer, int16_t code, bool& handled) {
    if (handled)
        return;
    HelpBar* helpBar = Application() != nullptr ? Application()->m_helpBar.get() : nullptr;
    switch (code) {
    case SystemEventHelpKey:
        HandleHelpKey(helpBar, handled);
        break;
    case SystemEventMenuIdle:
        HandleMenuIdle(layer, helpBar);
        break;
    case SystemEventMenuSelectKey:
    case SystemEventMenuSelectMouse:
        // A copy is kept, because the event in delivery may be replaced or destroyed before the
        // help key comes. Each new selection takes the place of the one before, so F1 asks about
        // the latest.
        if (WindowMessageAction* event = SystemEventInDelivery())
            Objects().pendingMenuSelection = std::make_unique<WindowMessageAction>(
                event->Code(), event->Value(), event->GetPoint(), event->KeyCodeValue());
        break;
    case SystemEventClearHelp:
        if (helpBar != nullptr)
            helpBar->Clear();
        break;
    case SystemEventIdlePlatform:
        HandleIdleHover(layer);
        // The program's idle comes here without passing the menus' step
        // of the window messages: the bar's upkeep is done here too, but
        // never under a menu loop, whose open menu drawing the bar again
        // would take away.
        if (!IsMenuLoopRunning())
            InstalledMenus().FollowIdle();
        break;
    default:
        // Events of this range count as handled even without a help bar, so they go no further in
        // either case.
        if (code >= FirstHelpModeEvent && code <= LastHelpModeEvent) {
            if (helpBar != nullptr)
                helpBar->ClearPendingFlags();
            handled = true;
        }
        break;
    }
}
