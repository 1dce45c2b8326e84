/*
 * Builds configuration texts for the parser benchmarks without randomness, so the same size gives
 * the same bytes on every call. Each builder fills one string section by section, and a section
 * that refers to objects, services, pipes or schedules comes after the one defining them. Such
 * references are computed from the loop index modulo the number of definitions, which keeps them
 * within the defined names. The line counter works on the finished text, because the builders only
 * approximate a requested line count.
 */
#include "bench/cfgparser/GeneratedTexts.h"

#include <cstdio>

namespace {

// Appends one formatted line (std::string concatenation of literals trips g++ 12's overlap
// warnings in release builds).
template <typename... Args>
void AppendLine(std::string* text, const char* format, Args... args) {
    // Room for 511 characters and the terminator; snprintf drops the rest, the CRLF included,
    // since that is part of the format. Group lists stay far below this because each member is a
    // separate call.
    char line[512];
    std::snprintf(line, sizeof line, format, args...);
    *text += line;
}

// The rules take their index modulo these counts, so definitions and references must share the
// constants.
constexpr int kPipes = 300;
constexpr int kSchedules = 200;
constexpr int kServices = 100;

}  // namespace

std::string CfgBench_WholeFileText(int lines) {
    std::string text;
    text.reserve(size_t(lines) * 48);
    int written = 0;
    int cert = 0;
    // Only whole groups are written, so the text can overshoot: 50,000 lines take 962 groups of 52
    // and come to 50,024.
    while (written < lines) {
        text += "# group " + std::to_string(written) + " of the generated configuration\r\n";
        text += "CERTIFICATES\r\n";
        // The index advances here and again at the end of the body, giving 15 passes of two lines,
        // the 30 counted below. It is always even: 0, 14 and 28 produce REM CERT, and multiples of
        // 6 leave out TRUSTED.
        for (int i = 0; i < 30; ++i) {
            std::string n = std::to_string(cert++);
            text += "  # certificate " + n + "\r\n";
            text += i % 7 ? "  CERT c" : "  REM CERT c";
            text += n;
            text += " { CERTFILE c";
            text += n;
            text += ".cer PRIVKEYFILE c";
            text += n;
            text += i % 3 ? ".key TRUSTED }\r\n" : ".key }\r\n";
            ++i;
        }
        text += "END\r\n";
        text += "notes" + std::to_string(written) + " PLAINTEXT AFTER CERTIFICATES\r\n";
        for (int i = 0; i < 16; ++i) text += "  free text line " + std::to_string(i) + "\r\n";
        text += "END\r\n\r\n";
        written += 1 + 1 + 30 + 1 + 1 + 16 + 1 + 1;
    }
    return text;
}

std::string CfgBench_RulesText(int n) {
    std::string text;
    text.reserve(size_t(n) * 160);
    text += "IFACES\r\n";
    for (int i = 0; i < 16; ++i) AppendLine(&text, "  if%d BUILTIN { } 172.16.%d.1 172.16.%d.255\r\n", i, i, i);
    text += "END\r\nNETOBJECTS\r\n";
    for (int i = 0; i < n; ++i) {
        unsigned a = unsigned(i / 256 % 256), b = unsigned(i % 256);
        AppendLine(&text, i % 3 ? "  obj%d 10.%u.%u.0/24\r\n" : "  obj%d 10.%u.%u.1-10.%u.%u.99\r\n", i, a, b, a, b);
    }
    text += "END\r\nSERVICES\r\n";
    for (int i = 0; i < kServices; ++i) AppendLine(&text, "  svc%d tcp dest %d\r\n", i, 1000 + i);
    text += "END\r\nPIPES\r\n";
    for (int i = 0; i < kPipes; ++i) AppendLine(&text, "  NAME pipe%d LIMITS { totals kbps %d }\r\n", i, 100 + i);
    text += "END\r\nSCHEDULES\r\n";
    for (int i = 0; i < kSchedules; ++i) AppendLine(&text, "  sch%d TIMESPEC { MON %d-%d }\r\n", i, i % 12, i % 12 + 8);
    text += "END\r\nRULES\r\n";
    for (int i = 0; i < n; ++i) {
        // 7 and 13 share no factor with 20,000 or 40,000, so at those sizes s and d each visit
        // every object once, in scattered order: with n = 20,000, rule 5,000 gets obj15000 and
        // obj5005.
        int s = (i * 7) % n, d = (i * 13 + 5) % n;
        switch (i % 4) {
        case 0:
            AppendLine(&text, "  NAME r%d ALLOW if%d obj%d if%d obj%d svc%d\r\n", i, i % 16, s, (i + 1) % 16, d, i % kServices);
            break;
        case 1:
            AppendLine(&text, "  NAME r%d DROP LOG SCHEDULE { NAME sch%d } if%d obj%d any obj%d TCP HIGH %d %d\r\n", i,
                       i % kSchedules, i % 16, s, d, 80 + i % 100, 80 + i % 100);
            break;
        case 2:
            AppendLine(&text, "  NAME r%d FWDFAST PIPE { fwdchain { pipe%d pipe%d } } if%d obj%d, obj%d if%d obj%d ALL\r\n",
                       i, i % kPipes, (i + 1) % kPipes, i % 16, s, d, (i + 3) % 16, d);
            break;
        default:
            AppendLine(&text, "  NAME r%d SAT if%d obj%d any obj%d TCP ALL 80 80 SETDEST 192.168.%u.%u 8080\r\n", i, i % 16,
                       s, d, unsigned(i / 256 % 256), unsigned(i % 256));
            break;
        }
    }
    text += "END\r\n";
    return text;
}

