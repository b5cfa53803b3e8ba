// Error numbers and message texts of the import and export of records:
// validating a column set, making a format, the formats' readers, and the
// messages of the export and import runs. Each is the number of a resource
// text (resources/texts/import_export.txt).
#pragma once

#include <cstdint>

#include "windows/command_actions.h"

// ---- Errors ----
// The format cannot be used on that channel kind.
constexpr int16_t ErrorFormatChannelKind = 10100;
// Not a DIF file, or a malformed DIF item; a damaged dBase memo.
constexpr int16_t ErrorDifRead = 10103;
// A Lotus worksheet could not be read, or has more rows than it can hold.
constexpr int16_t ErrorLotusRead = 10106;
// Not a transfer file, a version this program does not read, or a damaged
// chunk.
constexpr int16_t ErrorTransferRead = 10107;
// No format of that type.
constexpr int16_t ErrorFormatType = 10108;
// A memo could not be written to the dBase memo file.
constexpr int16_t ErrorMemoWrite = 10105;
// A SYLK file has no identification record.
constexpr int16_t ErrorSylkIdentification = 10203;
// Not a dBase file, or a header shorter than its field descriptors.
constexpr int16_t ErrorNotDbase = 10302;
// Not a Lotus worksheet.
constexpr int16_t ErrorNotLotus = 10400;
// A value of a delimited file could not be read; the dBase memo file could
// not be replaced.
constexpr int16_t ErrorFieldRead = 10303;
// Validation of a column set.
constexpr int16_t ErrorNoMainFileClass = MessageNoCurrentRecord;
constexpr int16_t ErrorMainFileClassNotStored = MessageNotInDataFile;
constexpr int16_t ErrorNoDataFileOpen = 8209;
constexpr int16_t ErrorSortColumnNotIndexed = 17003;
constexpr int16_t ErrorNoExportColumns = 17004;
constexpr int16_t ErrorNoImportColumns = 18004;
constexpr int16_t ErrorUpdateKeyNotIndexed = 18006;

// ---- Texts ----
// How a dBase file writes false and true.
constexpr int32_t TextDbaseFalse = 10300;
constexpr int32_t TextDbaseTrue = 10301;

// ---- Messages ----
constexpr int32_t MessageExporting = 17000;
// "$" stands for the number of records written.
constexpr int32_t MessageExported = 17006;
constexpr int32_t MessageExportCancelled = 17007;
constexpr int32_t MessageImportingNew = 18000;
constexpr int32_t MessageImportingUpdates = 18001;
// "$" stands for the number of records written.
constexpr int32_t MessageImported = 18002;
constexpr int32_t MessageImportCancelled = 18003;
// "$" stands for the key that no record has; Yes skips the record.
constexpr int32_t MessageKeyNotFound = 18005;
// "$" stands for the text of the write error; Yes drops the record and goes
// on.
constexpr int32_t MessageRecordNotWritten = 18007;
