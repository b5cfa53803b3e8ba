// Compares a part of the headless screen with a reference picture in
// tests/shell/reference/ (or the folder the test binary names). The part is
// saved beside the test binary (or in ZERVA_SCREENSHOT_DIR); where it differs, a picture of the differences is
// saved too. Text may be drawn by another version of the fonts, so a few
// differing pixels are allowed.
#pragma once

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/display/display.h"

// A test binary names its own folder of references; the shell's by default.
#ifndef ZERVA_REFERENCE_DIR
#define ZERVA_REFERENCE_DIR ZERVA_SHELL_REFERENCE_DIR
#endif

namespace reference_picture {

inline std::string OutputPath(const std::string& name) {
    std::error_code error;
    std::filesystem::path folder;
    if (const char* chosen = std::getenv("ZERVA_SCREENSHOT_DIR"))
        folder = chosen;
    else
        folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path().parent_path() /
                 "screenshots";
    std::filesystem::create_directories(folder, error);
    return (folder / name).string();
}

inline bool ChannelsDiffer(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
        int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > 48 || d < -48)
            return true;
    }
    return false;
}

// The screen from left, top to right, bottom against reference/<name>.png;
// allowedPerThousand of its pixels may differ.
inline void ExpectScreenMatches(const std::string& name, int left, int top, int right, int bottom,
                                int allowedPerThousand = 10) {
    // Two tests run side by side may save the same part under one name: each
    // saves and reads its own file, then moves it into place whole.
    std::string actualPath = OutputPath(name + "_headless.png");
    std::string ownPath = actualPath + "." + std::to_string(getpid()) + ".part";
    ASSERT_TRUE(platform::SaveScreenshot(ownPath.c_str(), left, top, right, bottom));
    std::string reference = std::string(ZERVA_REFERENCE_DIR) + "/" + name + ".png";
    cairo_surface_t* expected = cairo_image_surface_create_from_png(reference.c_str());
    cairo_surface_t* actual = cairo_image_surface_create_from_png(ownPath.c_str());
    std::error_code moved;
    std::filesystem::rename(ownPath, actualPath, moved);
    ASSERT_EQ(cairo_surface_status(actual), CAIRO_STATUS_SUCCESS);
    if (cairo_surface_status(expected) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(expected);
        cairo_surface_destroy(actual);
        FAIL() << "no reference picture: " << reference << "; the picture is in " << actualPath;
    }
    int width = cairo_image_surface_get_width(actual), height = cairo_image_surface_get_height(actual);
    EXPECT_EQ(cairo_image_surface_get_width(expected), width);
    EXPECT_EQ(cairo_image_surface_get_height(expected), height);
    if (cairo_image_surface_get_width(expected) == width &&
        cairo_image_surface_get_height(expected) == height) {
        cairo_surface_t* difference = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_surface_flush(expected);
        cairo_surface_flush(actual);
        cairo_surface_flush(difference);
        int differing = 0;
        for (int y = 0; y < height; ++y) {
            auto row = [y](cairo_surface_t* s) {
                return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) +
                                                   static_cast<size_t>(y) *
                                                       cairo_image_surface_get_stride(s));
            };
            uint32_t* e = row(expected);
            uint32_t* a = row(actual);
            uint32_t* d = row(difference);
            for (int x = 0; x < width; ++x) {
                bool off = ChannelsDiffer(e[x] & 0xFFFFFF, a[x] & 0xFFFFFF);
                differing += off;
                d[x] = off ? 0xFF0000 : ((a[x] & 0xFEFEFE) >> 1) | 0x808080;
            }
        }
        cairo_surface_mark_dirty(difference);
        if (differing > width * height * allowedPerThousand / 1000) {
            std::string differencePath = OutputPath(name + "_difference.png");
            std::string ownDifference = differencePath + "." + std::to_string(getpid()) + ".part";
            cairo_surface_write_to_png(difference, ownDifference.c_str());
            std::error_code movedDifference;
            std::filesystem::rename(ownDifference, differencePath, movedDifference);
            ADD_FAILURE() << differing << " pixels differ from " << reference << "; see " << actualPath
                          << " and " << differencePath;
        }
        cairo_surface_destroy(difference);
    }
    cairo_surface_destroy(actual);
    cairo_surface_destroy(expected);
}

} // namespace reference_picture
