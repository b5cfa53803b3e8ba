// Changing a slot's record definition: comparing a new definition of its
// file class with the stored one, storing it, and bringing the indexes,
// connections and records in line with it.
#include "data/records/slot_definition_change.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/host/user_dialogs.h"
#include "core/memory/byte_order.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/rows/key_descriptor.h"
#include "core/rows/record_definition.h"
#include "core/rows/row_stand_ins.h"
#include "core/text/character_table.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/context_services.h"
#include "data/context/context_stand_ins.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/file_session.h"
#include "data/records/data_file_slot.h"
#include "data/records/directory_row.h"
#include "data/records/index_cursor.h"
#include "data/records/record_buffer.h"

namespace {

// Columns of a slot directory record.
// Long walks poll the pump once every this many records.
constexpr int32_t PollInterval = 10;

// Reads the slot's record of the slot directory, lets the edit change it and
// writes it back; 0 or the error (also in the session), 1265 for a record
// that cannot be read or is damaged.
int16_t RewriteDirectoryRecord(FileSession* session, DataFile* file, const RecordAddress& address,
                               const std::function<void(DirectoryRow&)>& edit) {
    DataFileSlot* directory = file->SlotDirectory();
    ListObject* buffer = file->SlotDirectoryBuffer();
    if (directory == nullptr || buffer == nullptr || address.segment == 0) {
        session->SetError(SlotRecordDamaged);
        return SlotRecordDamaged;
    }
    DirectoryRow row;
    int16_t code = directory->ReadRecord(session, *buffer, address);
    if (code == 0 && !row.Read(*buffer))
        code = DataDamaged;
    if (code == 0) {
        edit(row);
        row.Write(*buffer);
        SetBufferAddress(*buffer, address);
        SetNamesRecord(*buffer, true);
        code = directory->UpdateRecord(session, *buffer, false);
    }
    if (code == 0)
        return 0;
    session->SetError(code == DataDamaged || code == RecordRewriteDamaged ? SlotRecordDamaged : code);
    return session->PendingError();
}

// The definition in its stored form as column 6, with the change date.
void StoreRecordDefinition(DirectoryRow& row, const RecordDefinition& definition, bool dateFlag) {
    std::vector<uint8_t> stored(static_cast<size_t>(definition.StoredSize()), 0);
    definition.WriteStored(stored.data());
    row.SetDefinitionBytes(SlotColumnRecordDefinition, stored.data(), static_cast<int32_t>(stored.size()));
    row.SetNow(SlotColumnWritten);
    if (dateFlag)
        row.SetNow(SlotColumnChanged);
}

void AddOnce(std::vector<int32_t>& list, int32_t value) {
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

std::string Text(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// Shows a step of the change in the working message, when one is shown:
// the frame text with the heading, the heading with the step, the step
// with the slot's name in the display characters.
void ShowStep(int32_t heading, int32_t step, const std::string& slotName) {
    if (!UserDialogs().isWorkingMessageShown())
        return;
    String255 name(slotName.c_str());
    StoredToWindowsTable().TranslateBytes(name.Text(), name.Length());
    String255 stepText;
    LoadResourceText(step, stepText);
    stepText.SubstituteDollar(name);
    String255 headingText;
    LoadResourceText(heading, headingText);
    headingText.SubstituteDollar(stepText);
    UserDialogs().setWorkingMessageText(TextChangeFrame, &headingText);
}

// One record of a long walk: the working message's count moves on and the
// pump runs now and then. A change is not stopped by a break.
void ProgressStep(int32_t& steps) {
    UserDialogs().setWorkingMessageProgress(0, 1, true);
    if (++steps % PollInterval == 0)
        UserDialogs().pollForCancel(false);
}

// Steps the index from its first entry to its last, handing each entry's
// record address to the visitor, which may move the record (it then gives
// the new address back); a visitor's nonzero answer ends the walk with it.
// Otherwise the code of the step that ended it: 22 at the end. An index
// whose pages lead round in a circle ends with 1262.
int16_t WalkIndex(FileSession* session, DataFile* file, IndexCursor* cursor,
                  const std::function<int16_t(RecordAddress&)>& visit) {
    const int length = cursor->KeyLength();
    std::vector<uint8_t> key(static_cast<size_t>(length), 0);
    std::vector<uint8_t> found(static_cast<size_t>(length), 0);
    int64_t limit = 1;
    for (int segment = 1; segment <= file->SegmentCount(); ++segment)
        limit += static_cast<int64_t>(file->SegmentInfo(segment).size) *
                 (IndexFilledArea / cursor->EntrySize() + 1);
    RecordAddress address;
    int16_t code = cursor->Find(FindFirst, session, key.data(), length, address, found.data());
    while (code == 0 || code == DataFoundEqual) {
        if (--limit < 0)
            return ErrorIndexDamaged;
        int16_t visited = visit(address);
        if (visited != 0)
            return visited;
        key = found;
        code = cursor->Find(FindNext, session, key.data(), length, address, found.data());
    }
    return code;
}

} // namespace

int32_t FieldValueClass(int32_t valueType, uint8_t subtype) {
    if (valueType == TypeInteger2)
        return TypeInteger2;
    return FieldTypeToValueType(ValueTypeToFieldType(valueType, subtype));
}

bool ConvertPictureToBitmap(ValueCell& picture) {
    return DataContextServices().convertPicture(picture);
}

bool HavePictureConverter() {
    return InstalledByItsPart(DataContextServices().convertPicture, ContextStandIns().convertPicture);
}

bool MakeDefinitionIndexKey(const RecordDefinition& definition, int16_t n, const uint8_t* orderingTable,
                            KeyDescriptor& key) {
    key.Init(orderingTable, false);
    key.SetMaximumKeyLength(KeyIndexUserMaximum);
    uint8_t kind = 0;
    definition.IndexInfo(n, kind);
    int segments = definition.IndexSegmentCount(n);
    for (int k = 1; k <= segments; ++k) {
        IndexSegment segment = definition.IndexSegmentInfo(n, k);
        // Header words (the record number and the connections) are not
        // fields of the definition: they are 4-byte numbers.
        FieldType type{24, 0, 0};
        if (segment.field > 0)
            definition.FieldType(segment.field, type);
        key.AddField(nullptr, segment.field, type, segment.length, segment.start, segment.flag1 != 0, false,
                     segment.field < 0);
    }
    return (kind & 1) != 0;
}

IndexCursor* DataFileSlot::RecordNumberCursor() const {
    for (const auto& cursor : m_cursors)
        if (cursor->FirstFieldNumber() == KeyFieldRecordNumber)
            return cursor.get();
    return nullptr;
}

// --- comparison ------------------------------------------------------------------------------

int16_t DataFileSlot::CompareDefinition(FileSession* session, const ItemAddress& fileClass,
                                        const RecordDefinition& definition, bool convertPictures,
                                        DefinitionChangeSummary& summary, int32_t& level, bool& textChanged) {
    summary = DefinitionChangeSummary();
    level = ChangeLevelText;
    textChanged = false;
    if (!ResolveConnections(session))
        return session->PendingError() != 0 ? session->PendingError() : SlotRecordDamaged;
    // A stored form byte for byte the definition's own reads back as the
    // definition: its fields are then compared with themselves, and only
    // what the new side alone decides (nameless fields, pictures) remains.
    bool same = false;
    std::unique_ptr<RecordDefinition> read(
        m_file->BuildSlotRecordDefinitionUnlessSame(session, this, definition, same));
    if (read == nullptr && !same) {
        session->SetError(SlotRecordDamaged);
        return session->PendingError();
    }
    const RecordDefinition* stored = same ? &definition : read.get();

    // Fields.
    bool text = stored->OwnerValue() != definition.OwnerValue();
    const int16_t oldCount = stored->FieldCount();
    const int16_t newCount = definition.FieldCount();
    const int16_t common = std::min(oldCount, newCount);
    if (newCount < oldCount) {
        summary.fieldsRemoved = true;
        summary.newFieldCount = newCount;
    } else if (newCount > oldCount) {
        text = true;
    }
    for (int16_t f = common; f >= 1; --f) {
        String255 oldName, newName, oldText, newText;
        FieldType oldType, newType;
        definition.FieldName(f, newName);
        definition.FieldType(f, newType);
        if (same) {
            oldType = newType;
        } else {
            stored->FieldName(f, oldName);
            stored->FieldType(f, oldType);
        }
        if (newName.IsEmpty()) {
            // A nameless field at the end is removed; others read as text.
            int16_t end = summary.fieldsRemoved ? summary.newFieldCount : common;
            if (f == end) {
                summary.fieldsRemoved = true;
                summary.newFieldCount = static_cast<int16_t>(f - 1);
                continue;
            }
            newType = FieldType{TypeCharacter, 0, 0};
        }
        if (!same) {
            stored->FieldText(f, oldText);
            definition.FieldText(f, newText);
            if (oldName.Compare(newName) != 0 || oldText.Compare(newText) != 0 ||
                stored->FieldColumn4(f) != definition.FieldColumn4(f))
                text = true;
        }
        bool picture = convertPictures && newType.valueType == TypeBinary27;
        if (picture || FieldValueClass(oldType.valueType, oldType.subtype) !=
                           FieldValueClass(newType.valueType, newType.subtype)) {
            summary.convertFields.push_back(f);
        } else if (oldType.valueType != newType.valueType || oldType.subtype != newType.subtype ||
                   (TypeHasLength(newType.valueType) && oldType.length != newType.length) ||
                   (!same && stored->FieldColumn12Complement(f) != definition.FieldColumn12Complement(f))) {
            text = true;
        }
    }

    // Indexes: the new definition's indexes on fields, matched with the
    // slot's by their key segments.
    std::vector<int16_t> wanted;
    for (int16_t n = 1; n <= definition.IndexCount(); ++n) {
        uint8_t kind = 0;
        IndexSegment first = definition.IndexInfo(n, kind);
        if (first.field < 1)
            continue;
        FieldType type;
        definition.FieldType(first.field, type);
        if (type.valueType != TypeInteger2)
            wanted.push_back(n);
    }
    std::vector<KeyDescriptor> keys(wanted.size());
    std::vector<bool> unique(wanted.size(), false);
    std::vector<bool> matched(wanted.size(), false);
    for (size_t j = 0; j < wanted.size(); ++j)
        unique[j] = MakeDefinitionIndexKey(definition, wanted[j], m_file->OrderingTable(), keys[j]);
    for (const auto& cursor : m_cursors) {
        if (cursor->FirstFieldNumber() < 1)
            continue;
        size_t j = 0;
        while (j < wanted.size() && (matched[j] || !cursor->Key().Matches(keys[j], false)))
            ++j;
        if (j == wanted.size()) {
            AddOnce(summary.dropIndexes, cursor->IndexNumber());
            continue;
        }
        matched[j] = true;
        if (cursor->IsUnique() != unique[j])
            summary.uniquenessIndexes.push_back(cursor->IndexNumber());
    }
    for (size_t j = 0; j < wanted.size(); ++j)
        if (!matched[j])
            summary.createIndexes.push_back(wanted[j]);

    // Connections: the slots the new definition's names lead to, matched
    // with the slot's connections.
    const bool ignoreCase = LibraryFileNamesIgnoreCase(fileClass.m_library);
    bool oldMatched[SlotConnectionCount] = {};
    int32_t entry = 0;
    String255 name;
    while (definition.NextNameInBlock(entry, name, false)) {
        DataFileSlot* connected = m_file->FindSlotByName(session, Text(name), true, ignoreCase);
        if (connected == nullptr && session->PendingError() != 0)
            return session->PendingError();
        // A class of that name that has no slot yet gets one now.
        if (connected == nullptr && session->Context() != nullptr) {
            FileClassEntry* known = session->Context()->FindFileClassEntryByName(name);
            RecordDefinition* definitions = nullptr;
            if (known != nullptr && known->GetFieldDefinitions(definitions))
                connected = m_file->CreateSlot(session, Text(name), definitions, ignoreCase, 0);
            if (connected == nullptr && session->PendingError() != 0)
                return session->PendingError();
        }
        if (connected == nullptr)
            continue;
        int32_t number = connected->SlotNumber();
        int i = 0;
        while (i < SlotConnectionCount && (oldMatched[i] || m_connections[i] != number))
            ++i;
        if (i < SlotConnectionCount)
            oldMatched[i] = true;
        else
            AddOnce(summary.addedConnections, number);
    }
    for (int i = 0; i < SlotConnectionCount; ++i) {
        if (m_connections[i] <= 0 || oldMatched[i])
            continue;
        summary.removedConnections.push_back(i + 1);
        for (const auto& cursor : m_cursors)
            if (cursor->FirstFieldNumber() == -(i + 2))
                AddOnce(summary.dropIndexes, cursor->IndexNumber());
    }

    if (!summary.convertFields.empty() || summary.fieldsRemoved || !summary.removedConnections.empty())
        level = ChangeLevelConvert;
    else if (!summary.dropIndexes.empty() || !summary.createIndexes.empty() ||
             !summary.addedConnections.empty())
        level = ChangeLevelIndexes;
    if (!summary.uniquenessIndexes.empty())
        text = true;
    summary.textChanged = text;
    textChanged = text;
    return 0;
}

// --- storing ---------------------------------------------------------------------------------

// The record buffers of the slot read their records again; one that
// cannot is left empty, and nothing of its failure reaches the session.
static void ReloadSlotBuffers(DataFileSlot* slot, FileSession* session) {
    for (ListObject* buffer = slot->FirstBuffer(); buffer != nullptr; buffer = buffer->Record().nextInSlot) {
        if (!IsLoaded(*buffer) || !AddressKnown(*buffer))
            continue;
        int16_t pending = session->PendingError();
        RecordAddress address = buffer->Record().address;
        if (slot->ReadRecord(session, *buffer, address) != 0)
            session->SetError(pending, true);
    }
}

// Rewrites the slot's directory record through the edit, then loads the
// slot again and has every record buffer of it reload its record.
static int16_t RewriteAndReload(DataFileSlot* slot, FileSession* session, DataFile* file,
                                const RecordAddress& address,
                                const std::function<void(DirectoryRow&)>& edit) {
    int16_t code = RewriteDirectoryRecord(session, file, address, edit);
    if (code != 0)
        return code;
    if (!slot->Refresh(session, true, true))
        return session->PendingError();
    ReloadSlotBuffers(slot, session);
    return 0;
}

int16_t DataFileSlot::StoreDefinitionText(FileSession* session, bool dateFlag,
                                          const RecordDefinition& definition) {
    std::unique_ptr<RecordDefinition> stored(ReadStoredDefinition(session));
    if (stored == nullptr) {
        session->SetError(SlotRecordDamaged);
        return session->PendingError();
    }
    int16_t error = 0;
    std::unique_ptr<RecordDefinition> text(RecordDefinition::RecordDefinitionCopy(*stored, error));
    if (text == nullptr || error != 0 || text->CopyFieldList(definition) != 0) {
        session->SetError(ErrorOutOfMemory);
        return ErrorOutOfMemory;
    }
    text->SetOwnerValue(definition.OwnerValue());
    // The records are not converted: a field whose values would need it
    // keeps the type they are stored in.
    const int16_t common = std::min(stored->FieldCount(), text->FieldCount());
    for (int16_t f = 1; f <= common; ++f) {
        FieldType oldType, newType;
        stored->FieldType(f, oldType);
        text->FieldType(f, newType);
        if (FieldValueClass(oldType.valueType, oldType.subtype) !=
            FieldValueClass(newType.valueType, newType.subtype))
            text->SetFieldType(f, oldType);
    }
    return RewriteAndReload(this, session, m_file, m_directoryAddress,
                            [&](DirectoryRow& row) { StoreRecordDefinition(row, *text, dateFlag); });
}

int16_t DataFileSlot::StoreNewDefinition(FileSession* session, bool dateFlag,
                                         const RecordDefinition& definition,
                                         const DefinitionChangeSummary& summary,
                                         std::vector<int32_t>& connectionPositions) {
    connectionPositions.clear();
    for (int32_t position : summary.removedConnections) {
        if (position < 1 || position > SlotConnectionCount)
            continue;
        m_connections[position - 1] = 0;
        m_connected[position - 1] = nullptr;
    }
    for (int32_t number : summary.addedConnections) {
        int at = 0;
        while (at < SlotConnectionCount && m_connections[at] != number)
            ++at;
        if (at == SlotConnectionCount) {
            at = 0;
            while (at < SlotConnectionCount && m_connections[at] != 0)
                ++at;
        }
        // Twelve connections are the most a slot keeps.
        if (at == SlotConnectionCount)
            continue;
        DataFileSlot* connected = m_file->FindSlot(session, number, true);
        if (connected == nullptr) {
            if (session->PendingError() == 0)
                session->SetError(UnknownSlot);
            return session->PendingError();
        }
        m_connections[at] = number;
        m_connected[at] = connected == this ? nullptr : connected;
        connectionPositions.push_back(at + 1);
    }
    m_connectionCount = 0;
    for (int i = 0; i < SlotConnectionCount; ++i)
        if (m_connections[i] != 0)
            m_connectionCount = static_cast<int16_t>(i + 1);

    // The counters and index definitions go out first, so that the slot
    // definition rewritten below is the current one.
    if (!WriteDefinition(session))
        return session->PendingError() != 0 ? session->PendingError() : SlotRecordDamaged;
    int16_t error = 0;
    std::unique_ptr<RecordDefinition> fields(RecordDefinition::RecordDefinitionCopy(definition, error));
    if (fields == nullptr || error != 0) {
        session->SetError(ErrorOutOfMemory);
        return ErrorOutOfMemory;
    }
    fields->DropIndexList();
    return RewriteAndReload(this, session, m_file, m_directoryAddress, [&](DirectoryRow& row) {
        std::vector<uint8_t> bytes = row.Binary(SlotColumnDefinition, SlotDefinitionSize);
        for (int i = 0; i < SlotConnectionCount; ++i)
            WriteBigEndian32(m_connections[i], bytes.data() + SlotDefinitionConnections + 4 * i);
        row.SetBinary(SlotColumnDefinition, bytes.data(), SlotDefinitionSize);
        StoreRecordDefinition(row, *fields, dateFlag);
    });
}

int16_t DataFileSlot::ToggleUniqueness(FileSession* session, const DefinitionChangeSummary& summary) {
    bool any = false;
    for (int32_t number : summary.uniquenessIndexes) {
        IndexCursor* cursor = FindCursor(number);
        if (cursor == nullptr)
            continue;
        cursor->SetUnique(!cursor->IsUnique());
        any = true;
    }
    if (any && !WriteDefinition(session))
        return session->PendingError() != 0 ? session->PendingError() : SlotRecordDamaged;
    return 0;
}

// --- records ---------------------------------------------------------------------------------

int16_t DataFileSlot::ConvertRecords(FileSession* session, ListObject& buffer,
                                     const DefinitionChangeSummary& summary, int32_t mode,
                                     bool convertPictures) {
    IndexCursor* numbers = RecordNumberCursor();
    if (numbers == nullptr) {
        session->SetError(NoRecordNumberIndex);
        return NoRecordNumberIndex;
    }
    const RecordDefinition* definition = buffer.Definition();
    int32_t converted = 0;
    int32_t unread = 0;
    int32_t steps = 0;
    int16_t code = WalkIndex(session, m_file, numbers, [&](RecordAddress& address) -> int16_t {
        int16_t pending = session->PendingError();
        int16_t read = ReadRecord(session, buffer, address);
        if (read != 0) {
            // A record that cannot be read stays as it is; the walk goes on
            // to convert the others and the change reports it at the end.
            session->SetError(pending, true);
            if (read >= 100)
                return read;
            ++unread;
            return 0;
        }
        for (int32_t f : summary.convertFields) {
            FieldType type;
            if (definition != nullptr)
                definition->FieldType(static_cast<int16_t>(f), type);
            // The record number lives in the record's header, not in a field.
            if (type.valueType == TypeInteger2)
                continue;
            ValueCell value;
            if (convertPictures && type.valueType == TypeBinary27) {
                buffer.GetColumnValue(static_cast<int16_t>(f), TypeAsStored, 0, value, true);
                // Without a converter the picture is kept as it is.
                if (HavePictureConverter() && (value.IsEmpty() || !ConvertPictureToBitmap(value)))
                    value.SetEmptyOfType(TypeBinary27, type.subtype);
            } else {
                buffer.GetColumnValue(static_cast<int16_t>(f), type.valueType, type.subtype, value, true);
            }
            buffer.SetColumnValue(static_cast<int16_t>(f), value, true, false);
        }
        if (summary.fieldsRemoved) {
            ValueCell empty;
            for (int16_t c = static_cast<int16_t>(summary.newFieldCount + 1); c <= buffer.RowColumnCount();
                 ++c)
                buffer.SetColumnValue(c, empty, true, false);
            buffer.PackRow(true, false);
            buffer.TrimRowToColumnCount();
        }
        int16_t written = mode == ChangeLevelRewrite ? RewriteRecord(session, buffer, false)
                                                     : UpdateRecord(session, buffer, true);
        if (written != 0)
            return session->PendingError() != 0 ? session->PendingError() : written;
        address = buffer.Record().address;
        ++converted;
        ProgressStep(steps);
        return 0;
    });
    MarkChanged();
    if (code >= 100) {
        session->SetError(code);
        return session->PendingError();
    }
    // Only a walk that reached the end of the index over every record of the
    // slot converted them all; else the records left over are an error.
    if (code != DataNotFound || unread > 0 || converted != m_recordCount) {
        session->SetError(RecordRewriteDamaged);
        return session->PendingError();
    }
    return 0;
}

// --- applying --------------------------------------------------------------------------------

int16_t DataFileSlot::ApplyDefinitionChange(FileSession* session, const ItemAddress& fileClass,
                                            const RecordDefinition& definition, int32_t mode,
                                            bool convertPictures) {
    DefinitionChangeSummary summary;
    int32_t level = ChangeLevelText;
    bool textChanged = false;
    int16_t code =
        CompareDefinition(session, fileClass, definition, convertPictures, summary, level, textChanged);
    if (code != 0)
        return code;
    return ApplyComparedDefinition(session, definition, mode, convertPictures, summary, level, textChanged);
}

int16_t DataFileSlot::ApplyComparedDefinition(FileSession* session, const RecordDefinition& definition,
                                              int32_t mode, bool convertPictures,
                                              const DefinitionChangeSummary& summary, int32_t level,
                                              bool textChanged) {
    int16_t code = 0;
    if (mode == ChangeModeTextOnly) {
        if (!textChanged)
            return 0;
        code = StoreDefinitionText(session, false, definition);
        return code != 0 ? code : ToggleUniqueness(session, summary);
    }
    mode = std::max(mode, level);
    if (mode <= ChangeModeRequiredToo)
        return 0;
    if (mode == ChangeModeConvert)
        mode = ChangeLevelConvert;
    const bool convert = mode >= ChangeLevelConvert;
    // Records that must be converted need the record-number index: without
    // it nothing is stored, so that no definition names types the records
    // do not have.
    if (convert && RecordNumberCursor() == nullptr) {
        session->SetError(NoRecordNumberIndex);
        return NoRecordNumberIndex;
    }
    const int32_t heading = mode == ChangeLevelIndexes   ? TextChangeIndexing
                            : mode == ChangeLevelRewrite ? TextChangeRewriting
                                                         : TextChangeConverting;

    std::vector<int32_t> connectionPositions;
    code = StoreNewDefinition(session, false, definition, summary, connectionPositions);
    if (code == 0)
        code = ToggleUniqueness(session, summary);
    if (code != 0)
        return code;
    int16_t error = 0;
    RecordDefinition* copy = RecordDefinition::RecordDefinitionCopy(definition, error);
    if (copy == nullptr || error != 0) {
        delete copy;
        session->SetError(ErrorOutOfMemory);
        return ErrorOutOfMemory;
    }
    auto buffer = std::make_unique<ListObject>();
    buffer->InitRowWithDefinition(copy, true, false, error);
    if (error != 0) {
        session->SetError(ErrorOutOfMemory);
        return ErrorOutOfMemory;
    }
    BindBuffer(*buffer, this, nullptr);
    if (SyncBufferKeys(buffer.get()) != 0) {
        session->SetError(ErrorOutOfMemory);
        return ErrorOutOfMemory;
    }

    if (!summary.dropIndexes.empty()) {
        ShowStep(heading, TextStepDropIndexes, m_name);
        for (int32_t number : summary.dropIndexes) {
            IndexCursor* cursor = FindCursor(number);
            if (cursor != nullptr && !cursor->DeleteIndex(session))
                return session->PendingError();
        }
        if (SyncAllBufferKeys() != 0) {
            session->SetError(ErrorOutOfMemory);
            return ErrorOutOfMemory;
        }
    }

    if (convert) {
        ShowStep(heading, TextStepConvertRecords, m_name);
        code = ConvertRecords(session, *buffer, summary, mode, convertPictures);
        if (code != 0)
            return code;
    }

    IndexCursor* numbers = RecordNumberCursor();
    if (numbers != nullptr && summary.createIndexes.empty() && connectionPositions.empty())
        return session->PendingError();
    ShowStep(heading, TextStepCreateIndexes, m_name);
    std::vector<IndexCursor*> made;
    if (numbers == nullptr && CreateFieldIndex(session, KeyFieldRecordNumber, FieldType{TypeInteger2, 0, 0},
                                               false, true, false, 0) == nullptr)
        return session->PendingError();
    for (int32_t n : summary.createIndexes) {
        KeyDescriptor key;
        bool unique =
            MakeDefinitionIndexKey(definition, static_cast<int16_t>(n), m_file->OrderingTable(), key);
        String255 name;
        definition.IndexName(static_cast<int16_t>(n), name);
        IndexCursor* cursor = CreateIndex(session, unique, key, 0, Text(name));
        if (cursor == nullptr)
            return session->PendingError();
        made.push_back(cursor);
    }
    for (int32_t position : connectionPositions) {
        IndexCursor* cursor = CreateFieldIndex(session, static_cast<int16_t>(-(position + 1)),
                                               FieldType{TypeInteger, 0, 0}, true, false, false, 0);
        if (cursor == nullptr)
            return session->PendingError();
        made.push_back(cursor);
    }
    if (SyncAllBufferKeys() != 0) {
        session->SetError(ErrorOutOfMemory);
        return ErrorOutOfMemory;
    }
    // Without a record-number index before, the records' numbers cannot be
    // trusted: every index is rebuilt, giving doubled numbers new ones.
    if (numbers == nullptr)
        return RebuildAllIndexes(session, true, false);
    int32_t steps = 0;
    code = WalkIndex(session, m_file, numbers, [&](RecordAddress& address) -> int16_t {
        int16_t pending = session->PendingError();
        if (ReadRecord(session, *buffer, address) != 0) {
            session->SetError(pending, true);
            return 0;
        }
        int16_t inserted = InsertRecordKeys(session, *buffer, made, false);
        if (inserted != 0) {
            session->SetError(inserted);
            return session->PendingError();
        }
        ProgressStep(steps);
        return 0;
    });
    if (code != DataNotFound && code != 0) {
        session->SetError(code >= 100 ? code : ErrorIndexDamaged);
        return session->PendingError();
    }
    for (IndexCursor* cursor : made)
        cursor->SetFlags(false, false, false);
    MarkChanged();
    return session->PendingError();
}
