/*
 * Holds one method in memory: its name, its local variable definitions and a block of stored lines
 * laid end to end, with arrays that map line numbers to offsets, indents and marks. Byte 0 of the
 * block is a leading zero and lines start at offset 1, so offset 0 can mean a line number without
 * code. SetCode loads the block and BuildLineOffsets must then run before lines can be reached by
 * number. Edits move the bytes and correct the offsets together. Declarations in the code drive
 * the parameter positions kept in the locals, and renumbering runs over name, lines and locals
 * alike.
 */
#include "method/method_code.h"

#include <cstring>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/memory/fatal_error.h"
#include "core/rows/record_definition.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "library/store/integer_map.h"
#include "method/store/reference_renumbering.h"
#include "method/stored_method_line.h"

namespace {

// Column 6 of a local variable: the position in the low 15 bits, the flags
// in the high 16.
void SetPosition(RecordDefinition& definitions, int16_t field, int16_t position, int16_t flags) {
    // The mask keeps a negative position from spreading its sign into the flags half. Flags 2 with
    // position 3 give 0x00020003.
    uint32_t word = (static_cast<uint32_t>(static_cast<uint16_t>(flags)) << 16) |
                    static_cast<uint32_t>(position & LocalPositionMask);
    definitions.SetFieldColumn6Word(field, static_cast<int32_t>(word));
}

// Growing the code block leaves this much room, so that typing into a
// method rarely reallocates.
constexpr int32_t CodeGrowthSlack = 200;

// Commands whose own line stays at the current level while the lines after it go one level deeper.
bool IsBlockOpener(uint16_t command) {
    switch (command) {
    case 10:
    case 20:
    case 21:
    case 22:
    case 28:
    case 32:
    case 33:
    case 34:
    case 38:
    case 169:
    case 171:
    case 227:
        return true;
    default:
        return false;
    }
}

// Commands that move their own line and the lines after it one level back.
bool IsBlockCloser(uint16_t command) {
    switch (command) {
    case 11:
    case 14:
    case 27:
    case 29:
    case 30:
    case 31:
    case 35:
    case 172:
    case 228:
        return true;
    default:
        return false;
    }
}

// Takes a wider type than it returns, so callers can subtract first and clamp afterwards. A closer
// without an opener at level 0 gives -1 and is held at 0.
int16_t ClampIndent(int32_t level) {
    if (level < 0)
        return 0;
    return static_cast<int16_t>(level > MaximumIndent ? MaximumIndent : level);
}

} // namespace

// ---------------------------------------------------------------------------
// Indents

void GetLineIndent(uint16_t command, LineIndentState& state, int16_t& level, int16_t& next) {
    // On entry level is what the previous line left; on return it is this line's own indent, and
    // next is what to pass in for the following line. An opener at level 1 gives 1 and 2; a closer
    // met at level 2 gives 1 and 1.
    int32_t here = level;
    int32_t after = level;
    if (IsBlockOpener(command)) {
        after = here + 1;
    } else if (IsBlockCloser(command)) {
        here -= 1;
        after = here;
    } else if (command >= 23 && command <= 26) {
        // Just this line steps back: met at level 2 it is shown at 1, and the lines after it
        // remain at 2.
        here -= 1;
    } else if (command == CommandSwitch) {
        after = here + 1;
        // Records that no case has been met yet, which the first case below needs to know.
        state.switchOpened = true;
        state.inCase = false;
    } else if (command == CommandCase || command == CommandDefault) {
        // The first case after a switch stays one level inside it and opens its body. Later cases
        // arrive at body level and step back. With the switch at 0, each case stands at 1 and its
        // body at 2.
        if (state.switchOpened) {
            after = here + 1;
            state.switchOpened = false;
        } else {
            here -= 1;
        }
        state.inCase = true;
    } else if (command == CommandEndSwitch) {
        // Inside a case the level is two deeper than the switch, one for the switch and one for
        // the case body; a switch without cases added just one. Either way the end line returns to
        // the switch's level.
        int32_t drop = state.inCase ? 2 : 1;
        here -= drop;
        after -= drop;
        state.inCase = false;
        state.switchOpened = false;
    } else {
        // Any other command keeps the level for itself and for the next line.
        next = level;
        return;
    }
    level = ClampIndent(here);
    next = ClampIndent(after);
}

