// Random part settings of a window class (the option bits, menu lists of
// any lines, strip fonts, help panes and pane lists of any lines, columns
// and values) copied into a window, its parts made, the strip and menus
// installed, painted and pressed, and the panes set and read. Nothing may
// crash or draw a sanitizer report; every pane that gets room lies inside
// the 16-bit coordinates and at most 20 panes count.
//
//   fuzz_window_class_parts [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "core/host/action_result.h"
#include "core/lists/list_handle.h"
#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "fields/window_class_parts.h"
#include "library/store/library_file.h"
#include "platform/display/display.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_placement.h"
#include "shell/app/application_host.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "tests/fuzz/fuzz_environment.h"
#include "tests/fuzz/fuzz_main_window.h"
#include "tests/fuzz/fuzz_run.h"
#include "windows/button_strip_part.h"
#include "windows/commands/class_menus_install.h"
#include "windows/container_object.h"
#include "windows/window_menu_bar.h"
#include "windows/window_parts.h"

namespace {

// Takes random settings of one window class all the way to the live parts of a window. main
// creates a library with a single window class and calls Round until the time is up or 20 failures
// are counted. In a round SetColumns writes the settings through the iterator,
// CopyClassPartSettings carries them into a new container, and the menu bar and strip that result
// are filled, changed, measured and painted. Every round closes its window, but about one in four
// saves the class, so later rounds can start from settings stored earlier. Failures are counted
// without stopping the round.
int g_failures = 0;

void Fail(const char* what, long round) {
    ++g_failures;
    std::fprintf(stderr, "failure in round %ld: %s\n", round, what);
}

// Half the draws are picked from the limits in the table, the others are any 32-bit pattern,
// negative ones included.
int32_t RandomValue(std::mt19937& random) {
    static const int32_t Extremes[] = {
        0,     1,      -1,         2,          5,
        20,    21,     60,         255,        256,
        32767, -32768, 0x40000001, 0x7FFFFFFF, static_cast<int32_t>(0x80000000)};
    if (random() % 2)
        return Extremes[random() % std::size(Extremes)];
    return static_cast<int32_t>(random());
}

// Half the texts are fixed names, the empty one among them; the others have 0 to 39 characters
// between 32 and 126.
std::string RandomText(std::mt19937& random) {
    static const char* const Names[] = {"*", "*0", "*102", "*104", "*116", "*999", "*Library", "Form", ""};
    if (random() % 2)
        return Names[random() % std::size(Names)];
    std::string text(random() % 40, 'a');
    for (char& c : text)
        c = static_cast<char>(' ' + random() % 95);
    return text;
}

// A list of random lines in one to three columns of integers or texts.
ListObject* RandomList(std::mt19937& random, bool texts) {
    ListHandle list;
    // A list that can't be reset gives null, which the callers take as no list to set.
    if (list.ResetList(1) != 0)
        return nullptr;
    const int16_t columns = static_cast<int16_t>(1 + random() % 3);
    for (int16_t column = 1; column <= columns; ++column) {
        // With texts set about four columns in five hold text, otherwise about one in five, so the
        // lists often have columns of the unexpected type.
        const bool text = texts ? random() % 5 != 0 : random() % 5 == 0;
        // A text column takes 60 characters, more than the 39 that RandomText can give.
        FieldType type{text ? TypeCharacter : TypeInteger, static_cast<uint8_t>(text ? 60 : 4), 0};
        list.DefineColumn(column, type);
    }
    const int32_t lines =
        random() % 6 == 0 ? static_cast<int32_t>(random() % 60) : static_cast<int32_t>(random() % 8);
    list.SetLineCount(lines);
    for (int32_t line = 1; line <= lines; ++line)
        for (int16_t column = 1; column <= columns; ++column) {
            FullValueCell value;
            // The kind of value is drawn without regard to the column, so texts are also written
            // to integer columns and integers to text columns.
            if (random() % 2) {
                std::string text = RandomText(random);
                value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
            } else {
                value.SetInteger(RandomValue(random));
            }
            list.SetCellValue(line, column, value, false);
        }
    // The caller gets the bare list and must hand it on or destroy it; SetColumns does one or the
    // other.
    return list.List();
}

// Writes through the iterator's properties row; without a row nothing changes and the round goes
// on with the class as it is.
void SetColumns(ClassObjectIterator& it, std::mt19937& random) {
    ListObject* row = it.PropertiesRow(true);
    if (row == nullptr)
        return;
    row->SetColumnInteger(ClassColumnOptions, RandomValue(random));
    // Two times in three the font is a small number from 0 to 39, otherwise any value.
    row->SetColumnInteger(ClassColumnStripFont,
                          random() % 3 == 0 ? RandomValue(random) : static_cast<int32_t>(random() % 40));
    row->SetColumnInteger(ClassColumnHelpPane, RandomValue(random));
    for (int16_t column : {ClassColumnMenuList, ClassColumnPaneList}) {
        ValueCell* cell = row->ColumnCell(column, true);
        if (cell == nullptr)
            continue;
        // One time in six the column holds a plain integer where a list is expected.
        if (random() % 6 == 0) {
            cell->SetInteger(RandomValue(random));
        } else if (ListObject* list = RandomList(random, column == ClassColumnMenuList)) {
            // The list is handed to the cell and not destroyed here, unlike the menu list further
            // down.
            cell->SetList(list, true);
        }
        // The cell was written through its pointer, so the row is told of the change separately.
        // This happens even when no list could be made.
        row->MarkColumnChanged(column);
    }
    if (random() % 4 == 0)
        if (ListObject* menus = RandomList(random, true)) {
            SetClassMenuList(it, *menus);
            // This list still belongs to this function after SetClassMenuList, so a handle takes
            // it over and destroys it.
            ListHandle gone;
            gone.Set(menus);
            gone.DestroyList();
        }
    if (random() % 4 == 0) {
        ButtonStripSettings settings;
        // The present settings are read first, so that storing them again changes only the two
        // fields set below.
        GetClassButtonStripSettings(it, settings);
        // The remainder keeps its sign, so the count lies between -39 and 39: -32768 gives -8.
        settings.paneCount = RandomValue(random) % 40;
        settings.helpPane = RandomValue(random);
        SetClassButtonStripSettings(it, settings);
    }
}

void CheckStrip(ButtonStripPart& strip, Rect rect, long round) {
    if (strip.PaneCount() > MaxStripPanes)
        Fail("more than 20 panes count", round);
    // Asks for one number beyond each end of the list: with 3 panes, 0 to 4, where 0 and 4 must
    // get no room.
    for (int32_t n = 0; n <= strip.PaneCount() + 1; ++n) {
        Rect pane = strip.GetPaneRect(n, rect);
        // Four edges of -1 are the answer for a pane without room, so they are passed over before
        // the order of the edges is tested.
        if (pane.left == -1 && pane.right == -1 && pane.top == -1 && pane.bottom == -1)
            continue;
        if (n < 1 || n > strip.PaneCount())
            Fail("a pane outside the list got room", round);
        // Equal edges pass: a pane may be empty but not reversed.
        if (pane.right < pane.left || pane.bottom < pane.top) {
            std::fprintf(stderr, "pane %d of %d: %d,%d,%d,%d in %d,%d,%d,%d\n", n, strip.PaneCount(),
                         pane.left, pane.top, pane.right, pane.bottom, rect.left, rect.top, rect.right,
                         rect.bottom);
            Fail("a pane's Rect is inside out", round);
        }
    }
}

void Round(ClassObjectIterator& it, std::mt19937& random, long round) {
    SetColumns(it, random);
    auto* content = new ContainerObject(1);
    // The container must have its settings before the window is built around it and Realise is
    // called.
    CopyClassPartSettings(it, *content);
    // The height runs from StripHeightOverText to 255, so the cast to 8 bits never wraps.
    if (random() % 3 == 0)
        content->m_stripHeight =
            static_cast<uint8_t>(StripHeightOverText + random() % (256 - StripHeightOverText));
    auto* window = new NativeWindow(content,
                                    Rect::Make(10, 10, static_cast<int16_t>(60 + random() % 600),
                                               static_cast<int16_t>(40 + random() % 400)),
                                    0, true);
    // The container is sized to the client area, which the window's frame can make smaller than
    // the size asked for.
    platform::RECT client{};
    platform::GetClientRect(window->m_window, &client);
    content->SetRect(Rect::FromRECT(client));
    content->Realise();
    // Drawn once, so that the menu bar, the strip and the press at the end agree on the mode.
    const bool design = random() % 3 == 0;
    // The random options may leave the window without a menu bar or strip, so each is used only if
    // it is there.
    if (auto* bar = static_cast<WindowMenuBar*>(content->m_menuBarPart)) {
        InstallClassMenus(it, *bar);
        bar->m_design = design ? 1 : 0;
        if (bar->TitleCount() > MaxMenuBarTitles)
            Fail("more than 24 titles", round);
        // Both positions run from -3 to 26, past either end of the longest bar allowed.
        bar->MoveTitle(static_cast<int32_t>(random() % 30) - 3, static_cast<int32_t>(random() % 30) - 3,
                       true);
        bar->RemoveTitle(static_cast<int32_t>(random() % 30));
    }
    if (auto* strip = static_cast<ButtonStripPart*>(content->m_stripPart)) {
        InstallClassButtonStrip(it, *strip, design);
        for (int k = random() % 12; k > 0; --k) {
            // From -1 to 22, so numbers below the first pane and above the limit of 20 are tried
            // too.
            const int32_t n = static_cast<int32_t>(random() % 24) - 1;
            String255 text;
            // The temporary text lives until the end of this statement, long enough for
            // AssignCText to read it.
            text.AssignCText(random() % 2 ? "%" : RandomText(random).c_str());
            switch (random() % 6) {
            case 0:
                strip->SetPaneText(n, text);
                break;
            case 1:
                strip->SetPaneColour(n, static_cast<int16_t>(RandomValue(random)), false);
                break;
            case 2:
                strip->SetProgressMode(n, random() % 2 == 1, false);
                // Least, greatest and current value are drawn independently, so the range may be
                // reversed and the value may lie outside it.
                strip->SetProgressMin(n, RandomValue(random));
                strip->SetProgressMax(n, RandomValue(random));
                strip->SetProgressValue(n, RandomValue(random));
                break;
            case 3:
                // The remainder keeps its sign, so the alignment runs from -3 to 3.
                strip->SetPaneAlignment(n, RandomValue(random) % 4, false);
                strip->SetPaneIcon(n, RandomValue(random), false);
                break;
            case 4:
                strip->SetHelpPane(n, false);
                break;
            default:
                // The selection is set to n even when the strip has no such pane.
                strip->m_selectedPane = static_cast<int16_t>(n);
                strip->ApplyPaneMenuChoice(n, 4000 + static_cast<int32_t>(random() % 40));
                break;
            }
        }
        Rect rect;
        content->GetPartRect(PartButtonStrip, rect);
        CheckStrip(*strip, rect, round);
        // A count of zero must be kept out, as the next line divides by it.
        if (design && strip->PaneCount() > 0) {
            strip->m_selectedPane = static_cast<int16_t>(1 + random() % strip->PaneCount());
            strip->DragPaneEdgeTo(strip->m_selectedPane, random() % 2 == 1, static_cast<int16_t>(random()),
                                  rect);
        }
    }
    window->BringToFront(true);
    content->Invalidate(true, true);
    UpdateAllWindows();
    // A press on each part that takes no pop-up.
    Rect part;
    content->GetPartRect(PartButtonStrip, part);
    ActionResult result;
    // The press lands up to 199 to the right of the strip's left edge, which can be beyond the end
    // of a narrow strip.
    if (content->m_stripPart != nullptr && design)
        content->m_stripPart->TrackMouse(3, Point{static_cast<int16_t>(part.left + random() % 200), part.top},
                                         0, 0, 0, random() % 2 == 1, result);
    // The order matters: close, empty the queue, then delete, so that a message left for a closed
    // window is dispatched before its object goes.
    CloseAllWindows();
    platform::MSG message;
    while (platform::PeekMessage(&message, nullptr, 0, 0, platform::PM_REMOVE))
        platform::DispatchMessage(&message);
    DeleteClosedWindows();
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    unsigned seed = fuzz_run::RunSeed(argc, argv, 20261220u);
    std::mt19937 random(seed);
    ::setenv("ZERVA_DISPLAY", "headless", 1);
    std::string folder;
    platform::HMODULE texts = nullptr;
    // Fills in folder and texts, which StopLibraryEnvironment takes back at the end; a failure
    // becomes the exit status.
    if (int failed = fuzz_run::StartLibraryRun("/tmp/zerva-fuzz-parts-XXXXXX", folder, texts); failed != 0)
        return failed;
    platform::OpenDisplay();
    platform::HWND main = fuzz_run::OpenMainWindow();
    if (main == nullptr)
        return 8;
    long rounds = 0;
    {
        // The enclosing block ends the library's life before the main window and the environment
        // are taken down.
        LibraryFile library;
        if (fuzz_run::CreateLibraryIn(library, folder, "PARTS.LBS") != 0)
            return 7;
        int32_t form = 0;
        library.CreateItem(String255("Form"), ClassTypeWindow, form);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline && g_failures < 20) {
            ++rounds;
            // A new iterator each round, on the same class item; it is still there for the save
            // after Round has deleted the window.
            ClassObjectIterator it(&library, form, false);
            Round(it, random, rounds);
            if (random() % 4 == 0)
                it.Save(true);
        }
        library.Close();
    }
    std::printf("%ld rounds, seed %u, %d failures\n", rounds, seed, g_failures);
    platform::DestroyWindow(main);
    fuzz_run::StopLibraryEnvironment(texts, folder);
    return g_failures == 0 ? 0 : 1;
}
