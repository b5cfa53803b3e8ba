// A screen report of three stored pages for the tests of its window and its
// painting: each page holds, in the page header so the body band does not
// cut them, a frame at (10, 10) and the text "page n" below it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "output/output_job.h"

namespace output_test {

// Opens the job to the screen without margins and stores its pages 0 to 2,
// each with a frame of the size and its text at textTop.
inline void StoreFramedPages(OutputJob& job, int16_t frameWidth, int16_t frameHeight, int16_t textTop) {
    int16_t error = 0;
    job.Init(OutputJobReport, OutputToScreen, error);
    job.topMargin = 0;
    job.leftMargin = 0;
    job.quiet = true;
    EXPECT_EQ(job.OpenDestination(false), 0);
    for (int page = 0; page < 3; ++page) {
        job.position = MakePosition(page, 0);
        PrintItemHeader frame;
        frame.kind = PrintItemFirstGraphic;
        frame.section = SectionPageHeader;
        frame.top = 10;
        frame.left = 10;
        frame.width = frameWidth;
        frame.height = frameHeight;
        job.AddPrintItem(frame, nullptr);
        std::string text = "page " + std::to_string(page);
        PrintItemHeader item;
        item.kind = PrintItemText;
        item.section = SectionPageHeader;
        item.top = textTop;
        item.left = 10;
        FontSpec::Set(item.font, "Arial", 10, 0, 0, 0);
        item.dataLength = static_cast<int32_t>(text.size());
        job.AddPrintItem(item, reinterpret_cast<const uint8_t*>(text.data()));
    }
    job.position = MakePosition(3, 0);
    job.FlushPages();
}

} // namespace output_test
