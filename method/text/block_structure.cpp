/*
 * Checks that the block commands of a method nest properly, taking one line per call. An open
 * block is an entry on a stack in the caller's BlockCheckState, which carries everything from call
 * to call, so lines must come in method order with the same state. Opening commands push an entry,
 * closing ones pop it if it matches, and else and case commands rewrite the top entry in place. A
 * last call with finalCall set looks only at what is still open. The answer is 0 or an error text
 * number.
 */
#include "method/text/block_structure.h"

#include "method/command_numbers.h"
#include "method/stored_method_line.h"

namespace {

// Stack entries: the opening command of each block kind, and the states an
// if and a switch move through.
constexpr int16_t EntryNone = 0;
constexpr int16_t EntryReversal = 10;
constexpr int16_t EntryIf = 20;
// An if's entry goes from 20 to 23 at an else-if and to 26 at the else, so the top entry alone
// tells which branches may still follow.
constexpr int16_t EntryIfAfterElseIf = 23;
constexpr int16_t EntryIfAfterElse = 26;
constexpr int16_t EntryRepeat = 28;
constexpr int16_t EntryWhile = 32;
constexpr int16_t EntryFor = 169;
constexpr int16_t EntrySwitch = 174;
constexpr int16_t EntryInCase = 175;

// Error codes (added to the first text).
enum : int16_t {
    ElseWithoutIf = 4,
    ElseIfAfterElse = 5,
    SecondElse = 6,
    EndRepeatWithoutRepeat = 7,
    RepeatNotClosed = 8,
    IfNotClosed = 9,
    EndWhileWithoutWhile = 10,
    EndReversalWithoutReversal = 11,
    WhileNotClosed = 12,
    ReversalNotClosed = 13,
    BreakOutsideLoop = 14,
    NextOutsideLoop = 15,
    CommentAfterOtherLines = 16,
    MatchTextAfterOtherLines = 17,
    EndForWithoutFor = 18,
    ForNotClosed = 19,
    SwitchNotClosed = 20,
    EndSwitchWithoutSwitch = 21,
    BreakSwitchOutsideCase = 22,
    CaseOutsideSwitch = 23,
    SwitchWithoutCase = 24,
};

int16_t Error(int16_t code) {
    return static_cast<int16_t>(BlockCheckErrorText + code);
}

// Stack operations over the caller's state. Levels count from 1; slot 0 stays EntryNone, and slots
// above depth may hold leftovers of closed blocks, so reads must stop at depth.
class Checker {
public:
    explicit Checker(BlockCheckState& state) : m_state(state) {}

