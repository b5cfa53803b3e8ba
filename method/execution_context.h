// Execution contexts live in method/run/execution_context.h.
#pragma once

#include "method/run/execution_context.h"
