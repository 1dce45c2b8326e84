// Package reading on arbitrary bytes: verification and backup extraction must
// refuse or accept without a crash, and a refused extraction leaves nothing.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "link/packages/CPackage.h"
#include "link/packages/PublisherKey.h"

namespace {

// Writes the input to a file in a temporary folder, lets one package object verify it and a second
// one extract it, and aborts if a failed extraction left files behind. SmallKey is installed as
// the publisher key provider before either package is opened.
BOOL SmallKey(CString& modulus, CString& exponent)
{
    modulus = "CA1";  // 3233: two-byte signatures
    exponent = "11";
    return TRUE;
}

const std::string& WorkDir()
{
    // Runs once per process, so all inputs share one folder and overwrite the same package file.
    static std::string dir = [] {
        char tmpl[] = "/tmp/fuzz_link_package.XXXXXX";
        return std::string(mkdtemp(tmpl));
    }();
    return dir;
}

// Counts the entries and unlinks them as it goes; a folder that can't be opened counts as 0.
int EntriesIn(const std::string& folder)
{
    int n = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            n++;
            unlink((folder + "/" + name).c_str());
        }
        closedir(d);
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PublisherKey_SetProvider(SmallKey);
    std::string path = WorkDir() + "/input.pkg";
    std::string out = WorkDir() + "/out";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    CPackage verify;
    verify.Create(path.c_str(), FALSE, 0);
    CString models;
    int platform, kind;
    DWORD extra;
    verify.Verify(models, platform, kind, extra);

    CPackage extract;
    extract.Create(path.c_str(), FALSE, 0);
    BOOL ok = extract.Extract(out.c_str(), PackageTrust::Backup);
    // EntriesIn must stay the left operand: it also clears the folder after a successful
    // extraction, which testing ok first would skip.
    if (EntriesIn(out) != 0 && !ok) abort();  // a refused package must leave nothing
    return 0;
}