void GetLineIndent(CommandLine& line, LineIndentState& state, int16_t& level, int16_t& next) {
    GetLineIndent(line.Command(), state, level, next);
}

// ---------------------------------------------------------------------------
// The holder

MethodCode::MethodCode() {
    // The same limit of 255 is tested in RenumberReferences before a rewritten name is stored.
    m_name.Init(255);
}

MethodCode::~MethodCode() {
    // The locals belong to this object. A pointer got from GetLocalVariables(false) is on loan and
    // dies when the locals are replaced, cleared or destroyed with it.
    delete m_locals;
}

void MethodCode::Clear() {
    m_methodNumber = 0;
    m_codeLength = 0;
    m_name.SetLength(0);
    m_code.Resize(0);
    delete m_locals;
    // Must be null after the delete, or the destructor would delete the definitions a second time.
    m_locals = nullptr;
    std::memset(m_lineOffsets, 0, sizeof m_lineOffsets);
    std::memset(m_indents, 0, sizeof m_indents);
    std::memset(m_marks, 0, sizeof m_marks);
    m_changed = 0;
    m_indentsValid = 0;
}

bool MethodCode::IsEmpty() const {
    // A length of 1 is just the leading byte, so it holds no line. Locals are not considered: a
    // method with locals but no name or code counts as empty.
    return m_codeLength <= 1 && m_name.IsEmpty();
}

void MethodCode::CopyFrom(const MethodCode& source) {
    // Without this test, copying an object onto itself would delete its locals before reading
    // them.
    if (&source == this)
        return;
    delete m_locals;
    m_locals = nullptr;
    m_methodNumber = source.m_methodNumber;
    m_codeLength = source.m_codeLength;
    m_name.Copy(source.m_name);
    std::memcpy(m_lineOffsets, source.m_lineOffsets, sizeof m_lineOffsets);
    std::memcpy(m_indents, source.m_indents, sizeof m_indents);
    std::memcpy(m_marks, source.m_marks, sizeof m_marks);
    m_changed = source.m_changed;
    m_indentsValid = source.m_indentsValid;
    if (source.m_code.HasMemory()) {
        if (!m_code.CopyFrom(source.m_code))
            FatalOutOfMemory();
    } else {
        m_code.Resize(0);
    }
    if (source.m_locals != nullptr) {
        int16_t error = 0;
        // A separate copy is needed because both objects delete their locals.
        m_locals = RecordDefinition::RecordDefinitionCopy(*source.m_locals, error);
        if (m_locals == nullptr)
            FatalOutOfMemory();
    }
}

bool MethodCode::SetCode(const uint8_t* bytes, int32_t length) {
    if (length < 0)
        length = 0;
    // The new block is built aside and moved in at the end, so a failed allocation returns false
    // with the old code intact.
    MemoryBlock code;
    if (length > 0) {
        if (!code.Resize(length))
            return false;
        std::memcpy(code.Data(), bytes, static_cast<size_t>(length));
        code.SetLength(length);
    }
    m_code = std::move(code);
    m_codeLength = length;
    // The old offsets mean nothing in the new block. Until BuildLineOffsets runs, every line
    // number appears to have no code.
    std::memset(m_lineOffsets, 0, sizeof m_lineOffsets);
    m_indentsValid = 0;
    return true;
}

// With copy false the pointer stays owned by this object; with copy true the caller owns the
// result. A null copy can mean that there are no locals or that copying failed.
RecordDefinition* MethodCode::GetLocalVariables(bool copy) const {
    if (!copy || m_locals == nullptr)
        return m_locals;
    int16_t error = 0;
    return RecordDefinition::RecordDefinitionCopy(*m_locals, error);
}

