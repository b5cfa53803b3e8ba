// Typing, keys and undo of the text edit control.
//
// A typed character replaces the selection; Backspace and Delete remove one
// step (a CR LF pair or a code is one step). The line table is recomputed
// from the edited line only while line starts change, so a keystroke never
// rebuilds every line. One level of undo: undoing twice redoes.
#include <algorithm>
#include <cstring>

#include "core/core_errors.h"
#include "core/host/action_result.h"
#include "core/host/clipboard_transfers.h"
#include "core/host/screen_values.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/text/key_code.h"
#include "fields/field_links.h"
#include "fields/text_edit_control.h"
#include "platform/gui/message_beep.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/virtual_keys.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_message_action.h"
#include "shell/native_windows/window_services.h"
#include "windows/navigation.h"

namespace {

// The command whose re-labelled message leaves a single-line text untrimmed.
constexpr int32_t CommandKeepsBlanks = 60;

constexpr uint8_t BackspaceCharacter = 8;
constexpr uint8_t DeleteCharacter = 5;
// A single-line field that does not scroll refuses a character that would
// overflow its width only when it may hold more than this many.
constexpr int32_t WidthCheckedLength = 40;
// The slack a growing text block takes beyond what it needs.
constexpr int32_t TextBlockGrowth = 100;

void Beep() {
    platform::MessageBeep(0xFFFFFFFF);
}

} // namespace

bool TextEditControl::RemoveRange(int32_t from, int32_t to) {
    int32_t length = TextLength();
    from = std::clamp(from, 0, length);
    to = std::clamp(to, from, length);
    if (to == from)
        return false;
    uint8_t* data = m_text->Data();
    std::memmove(data + from, data + to, static_cast<size_t>(length - to));
    m_text->SetLength(length - (to - from));
    return true;
}

int32_t TextEditControl::ReplaceSelection(const uint8_t* bytes, int32_t length) {
    if (!m_text)
        m_text = std::make_unique<MemoryBlock>();
    int32_t from = std::min(m_anchor, m_caret);
    int32_t to = std::max(m_anchor, m_caret);
    int32_t removed = to - from;
    RemoveRange(from, to);
    int32_t textLength = TextLength();
    // The maximum length cuts what is inserted, with a beep.
    if (textLength + length > m_maxLength) {
        Beep();
        length = std::max(0, m_maxLength - textLength);
    }
    if (length > 0 && m_text->Capacity() < textLength + length) {
        if (!m_text->Resize(textLength + length + TextBlockGrowth)) {
            length = std::max(0, m_text->Capacity() - textLength - 4);
        }
        m_text->SetLength(textLength);
    }
    if (length > 0) {
        uint8_t* data = m_text->Data();
        std::memmove(data + from + length, data + from, static_cast<size_t>(textLength - from));
        std::memcpy(data + from, bytes, static_cast<size_t>(length));
        if (m_upperCase) {
            for (int32_t i = 0; i < length; ++i) {
                uint8_t c = data[from + i];
                // The bytes of a code stay as they are.
                if (IsStyled() && (c == StyleCode || c == ColourCode || c == LongColourCode))
                    i += c == LongColourCode ? 2 : 1;
                else
                    data[from + i] = UpperCaseChar(c);
            }
        }
        m_text->SetLength(textLength + length);
    }
    m_anchor = m_caret = from + length;
    AfterEdit(from, removed, length);
    return length;
}

void TextEditControl::AfterEdit(int32_t offset, int32_t removed, int32_t inserted) {
    UpdateLayout();
    if (m_lines.IsValid()) {
        m_changedLast = m_lines.Retype(offset, removed, inserted, m_changedFirst);
    } else {
        m_changedFirst = 0;
        m_changedLast = ManyLinesLimit;
    }
    if (m_realised)
        Invalidate(true, false);
    ScrollSelectionIntoView();
    UpdateSelectionShown();
}

