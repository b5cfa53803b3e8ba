// Registration of the standard control classes and the standard dialog
// class.
#include "platform/gui/controls.h"

#include "platform/gui/control_support.h"
#include "platform/gui/cursors.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/scroll_bar.h"
#include "platform/gui/window_class.h"
#include "platform/gui/window_styles.h"

namespace platform {

namespace controls {

// A negative background marks a dialog class: it gets DLGWINDOWEXTRA bytes and the button face
// colour. CS_GLOBALCLASS is added for every class registered here.
void RegisterControlClass(const char* name, WNDPROC procedure, uint32_t style, int background) {
    WNDCLASS info;
    info.style = style | CS_GLOBALCLASS;
    info.lpfnWndProc = procedure;
    info.cbWndExtra = background < 0 ? DLGWINDOWEXTRA : 0;
    info.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // A class background may be a system colour index plus one in place of a brush handle; the one
    // keeps index 0 distinct from a null brush.
    info.hbrBackground =
        reinterpret_cast<HBRUSH>(static_cast<uintptr_t>((background < 0 ? COLOR_BTNFACE : background) + 1));
    info.lpszClassName = name;
    RegisterClass(&info);
}

} // namespace controls

void RegisterStandardControls() {
    WNDCLASS existing;
    // The button class is registered first and stands for the whole set, so repeated calls do
    // nothing.
    if (GetClassInfo(nullptr, ButtonClassName, &existing))
        return;
    using namespace controls;
    RegisterControlClass(ButtonClassName, ButtonProc, CS_DBLCLKS, COLOR_BTNFACE);
    RegisterControlClass(StaticClassName, StaticProc, 0, COLOR_BTNFACE);
    RegisterControlClass(EditClassName, EditProc, CS_DBLCLKS, COLOR_WINDOW);
    RegisterControlClass(ListBoxClassName, ListBoxProc, CS_DBLCLKS, COLOR_WINDOW);
    // The dropped list shares the list box procedure and differs only in its class name and
    // CS_SAVEBITS.
    RegisterControlClass(ComboListClassName, ListBoxProc, CS_DBLCLKS | CS_SAVEBITS, COLOR_WINDOW);
    RegisterControlClass(ComboBoxClassName, ComboBoxProc, CS_DBLCLKS, COLOR_WINDOW);
    RegisterScrollBarClass();
    // The dialog class: background -1 asks for the dialog's extra bytes.
    RegisterControlClass(DialogClassName, DefDlgProc, CS_SAVEBITS | CS_DBLCLKS, -1);
}

} // namespace platform
