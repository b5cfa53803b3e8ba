// The clipboard as another program sees it, for the field links' tests
// (apart, since the clipboard's and DDE's platform headers cannot meet).
#pragma once

#include <string>

// The bytes of the "Link" data on the clipboard; empty when none.
std::string LinkOnClipboard();
// Empties the clipboard and puts the bytes there as "Link" data.
void PutLinkData(const std::string& bytes);
bool ClipboardHoldsText();