void TextEditControl::PostAutoTab() {
    ++m_autoTabs;
    if (m_nativeWindow != nullptr && m_nativeWindow->m_window != nullptr)
        platform::PostMessage(m_nativeWindow->m_window, platform::WM_KEYDOWN, platform::VK_TAB, 0);
}

bool TextEditControl::TypeCharacter(uint8_t character) {
    if (m_disabled != 0)
        return false;
    if (m_upperCase)
        character = UpperCaseChar(character);
    if (m_numbersOnly && character > ' ' && !(character >= '0' && character <= '9')) {
        const NationalCharacters* national = ScreenValues().nationalCharacters();
        uint8_t separator = national != nullptr ? national->decimalSeparator : '.';
        bool allowed = (character == '-' && m_minusAllowed) || (character == separator && m_decimalAllowed) ||
                       ((character == 'e' || character == 'E') && m_exponentAllowed);
        if (!allowed) {
            Beep();
            return false;
        }
    }
    if (HasInputMask())
        return TypeMaskedCharacter(character);
    // In styled text a control character would start a code.
    if (IsStyled() && character < ' ' && character != CarriageReturn && character != BackspaceCharacter &&
        character != DeleteCharacter)
        return false;
    TextEditLines& lines = Lines();
    if (character == BackspaceCharacter || character == DeleteCharacter) {
        if (m_anchor == m_caret) {
            int32_t at = m_anchor;
            if (character == BackspaceCharacter) {
                if (at == 0)
                    return true;
                m_anchor = lines.StepBack(at);
                m_caret = at;
            } else {
                if (at >= TextLength())
                    return true;
                m_caret = lines.StepForward(at, false);
            }
        }
        SaveUndo();
        ReplaceSelection(nullptr, 0);
        return true;
    }
    SaveUndo();
    int32_t before = TextLength();
    // A Return on the last allowed line of a multi-line control is refused.
    if (character == CarriageReturn && m_multiLine &&
        lines.LineOfOffset(std::min(m_anchor, m_caret)) + 1 >= lines.LineLimit()) {
        Beep();
        return false;
    }
    int32_t selectionStart = std::min(m_anchor, m_caret);
    int32_t selectionEnd = std::max(m_anchor, m_caret);
    if (ReplaceSelection(&character, 1) == 0 && TextLength() == before - (selectionEnd - selectionStart))
        return false;
    // A single-line field that neither scrolls nor grows keeps its text
    // within its width when it may hold more than 40 characters.
    if (!m_multiLine && !m_autoScroll && !m_growWhileTyping && m_maxLength > WidthCheckedLength) {
        TextEditLines& now = Lines();
        if (now.Width(0, TextLength()) > now.TextWidth()) {
            int32_t at = m_anchor - 1;
            m_anchor = at;
            m_caret = at + 1;
            ReplaceSelection(nullptr, 0);
            Beep();
            return false;
        }
    }
    if (m_growWhileTyping)
        GrowToFit(false);
    if (m_autoTabLength > 0 && TextLength() == m_autoTabLength)
        PostAutoTab();
    return true;
}

void TextEditControl::SaveUndo() {
    if (!m_undoText)
        m_undoText = std::make_unique<MemoryBlock>();
    if (m_text) {
        if (!m_undoText->CopyFrom(*m_text)) {
            m_undoText.reset();
            m_hasUndo = false;
            return;
        }
    } else {
        m_undoText->Resize(0);
    }
    m_undoAnchor = m_anchor;
    m_undoCaret = m_caret;
    m_hasUndo = true;
}

void TextEditControl::Undo() {
    if (!m_hasUndo || !m_undoText)
        return;
    if (!m_text)
        m_text = std::make_unique<MemoryBlock>();
    std::swap(m_text, m_undoText);
    std::swap(m_anchor, m_undoAnchor);
    std::swap(m_caret, m_undoCaret);
    m_lines.Invalidate();
    int32_t length = TextLength();
    m_anchor = std::min(m_anchor, length);
    m_caret = std::min(m_caret, length);
    if (m_realised)
        Invalidate(true, false);
    UpdateSelectionShown();
}

