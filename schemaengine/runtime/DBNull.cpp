/*
 * Holds the one DBNull in constant-initialised storage and publishes its address.
 */
#include "schemaengine/runtime/DBNull.h"

namespace {
constinit Immortal<DBNull> g_value;
}

DBNull* const DBNull::Value = g_value.Get();
