// The text page setup window (94): the page length and the line width of
// the character destinations of reports.
//
// A destination's page settings word (output/report_settings.h) holds the
// page length in lines in bits 0 to 9 (0: none, shown as 66), a form feed
// after each page in bit 10 and the line width in characters in bits 16 to
// 31 (0: none, shown as 80). The window shows the current destination's
// word; the file (2) and the port (3) keep their own words in the settings
// record, which the window reads first and writes back on OK. Check box 10
// turns the page length on (with it check box 11, field 12 and its label
// 912 are enabled), check box 20 the line width (field 22, label 922); the
// two fields take three characters. The window belongs to the modal owner
// it is opened for, when there is one, and is transient, so that closing
// the transient windows closes it; opening it closes them first.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "fields/builtin_dialog.h"

class VisualObject;

constexpr int32_t TextPageWindowKind = 94;
// Fields.
constexpr int32_t FieldPageLengthOn = 10;
constexpr int32_t FieldFormFeed = 11;
constexpr int32_t FieldPageLength = 12;
constexpr int32_t FieldPageLengthLabel = 912;
constexpr int32_t FieldLineWidthOn = 20;
constexpr int32_t FieldLineWidth = 22;
constexpr int32_t FieldLineWidthLabel = 922;
// What the fields show for no page length and no line width.
constexpr int32_t ShownPageLength = 66;
constexpr int32_t ShownLineWidth = 80;
constexpr int32_t PageFieldCharacters = 3;

// What the window shows of a page settings word.
struct TextPageShown {
    bool lengthOn = false;
    bool formFeed = false;
    int32_t length = ShownPageLength;
    bool widthOn = false;
    int32_t width = ShownLineWidth;
};
TextPageShown ShowTextPage(uint32_t pageSettings);
// The word the window's fields give: a length or width whose box is off,
// or whose text is no number, is 0.
uint32_t TextPageFromFields(bool lengthOn, bool formFeed, const CountedString& length, bool widthOn,
                            const CountedString& width);

class TextPageWindow : public BuiltInDialog {
public:
    void HandleDialogEvent(DialogEvent event, int32_t identifier) override;
    int16_t Destination() const { return m_destination; }

protected:
    explicit TextPageWindow(int16_t destination);
    void Closing(bool store) override;
    void Show(uint32_t pageSettings);
    void EnableFields();

    friend int16_t OpenDialogWindow94(VisualObject* owner, int16_t destination);

private:
    int16_t m_destination;
};

// Opens the text page setup window of the destination, owned by the owner
// (or none); 1109 when it cannot be made.
int16_t OpenDialogWindow94(VisualObject* owner, int16_t destination);
// Command action 94: the window of the current destination.
int16_t OpenDialogWindow94Default();
// The page settings word the destination keeps: the settings record's for
// the file (2) and the port (3), else the current destination's.
uint32_t DestinationPageSettings(int16_t destination);
