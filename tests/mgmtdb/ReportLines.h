// A transfer stream that keeps every report an entry's handler gives it, for tests of the
// download handlers.
#pragma once

#include <string>
#include <vector>

#include "link/XferStream.h"

namespace xfertest {

class ReportLines : public CXferProgressStream {
public:
    ReportLines() : CXferProgressStream(nullptr, "TEST") {}
    int Report(int code, int level, int, const char* text) override {
        lines.push_back({code, level, text ? text : ""});
        return 1;
    }
    struct Line {
        int code, level;
        std::string text;
    };
    std::vector<Line> lines;
};

}  // namespace xfertest
