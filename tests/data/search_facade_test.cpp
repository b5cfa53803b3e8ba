// The data facade's search operations: tokens in the current session and
// the selection for a reference, over the main file's search classes when
// it has them.

#include <gtest/gtest.h>

#include "data/search/file_class_selection.h"
#include "data/search/search_facade.h"
#include "data/search/sorted_selection.h"
#include "tests/data/search_fixture.h"

namespace {

class SearchFacadeTest : public SearchTest {};

TEST_F(SearchFacadeTest, AMainFileWithThreeSearchClassesGetsASortedSelectionOverThem) {
    AddPerson("ann", 20, "x");
    Commit();
    VariableReference people = Field(People, 0);
    MainFileReference().Assign(people);
    FileClassEntry* entry = m_context->FindFileClassEntry(m_address, People);
    ASSERT_NE(entry, nullptr);
    auto* list = new SearchClassList();
    list->Init();
    list->m_join = 1;
    list->m_count = 3;
    list->m_classes[0].Assign(Field(People, 0));
    list->m_classes[1].Assign(Field(Parents, 0));
    list->m_classes[2].Assign(Field(Children, 0));
    entry->m_runtime.m_searchClasses = list;

    MemoryBlock search;
    EXPECT_EQ(AppendSearchToken(search, SearchReset, nullptr, nullptr, false, SearchValueConstant, true), 0);
    VariableReference name = Field(People, Name);
    FullValueCell value;
    value.SetData(TypeCharacter, "ann", 3, 0);
    EXPECT_EQ(AppendSearchToken(search, SearchEqual, &name, &value, false, SearchValueConstant, true), 0);
    EXPECT_EQ(AppendSearchToken(search, SearchFinish, nullptr, nullptr, false, SearchValueConstant, true), 0);

    Selection* selection = nullptr;
    ASSERT_EQ(CreateSelectionForReference(true, people, nullptr, false, &search, nullptr, selection), 0);
    auto* sorted = dynamic_cast<SortedSelection*>(selection);
    ASSERT_NE(sorted, nullptr);
    EXPECT_EQ(sorted->SourceCount(), 3);
    DeleteSelection(selection);

    // Not asked to use the search classes: a selection of the class itself.
    ASSERT_EQ(CreateSelectionForReference(false, people, nullptr, false, nullptr, nullptr, selection), 0);
    EXPECT_NE(dynamic_cast<FileClassSelection*>(selection), nullptr);
    ASSERT_EQ(StepSelection(m_session, selection, StepFirst), 0);
    EXPECT_EQ(Text(People, Name), "ann");
    DeleteSelection(selection);
    MainFileReference().Init();
}

} // namespace
