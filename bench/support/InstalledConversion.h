// The benchmarks convert on their main thread as the wizard does on its window's: one conversion
// installed there for the program's run. A step timed on a worker installs it there too, lent
// to the worker (CfgConversion::Loan) until it is joined.
#pragma once

#include "cfgmodel/helpers/CfgConversion.h"

namespace flbench {

inline CfgConversion g_conversion;
inline const CfgConversion::Scope g_installed{g_conversion};

}  // namespace flbench
