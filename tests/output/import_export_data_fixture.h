// Export and import runs on a real data file: the file class ITEMS (7)
// with ID (integer, indexed), NAME (text of 30), TEXT (text of 300), AMOUNT
// (number of 2 decimals), RATE (floating number), WHEN (date) and FLAG
// (boolean), and the file class COPIES (8) with the same fields and no
// records; the message boxes are noted and answered Yes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/host/user_dialogs.h"
#include "core/text/date_time.h"
#include "data/context/data_session.h"
#include "library/store/library.h"
#include "output/import_export_runs.h"
#include "tests/method/parameter_text_fixture.h"
#include "tests/output/import_export_fixture.h"
#include "tests/support/record_definition_builder.h"

namespace import_export_test {

constexpr int32_t ItemsClass = 7;
constexpr int32_t CopiesClass = 8;
constexpr int16_t FieldId = 1, FieldName = 2, FieldText = 3, FieldAmount = 4, FieldRate = 5, FieldWhen = 6,
                  FieldFlag = 7, ItemFieldCount = 7;

struct Shown {
    int32_t number;
    std::string insert;
};

inline std::vector<Shown>& ShownMessages() {
    static std::vector<Shown> shown;
    return shown;
}

inline bool NoteMessage(bool, bool, int16_t, bool, int32_t number, const CountedString* insert) {
    ShownMessages().push_back(
        {number, insert == nullptr
                     ? ""
                     : std::string(reinterpret_cast<const char*>(insert->Text()), insert->Length())});
    return true;
}

class ImportExportDataTest : public parameter_text_test::ParameterTextTest {
protected:
    void SetUp() override {
        ParameterTextTest::SetUp();
        if (HasFatalFailure())
            return;
        m_savedBox = UserDialogs().messageBox.Installation();
        UserDialogs().messageBox = NoteMessage;
        ShownMessages().clear();
        String255 folder((m_folder + "/").c_str());
        ASSERT_EQ(CreateDataFile(String255("SHOP.DF1"), &folder, 0, false, false, nullptr), 0);
        ASSERT_EQ(OpenDataFileByName(m_link, String255("SHOP.DF1"), &folder, false, false, false, nullptr),
                  0);
        SetCurrentDataFile(m_link);
        DefineClass(ItemsClass, "ITEMS");
        DefineClass(CopiesClass, "COPIES");
    }
    void TearDown() override {
        if (DataSession* session = MainDataSession())
            session->EndUpdate(false, false, false);
        CloseAllChannels();
        UserDialogs().messageBox = m_savedBox;
        ParameterTextTest::TearDown();
    }

    void DefineClass(int32_t group, const char* name) {
        DataContext* context = CurrentDataContext();
        ItemAddress library = LibraryScope();
        RecordDefinition* definition =
            test_records::NewDefinition({{"ID", TypeInteger, 0},
                                         {"NAME", TypeCharacter, 30},
                                         {"TEXT", TypeCharacter, m_textLength},
                                         {"AMOUNT", TypeNumber, 0, 2},
                                         {"RATE", TypeNumber, 0, SubtypeFloating},
                                         {"WHEN", TypeDateTime, 0, SubtypeDefaultDate},
                                         {"FLAG", TypeBoolean, 0},
                                         {"NUMBER", TypeInteger2, 0}},
                                        false);
        const int16_t n = ItemFieldCount + 1;
        test_records::AddIndex(definition, 1, FieldId, 0, n);
        context->SetFileClassName(library, group, String255(name));
        context->FindFileClassEntry(library, group)->SetDefinitions(definition);
        SetFileClassMode(library.m_library, group, StorageModeLocked);
        ASSERT_TRUE(SetFileClassDataFile(library, group, m_link, 0));
    }

    static VariableReference Field(int32_t group, int16_t field) {
        return test_records::FieldReference(LibraryScope(), group, field);
    }

    // The fields of record n of the round trip: texts with quotes,
    // delimiters, tabs and a text that reads as the null text; every
    // seventh record leaves its texts null.
    static void RecordValues(int32_t n, FullValueCell (&cells)[ItemFieldCount + 1]) {
        cells[FieldId].SetInteger(n);
        char name[64];
        std::snprintf(name, sizeof name, "Name \"%d\", a;b\tc", n);
        std::string text = std::string(name) + std::string(static_cast<size_t>(n % 280), 'x') + " 'end'";
        if (n % 7 == 3) {
            cells[FieldName].SetNullOfType(TypeCharacter, 0);
            cells[FieldText].SetData(TypeCharacter, "NULL", 4, 0);
        } else {
            cells[FieldName].SetData(TypeCharacter, name, static_cast<int32_t>(std::strlen(name)), 0);
            cells[FieldText].SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        }
        cells[FieldAmount].SetNumber((n % 100000) / 100.0, 2);
        cells[FieldRate].SetNumber(n / 7.0, SubtypeFloating);
        DateTime when;
        when.year = static_cast<int16_t>(1990 + n % 40);
        when.month = static_cast<uint8_t>(1 + n % 12);
        when.day = static_cast<uint8_t>(1 + n % 28);
        when.hasDate = 1;
        cells[FieldWhen].SetDateTime(when, SubtypeDefaultDate);
        cells[FieldFlag].SetBoolean(n % 2 == 0 ? 2 : 1, 0);
    }

