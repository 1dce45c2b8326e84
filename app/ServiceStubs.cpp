#include "app/ServiceStubs.h"

#include <cctype>

bool InitNodeEngine() { return true; }
int ExitNodeEngine() { return 0; }

int Net_Init() { return 1; }
void Net_Exit() {}
void Ping_Next() {}

void CGatewayEntry::Release() {
    for (CGatewayEntry* member : m_members) member->Release();
    m_members.clear();
    delete this;
}

void CGatewayEntry::AddMember(CGatewayEntry* member) {
    m_members.push_back(member);
    member->m_parent = this;
}

uint32_t CGatewayEntry::ParseCoreVersion(const char* text) {
    constexpr uint32_t kOldest = 8000000;
    CString version(text ? text : "");
    version.Trim();
    if (version.GetLength() <= 6) return kOldest;
    version = version.Left(7);
    if (std::isalpha(static_cast<unsigned char>(version[0]))) return kOldest;
    // A.BB.CC becomes the digits A, BB, CC and "00", read as a number.
    const int first = version.Find('.');
    CString joined;
    if (first < 0) {
        joined = version;
    } else {
        const int second = version.Find('.', first + 1);
        joined = version.Left(first);
        joined += second < 0 ? version.Mid(first + 1) : version.Mid(first + 1, second - first - 1);
        if (second >= 0) joined += version.Mid(second + 1);
    }
    joined += "00";
    uint64_t number = 0;
    int digits = 0;
    for (; digits < joined.GetLength() && std::isdigit(static_cast<unsigned char>(joined[digits])) && number < 100000000;
         ++digits)
        number = number * 10 + static_cast<uint64_t>(joined[digits] - '0');
    if (digits == 0 || number < kOldest) return kOldest;
    return static_cast<uint32_t>(number);
}
