// Window layouts from dialog templates.
//
// Many built-in windows and dialogs are laid out in dialog templates of the
// resource library but run as the program's own window objects on a
// NativeWindow. A template is read by letting the window manager build it
// once as a hidden dialog: while the dialog initialises, its frame becomes a
// new NativeWindow and each of its controls a field of the program; then the
// dialog is destroyed. The same conversion adds a template's controls to an
// existing container.
//
// Control class to field type, from the first two letters of the control's
// class name in capitals: B 1 (button), E 2 (edit), L 4 (list box); ST 3
// (static), SC 5 (scroll bar), SP 8 (splitter); S or C followed by L 6 (the
// second list kind) and by O 7 (combo box); anything else 0 (skipped).
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "platform/gui/gui_types.h"
#include "platform/modules/dialog_template.h"

class ContainerObject;
class NativeWindow;
class VisualObject;

// Control types of a template's controls.
constexpr int16_t ControlTypeNone = 0;
constexpr int16_t ControlTypeButton = 1;
constexpr int16_t ControlTypeEdit = 2;
constexpr int16_t ControlTypeStatic = 3;
constexpr int16_t ControlTypeListBox = 4;
constexpr int16_t ControlTypeScrollBar = 5;
constexpr int16_t ControlTypeSecondList = 6;
constexpr int16_t ControlTypeComboBox = 7;
constexpr int16_t ControlTypeSplitter = 8;

// Identifiers of the default and the cancel button, and the texts such a
// button without a text of its own shows.
constexpr int16_t DefaultButtonIdentifier = 254;
constexpr int16_t CancelButtonIdentifier = 255;
constexpr int32_t TextDefaultButton = 709;
constexpr int32_t TextCancelButton = 710;
// The template whose fields all take a light grey background, and the
// template whose control 92 has no border and 902 is narrower.
constexpr int32_t GreyFieldsTemplate = 28998;
constexpr int32_t EditingWindowTemplate = 200;

int16_t ControlTypeOfClass(const char* className);
// The kind word of a native window for a dialog frame's style.
uint16_t KindWordForDialogStyle(uint32_t style);
// The colours of a field converted from a control of the type (for
// buttons, of the style code) in the look that is on; the conversion gives
// them when the control bitmap was loaded at start-up.
void ApplyTemplateFieldColours(VisualObject& field, int16_t type, int16_t buttonCode, bool withBorder,
                               int32_t templateNumber);
// The window's text up to the text's capacity.
void GetWindowTextInto(platform::HWND window, CountedString& out);

// Adds the controls of template number templateNumber of the resource
// library to the container: each control's rectangle moved by the offsets,
// its identifier by the identifier offset, hidden when show is false.
// templateBaseUnits: the template's own base units instead of the measured
// ones. A dialog that cannot be made is fatal.
void RunDialogFromTemplate(ContainerObject* container, int32_t templateNumber, int16_t xOffset,
                           int16_t yOffset, int32_t identifierOffset, bool show, bool templateBaseUnits);
// The same from a template at hand (templateNumber names it for the
// template-specific rules).
void RunDialogFromLayout(ContainerObject* container, const platform::DialogTemplate& layout,
                         int32_t templateNumber, int16_t xOffset, int16_t yOffset, int32_t identifierOffset,
                         bool show);

// A native window laid out from template templateNumber, with the content
// (owned by the window from now on) holding the converted controls.
NativeWindow* NativeWindowDialog(VisualObject* content, int32_t templateNumber, bool templateBaseUnits);
NativeWindow* NativeWindowDialogFromLayout(VisualObject* content, const platform::DialogTemplate& layout,
                                           int32_t templateNumber);
