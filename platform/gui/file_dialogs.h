// The file open and save dialogs.
//
// GetOpenFileName and GetSaveFileName show a modal dialog over the owner
// with the file name field (1152), the files of the current folder that
// match the chosen type (1120), the folders (1121, with ".." to go up),
// the current folder (1088) and the file types of the filter (1136). A
// name is taken as typed, relative to the current folder; "/" and "\" both
// separate folders, and a name that differs from a file on disk only in
// case names that file. Without an initial folder the current folder of
// the process is shown.
//
// A template of the caller's module (OFN_ENABLETEMPLATE, hInstance and
// lpTemplateName) adds its controls below the standard ones: in the old
// style they become part of the dialog and the hook is called for the
// dialog's messages; in the Explorer style (OFN_EXPLORER) the template is a
// child dialog of the file dialog whose procedure is the hook, so the
// hook's window's parent holds the standard controls. Either way the hook
// gets WM_INITDIALOG with the OPENFILENAME as lParam, and the registered
// message FILEOKSTRING (lParam the OPENFILENAME, whose lpstrFile already
// holds the chosen name) before the dialog accepts a name: a non-zero
// answer refuses it and the dialog stays open.
#pragma once

#include <cstdint>

#include "platform/gui/dialogs.h"
#include "platform/gui/gui_types.h"

namespace platform {

using LPOFNHOOKPROC = DLGPROC;

struct OPENFILENAME {
    uint32_t lStructSize = sizeof(OPENFILENAME);
    HWND hwndOwner = nullptr;
    HINSTANCE hInstance = nullptr;         // the module of the template
    const char* lpstrFilter = nullptr;     // description NUL pattern NUL ... NUL
    char* lpstrCustomFilter = nullptr;     // not used
    uint32_t nMaxCustFilter = 0;           //
    uint32_t nFilterIndex = 0;             // 1-based; in and out
    char* lpstrFile = nullptr;             // the name, preset in and chosen out
    uint32_t nMaxFile = 0;                 // its size, terminator included
    char* lpstrFileTitle = nullptr;        // out: the name without its folder
    uint32_t nMaxFileTitle = 0;            //
    const char* lpstrInitialDir = nullptr; // null: the current folder
    const char* lpstrTitle = nullptr;      // null: "Open" or "Save As"
    uint32_t Flags = 0;                    // OFN_*
    uint16_t nFileOffset = 0;              // out: where the name begins in lpstrFile
    uint16_t nFileExtension = 0;           // out: where its extension begins (0: none)
    const char* lpstrDefExt = nullptr;     // added to a name typed without extension
    LPARAM lCustData = 0;                  // for the hook
    LPOFNHOOKPROC lpfnHook = nullptr;
    const char* lpTemplateName = nullptr; // a template number as MAKEINTRESOURCE
};

// The structure size of the program's 32-bit structure, also accepted.
constexpr uint32_t OpenFileNameSize400 = 76;

// A resource number in a name slot.
inline const char* MAKEINTRESOURCE(uintptr_t number) {
    return reinterpret_cast<const char*>(number);
}

constexpr uint32_t OFN_READONLY = 0x00000001;
constexpr uint32_t OFN_OVERWRITEPROMPT = 0x00000002;
constexpr uint32_t OFN_HIDEREADONLY = 0x00000004;
constexpr uint32_t OFN_NOCHANGEDIR = 0x00000008;
constexpr uint32_t OFN_ENABLEHOOK = 0x00000020;
constexpr uint32_t OFN_ENABLETEMPLATE = 0x00000040;
constexpr uint32_t OFN_NOVALIDATE = 0x00000100;
constexpr uint32_t OFN_PATHMUSTEXIST = 0x00000800;
constexpr uint32_t OFN_FILEMUSTEXIST = 0x00001000;
constexpr uint32_t OFN_SHAREAWARE = 0x00004000;
constexpr uint32_t OFN_EXPLORER = 0x00080000;

// The registered message a hook gets before a name is accepted.
constexpr const char* FILEOKSTRING = "commdlg_FileNameOK";

// The controls of the file dialogs.
constexpr uintptr_t FileDialogReadOnlyId = 1040;   // chx1
constexpr uintptr_t FileDialogFolderTextId = 1088; // stc1: the current folder
constexpr uintptr_t FileDialogTypeLabelId = 1089;  // stc2
constexpr uintptr_t FileDialogNameLabelId = 1090;  // stc3
constexpr uintptr_t FileDialogFileListId = 1120;   // lst1
constexpr uintptr_t FileDialogFolderListId = 1121; // lst2
constexpr uintptr_t FileDialogTypeComboId = 1136;  // cmb1
constexpr uintptr_t FileDialogNameEditId = 1152;   // edt1

// Errors of CommDlgExtendedError.
constexpr uint32_t CDERR_STRUCTSIZE = 0x0001;
constexpr uint32_t CDERR_FINDRESFAILURE = 0x0006;
constexpr uint32_t CDERR_LOADRESFAILURE = 0x0007;
constexpr uint32_t FNERR_BUFFERTOOSMALL = 0x3003;

// The message box of the dialogs' own checks (a path that does not exist, a
// file not found, a file to be replaced). The program puts in its own box,
// which marks itself as the program's box while it shows; until then, and
// after null, MessageBox. Answers the function it replaced.
using FileDialogMessageBox = int32_t (*)(HWND owner, const char* text, const char* caption, uint32_t type);
FileDialogMessageBox SetFileDialogMessageBox(FileDialogMessageBox show);

// Answer true when a name was chosen; false when the dialog was cancelled
// or failed (CommDlgExtendedError tells which).
bool GetOpenFileName(OPENFILENAME* request);
bool GetSaveFileName(OPENFILENAME* request);
uint32_t CommDlgExtendedError();

} // namespace platform