// Returns 0 when the definitions are in place, 1 when there was nothing to store, and otherwise an
// error code. With adopt true, ownership passes on 0; on 1 the caller still owns the definitions.
int16_t MethodCode::SetLocalVariables(const ItemAddress& owner, RecordDefinition* definitions, bool adopt,
                                      bool force) {
    if (definitions == nullptr)
        return 1;
    // Done before the test for changes, so the caller's definitions get their positions updated
    // even when the result is 1.
    ReconcileLocalVariables(owner, definitions);
    if (!force && !definitions->IsChanged())
        return 1;
    definitions->ClearChanged();
    // These are the locals already held; going on would delete the very object being stored.
    if (definitions == m_locals)
        return 0;
    RecordDefinition* taken = definitions;
    if (!adopt) {
        int16_t error = 0;
        taken = RecordDefinition::RecordDefinitionCopy(*definitions, error);
        // If the copy fails the old locals are dropped too, leaving the method without any.
        if (taken == nullptr) {
            delete m_locals;
            m_locals = nullptr;
            return error != 0 ? error : ErrorOutOfMemory;
        }
    }
    delete m_locals;
    m_locals = taken;
    return 0;
}

// Takes ownership without matching the definitions to the code, so the caller must have reconciled
// them already. The pointer test prevents deleting the object just passed in.
void MethodCode::TakeReconciledLocalVariables(RecordDefinition* definitions) {
    if (definitions == nullptr || definitions == m_locals)
        return;
    definitions->ClearChanged();
    delete m_locals;
    m_locals = definitions;
}

// Makes the definitions agree with the declarations in the code: parameters are numbered in the
// order of their lines and flagged if they stand before the end-of-parameters line, then fields
// left without a declaration lose their position.
void MethodCode::ReconcileLocalVariables(const ItemAddress& owner, RecordDefinition* definitions) {
    if (definitions == nullptr)
        return;
    int16_t count = definitions->FieldCount();
    if (count <= 0)
        return;
    // Fields count from 1, hence the extra element.
    std::vector<bool> seen(static_cast<size_t>(count) + 1, false);
    int16_t position = 0;
    bool beforeParametersEnd = true;
    int32_t offset = 0;
    BlockPosition start = CodeStart();
    // Walks the block itself rather than the line offsets, so this works before BuildLineOffsets
    // has run.
    while (NextLineOffset(start, m_codeLength, offset)) {
        uint16_t command = LineCommandAt(offset);
        if (command == CommandEndOfParameters) {
            // Parameters declared further down still get positions, but lose the flag.
            beforeParametersEnd = false;
            continue;
        }
        if (command != CommandDeclareParameter)
            continue;
        int32_t size = 0;
        CommandLine line(BlockPosition::Advance(start, offset), m_codeLength - offset, size);
        VariableReference reference;
        line.GetFirstReference(owner, reference);
        int16_t field = reference.m_field;
        // An unknown or repeated field still uses up a position, so later parameters keep their
        // place in the declared order. Declarations of fields 2, 2 and 1 give field 2 position 1
        // and field 1 position 3.
        if (field < 1 || field > count || seen[field]) {
            ++position;
            continue;
        }
        int16_t high = 0;
        int16_t low = definitions->FieldColumn6(field, high);
        int16_t newLow = low;
        // A field that keeps its position is also left out of the count, so the next ordinary
        // parameter takes the number it would otherwise have had.
        if (!(high & LocalFlagKeepPosition)) {
            ++position;
            newLow = static_cast<int16_t>((low & ~LocalPositionMask) | (position & LocalPositionMask));
        }
        int16_t newHigh = high;
        bool flag = (high & LocalFlagBeforeParametersEnd) != 0;
        if (flag != beforeParametersEnd)
            newHigh = static_cast<int16_t>(beforeParametersEnd ? (high | LocalFlagBeforeParametersEnd)
                                                               : (high & ~LocalFlagBeforeParametersEnd));
        // Writes only when one half differs, which spares definitions that already agree with the
        // code.
        if (newLow != low || newHigh != high)
            SetPosition(*definitions, field, newLow, newHigh);
        seen[field] = true;
    }
    for (int16_t field = 1; field <= count; ++field) {
        int16_t high = 0;
        int16_t low = definitions->FieldColumn6(field, high);
        // Skips fields that have no position to take away and those handled in the first pass.
        if ((low & LocalPositionMask) == 0 || seen[field])
            continue;
        int16_t cleared = static_cast<int16_t>(high & ~LocalFlagBeforeParametersEnd);
        // A kept position survives the loss of its declaration; just the flag for standing before
        // the end of the parameters goes.
        if (high & LocalFlagKeepPosition) {
            if (cleared != high)
                SetPosition(*definitions, field, low, cleared);
            continue;
        }
        // The field is no longer a parameter, so the flags half is zeroed together with the
        // position.
        SetPosition(*definitions, field, 0, 0);
    }
}

