// The class generator's default fonts answered from the program's table of
// default fonts, as the installed program answers them.
#pragma once

#include "design/class_generator.h"
#include "shell/app/default_fonts.h"

namespace test_support {

// Installs the answer and gives back the installation it replaced, for the
// fixture's tear-down to put back.
inline Service<void(int, FontSpec&)>::Function InstallGeneratorDefaultFonts() {
    Service<void(int, FontSpec&)>::Function previous = ClassGenerator().defaultFont.Installation();
    ClassGenerator().defaultFont = [](int number, FontSpec& out) { FontSpec::Copy(out, DefaultFont(number)); };
    return previous;
}

}  // namespace test_support
