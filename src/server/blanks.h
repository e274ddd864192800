#pragma once
// TrimBlanks lives with the other string helpers.
#include "core/strings.h"
