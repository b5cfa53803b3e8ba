// What every in-process start-up test begins with: its own settings folder,
// a fresh headless desktop, the resource library loaded and made the
// program's, and the settings store chosen as for a program in folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/text/resource_text.h"
#include "platform/display/display.h"
#include "platform/modules/modules.h"
#include "shell/app/settings_store.h"

// Answers the loaded resource library (null when it could not be loaded).
inline platform::ModuleRecord* StartHeadless(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "config");
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    setenv("ZERVA_DISPLAY", "headless", 1);
    platform::CloseDisplay();
    EXPECT_EQ(platform::OpenDisplay(), platform::DisplayKind::Headless);
    platform::ModuleRecord* library = platform::LoadLibrary(ZERVA_BIN_DIR "/zervares.so");
    EXPECT_NE(library, nullptr);
    SetResourceLibrary(library);
    ConfigureSettingsStoreFromProgram((folder / "zerva7").c_str());
    return library;
}
