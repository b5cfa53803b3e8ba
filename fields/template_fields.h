// The field kinds a window layout made from a dialog template needs besides
// the text and button controls and the list fields (fields/list_field_base.h,
// and fields/list_box_controls.h for the second list kind): the combo box (the scroll-bar control is
// fields/scroll_bar_control.h, the splitter bar fields/splitter_bar.h).
//
// These are the least of the fields: each keeps its kind, rectangle,
// identifier, text and the options its template control asked for, and is
// linked into its container, which owns it. Drawing and handling the mouse
// and keyboard come with the field classes themselves (the combo box has
// them from its combo control).
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "fields/combo_fields.h"
#include "fields/list_field_base.h"
#include "shell/native_windows/visual_object.h"

class ContainerObject;

// A field that keeps its text (the least field has nothing else to show).
class TemplateField : public VisualObject {
public:
    ZERVA_ALLOCATED_CLASS

    void SetText(const CountedString& text, bool) override { m_text.Copy(text); }
    void GetText(CountedString& out) const override { out.Copy(m_text); }

protected:
    TemplateField(int16_t kindCode, int16_t identifier, ContainerObject* container, Rect rect);

private:
    String255 m_text;
};

// The combo box of a template is the combo box field (fields/combo_fields.h)
// bound to no list variable: its entry shows the text of the chosen line of
// the lines it is given.