// ---------------------------------------------------------------------------
// Lines

int32_t MethodCode::LineSizeAt(int32_t offset) const {
    // Offset 0 is the leading byte, not a line, so it is refused along with anything at or past
    // the end. A size of 0 means no line here.
    if (offset < 1 || offset >= m_codeLength)
        return 0;
    return StoredLineSizeAt(m_code.Data() + offset, m_codeLength - offset);
}

uint16_t MethodCode::LineCommandAt(int32_t offset) const {
    // An offset without a line reads as a blank line, so callers can use the result without a
    // range test. Otherwise the command is the line's first two bytes, high byte first.
    if (LineSizeAt(offset) == 0)
        return BlankLineCommand;
    return ReadBigEndian16(m_code.Data() + offset);
}

bool MethodCode::GrowCode(int32_t length) {
    // Changes the capacity, not m_codeLength, which callers set themselves. Needing 300 bytes in a
    // smaller block allocates 500.
    if (m_code.Capacity() >= length)
        return true;
    if (!m_code.Resize(length + CodeGrowthSlack)) {
        FatalOutOfMemory();
        return false;
    }
    return true;
}

int16_t MethodCode::BuildLineOffsets() {
    std::memset(m_lineOffsets, 0, sizeof m_lineOffsets);
    int32_t offset = 0;
    int16_t count = 0;
    BlockPosition start = CodeStart();
    // Collected aside, so a method with too many lines leaves all offsets at zero instead of a
    // partly filled table.
    int32_t found[MaximumMethodLines + 1] = {};
    while (NextLineOffset(start, m_codeLength, offset)) {
        if (count == MaximumMethodLines)
            return ErrorTooManyMethodLines;
        found[++count] = offset;
    }
    std::memcpy(m_lineOffsets, found, sizeof m_lineOffsets);
    return 0;
}

void MethodCode::DecodeLine(int16_t n, CommandLine& line) const {
    int32_t offset = LineOffset(n);
    // A line number without code decodes as a cleared line, not as whatever lies at the start of
    // the block.
    if (offset < 1 || offset >= m_codeLength) {
        line.Clear();
        return;
    }
    line.ReadHeader(BlockPosition::Advance(CodeStart(), offset), m_codeLength - offset);
}

void MethodCode::DecodeLineEditable(int16_t n, EditableCommandLine& line) const {
    int32_t offset = LineOffset(n);
    if (offset < 1 || offset >= m_codeLength) {
        line.Reset();
        return;
    }
    line.Load(BlockPosition::Advance(CodeStart(), offset), m_codeLength - offset);
}

// The result tells whether the indents changed, not whether the replacement worked: false also
// covers a bad line number and failed growth.
bool MethodCode::ReplaceLine(int16_t n, CommandLine& line) {
    if (!IsLineNumber(n))
        return false;
    int32_t newSize = line.GetEncodedSize();
    int32_t at = m_lineOffsets[n];
    int32_t oldSize = 0;
    if (at > 0) {
        oldSize = LineSizeAt(at);
    } else {
        at = 0;
        for (int16_t k = n + 1; k <= MaximumMethodLines; ++k)
            if (m_lineOffsets[k] >= 1 && (at == 0 || m_lineOffsets[k] < at))
                at = m_lineOffsets[k];
        if (at == 0) {
            if (m_codeLength == 0) {
                if (!GrowCode(1))
                    return false;
                // The leading byte has to exist first, or the first line would land on offset 0
                // and count as having no code.
                m_code.Data()[0] = 0;
                m_codeLength = 1;
            }
            // No later line has code, so the new one goes at the end.
            at = m_codeLength;
        }
    }
    if (newSize != oldSize) {
        int32_t length = m_codeLength + newSize - oldSize;
        if (!GrowCode(length))
            return false;
        // Fetched after GrowCode, since resizing may move the block.
        uint8_t* code = m_code.Data();
        int32_t tail = m_codeLength - (at + oldSize);
        if (tail > 0)
            std::memmove(code + at + newSize, code + at + oldSize, static_cast<size_t>(tail));
        // Offsets equal to the insertion point must move as well, because the following line
        // starts exactly there: inserting 6 bytes at 9 takes it to 15. Line n is left out and set
        // below.
        for (int16_t k = 1; k <= MaximumMethodLines; ++k)
            if (k != n && m_lineOffsets[k] >= at)
                m_lineOffsets[k] += newSize - oldSize;
        m_codeLength = length;
        m_changed = 1;
    }
    m_code.SetLength(m_codeLength);
    line.Encode(m_code, at);
    m_lineOffsets[n] = at;
    // Indents are refreshed here only if they had been computed before; after SetCode they wait
    // for ComputeIndents.
    if (line.Command() != BlankLineCommand && m_indentsValid)
        return ComputeIndents();
    return false;
}

