// Result codes of the data engine.
//
// 0 is success. Codes of 100 and more are numbers of texts of the resource
// library, so an error can be shown by its number. Each number is declared
// once, here; the numbers the core declares (the file codes DiskFile
// answers, out of memory, a break by the user) are used by their core names.
#pragma once

#include <cstdint>

#include "core/core_errors.h"

// Not errors: the outcome of a search or a step.
constexpr int16_t DataFoundEqual = 21; // found with an equal key
constexpr int16_t DataNotFound = 22;   // not found, or at the end
constexpr int16_t DataDamaged = 23;    // record or piece damaged or missing
// The operation did not run because the session already holds an error
// (which is what the operation finally answers); never stored.
constexpr int16_t DataPendingError = 27;

// 101: the explained error; its text is in the shared error text.
constexpr int16_t ErrorExplained = 101;

// Block cache and storage manager.
constexpr int16_t CacheFull = 1003;               // every entry dirty, pinned or a header after a write-back
constexpr int16_t SegmentFileClosed = 1010;       // read of a closed segment file
constexpr int16_t BlockHeldByOtherSession = 1224; // another session's update holds the block
constexpr int16_t DataFileTooLarge = 1226;        // creation asked for more than 524288 blocks
constexpr int16_t DataFileExists = 1227;          // creation found the file existing or open
constexpr int16_t DataFileOpenSingleUser = 1228;  // open single-user here, asked multi-user
constexpr int16_t LockingNotSupported = 1276;     // multi-user use where locks are missing
// Data file object.
constexpr int16_t ErrorLocked = 1028;         // held by another program or session; given up
constexpr int16_t DataFileRefused = 503;      // header unreadable, wrong markers or refused status
constexpr int16_t SegmentFileMissing = 504;   // a segment listed in the header cannot be found
constexpr int16_t NoBlockAllocated = 1009;    // no free block and segment 1 cannot grow
constexpr int16_t DataFileDeclined = 1285;    // the user declined to open the file
constexpr int16_t SegmentReopenFailed = 1274; // a segment could not be reopened in either mode
// Older data files: the user declined the conversion; too little room for
// it, or a slot could not be moved into the slot directory.
constexpr int16_t OlderConversionDeclined = ErrorFailed;
constexpr int16_t OlderConversionNoRoom = 1269;
// The lock list's chain is shorter than its count says, or its buffer is.
constexpr int16_t LockListDamaged = 1284;
// Questions asked when opening a file that needs the user's consent.
constexpr int32_t MessageOpenAsDataFile = 505;
constexpr int32_t MessageOpenAsLibrary = 508;
// The texts that explain a file error, the file's name in place of "$".
constexpr int32_t TextFileCreateFailed = 221;
constexpr int32_t TextFileWriteFailed = 222;
constexpr int32_t TextFileCannotDelete = 226;
constexpr int32_t TextFileNotFound = 227;
constexpr int32_t TextFileAccessDenied = 228;
constexpr int32_t TextFileInUse = 229;
constexpr int32_t TextFileNotReadyWriting = 231;
constexpr int32_t TextFileNotReady = 232;

// An update's changed blocks were dropped because their data file was
// closed while the update ran: the update must not commit.
constexpr int16_t UpdateBlocksDropped = SegmentFileClosed;

// Record operations of a slot.
constexpr int16_t RecordRewriteDamaged = 1264;       // a record's pieces were damaged when rewriting it
constexpr int16_t SlotRecordDamaged = 1265;          // the slot's directory record is damaged
constexpr int16_t DuplicateKey = 1279;               // a unique index already holds the key
constexpr int16_t RequiredValueMissing = 1280;       // the row's check of required values failed
constexpr int16_t NoSuchIndex = 8142;                // the record buffer has no key of that index
constexpr int16_t ErrorDirectoryIndexDamaged = 1263; // a new index's directory keys could not be inserted
constexpr int16_t ErrorIndexDamaged = 1262;          // an index page is damaged

// Checks, repairs and administration of data files.
constexpr int16_t DataFileReadOnly = 1593;      // a change was asked of a file open read-only
constexpr int16_t UnknownSlot = 1233;           // no slot of that number
constexpr int16_t SegmentNumberInvalid = 1234;  // segment number out of range
constexpr int16_t TooManySegments = 1235;       // 15 segments already
constexpr int16_t SegmentNotRemovable = 1236;   // not the last segment, or it has used blocks
constexpr int16_t SlotIsConnected = 1237;       // another slot's connection names the slot
constexpr int16_t SlotHasBuffers = 1238;        // record buffers are attached to the slot
constexpr int16_t SlotIsSystemSlot = 1266;      // a slot to delete is a system slot
constexpr int16_t SystemSlotUnchangeable = 1267; // a system slot cannot be renamed or changed
constexpr int16_t NoRecordNumberIndex = 1271;   // records must be converted but no record-number index
// A check or repair found damage it did not repair.
constexpr int16_t CheckFoundDamage = 1;

// Record and value operations of a session.
constexpr int16_t RecordHeldByAnotherBuffer = 1231; // another buffer of this program holds the record lock
constexpr int16_t NoRecordBuffer = 1232;            // the class has no record buffer (or no slot)
constexpr int16_t ErrorNoActiveSession = 8124;      // a record operation with no current data session
constexpr int16_t NotDataFileMode = 8150;           // the class is not kept in a data file (mode 0, or 0 or 1)
constexpr int16_t ParameterNotReference = 8176;     // a field-reference parameter was given no reference
constexpr int16_t RequiredParameterMissing = 8177;  // a required parameter of a method call is missing

// Search conditions, selections and sorts.
constexpr int16_t TooManySearchNodes = 1229;   // a search block already holds 1023 nodes
constexpr int16_t MalformedSearch = 1230;      // the token sequence of a search condition is malformed
constexpr int16_t TooManyRecordSources = 22066; // a sorted selection would need more than 255 sources
// Message shown when a sort list is full and no kept key can be given up.
constexpr int32_t MessageSortListFull = 9110;
// Working message texts while a selection's records are collected and sorted.
constexpr int32_t MessageCollectingRecords = 9100;
constexpr int32_t MessageSortingRecords = 9101;
// No record matches a look-up value (a refused field, a failed record step
// of a record-navigation wait); a unique indexed value exists already.
constexpr int32_t MessageNoMatchingRecord = 8202;
constexpr int32_t MessageDuplicateValue = 8207;
// Names and paths of references.
constexpr int16_t ErrorTextLeftOver = 806; // text left over after a name or path

// Ports opened as disk files.
constexpr int16_t PortNotFound = 1244;         // no device of that port name (Windows error 2)
constexpr int16_t PortInUse = 1248;            // the port is held by another handle (Windows error 5)
constexpr int16_t PortAlreadyAssigned = 1218;  // the port is assigned elsewhere (Windows error 85)
constexpr int16_t PortOpenFailed = 1250;       // the port's device did not answer (Windows error 110)
constexpr int16_t PortReadFailed = 1219;       // a read of a port failed or the line hung up
constexpr int16_t PortWriteFailed = 1220;      // a write to a port failed or the line hung up
constexpr int16_t PortCharacterInvalid = 1221; // a port character item is no integer from 0 to 255
