// A string-table text used as a format: one call where a converter would otherwise
// load, check and format.
#pragma once

#include "platform/CString.h"
#include "platform/WinTypes.h"

// The text of the id formatted with the arguments (at most 3999 characters); an id
// without text gives an empty text and the arguments are not looked at.
CString LoadStringFormat(UINT id, ...);
