// Random list cell texts through DrawCellText into a memory context: runs
// of tab-marked segments (any position byte, with and without the
// right-alignment byte, cut short after the tab), icon segments of byte 4
// and digits (some not digits, some too short), end markers and plain
// bytes, with icons allowed or not and narrow tabs or not. The segments a
// text splits into must lie inside it and follow each other; the drawing
// must never read past the text, crash or draw a sanitizer report.
//
//   fuzz_cell_text [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "fields/button_drawing.h"
#include "platform/draw/device_context.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/images.h"
#include "shell/app/application_host.h"
#include "shell/drawing/drawing_port.h"
#include "tests/fuzz/fuzz_run.h"

using namespace platform;

namespace {

// Every icon a small square, so that icon segments draw something.
bool SquareIcons(void*, ImageKind kind, int, ImagePixels& out) {
    if (kind != ImageKind::Icon)
        return false;
    out.width = out.height = 16;
    out.pixels.assign(16 * 16, 0xFF00FF00u);
    return true;
}

std::vector<uint8_t> CellText(std::mt19937& random) {
    std::vector<uint8_t> text;
    int pieces = static_cast<int>(random() % 12);
    for (int i = 0; i < pieces; ++i) {
        switch (random() % 6) {
        case 0: // a tab, its position and maybe the right-alignment byte
            text.push_back(CellTab);
            if (random() % 8 != 0)
                text.push_back(static_cast<uint8_t>(random() % 5 == 0 ? CellEndPosition : random()));
            if (random() % 3 == 0)
                text.push_back(CellRightAlign);
            break;
        case 1: { // an icon segment, sometimes not quite one
            text.push_back(CellIconMark);
            int digits = static_cast<int>(random() % 5);
            for (int d = 0; d < digits; ++d)
                text.push_back(static_cast<uint8_t>(random() % 7 == 0 ? random() : '0' + random() % 10));
            break;
        }
        case 2: // any byte
            text.push_back(static_cast<uint8_t>(random()));
            break;
        default: { // a word
            int letters = static_cast<int>(random() % 9);
            for (int l = 0; l < letters; ++l)
                text.push_back(static_cast<uint8_t>('a' + random() % 26));
            break;
        }
        }
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 5);
    std::mt19937 random(fuzz_run::RunSeed(argc, argv, 17));
    SetResourceImageLoader(SquareIcons);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(400, 40, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    bool ok = true;
    long runs = 0;
    {
        DrawingPort port(dc);
        FontSpec font{};
        FontSpec::Set(font, "MS Sans Serif", 10, 0, 0, 0);
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (ok && std::chrono::steady_clock::now() < until) {
            std::vector<uint8_t> text = CellText(random);
            // The text in a buffer of its own size, so that a read past it
            // is caught.
            auto* bytes = new uint8_t[text.size() + 1];
            std::copy(text.begin(), text.end(), bytes);
            auto length = static_cast<int16_t>(text.size());
            bool icons = random() % 2 == 0;
            int16_t next = 0;
            ForEachCellSegment(bytes, length, icons, [&](const CellSegment& segment) {
                if (segment.start < next || segment.start + segment.length > length || segment.length < 0)
                    ok = false;
                next = static_cast<int16_t>(segment.start + segment.length);
            });
            DrawCellText(port, icons, random() % 2 == 0, static_cast<int16_t>(random() % 50 - 10),
                         static_cast<int16_t>(random() % 30), bytes, length, font, 0, 0);
            delete[] bytes;
            ++runs;
        }
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    SetResourceImageLoader(nullptr);
    std::printf("cell text: %ld lines drawn%s\n", runs, ok ? "" : ", a segment left its text");
    return ok ? 0 : 1;
}