// Removes the bytes but keeps the line number, so the lines after it are not renumbered;
// RemoveLineSlot does that too.
void MethodCode::DeleteLineCode(int16_t n) {
    int32_t at = LineOffset(n);
    if (at == 0)
        return;
    int32_t size = LineSizeAt(at);
    if (size > 0) {
        uint8_t* code = m_code.Data();
        int32_t tail = m_codeLength - (at + size);
        if (tail > 0)
            std::memmove(code + at, code + at + size, static_cast<size_t>(tail));
        m_codeLength -= size;
        m_code.SetLength(m_codeLength);
        for (int16_t k = 1; k <= MaximumMethodLines; ++k)
            if (m_lineOffsets[k] > at)
                m_lineOffsets[k] -= size;
    }
    // The slot no longer has code. Left pointing at what followed, a later
    // replace of the line would take the next line's code for its own.
    m_lineOffsets[n] = 0;
    m_changed = 1;
    ComputeIndents();
}

void MethodCode::InsertLineSlot(int16_t n) {
    if (!IsLineNumber(n))
        return;
    // The shift pushes the last slot off the array. Its code must go first, or it would stay in
    // the block with no line number.
    if (m_lineOffsets[MaximumMethodLines] > 0)
        DeleteLineCode(MaximumMethodLines);
    // Runs downwards so each entry is read before it is overwritten. No code bytes move; the new
    // slot has none until ReplaceLine fills it. Indents are not shifted because ComputeIndents
    // refills them.
    for (int16_t k = MaximumMethodLines; k > n; --k) {
        m_lineOffsets[k] = m_lineOffsets[k - 1];
        m_marks[k] = m_marks[k - 1];
    }
    m_lineOffsets[n] = 0;
    m_marks[n] = 0;
    m_changed = 1;
    ComputeIndents();
}

void MethodCode::RemoveLineSlot(int16_t n) {
    if (!IsLineNumber(n))
        return;
    // Must precede the shift, which overwrites the offset needed to find the code.
    if (m_lineOffsets[n] > 0)
        DeleteLineCode(n);
    for (int16_t k = n; k < MaximumMethodLines; ++k) {
        m_lineOffsets[k] = m_lineOffsets[k + 1];
        m_marks[k] = m_marks[k + 1];
    }
    m_lineOffsets[MaximumMethodLines] = 0;
    m_marks[MaximumMethodLines] = 0;
    m_changed = 1;
    ComputeIndents();
}

void MethodCode::TrimTrailingEmptyLines() {
    if (m_codeLength <= 1)
        return;
    int16_t last = 0;
    for (int16_t n = MaximumMethodLines; n >= 1; --n) {
        int32_t at = m_lineOffsets[n];
        if (at == 0)
            continue;
        if (LineCommandAt(at) != BlankLineCommand) {
            last = n;
            break;
        }
        // Later lines have already been cut, so this one is the last in the block and ending the
        // block at its start removes it.
        m_codeLength = at;
        m_code.SetLength(m_codeLength);
        m_lineOffsets[n] = 0;
    }
    // Nothing but blank lines was found, so the block shrinks to its leading zero byte.
    if (last == 0) {
        m_codeLength = 1;
        if (GrowCode(1))
            m_code.Data()[0] = 0;
        m_code.SetLength(1);
        std::memset(m_lineOffsets, 0, sizeof m_lineOffsets);
        return;
    }
    for (int16_t k = 1; k < last; ++k) {
        if (m_lineOffsets[k] == 0) {
            EditableCommandLine blank;
            ReplaceLine(k, blank);
        }
    }
}

