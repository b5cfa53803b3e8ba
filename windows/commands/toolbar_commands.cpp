/*
 * Runs the toolbar commands along two paths. Setting a button size and hiding take a dock area
 * number and go straight to the host; the rest resolve a class name, open that class's table and
 * install, remove or redraw its toolbar. Both paths fetch the host only after their parameters
 * have passed, so a bad name or number ends the command before a missing host is reported.
 */
#include "windows/commands/toolbar_commands.h"

#include <string>

#include "core/memory/counted_string.h"
#include "core/memory/service.h"
#include "core/text/named_constants.h"
#include "core/values/value_cell.h"
#include "method/command_numbers.h"
#include "method/run/application_commands.h"
#include "method/run/execution_context.h"
#include "method/store/class_method_table.h"
#include "method/store/parameter_access.h"
#include "method/store/toolbar_class_storage.h"
#include "method/stored_method_line.h"
#include "method/text/class_names.h"
#include "windows/commands/toolbar_class_show.h"
#include "windows/toolbar_host.h"
#include "windows/toolbar_part.h"

namespace {

// The named constants of the dock areas.
constexpr int16_t FirstDockAreaConstant = 450;
constexpr int16_t LastDockAreaConstant = 454;
// The dock areas the show and hide commands reach.
constexpr int32_t FirstDockArea = 1;
constexpr int32_t LastDockArea = 6;
// The program's host; a command run before start-up made it is the fatal
// error of a part nobody installed (null when that returns).
ToolbarHost* Host() {
    ToolbarHost* host = ProgramToolbarHost();
    if (host == nullptr)
        ServiceNotInstalled("toolbars", "host");
    return host;
}

// Strips spaces and tabs from both ends; text made of nothing else becomes empty, which AreaOfText
// answers with 0.
std::string Trimmed(const uint8_t* bytes, int32_t length) {
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

int16_t AreaOfText(const std::string& text) {
    if (text.empty())
        return 0;
    // This only checks which characters occur, so signs alone still reach stol. What stol throws,
    // for such text or for a number too large, is swallowed, and the text is then tried as a
    // constant's name, as is a 0.
    bool digits = text.find_first_not_of("+-0123456789") == std::string::npos;
    if (digits) {
        try {
            long value = std::stol(text);
            if (value != 0)
                return static_cast<int16_t>(value);
        } catch (...) {
        }
    }
    int16_t n = 0;
    if (FindConstantByDisplayText(FirstDockAreaConstant, LastDockAreaConstant, String255(text.c_str()), n))
        return static_cast<int16_t>(ConstantValue(n));
    return 0;
}

// The class the name gives, as a menu class or a window class.
int16_t ResolveToolbarClass(const CountedString& name, const ItemAddress& address, ResolvedClass& out) {
    // A running method supplies the library and class item the lookup starts from; without one,
    // the library of the address serves, with class item 0.
    ExecutionContext* running = ExecutionContext::FromAddress(address);
    Library* classLibrary = running != nullptr ? running->GetLibrary() : address.m_library;
    int32_t classItem = running != nullptr ? running->ClassItem() : 0;
    int16_t number = 0;
    int16_t answer = ResolveClassName(name, classLibrary, classItem, address, out, number, false, false,
                                      MenuClassKind, WindowClassKind);
    // Answer 1 becomes an error here, so callers can treat every value but 0 as a reason to stop.
    return answer == 1 ? ErrorNoMenuClass : answer;
}

int16_t DockAreaCommand(CommandLine& line, const ItemAddress& address) {
    FullValueCell value;
    GetParameterValue(line, 0, address, value, false);
    int32_t area = value.GetInteger();
    // Numbers outside 1 to 6 end the command quietly; those that pass fit the 16-bit side below.
    if (area < FirstDockArea || area > LastDockArea)
        return 0;
    ToolbarHost* host = Host();
    if (host == nullptr)
        return 0;
    auto side = static_cast<int16_t>(area);
    // The size is set before the toolbar is shown. An area without a toolbar part skips that step
    // but is still passed to ShowToolbar.
    if (line.Command() == CommandSetToolbarButtonSize) {
        if (ToolbarPart* part = host->ToolbarAt(side))
            part->SetLargeButtons(line.TestOption(1));
        host->EndDrag();
        host->ShowToolbar(side);
    } else {
        host->EndDrag();
        host->HideToolbar(side);
    }
    return 0;
}

} // namespace

int16_t SplitToolbarPlace(const CountedString& text, CountedString& name) {
    const uint8_t* bytes = text.Text();
    int32_t length = text.Length();
    int32_t slash = 0;
    // For "Tools/3" the scan stops at 5, giving the name "Tools" and the area text "3". Without a
    // slash it runs to the length and the whole text is the name. The name is not trimmed; the
    // area text is.
    while (slash < length && bytes[slash] != '/')
        ++slash;
    name.SetBytes(bytes, slash);
    if (slash >= length)
        return 0;
    return AreaOfText(Trimmed(bytes + slash + 1, length - slash - 1));
}

int16_t ExecuteToolbarCommands(CommandLine& line, const ItemAddress& address) {
    uint16_t command = line.Command();
    if (command == CommandSetToolbarButtonSize || command == CommandHideToolbar)
        return DockAreaCommand(line, address);

    String255 text;
    GetParameterText(line, address, text, false);
    String255 name;
    int16_t area = 0;
    // Only an install splits its text; for the other commands a slash stays part of the class
    // name.
    if (command == CommandInstallToolbar)
        area = SplitToolbarPlace(text, name);
    else
        name.Copy(text);
    ResolvedClass named;
    if (int16_t error = ResolveToolbarClass(name, address, named))
        return error;
    // The table reports a failed opening through error, so it must be checked before anything is
    // read from the table.
    int16_t error = 0;
    ClassMethodTable table(named.library, named.classItem, error);
    if (error != 0)
        return error;
    ToolbarHost* host = Host();
    if (host == nullptr)
        return 0;
    host->EndDrag();
    if (command == CommandInstallToolbar) {
        if (GetToolbarClassItemCount(table) >= 1)
            ShowToolbarClassOf(*host, table, named.library, area);
        return 0;
    }
    // The host is given the name stored in the class header, not the class name from the
    // parameter, to find the toolbar to remove or redraw.
    ToolbarClassHeader header;
    ReadToolbarClassHeader(table, header);
    if (command == CommandRemoveToolbar)
        host->RemoveToolbarClass(header.name);
    else
        host->RefreshToolbarControls(header.name, line.TestOption(4));
    return 0;
}
