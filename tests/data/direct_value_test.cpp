// Values read and written through a remembered way to their record buffer
// (DirectValueSlot): the values, the rounding and the cut of the ordinary
// way, and a way that no longer holds (its buffer gone, a list line in use,
// another session) is not taken: the value comes the ordinary way.

#include <gtest/gtest.h>

#include <string>

#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/records/record_buffer.h"
#include "tests/data/data_management_fixture.h"

namespace {

Library* FakeLibrary() {
    static char library;
    return reinterpret_cast<Library*>(&library);
}

class DirectValueTest : public DataManagementTest {
protected:
    void SetUp() override {
        DataManagementTest::SetUp();
        if (HasFatalFailure())
            return;
        m_session = MainDataSession();
        ASSERT_NE(m_session, nullptr);
        m_address.m_library = FakeLibrary();
        m_address.m_word1 = 11;
        MakeLocals();
    }
    // The locals of a method: a number of 2 places and a text of 5.
    void MakeLocals() { MakeLocalsAt(m_address); }
    void MakeLocalsAt(const ItemAddress& address) {
        FileClassEntry* entry = CurrentDataContext()->FindFileClassEntry(address, GroupMethodLocals);
        ASSERT_NE(entry, nullptr);
        int16_t error = 0;
        auto* definition = new RecordDefinition(error);
        FieldType number;
        number.valueType = TypeNumber;
        number.subtype = 2;
        definition->SetFieldType(1, number);
        definition->SetFieldName(1, String255("N"));
        FieldType text;
        text.valueType = TypeCharacter;
        text.length = 5;
        definition->SetFieldType(2, text);
        definition->SetFieldName(2, String255("T"));
        definition->ClearChanged();
        entry->SetDefinitions(definition);
    }
    VariableReference Local(int16_t field) const { return LocalAt(m_address, field); }
    static VariableReference LocalAt(const ItemAddress& address, int16_t field) {
        VariableReference reference;
        reference.Init();
        reference.SetAddress(address);
        reference.m_group = GroupMethodLocals;
        reference.m_field = field;
        return reference;
    }
    static std::string Shown(ValueCell& value) {
        String255 text;
        value.FormatText(text, false);
        return std::string(reinterpret_cast<const char*>(text.Text()), static_cast<size_t>(text.Length()));
    }
    std::string Ordinary(int16_t field) { return OrdinaryAt(m_address, field); }
    std::string OrdinaryAt(const ItemAddress& address, int16_t field) {
        VariableReference reference = LocalAt(address, field);
        FullValueCell value;
        m_session->GetValue(reference, TypeAsStored, 255, value);
        return Shown(value);
    }
    std::string Through(DirectValueSlot& way, int16_t field) { return ThroughAt(way, m_address, field); }
    std::string ThroughAt(DirectValueSlot& way, const ItemAddress& address, int16_t field) {
        VariableReference reference = LocalAt(address, field);
        FullValueCell value;
        m_session->GetValue(reference, way, value);
        return Shown(value);
    }
    void SetThrough(DirectValueSlot& way, int16_t field, const char* text) {
        SetThroughAt(way, m_address, field, text);
    }
    void SetThroughAt(DirectValueSlot& way, const ItemAddress& address, int16_t field, const char* text) {
        VariableReference reference = LocalAt(address, field);
        FullValueCell value;
        value.SetData(TypeCharacter, text, static_cast<int32_t>(std::char_traits<char>::length(text)), 0);
        m_session->SetValue(reference, way, value);
    }
    void SetOrdinary(int16_t field, double number) {
        VariableReference reference = Local(field);
        FullValueCell value;
        value.SetNumber(number, SubtypeFloating);
        m_session->SetValue(reference, value);
    }

    ItemAddress ContextAddress(uint32_t id) const {
        ItemAddress address = m_address;
        address.m_word1 = id;
        return address;
    }

    DataSession* m_session = nullptr;
    ItemAddress m_address;
};

// Stored through the way as the ordinary way stores: converted to the
// field's type, rounded to its places, cut to its length; read back the
// same both ways, the way taken again for each.
TEST_F(DirectValueTest, WhatIsStoredThroughTheWayIsWhatTheOrdinaryWayStores) {
    struct Case {
        int16_t field;
        const char* given;
        const char* stored;
    };
    const Case cases[] = {
        {1, "1.257", "1.26"}, {1, "-3", "-3.00"}, {2, "abcdefgh", "abcde"}, {2, "xy", "xy"}, {1, "x", "0.00"},
    };
    DirectValueSlot way;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        SetThrough(way, c.field, c.given);
        EXPECT_EQ(Ordinary(c.field), c.stored);
        EXPECT_EQ(Through(way, c.field), c.stored);
    }
    VariableReference reference = Local(1);
    EXPECT_NE(m_session->DirectBuffer(reference, way), nullptr);
}

