// The callback through which an SQL access module uses the program during
// a request.
//
// Every request block carries the callback's address. Its requests are
// numbered 0 to 17 (the low 16 bits of the first argument); any other
// number answers 0. The module lists the program's file classes (1), the
// fields of one (2) and its index segments (11) as lists of nodes the
// program allocates, each kept in a pool of its own until the module gives
// it back with request 0. A failed request of the result rule (1, 2, 3, 4,
// 5, 11, 13 to 16) answers -1 and leaves its error as the pending message,
// whose text request 7 gives; request 8 sets the pending message.
//
// Class names are resolved in the scope the SQL command or session service
// set for the module call (SqlSessionRegistry::nameScope), or in the current
// library when none is set, or, while the active connection has a data file
// open as its file list (13 opens it, 14 closes it), among that file's
// slots: the file list's library is the data context's file-list library
// for the time of each callback. Request 3 carries out a statement the
// module parsed (statement_services.h); a SELECT hands the module a query
// builder (query_builder.h), which requests 4 (the first row) and 5 (the
// next) step, 9 counts the columns of and 6 frees. A builder the program
// did not hand out, or one already freed, is refused. Request 10 gives the
// heading of one of its columns.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sql/modules/protocol/sql_module_protocol.h"

// A callback request this program does not serve.
constexpr int16_t ErrorSqlCallbackNotServed = 8851;
// The text given for a pending message of 0.
constexpr int16_t TextSqlNoPendingMessage = 8800;
// The table of a statement is not a file class, or a busy slot of the file
// list.
constexpr int16_t ErrorSqlTableNotFound = 8802;
// The class of request 2 or 11 does not resolve.
constexpr int16_t ErrorSqlCallbackClassNotFound = 8838;

class CountedString;
class LibraryFile;
class OpenDataFile;
class SqlConnection;
class SqlQueryBuilder;

// The data file a connection opened as its file list (request 13): its
// link, the library that owns the registry entries of its slots' classes
// (made on first use, kept until the connection's list is dropped), and
// the group numbers of those entries.
struct SqlFileList {
    SqlFileList();
    ~SqlFileList();
    SqlFileList(SqlFileList&&) noexcept;
    SqlFileList& operator=(SqlFileList&&) noexcept;
    OpenDataFile* dataFile = nullptr;
    std::unique_ptr<LibraryFile> library;
    std::vector<int32_t> groups;
};

// The group number of the registry entry of a file list's slot.
int32_t SqlFileListGroup(int32_t slotNumber);

// The callback's state, one object for the program: the pending message and
// the text request 7 gave, and the heads of the three lists handed to the
// module.
class SqlCallbackState {
public:
    SqlCallbackState() = default;
    SqlCallbackState(const SqlCallbackState&) = delete;
    SqlCallbackState& operator=(const SqlCallbackState&) = delete;
    ~SqlCallbackState();

    // Frees every node of the pool's list (SqlCallbackPool) and clears its
    // head; another number frees nothing.
    void FreePool(int16_t pool);
    // Every list freed.
    void FreeAll();

    // The file list of the connection; null when it has none open.
    SqlFileList* FileListOf(const SqlConnection* connection);
    // Opens the data file of the name as the connection's file list (any
    // open one closed first); 0 or the error of opening it.
    int16_t OpenFileList(SqlConnection* connection, const CountedString& name);
    // Registers the class of a slot of the file list: its name, the data
    // file as its default and the slot's definition.
    void RegisterFileListSlot(SqlFileList& list, int32_t slotNumber);
    // Removes the registry entries of the connection's file list and closes
    // its data file; the connection keeps nothing of it.
    void CloseFileList(const SqlConnection* connection);

    int16_t pendingMessage = 0;
    std::string errorText;
    SqlClassNameNode* classNames = nullptr;
    SqlFieldNode* fields = nullptr;
    SqlIndexSegmentNode* indexes = nullptr;
    std::map<const SqlConnection*, SqlFileList> fileLists;
    // The query builders handed to the module, until it frees them.
    std::map<SqlWord, std::unique_ptr<SqlQueryBuilder>> builders;

    // The builder of a handle the program handed out, or null.
    SqlQueryBuilder* BuilderOf(SqlWord handle);
    // Keeps the builder and answers its handle.
    SqlWord KeepBuilder(std::unique_ptr<SqlQueryBuilder> builder);
    // Frees the builder of the handle; false when there is none.
    bool FreeBuilder(SqlWord handle);
};

SqlCallbackState& SqlCallbacks();

// The scope the class names of a module call are resolved in: the one the
// SQL command or session service set, else the current library.
struct ItemAddress;
ItemAddress SqlCallbackNameScope();
// Resolves the name of a file class of a statement: among the slots of the
// active connection's file list while one is open, else relative to the name
// scope. Its address and group, or false.
bool SqlCallbackResolveClass(const CountedString& name, ItemAddress& address, int32_t& group);

// The callback handed to the module in every request block.
int16_t SqlModuleCallback(SqlWord request, SqlWord record);

// The handlers of the requests, each answering its own result (the result
// rule is SqlModuleCallback's).
namespace SqlCallback {

// Request 0: frees the list of the pool.
int16_t FreeMemory(const SqlFreeMemoryRecord& record);
// Request 1: the file classes the scope's library sees, its own first, then
// those of the other open libraries it may see, each behind its library's
// name and a period; names read without the character table's translation.
int16_t ListClasses(SqlClassListRecord& record);
// Request 2: the fields of the class, in field order, but those whose name
// holds a "?". 8838 when the class does not resolve (the head cleared).
int16_t ListFields(SqlFieldListRecord& record);
// Request 7: the pending message's number (made positive) and text.
int16_t GetErrorText(SqlErrorTextRecord& record);
// Request 13: the data file of the name opened as the active connection's
// file list; an empty name only closes the open one.
int16_t OpenFileList(const char* name);
// Request 14: the active connection's file list closed.
int16_t CloseFileList();
// Requests 4 and 5: the first or the next row of the builder into the
// record's result set; at the end the end flag is set and the answer is 22.
int16_t StepBuilder(SqlStepRecord& record, bool first);
// Request 9: the count of the builder's result columns.
int16_t CountColumns(SqlColumnCountRecord& record);
// Request 11: a node per segment of each index the filter takes. 8838 when
// the class does not resolve.
int16_t ListIndexes(SqlIndexListRecord& record);

} // namespace SqlCallback
