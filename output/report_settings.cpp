/*
 * Keeps the one program-wide report destination and edits the report settings that a later run
 * reads. Choosing a destination stores its type, fetches a page word for the file and the port,
 * clears the options of the previous choice and then renews the marks of the menu. Making a class
 * current records it both in the settings and in the class management before its settings line is
 * read over them. Other layers reach the reset and the class change through two function pointers,
 * so the install function has to run before they are called.
 */
#include "output/report_settings.h"

#include "core/host/program_menus.h"
#include "core/host/program_state.h"
#include "core/host/report_host.h"
#include "library/manage/class_management.h"
#include "output/report_class_settings.h"
#include "shell/native_windows/class_objects.h"

namespace {

// The lines of the report destination menu and the destinations they
// choose.
struct DestinationLine {
    int32_t command;
    int16_t destination;
};
constexpr DestinationLine DestinationLines[] = {{28001, 0}, {28002, 1}, {28003, 7}, {28004, 2},
                                                {28005, 3}, {28006, 4}, {28007, 5}};

// Built on the first call, so its use does not depend on the order in which static objects of
// other files are constructed.
ReportDestination& Destination() {
    static ReportDestination destination;
    return destination;
}

// A 32-bit word of the settings record, little-endian; 0 without a record.
uint32_t SettingsWord(int32_t offset) {
    uint32_t word = 0;
    for (int32_t i = 0; i < 4; ++i) {
        uint8_t byte = 0;
        // One byte that cannot be read makes the whole word 0, never a half-filled value.
        if (!ProgramState().settings.settingsByte(offset + i, &byte))
            return 0;
        // Bytes 60, 4, 0, 0 give 60 + 4 * 256 = 1084, which as a page word is 60 lines with the
        // form feed bit (1024) set.
        word |= static_cast<uint32_t>(byte) << (8 * i);
    }
    return word;
}

void ResetCurrentReportSettings() {
    CurrentReportRunSettings().Reset();
}

} // namespace

bool GetReportClass(const ReportRunSettings& settings, Library*& library, int32_t& item) {
    library = settings.classAddress.m_library;
    // The word holds the item number raised by the bias. Testing before subtracting keeps a word
    // at or below the bias from giving a negative or wrapped item.
    item = settings.classAddress.m_word2 > LibraryItemBias
               ? static_cast<int32_t>(settings.classAddress.m_word2 - LibraryItemBias)
               : 0;
    // Both outputs are cleared together, so a caller never gets a library without an item or the
    // reverse.
    if (library == nullptr || item == 0) {
        library = nullptr;
        item = 0;
        return false;
    }
    return true;
}

void ResetScreenOptions(ReportRunSettings& settings, bool continueOption) {
    settings.continueOption = continueOption ? 1 : 0;
    settings.popupMenu = 1;
    settings.quiet = 0;
    settings.pageMode = 0;
    settings.placed = settings.cascade = settings.centre = 0;
    for (int16_t& coordinate : settings.placement)
        coordinate = 0;
    settings.outputWindowField = nullptr;
    settings.outputWindowSerial = 0;
}

void ClearDestinationOptions(ReportRunSettings& settings) {
    // The popup menu choice outlives a change of destination; it is saved here because the reset
    // turns the menu on.
    bool popupMenu = settings.popupMenu != 0;
    ResetScreenOptions(settings, false);
    settings.popupMenu = popupMenu ? 1 : 0;
    settings.title.SetLength(0);
}

ScreenReportPlacement ScreenPlacementOf(const ReportRunSettings& settings) {
    ScreenReportPlacement placement;
    if (settings.placed == 0)
        return placement;
    placement.cascade = settings.cascade != 0;
    placement.centre = settings.centre != 0;
    const int16_t* at = settings.placement;
    // A missing right or bottom repeats left or top: 10, 20 with the other two at the default
    // gives 10, 20, 10, 20, a rectangle without width or height.
    if (at[0] != PlacementDefault && at[1] != PlacementDefault) {
        placement.explicitCoordinates = true;
        placement.coordinates = Rect::Make(at[0], at[1], at[2] != PlacementDefault ? at[2] : at[0],
                                           at[3] != PlacementDefault ? at[3] : at[1]);
    }
    return placement;
}

ReportDestination& CurrentReportDestination() {
    return Destination();
}

void CheckDestinationMenuItem(int16_t destination) {
    ReportDestination& current = CurrentReportDestination();
    current.type = destination;
    // Types other than file and port keep the page word that was there before.
    if (destination == 2)
        current.pageSettings = SettingsWord(SettingsFilePageWordOffset);
    else if (destination == 3)
        current.pageSettings = SettingsWord(SettingsPortPageWordOffset);
    ClearDestinationOptions(CurrentReportRunSettings());
    MenuRef menu;
    if (menu.Find(ReportDestinationMenu)) {
        // Each line is checked or unchecked anew; a type without a line in the table, such as 6,
        // leaves them all unchecked.
        menu.Rebuild();
        for (const DestinationLine& line : DestinationLines)
            menu.CheckLine(line.command, line.destination == destination);
    }
    menu.Release();
}

void SetCurrentClassAndLoadSettings(Library* library, int32_t classItem) {
    ReportRunSettings& settings = CurrentReportRunSettings();
    // Clearing touches the class alone; margins, sort levels and the other settings stay as they
    // were.
    if (library == nullptr || classItem == 0) {
        settings.classAddress = ItemAddress{};
        ClassManagement().currentReport.Clear();
        return;
    }
    settings.classAddress.SetFromLibraryItem(library, classItem);
    ClassManagement().currentReport = ClassLocator{library, classItem};
    // The class's settings line; a class whose content cannot be read keeps
    // the settings as they are.
    int16_t error = 0;
    ClassObjectIterator report(library, classItem, true, &error);
    if (error == 0)
        ReadClassLineSettings(report, settings);
}

void InstallReportHostServices() {
    ReportHost().resetReportSettings = ResetCurrentReportSettings;
    ReportHost().setCurrentClassAndLoadSettings = SetCurrentClassAndLoadSettings;
}
