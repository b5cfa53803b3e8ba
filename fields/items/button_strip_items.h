// Button strip items: the button strip of a window class (design) or of an
// open window (run time), reached as member 800 of the window class's item
// or of the window instance item, and its buttons, the members of the
// strip's buttons group 801.
//
// The buttons are the lines of the strip's pane list (windows/
// button_strip_part.h): column 1 the style word, column 2 the width. A
// class keeps the list in its properties row (columns 25 to 27, fields/
// window_class_parts.h); an open window shows the strip part's own list,
// and the part keeps the per-button text, icon, alignment, colour and
// progress values that only the run-time buttons reach:
//
//   PROPERTY  BUTTON VALUE                      KEPT IN
//   449       bit 30 of the style word          the list
//   494       bits 0-3, constants 475 to 477    the list
//   802       bits 4-6, constants 681, 682      the list
//   810       bits 7-9, constants 170, 171      the list
//   404       the width (at least 10)           the list
//   444       the text                          the part
//   250, 468  the icon, the alignment           the part
//   416       the colour number (code + 1)      the part
//   806-808   progress minimum, maximum, value  the part
//   809       the pane is a progress meter      the part
//
// The items keep identities only (the window and its serial, the class's
// library and item, the button number) and find the list and the part
// again in every request; a window that is closed, or has no strip part,
// answers its assignments with 0 and its reads through the base.
#pragma once

#include <cstdint>

#include "notation/core/kinded_item.h"

class Library;
class WindowInstance;

constexpr int32_t NotationButtonStripItem = 48;
constexpr int32_t NotationButtonStripButtonItem = 49;
// The strip's code under its window or class, and its buttons group.
constexpr int16_t PropertyButtonStrip = 800;
constexpr int16_t PropertyStripButtons = 801;
// At most so many buttons.
constexpr int32_t StripButtonLimit = 20;

struct ButtonStripItemState {
    WindowInstance* m_window;
    uint32_t m_serial;
    Library* m_library;
    int32_t m_class;
    int16_t m_button;
    bool operator==(const ButtonStripItemState& other) const {
        return m_window == other.m_window && m_library == other.m_library && m_class == other.m_class &&
               m_button == other.m_button;
    }
};

class ButtonStripItem : public KindedItem<ButtonStripItem, ButtonStripItemState> {
public:
    explicit ButtonStripItem(const ButtonStripItemState& state);

    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;

    const ButtonStripItemState& State() const { return *this; }
    // Set when the item stands for a class's strip: no window, a class
    // given, its library open.
    bool IsDesign() const { return m_design; }

private:
    bool m_design = false;
};

class ButtonStripButtonItem : public KindedItem<ButtonStripButtonItem, ButtonStripItemState> {
public:
    explicit ButtonStripButtonItem(const ButtonStripItemState& state);

    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
    // A button with a code of its own is written as the base writes it,
    // else by its number.
    bool WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) override;

    const ButtonStripItemState& State() const { return *this; }
    int16_t Button() const { return m_button; }
    bool IsDesign() const { return m_design; }

private:
    bool m_design = false;
};

// A new strip item (code 0 becomes 800). Without a parent: the window
// instance item of the window when one is given, else the window class's
// item.
NotationItem* MakeButtonStripItem(const ItemAddress& caller, WindowInstance* window, Library* library,
                                  int32_t classItem, NotationItem* parent, int16_t code);
// A new strip item and its buttons group (801).
NotationItem* MakeButtonsGroupItem(const ItemAddress& caller, WindowInstance* window, Library* library,
                                   int32_t classItem);
// A new button item; without a parent under MakeButtonsGroupItem.
NotationItem* MakeButtonStripButtonItem(const ItemAddress& caller, WindowInstance* window, Library* library,
                                        int32_t classItem, int16_t button, NotationItem* parent,
                                        int16_t code);

// Registers the strip as child 800 of a window class's typed item.
void RegisterButtonStripItems();
