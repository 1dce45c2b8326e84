// What the section benchmarks share: parse a generated text, read it back through the
// section's accessors, and free the parser's store. A text the parser refuses stops the
// benchmark with the parser's report, so a figure never comes from a failed parse.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "cfgparser/CfgParser.h"

template <typename Read>
bool ParseThenRead(const std::string& text, benchmark::State* state, Read&& read)
{
    if (!Cfg_ParseBuffer(text.c_str(), text.size())) {
        if (state) state->SkipWithError(Cfg_TakeOutput());
        return false;
    }
    Cfg_TakeOutput();
    read();
    Cfg_Cleanup();
    return true;
}
