// A field of a file class read through a remembered way to its record
// buffer (DataSession::GetFieldValue) reads what the general read gives:
// the record the buffer holds now, a buffer rebuilt, a buffer made afresh
// after the one the way found went, a list line in use and a value an SQL
// session binds.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/rows/list_object.h"
#include "core/rows/row_services.h"
#include "core/values/value_cell.h"
#include "data/context/data_context.h"
#include "data/context/data_session.h"
#include "data/records/record_buffer.h"
#include "tests/data/search_fixture.h"

namespace {

class FieldWayTest : public SearchTest {
protected:
    std::string Through(DirectValueSlot& way, int16_t field) {
        VariableReference reference = Field(People, field);
        FullValueCell value;
        m_session->GetFieldValue(reference, way, value);
        return Shown(value);
    }
    std::string Ordinary(int16_t field) {
        VariableReference reference = Field(People, field);
        FullValueCell value;
        m_session->GetValue(reference, TypeAsStored, SubtypeNotGiven, value);
        return Shown(value);
    }
    static std::string Shown(ValueCell& value) {
        String255 text;
        value.FormatText(text, false);
        return std::string(reinterpret_cast<const char*>(text.Text()), static_cast<size_t>(text.Length()));
    }
    void FindPerson(const char* name) {
        VariableReference reference = Field(People, Name);
        FullValueCell value;
        value.SetData(TypeCharacter, name, static_cast<int32_t>(std::strlen(name)), 0);
        ASSERT_EQ(m_session->FindByIndex(reference, true, &value, false), DataFoundEqual);
    }
};

// A stand-in for the SQL layer's bound values: every field of the people
// reads "bound".
bool PeopleBound(const VariableReference* reference, int32_t, uint8_t, ValueCell& out) {
    if (reference == nullptr || reference->m_group != 7)
        return false;
    out.SetData(TypeCharacter, "bound", 5, 0);
    return true;
}

TEST_F(FieldWayTest, AFieldReadThroughTheWayIsWhatTheGeneralReadGives) {
    AddPerson("ann", 30, "first");
    AddPerson("bob", 41, "second");
    DirectValueSlot way;
    auto expectSame = [&](const char* what) {
        SCOPED_TRACE(what);
        for (int16_t field : {Name, Age, Note})
            EXPECT_EQ(Through(way, field), Ordinary(field)) << field;
    };
    expectSame("the record read last");
    FindPerson("ann");
    expectSame("another record found");
    SetText(People, Note, "changed");
    expectSame("the record changed in the buffer");
    RecordBuffer(*Buffer(People)).MarkForRebuild();
    FindPerson("bob");
    expectSame("the buffer rebuilt");
    // The buffer goes and another is made: the way leads to the new one.
    VariableReference people = Field(People, 0);
    FileClassEntry* fileClass = m_context->FindFileClassEntry(people, People);
    ASSERT_NE(fileClass, nullptr);
    fileClass->FreeRecordBuffer(m_session, Buffer(People));
    FindPerson("bob");
    SetText(People, Note, "afresh");
    expectSame("the buffer made afresh");
    EXPECT_EQ(Through(way, Note), "afresh");
    EXPECT_EQ(way.buffer, Buffer(People));

    // A list line in use whose list has no column for the field leaves the
    // record's value; the general read looks there first all the same.
    ListObject list;
    ListLineEntry* entry = nullptr;
    ASSERT_EQ(m_session->PushListLine(&list, 1, 0, entry), 0);
    EXPECT_EQ(Through(way, Name), Ordinary(Name));
    m_session->PopListLine(entry);

    // A value an SQL session binds answers first.
    auto installed = RowServices().references.boundColumnValue.Installation();
    RowServices().references.boundColumnValue = PeopleBound;
    EXPECT_EQ(Through(way, Name), "bound");
    RowServices().references.boundColumnValue = installed;
    EXPECT_EQ(Through(way, Name), "bob");
}

} // namespace
