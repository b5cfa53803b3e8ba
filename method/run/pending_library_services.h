// The library services the data commands call and that the library
// subsystem provides: opening and closing the application's data files,
// making one current, finding one by its alias, the class operations of
// the current search, and building a search class's condition.
//
// Until the library's own functions are wired in here, every one of them
// stops the running work through FatalError: a data command that needs one
// never pretends to have done its work.
#pragma once

#include <cstdint>

class ApplicationRecord;
class CountedString;
class Library;
class MemoryBlock;
class OpenDataFile;
struct ItemAddress;

// Class operations of the current search (ManageClass).
constexpr int16_t ManageClassMakeSearch = 40;
constexpr int16_t ManageClassClearSearch = 41;

namespace library_services {

// Opens the named data file along the path list (creating it when asked,
// closing the other data files first when asked) under the alias; the
// new file becomes current. 0 or an error number (25205: the alias is in
// use).
int16_t OpenDataFileCommand(ApplicationRecord* application, OpenDataFile*& out, const CountedString& name,
                            const CountedString* folder, bool create, bool closeOthers,
                            const CountedString* alias);
// Closes the data file (null: every data file).
void CloseDataFile(ApplicationRecord* application, OpenDataFile* file);
// Makes the data file current (null or a file not yet current).
void MakeCurrent(ApplicationRecord* application, OpenDataFile* file, bool rebindAll);
// The open data file whose alias is the name (case ignored), or null.
OpenDataFile* FindByName(ApplicationRecord* application, const CountedString& name);
// The class operation on the class at the address; 0 or an error number.
int16_t ManageClass(const ItemAddress& classAddress, int16_t operation, const CountedString* text,
                    int32_t* position, bool skipCheck);
// Builds the search condition of the search class's lines into the block
// (LineItemReader::BuildCondition over the class's content, read from its
// library): 0 or the first error.
int16_t BuildSearchClassCondition(Library* library, int32_t classItem, const ItemAddress& running,
                                  int16_t mode, MemoryBlock& out);

} // namespace library_services
