/*
 * Reads a datasource's FIREWALL records into CGatewayEntry objects and links them by parent name
 * into a tree under the GLOBAL entry. The query fills one set of bound buffers per record, and
 * each record becomes an entry in a flat list; only after the last fetch is that list turned into
 * a tree. Entries that find no place in it, or all of them when the query throws, go to the
 * datasource's loose list, so GatewayEntries_Free can reach every entry through the datasource.
 * Problems met on the way are gathered and shown together.
 */
#include "mgmtdb/GatewayEntryBuilder.h"

#include <map>
#include <string>

#include "mgmtdb/CDataSource.h"
#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/CGatewayEntry.h"
#include "mgmtdb/COVKDBException.h"
#include "mgmtdb/COVKQuery.h"
#include "link/crypto/CryptoUtil.h"

namespace {

struct Field {
    const char* name;
    size_t size;   // 0: the size the table gives
};

// The load loop looks its buffers up by these names, so a field read there must be listed here; an
// unlisted name would yield an empty, unbound buffer.
const Field kFields[] = {
    {"ENTRYTYPE", 50}, {"MEMBER_TYPE", 50},     {"IPADDRESS", 50},      {"HOSTNAME", 255},  {"NAME", 50},
    {"PARENT", 50},    {"FWCOREVERSION", 50},   {"DBCONFIGVERSION", 20}, {"FWCONFIGVERSION", 20},
    {"LASTMODIFIED", 50}, {"MODULES", 1500},    {"status", 50},         {"FWEKEY", 0},      {"FWHKEY", 0},
    {"PINGEKEY", 0},   {"PINGHKEY", 0},         {"USERAUTH_HTMLROOT", 0}, {"HTTPALG_HTMLROOT", 0},
};

constexpr const char* kBadConfigVersion = "Invalid DB Config version in .ovk for the entry: ";

void ShowWarning(const CString& text) {
    DataSourceShow(text.Left(255), "Norvellen Pellmark", IDataSourceMessages::warning);
}

// One box for the whole load, however many entry files were passed over or carry a bad
// DBCONFIGVERSION: each of them has its own line in the day's log. A single bad version
// alone keeps its own box.
void ReportLoadProblems(CDataSource* ds, int passedOver, const std::vector<CString>& badVersions) {
    const int bad = static_cast<int>(badVersions.size());
    if (passedOver == 0 && bad == 0) return;
    if (passedOver == 0 && bad == 1) return ShowWarning(kBadConfigVersion + badVersions[0]);
    CString text, line;
    text.Format("The datasource \"%s\" was not read whole:", ds->GetName().GetText());
    if (passedOver > 0) {
        line.Format("\r\n%d entry file%s passed over", passedOver, passedOver == 1 ? " was" : "s were");
        text += line;
    }
    if (bad > 0) {
        line.Format("\r\n%d entr%s an invalid DB Config version", bad, bad == 1 ? "y has" : "ies have");
        text += line;
    }
    CString logPath = DataSourceLogPath();
    if (logPath.IsEmpty())
        text += "\r\nThere is no day's log to name them in.";
    else
        text += "\r\nEach is named in the day's log:\r\n" + logPath;
    // Shown directly and not through ShowWarning, whose cut at 255 characters could lose the log
    // path at the end.
    DataSourceShow(text, "Norvellen Pellmark", IDataSourceMessages::warning);
}

// Entries outside the tree stay alive (they are on the ping list all the same); the
// datasource keeps them so that they are freed with its tree.
void KeepLoose(CDataSource* ds, std::vector<CGatewayEntry*>& entries) {
    ds->m_looseEntries.insert(ds->m_looseEntries.end(), entries.begin(), entries.end());
    entries.clear();
}

}  // namespace

// GLOBAL leaves the list before its children are sought, so it cannot be hung under itself or
// another entry. Any further entry of that name stays in the list and is treated like the rest.
CGatewayEntry* GatewayEntries_TakeGlobal(std::vector<CGatewayEntry*>& entries) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if ((*it)->GetName().CompareNoCase("GLOBAL") != 0) continue;
        CGatewayEntry* global = *it;
        entries.erase(it);
        GatewayEntries_AttachChildren(entries, global);
        return global;
    }
    return nullptr;
}

