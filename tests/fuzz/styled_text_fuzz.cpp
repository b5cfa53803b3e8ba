// Random plain and styled bytes (codes anywhere, cut short at the end, line
// ends, blanks) through a text edit control: set as its text, broken into
// lines at random widths, positions and points, pasted, styled with
// ApplyStyle and typed into, and through StripStyleCodes and the wrapped
// text drawing and measuring. Nothing may read or write outside the text
// (the sanitizers watch), every line must take at least one step, and the
// line table must agree with one built afresh, every line start on a step.
//
//   fuzz_styled_text [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/host/clipboard_transfers.h"
#include "core/memory/memory_block.h"
#include "fields/styled_text.h"
#include "fields/text_edit_control.h"
#include "fields/wrapped_text.h"
#include "output/clipboard_transfers.h"
#include "platform/display/display.h"
#include "platform/draw/device_context.h"
#include "shell/app/application_host.h"
#include "shell/app/default_fonts.h"
#include "shell/app/platform_startup.h"
#include "shell/drawing/drawing_port.h"
#include "tests/fuzz/fuzz_run.h"
#include "windows/container_object.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Does nothing when told of a change; it is there so that RunOne can try a control with a style
// source as well as without one.
class Source : public TextStyleSource {
public:
    void StyleChanged(const StyleValue&) override {}
};

// Each byte is drawn by itself up to a length fixed beforehand, so a code may start on the last
// byte with nothing after it. Two thirds of the bytes come from the list, where the blank stands
// twice to give more places to break a line.
Bytes RandomText(std::mt19937& random) {
    static const uint8_t pieces[] = {' ', ' ', 'a', 'W', 'i', '-', ',', 13, 10, 14, 15, 16, 0, 9, 255, 1};
    Bytes bytes(random() % 300);
    for (uint8_t& b : bytes)
        b = random() % 3 == 0 ? static_cast<uint8_t>(random()) : pieces[random() % sizeof(pieces)];
    return bytes;
}

// Reads the line table as the edits left it, checks its order, then has it built again and
// compares. The first reading must come before Invalidate, or a table that had gone stale would be
// lost before it was compared.
bool CheckLines(TextEditControl& edit) {
    TextEditLines& lines = edit.Lines();
    int32_t count = lines.LineCount();
    std::vector<int32_t> starts;
    // Runs up to count itself, so the position after the last line is read and compared too.
    for (int32_t line = 0; line <= count; ++line)
        starts.push_back(lines.LineStart(line));
    for (size_t i = 1; i + 1 < starts.size(); ++i)
        if (starts[i] <= starts[i - 1] || lines.StepStart(starts[i]) != starts[i]) {
            std::printf("line %zu starts at %d after %d, or inside a step\n", i, starts[i], starts[i - 1]);
            return false;
        }
    lines.Invalidate();
    for (int32_t line = 0; line <= count; ++line)
        if (lines.LineStart(line) != starts[static_cast<size_t>(line)]) {
            std::printf("line %d starts at %d, built afresh at %d (of %d lines, length %d)\n", line,
                        starts[static_cast<size_t>(line)], lines.LineStart(line), count, edit.TextLength());
            return false;
        }
    return true;
}

