// A file of people for the crash and concurrency proofs: made once, then
// opened by forked writers, each with a data environment of its own, and
// checked by the parent at the end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/memory/counted_string.h"
#include "data/context/data_session.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/storage_manager.h"
#include "data/records/data_file_slot.h"
#include "data/records/directory_row.h"
#include "data/records/index_cursor.h"
#include "data/records/problem_list.h"
#include "data/records/record_buffer.h"

// Wraps one data file, its slot of people and a single record buffer in operations that report
// plain success or failure. Open sets up the environment, session, file, slot and buffer, and
// Close releases them. Record changes go between Begin and Commit, or an EndUpdate that abandons
// them. Add, FindName, Load and Walk work through the shared buffer, and Row, Update and Delete
// then act on whatever record it holds, so a new search replaces the current record.
class PeopleFile {
public:
    // Field numbers, used alike for writing rows, reading them and creating the indexes.
    static constexpr int Name = 1;
    static constexpr int Counter = 2;
    static constexpr int Text = 3;
    static constexpr int Padding = 4;

    PeopleFile() = default;
    // Over a data environment the caller opened and closes (a harness that
    // sets it up once per process).
    explicit PeopleFile(DataContext* shared) : m_context(shared), m_sharedContext(shared != nullptr) {}
    ~PeopleFile() { Close(); }