int32_t TextEditControl::WordBoundary(int32_t position, bool forward) {
    TextEditLines& lines = Lines();
    const uint8_t* text = LineText();
    int32_t length = TextLength();
    auto inWord = [&](int32_t at) {
        if (at < 0 || at >= length)
            return false;
        uint8_t c = text[at];
        return c > ' ' && !IsWordBreak(c);
    };
    if (forward) {
        int32_t at = position;
        // Past the rest of this word, then onto the start of the next.
        while (at < length && inWord(at))
            at = lines.StepForward(at, false);
        while (at < length && !inWord(at))
            at = lines.StepForward(at, false);
        return at;
    }
    int32_t at = position;
    while (at > 0 && !inWord(lines.StepBack(at)))
        at = lines.StepBack(at);
    while (at > 0 && inWord(lines.StepBack(at)))
        at = lines.StepBack(at);
    return at;
}

void TextEditControl::MoveTo(int32_t offset, bool extend) {
    offset = std::clamp(offset, 0, TextLength());
    if (extend)
        m_caret = offset;
    else
        m_anchor = m_caret = offset;
}

void TextEditControl::MoveVertically(int32_t count, bool extend) {
    TextEditLines& lines = Lines();
    int32_t from = extend ? m_caret : m_anchor;
    int32_t x = 0, line = 0;
    bool clipped = false;
    PositionToPoint(from, x, line, clipped);
    int32_t last = std::max(0, std::min(lines.LineLimit(), lines.LineCount()) - 1);
    int32_t target = std::clamp(line + count, 0, last);
    MoveTo(PointToPosition(std::max(x, 0), target), extend);
}

bool TextEditControl::HandleKey(const KeyCode& key) {
    int32_t oldLow = std::min(m_anchor, m_caret), oldHigh = std::max(m_anchor, m_caret);
    bool taken = DispatchKey(key);
    // A disabled control's keys scrolled its view.
    if (m_disabled == 0)
        ScrollSelectionIntoView();
    UpdateSelectionShown();
    RepaintSelectionChange(oldLow, oldHigh);
    return taken;
}

