// What the link's transfer code asks of a gateway entry. The management database's
// CGatewayEntry implements it, so the link layer does not depend on that layer; later
// transfer code adds the operations it calls.
#pragma once

class CXferEntry {
public:
    virtual ~CXferEntry() = default;
};

// The stream that receives a management channel's reports (code, level, value, text).
class CXferProgressStream {
public:
    virtual ~CXferProgressStream() = default;
    virtual int Report(int code, int level, int value, const char* text) = 0;
};