bool RunOne(std::mt19937& random, ContainerObject& container, Source& source, DrawingPort& port) {
    Bytes text = RandomText(random);
    auto* edit =
        new TextEditControl(1, &container, Rect::Make(0, 0, static_cast<int16_t>(random() % 200), 300));
    edit->SetMultiLine(random() % 4 != 0);
    edit->SetGrowWhileTyping(random() % 2 == 0);
    if (random() % 2 == 0)
        edit->SetStyleSource(&source);
    // The limit is set before the text, so the text may be longer than the control allows.
    if (random() % 5 == 0)
        edit->SetMaxLength(static_cast<int32_t>(random() % 400));
    edit->SetTextBytesAndLines(text.data(), static_cast<int32_t>(text.size()), false);
    bool ok = CheckLines(*edit);
    // Stops at the first broken rule, before later edits can change the state that broke it.
    for (int step = 0; step < 20 && ok; ++step) {
        int32_t length = edit->TextLength();
        // Reaches one past the end: a length of 10 gives 0 to 11. As a and b are drawn apart, a
        // range may also run backwards.
        int32_t a = length > 0 ? static_cast<int32_t>(random() % (length + 2)) : 0;
        int32_t b = length > 0 ? static_cast<int32_t>(random() % (length + 2)) : 0;
        switch (random() % 7) {
        case 0: {
            int32_t x = 0, line = 0;
            bool clipped = false;
            // Only the range of the result is checked, not that it equals a, since a may lie past
            // the end of the text.
            edit->PositionToPoint(a, x, line, clipped);
            int32_t back = edit->PointToPosition(x, line);
            ok = back >= 0 && back <= edit->TextLength();
            break;
        }
        case 1: {
            Bytes pasted = RandomText(random);
            // The bytes must be on the clipboard before Paste asks for them. They are offered as
            // plain or as styled text, whatever they hold.
            QueueClipboardPutBytes(random() % 2 ? ClipboardKindStyledText : ClipboardKindText, nullptr,
                                   pasted.data(), static_cast<int32_t>(pasted.size()), true, false);
            edit->SetSelection(a, b);
            edit->Paste();
            break;
        }
        case 2:
            edit->ApplyStyle(a, b, static_cast<int16_t>(random() % 3 == 0 ? StyleLeftAlone : random() % 20),
                             static_cast<int16_t>(random() % 3 == 0 ? StyleLeftAlone : random() % 400));
            break;
        case 3:
            edit->SetSelection(a, b);
            edit->TypeCharacter(static_cast<uint8_t>(random() % 3 == 0 ? 8 : random()));
            break;
        case 4:
            // Changes the width directly, without telling the control. The CheckLines call after
            // the switch then shows whether the line table notices by itself that its breaks are
            // out of date.
            edit->m_rect.right = static_cast<int16_t>(random() % 200);
            break;
        case 5: {
            MemoryBlock copied;
            edit->SetSelection(a, b);
            edit->CopySelection(copied);
            break;
        }
        default:
            edit->SetSelection(a, a);
            edit->TypeCharacter(5);
            break;
        }
        // Testing ok first keeps a failure from case 0, which a sound line table would otherwise
        // hide.
        ok = ok && CheckLines(*edit);
    }
    // StripStyleCodes works in place, so it gets a copy; the drawing and measuring below still
    // need the text with its codes.
    Bytes stripped = text;
    int32_t kept = StripStyleCodes(stripped.data(), static_cast<int32_t>(stripped.size()));
    ok = ok && kept >= 0 && kept <= static_cast<int32_t>(text.size());
    // Width and height may be zero, so drawing into an empty rectangle is tried too.
    Rect rect = Rect::Make(10, 10, static_cast<int16_t>(10 + random() % 200),
                           static_cast<int16_t>(10 + random() % 100));
    // Neither this call nor the measuring has its result checked; they are run for the sanitizers
    // to watch.
    DrawWrappedText(port, nullptr, rect, text.data(), static_cast<int32_t>(text.size()), 0, 0,
                    static_cast<int16_t>(random() % 3), random() % 2 == 0);
    MeasureWrappedText(port, text.data(), static_cast<int32_t>(text.size()), 0, random() % 2 == 0, rect);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    BuildCharacterSets();
    // Has to be set before OpenDisplay, so that the harness can run without a screen.
    setenv("ZERVA_DISPLAY", "headless", 1);
    platform::OpenDisplay();
    platform::HDC dc = platform::CreateScreenDC();
    DrawingPort port(dc);
    FontSpec::Copy(port.m_font, DefaultFontSpec());
    double seconds = fuzz_run::RunSeconds(argc, argv, 5);
    unsigned seed = fuzz_run::RunSeed(argc, argv, 20261220u);
    // One generator feeds all rounds, so repeating a failed round means running again from the
    // same seed up to that round number.
    std::mt19937 random(seed);
    Source source;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long rounds = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // A new container for each round keeps the controls of earlier rounds out of this one,
        // while the source and the port are shared.
        ContainerObject container(1);
        // A false result can also come from the point check or from StripStyleCodes; for the line
        // table, CheckLines has already printed the line concerned.
        if (!RunOne(random, container, source, port)) {
            std::printf("the line table broke a rule, seed %u, round %ld\n", seed, rounds);
            return 1;
        }
        ++rounds;
    }
    platform::DeleteDC(dc);
    std::printf("%ld styled texts, seed %u\n", rounds, seed);
    return 0;
}
