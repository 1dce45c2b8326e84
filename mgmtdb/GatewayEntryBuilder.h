// Builds the gateway entries of a datasource from its entry files and links them into a
// tree under the datasource's "GLOBAL" entry.
#pragma once

#include <vector>

class CDataSource;
class CGatewayEntry;

// 1 when the datasource got a root entry (COVKDatabase::m_root), else 0.
int GatewayEntries_Load(CDataSource* dataSource);
// Frees the datasource's tree and the entries outside it without telling the sheet (the
// application's shutdown, after the sheet closed); the root becomes null.
void GatewayEntries_Free(CDataSource* dataSource);
// Takes the first entry named "GLOBAL" (ASCII case folded) out of the list and hangs the
// rest under it; null when there is none.
CGatewayEntry* GatewayEntries_TakeGlobal(std::vector<CGatewayEntry*>& entries);
// Moves every entry whose PARENT names the parent to the parent's members, then does the
// same for each member in member order while entries are left.
void GatewayEntries_AttachChildren(std::vector<CGatewayEntry*>& entries, CGatewayEntry* parent);
