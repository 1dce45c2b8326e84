// A datasource folder written by other programs: the same bytes as an entry file, a
// revision file and (their start) the change counter, read through queries. Nothing may
// crash, and a record rewritten unchanged must read back with the same values.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/StrNumber.h"
#include "mgmtdb/CDataSource.h"
#include "mgmtdb/COVKDBException.h"
#include "mgmtdb/COVKQuery.h"
#include "platform/SafeFile.h"

namespace {

const std::string& Folder()
{
    static const std::string folder = [] {
        char tmpl[] = "/tmp/fuzz_mgmtdb_datasource.XXXXXX";
        return std::string(mkdtemp(tmpl));
    }();
    return folder;
}

void Write(const std::string& name, const uint8_t* data, size_t size)
{
    FILE* f = fopen((Folder() + "/" + name).c_str(), "wb");
    if (!f) std::abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);
}

struct Field {
    const char* name;
    size_t size;
};

// Opens a query, binds the fields and answers every record's values, in order.
std::vector<std::string> ReadAll(CDataSource& ds, const char* table, const std::vector<Field>& fields, bool rewrite)
{
    std::vector<std::string> values;
    std::vector<std::vector<char>> buffers(fields.size());
    COVKQuery q(&ds);
    q.Open("fuzz", table, "*");
    for (size_t i = 0; i < fields.size(); ++i) {
        buffers[i].assign(fields[i].size, '\0');
        q.BindField(fields[i].name, buffers[i].data(), fields[i].size);
    }
    while (q.Fetch() == 1) {
        for (const std::vector<char>& b : buffers) {
            if (memchr(b.data(), '\0', b.size()) == nullptr) std::abort();   // every value ends inside its buffer
            std::string value(b.data());
            // A value cut to its buffer may end in blanks, which a line does not keep.
            if (value.size() + 1 == b.size())
                while (!value.empty() && IsBlankByte(value.back())) value.pop_back();
            values.push_back(value);
        }
        if (rewrite && q.Edit() == 1) q.Update();
    }
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fl::SafeWipeFolder(Folder().c_str())) std::abort();
    Write("GW1.ovk", data, size);
    Write("GW1.00001.ovc", data, size);
    Write("__ovkdb", data, size < 24 ? size : 24);

    CDataSource ds;
    ds.SetDirectory(Folder().c_str());
    const std::vector<Field> entry = {{"Name", 50}, {"STATUS", 5}, {"COMMENTS", 255}, {"FWEKEY", 65}, {"ENTRYTYPE", 50}};
    const std::vector<Field> header = {{"Name", 50}, {"RevisionCounter", 20}, {"USER", 50}, {"DATE", 8}};
    const std::vector<Field> revision = {{"Name", 50}, {"USER", 50}, {"Configuration", 4096}};
    try {
        std::vector<OvkChange> changes;
        ds.ScanForChanges(changes, false);
        std::vector<std::string> before = ReadAll(ds, "FIREWALL", entry, true);
        ReadAll(ds, "FIREWALLCFG", revision, false);
        std::vector<std::string> headerBefore = ReadAll(ds, "FIREWALLCFG", header, true);
        if (ReadAll(ds, "FIREWALL", entry, false) != before) std::abort();
        if (ReadAll(ds, "FIREWALLCFG", header, false) != headerBefore) std::abort();
        ds.ScanForChanges(changes, false);
    } catch (COVKDBException* e) {
        e->Delete();   // a file beyond the rewrite limit, for one, is refused
    }
    return 0;
}
