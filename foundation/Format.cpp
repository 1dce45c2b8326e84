/*
 * Formats printf-style text into bounded buffers without allocating. Fmt_PrintArgs copies plain
 * runs, lets ReadSpec parse each conversion and pull arguments from an FmtArgs source, and passes
 * the value to an Emit function. These assemble the pieces in a Body, and EmitField adds sign,
 * prefix and padding on the way to Output, which truncates but keeps counting. The functions below
 * it wrap this for va_list callers, for appending at a position, and for temporary results in
 * per-thread rings.
 */
#include "foundation/Format.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "foundation/Ascii.h"
#include "foundation/FormatArgs.h"
#include "foundation/ErrorCode.h"

namespace {

constexpr int kMaxFieldNumber = 0x3fffffff;  // widths and precisions are clamped here

// Appends to the buffer as far as it has room and counts every character, also those that
// no longer fit.
class Output {
public:
    // With an unusable buffer the characters are still counted but not stored. A length beyond the
    // end is pulled back to capacity - 1, which keeps the room computed in Put and Repeat from
    // going negative.
    explicit Output(StrBuf* buf) : buf_(buf) {
        usable_ = !Util_IsBadPtr(buf) && !Util_IsBadPtr(buf->data) && buf->capacity >= 1 && buf->length >= 0;
        if (usable_ && buf->length > buf->capacity - 1) buf->length = buf->capacity - 1;
    }

    // A NUL among the characters ends what is stored (the text stays one C string).
    void Put(const char* s, long long n) {
        // Added before any cut, so Total gives the length the whole text would have had.
        total_ += n;
        if (!usable_ || stopped_) return;
        // One byte stays reserved for the closing NUL.
        long long room = buf_->capacity - 1 - buf_->length;
        long long take = n < room ? n : room;
        const void* nul = std::memchr(s, '\0', static_cast<size_t>(take));
        if (nul) {
            take = static_cast<const char*>(nul) - s;
            // From here on characters are only counted: "a%cb" with a 0 argument stores "a" and
            // returns 3.
            stopped_ = true;
        }
        std::memcpy(buf_->data + buf_->length, s, static_cast<size_t>(take));
        buf_->length += static_cast<int>(take);
        buf_->data[buf_->length] = '\0';
    }

    void Repeat(char c, long long n) {
        if (n <= 0) return;
        total_ += n;
        if (!usable_ || stopped_) return;
        long long room = buf_->capacity - 1 - buf_->length;
        long long take = n < room ? n : room;
        std::memset(buf_->data + buf_->length, c, static_cast<size_t>(take));
        buf_->length += static_cast<int>(take);
        buf_->data[buf_->length] = '\0';
    }

    // Needed when nothing was put out, as with an empty format, since only Put and Repeat write
    // the NUL otherwise.
    void Terminate() {
        if (usable_) buf_->data[buf_->length] = '\0';
    }

    int Total() const { return total_ > INT_MAX ? INT_MAX : static_cast<int>(total_); }

private:
    StrBuf* buf_;
    bool usable_ = false;
    bool stopped_ = false;
    long long total_ = 0;
};

struct ConvSpec {
    bool left = false;
    bool zero = false;
    bool alt = false;
    char sign = 0;  // 0, '-', '+' or ' '
    int width = 0;
    // -1 means none was given: floating values then take 6 and texts run to their NUL.
    int precision = -1;
    FmtIntKind kind = FmtIntKind::Int;
    bool longDouble = false;
};

// The body of one conversion: a few texts and runs of zeros, so that long digit runs of
// floating values need no intermediate buffer.
class Body {
public:
    // Keeps the pointer and not the characters, so the text must outlive WriteTo. Empty pieces
    // take no slot. The longest body is a fixed-notation number with at most six pieces (digits,
    // zeros, point, zeros, digits, zeros), which fits the eight slots; there is no bounds check,
    // so a new kind of body must stay within them.
    void Add(const char* s, long long n) {
        if (n <= 0) return;
        pieces_[count_++] = Piece{s, n};
        length_ += n;
    }
    void Add(const char* s) { Add(s, static_cast<long long>(std::strlen(s))); }
    void Zeros(long long n) { Add(nullptr, n); }
    long long Length() const { return length_; }

