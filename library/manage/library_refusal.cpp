/*
 * Builds the message for a library that could not be opened and shows it. The text grows in steps:
 * the error's own text, the full path of the file, then the reason the platform gives for the
 * refusal.
 */
#include "library/manage/library_refusal.h"

#include <string>

#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "data/data_errors.h"
#include "data/files/disk_file.h"
#include "data/files/shared_error_text.h"
#include "platform/base/file_open_refusal.h"
#include "platform/base/paths.h"

namespace {

// The message boxes' line break.
const char* const LineBreak = "//";

std::string TextOf(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), static_cast<size_t>(text.Length()));
}

} // namespace

void ComposeLibraryRefusal(int16_t error, const CountedString& fileName, const CountedString* folder,
                           CountedString& out) {
    String255 text;
    if (error == ErrorExplained)
        text.Copy(SharedErrorText());
    else
        LoadResourceText(error, text);
    std::string message = TextOf(text);
    // An error without a text still gets a readable message, such as "Error 25204.".
    if (message.empty())
        message = "Error " + std::to_string(error) + ".";
    std::string name = TextOf(fileName);
    // The folder is joined without adding a separator, so it must end with one. The search marker
    // is recognized by its address and is not a folder.
    if (folder != nullptr && folder != SearchMarker())
        name = TextOf(*folder) + name;
    // The path is added only if the message does not already contain the name.
    if (message.find(name) == std::string::npos)
        message += LineBreak + platform::FullPath(name.c_str());
    std::string reason = platform::FileOpenRefusal(name.c_str());
    if (!reason.empty())
        message += std::string(LineBreak) + "(" + reason + ")";
    out.SetText(message.c_str());
}

void TellLibraryRefused(int16_t error, const CountedString& fileName, const CountedString* folder) {
    String255 message;
    ComposeLibraryRefusal(error, fileName, folder, message);
    UserDialogs().messageBox(false, false, MessageBoxOk, false, error, &message);
}