    // Opens (or with create makes) the file with its slot of people.
    bool Open(const std::string& folder, bool multiUser, bool create) {
        // A false return from any step leaves the members set so far in place. Close, which the
        // destructor also calls, releases just those.
        if (!m_sharedContext && OpenDataEnvironment(m_context) != 0)
            return false;
        m_manager = TheStorageManager();
        String255 folderText((folder + "/").c_str());
        if (create && m_manager->CreateDataFile(m_context, String255("PEOPLE.DF1"), &folderText, 0, false,
                                                false, nullptr) != 0)
            return false;
        std::string path = folder + "/PEOPLE.DF1";
        if (m_manager->OpenDataFile(m_context, m_file, String255(path.c_str()), nullptr, multiUser, false,
                                    false, nullptr) != 0)
            return false;
        m_session = std::make_unique<DataSession>(m_manager, m_context, nullptr);
        if (create) {
            if (m_session->BeginUpdate(true) != 0)
                return false;
            DataFileSlot* slot = m_file->CreateSlot(m_session.get(), "People", 0);
            // The name index has to be created before the counter index, because FindName takes
            // the second cursor as the one for names.
            if (slot == nullptr ||
                slot->CreateFieldIndex(m_session.get(), Name, FieldType{21, 0, 255}, true, false, false, 0) ==
                    nullptr ||
                slot->CreateFieldIndex(m_session.get(), Counter, FieldType{26, 0, 0}, true, false, false,
                                       0) == nullptr)
                return false;
            if (!Commit(true))
                return false;
        }
        // Looked up by number for new and existing files alike, so both go through the same setup
        // from here on.
        m_slot = m_file->FindSlot(m_session.get(), 513, true);
        if (m_slot == nullptr)
            return false;
        m_buffer.reset(m_slot->NewWorkBuffer());
        return m_slot->SyncBufferKeys(m_buffer.get()) == 0;
    }
    void Close() {
        // The order matters: the buffer came from the slot, the session was made from the manager
        // and context, and the file was opened in that context. Each goes before what it was made
        // from, and the environment goes last.
        m_buffer.reset();
        if (m_session && m_session->IsUpdating())
            m_session->EndUpdate(false, false, false);
        m_session.reset();
        if (m_file != nullptr)
            m_manager->CloseDataFile(m_file, false);
        // Cleared so that the destructor's Close, after an explicit one, does not close the file
        // twice.
        m_file = nullptr;
        if (m_context != nullptr && !m_sharedContext)
            CloseDataEnvironment(m_context);
        // A shared context belongs to the caller, so it is neither closed nor forgotten, and Open
        // can use it again.
        if (!m_sharedContext)
            m_context = nullptr;
    }
    // The header and the slot are read only once the update lock is held, so they include what
    // other processes committed before. When a later step fails, the update is still open and the
    // caller must end it.
    bool Begin() {
        return m_session->BeginUpdate(true) == 0 && m_file->AcquireUpdateLock(m_session.get(), true) &&
               m_file->ReadHeader(m_session.get(), false, true) &&
               Slot()->Refresh(m_session.get(), false, true);
    }
    // The slot definitions are written inside the update, before it ends, so they are committed
    // together with the records. If writing them fails, the whole update is abandoned.
    bool Commit(bool flush) {
        if (!m_file->WriteSlotDefinitions(m_session.get())) {
            m_session->EndUpdate(false, false, false);
            return false;
        }
        return m_session->EndUpdate(true, false, flush) == 0;
    }
    static void SetRow(ListObject& buffer, const std::string& name, int32_t counter,
                       const std::string& text) {
        DirectoryRow row;
        // Taken from the buffer first, since the new row would otherwise be written back with its
        // own initial number.
        row.number = BufferRecordNumber(buffer);
        row.SetText(Name, name);
        row.SetInteger(Counter, counter);
        row.SetText(Text, text);
        // Padding makes long texts long records of several pieces.
        std::vector<uint8_t> padding(text.size() * 3, static_cast<uint8_t>(text.empty() ? 0 : text[0]));
        row.SetBinary(Padding, padding.data(), static_cast<int32_t>(padding.size()));
        row.Write(buffer);
    }
    // Returns the number of the new record, or 0 when it was not added. The two flags are cleared
    // first so that the buffer no longer stands for the record it held before.
    int32_t Add(const std::string& name, int32_t counter, const std::string& text) {
        ListObject& buffer = *m_buffer;
        buffer.SetRowPresent(false);
        SetNamesRecord(buffer, false);
        SetRow(buffer, name, counter, text);
        if (Slot()->AddRecord(m_session.get(), buffer, true, 0) != 0)
            return 0;
        return BufferRecordNumber(buffer);
    }
    // Gives the buffer the number, then has the slot fetch that record. False also covers a number
    // without a record, which lets callers step through a range with gaps.
    bool Load(int32_t number) {
        ListObject& buffer = *m_buffer;
        if (Slot() == nullptr)
            return false;
        NameRecordByNumber(buffer, number);
        return Slot()->EnsureRecordLoaded(m_session.get(), buffer, false) == 0;
    }
    // Uses the buffer as the search key: the name is written into it, with 0 and an empty text as
    // fillers, and looked up in the name index. Only an equal match counts as found, and the
    // buffer then holds that record.
    bool FindName(const std::string& name) {
        ListObject& buffer = *m_buffer;
        buffer.SetRowPresent(false);
        SetNamesRecord(buffer, false);
        SetRow(buffer, name, 0, "");
        if (Slot() == nullptr || Slot()->Cursors().size() < 2)
            return false;
        int32_t index = Slot()->Cursors()[1]->IndexNumber();
        return Slot()->FindByIndexNumber(FindByKey, m_session.get(), buffer, index, true, nullptr, 0) ==
               DataFoundEqual;
    }
    // Every record in the order of the slot's index n (0 the record
    // numbers, 1 the names), each read: the code that ended the walk (22 at
    // its end, -1 for a walk longer than any the file can hold), and the
    // record numbers with their names.
    int16_t Walk(size_t n, std::map<int32_t, std::string>* records = nullptr) {
        ListObject& buffer = *m_buffer;
        if (Slot() == nullptr || Slot()->Cursors().size() <= n)
            return NoSuchIndex;
        int32_t index = Slot()->Cursors()[n]->IndexNumber();
        buffer.SetRowPresent(false);
        SetNamesRecord(buffer, false);
        int16_t code = Slot()->FindByIndexNumber(FindFirst, m_session.get(), buffer, index, true, nullptr, 0);
        // Both codes mean that a record was reached, and any other one ends the walk and is
        // returned.
        for (int steps = 0; code == 0 || code == DataFoundEqual; ++steps) {
            // Ends a walk through an index whose entries lead back to earlier ones, which would
            // otherwise go on for ever.
            if (steps > 100000)
                return -1;
            // Keyed by record number, so a record met twice leaves a single entry.
            if (records != nullptr)
                (*records)[BufferRecordNumber(buffer)] = Row().Text(Name);
            code = Slot()->FindByIndexNumber(FindNext, m_session.get(), buffer, index, true, nullptr, 0);
        }
        return code;
    }
    // Rewrites the loaded record with new values.
    bool Update(int32_t counter, const std::string& text) {
        ListObject& buffer = *m_buffer;
        DirectoryRow row;
        if (!row.Read(buffer)) {
            // Marks a buffer that could not be read, where no update was tried.
            lastCode = -1;
            return false;
        }
        SetRow(buffer, row.Text(Name), counter, text);
        lastCode = Slot()->UpdateRecordIfChanged(m_session.get(), buffer, true);
        return lastCode == 0;
    }
    bool Delete() { return Slot()->DeleteRecord(m_session.get(), *m_buffer, true) == 0; }
    // Returns a copy, which keeps its values when the buffer moves on to another record.
    DirectoryRow Row() {
        DirectoryRow row;
        row.Read(*m_buffer);
        return row;
    }
    // A full check (or repair); the kinds reported, without headings and
    // run ends, go to kinds.
    int16_t Check(bool repair, std::string* kinds = nullptr) {
        // The problem list outlives a single check, so it is emptied first and then holds this
        // run's findings only.
        ClearDataFileProblems();
        int16_t code = m_file->CheckDataFile(m_session.get(), nullptr, true, true, true, repair);
        if (kinds != nullptr)
            for (const DataFileProblem& problem : DataFileProblems())
                if (problem.kind != ProblemHeading && problem.kind != ProblemCheckEnd)
                    *kinds += std::to_string(problem.kind) +
                              (detailed ? "(" + std::to_string(problem.slot) + ":" +
                                              std::to_string(problem.address.block) + ")"
                                        : std::string()) +
                              " ";
        return code;
    }

    // Asks the file each time and does not rely on m_slot. The result can be null, which FindName,
    // Load and Walk test for.
    DataFileSlot* Slot() { return m_file->FindSlot(m_session.get(), 513, true); }
    ListObject& Buffer() { return *m_buffer; }
    DataFile* File() { return m_file; }
    DataSession* Session() { return m_session.get(); }

    // Set by Update alone: 0 after success, otherwise the reason it returned false.
    int16_t lastCode = 0;
    bool detailed = false;

private:
    DataContext* m_context = nullptr;
    bool m_sharedContext = false;
    StorageManager* m_manager = nullptr;
    DataFile* m_file = nullptr;
    std::unique_ptr<DataSession> m_session;
    DataFileSlot* m_slot = nullptr;
    std::unique_ptr<ListObject> m_buffer;
};

// mkdtemp replaces the X characters in place, so the pattern must be a writable string. The folder
// also becomes the configuration home of this process and of children forked later, so call this
// before opening a data environment.
inline std::string MakeTempFolder(const char* tag) {
    std::string pattern = std::string("/tmp/zerva-") + tag + "-XXXXXX";
    std::string folder = ::mkdtemp(pattern.data());
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    return folder;
}
