// Drawing one page of an output job.
//
// A page of the store (or one read back from the page files) is drawn item
// by item in chain order into a drawing port: on the printer, where a page
// wider than the paper goes out in pieces across, or in a screen report
// window, where the visible part is drawn and, when the user copies, the
// texts inside a rectangle are captured as text. A screen job that is
// printed is scaled from the screen's resolution to the printer's.
#pragma once

#include <cstdint>
#include <string>

#include "shell/drawing/geometry.h"

class DrawingPort;
class OutputJob;
struct PageHeader;

struct PageDrawRequest {
    // Where the page's origin lies in the port.
    int32_t horizontalOffset = 0;
    int32_t verticalOffset = 0;
    // The part of the port drawn into.
    Rect clip{0, 0, 32767, 32767};
    // Drawing on the printer (the job's own or a screen job printed).
    bool printing = false;
    // The piece across, 1 for the first.
    int32_t piece = 1;
    // Capture mode: the texts lying wholly inside the clip are appended,
    // a tab between texts on one line, CR LF between lines.
    std::string* capture = nullptr;
};

// Draws the page into the port. While printing the user may cancel every
// ten items: the job is then stopped and the walk ends.
void DrawPage(OutputJob& job, const PageHeader& page, DrawingPort& port, const PageDrawRequest& request);