    // Writes one item of the ID, NAME, TEXT and AMOUNT given (the rest
    // null) and ends the update.
    void AddItem(int32_t id, const std::string& name, const std::string& text, double amount) {
        DataSession* session = MainDataSession();
        FullValueCell cell;
        cell.SetInteger(id);
        VariableReference field = Field(ItemsClass, FieldId);
        session->SetValue(field, cell);
        cell.SetData(TypeCharacter, name.data(), static_cast<int32_t>(name.size()), 0);
        field = Field(ItemsClass, FieldName);
        session->SetValue(field, cell);
        cell.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        field = Field(ItemsClass, FieldText);
        session->SetValue(field, cell);
        cell.SetNumber(amount, 2);
        field = Field(ItemsClass, FieldAmount);
        session->SetValue(field, cell);
        VariableReference record = Field(ItemsClass, 0);
        ASSERT_EQ(session->WriteRecords(true, &record, true), 0);
        ASSERT_EQ(session->EndUpdate(true, false, false), 0);
        session->ClearRecord(record);
    }

    void AddItems(int32_t count) {
        DataSession* session = MainDataSession();
        FullValueCell cells[ItemFieldCount + 1];
        for (int32_t n = 1; n <= count; ++n) {
            RecordValues(n, cells);
            for (int16_t field = 1; field <= ItemFieldCount; ++field) {
                VariableReference reference = Field(ItemsClass, field);
                session->SetValue(reference, cells[field]);
            }
            VariableReference record = Field(ItemsClass, 0);
            ASSERT_EQ(session->WriteRecords(true, &record, true), 0);
            if (n % 1000 == 0) {
                ASSERT_EQ(session->EndUpdate(true, false, false), 0);
            }
        }
        ASSERT_EQ(session->EndUpdate(true, false, false), 0);
        // The main session keeps no record of its own through the runs.
        VariableReference record = Field(ItemsClass, 0);
        session->ClearRecord(record);
    }

    // The records an export left loaded in the main session's buffers are
    // let go of before an import, as the main file's current record would
    // be when no record is being edited.
    static void ClearMainSessionRecords(std::initializer_list<int32_t> groups) {
        for (int32_t group : groups) {
            VariableReference record = Field(group, 0);
            MainDataSession()->ClearRecord(record);
        }
    }

    // The columns: the given fields of the class (0 leaves a column out of
    // use), sorted by ID when asked.
    static void Columns(ColumnSet& set, int32_t group, const std::vector<int16_t>& fields, bool sortById) {
        set.Init();
        set.mainFile.CopyFrom(Field(group, 0));
        int16_t column = 0;
        for (int16_t field : fields) {
            ++column;
            if (field != 0)
                set.columns[column].CopyFrom(Field(group, field));
            if (sortById && field == FieldId)
                set.sortColumn = column;
        }
        set.columnCount = column;
    }
    static std::vector<int16_t> AllFields() {
        return {FieldId, FieldName, FieldText, FieldAmount, FieldRate, FieldWhen, FieldFlag};
    }

    // Exports the class through a format of the type into the file; the
    // run's code.
    int16_t Export(int32_t type, int32_t group, const std::vector<int16_t>& fields, const std::string& name,
                   bool sortById = true) {
        auto set = std::make_unique<ColumnSet>();
        Columns(*set, group, fields, sortById);
        int16_t valid = set->Validate(0);
        if (valid != 0)
            return valid;
        std::unique_ptr<ImportExportFormat> format;
        EXPECT_EQ(CreateImportExportFormat(format, type), 0);
        format->SetOptions(OptionExport, set.get());
        std::string path = m_folder + "/" + name;
        EXPECT_EQ(OpenChannel(ChannelOutputFile, String255(path.c_str()), nullptr), 0);
        EXPECT_EQ(format->Open(ChannelOutputFile, ChannelFile(ChannelOutputFile), false), 0);
        int16_t code = RunExport(*format, {});
        format.reset();
        EXPECT_EQ(CloseChannel(ChannelOutputFile), 0);
        return code;
    }

    // Imports the file through a format of the type into the class.
    // keepColumns: the columns given stand, whatever names the file gives.
    int16_t Import(int32_t type, int32_t group, const std::vector<int16_t>& fields, const std::string& name,
                   int32_t option = OptionImportInsert, bool keepColumns = false) {
        auto set = std::make_unique<ColumnSet>();
        Columns(*set, group, fields, false);
        int16_t valid = set->Validate(option);
        if (valid != 0)
            return valid;
        std::unique_ptr<ImportExportFormat> format;
        EXPECT_EQ(CreateImportExportFormat(format, type), 0);
        format->SetOptions(option, set.get());
        std::string path = m_folder + "/" + name;
        EXPECT_EQ(OpenChannel(ChannelInputFile, String255(path.c_str()), nullptr), 0);
        EXPECT_EQ(format->Open(ChannelInputFile, ChannelFile(ChannelInputFile), false), 0);
        int16_t code = format->ReadHeader(LibraryScope());
        if (keepColumns)
            format->SetOptions(option, set.get());
        if (code == 0)
            code = RunImport(*format, {});
        format.reset();
        CloseChannel(ChannelInputFile);
        return code;
    }

    std::string FileText(const std::string& name) const {
        channel_test::Bytes bytes = channel_test::ReadAll(m_folder + "/" + name);
        return std::string(bytes.begin(), bytes.end());
    }

    // The length of the TEXT field.
    int32_t m_textLength = 300;
    OpenDataFile* m_link = nullptr;
    decltype(UserDialogs().messageBox)::Function m_savedBox = nullptr;
};

} // namespace import_export_test