int16_t MethodCode::GetLastLineNumber() const {
    for (int16_t n = MaximumMethodLines; n >= 1; --n)
        if (m_lineOffsets[n] >= 1)
            return n;
    return 0;
}

int16_t MethodCode::LineForOffset(int32_t offset) const {
    for (int16_t n = 1; n <= MaximumMethodLines; ++n)
        if (m_lineOffsets[n] != 0 && m_lineOffsets[n] >= offset)
            return n;
    // The end of the code stands for the line after the last one. The search starts one below the
    // maximum so that n + 1 remains a valid line number.
    if (offset == m_codeLength) {
        for (int16_t n = MaximumMethodLines - 1; n >= 1; --n)
            if (m_lineOffsets[n] != 0)
                return static_cast<int16_t>(n + 1);
    }
    return 1;
}

// True means that the indent of at least one line with code differs from the stored one.
bool MethodCode::ComputeIndents() {
    // Each pass starts with fresh switch flags: a switch left open in one
    // method (or an earlier pass) must not indent the cases of another.
    LineIndentState state;
    int16_t level = 0;
    int16_t next = 0;
    bool changed = false;
    for (int16_t n = 1; n <= MaximumMethodLines; ++n) {
        if (m_lineOffsets[n] != 0) {
            GetLineIndent(LineCommandAt(m_lineOffsets[n]), state, level, next);
            if (m_indents[n] != level)
                changed = true;
            m_indents[n] = level;
            level = next;
        } else {
            // A slot without code takes the running level, but a difference there is not reported
            // as a change.
            m_indents[n] = level;
        }
    }
    m_indentsValid = 1;
    return changed;
}

// True means the name is free, false that another line already declares it. skipLine is left out,
// so a line can be tested against all the others.
bool MethodCode::FindDuplicateDeclaration(const ItemAddress& owner, int32_t group, const CountedString& name,
                                          int16_t skipLine) const {
    if (name.IsEmpty())
        return true;
    bool ignoreCase = LibraryVariableNamesIgnoreCase(owner.m_library);
    for (int16_t n = 1; n <= MaximumMethodLines; ++n) {
        if (n == skipLine || m_lineOffsets[n] == 0)
            continue;
        uint16_t command = LineCommandAt(m_lineOffsets[n]);
        // Locals and parameters share one group, so a parameter clashes with a local of the same
        // name.
        bool declares = (group == GroupMethodLocals &&
                         (command == CommandDeclareLocal || command == CommandDeclareParameter)) ||
                        (group == GroupClassVariables && command == CommandDeclareClassVariable) ||
                        (group == GroupLibraryVariables && command == CommandDeclareLibraryVariable);
        if (!declares)
            continue;
        CommandLine line;
        DecodeLine(n, line);
        VariableReference reference;
        line.GetFirstReference(owner, reference);
        String255 declared;
        GetVariableName(reference, false, declared, false);
        if (NamesEqual(declared, name, ignoreCase))
            return false;
    }
    return true;
}

// Looks at the match lines at the head of the method, passing over comments, and stops at the
// first other command. Of the lines whose options are all allowed, the highest score wins.
bool MethodCode::FindBestMatchLine(uint32_t allowedOptions, CountedString& out) const {
    int32_t offset = 0;
    int32_t best = -1;
    int32_t bestOffset = 0;
    BlockPosition start = CodeStart();
    while (NextLineOffset(start, m_codeLength, offset)) {
        uint16_t command = LineCommandAt(offset);
        if (command == CommandCommentA || command == CommandCommentB)
            continue;
        if (command != CommandMatchLine)
            break;
        int32_t size = 0;
        CommandLine line(BlockPosition::Advance(start, offset), m_codeLength - offset, size);
        bool first = line.TestOption(1);
        bool second = line.TestOption(2);
        if ((first && !(allowedOptions & 1u)) || (second && !(allowedOptions & 2u)))
            continue;
        // Option 1 weighs 2 and option 2 weighs 1, so both together give 3 and a line without
        // options 0. The strict comparison below keeps the earlier of two equal lines.
        int32_t score = (second ? 1 : 0) + (first ? 2 : 0);
        if (score > best) {
            best = score;
            bestOffset = offset;
        }
    }
    if (best < 0)
        return false;
    int32_t size = 0;
    CommandLine line(BlockPosition::Advance(start, bestOffset), m_codeLength - bestOffset, size);
    int16_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    line.GetParameter(0, kind, bytes, length, false);
    // Copies the bytes into out, so the result does not depend on the local line object.
    out.SetBytes(bytes, length);
    return true;
}

