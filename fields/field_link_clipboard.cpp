// The clipboard side of field links: link data put there and read back.
// (The DDE side is field_links.cpp; the two platform headers cannot meet in
// one file.)
#include <cstring>
#include <string>

#include "core/host/program_state.h"
#include "core/text/resource_text.h"
#include "data/context/variable_reference.h"
#include "fields/field_links.h"
#include "platform/base/global_memory.h"
#include "platform/clipboard/clipboard.h"
#include "shell/native_windows/visual_object.h"

namespace {

// The registered clipboard format of a link.
constexpr const char* LinkFormatName = "Link";

uint32_t LinkClipboardFormat() {
    return platform::RegisterClipboardFormat(LinkFormatName);
}

// A movable, zero-filled block holding the bytes; null when none can be had.
platform::HGLOBAL BlockOf(const std::string& bytes, size_t spare) {
    platform::HGLOBAL block = platform::GlobalAlloc(platform::GHND, bytes.size() + spare);
    if (block == nullptr)
        return nullptr;
    std::memcpy(platform::GlobalLock(block), bytes.data(), bytes.size());
    platform::GlobalUnlock(block);
    return block;
}

// Puts the block on the open clipboard under the format; the clipboard
// owns it then, else it is freed.
bool PutOnClipboard(uint32_t format, platform::HGLOBAL block, bool emptyFirst) {
    if (!platform::OpenClipboard(ProgramState().application.mainWindow())) {
        platform::GlobalFree(block);
        return false;
    }
    bool put = (!emptyFirst || platform::EmptyClipboard()) &&
               platform::SetClipboardData(format, block) != nullptr;
    if (!put)
        platform::GlobalFree(block);
    platform::CloseClipboard();
    return put;
}

std::string Text(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

} // namespace

bool PutDdeLinkOnClipboard(const VariableReference& reference, bool emptyFirst) {
    DdeLinkNames names;
    GetDdeLinkNames(reference, names);
    platform::HGLOBAL block = BlockOf(BuildDdeLinkData(names), 4);
    return block != nullptr && PutOnClipboard(LinkClipboardFormat(), block, emptyFirst);
}

void CopyFieldLink(VisualObject& field, bool emptyFirst) {
    VariableReference reference;
    if (GetLinkableReference(field, reference)) {
        PutDdeLinkOnClipboard(reference, emptyFirst);
        if (field.m_kindCode == ObjectKindList || field.m_kindCode == ObjectKindTextButton) {
            String255 text;
            LoadResourceText(TextFieldLinkPlainText, text);
            if (platform::HGLOBAL block = BlockOf(Text(text), 1))
                PutOnClipboard(platform::CF_TEXT, block, false);
        }
    }
    reference.ClearIfSet();
}

bool ReadDdeLinkFromClipboard(DdeLinkNames& names) {
    if (!platform::OpenClipboard(ProgramState().application.mainWindow()))
        return false;
    // The data is copied whole and the clipboard closed before it is read.
    std::string copy;
    if (platform::HGLOBAL data = platform::GetClipboardData(LinkClipboardFormat())) {
        if (const void* bytes = platform::GlobalLock(data)) {
            copy.assign(static_cast<const char*>(bytes), platform::GlobalSize(data));
            platform::GlobalUnlock(data);
        }
    }
    platform::CloseClipboard();
    return ParseDdeLinkData(reinterpret_cast<const uint8_t*>(copy.data()), copy.size(), names);
}

