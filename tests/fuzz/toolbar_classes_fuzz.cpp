// Random toolbar classes (item types 0 to 9, any widths, texts and flags,
// any number of items) shown on every side of the toolbar host and
// floating, docked again, resized to large buttons and back, painted and
// removed. Nothing may crash or draw a sanitizer report; every panel and
// control stays inside the 16-bit coordinates and every control starts
// where its item does.
//
//   fuzz_toolbar_classes [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "core/memory/counted_string.h"
#include "platform/display/display.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_tree.h"
#include "shell/app/application_host.h"
#include "shell/native_windows/native_window.h"
#include "tests/fuzz/fuzz_main_window.h"
#include "tests/fuzz/fuzz_run.h"
#include "windows/toolbar_host.h"
#include "windows/toolbar_item_list.h"
#include "windows/toolbar_panel.h"
#include "windows/toolbar_part.h"

namespace {

// Puts one toolbar host through random rounds until the time is up or 20 failures are counted.
// main opens the display and the main window, creates the toolbar globals and then calls Round
// with a single generator, so the seed fixes the order of the choices. A round shows a class,
// checks its panel, makes at most one change to it, checks again and empties the message queue.
// The host is kept between rounds, so toolbars and floating parts left by one round are what the
// next one starts from. Fail only prints and counts, and the count decides the exit status.
int g_failures = 0;

void Fail(const char* what, long round) {
    ++g_failures;
    std::fprintf(stderr, "failure in round %ld: %s\n", round, what);
}

// Half the draws come from the table; the others keep the low 16 bits of a draw, so negative
// widths are as likely as positive ones.
int16_t RandomWidth(std::mt19937& random) {
    static const int16_t Extremes[] = {0, 1, -1, 5, 24, 50, 70, 450, 32767, -32768, 16000};
    if (random() % 2)
        return Extremes[random() % std::size(Extremes)];
    return static_cast<int16_t>(random());
}

// The length runs from 0 to longest inclusive. Characters lie between 32 and 126, so no zero byte
// cuts the text short in AssignCText.
void RandomText(std::mt19937& random, CountedString& out, int longest) {
    std::string text(random() % (longest + 1), 'a');
    for (char& c : text)
        c = static_cast<char>(random() % 3 == 0 ? ' ' + random() % 95 : 'a' + random() % 26);
    out.AssignCText(text.c_str());
}

std::unique_ptr<ToolbarItemList> RandomItems(std::mt19937& random) {
    auto list = std::make_unique<ToolbarItemList>(random() % 2 == 1);
    // One list in eight has up to 119 writes, the others at most 11; zero leaves the list empty.
    int count = random() % 8 == 0 ? static_cast<int>(random() % 120) : static_cast<int>(random() % 12);
    for (int n = 0; n < count; ++n) {
        ToolbarItem item;
        item.Init();
        item.type = static_cast<int16_t>(random() % 10);
        item.number = static_cast<int16_t>(random());
        item.width = random() % 3 == 0 ? RandomWidth(random) : ToolbarDefaultWidth(item.type);
        RandomText(random, item.name, 12);
        RandomText(random, item.text, 20);
        RandomText(random, item.tip, 80);
        item.disabled = static_cast<uint8_t>(random() % 2);
        item.down = static_cast<uint8_t>(random() % 2);
        item.selected = static_cast<uint8_t>(random() % 2);
        // The row runs from 0 to n + 1: with n = 3, from 0 to 4. A write may therefore name a row
        // used before, so later checks ask RowCount and don't rely on count.
        list->WriteItem(static_cast<int32_t>(random() % (n + 2)), item);
    }
    return list;
}

// Walks controls and rows in step. Controls must be in row order and separators have none: for
// button, separator, button the second control is compared with row 3.
void CheckPanel(ToolbarPanel& panel, long round) {
    int16_t side = panel.CurrentPart() != nullptr ? panel.CurrentPart()->Side() : ToolbarSideTop;
    int32_t row = 0;
    for (VisualObject* control = panel.FirstChild(); control != nullptr; control = control->m_nextSibling) {
        ++row;
        // The bound is tested before the type is read. Trailing separators carry row past
        // RowCount, and the test below reports the extra control.
        while (row <= panel.Items().RowCount() && panel.Items().GetItemType(row) == ToolbarSeparator)
            ++row;
        if (row > panel.Items().RowCount()) {
            Fail("more controls than items", round);
            return;
        }
        Rect rect;
        control->GetRect(rect);
        // A control keeps its own least and largest size; it starts where
        // its item does.
        Rect expected = panel.Items().GetItemRect(side, row);
        if (rect.left != expected.left || rect.top != expected.top)
            Fail("a control away from its item's place", round);
    }
    // The walk ends at the last control, so items left without one at the end show up only in this
    // count.
    if (panel.ControlCount(panel.Items().RowCount()) != panel.ChildCount())
        Fail("the control count differs from the items'", round);
}

void Round(ToolbarHost& host, std::mt19937& random, long round) {
    ToolbarClassHead head;
    head.number = static_cast<int16_t>(random() % 9);
    // Only six names exist, so rounds soon show a class under a name that an earlier round used.
    head.name.AssignCText(("T" + std::to_string(random() % 6)).c_str());
    head.canFloat = static_cast<uint8_t>(random() % 2);
    head.tips = static_cast<uint8_t>(random() % 2);
    int16_t side = static_cast<int16_t>(random() % 8);
    if (random() % 2)
        host.ShowToolbar(static_cast<int16_t>(1 + random() % 4));
    ToolbarPanel* panel = host.ShowToolbarClass(head, RandomItems(random), nullptr, side);
    if (panel != nullptr) {
        CheckPanel(*panel, round);
        // Cases 4 and 5 fall to the default, so a third of the panels are checked twice with no
        // change between.
        switch (random() % 6) {
        case 0:
            panel->CurrentPart()->ToggleFloating(*panel);
            break;
        case 1:
            if (ToolbarPart* part = host.ToolbarAt(static_cast<int16_t>(1 + random() % 4)))
                part->SetLargeButtons(random() % 2 == 1);
            break;
        case 2:
            panel->MoveTo(host.ToolbarAt(static_cast<int16_t>(1 + random() % 4)), panel->CurrentPart(),
                          Rect::Make(static_cast<int16_t>(random()), static_cast<int16_t>(random()), 0, 0),
                          random() % 2 == 1);
            break;
        case 3:
            host.RemoveToolbarClass(head.name);
            // The panel is not touched after its class is removed; the null skips the second
            // check.
            panel = nullptr;
            break;
        default:
            break;
        }
        if (panel != nullptr)
            CheckPanel(*panel, round);
    }
    if (random() % 5 == 0)
        host.HideToolbar(static_cast<int16_t>(1 + random() % 4));
    if (random() % 7 == 0) {
        host.MainWindowSized(true);
        host.MainWindowSized(false);
    }
    // Counts down so that a part leaving the list doesn't shift the numbers still to be visited.
    if (random() % 9 == 0)
        for (int32_t n = host.FloatingCount(); n >= 1; --n) {
            ToolbarPart* floating = host.FloatingAt(n);
            // A part that still holds a panel is toggled first, so the panel is docked before its
            // part is deleted.
            if (auto* docked = static_cast<ToolbarPanel*>(floating->FirstChild()))
                floating->ToggleFloating(*docked);
            host.DeleteFloatingPart(floating);
        }
    if (host.FloatingCount() > MaxFloatingToolbars || host.ShownCount() > DockPartCount)
        Fail("a list holds more than it may", round);
    UpdateAllWindows();
    // Emptying the queue keeps messages of this round out of the next.
    platform::MSG message;
    while (platform::PeekMessage(&message, nullptr, 0, 0, platform::PM_REMOVE))
        platform::DispatchMessage(&message);
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    unsigned seed = fuzz_run::RunSeed(argc, argv, 20261221u);
    std::mt19937 random(seed);
    ::setenv("ZERVA_DISPLAY", "headless", 1);
    platform::OpenDisplay();
    platform::HWND main = fuzz_run::OpenMainWindow();
    if (main == nullptr)
        return 8;
    CreateToolbarGlobals();
    ToolbarHost* host = ProgramToolbarHost();
    if (host == nullptr)
        return 9;
    long rounds = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The limits are tested between rounds only, so the last round may end late or take the count
    // past 20.
    while (std::chrono::steady_clock::now() < deadline && g_failures < 20)
        Round(*host, random, ++rounds);
    std::printf("%ld rounds, seed %u, %d failures\n", rounds, seed, g_failures);
    // Taken down in the reverse of the order in which they were made: toolbar globals first, then
    // the main window.
    DestroyToolbarGlobals();
    platform::DestroyWindow(main);
    return g_failures == 0 ? 0 : 1;
}
