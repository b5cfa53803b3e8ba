/*
 * Turns method text into stored lines by compiling it in a temporary class of the library, so that
 * the class being edited is touched only once the compilation has succeeded. The text is split at
 * line ends, joined at "&" marks and parsed line by line, with a second pass when a line fails in
 * the first. Declarations collect in the data context during the passes and are then written to
 * the method and the temporary class. Storing a method and recompiling a single text line both use
 * this path and merge the resulting variables into their target before they take the lines. The
 * last function goes the other way, from lines to text.
 */
#include "method/text/method_text_compiler.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/core_errors.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "library/library_errors.h"
#include "library/store/class_content.h"
#include "library/store/item_cache.h"
#include "library/store/library.h"
#include "method/command_numbers.h"
#include "method/method_code.h"
#include "method/method_errors.h"
#include "method/run/execution_context.h"
#include "method/store/class_method_table.h"
#include "method/store/command_templates.h"
#include "method/stored_method_line.h"
#include "method/text/class_names.h"
#include "method/text/method_line_formatter.h"
#include "method/text/method_line_parser.h"

// ---- TemporaryClass ----

void TemporaryClass::Set(Library* library, int32_t item) {
    // The item held so far is unloaded first, so the object answers for one item at a time.
    Unload();
    m_library = library;
    m_item = item;
}

void TemporaryClass::Unload() {
    if (IsSet())
        UnloadLibraryItem(m_library, m_item);
    Release();
}

// Forgets the item without unloading it; after this the item is no longer the object's to unload.
void TemporaryClass::Release() {
    m_library = nullptr;
    m_item = 0;
}

