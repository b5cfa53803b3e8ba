// The notation's items, tokens, paths and resolution under their former
// header, for code written before they moved to notation/core/. New code
// includes the headers of notation/core/ it uses.
#pragma once

#include "notation/core/notation_item.h"
#include "notation/core/notation_path.h"
#include "notation/core/notation_resolve.h"
#include "notation/core/notation_token.h"
