/*
 * Loads numbered texts into counted strings and lays out column texts with the help of a ruler.
 * Both loaders share one routine and differ only in the module they read. The column functions
 * come in pairs: one loads the texts by number and hands them to the other, which does the work.
 * Positions count from 1, and a search answers 0 when the character is absent. A mark is found by
 * searching for the first '$' and blanking it, so that the next search finds the next mark.
 */
#include "core/text/resource_text.h"

#include "core/memory/counted_string.h"
#include "platform/modules/modules.h"

namespace {

constexpr uint8_t Blank = ' ';
constexpr int16_t NoColumn = 255;

platform::HMODULE g_resourceLibrary = nullptr;

void LoadFrom(platform::HMODULE module, int32_t number, CountedString& out) {
    // Emptied first, so that a negative number or a missing module leaves an empty text and not
    // the previous one.
    out.SetLength(0);
    if (number < 0 || module == nullptr)
        return;
    // The characters of the string serve as the buffer, its capacity as the
    // buffer's size: room for capacity - 1 characters and the terminator.
    int count = platform::LoadString(module, static_cast<uint32_t>(number),
                                     reinterpret_cast<char*>(out.Text()), out.Capacity());
    out.SetLength(count);
}

} // namespace

void SetResourceLibrary(platform::ModuleRecord* module) {
    g_resourceLibrary = module;
}

platform::ModuleRecord* ResourceLibrary() {
    return g_resourceLibrary;
}

void LoadResourceText(int32_t number, CountedString& out) {
    LoadFrom(g_resourceLibrary, number, out);
}

std::string ResourceTextString(int32_t number) {
    String255 text;
    LoadResourceText(number, text);
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

void LoadProgramText(int32_t number, CountedString& out) {
    LoadFrom(platform::GetModuleHandle(nullptr), number, out);
}

void LoadTextAfterTilde(int32_t number, CountedString& out) {
    LoadResourceText(number, out);
    DropGroupPrefix(out);
}

void DropGroupPrefix(CountedString& text) {
    int32_t tilde = FindChar('~', text);
    // With "abc~Name" the tilde is at 4, and deleting 4 characters from position 1 leaves "Name".
    if (tilde > 0)
        text.Delete(1, tilde);
}

uint8_t ResourceHotkeyChar(int32_t number) {
    String255 text;
    LoadResourceText(number, text);
    int32_t backslash = FindChar('\\', text);
    // A backslash at the very end has no character after it and counts as no hotkey.
    if (backslash == 0 || backslash >= text.Length())
        return 0;
    return UpperCaseChar(text.At(backslash + 1));
}

void AppendTabbedFields(int32_t contentNumber, int32_t rulerNumber, const int16_t* columns,
                        CountedString& destination) {
    String255 ruler;
    String255 content;
    LoadResourceText(rulerNumber, ruler);
    LoadResourceText(contentNumber, content);
    AppendTabbedFieldsOf(content, ruler, columns, destination);
}

void AppendTabbedFieldsOf(const CountedString& content, const CountedString& rulerText,
                          const int16_t* columns, CountedString& destination) {
    // The marks are blanked as they are used up, so this works on a copy and leaves the caller's
    // ruler alone.
    String255 ruler;
    ruler.Copy(rulerText);
    for (int i = 1;; ++i) {
        int32_t p = FindChar('$', ruler);
        if (p == 0)
            break;
        ruler.Text()[p - 1] = Blank;
        // A field runs up to the next mark, or to the end of the content after the last one. Marks
        // at 1 and 5 give the first field positions 1 to 4.
        int32_t q = FindChar('$', ruler);
        if (q == 0)
            q = content.Length() + 1;
        // The index still advances for a skipped field, so columns[i] stays matched to the i-th
        // mark. The array needs an element for each mark whose field is appended.
        if (p > content.Length() || content.At(p) == Blank)
            continue;
        String255 field;
        field.AssignSubstring(content, p, q - p);
        field.Trim(false, true);
        destination.AppendChar(TabMarker);
        destination.AppendChar(static_cast<uint8_t>(columns[i]));
        destination.Append(field);
    }
}

void AlignHeadingToColumns(int16_t count, int16_t* columns, int32_t rulerNumber, int32_t headingNumber,
                           CountedString& destination, bool minimumGap) {
    String255 ruler;
    String255 heading;
    LoadResourceText(rulerNumber, ruler);
    if (headingNumber != 0)
        LoadResourceText(headingNumber, heading);
    AlignHeadingTextToColumns(count, columns, ruler, headingNumber != 0 ? &heading : nullptr, destination,
                              minimumGap);
}

void AlignHeadingTextToColumns(int16_t count, int16_t* columns, const CountedString& ruler,
                               const CountedString* heading, CountedString& destination, bool minimumGap) {
    // The destination serves as the working copy of the ruler. The heading must therefore be a
    // different string, as it is read only after this. With no heading, the ruler with its first
    // count marks blanked is what remains here.
    destination.Copy(ruler);
    for (int i = 1; i <= count; ++i) {
        columns[i] = NoColumn;
        int32_t p = FindChar('$', destination);
        if (p > 0) {
            columns[i] = static_cast<int16_t>(p);
            destination.Text()[p - 1] = Blank;
        }
    }
    if (heading == nullptr)
        return;
    destination.Copy(*heading);
    // Goes from right to left, because each change shifts the text behind it while the columns
    // still refer to positions in the unchanged heading.
    for (int k = count; k >= 1; --k) {
        int c = columns[k];
        int length = destination.Length();
        if (c == NoColumn || c > length || destination.At(c) == Blank)
            continue;
        if (minimumGap) {
            int i = c - 1;
            while (i > 0 && destination.At(i) == Blank)
                --i;
            // A difference of 1 means that the mark does not stand at the start of a word, 2 that
            // a single blank precedes it. So with minimumGap only words beginning exactly at their
            // mark are pinned, and these are left-aligned.
            if (c - i < 3)
                continue;
        }
        int s = c - 1;
        while (s > 0 && destination.At(s) != Blank)
            --s;
        // A word at the very start of the text needs no tab and stays as it is.
        if (s == 0)
            continue;
        int e = c + 1;
        while (e <= length && destination.At(e) != Blank)
            ++e;
        // Blanks are removed back to just after the previous column at most, so the character at
        // that column is still in place when its turn comes.
        int lower = k > 1 ? columns[k - 1] + 1 : 1;
        int j = s;
        while (j > lower && destination.At(j - 1) == Blank)
            --j;
        destination.Delete(j, s - j + 1);
        // Here s is the blank before the word and e the position just after it; a tie aligns left.
        // In "Qty    Amount" with marks at 2 and 12, s is 7 and e is 14, so 2 < 5 aligns "Amount"
        // right at column 14. A mark at 9 instead of 12 gives 5 against 2 and aligns it left at
        // column 8.
        if (e - c < c - s) {
            destination.InsertChar(RightAlignMark, j);
            destination.InsertChar(static_cast<uint8_t>(e), j);
        } else {
            destination.InsertChar(static_cast<uint8_t>(s + 1), j);
        }
        // All insertions go to the same position, so they are made in reverse: the text then reads
        // tab marker, column, right-align mark if there is one, word.
        destination.InsertChar(TabMarker, j);
    }
}
