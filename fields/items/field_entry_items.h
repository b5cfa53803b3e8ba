// The entries of a repeating-row field's two entry arrays as notation
// reaches them: a FieldEntryItem (kind 36) stands for entry k of the first
// array (property 485 of the field) or of the second (486), of a field of a
// window class (by library, class and the field's index and ident) or of a
// field of an open window (by the window and its serial). It answers the
// entry's colour (464), line style (469), flag (496) and position (497; the
// second array keeps its positions from the start of the field's third
// part, and answers them so). The entry groups 485 and 486 find, walk, add
// (in order of position) and remove entries.
#pragma once

#include <cstdint>

#include "notation/core/kinded_item.h"

class ClassObjectIterator;
class Library;
class VisualObject;
class WindowInstance;

constexpr int32_t NotationFieldEntryItem = 36;
constexpr int16_t FirstEntryGroup = 485, SecondEntryGroup = 486;
constexpr int16_t EntryPropertyColour = 464, EntryPropertyLineStyle = 469, EntryPropertyField = 473,
                  EntryPropertyArray = 495, EntryPropertyFlag = 496, EntryPropertyPosition = 497;

struct FieldEntryItemState {
    Library* m_library = nullptr;
    int32_t m_class = 0;
    int16_t m_field = 0;
    int32_t m_fieldIdent = 0;
    int16_t m_number = 0;
    bool m_first = false;
    VisualObject* m_window = nullptr;
    uint32_t m_serial = 0;
    bool operator==(const FieldEntryItemState& other) const {
        const bool sameOwner = m_window != nullptr ? m_window == other.m_window
                                                   : m_library == other.m_library && m_class == other.m_class;
        return sameOwner && m_fieldIdent == other.m_fieldIdent && m_number == other.m_number &&
               m_first == other.m_first;
    }
};

class FieldEntryItem : public KindedItem<FieldEntryItem, FieldEntryItemState> {
public:
    explicit FieldEntryItem(const FieldEntryItemState& state);
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
    bool WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) override;

    int16_t Number() const { return m_number; }
    bool IsFirstArray() const { return m_first; }
    // The open window while it is open (window-based items).
    WindowInstance* LiveWindow() const;
    bool IsLive() const;
    bool SameContainer(const FieldEntryItem& other) const;
};

// Answers a request of the entry group p (485 or 486) on the repeating-row
// field the iterator stands on; window is the open window whose working
// copy the iterator walks, or null for a class.
int16_t AnswerFieldEntryGroup(ClassObjectIterator& iterator, WindowInstance* window, NotationItem* item,
                              int16_t p, int16_t c, int16_t d, NotationCallRecord& record, ValueCell& result);