namespace {

bool IsTrimmed(uint8_t c) {
    // Control characters count as well as the blank. The byte is unsigned, so characters from 128
    // up are kept.
    return c <= 32;
}

std::string Trim(const std::string& text) {
    size_t first = 0;
    while (first < text.size() && IsTrimmed(static_cast<uint8_t>(text[first])))
        ++first;
    size_t last = text.size();
    while (last > first && IsTrimmed(static_cast<uint8_t>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

// The pieces between line ends: a carriage return (with a line feed after
// it) or a line feed alone. The empty piece after a final line end is no
// piece. Piece k is line k + 1 of the text.
std::vector<std::string> SplitPieces(const uint8_t* bytes, int32_t length) {
    std::vector<std::string> pieces;
    std::string current;
    bool ended = false;
    for (int32_t i = 0; i < length; ++i) {
        uint8_t c = bytes[i];
        if (c == 13 || c == 10) {
            pieces.push_back(current);
            current.clear();
            // Carriage return and line feed are one line end only in this order; a line feed
            // followed by a carriage return ends two lines.
            if (c == 13 && i + 1 < length && bytes[i + 1] == 10)
                ++i;
            ended = true;
            continue;
        }
        current.push_back(static_cast<char>(c));
        ended = false;
    }
    // Text after the last line end counts only if it holds more than blanks, while blank lines
    // before that are kept as pieces. "a", a line end, and two blanks give one piece; "a", two
    // line ends and "b" give three, the middle one empty.
    if (!ended && !Trim(current).empty())
        pieces.push_back(current);
    return pieces;
}

// A method line and where its characters come from: each piece of the text
// that went into it begins at an offset of the line and at a column of its
// text line.
struct MethodTextLine {
    struct Source {
        int32_t offset;   // in the method line
        int32_t textLine; // 1-based
        int32_t column;   // of the piece's first character, 1-based
    };
    std::string text;
    std::vector<Source> sources;

    // The text line and its column of the method line's offset.
    void Locate(int32_t offset, int32_t& textLine, int32_t& column) const {
        const Source* at = &sources.front();
        for (const Source& source : sources)
            if (source.offset <= offset)
                at = &source;
        textLine = at->textLine;
        column = at->column + (offset - at->offset);
    }
};

// The method's lines: pieces trimmed, a piece ending with "&" joined to the
// next by one blank. A join still open at the end of the text is a line.
std::vector<MethodTextLine> JoinLines(const std::vector<std::string>& pieces) {
    std::vector<MethodTextLine> lines;
    MethodTextLine joined;
    bool collecting = false;
    for (size_t k = 0; k < pieces.size(); ++k) {
        const std::string& piece = pieces[k];
        std::string trimmed = Trim(piece);
        int32_t lead = 0;
        while (lead < static_cast<int32_t>(piece.size()) && IsTrimmed(static_cast<uint8_t>(piece[lead])))
            ++lead;
        if (collecting)
            joined.text += " ";
        // Recorded after the joining blank and before the piece is added, so the offset is that of
        // the piece's first character. "  Call &" followed by "    Method" becomes "Call Method"
        // with sources at offset 0, column 3, and offset 5, column 5.
        joined.sources.push_back(
            {static_cast<int32_t>(joined.text.size()), static_cast<int32_t>(k + 1), lead + 1});
        joined.text += trimmed;
        if (!joined.text.empty() && joined.text.back() == '&') {
            joined.text.pop_back();
            while (!joined.text.empty() && IsTrimmed(static_cast<uint8_t>(joined.text.back())))
                joined.text.pop_back();
            collecting = true;
            continue;
        }
        lines.push_back(std::move(joined));
        // The moved-from line has no dependable content, so the next one starts from a fresh
        // object.
        joined = MethodTextLine{};
        collecting = false;
    }
    if (collecting)
        lines.push_back(std::move(joined));
    return lines;
}

RecordDefinition* EmptyDefinition() {
    int16_t error = 0;
    return new RecordDefinition(error);
}

// A copy of the definitions, or empty ones.
RecordDefinition* CopyOrEmpty(RecordDefinition* definitions) {
    if (definitions == nullptr)
        return EmptyDefinition();
    // The scopes get copies because the lines declare into them. A copy that fails is replaced by
    // empty definitions and its error is dropped, so the caller gets a definition object in either
    // case.
    int16_t error = 0;
    RecordDefinition* copy = RecordDefinition::RecordDefinitionCopy(*definitions, error);
    return copy != nullptr ? copy : EmptyDefinition();
}

// A new temporary class item of the library with an empty content.
int16_t MakeTemporaryClass(Library* library, TemporaryClass& out) {
    ListObject* row = nullptr;
    int16_t error = NewClassContent(ClassTypeMenu, row);
    if (error != 0)
        return error;
    MemoryBlock* packed = WriteRowToBlock(*row);
    // The row is needed only for packing, so it is freed before the result is looked at; that
    // covers the failing path too.
    FreeContentRow(row);
    if (packed == nullptr)
        return static_cast<int16_t>(ErrorOutOfMemory);
    int32_t item = 0;
    error = library->CreateTemporaryItem(packed, item);
    // What the library did not take is still ours.
    delete packed;
    if (error != 0)
        return error;
    // Set only after the library has created the item, so a failure leaves nothing in out to
    // unload.
    out.Set(library, item);
    return 0;
}

// One compilation: the temporary class, its method table, the method being
// built and the context that scopes the lines' declarations.
class TextCompilation {
public:
    TextCompilation(ClassMethodTable& table, ExecutionContext& context, MethodCode& holder,
                    EditableCommandLine* lineCopy, bool rawMode)
        : m_table(table), m_context(context), m_holder(holder), m_lineCopy(lineCopy), m_rawMode(rawMode) {}

    // Parses the lines into the holder's lines. 0 every line parsed, 1 a
    // line did not parse (its message in the error text and where it stands
    // in the failure; with stopAtBad the pass ends there), 24055 too many
    // lines, 1109.
    int16_t Pass(const std::vector<MethodTextLine>& lines, bool stopAtBad, CountedString& errorText,
                 MethodTextFailure& failure) {
        ItemAddress address = m_context.Address();
        bool bad = false;
        failure = MethodTextFailure{};
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& text = lines[i].text;
            int16_t number = static_cast<int16_t>(i + 1);
            // Tested before the line is parsed, so no line beyond the limit reaches the holder.
            // The message replaces that of an earlier bad line, and the failure points at the
            // first line that is too many.
            if (i >= static_cast<size_t>(MaximumMethodLines)) {
                LoadResourceText(ErrorTooManyMethodLines, errorText);
                failure.textLine = lines[i].sources.front().textLine;
                failure.text = ErrorTooManyMethodLines;
                return static_cast<int16_t>(ErrorTooManyMethodLines);
            }
            String255 message;
            EditableCommandLine line;
            LineParseFailure why;
            int16_t error = ParseMethodLine(&m_table, address, reinterpret_cast<const uint8_t*>(text.data()),
                                            static_cast<int32_t>(text.size()), line, message, &why);
            if (error != 0)
                return error;
            // In raw mode a line that does not parse is kept as a text line.
            bool parsed = message.IsEmpty() || (m_rawMode && line.Command() == CommandCommentB);
            if (parsed) {
                m_holder.ReplaceLine(number, line);
                // Each parsed line overwrites the copy, so the caller ends up with the last one
                // that parsed.
                if (m_lineCopy != nullptr)
                    m_lineCopy->CopyFrom(line);
                continue;
            }
            // Only the first bad line is reported. Later ones are still parsed when the pass goes
            // on, for the sake of what they declare.
            if (!bad) {
                errorText.Copy(message);
                bad = true;
                failure.text = why.text;
                failure.textLine = lines[i].sources.front().textLine;
                if (why.firstColumn > 0) {
                    int32_t lastLine = 0;
                    lines[i].Locate(why.firstColumn - 1, failure.textLine, failure.firstColumn);
                    lines[i].Locate(why.lastColumn - 1, lastLine, failure.lastColumn);
                    // A range that runs on into the next text line ends with
                    // the first.
                    if (lastLine != failure.textLine)
                        failure.lastColumn = failure.firstColumn;
                }
            }
            if (stopAtBad)
                return 1;
        }
        return bad ? 1 : 0;
    }

    // The locals the lines declared, given to the method.
    int16_t TakeDeclaredLocals() {
        RecordDefinition* locals = nullptr;
        DataContext* data = CurrentDataContext();
        // When nothing is declared the holder keeps the locals it has. The definitions found here
        // still belong to the data context, so they are passed with false where a copy that is
        // handed over goes with true.
        if (data == nullptr || !data->GetFieldDefinitions(m_context.Address(), GroupMethodLocals, locals) ||
            locals == nullptr || locals->FieldCount() == 0)
            return 0;
        int16_t error = m_holder.SetLocalVariables(m_context.Address(), locals, false, true);
        return error == 1 ? 0 : error;
    }

private:
    ClassMethodTable& m_table;
    ExecutionContext& m_context;
    MethodCode& m_holder;
    EditableCommandLine* m_lineCopy;
    bool m_rawMode;
};

void NameTemporaryMethod(MethodCode& holder) {
    // Clear is followed by this again before the second pass, so that the method is stored under
    // number 0 and the temporary name either way.
    holder.SetMethodNumber(0);
    LoadResourceText(TextTemporaryItemName, holder.Name());
}

// Compiles into the temporary class that out already names.
int16_t CompileInto(TemporaryClass& out, const MemoryBlock& text, CountedString& errorText,
                    ClassMethodTable* sourceClass, MethodCode* sourceMethod, EditableCommandLine* lineCopy,
                    bool rawMode, bool giveCodeToContext, MethodTextFailure& failure) {
    Library* library = out.GetLibrary();
    int16_t error = 0;
    ClassMethodTable table(library, out.Item(), error);
    if (error != 0)
        return error;
    DataContext* data = CurrentDataContext();
    if (data == nullptr)
        return static_cast<int16_t>(ErrorOutOfMemory);

    auto holder = std::make_unique<MethodCode>();
    NameTemporaryMethod(*holder);
    ItemAddress classAddress;
    classAddress.SetFromLibraryItem(library, out.Item());
    RecordDefinition* classVariables =
        sourceClass != nullptr ? sourceClass->GetClassVariables(true) : nullptr;
    if (classVariables != nullptr) {
        // The source class's variables go in before the first line is parsed, so the lines can
        // name them. The answer 1 is not taken as a failure, here or at the other calls that store
        // variables.
        error = table.StoreClassVariables(classVariables, true, true);
        if (error != 0 && error != 1)
            return error;
    }
    if (sourceMethod != nullptr) {
        error = holder->SetLocalVariables(classAddress, sourceMethod->GetLocalVariables(true), true, true);
        if (error != 0 && error != 1)
            return error;
    }

    // The method is stored while it still has no lines, because the context created next is one of
    // method 0 of this item.
    table.SelectMethod(0);
    error = table.StoreMethod(*holder);
    if (error != 0)
        return error;
    auto context = std::make_unique<ExecutionContext>(library, out.Item(), 0);
    // The context gets a plain pointer to the holder, so the holder has to outlive it. It is
    // declared earlier, and the context is destroyed first on each way out.
    if (giveCodeToContext)
        context->SetEditingCode(holder.get());
    // The lines declare into the scopes of the temporary class and of the
    // context: what the sources gave, or nothing yet.
    if (FileClassEntry* entry = data->FindFileClassEntry(classAddress, GroupClassVariables))
        entry->SetDefinitions(CopyOrEmpty(table.GetClassVariables(false)));
    if (FileClassEntry* entry = data->FindFileClassEntry(context->Address(), GroupMethodLocals)) {
        entry->SetDefinitions(CopyOrEmpty(holder->GetLocalVariables(false)));
        context->SetLocalsRegistered();
    }

    // Split and joined once for both passes, so a line has the same number and the same place in
    // the text in each of them.
    std::vector<MethodTextLine> lines = JoinLines(SplitPieces(text.Data(), text.Length()));
    TextCompilation compilation(table, *context, *holder, lineCopy, rawMode);
    int16_t result = compilation.Pass(lines, false, errorText, failure);
    if (result != 0 && result != 1)
        return result;
    error = compilation.TakeDeclaredLocals();
    if (error != 0)
        return error;
    if (result == 1) {
        // Again from the start with the lines emptied; what the first pass
        // declared stays declared.
        errorText.SetLength(0);
        // Clearing the holder would lose the locals taken over after the first pass, so a copy is
        // taken out before it and put back after it. The unique_ptr holds the copy until release
        // hands it to the holder.
        std::unique_ptr<RecordDefinition> locals(holder->GetLocalVariables(true));
        holder->Clear();
        NameTemporaryMethod(*holder);
        if (locals != nullptr)
            holder->SetLocalVariables(context->Address(), locals.release(), true, true);
        // This result replaces the first one: 0 if the declarations were all that was missing.
        // Otherwise the pass ends at the first line that still fails, and the holder has just the
        // lines before it.
        result = compilation.Pass(lines, true, errorText, failure);
        if (result != 0 && result != 1)
            return result;
        error = compilation.TakeDeclaredLocals();
        if (error != 0)
            return error;
    }

    // Also reached with result 1, so the temporary class then keeps the lines ahead of the bad
    // one.
    table.SelectMethod(0);
    error = table.StoreMethod(*holder);
    if (error != 0)
        return error;
    // The variables the lines declared are so far only in the data context's entry for the
    // temporary class. They are written to its table here, which is where the callers' merge reads
    // them from.
    RecordDefinition* declared = nullptr;
    if (data->GetFieldDefinitions(classAddress, GroupClassVariables, declared) && declared != nullptr &&
        declared->FieldCount() > 0) {
        error = table.StoreClassVariables(declared, false, true);
        if (error != 0 && error != 1)
            return error;
    }
    // Library variables are kept by no store of the library yet: what the
    // lines declared stays in the data context for this run.
    context.reset();
    // Still 0 or 1, since any other outcome has returned earlier.
    return result;
}

} // namespace

// Entry k is the text line on which method line k + 1 begins. It uses the compiler's own splitting
// and joining, so the two agree: the text lines "A &", "B" and "C" give 1 and 3.
std::vector<int32_t> MethodTextLineStarts(const MemoryBlock& text) {
    std::vector<int32_t> starts;
    for (const MethodTextLine& line : JoinLines(SplitPieces(text.Data(), text.Length())))
        starts.push_back(line.sources.front().textLine);
    return starts;
}

int16_t CompileMethodText(Library* library, const MemoryBlock& text, TemporaryClass& out,
                          CountedString& errorText, ClassMethodTable* sourceClass, MethodCode* sourceMethod,
                          EditableCommandLine* lineCopy, bool rawMode, bool giveCodeToContext,
                          MethodTextFailure* failure) {
    // Sets the parser's mode for this call; the destructor puts the earlier mode back on each
    // return.
    RawParseModeScope raw(rawMode);
    errorText.SetLength(0);
    MethodTextFailure where;
    if (failure != nullptr)
        *failure = where;
    out.Unload();
    if (library == nullptr)
        return ErrorClassNotOpened;
    int16_t error = MakeTemporaryClass(library, out);
    if (error != 0)
        return error;
    error = CompileInto(out, text, errorText, sourceClass, sourceMethod, lineCopy, rawMode, giveCodeToContext,
                        where);
    // With result 1 the temporary class stays in out, so the caller can still read the lines that
    // parsed. With any other error out is emptied.
    if (error != 0 && error != 1)
        out.Unload();
    // The place is handed over only for results that concern a line of the text. After other
    // errors the caller's failure stays cleared, even if a pass had noted a bad line before.
    if (failure != nullptr && (error == 1 || error == ErrorTooManyMethodLines))
        *failure = where;
    return error;
}

int16_t StoreMethodText(ClassMethodTable& table, int16_t row, const MemoryBlock& text,
                        CountedString* errorText, MethodTextFailure* failure) {
    if (errorText != nullptr)
        errorText->SetLength(0);
    if (failure != nullptr)
        *failure = MethodTextFailure{};
    // Method numbers run from 0 to LastMethodNumber inclusive. The answer 1 is also that of a line
    // that does not parse, but here the error text stays empty.
    if (!table.IsOpen() || row < 0 || row > LastMethodNumber)
        return 1;
    table.SelectMethod(row);
    MethodCode current;
    table.LoadMethod(current, false);
    MethodCode replacement;
    replacement.SetMethodNumber(static_cast<uint16_t>(row));
    replacement.Name().Copy(current.Name());
    // Empty text skips the compilation and stores a method without lines under its old name.
    if (text.Length() > 0) {
        TemporaryClass temporary;
        String255 message;
        int16_t result = CompileMethodText(table.GetLibrary(), text, temporary, message, &table, nullptr,
                                           nullptr, false, false, failure);
        if (result != 0) {
            if (errorText != nullptr)
                errorText->Copy(message);
            return result;
        }
        int16_t error = 0;
        ClassMethodTable compiled(temporary.GetLibrary(), temporary.Item(), error);
        if (error != 0)
            return error;
        compiled.SelectMethod(0);
        MethodCode code;
        compiled.LoadMethod(code, true);
        // Tested before the merge, so code that is too long leaves the class's variables as they
        // were.
        if (code.CodeLength() > MaximumMethodCode)
            return ErrorMethodCodeTooLong;
        // The class takes the variables the text declared; the compiled
        // lines are renumbered to the merged variables before they are
        // taken.
        error = table.MergeClassVariables(compiled, false, false);
        if (error != 0)
            return error;
        // The code loaded above for the length test still has the numbers from before the merge,
        // so the method is read again.
        compiled.SelectMethod(0);
        compiled.LoadMethod(code, true);
        replacement.CopyFrom(code);
        // The copied code comes from method 0 with the temporary name, so the number and the name
        // are set a second time.
        replacement.SetMethodNumber(static_cast<uint16_t>(row));
        replacement.Name().Copy(current.Name());
    }
    table.SelectMethod(row);
    int16_t error = table.StoreMethod(replacement, true);
    if (error != 0)
        return error;
    // The data context may hold the class's variable definitions from before the merge; they are
    // dropped so that they are not used any further.
    if (DataContext* data = CurrentDataContext()) {
        ItemAddress classAddress;
        classAddress.SetFromLibraryItem(table.GetLibrary(), table.Item());
        data->DropFieldDefinitions(CurrentDataSession(), classAddress, GroupClassVariables);
    }
    return 0;
}

// ---- Text lines back into command lines ----

int16_t EditableCommandLine::RecompileTextLine(const ItemAddress& address, ClassMethodTable* table,
                                               MethodCode* holder) {
    // The answer 1 means that no command line was made. The line then stays as it was, except that
    // one with blank text is reset.
    if (Command() != CommandCommentB)
        return 1;
    int16_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    ReadParameter(0, kind, bytes, length);
    std::string text;
    if (bytes != nullptr && length > 0) {
        // The conversion gets a copy it may write to, not the bytes that belong to the line's
        // parameter.
        std::vector<uint8_t> copy(bytes, bytes + length);
        MemoryBlock shown;
        DetokeniseMethodText(address, kind, copy.data(), length, shown, false);
        if (shown.Length() > 0)
            text.assign(reinterpret_cast<const char*>(shown.Data()), static_cast<size_t>(shown.Length()));
    }
    if (Trim(text).empty()) {
        Reset();
        return 1;
    }
    // The table's library comes first; the address supplies one when there is no table or the
    // table has none.
    Library* library =
        table != nullptr && table->GetLibrary() != nullptr ? table->GetLibrary() : address.m_library;
    MemoryBlock block;
    if (!block.Resize(static_cast<int32_t>(text.size())))
        return static_cast<int16_t>(ErrorOutOfMemory);
    std::copy(text.begin(), text.end(), block.Data());
    block.SetLength(static_cast<int32_t>(text.size()));
    TemporaryClass temporary;
    String255 message;
    // Raw mode is off here, otherwise text that fits no command would come back as the same kind
    // of text line and count as parsed.
    int16_t result =
        CompileMethodText(library, block, temporary, message, table, holder, nullptr, false, false);
    // Running out of memory is passed on as it is, and every other failure becomes 1. Nothing has
    // been merged into the table or the holder by then.
    if (result != 0)
        return result == ErrorOutOfMemory ? result : 1;
    int16_t error = 0;
    ClassMethodTable compiled(temporary.GetLibrary(), temporary.Item(), error);
    if (error != 0)
        return 1;
    // As in StoreMethodText, the merge comes before the method is loaded, so the code is read with
    // the merged variable numbers.
    if (table != nullptr && table->IsOpen()) {
        error = table->MergeClassVariables(compiled, false, false);
        if (error != 0)
            return error;
    }
    auto code = std::make_unique<MethodCode>();
    compiled.SelectMethod(0);
    compiled.LoadMethodWithOffsets(*code, true);
    if (holder != nullptr)
        holder->MergeLocalVariablesFrom(address, *code, false, true);
    if (code->GetLastLineNumber() < 1)
        return 1;
    code->BuildLineOffsets();
    // Overwrites this line with the first compiled one; further lines that the text may have
    // produced are not taken.
    code->DecodeLineEditable(1, *this);
    return 0;
}

// Reads the method currently selected in the table, so the caller must have selected it; the
// number passed in serves only to build the context in which local names resolve. The text is
// appended to, not cleared, and is left alone when the answer is false.
bool MethodTextOf(const ClassMethodTable& table, Library* library, int32_t classItem, int16_t method,
                  std::string& text) {
    MethodCode code;
    table.LoadMethodWithOffsets(code, true);
    code.BuildLineOffsets();
    code.ComputeIndents();
    const int16_t last = code.GetLastLineNumber();
    if (last < 1)
        return false;
    std::unique_ptr<ExecutionContext> context(new ExecutionContext(library, classItem, method));
    if (context == nullptr)
        FatalOutOfMemory();
    const ItemAddress address = context->Address();
    ResolvedClass owner;
    owner.library = library;
    owner.classItem = classItem;
    for (int16_t n = 1; n <= last; ++n) {
        EditableCommandLine line;
        code.DecodeLineEditable(n, line);
        const std::string lineText = FormatMethodLineText(line, owner, address, false);
        // Line ends go between lines, and an empty last line adds none: "A" and an empty line give
        // "A", while "A", an empty line and "B" keep both line ends.
        if (n > 1 && !(n == last && lineText.empty()))
            text += "\r\n";
        text += lineText;
    }
    return true;
}
