// Notation tests over open libraries, their classes and open data files:
// two library files opened into the open-library list (the first current,
// the caller's library), and data files opened in the test's folder.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "core/rows/record_definition.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/files/open_data_file.h"
#include "library/manage/class_management.h"
#include "library/manage/open_data_files.h"
#include "library/manage/open_libraries.h"
#include "library/store/class_store.h"
#include "method/run/run_state.h"
#include "notation/core/notation_token.h"
#include "notation/items/root_item.h"
#include "shell/app/program_message_box.h"
#include "tests/notation/notation_fixture.h"

// Binds a caller to the first of two open libraries and turns a request on an item into a plain
// value. Ask builds the argument cells, invokes the item and releases the cells; AskInteger,
// AskText and AskItem go through it and reduce the result cell to an integer, a text or an item.
// SetUp counts the live owner objects once the libraries are open and TearDown expects the same
// count, so a test has to delete the items it makes before it ends. A derived fixture calls this
// SetUp first and this TearDown last.
class ClassNotationTest : public NotationTest {
protected:
    void SetUp() override {
        NotationTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the libraries would be opened on a half-made fixture.
        if (HasFatalFailure())
            return;
        SetMessageBoxResponder([](int32_t, const CountedString&) { return true; });
        ClassStore().SetConvertedContent(true);
        RunState().Init();
        ClassManagement() = ClassManagementState();
        DataFileState().SetDataFileOpened(false);
        m_first = OpenLib("FIRST.LBS");
        m_second = OpenLib("SECOND.LBS");
        // OpenLib records a failed open without stopping, so a null library has to end SetUp here,
        // before it is made the current one.
        ASSERT_NE(m_first, nullptr);
        ASSERT_NE(m_second, nullptr);
        SetCurrentLibrary(nullptr, m_first, false);
        m_caller.m_library = m_first;
        // Counted last, so owner objects that come with opening the libraries belong to the
        // baseline and are not taken for items left alive.
        m_itemsBefore = LiveObjectCountOfKind(LiveObjectKind::OwnerObject);
    }
    void TearDown() override {
        // Classes and data files bring lists of their own: only the items
        // are counted.
        EXPECT_EQ(LiveObjectCountOfKind(LiveObjectKind::OwnerObject), m_itemsBefore) << "items left alive";
        CloseDataFile(nullptr, nullptr);
        CloseLibrary(nullptr, nullptr, true);
        DataFileState().SetDataFileOpened(false);
        ClassManagement() = ClassManagementState();
        RunState().Init();
        SetMessageBoxResponder(nullptr);
        m_liveBefore = LiveObjectCount();
        NotationTest::TearDown();
    }

    String255 Folder() const { return String255((m_folder + "/").c_str()); }
    Library* OpenLib(const char* file) {
        String255 folder = Folder();
        Library* library = nullptr;
        EXPECT_EQ(::OpenLibrary(nullptr, library, String255(file), &folder, true, false, false, nullptr,
                                nullptr, false, false),
                  0)
            << file;
        return library;
    }
    OpenDataFile* OpenData(const char* file, const char* alias) {
        String255 path((m_folder + "/" + file).c_str());
        String255 aliasText(alias);
        OpenDataFile* link = nullptr;
        EXPECT_EQ(OpenDataFileCommand(nullptr, link, path, nullptr, true, false, &aliasText), 0) << file;
        return link;
    }
    // The class type is added to ClassCreate to form the request code. The locator goes in with
    // item 0, and the number ManageClass leaves in it is returned.
    int32_t MakeClass(Library* library, const char* name, int32_t type) {
        ClassLocator address{library, 0};
        String255 text(name);
        EXPECT_EQ(ManageClass(address, static_cast<int16_t>(ClassCreate + type), &text, 0, false), 0) << name;
        return address.item;
    }

    // A request with evaluated arguments (texts and integers).
    struct Argument {
        Argument(const char* text) : text(text) {}
        Argument(int32_t number) : number(number), isNumber(true) {}
        Argument(NotationItem* item) : item(item) {}
        const char* text = nullptr;
        int32_t number = 0;
        bool isNumber = false;
        NotationItem* item = nullptr;
    };
    int16_t Ask(NotationItem* item, int16_t c1, int16_t c2, int16_t c3, FullValueCell& result,
                std::initializer_list<Argument> arguments = {}) {
        // Sized once before an address is taken: pointers keeps the addresses of these cells, and
        // a vector that grew would move them.
        std::vector<FullValueCell> cells(arguments.size());
        std::vector<ValueCell*> pointers;
        size_t i = 0;
        for (const Argument& argument : arguments) {
            FullValueCell& cell = cells[i++];
            // The false leaves the item with the caller, so releasing the cells below does not
            // delete it.
            if (argument.item != nullptr)
                cell.SetObject(argument.item, false);
            else if (argument.isNumber)
                cell.SetInteger(argument.number);
            else
                cell.SetData(TypeCharacter, argument.text, static_cast<int32_t>(strlen(argument.text)), 0);
            pointers.push_back(&cell);
        }
        // The count is negated for evaluated cells: two arguments go as -2, none as a null pointer
        // and 0.
        int16_t answer = item->Invoke(c1, c2, c3, m_caller, NotationAnyType, NotationAnySubtype,
                                      pointers.empty() ? nullptr : pointers.data(),
                                      -static_cast<int32_t>(pointers.size()), result, 0);
        for (FullValueCell& cell : cells)
            cell.Release();
        return answer;
    }
    int32_t AskInteger(NotationItem* item, int16_t c1, int16_t c2, int16_t c3,
                       std::initializer_list<Argument> arguments = {}) {
        FullValueCell result;
        Ask(item, c1, c2, c3, result, arguments);
        int32_t value = result.GetInteger();
        result.Release();
        return value;
    }
    std::string AskText(NotationItem* item, int16_t c1, int16_t c2 = 0, int16_t c3 = 0,
                        std::initializer_list<Argument> arguments = {}) {
        FullValueCell result;
        Ask(item, c1, c2, c3, result, arguments);
        std::string out = Text(result);
        result.Release();
        return out;
    }
    // The item an object answer holds, taken out of the cell (the caller
    // deletes it); null for none.
    NotationItem* AskItem(NotationItem* item, int16_t c1, int16_t c2, int16_t c3,
                          std::initializer_list<Argument> arguments = {}) {
        FullValueCell result;
        Ask(item, c1, c2, c3, result, arguments);
        NotationItem* held = HeldItem(result);
        // The caller must end up with an item it can delete. A borrowed one is copied with its
        // chain; an owned one is kept, and the cell gives up ownership so that Release does not
        // free it.
        if (held != nullptr && !result.Owns())
            held = held->CloneChain();
        else if (held != nullptr)
            result.SetObject(held, false);
        result.Release();
        // A plain tail counts as no item. It is freed here because the caller gets only null.
        if (held != nullptr && held->IsPlainTail()) {
            delete held;
            return nullptr;
        }
        return held;
    }

    Library* m_first = nullptr;
    Library* m_second = nullptr;
    int32_t m_itemsBefore = 0;
};
