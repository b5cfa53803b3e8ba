// The statement building of the SQL text command put in its place: the
// keyword statements and the preparation of statement text, which need the
// method language, take the steps of SqlTextSteps() (sql_text_command.h).
// The application host installs them at start-up.
#pragma once

void InstallSqlStatementBuilding();