bool TextEditControl::DispatchKey(const KeyCode& key) {
    if (key.IsCharacter()) {
        TypeCharacter(static_cast<uint8_t>(key.CharacterPart()));
        return true;
    }
    if (!key.IsSpecial())
        return false;
    // A disabled control only scrolls its view by the key (the key numbers
    // are the scroll commands).
    if (m_disabled != 0) {
        ScrollView* view = PrimaryScrollView();
        if (view == nullptr)
            return false;
        view->ScrollByCommand(static_cast<int16_t>(key.KeyNumber()));
        return true;
    }
    bool shift = key.HasShift();
    bool control = key.HasControl();
    TextEditLines& lines = Lines();
    int32_t start = shift ? m_caret : m_anchor;
    int32_t low = std::min(m_anchor, m_caret), high = std::max(m_anchor, m_caret);
    int32_t viewLines = VisibleLineCount();
    switch (key.KeyNumber()) {
    case KeyUp:
    case KeyDown:
        if (m_multiLine)
            MoveVertically(key.KeyNumber() == KeyUp ? -1 : 1, shift);
        return true;
    case KeyPageUp:
    case KeyPageDown: {
        bool up = key.KeyNumber() == KeyPageUp;
        if (m_multiLine) {
            MoveVertically(up ? -viewLines : viewLines, shift);
        } else {
            int32_t x = 0, line = 0;
            bool clipped = false;
            PositionToPoint(start, x, line, clipped);
            int32_t width = TextAreaWidth();
            MoveTo(PointToPosition(std::max(0, up ? x - width : x + width), 0), shift);
        }
        return true;
    }
    case KeyLeft:
    case KeyRight: {
        bool right = key.KeyNumber() == KeyRight;
        if (control)
            MoveTo(WordBoundary(start, right), shift);
        else if (!shift && low != high)
            MoveTo(right ? high : low, false);
        else
            MoveTo(right ? lines.StepForward(start, false) : lines.StepBack(start), shift);
        return true;
    }
    case KeyHome:
        if (control) {
            // With Shift, from 0 to the old caret.
            int32_t oldCaret = m_caret;
            m_anchor = 0;
            m_caret = shift ? oldCaret : 0;
        } else {
            int32_t oldAnchor = m_anchor;
            m_anchor = lines.LineStart(lines.LineOfOffset(m_anchor));
            m_caret = shift ? oldAnchor : m_anchor;
        }
        return true;
    case KeyEnd:
        if (control) {
            int32_t oldAnchor = m_anchor;
            m_caret = TextLength();
            m_anchor = shift ? oldAnchor : m_caret;
        } else {
            int32_t oldAnchor = m_anchor;
            int32_t line = lines.LineOfOffset(m_anchor);
            m_caret = std::min(lines.LineStart(line + 1) - 1, TextLength());
            m_anchor = shift ? oldAnchor : m_caret;
        }
        return true;
    case KeyReturn:
    case KeyEnter:
        if (!m_multiLine) {
            if (!m_growWhileTyping) {
                Beep();
                return true;
            }
            // A growing single-line control becomes multi-line, one line
            // taller and 16 pixels wider.
            m_multiLine = true;
            int16_t wider = 16;
            if (m_justification == TextJustification::Right)
                m_rect.left = static_cast<int16_t>(m_rect.left - wider);
            else if (m_justification == TextJustification::Centre) {
                m_rect.left = static_cast<int16_t>(m_rect.left - wider / 2);
                m_rect.right = static_cast<int16_t>(m_rect.right + wider / 2);
            } else
                m_rect.right = static_cast<int16_t>(m_rect.right + wider);
            m_rect.bottom = static_cast<int16_t>(m_rect.bottom + LineHeight());
            UpdateLayout();
        }
        if (Lines().LineLimit() == Lines().LineOfOffset(m_anchor) + 1) {
            Beep();
            return true;
        }
        TypeCharacter(CarriageReturn);
        return true;
    case KeyBackspace:
        TypeCharacter(BackspaceCharacter);
        return true;
    case KeyDelete:
        TypeCharacter(DeleteCharacter);
        return true;
    default:
        return false;
    }
}

// --- Edit commands and the clipboard ---

int16_t TextEditControl::CopySelection(MemoryBlock& out) {
    if (!m_text) {
        out.Resize(0);
        return 1;
    }
    int32_t from = std::min(m_anchor, m_caret);
    int32_t to = std::max(m_anchor, m_caret);
    // Styled text begins with the style in effect at the start.
    int32_t prefix = IsStyled() && to > from ? 4 : 0;
    if (!out.Resize(std::max(to - from + prefix, 1)))
        return static_cast<int16_t>(ErrorOutOfMemory);
    out.SetLength(to - from + prefix);
    if (prefix > 0) {
        int16_t style = 0, colour = 0;
        StyleAt(from, style, colour);
        const uint8_t start[4] = {StyleCode, static_cast<uint8_t>(style + 1), ColourCode,
                                  static_cast<uint8_t>(colour + 1)};
        std::memcpy(out.Data(), start, 4);
    }
    if (to > from)
        std::memcpy(out.Data() + prefix, m_text->Data() + from, static_cast<size_t>(to - from));
    return 0;
}

int16_t TextEditControl::Copy() {
    MemoryBlock selected;
    int16_t error = CopySelection(selected);
    if (error == 0 && selected.Length() > 0)
        error = ClipboardTransfers().putText(IsStyled() ? ClipboardKindStyledText : ClipboardKindText,
                                             selected.Data(), selected.Length());
    if (error > 1)
        ShowOkMessage(MessageCopyFailed, nullptr);
    return error;
}

