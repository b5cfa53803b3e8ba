// The slot side of the data context's record buffers: finding or making
// the slot of a class in a data file, building a row over it, loading its
// record, and its record lock. Everything that ties a session's rows to the
// record operations of a slot goes through here.
#pragma once

#include <cstdint>

class CountedString;
class DataFile;
class DataFileSlot;
class FileSession;
class ListObject;
class RecordDefinition;

// The slot named like the class in the file (names compared without regard
// to case when asked); null when there is none.
DataFileSlot* FindClassSlot(FileSession* session, DataFile* file, const CountedString& name, bool ignoreCase);
// A new slot for the class made from its definitions; null when it cannot
// be made (the error in the session).
DataFileSlot* CreateClassSlot(FileSession* session, DataFile* file, const CountedString& name,
                              RecordDefinition* definitions);
// Builds the row as a record buffer of the slot; 0 or the row's error.
int16_t BindBufferToSlot(FileSession* session, ListObject& row, DataFileSlot* slot, RecordDefinition* definitions);
// Makes sure a bound buffer holds its record; 0 or the code.
int16_t EnsureBufferRecordLoaded(FileSession* session, ListObject& row);
// Locks the buffer's record; 0, 1028 (another program) or 1231 (another
// buffer of this program).
int16_t LockBufferRecord(FileSession* session, ListObject& row, bool wait);
void ReleaseBufferRecordLock(FileSession* session, ListObject& row, bool keepList);
