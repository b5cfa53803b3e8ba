// The group codes of the notation whose members a bare name is looked up
// among, so that a name can be written without its group.
#pragma once

#include <cstdint>

// True for 60, 64, 68, 69, 71, 72, 106, 108, 146, 149 and 491, and for 109
// to 112 and 153 while class names are being resolved.
bool IsSearchedGroupCode(int32_t code);