// The locals go and come again (a new buffer, maybe where the old one
// was): the way finds the new buffer, never the freed one.
TEST_F(DirectValueTest, AWayWhoseBufferWentFindsTheNewOne) {
    DirectValueSlot way;
    SetThrough(way, 1, "5");
    ASSERT_EQ(Through(way, 1), "5.00");
    CurrentDataContext()->RemoveFileClassEntry(m_address, GroupMethodLocals);
    // An empty row of the session takes the memory the buffer left, so
    // that a way kept past its buffer would read that row.
    auto* taken = new ListObject();
    RecordBuffer(*taken).SetSession(m_session);
    MakeLocals();
    SetOrdinary(1, 7);
    EXPECT_EQ(Through(way, 1), "7.00");
    ListObject* buffer = nullptr;
    ASSERT_TRUE(
        m_session->GetRecordBuffer(m_address, nullptr, GroupMethodLocals, buffer, false, false, false));
    EXPECT_EQ(way.buffer, buffer);
    SetThrough(way, 1, "8");
    EXPECT_EQ(Ordinary(1), "8.00");
    delete taken;
}

// The locals of a method that ended are kept and given to the next
// context of the same code: a way found for the ended context's locals
// serves the next context when it was given that very buffer, and never
// when it was given other kept locals, nor for a reference that still names
// the ended context.
TEST_F(DirectValueTest, AWayToKeptLocalsServesOnlyTheContextGivenThem) {
    struct Case {
        const char* what;
        uint64_t givenKey; // the key under which the next context asks
        bool readAsEnded;  // read with the ended context's address
        bool sameBuffer;   // the way leads to the buffer it found
    };
    const Case cases[] = {
        {"the same kept locals", 5, false, true},
        {"other kept locals", 6, false, false},
        {"the ended context named", 5, true, false},
    };
    DataContext* context = CurrentDataContext();
    uint32_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Other locals kept under key 6, before the way is found.
        ItemAddress other = ContextAddress(++id);
        MakeLocalsAt(other);
        DirectValueSlot otherWay;
        SetThroughAt(otherWay, other, 1, "4");
        context->ParkMethodLocals(other, 6);

        ItemAddress ended = ContextAddress(++id);
        MakeLocalsAt(ended);
        DirectValueSlot way;
        SetThroughAt(way, ended, 1, "3");
        ASSERT_EQ(ThroughAt(way, ended, 1), "3.00");
        ListObject* found = way.buffer;
        ASSERT_NE(found, nullptr);
        context->ParkMethodLocals(ended, 5);

        ItemAddress next = ContextAddress(++id);
        ASSERT_TRUE(context->ReuseMethodLocals(next, c.givenKey));
        ItemAddress read = c.readAsEnded ? ended : next;
        VariableReference reference = LocalAt(read, 1);
        ListObject* reached = m_session->DirectBuffer(reference, way);
        EXPECT_EQ(reached == found, c.sameBuffer);
        // Kept locals come back emptied; set through the way, the value is
        // the one the ordinary way reads (an ended context has no locals to
        // hold it), and the other context's stays.
        EXPECT_EQ(ThroughAt(way, read, 1), OrdinaryAt(read, 1));
        SetThroughAt(way, read, 1, "8");
        EXPECT_EQ(ThroughAt(way, read, 1), OrdinaryAt(read, 1));
        if (!c.readAsEnded) {
            EXPECT_EQ(OrdinaryAt(read, 1), "8.00");
        }
        ItemAddress unread = c.readAsEnded ? next : ended;
        if (context->FindEntry(MethodLocalsOwner(), unread.m_word1) != nullptr) {
            EXPECT_EQ(OrdinaryAt(unread, 1), "0.00");
        }
        context->RemoveFileClassEntry(next, GroupMethodLocals);
        context->RemoveFileClassEntry(ended, GroupMethodLocals);
        context->DropParkedMethodLocals();
    }
}

// While a list line is in use, or in another session, the way is not
// taken: the value comes the ordinary way (a child session reads its
// parent's buffer).
TEST_F(DirectValueTest, AListLineInUseOrAnotherSessionTakesTheOrdinaryWay) {
    DirectValueSlot way;
    SetThrough(way, 1, "2.5");
    VariableReference reference = Local(1);
    ASSERT_NE(m_session->DirectBuffer(reference, way), nullptr);

    ListObject list;
    ListLineEntry* entry = nullptr;
    ASSERT_EQ(m_session->PushListLine(&list, 1, 0, entry), 0);
    EXPECT_EQ(m_session->DirectBuffer(reference, way), nullptr);
    EXPECT_EQ(Through(way, 1), "2.50");
    m_session->PopListLine(entry);
    EXPECT_NE(m_session->DirectBuffer(reference, way), nullptr);

    auto* child = new DataSession(m_session->Manager(), m_session->Context(), m_session);
    EXPECT_EQ(child->DirectBuffer(reference, way), nullptr);
    FullValueCell value;
    child->GetValue(reference, way, value);
    EXPECT_EQ(Shown(value), "2.50");
    delete child;
    m_session->MakeCurrentForRows();
    EXPECT_EQ(Through(way, 1), "2.50");
}

} // namespace
