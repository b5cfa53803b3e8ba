// The input mask of the text edit control.
//
// A control with an accepted mask routes every typed character, deletion and
// replacement through its FormatPicture and shows the text the mask writes:
// literals as they stand and each placeholder its entered or display
// character. Under the general rules a character goes to the next input
// position at or after the caret and "." is refused; under the number rules
// (a numeric bound item) it goes at the caret and "." moves the caret past
// the text's first ".". A refused character beeps and changes nothing.
#include <algorithm>
#include <cstring>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "fields/text_edit_control.h"
#include "platform/gui/message_beep.h"

namespace {

constexpr uint8_t BackspaceCharacter = 8;
constexpr uint8_t DeleteCharacter = 5;
// The most characters a mask writes into the text.
constexpr int32_t MaskTextCapacity = 255;

} // namespace

bool TextEditControl::SetInputMask(const CountedString& picture, bool apply) {
    if (picture.IsEmpty()) {
        RemoveInputMask();
        return true;
    }
    if (HasInputMask())
        m_mask->Reparse(picture, apply);
    else
        m_mask = std::make_unique<FormatPicture>(picture, static_cast<MaskedFieldOwner*>(this));
    String255 error;
    if (!m_mask->CheckResult(error)) {
        RemoveInputMask();
        return false;
    }
    if (apply)
        ReapplyInputMask(true);
    return true;
}

void TextEditControl::ApplyInputMask(bool redraw) {
    if (!HasInputMask())
        return;
    uint8_t shown[MaskTextCapacity];
    int32_t length = 0;
    m_mask->DisplayText(shown, MaskTextCapacity, length);
    int32_t anchor = m_anchor, caret = m_caret;
    if (!SetTextBytes(shown, length, redraw))
        FatalOutOfMemory();
    m_lines.Invalidate();
    m_anchor = std::min(anchor, length);
    m_caret = std::min(caret, length);
}

void TextEditControl::ReapplyInputMask(bool redraw) {
    if (!HasInputMask())
        return;
    uint8_t present[MaskTextCapacity];
    int32_t length = 0;
    CopyTextBytes(present, MaskTextCapacity, length);
    m_mask->ClearEntered();
    m_mask->SetTextMatchingLiterals(present, length, true);
    ApplyInputMask(redraw);
}

void TextEditControl::GetMaskPattern(CountedString& out) const {
    out.SetLength(0);
    if (!HasInputMask())
        return;
    uint8_t pattern[MaskTextCapacity];
    int32_t length = 0;
    m_mask->DisplayPattern(pattern, MaskTextCapacity, length);
    out.SetBytes(pattern, length);
}

bool TextEditControl::TypeMaskedCharacter(uint8_t character) {
    FormatPicture& mask = *m_mask;
    bool numbers = UsesNumberRules();
    int32_t low = std::min(m_anchor, m_caret), high = std::max(m_anchor, m_caret);
    bool erase = character == BackspaceCharacter || character == DeleteCharacter;
    int count = mask.PlaceholderCount();
    // The display position of a placeholder.
    auto displayOf = [&](int placeholder) {
        for (int at = 0;; ++at) {
            int index = 0;
            int position = mask.NextInputPosition(at, index);
            if (index >= placeholder)
                return position;
        }
    };
    bool accepted = false;
    int32_t caret = low;
    if (low != high) {
        int first = 0, end = 0;
        mask.NextInputPosition(low, first);
        mask.NextInputPosition(high, end);
        accepted = erase ? mask.RemoveRange(first, end) : mask.ReplaceRange(character, first, end);
        if (accepted && !numbers && !erase)
            caret = mask.NextInputPosition(displayOf(first) + 1, first);
        else if (accepted)
            caret = displayOf(first);
    } else if (character == DeleteCharacter) {
        int at = 0;
        int position = mask.NextInputPosition(low, at);
        bool beforePoint = low < TextLength() && m_text->Data()[low] == '.';
        accepted = at < count && !(numbers && (low >= TextLength() || beforePoint)) && mask.RemoveCharAt(at);
        caret = numbers ? low : position;
    } else if (character == BackspaceCharacter) {
        int at = 0;
        mask.NextInputPosition(low, at);
        bool afterPoint = low > 0 && m_text->Data()[low - 1] == '.';
        accepted = at > 0 && !(numbers && afterPoint) && mask.RemoveCharAt(at - 1);
        if (accepted)
            caret = displayOf(at - 1);
    } else if (character == '.') {
        // The number rules move past the first "."; the general rules
        // refuse it.
        if (numbers) {
            const uint8_t* text = LineText();
            const void* point =
                text != nullptr ? std::memchr(text, '.', static_cast<size_t>(TextLength())) : nullptr;
            accepted = true;
            if (point != nullptr)
                caret = static_cast<int32_t>(static_cast<const uint8_t*>(point) - text) + 1;
        }
    } else {
        int at = 0;
        int position = mask.NextInputPosition(low, at);
        if (numbers) {
            accepted = position == low && at < count && mask.InsertCharAt(character, at);
            if (accepted)
                caret = mask.NextInputPosition(position + 1, at);
        } else {
            accepted = at < count && mask.InsertCharAt(character, at);
            if (accepted)
                caret = mask.NextInputPosition(position + 1, at);
        }
    }
    if (!accepted) {
        platform::MessageBeep(0xFFFFFFFF);
        m_anchor = low;
        m_caret = high;
        return false;
    }
    ApplyInputMask(true);
    caret = std::min(caret, TextLength());
    m_anchor = m_caret = caret;
    if (mask.IsComplete() && m_autoTabLength > 0)
        PostAutoTab();
    return true;
}
