// Window instances and their fields as notation reaches them.
//
// A WindowInstanceItem (kind 24) stands for one open window instance, a
// FieldInstanceItem (kind 25) for one field or background object of an open
// window. Both keep the window's address with its serial number, and count
// as live only while a visual object of that serial is there, so a closed
// window makes them answer nothing. A field item keeps the object's index
// and field ident in the window's working copy of its class, and finds its
// object again by the ident when other fields are added or removed.
//
// The window item answers its fields groups (151 fields, 152 background
// objects; objects inside repeating-row fields are reached through their
// field) and the properties of the open window; the field item answers the
// properties of the field, read from the working copy and changed in both
// the working copy and the live field. The root's members 62 (the current
// field), 66 (the window of the running method's class) and 76 (the front
// window) and its group 70 (the open window instances) are registered here.
#pragma once

#include <cstdint>

#include "notation/core/kinded_item.h"

class ClassObjectIterator;
class VisualObject;
class WindowInstance;

constexpr int32_t NotationWindowInstanceItem = 24;
constexpr int32_t NotationFieldInstanceItem = 25;

struct WindowInstanceItemState {
    VisualObject* m_window = nullptr;
    uint32_t m_serial = 0;
    bool operator==(const WindowInstanceItemState& other) const { return m_window == other.m_window; }
};

class WindowInstanceItem : public KindedItem<WindowInstanceItem, WindowInstanceItemState> {
public:
    explicit WindowInstanceItem(const WindowInstanceItemState& state);
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
    // The window while it is open (the same serial), else null; a closed
    // window's address is dropped.
    WindowInstance* LiveWindow();
    // 800: the window's button strip (the first open window of the
    // caller's class when this one is gone).
    NotationItem* MakeChild(const ItemAddress& caller, int16_t code) override;
};

struct FieldInstanceItemState {
    VisualObject* m_window = nullptr;
    uint32_t m_serial = 0;
    // The window as a window instance, found once: the serial tells that
    // the object at m_window is still the one it was found for.
    WindowInstance* m_instance = nullptr;
    int16_t m_index = 0;
    bool m_orderNumber = false;
    int32_t m_ident = 0;
    bool m_background = false;
    bool operator==(const FieldInstanceItemState& other) const {
        return m_window == other.m_window && m_index == other.m_index;
    }
};

class FieldInstanceItem : public KindedItem<FieldInstanceItem, FieldInstanceItemState> {
public:
    explicit FieldInstanceItem(const FieldInstanceItemState& state);
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
    NotationItem* MakeChild(const ItemAddress& caller, int16_t code) override;
    bool WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) override;

    WindowInstance* LiveWindow();
    // The object's index now, sought again by its ident when the stored
    // index holds another object (0 when it is gone).
    int16_t CurrentIndex();
    // The same with an iterator the caller holds over the working copy.
    int16_t CurrentIndexIn(ClassObjectIterator& it);
    void SetReachedByOrderNumber(bool on) { m_orderNumber = on; }
};

// A new window item; without a parent it hangs from the root's open
// windows group (70).
NotationItem* MakeWindowInstanceItem(const ItemAddress& caller, WindowInstance* window, NotationItem* parent,
                                     int16_t code);
// A new field item; without a parent it hangs from the fields group of the
// window (151, or 152 for a background object), or from the container group
// of the repeating-row field that holds it.
NotationItem* MakeFieldInstanceItem(const ItemAddress& caller, WindowInstance* window, int16_t index,
                                    bool background, NotationItem* parent, int16_t code);

// Registers the root's members and group of windows.
void RegisterWindowInstanceItems();
