// The debugger road: the example's library with a start-up method that only
// puts its menu on the bar, and the Sum line of that menu given its break
// line 2 (a line that does not parse is kept as the break line, which the
// example's tool refuses, so the road writes it into the stored method);
// the real program started with it on a private Xvfb server and driven by
// the debugger road's probe as a developer drives it (debugger_road_probe.cpp
// tells the steps): the debugger turned on from the Library menu, the stop
// at the break line, a breakpoint, a step over, a watch on TOTAL with its
// value window, a value typed in it, and the message of the sum. The program
// ends with exit code 0 within two minutes, nothing on standard error but
// the text of that message.
#include "main_road_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "method/debug/method_debugger.h"
#include "method/method_code.h"
#include "method/store/class_method_table.h"
#include "method/store/command_templates.h"
#include "method/stored_method_line.h"
#include "tests/support/road_library.h"

namespace {

using namespace main_road;

// The number of Sum in the start-up class, as its text's name gives it.
constexpr int16_t SumMethod = 2;
constexpr int32_t SumBreakLine = 2;

class DebuggerRoad : public MainRoadTest {
protected:
    // Replaces line 2 of Sum by the break line; 0 or the error.
    int16_t WriteBreakLine(const std::string& name) {
        setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        platform::ModuleRecord* texts = platform::LoadLibrary((m_root / "bin/zervares.so").c_str());
        EXPECT_NE(texts, nullptr);
        platform::ModuleRecord* previous = ResourceLibrary();
        SetResourceLibrary(texts);
        SetMessageBoxResponder([](int32_t, const CountedString&) { return true; });
        EXPECT_EQ(StartDataManagement(), 0);
        ClassStore().SetConvertedContent(true);
        int16_t error = -1;
        {
            LibraryFile library;
            String255 folder((Work().string() + "/").c_str());
            error = library.Open(nullptr, String255(name.c_str()), &folder, 0, false, false, false, true, nullptr);
            int32_t item = 0, startup = 0;
            String255 className;
            int32_t type = 0;
            while (error == 0 && startup == 0 && library.NextItemByName(item, &className, type, true, true))
                if (std::string(className.CText()) == "STARTUP")
                    startup = item;
            if (error == 0 && startup != 0) {
                ClassMethodTable table(&library, startup, error);
                if (error == 0) {
                    table.SelectMethod(SumMethod);
                    MethodCode code;
                    table.LoadMethodWithOffsets(code, true);
                    EditableCommandLine line(DebugLineBreak);
                    const char* message = "Sum";
                    line.SetParameter(0, KindRawText, reinterpret_cast<const uint8_t*>(message),
                                      static_cast<int32_t>(std::strlen(message)));
                    code.ReplaceLine(SumBreakLine, line);
                    code.SetMethodNumber(SumMethod);
                    error = table.StoreMethod(code);
                    if (error == 0)
                        error = table.Save(true);
                }
            } else if (error == 0) {
                error = -2;
            }
            library.Close();
        }
        StopDataManagement();
        SetMessageBoxResponder(nullptr);
        SetResourceLibrary(previous);
        if (texts != nullptr)
            platform::FreeLibrary(texts);
        return error;
    }
};

TEST_F(DebuggerRoad, UnderXvfb) {
    if (std::string(ZERVA_DEBUGGER_ROAD_PROBE).empty())
        GTEST_SKIP() << "the debugger road's probe needs X11 with XTest and cairo";
    const std::string name = "DEBUG.zv7";
    Outcome made = MakeLibrary(name, "Install menu STARTUP\r\n");
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    ASSERT_EQ(WriteBreakLine(name), 0);

    // The method's message, 3 + 100, is all the program writes to standard
    // error.
    if (!ExpectCleanProbeRun(ZERVA_DEBUGGER_ROAD_PROBE, "DEBUG", "103\n"))
        return;
}

} // namespace