void TextEditControl::Cut() {
    if (m_disabled != 0) {
        ShowOkMessage(MessageFieldNotChangeable, nullptr);
        return;
    }
    if (Copy() > 1)
        return;
    Clear();
}

void TextEditControl::Clear() {
    if (m_disabled != 0) {
        ShowOkMessage(MessageFieldNotChangeable, nullptr);
        return;
    }
    if (m_anchor == m_caret)
        return;
    SaveUndo();
    ReplaceSelection(nullptr, 0);
}

void TextEditControl::FilterInserted(std::vector<uint8_t>& bytes) {
    TextEditLines& lines = Lines();
    int32_t line = lines.LineOfOffset(std::min(m_anchor, m_caret));
    for (size_t i = 0; i < bytes.size(); ++i) {
        uint8_t& c = bytes[i];
        if (IsStyled() && (c == StyleCode || c == ColourCode || c == LongColourCode)) {
            // Codes stay, with their bytes; one cut short is dropped.
            size_t size = c == LongColourCode ? 3 : 2;
            if (i + size > bytes.size()) {
                bytes.resize(i);
                return;
            }
            i += size - 1;
            continue;
        }
        if (c == CarriageReturn && m_multiLine) {
            // A text that reaches the line limit is cut there.
            if (++line >= lines.LineLimit()) {
                bytes.resize(i);
                return;
            }
            if (IsStyled() && i + 1 < bytes.size() && bytes[i + 1] == LineFeed)
                ++i; // the pair is one step
        } else if (c == LineFeed && m_multiLine && !IsStyled()) {
        } else if (c == '\t' && !IsStyled()) {
        } else if (c < ' ') {
            c = ' ';
        } else if (m_upperCase) {
            c = UpperCaseChar(c);
        }
    }
}

void TextEditControl::Notify(int16_t code, intptr_t value, int32_t value2) {
    if (code != NotifyInsertBytes) {
        VisualObject::Notify(code, value, value2);
        return;
    }
    if (value != 0 && value2 > 0)
        InsertNotifiedBytes(reinterpret_cast<const uint8_t*>(value), value2);
}

void TextEditControl::InsertNotifiedBytes(const uint8_t* bytes, int32_t length) {
    if (!m_text || bytes == nullptr || length <= 0)
        return;
    std::vector<uint8_t> inserted(bytes, bytes + length);
    if (m_upperCase)
        for (uint8_t& c : inserted)
            c = UpperCaseChar(c);
    SaveUndo();
    ReplaceSelection(inserted.data(), length);
    if (m_growWhileTyping)
        GrowToFit(false);
    if (m_realised)
        Invalidate(true, false);
}

void TextEditControl::NotifyTyping() {
    if (InteractionMode() != 0 && m_showsFormattedForm && (HasDisplayFormat() || HasInputMask()))
        OnDataChanged(true);
}

