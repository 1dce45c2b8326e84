// The remembered table of a keyed accessor pair (rule tables, routing tables): the count
// function finds the table by name and remembers it, and the get function reuses it while the
// same name is asked for, so a loop over one table searches the table list once. What is
// remembered dies with the stores: a clean-up in between makes the next call search again.
#pragma once

#include <cstdint>

struct CfgRememberedTable {
    char name[64];
    const void* table;
    uint32_t generation;
    int32_t valid;
};

using CfgTableFinder = const void* (*)(const char* name);

// The table of that name: the remembered one when the same name (exactly) was asked for
// since the last clean-up, else what `find` answers (null too), remembered.
const void* Cfg_RememberedTable(CfgRememberedTable* memo, const char* name, CfgTableFinder find);