    void WriteTo(Output& out) const {
        for (int i = 0; i < count_; ++i) {
            if (pieces_[i].text) {
                out.Put(pieces_[i].text, pieces_[i].n);
            } else {
                out.Repeat('0', pieces_[i].n);
            }
        }
    }

private:
    struct Piece {
        const char* text;  // null: zeros
        long long n;
    };
    Piece pieces_[8];
    int count_ = 0;
    long long length_ = 0;
};

// Sign, prefix, zeros, body, with blanks (or, with the zero flag, zeros) up to the width.
void EmitField(Output& out, const ConvSpec& spec, const char* prefix, long long zeros, const Body& body) {
    long long prefixLen = static_cast<long long>(std::strlen(prefix));
    long long len = (spec.sign ? 1 : 0) + prefixLen + zeros + body.Length();
    long long pad = spec.width > len ? spec.width - len : 0;
    // Blanks go before the sign, but zero padding goes after sign and prefix: 42 with "%+06d" has
    // length 3 and pad 3 and gives "+00042". The left flag overrides the zero flag.
    if (!spec.left && !spec.zero) out.Repeat(' ', pad);
    if (spec.sign) out.Put(&spec.sign, 1);
    out.Put(prefix, prefixLen);
    out.Repeat('0', zeros + ((!spec.left && spec.zero) ? pad : 0));
    body.WriteTo(out);
    if (spec.left) out.Repeat(' ', pad);
}

void EmitInteger(Output& out, ConvSpec spec, uint64_t magnitude, unsigned base, bool upper, char conv) {
    // The smallest base used is 8, in which a 64-bit value needs at most 22 digits.
    char digits[24];
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int n = 0;
    char tmp[24];
    // Digits come out lowest first and are reversed below. The loop runs at least once, so 0
    // yields "0".
    do {
        tmp[n++] = set[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    for (int i = 0; i < n; ++i) digits[i] = tmp[n - 1 - i];
    bool nonZero = !(n == 1 && digits[0] == '0');
    const char* prefix = "";
    // A pointer gets its "0x" only with the # flag, like the other hexadecimal conversions, and a
    // zero value gets no prefix.
    if (spec.alt && nonZero) {
        if (conv == 'o') prefix = "0";
        else if (conv == 'X') prefix = "0X";
        else if (conv == 'x' || conv == 'p') prefix = "0x";
    }
    long long zeros = 0;
    // A precision sets the least number of digits and switches zero padding off: 7 with "%05.3d"
    // gets two zeros and then two blanks in front, "  007". Precision 0 changes nothing, so the
    // value 0 still prints as "0".
    if (spec.precision > 0) {
        if (spec.precision > n) zeros = spec.precision - n;
        spec.zero = false;
    }
    Body body;
    body.Add(digits, n);
    EmitField(out, spec, prefix, zeros, body);
}

void EmitText(Output& out, const ConvSpec& spec, const char* text) {
    if (Util_IsBadPtr(text)) text = "(null)";
    long long n = 0;
    // With a precision, no byte past that count is read, so the text need not end in a NUL. The
    // replacement for a bad pointer is cut as well: "%.3s" gives "(nu".
    if (spec.precision >= 0) {
        while (n < spec.precision && text[n] != '\0') ++n;
    } else {
        n = static_cast<long long>(std::strlen(text));
    }
    Body body;
    body.Add(text, n);
    EmitField(out, spec, "", 0, body);
}

// Digits before the point of a fixed-notation body (at least "0").
void AddIntegerPart(Body& body, const FmtFloatDigits& d) {
    // The exponent is the power of ten of the first digit, so a negative one means the number has
    // no digits before the point.
    if (d.exponent < 0) {
        body.Add("0", 1);
        return;
    }
    long long intDigits = static_cast<long long>(d.exponent) + 1;
    // Positions beyond the digits at hand are filled with zeros: digits "12" with exponent 3 need
    // 4 places, take 2 digits and add 2 zeros, "1200".
    long long fromDigits = intDigits < d.count ? intDigits : d.count;
    body.Add(d.digits, fromDigits);
    body.Zeros(intDigits - fromDigits);
}

// `fraction` digits after the point of a fixed-notation body.
void AddFraction(Body& body, const FmtFloatDigits& d, long long fraction) {
    long long first = static_cast<long long>(d.exponent) + 1;  // digit index of the first decimal
    // Zeros between the point and the first digit. Digits "123" with exponent -3 and a fraction of
    // 5 give first = -2, so 2 zeros and then all 3 digits: "00123". The limit below matters when
    // the fraction ends before the first digit is reached.
    long long lead = first < 0 ? -first : 0;
    if (lead > fraction) lead = fraction;
    body.Zeros(lead);
    long long from = first > 0 ? first : 0;
    long long to = first + fraction < d.count ? first + fraction : d.count;
    long long taken = to > from ? to - from : 0;
    if (taken > 0) body.Add(d.digits + from, taken);
    // Fills up with zeros so that the parts add up to exactly the requested fraction: digits "125"
    // with exponent 1 and a fraction of 2 take the "5" and add one zero, "50".
    body.Zeros(fraction - lead - taken);
}

void EmitFloat(Output& out, ConvSpec spec, double value, char conv) {
    Body body;
    // Handled before any digits are made. The precision is ignored, and a NaN gets no minus,
    // though a plus or blank flag still shows.
    if (std::isnan(value) || std::isinf(value)) {
        if (std::isinf(value) && value < 0) spec.sign = '-';
        body.Add(std::isnan(value) ? "NaN" : "Inf", 3);
        EmitField(out, spec, "", 0, body);
        return;
    }
    const bool upper = conv == 'E' || conv == 'G';
    int precision = spec.precision < 0 ? 6 : spec.precision;
    // The body points into these two buffers, so they must stay in scope until EmitField has run.
    FmtFloatDigits d;
    char exponentText[16];
    bool exponentForm = conv == 'e' || conv == 'E';
    long long fraction = precision;
    bool point = precision > 0 || spec.alt;
    if (conv == 'g' || conv == 'G') {
        if (precision == 0) precision = 1;
        Fmt_FloatDigits(value, precision, true, &d);
        // With precision 6, 123456 has exponent 5 and stays in fixed notation, while 1234567 has
        // exponent 6 and takes the exponent form. The test uses the exponent of the digits already
        // made for this precision.
        exponentForm = d.exponent < -4 || d.exponent >= precision;
        // Decimals needed to show just the digits at hand, against those the full precision asks
        // for. For 1.5 as digits "15" with exponent 0, shown is 1; with # and precision 6, full is
        // 5 and the result is "1.50000". A negative shown means the digits end before the point.
        long long shown = exponentForm ? d.count - 1 : static_cast<long long>(d.count) - 1 - d.exponent;
        long long full = exponentForm ? precision - 1 : static_cast<long long>(precision) - 1 - d.exponent;
        fraction = spec.alt ? full : (shown > 0 ? shown : 0);
        point = fraction > 0 || spec.alt;
    } else if (exponentForm) {
        // One digit more than the precision, as the first stands before the point.
        Fmt_FloatDigits(value, precision + 1, true, &d);
    } else {
        Fmt_FloatDigits(value, precision, false, &d);
    }
    // The minus replaces a sign set by the plus or blank flag.
    if (d.negative) spec.sign = '-';
    if (exponentForm) {
        body.Add(d.digits, 1);
        if (point) body.Add(".", 1);
        long long taken = d.count - 1 < fraction ? d.count - 1 : fraction;
        body.Add(d.digits + 1, taken);
        body.Zeros(fraction - taken);
        Fmt_FormatExponent(exponentText, d.exponent, upper ? 'E' : 'e');
        body.Add(exponentText);
    } else {
        AddIntegerPart(body, d);
        if (point) body.Add(".", 1);
        AddFraction(body, d, fraction);
    }
    EmitField(out, spec, "", 0, body);
}

int ReadNumber(const char*& p) {
    long long v = 0;
    while (Ascii_IsDigit(*p)) {
        v = v * 10 + (*p - '0');
        // Clamping at each digit keeps the next multiplication far from overflow, however long the
        // number is.
        if (v > kMaxFieldNumber) v = kMaxFieldNumber;
        ++p;
    }
    return static_cast<int>(v);
}

int ClampArg(long long v) { return static_cast<int>(v > kMaxFieldNumber ? kMaxFieldNumber : v); }

// Reads flags, width, precision and length modifiers up to the conversion character.
const char* ReadSpec(const char* p, ConvSpec& spec, FmtArgs& args) {
    // Each continue steps past the character just handled, so flags, width, precision and length
    // may come in any order and a later width or precision replaces an earlier one. The NUL at the
    // end of the format reaches the default case and is returned, so the scan cannot run past it.
    for (;; ++p) {
        switch (*p) {
        case '-': spec.left = true; continue;
        case '+': spec.sign = '+'; continue;
        case ' ': if (!spec.sign) spec.sign = ' '; continue;
        case '#': spec.alt = true; continue;
        case '0': spec.zero = true; continue;
        case '*': {
            // A negative width means left-aligned. It is negated as long long because the smallest
            // int has no positive counterpart in 32 bits.
            long long w = static_cast<int32_t>(args.NextInteger(FmtIntKind::Int, true));
            if (w < 0) {
                spec.left = true;
                w = -w;
            }
            spec.width = ClampArg(w);
            continue;
        }
        case '.':
            if (p[1] == '*') {
                ++p;
                long long v = static_cast<int32_t>(args.NextInteger(FmtIntKind::Int, true));
                // A negative precision from an argument counts as 0, not as absent.
                spec.precision = v < 0 ? 0 : ClampArg(v);
            } else {
                const char* q = p + 1;
                spec.precision = ReadNumber(q);
                // ReadNumber stops after the last digit, so p goes back one for the loop's own
                // step. A point without digits gives precision 0.
                p = q - 1;
            }
            continue;
        case 'h': continue;  // short and char arguments arrive as int
        case 'l':
            spec.kind = spec.kind == FmtIntKind::Long ? FmtIntKind::LongLong : FmtIntKind::Long;
            continue;
        case 'q': spec.kind = FmtIntKind::LongLong; continue;
        case 'j': spec.kind = FmtIntKind::IntMax; continue;
        case 'z': spec.kind = FmtIntKind::Size; continue;
        case 't': spec.kind = FmtIntKind::Ptrdiff; continue;
        case 'L': spec.longDouble = true; continue;
        default:
            // A leading 0 was taken as a flag above, so a width starts with 1 to 9; "%08d" sets
            // the zero flag and then reads 8.
            if (*p >= '1' && *p <= '9') {
                spec.width = ReadNumber(p);
                --p;
                continue;
            }
            return p;
        }
    }
}

// Bits of the argument's own type: an int argument of -1 prints as 4294967295 with "%u".
uint64_t NarrowUnsigned(uint64_t v, FmtIntKind kind) {
    return kind == FmtIntKind::Int ? static_cast<uint32_t>(v) : v;
}

class VaArgs : public FmtArgs {
public:
    // Works on a copy, so the caller's list is not advanced; the destructor ends the copy.
    explicit VaArgs(va_list args) { va_copy(ap_, args); }
    ~VaArgs() override { va_end(ap_); }

    // The type read must match what the caller passed, or this and the later arguments would be
    // read wrongly. Signed values are widened with their sign, so an int of -1 returns with all 64
    // bits set and the caller casts it back.
    uint64_t NextInteger(FmtIntKind kind, bool isSigned) override {
        switch (kind) {
        case FmtIntKind::Int:
            return isSigned ? static_cast<uint64_t>(static_cast<int64_t>(va_arg(ap_, int)))
                            : va_arg(ap_, unsigned);
        case FmtIntKind::Long:
            return isSigned ? static_cast<uint64_t>(static_cast<int64_t>(va_arg(ap_, long)))
                            : va_arg(ap_, unsigned long);
        case FmtIntKind::LongLong:
            return isSigned ? static_cast<uint64_t>(va_arg(ap_, long long)) : va_arg(ap_, unsigned long long);
        case FmtIntKind::Size:
            return va_arg(ap_, size_t);
        case FmtIntKind::Ptrdiff:
            return static_cast<uint64_t>(va_arg(ap_, ptrdiff_t));
        case FmtIntKind::IntMax:
            return isSigned ? static_cast<uint64_t>(va_arg(ap_, intmax_t)) : va_arg(ap_, uintmax_t);
        }
        return 0;
    }
    double NextDouble(bool isLongDouble) override {
        return isLongDouble ? static_cast<double>(va_arg(ap_, long double)) : va_arg(ap_, double);
    }
    const void* NextPointer() override { return va_arg(ap_, const void*); }

private:
    va_list ap_;
};

}  // namespace

int Fmt_PrintArgs(StrBuf* buf, const char* format, FmtArgs& args) {
    Output out(buf);
    if (Util_IsBadPtr(format)) return 0;
    const char* p = format;
    while (*p) {
        const char* run = p;
        while (*p && *p != '%') ++p;
        // The run may be empty, as when a conversion opens the format.
        out.Put(run, p - run);
        if (!*p) break;
        ConvSpec spec;
        p = ReadSpec(p + 1, spec, args);
        char conv = *p;
        if (conv == '\0') break;  // a "%" at the end of the format ends the output
        ++p;
        switch (conv) {
        case 'd':
        case 'i': {
            int64_t v = static_cast<int64_t>(args.NextInteger(spec.kind, true));
            if (spec.kind == FmtIntKind::Int) v = static_cast<int32_t>(v);
            uint64_t magnitude = static_cast<uint64_t>(v);
            if (v < 0) {
                spec.sign = '-';
                // Negating in unsigned arithmetic is defined even for the smallest int64_t, which
                // has no positive counterpart: -5 becomes 2^64 - 5 and then 5.
                magnitude = 0 - magnitude;
            }
            EmitInteger(out, spec, magnitude, 10, false, conv);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            uint64_t v = NarrowUnsigned(args.NextInteger(spec.kind, false), spec.kind);
            unsigned base = conv == 'u' ? 10 : conv == 'o' ? 8 : 16;
            EmitInteger(out, spec, v, base, conv == 'X', conv);
            break;
        }
        case 'p':
            EmitInteger(out, spec, reinterpret_cast<uintptr_t>(args.NextPointer()), 16, false, conv);
            break;
        case 'c': {
            char c = static_cast<char>(args.NextInteger(FmtIntKind::Int, true));
            Body body;
            body.Add(&c, 1);
            EmitField(out, spec, "", 0, body);
            break;
        }
        case 's':
            EmitText(out, spec, static_cast<const char*>(args.NextPointer()));
            break;
        case '%': {
            Body body;
            body.Add("%", 1);
            EmitField(out, spec, "", 0, body);
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
            EmitFloat(out, spec, args.NextDouble(spec.longDouble), conv == 'F' ? 'f' : conv);
            break;
        case 'a':
        case 'A':
            args.NextDouble(spec.longDouble);  // not supported; keep later arguments in step
            break;
        default:
            break;  // unknown conversions print nothing
        }
    }
    out.Terminate();
    return out.Total();
}

int Fmt_PrintV(StrBuf* buf, const char* format, va_list args) {
    VaArgs source(args);
    return Fmt_PrintArgs(buf, format, source);
}

int Str_FormatV(char* buffer, size_t size, const char* format, va_list args) {
    // The upper limit keeps the cast to int below in range. A refused call leaves the buffer as it
    // was.
    if (size == 0 || size > 0x3fffffff || Util_IsBadPtr(buffer)) return 0;
    StrBuf buf = StrBuf_Make(buffer, static_cast<int>(size));
    return Fmt_PrintV(&buf, format, args);
}

int Str_Format(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = Str_FormatV(buffer, size, format, args);
    va_end(args);
    return n;
}

// Keeps *position at the end of the text so that calls can be chained. With size 10 and position
// 4, a text of 4 ends at 8, fits and returns 1. A text of 5 would reach 9 and fails: position
// becomes 9, the cut text stays, and every later append with this position fails at once, so
// checking the last result is enough.
int Str_AppendFormatV(char* buffer, size_t size, int* position, const char* format, va_list args) {
    if (Util_IsBadPtr(buffer) || size < 1 || size > 0x3fffffff) return 0;
    if (Util_IsBadPtr(position)) {
        buffer[0] = '\0';
        return 0;
    }
    const long long capacity = static_cast<long long>(size);
    long long pos = *position;
    // A position out of range starts again at the beginning of the buffer.
    if (pos < 1 || pos > 0x3fffffff) pos = 0;
    if (pos < capacity - 1) {
        StrBuf buf = StrBuf_Make(buffer + pos, static_cast<int>(capacity - pos));
        long long n = Fmt_PrintV(&buf, format, args);
        // A text that would reach the last byte counts as not fitting.
        if (n >= 0 && n <= capacity - pos && n < 0x4000000 && pos + n < capacity - 1) {
            *position = static_cast<int>(pos + n);
            return 1;
        }
    }
    buffer[capacity - 1] = '\0';
    *position = static_cast<int>(capacity - 1);
    return 0;
}

int Str_AppendFormat(char* buffer, size_t size, int* position, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int fitted = Str_AppendFormatV(buffer, size, position, format, args);
    va_end(args);
    return fitted;
}

namespace {

// Rings of result buffers, one set per thread so that no call can spoil another thread's
// results.
constexpr int kRingSize = 16;
// A result stays valid until the same thread has made 16 more calls that use this ring, which then
// reuse its buffer. The ring below turns separately, so one kind of call does not use up the
// other's results.
thread_local char t_shortRing[kRingSize][200];
thread_local unsigned t_shortNext = 0;
thread_local char t_longRing[kRingSize][4096];
thread_local unsigned t_longNext = 0;

}  // namespace

const char* Str_FormatTemp(const char* format, ...) {
    char* buffer = t_shortRing[++t_shortNext % kRingSize];
    va_list args;
    va_start(args, format);
    Str_FormatV(buffer, sizeof t_shortRing[0], format, args);
    va_end(args);
    return buffer;
}

const char* FormatTempV(const char* format, va_list args) {
    char* buffer = t_longRing[++t_longNext % kRingSize];
    // One byte less than the buffer is offered, so at most 4094 characters are stored. The return
    // value counts the whole text and can be larger, hence the clamp before it is used as an
    // index.
    int n = Str_FormatV(buffer, sizeof t_longRing[0] - 1, format, args);
    if (n > 4094) n = 4094;
    if (n < 0) n = 0;
    // A NUL argument may have ended the stored text early.
    n = static_cast<int>(strnlen(buffer, static_cast<size_t>(n)));
    while (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n')) --n;
    // All line ends at the tail are dropped, not just one: "done\r\n\n" becomes "done".
    buffer[n] = '\0';
    return buffer;
}

const char* FormatTemp(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* text = FormatTempV(format, args);
    va_end(args);
    return text;
}
