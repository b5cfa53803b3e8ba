// Tests of library files: data management started in a temporary folder
// (data_management_fixture.h), message boxes answered without a screen, and
// library files made and opened there.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "library/store/class_content.h"
#include "library/store/class_index.h"
#include "library/store/class_store.h"
#include "library/store/library_file.h"
#include "shell/app/program_message_box.h"
#include "tests/data/data_management_fixture.h"

// Gives each test a temporary folder with data management running, and library files to make and
// open in it. Library objects are owned by the fixture and handed out as plain pointers that hold
// until TearDown, so a test can have several objects on one file. Message boxes are answered at
// once and their numbers kept in order. TearDown destroys the libraries first, while the responder
// and data management are still there for their closing.
class LibraryTest : public DataManagementTest {
protected:
    void SetUp() override {
        DataManagementTest::SetUp();
        // The responder holds a pointer to this test, so TearDown has to take it away before the
        // object goes.
        SetMessageBoxResponder([this](int32_t number, const CountedString&) {
            m_messages.push_back(number);
            return true;
        });
        ClassStore().SetConvertedContent(true);
    }
    void TearDown() override {
        m_libraries.clear();
        SetMessageBoxResponder(nullptr);
        DataManagementTest::TearDown();
    }

    // Ends in a slash, as the file name is handed over separately; Path joins the two for the
    // standard file functions.
    String255 Folder() const { return String255((m_folder + "/").c_str()); }
    std::string Path(const char* name) const { return m_folder + "/" + name; }

    // A library object kept until the test ends.
    LibraryFile* NewLibraryObject() {
        // Each object is allocated on its own, so pointers given out earlier stay valid when the
        // vector grows.
        m_libraries.push_back(std::make_unique<LibraryFile>());
        return m_libraries.back().get();
    }
    // Opens (or creates) the library file of the name in the folder.
    int16_t OpenLibrary(LibraryFile* library, const char* name, bool create) {
        String255 folder = Folder();
        // The last true is the no-convert flag, so a file that isn't a library is refused without
        // asking for a conversion.
        return library->Open(nullptr, String255(name), &folder, 0, false, create, false, true, nullptr);
    }
    LibraryFile* CreateLibrary(const char* name = "TEST.LBS") {
        LibraryFile* library = NewLibraryObject();
        // EXPECT and not ASSERT, since ASSERT can't be used in a function that returns a value.
        // The object is returned even when the open failed.
        EXPECT_EQ(OpenLibrary(library, name, true), 0);
        return library;
    }
    // Always makes a new object and doesn't close earlier ones, so a test that needs the file
    // closed first must do that itself.
    LibraryFile* ReopenLibrary(const char* name = "TEST.LBS") {
        LibraryFile* library = NewLibraryObject();
        EXPECT_EQ(OpenLibrary(library, name, false), 0);
        return library;
    }
    // Closes the files but keeps the objects, so the tests' pointers remain valid.
    void CloseAll() {
        for (auto& library : m_libraries)
            library->Close();
    }

    static int32_t Create(Library* library, const char* name, int32_t type) {
        int32_t item = 0;
        EXPECT_EQ(library->CreateItem(String255(name), type, item), 0) << name;
        return item;
    }
    static std::string Text(const CountedString& text) {
        // Goes by the counted length and doesn't look for a closing zero.
        return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
    }
    static std::string Name(Library* library, int32_t item) {
        String255 name;
        library->GetItemName(item, name);
        return Text(name);
    }
    static int32_t IndexInteger(Library* library, int32_t item, int16_t field) {
        FullValueCell cell;
        library->GetIndexField(item, field, cell);
        return cell.GetInteger();
    }
    static std::string IndexDate(Library* library, int32_t item, int16_t field) {
        FullValueCell cell;
        library->GetIndexField(item, field, cell);
        DateTime date;
        bool ok = false;
        cell.GetDateTime(date, 4, ok);
        char text[64];
        // Numbers are printed without leading zeros, the form OldDate is written in: 2001-2-3
        // 4:5:6.
        std::snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d", date.year, date.month, date.day, date.hour,
                      date.minute, date.second);
        return text;
    }
    // Sets the item's modification date to OldDate, a date long past.
    static void SetOldDate(Library* library, int32_t item) {
        DateTime date;
        date.year = 2001;
        date.month = 2;
        date.day = 3;
        date.hour = 4;
        date.minute = 5;
        date.second = 6;
        // All three marks are set, so date, time and seconds each count as present.
        date.hasDate = date.hasTime = date.hasSeconds = 1;
        FullValueCell cell;
        cell.SetDateTime(date, 4);
        library->SetIndexField(item, IndexFieldModified, cell);
    }
    // Must match the fields set in SetOldDate, as IndexDate prints them.
    static constexpr const char* OldDate = "2001-2-3 4:5:6";
    // Puts bytes into content column 10 of a loaded class and saves it.
    static void SetPayload(Library* library, int32_t item, const std::vector<uint8_t>& bytes) {
        ListObject* row = nullptr;
        ASSERT_EQ(library->LoadItem(item, row), 0);
        FullValueCell cell;
        cell.SetData(TypeBinary, bytes.data(), static_cast<int32_t>(bytes.size()), 0);
        row->SetColumnValue(ContentSystemTableBlock, cell, false, false);
        // The column is marked as changed by hand, after the value is set and before the save.
        row->MarkColumnChanged(ContentSystemTableBlock);
        ASSERT_EQ(library->SaveItem(item, nullptr), 0);
        library->ReleaseItem(item);
    }
    static std::vector<uint8_t> Payload(Library* library, int32_t item) {
        ListObject* row = nullptr;
        EXPECT_EQ(library->LoadItem(item, row), 0);
        // EXPECT lets the helper go on after a failed load, so a null row has to be caught here.
        if (row == nullptr)
            return {};
        FullValueCell cell;
        row->GetColumnValue(ContentSystemTableBlock, TypeAsStored, 0, cell, false);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        cell.GetBytes(bytes, length);
        // An empty value may give a null pointer; the length is then taken as 0, which makes an
        // empty vector. The bytes are copied before the item is released.
        std::vector<uint8_t> out(bytes, bytes + (bytes != nullptr ? length : 0));
        library->ReleaseItem(item);
        return out;
    }

    std::vector<std::unique_ptr<LibraryFile>> m_libraries;
    // Numbers of the message boxes shown, oldest first.
    std::vector<int32_t> m_messages;
};
