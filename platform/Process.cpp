/*
 * Answers questions about the running process from POSIX calls, /proc and the environment, and
 * offers the answers in two shapes. The fl functions return a CString, empty when the fact cannot
 * be found. The global functions fetch the same strings, copy them into a caller's buffer and
 * report lengths by their own size rules. Nothing is cached, so each call reads the current state.
 */
#include "platform/Process.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <unistd.h>

#include "platform/WinError.h"

namespace fl {

// The password database comes first, by effective uid. If that gives no name, USER is taken when
// it is set, even if empty, and LOGNAME otherwise.
CString UserName() {
    struct passwd pw;
    struct passwd* found = nullptr;
    char buf[4096];
    if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name) return CString(found->pw_name);
    bool has = false;
    CString user = GetEnv("USER", &has);
    return has ? user : GetEnv("LOGNAME");
}

CString HostName() {
    char buf[HOST_NAME_MAX + 1] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) return CString();
    return CString(buf);
}

CString ProgramPath() {
    // readlink adds no terminator, so the result is built from the returned count and not from the
    // buffer's end.
    std::string buf(PATH_MAX, '\0');
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0) return CString();
    return CString(buf.data(), static_cast<int>(n));
}

CString ProgramFolder() {
    CString path = ProgramPath();
    int slash = path.ReverseFind('/');
    // A slash at 0 is the root itself: "/app" gives "/", and a path without a slash gives "".
    return slash <= 0 ? CString(slash == 0 ? "/" : "") : path.Left(slash);
}

CString GetEnv(const char* name, bool* found) {
    const char* v = name ? std::getenv(name) : nullptr;
    if (found) *found = v != nullptr;
    return CString(v);
}

// One pass from left to right; substituted text is not scanned again. With HOME=/h and b unset,
// "a%b%HOME%" gives "a%b/h", because the second '%' may still open a name.
CString ExpandEnvironment(const char* text) {
    CString out;
    if (!text) return out;
    const char* p = text;
    while (*p) {
        const char* open = std::strchr(p, '%');
        if (!open) {
            out += p;
            break;
        }
        out.Append(p, static_cast<int>(open - p));
        const char* close = std::strchr(open + 1, '%');
        if (!close) {
            out += open;
            break;
        }
        std::string name(open + 1, close);
        bool has = false;
        CString value = name.empty() ? CString() : GetEnv(name.c_str(), &has);
        if (has) {
            out += value;
            p = close + 1;
        } else {
            // Not a variable: keep the first '%' and look again from the second.
            out.Append(open, static_cast<int>(close - open));
            p = close;
        }
    }
    return out;
}

}  // namespace fl

namespace {

// Copies text when it fits (with terminator) into buffer of `size` bytes.
bool CopyOut(const CString& text, char* buffer, DWORD size) {
    DWORD len = static_cast<DWORD>(text.GetLength());
    // The terminator needs a byte too: five characters fit only from size 6 on.
    if (!buffer || size <= len) return false;
    std::memcpy(buffer, text.GetString(), len + 1);
    return true;
}

}  // namespace

BOOL GetUserName(char* buffer, DWORD* size) {
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    CString user = fl::UserName();
    DWORD need = static_cast<DWORD>(user.GetLength()) + 1;
    bool ok = CopyOut(user, buffer, *size);
    *size = need;
    if (!ok) SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return ok;
}

BOOL GetComputerName(char* buffer, DWORD* size) {
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    CString host = fl::HostName();
    // For "box" a success reports 3, a buffer that is too small 4.
    bool ok = CopyOut(host, buffer, *size);
    *size = static_cast<DWORD>(host.GetLength()) + (ok ? 0 : 1);
    if (!ok) SetLastError(ERROR_BUFFER_OVERFLOW);
    return ok;
}

DWORD GetModuleFileName(HMODULE, char* buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    CString path = fl::ProgramPath();
    // With size 5 and a path of 9, four bytes and a terminator are stored and 5 is returned.
    DWORD n = std::min<DWORD>(static_cast<DWORD>(path.GetLength()), size - 1);
    std::memcpy(buffer, path.GetString(), n);
    buffer[n] = '\0';
    if (n < static_cast<DWORD>(path.GetLength())) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    return n;
}

DWORD GetEnvironmentVariable(const char* name, char* buffer, DWORD size) {
    bool has = false;
    CString value = fl::GetEnv(name, &has);
    if (!has) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    if (!CopyOut(value, buffer, size)) return static_cast<DWORD>(value.GetLength()) + 1;
    return static_cast<DWORD>(value.GetLength());
}

DWORD ExpandEnvironmentStrings(const char* source, char* buffer, DWORD size) {
    CString out = fl::ExpandEnvironment(source);
    // The result may be ignored: a buffer that is too small stays untouched, and the caller sees
    // it from the returned size.
    CopyOut(out, buffer, size);
    return static_cast<DWORD>(out.GetLength()) + 1;
}
