// The statement window: the text of a query's SELECT statement in its
// layout form, shown in a bare frame (dialog template 2200, which the query
// window shares) whose only child is a multi-line text edit control that
// covers the window and grows with it. One is open at a time: showing a
// statement closes the window that shows the last one.
#pragma once

#include <cstdint>

#include "windows/container_object.h"

class MemoryBlock;
class SelectStatementNames;
class TextEditControl;
struct SelectQuery;

constexpr int32_t SqlStatementWindowKind = 7194;
// The bare frame of the statement window and of the query window.
constexpr int32_t SqlStatementTemplate = 2200;
// The window's title.
constexpr int32_t TextSqlStatementTitle = 22070;

class SqlStatementWindow : public ContainerObject {
public:
    ZERVA_ALLOCATED_CLASS

    SqlStatementWindow() : ContainerObject(SqlStatementWindowKind) {}
    ~SqlStatementWindow() override = default;

    // The control that holds the statement (null before the window is
    // made).
    TextEditControl* Editor() const { return m_editor; }

    // Closes the statement window that is open and shows the text in a new
    // one, taking the text over (the block is emptied). 0, or 1109 when the
    // window cannot be made.
    static int16_t Show(MemoryBlock& text);
    // The open statement window, or null.
    static SqlStatementWindow* Find();

private:
    TextEditControl* m_editor = nullptr;
};

// The statement of the query in its layout form, shown in the statement
// window (the one open before is closed). An error of the build ends it
// with that error and no window; 1109 when the window cannot be made.
int16_t ShowSelectStatement(SelectStatementNames& names, const SelectQuery& query);
