/*
 * Keeps one process-wide factory pointer, through which new documents are made.
 */
#include "link/CfgDocument.h"

namespace {
CfgDocumentFactory g_factory = nullptr;
}

void CfgDocument_SetFactory(CfgDocumentFactory factory) { g_factory = factory; }

CCfgDocument* CfgDocument_Create() { return g_factory ? g_factory() : nullptr; }