// ---------------------------------------------------------------------------
// Renumbering references

int16_t MethodCode::RenumberReferences(const ItemAddress& address, IntegerMap& map, bool& changed) {
    changed = false;
    if (m_name.Length() > 0) {
        MemoryBlock rewritten;
        bool one = false;
        ReplaceReferencesInParameter(address, 0, m_name.Text(), m_name.Length(), map, one, rewritten);
        // A rewritten name longer than 255 bytes is not stored; the old name stays.
        if (one && rewritten.Length() <= 255) {
            m_name.SetBytes(rewritten.Data(), rewritten.Length());
            m_changed = 1;
            changed = true;
        }
    }
    // Line numbers are taken afresh from the block, so this works straight after SetCode; slots
    // that had no code close up.
    BuildLineOffsets();
    for (int16_t n = 1; n <= MaximumMethodLines; ++n) {
        if (LineOffset(n) < 1)
            continue;
        EditableCommandLine line;
        DecodeLineEditable(n, line);
        bool one = false;
        line.RenumberReferences(address, map, one);
        // Lines without a changed reference are not written back. When one changes size,
        // ReplaceLine corrects the later offsets, so going on by line number stays valid.
        if (one) {
            ReplaceLine(n, line);
            changed = true;
        }
    }
    if (m_locals != nullptr) {
        bool one = false;
        RenumberReferencesInDefinitions(address, m_locals, map, one);
        changed = changed || one;
    }
    return 0;
}

// Runs RenumberReferences up to twice with one map: first to collect the fields in use, then, if
// removing the others moved any fields, to point the code at their new numbers.
void MethodCode::RemoveUnusedLocalVariables(const ItemAddress& address) {
    if (m_locals == nullptr)
        return;
    IntegerMap usage(IntegerMapCollectFields, GroupMethodLocals);
    bool changed = false;
    RenumberReferences(address, usage, changed);
    bool cleared = false, renumbered = false;
    m_locals->RemoveUnusedFields(usage, true, cleared, renumbered);
    if (renumbered) {
        usage.SetMode(IntegerMapRenumberFields);
        usage.SetGroup(GroupMethodLocals);
        RenumberReferences(address, usage, changed);
    }
    if (cleared)
        m_changed = 1;
}

// Adds the other method's locals to this one's, then renumbers the other's references and gives it
// the merged set, so both methods use the same field numbers.
void MethodCode::MergeLocalVariablesFrom(const ItemAddress& address, MethodCode& other, bool makeUnique,
                                         bool copy) {
    RecordDefinition* theirs = other.GetLocalVariables(false);
    if (theirs == nullptr)
        return;
    // With no locals here a copy of theirs is enough: the numbers already agree, and the other
    // method needs no change.
    if (m_locals == nullptr) {
        SetLocalVariables(address, other.GetLocalVariables(true), true, true);
        return;
    }
    int16_t count = theirs->FieldCount();
    // Indexed by their field number from 1; 0 means no counterpart. If their field 1 matches field
    // 3 here, mapping[1] is 3 and references to 1 become 3.
    std::vector<int16_t> mapping(static_cast<size_t>(count) + 1, 0);
    bool caseBlind = LibraryVariableNamesIgnoreCase(address.m_library);
    m_locals->MatchFieldsByName(*theirs, mapping.data(), makeUnique, caseBlind, copy);
    IntegerMap map(IntegerMapRenumberFields, GroupMethodLocals);
    for (int16_t j = 1; j <= count; ++j)
        if (mapping[static_cast<size_t>(j)] != 0)
            map.Set(j, mapping[static_cast<size_t>(j)]);
    bool changed = false;
    other.RenumberReferences(address, map, changed);
    // Comes after the renumbering because SetLocalVariables reads the other's declarations by
    // field number. It gets its own copy, since each method deletes its locals.
    other.SetLocalVariables(address, GetLocalVariables(true), true, true);
    m_changed = 1;
}
