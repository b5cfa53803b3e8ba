/*
 * Loads, drops and applies the two byte tables that an SQL session keeps for its text. A load
 * reads both files into locals and hands them to the session together, so no load leaves it with
 * only one table. The translators look at the session's pointer at each call and leave the text
 * alone when it is null.
 */
#include "sql/sql_character_tables.h"

#include <memory>

#include "core/memory/counted_string.h"
#include "core/text/character_table.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "sql/sql_sessions.h"

namespace {

// A table read from the file of the name and suffix; null when it cannot be.
std::unique_ptr<CharacterTable> LoadTable(const std::string& name, int32_t suffix) {
    std::string file = name + ResourceTextString(suffix);
    // The name goes on as a String255, so a file name over 255 characters is refused here.
    if (file.size() > 255)
        return nullptr;
    auto table = std::make_unique<CharacterTable>();
    if (table->LoadFromFile(String255(file.c_str())) != 0)
        return nullptr;
    return table;
}

} // namespace

bool LoadSqlCharacterTables(SqlSession& session, const std::string& name) {
    DropSqlCharacterTables(session);
    std::unique_ptr<CharacterTable> outgoing = LoadTable(name, TextSqlOutgoingTableSuffix);
    std::unique_ptr<CharacterTable> incoming = LoadTable(name, TextSqlIncomingTableSuffix);
    if (!outgoing || !incoming)
        return true;
    session.outgoingTable = std::move(outgoing);
    session.incomingTable = std::move(incoming);
    return false;
}

void DropSqlCharacterTables(SqlSession& session) {
    session.outgoingTable.reset();
    session.incomingTable.reset();
}

void TranslateSqlIncomingValue(const SqlSession& session, ValueCell& value) {
    if (session.incomingTable && value.Type() == TypeCharacter)
        session.incomingTable->TranslateValue(value);
}

void TranslateSqlOutgoingText(const SqlSession& session, std::string& text) {
    if (!session.outgoingTable)
        return;
    for (size_t i = 0; i < text.size();) {
        // A bind marker is stepped over whole, since a translated number would no longer name its
        // variable. The size test comes first, so a "@[" close to the end is not read past.
        if (i + SqlBindMarkerSize <= text.size() && text[i] == '@' && text[i + 1] == '[' &&
            static_cast<uint8_t>(text[i + 2]) == SqlBindMarkerByte && text[i + 5] == ']') {
            i += SqlBindMarkerSize;
            continue;
        }
        text[i] = static_cast<char>(session.outgoingTable->Translate(static_cast<uint8_t>(text[i])));
        ++i;
    }
}