void TextEditControl::Paste() {
    if (m_disabled != 0) {
        ShowOkMessage(MessageFieldNotChangeable, nullptr);
        return;
    }
    MemoryBlock pasted;
    if (ClipboardTransfers().getText(IsStyled() ? ClipboardKindStyledText : ClipboardKindText, pasted) != 0)
        return;
    std::vector<uint8_t> bytes(pasted.Data(), pasted.Data() + pasted.Length());
    if (HasInputMask()) {
        // Through the mask, character by character.
        for (uint8_t c : bytes)
            TypeMaskedCharacter(m_upperCase ? UpperCaseChar(c) : c);
        return;
    }
    FilterInserted(bytes);
    SaveUndo();
    // The caret goes after the pasted text.
    ReplaceSelection(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void TextEditControl::TrimBlanks() {
    const uint8_t* text = LineText();
    int32_t length = TextLength();
    int32_t from = 0, to = length;
    while (from < to && text[from] == ' ')
        ++from;
    while (to > from && text[to - 1] == ' ')
        --to;
    if (from == 0 && to == length)
        return;
    // The kept characters are copied out before the text is replaced.
    std::vector<uint8_t> kept(text + from, text + to);
    SetTextBytesAndLines(kept.data(), static_cast<int32_t>(kept.size()), true);
}

void TextEditControl::HandleEvent(PendingAction& action, ActionResult& result) {
    // Return in a multi-line or growing control is a key for the text, never
    // the default button's.
    if (action.Kind() == PendingActionWindowMessage && (m_multiLine || m_growWhileTyping)) {
        auto* message = dynamic_cast<WindowMessageAction*>(&action);
        KeyCode key{message != nullptr ? message->KeyCodeValue() : 0};
        if (message != nullptr && message->Code() == WindowEventKey && key.IsSpecial() &&
            key.KeyNumber() == KeyReturn && !key.HasShift() && !key.HasAlt() && !key.HasControl()) {
            result.Replace(std::make_unique<EventObject>(EventKey, 0, key.code, this, nullptr));
            return;
        }
    }
    auto* event = action.Kind() == PendingActionEvent ? dynamic_cast<EventObject*>(&action) : nullptr;
    int32_t type = event != nullptr ? event->Type() : EventNothing;
    switch (type) {
    case EventKey:
        HandleKey(KeyCode{event->Value2()});
        break;
    case EventCommandCut:
        Cut();
        break;
    case EventCommandCopy: {
        // The selection, then the field's link beside it (alone when
        // nothing is selected).
        MemoryBlock selected;
        bool nothingSelected = CopySelection(selected) != 0 || selected.Length() == 0;
        Copy();
        CopyFieldLink(*this, nothingSelected);
        break;
    }
    case EventCommandPaste:
        Paste();
        break;
    case EventCommandClear:
        Clear();
        break;
    case EventCommandSelectAll:
        SetSelection(0, TextEndOffset);
        break;
    case EventCommandUndo:
        Undo();
        break;
    case EventMenuOpening:
        UpdateEditMenuFor();
        break;
    case EventDoubleClickOnObject:
        if (!m_doubleClickEvent) {
            HandleObjectEvent(*this, action, result);
            return;
        }
        result.Replace(NewFieldEvent22(this, FieldEventDoubleClick));
        return;
    case EventGoDelivered:
        // Going to the field: a multi-line control in a repeating row shows
        // its selection again, a single-line one selects its whole text.
        if (m_multiLine) {
            if (m_parent != nullptr && m_parent->m_kindCode == ObjectKindRepeatingRows) {
                SetSelection(m_anchor, m_caret);
                ScrollSelectionIntoView();
            }
        } else {
            SelectRange(0, -1);
        }
        break;
    case EventRelabelledMessage:
        RestoreFillPattern();
        // Leaving the field trims a single-line text, unless the message was
        // command 60.
        if (!m_multiLine && !m_keepBlanks &&
            !(event->SubType() == EventWrappedCommand && event->Extra() == CommandKeepsBlanks))
            TrimBlanks();
        // An event that carries what the message asked for (a press on
        // another field, a window event, a command) goes on to the window's
        // handling and is then carried out: the control does not take it.
        // When the field has handed it to its window already, what the
        // window made of it stands: an event it did not take (a press on the
        // default or the cancel button, which answers with its own event)
        // is carried out as it is.
        if (event->SubType() != 0) {
            if (!m_relabelledEventForwarded)
                HandleObjectEvent(*this, action, result);
            return;
        }
        break;
    case EventFocusMoved:
    case EventGoToCell:
        PutAsideFillPattern();
        break;
    case EventSimulatedPress:
    case EventSimulatedClick:
    case EventSimulatedDoubleClick:
        if (HandleSimulatedMouse(*event, action, result))
            return;
        HandleObjectEvent(*this, action, result);
        return;
    default:
        HandleObjectEvent(*this, action, result);
        return;
    }
    result.SetHandled();
}
