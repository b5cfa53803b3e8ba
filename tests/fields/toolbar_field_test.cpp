// The list field of a toolbar over a list variable: bound by the item's list
// name, its lines shown through the variable behind the list's first column
// or a text of its own, and the line it shows kept when the list is loaded
// again and still has it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/lists/list_handle.h"
#include "fields/combo_parts.h"
#include "fields/entry_field.h"
#include "fields/toolbar_controls.h"
#include "library/store/toolbar_item.h"
#include "tests/support/field_records_fixture.h"
#include "windows/toolbar_host.h"
#include "windows/toolbar_item_list.h"
#include "windows/toolbar_panel.h"

namespace {

using namespace field_records;

class ToolbarFieldTest : public FieldRecordsTest {
protected:
    void SetUp() override {
        FieldRecordsTest::SetUp();
        if (HasFatalFailure())
            return;
        FillList(50, LineName);
        CreateToolbarGlobals();
        ProgramToolbarHost()->ShowToolbar(DockTop);
    }
    void TearDown() override {
        DestroyToolbarGlobals();
        FieldRecordsTest::TearDown();
    }
    // The field of a toolbar whose one item is a list field of the name.
    ToolbarField* Field(const char* listName) {
        auto items = std::make_unique<ToolbarItemList>(false);
        ToolbarItem item;
        item.InitAs(ToolbarListField, 0);
        item.listName.AssignCText(listName);
        items->WriteItem(0, item);
        ToolbarClassHead head;
        head.name.AssignCText("Lists");
        ToolbarPanel* panel =
            ProgramToolbarHost()->ShowToolbarClass(head, std::move(items), LibraryScope().m_library, DockTop);
        EXPECT_NE(panel, nullptr);
        if (panel == nullptr)
            return nullptr;
        auto* field = dynamic_cast<ToolbarField*>(panel->FirstChild());
        EXPECT_NE(field, nullptr);
        return field;
    }
    ListHandle List() {
        VariableReference l = Variable("L");
        return ListHandle(&l);
    }
    static std::string Entry(ToolbarField& field) {
        String255 text;
        field.EntryPart()->GetText(text);
        return Text(text);
    }
    void Paint() { m_display.Pump(); }
};

TEST_F(ToolbarFieldTest, AnEmptyNameBindsNothingAndLoadsNoList) {
    ToolbarField* field = Field("");
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->IsBound());
    field->LoadList(String255("T"));
    EXPECT_EQ(Text(field->LineCalculationText()), "");
    EXPECT_EQ(field->ListPart()->LineCount(), 0);
}

TEST_F(ToolbarFieldTest, TheLinesComeThroughTheFirstColumnsVariableOrTheTextGiven) {
    List().SetCurrentLine(7);
    ToolbarField* field = Field("L");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->IsBound());
    EXPECT_EQ(field->Column(), Variable("L").m_field);
    EXPECT_EQ(Text(field->LineCalculationText()), "T");
    EXPECT_EQ(field->ListPart()->LineCount(), 50);
    field->Invalidate(true, false);
    Paint();
    EXPECT_EQ(field->m_selectedLine, 7);
    EXPECT_EQ(Entry(*field), LineName(7));

    field->LoadList(String255("con(T;'*')"));
    EXPECT_EQ(Text(field->LineCalculationText()), "con(T;'*')");
    String255 text;
    field->GetChoiceText(3, text);
    EXPECT_EQ(Text(text), LineName(3) + "*");
}

TEST_F(ToolbarFieldTest, ReloadingKeepsTheSelectedLineWhileTheListHasIt) {
    List().SetCurrentLine(12);
    ToolbarField* field = Field("L");
    ASSERT_NE(field, nullptr);
    field->Invalidate(true, false);
    Paint();
    ASSERT_EQ(field->m_selectedLine, 12);

    // The list loses its current line: the field gives it the selected one
    // back.
    List().SetCurrentLine(0);
    field->LoadList(String255());
    Paint();
    EXPECT_EQ(field->m_selectedLine, 12);
    EXPECT_EQ(List().CurrentLine(), 12);
    EXPECT_EQ(Entry(*field), LineName(12));

    // A choice moves the selected line with it.
    List().SetCurrentLine(30);
    field->Invalidate(true, false);
    Paint();
    EXPECT_EQ(field->m_selectedLine, 30);

    // A list too short for the selected line keeps none current.
    FillList(20, LineName);
    List().SetCurrentLine(0);
    field->LoadList(String255());
    field->Invalidate(true, false);
    Paint();
    EXPECT_EQ(List().CurrentLine(), 0);
    EXPECT_EQ(field->m_selectedLine, 30);
}

} // namespace
