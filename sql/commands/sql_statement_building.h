// The statement building of the SQL text command put in its place: the
// keyword statements and the preparation of statement text, which need the
// method language, take the steps of SqlTextSteps() (sql_text_command.h).
// The name-list functions of the calculations reach their text through
// SqlValues().nameListText. The application host installs all three at
// start-up.
#pragma once

void InstallSqlStatementBuilding();
