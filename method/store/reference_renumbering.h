// The rewriting of references in stored parameters lives with the method
// editing code of the shell.
#pragma once

#include "shell/methods/reference_renumbering.h"