    int16_t Top() const { return m_state.depth > 0 ? Entry(m_state.depth) : EntryNone; }
    int16_t Entry(int16_t level) const {
        return level < static_cast<int16_t>(m_state.stack.size()) ? m_state.stack[static_cast<size_t>(level)]
                                                                  : EntryNone;
    }
    void SetTop(int16_t entry) { Set(m_state.depth, entry); }
    // Raises depth first, since Set writes at the new level and overwrites whatever a closed block
    // left there.
    void Push(int16_t entry) {
        ++m_state.depth;
        Set(m_state.depth, entry);
    }
    void Pop() {
        if (m_state.depth > 0)
            --m_state.depth;
    }
    // Searches all open levels, not just the top, because a break may sit in an if inside the
    // loop: with the stack 28, 20 the answer is true.
    bool InsideLoop() const {
        for (int16_t level = 1; level <= m_state.depth; ++level) {
            int16_t entry = Entry(level);
            if (entry == EntryRepeat || entry == EntryWhile || entry == EntryFor)
                return true;
        }
        return false;
    }
    bool InsideCase() const {
        for (int16_t level = 1; level <= m_state.depth; ++level)
            if (Entry(level) == EntryInCase)
                return true;
        return false;
    }
    // Pops when the top is one of the entries; otherwise the code and the
    // state broken.
    int16_t Close(std::initializer_list<int16_t> entries, int16_t code) {
        int16_t top = Top();
        for (int16_t entry : entries)
            if (top == entry) {
                Pop();
                return 0;
            }
        // The stack is left as it was, so later lines are still checked against the open blocks.
        // Example: repeat, if, end-repeat finds 20 on top instead of 28, answers code 7 and keeps
        // both entries. The broken mark then silences CheckEnd.
        m_state.broken = 1;
        return Error(code);
    }

private:
    void Set(int16_t level, int16_t entry) {
        // The stack only grows; Pop lowers depth without shrinking it, so the room is used again
        // by later blocks.
        if (level >= static_cast<int16_t>(m_state.stack.size()))
            m_state.stack.resize(static_cast<size_t>(level) + 1, EntryNone);
        m_state.stack[static_cast<size_t>(level)] = entry;
    }
    BlockCheckState& m_state;
};

// Judges one line against the blocks open before it and updates the stack. Commands that neither
// open, close nor depend on a block answer 0.
int16_t CheckLine(uint16_t command, Checker& check, const BlockCheckState& state) {
    int16_t top = check.Top();
    switch (command) {
    case CommandBeginReversal:
        check.Push(EntryReversal);
        return 0;
    case CommandEndReversal:
        return check.Close({EntryReversal}, EndReversalWithoutReversal);
    case CommandIfFlagTrue:
    case CommandIfFlagFalse:
    case CommandIfCalculation:
    case CommandIfCancelled:
        check.Push(EntryIf);
        return 0;
    case CommandElseIfFlagTrue:
    case CommandElseIfFlagFalse:
    case CommandElseIfCalculation:
    case CommandElse:
        if (top == EntryIf || top == EntryIfAfterElseIf) {
            check.SetTop(command == CommandElse ? EntryIfAfterElse : EntryIfAfterElseIf);
            return 0;
        }
        // A misplaced else or else-if changes neither the stack nor the broken mark, so the if can
        // still be closed normally and CheckEnd still reports open blocks.
        if (top == EntryIfAfterElse)
            return Error(command == CommandElse ? SecondElse : ElseIfAfterElse);
        return Error(ElseWithoutIf);
    case CommandEndIf:
        return check.Close({EntryIf, EntryIfAfterElseIf, EntryIfAfterElse}, ElseWithoutIf);
    case CommandRepeat:
        check.Push(EntryRepeat);
        return 0;
    case CommandUntilNever:
    case CommandUntilFlagTrue:
    case CommandUntilFlagFalse:
    case CommandUntilCalculation:
        return check.Close({EntryRepeat}, EndRepeatWithoutRepeat);
    case CommandWhileFlagTrue:
    case CommandWhileFlagFalse:
    case CommandWhileCalculation:
        check.Push(EntryWhile);
        return 0;
    case CommandEndWhile:
        return check.Close({EntryWhile}, EndWhileWithoutWhile);
    case CommandBreak:
        return check.InsideLoop() ? 0 : Error(BreakOutsideLoop);
    case CommandNextIteration:
        return check.InsideLoop() ? 0 : Error(NextOutsideLoop);
    // Allowed only while seenOtherLine is unset; comment and match lines themselves leave it
    // unset, so several of them may follow one another.
    case CommandCommentA:
        return state.seenOtherLine ? Error(CommentAfterOtherLines) : 0;
    case CommandMatchLine:
        return state.seenOtherLine ? Error(MatchTextAfterOtherLines) : 0;
    case CommandForNumber:
    case CommandForListLines:
        check.Push(EntryFor);
        return 0;
    case CommandEndFor:
        return check.Close({EntryFor}, EndForWithoutFor);
    case CommandSwitch:
        check.Push(EntrySwitch);
        return 0;
    case CommandCase:
    case CommandDefault:
        // The switch must be the innermost block: after switch, if, a case finds 20 on top and
        // fails. Later cases keep the same entry.
        if (top == EntrySwitch || top == EntryInCase) {
            check.SetTop(EntryInCase);
            return 0;
        }
        // An empty list matches no entry, so this just sets the broken mark and gives the error.
        return check.Close({}, CaseOutsideSwitch);
    case CommandEndSwitch:
        // A switch that met no case or default still has its first entry, 174. It stays on the
        // stack after this error.
        if (top == EntrySwitch)
            return check.Close({}, SwitchWithoutCase);
        return check.Close({EntryInCase}, EndSwitchWithoutSwitch);
    case CommandBreakSwitch:
        return check.InsideCase() ? 0 : Error(BreakSwitchOutsideCase);
    default:
        return 0;
    }
}

// Reports just the innermost open block: a repeat holding an unclosed if answers IfNotClosed.
int16_t CheckEnd(const Checker& check, const BlockCheckState& state) {
    // After a failed close the stack no longer mirrors the method, so a second error about open
    // blocks is held back.
    if (state.broken || state.depth == 0)
        return 0;
    switch (check.Top()) {
    case EntryReversal:
        return Error(ReversalNotClosed);
    case EntryRepeat:
        return Error(RepeatNotClosed);
    case EntryWhile:
        return Error(WhileNotClosed);
    case EntryFor:
        return Error(ForNotClosed);
    case EntrySwitch:
    case EntryInCase:
        return Error(SwitchNotClosed);
    case EntryIf:
    case EntryIfAfterElseIf:
    case EntryIfAfterElse:
        return Error(IfNotClosed);
    default:
        return 0;
    }
}

} // namespace

// The final call does not check the passed line's own command, so the last line needs an ordinary
// call before it.
int16_t CheckBlockStructure(CommandLine& line, bool firstLine, bool finalCall, BlockCheckState& state) {
    // Starting over resets depth but keeps the stack's storage; entries above depth are not read
    // before a push overwrites them.
    if (firstLine) {
        state.depth = 0;
        if (state.stack.empty())
            state.stack.resize(1);
        state.stack[0] = EntryNone;
        state.broken = 0;
    }
    Checker check(state);
    uint16_t command = line.Command();
    int16_t answer = finalCall ? CheckEnd(check, state) : CheckLine(command, check, state);
    // Set after the check, so a line is judged only by those before it.
    if (command != CommandCommentA && command != CommandCommentB && command != CommandMatchLine)
        state.seenOtherLine = 1;
    return answer;
}
