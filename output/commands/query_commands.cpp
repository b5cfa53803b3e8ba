/*
 * Turns a template into a new query in its own window. The parameter is split into template and
 * session, the template is looked up in the templates library, a new document is filled from it,
 * and a window takes the document over. The work on the library and the window goes through the
 * functions of QueryToolParts. The library is closed on each path once it is open, and the
 * document is deleted here until the window has it.
 */
#include "output/commands/query_commands.h"

#include <string>

#include "core/memory/counted_string.h"
#include "library/store/library.h"
#include "method/run/run_state.h"
#include "method/store/parameter_access.h"
#include "output/query_tool.h"
#include "sql/query_document.h"

namespace {

// The first template of the library whose description (its name when the
// description is empty), upper-cased, equals the upper-cased name; 0 when
// none does.
int32_t FindTemplate(Library& templates, const CountedString& name) {
    String255 wanted;
    wanted.Copy(name);
    wanted.UpperCase();
    // The loop has no step of its own: FindItemOfType moves item on to the next report class.
    for (int32_t item = 0; templates.FindItemOfType(item, ClassTypeReport, nullptr, true, true);) {
        String255 label;
        templates.GetDescription(item, label);
        if (label.IsEmpty())
            templates.GetItemName(item, label);
        label.UpperCase();
        if (label.Compare(wanted) == 0)
            return item;
    }
    return 0;
}

std::string TextOf(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

} // namespace

int16_t OpenQueryCommand(CommandLine& line, const ItemAddress& address) {
    // Cleared first, so that each error return below leaves it at 0.
    RunState().commandFlag = 0;
    String255 parameter;
    GetParameterText(line, address, parameter, false);
    // The template's name, and the session's after the first "/".
    String255 name, session;
    name.Copy(parameter);
    // Positions count from 1. "Sales/main" has its slash at 6, so the name is the 5 characters
    // from 1 and the session the 4 from 7.
    for (int position = 1; position <= parameter.Length(); ++position)
        if (parameter.At(position) == '/') {
            name.AssignSubstring(parameter, 1, position - 1);
            session.AssignSubstring(parameter, position + 1, parameter.Length() - position);
            break;
        }
    name.Trim(true, true);
    session.Trim(true, true);
    const bool sql = !session.IsEmpty();

    Library* templates = nullptr;
    if (int16_t error = QueryToolParts().openTemplates(templates); error != 0 || templates == nullptr)
        return error != 0 ? error : ErrorQueryTemplatesUnopened;
    const int32_t found = FindTemplate(*templates, name);
    if (found == 0) {
        CloseQueryTemplates(templates);
        return ErrorQueryTemplateUnknown;
    }
    int16_t error = 0;
    auto* document = new QueryDocument(error);
    if (error == 0)
        error = QueryToolParts().applyTemplate(templates, found, *document, nullptr, sql, TextOf(session));
    // Closed before the error is looked at, so success and failure both pass here.
    CloseQueryTemplates(templates);
    if (error != 0) {
        document->Close();
        delete document;
        return error;
    }
    // The window owns the document from here on, and deletes it on error.
    error = QueryToolParts().makeQueryWindow(document, false);
    if (error != 0)
        return error;
    RunState().commandFlag = 1;
    return 0;
}