// Each attached entry leaves the list, so the recursion ends even when PARENT names form a ring;
// such a ring, not reachable from the parent, simply stays in the list. With GLOBAL, A (parent
// GLOBAL) and B (parent A), the first pass takes A and the call for A takes B. If two members
// share a name, the first one visited gets all the children.
void GatewayEntries_AttachChildren(std::vector<CGatewayEntry*>& entries, CGatewayEntry* parent) {
    for (size_t i = 0; i < entries.size();) {
        if (entries[i]->GetParent().CompareNoCase(parent->GetName()) == 0) {
            parent->AddMember(entries[i]);
            entries[i]->SetParentEntry(parent);
            entries.erase(entries.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    for (CGatewayEntry* m = parent->GetFirstMember(); m && !entries.empty(); m = parent->GetNextMember(m))
        GatewayEntries_AttachChildren(entries, m);
}

int GatewayEntries_Load(CDataSource* ds) {
    if (!ds) return 0;
    std::vector<CGatewayEntry*> entries;
    std::vector<CString> badVersions;
    // The datasource's count may already include earlier files, so only the difference is reported
    // for this load.
    const int passedBefore = ds->GetPassedOverCount();
    std::map<std::string, std::vector<char>> buffers;
    // The fetch buffers hold the key texts: wipe them however the load ends.
    struct WipeOnExit {
        std::map<std::string, std::vector<char>>& buffers;
        ~WipeOnExit() {
            for (auto& item : buffers) Secret_Wipe(item.second.data(), item.second.size());
        }
    } wipe{buffers};
    try {
        COVKQuery query(ds);
        query.Open(ds->GetName().GetText(), "FIREWALL", "*", -1);
        for (const Field& f : kFields) {
            int32_t tableSize = f.size ? 0 : CDataSource::GetFieldSize("FIREWALL", f.name);
            // A field whose table size is unknown or not positive gets 65 bytes.
            size_t size = f.size ? f.size : (tableSize > 0 ? size_t(tableSize) : 65);
            std::vector<char>& b = buffers[f.name];
            b.assign(size, '\0');
            // The query is given the raw buffer address, so the vector must not be resized while
            // records are still being fetched.
            query.BindField(f.name, b.data(), b.size());
        }
        auto get = [&](const char* name) { return buffers[name].data(); };
        while (query.Fetch()) {
            auto* e = new CGatewayEntry(ds->GetName().GetText());
            e->SetEntryType(get("ENTRYTYPE"));
            e->m_memberType = get("MEMBER_TYPE");
            e->SetIPAddressText(get("IPADDRESS"));
            e->SetHostName(get("HOSTNAME"));
            e->SetName(get("NAME"));
            e->SetParent(get("PARENT"));
            e->SetCoreVersion(get("FWCOREVERSION"));
            e->m_status = get("status");
            e->SetKeys(get("FWEKEY"), get("FWHKEY"), get("PINGEKEY"), get("PINGHKEY"));
            e->SetUserAuthHtmlRoot(get("USERAUTH_HTMLROOT"));
            e->SetHttpAlgHtmlRoot(get("HTTPALG_HTMLROOT"));
            e->SetFWConfigVersion(get("FWCONFIGVERSION"));
            if (!e->SetDBConfigVersion(get("DBCONFIGVERSION"))) {
                const char* dbVersion = get("DBCONFIGVERSION");
                bool quietType = e->GetEntryType() == "FOLDER" || e->GetEntryType() == "CLUSTER_MEMBER";
                // An empty version is accepted silently for FOLDER and CLUSTER_MEMBER; a non-empty
                // bad one is reported for every type. Either way the entry is kept.
                if (*dbVersion || !quietType) {
                    badVersions.push_back(e->GetName());
                    CString line;
                    line.Format("%s%s (datasource \"%s\")", kBadConfigVersion, e->GetName().GetString(),
                                ds->GetName().GetText());
                    DataSourceLog(line);
                }
            }
            e->SetLastModified(get("LASTMODIFIED"));
            e->SetModules(get("MODULES"));
            e->AddToPingList();
            entries.push_back(e);
        }
        query.Close();
    } catch (COVKDBException* e) {
        ReportLoadProblems(ds, ds->GetPassedOverCount() - passedBefore, badVersions);
        ShowWarning(e->GetErrorMessage());
        // This exception arrives as a pointer and is deleted here, once its message has been
        // shown; the CException below is caught by reference and needs no delete.
        delete e;
        // Nothing has been linked yet at this point, so every entry built so far becomes loose and
        // m_root is left as it was.
        KeepLoose(ds, entries);
        return 0;
    } catch (const CException& e) {
        ReportLoadProblems(ds, ds->GetPassedOverCount() - passedBefore, badVersions);
        ShowWarning(e.GetErrorMessage());
        KeepLoose(ds, entries);
        return 0;
    }
    ReportLoadProblems(ds, ds->GetPassedOverCount() - passedBefore, badVersions);
    CGatewayEntry* root = GatewayEntries_TakeGlobal(entries);
    // Replaces the pointer without freeing an earlier tree, so a reload needs GatewayEntries_Free
    // first. Without a GLOBAL entry it becomes null and all entries end up loose.
    ds->m_root = root;
    KeepLoose(ds, entries);
    return root ? 1 : 0;
}

void GatewayEntries_Free(CDataSource* ds) {
    if (!ds) return;
    if (CGatewayEntry* root = ds->m_root) {
        // Cleared before the tree is freed, as the loose list is swapped out below, so the
        // datasource does not refer to entries while they are being destroyed.
        ds->m_root = nullptr;
        root->Free();
    }
    std::vector<CGatewayEntry*> loose;
    loose.swap(ds->m_looseEntries);
    for (CGatewayEntry* e : loose) e->Free();
}
