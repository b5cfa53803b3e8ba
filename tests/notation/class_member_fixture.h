// Notation tests over the parts of classes: the library of the variable
// tests with the command groups and the language's words loaded, so that
// method texts compile and format, and helpers to make classes and ask
// items for their properties.
#pragma once

#include <string>
#include <vector>

#include "core/values/value_types.h"
#include "library/store/item_cache.h"
#include "library/store/library.h"
#include "method/run/method_cache.h"
#include "method/text/calculation_words.h"
#include "method/text/command_group_list.h"
#include "method/text/method_line_parser.h"
#include "tests/notation/variable_fixture.h"

class ClassMemberNotationTest : public VariableNotationTest {
protected:
    void SetUp() override {
        VariableNotationTest::SetUp();
        if (HasFatalFailure())
            return;
        MethodCache::Destroy();
        MethodWords::Get().Reload();
        CommandGroupList::Load();
        FreeCommandNameTables();
    }
    void TearDown() override {
        // The classes the test loaded leave the item cache, with the lists
        // of their content.
        for (int32_t item : m_classes)
            UnloadLibraryItem(m_library.get(), item);
        // So does the settings item, which reading a library setting (the
        // least line heights of check boxes, for one) loads.
        UnloadLibraryItem(m_library.get(), ItemSettingsBlock);
        FreeCommandNameTables();
        CommandGroupList::Release();
        MethodCache::Destroy();
        VariableNotationTest::TearDown();
    }

    int32_t CreateClass(const char* name, int32_t type) {
        int32_t item = 0;
        EXPECT_EQ(m_library->CreateItem(String255(name), type, item), 0) << name;
        m_classes.push_back(item);
        return item;
    }
    // Property p (with the request c) of the item, as text.
    std::string Read(NotationItem* item, int16_t p, int16_t c = 0) {
        FullValueCell result;
        item->Invoke(p, c, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, result, 0);
        std::string out = Text(result);
        result.Release();
        return out;
    }
    int32_t ReadInteger(NotationItem* item, int16_t p, int16_t c = 0, int16_t d = 0) {
        FullValueCell result;
        item->Invoke(p, c, d, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, result, 0);
        int32_t out = result.GetInteger();
        result.Release();
        return out;
    }
    // Assigns property p and answers what the assignment answered.
    int32_t Assign(NotationItem* item, int16_t p, const char* text) {
        FullValueCell result;
        InvokeWith(item, p, PropertyAssign, text, result);
        int32_t out = result.GetInteger();
        result.Release();
        return out;
    }
    int32_t Assign(NotationItem* item, int16_t p, int32_t n) {
        FullValueCell result;
        InvokeWith(item, p, PropertyAssign, n, result);
        int32_t out = result.GetInteger();
        result.Release();
        return out;
    }
    // The item an object answer holds, taken out of the cell (null when it
    // holds none); the caller deletes it.
    static NotationItem* TakeItem(FullValueCell& result) {
        NotationItem* item = HeldItem(result);
        NotationItem* copy = item != nullptr ? item->CloneChain() : nullptr;
        result.Release();
        return copy;
    }

    std::vector<int32_t> m_classes;
};