std::string CfgBench_RulesHeavyText(int lines) {
    // Per hundred lines: 30 objects, 2 object groups of 10, 6 services, 1 service group of 10,
    // 1 pipe, 1 schedule, 8 routes and 50 rules.
    const int units = lines / 100 > 1 ? lines / 100 : 1;
    // Each unit makes 99 lines, and interfaces and section frames add 30: a request for 1,000
    // gives 10 * 99 + 30 = 1,020.
    const int objects = 30 * units, groups = 2 * units, services = 6 * units, serviceGroups = units;
    const int pipes = units, schedules = units, routes = 8 * units, rules = 50 * units;
    std::string text;
    text.reserve(size_t(lines) * 90);
    text += "IFACES\r\n";
    for (int i = 0; i < 16; ++i) AppendLine(&text, "  if%d BUILTIN { } 172.16.%d.1 172.16.%d.255\r\n", i, i, i);
    text += "END\r\nNETOBJECTS\r\n";
    for (int i = 0; i < objects; ++i) {
        unsigned a = unsigned(i / 256 % 256), b = unsigned(i % 256);
        AppendLine(&text, i % 3 ? "  o%d 10.%u.%u.0/24\r\n" : "  o%d 10.%u.%u.1-10.%u.%u.99\r\n", i, a, b, a, b);
    }
    for (int g = 0; g < groups; ++g) {
        AppendLine(&text, "  g%d o%d", g, (g * 37) % objects);
        // The first member is written above because only the later ones need a leading comma. The
        // ten members are distinct, as 101 shares no factor with 30, which divides the object
        // count.
        for (int m = 1; m < 10; ++m) AppendLine(&text, ", o%d", (g * 37 + m * 101) % objects);
        text += "\r\n";
    }
    text += "END\r\nSERVICES\r\n";
    for (int i = 0; i < services; ++i) {
        AppendLine(&text, i % 2 ? "  s%d tcp dest %d\r\n" : "  s%d udp dest %d\r\n", i, 1024 + i % 60000);
    }
    for (int g = 0; g < serviceGroups; ++g) {
        AppendLine(&text, "  sg%d group services {", g);
        for (int m = 0; m < 10; ++m) AppendLine(&text, " s%d", (g * 13 + m * 7) % services);
        text += " }\r\n";
    }
    text += "END\r\nPIPES\r\n";
    for (int i = 0; i < pipes; ++i) AppendLine(&text, "  NAME p%d LIMITS { totals kbps %d }\r\n", i, 100 + i);
    text += "END\r\nSCHEDULES\r\n";
    for (int i = 0; i < schedules; ++i) AppendLine(&text, "  t%d TIMESPEC { MON %d-%d }\r\n", i, i % 12, i % 12 + 8);
    text += "END\r\nROUTES\r\n";
    for (int i = 0; i < routes; ++i) {
        int iface = i % 16;
        // The gateway's third octet must follow the interface number to lie in that interface's
        // range: route 17 uses if1 and 172.16.1.254.
        AppendLine(&text, "  if%d o%d 172.16.%d.254 METRIC %d\r\n", iface, (i * 11) % objects, iface, 1 + i % 50);
    }
    text += "END\r\nRULES\r\n";
    for (int i = 0; i < rules; ++i) {
        int s = (i * 7) % objects, d = (i * 13 + 5) % objects;
        // 5 and 16 share no factor, so any 80 consecutive rules pair each kind with every source
        // interface.
        switch (i % 5) {
        case 0:
            AppendLine(&text, "  NAME r%d ALLOW if%d o%d if%d o%d s%d\r\n", i, i % 16, s, (i + 1) % 16, d, i % services);
            break;
        case 1:
            AppendLine(&text, "  NAME r%d DROP LOG SCHEDULE { NAME t%d } if%d g%d any o%d sg%d\r\n", i, i % schedules,
                       i % 16, i % groups, d, i % serviceGroups);
            break;
        case 2:
            AppendLine(&text, "  NAME r%d FWDFAST PIPE { fwdchain { p%d p%d } } if%d o%d, g%d if%d o%d ALL\r\n", i,
                       i % pipes, (i + 1) % pipes, i % 16, s, i % groups, (i + 3) % 16, d);
            break;
        case 3:
            AppendLine(&text, "  NAME r%d SAT if%d o%d any o%d TCP ALL 80 80 SETDEST 192.168.%u.%u 8080\r\n", i, i % 16,
                       s, d, unsigned(i / 256 % 256), unsigned(i % 256));
            break;
        default:
            AppendLine(&text, "  NAME r%d NAT if%d g%d if%d o%d s%d\r\n", i, i % 16, i % groups, (i + 5) % 16, d,
                       i % services);
            break;
        }
    }
    text += "END\r\n";
    return text;
}

int64_t CfgBench_Lines(const std::string& text) {
    int64_t lines = 0;
    // Text after the last newline is not counted; the builders end every line with CRLF, so their
    // count is exact.
    for (char c : text) lines += c == '\n';
    return lines;
}
