// The nine reference entries of a report class as notation reaches them.
//
// A report class keeps in its settings record nine entries, each a
// variable reference with four flags (the references the report sorts and
// breaks on). A ReportEntryItem (kind 20) stands for entry n of a class by
// library, class and number; it answers the entry's variable name (443)
// and flags (540 to 543). The class's entries group (532) finds, walks,
// inserts and removes entries; an insertion moves the entries after it up
// by one and is refused while entry 9 is set, since the move would lose it.
#pragma once

#include <cstdint>

#include "notation/core/kinded_item.h"

class Library;

constexpr int32_t NotationReportEntryItem = 20;
constexpr int16_t ReportEntryPropertyVariable = 443;
constexpr int16_t FirstReportEntryFlag = 540, LastReportEntryFlag = 543;

struct ReportEntryItemState {
    Library* m_library = nullptr;
    int32_t m_class = 0;
    int16_t m_number = 0;
    bool operator==(const ReportEntryItemState& other) const {
        return m_library == other.m_library && m_class == other.m_class && m_number == other.m_number;
    }
};

class ReportEntryItem : public KindedItem<ReportEntryItem, ReportEntryItemState> {
public:
    explicit ReportEntryItem(const ReportEntryItemState& state);
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
    bool WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) override;
    int16_t Entry() const { return m_number; }
    Library* GetLibrary() const { return m_library; }
    int32_t ClassItem() const { return m_class; }
    bool IsValid() const;
};

// A new entry item; without a parent it hangs from the report class's
// entries group.
NotationItem* MakeReportEntryItem(const ItemAddress& caller, Library* library, int32_t classItem,
                                  int16_t entry, NotationItem* parent, int16_t code);

// The entries group of a live report class.
int16_t AnswerReportEntries(NotationItem* item, Library* library, int32_t classItem, int16_t p, int16_t c,
                            int16_t d, NotationCallRecord& record, ValueCell& result);
