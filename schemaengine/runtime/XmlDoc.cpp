/*
 * Reads XML text as a pull parser: each move by the caller takes one position forward through a
 * text held in memory. A document is made from a text, a handle or a path, started with
 * XmlDoc_Begin and walked with XmlDoc_FirstChild and XmlDoc_NextSibling. Open entries lie on a
 * fixed stack, and only the top one can be queried, because attributes and content share one
 * buffer that later tokens overwrite. Each entry gets a fresh id, by which a stale one is
 * recognised. An error stops the document: later moves and queries fail, while the report stays
 * readable.
 */
#include "schemaengine/runtime/XmlDoc.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/ErrorCode.h"
#include "foundation/File.h"
#include "foundation/Format.h"
#include "foundation/StrBuf.h"
#include "foundation/StrNumber.h"
#include "schemaengine/runtime/EngineMessages.h"
#include "schemaengine/runtime/Memory.h"

namespace {

// The buffer starts at the size the original fixed layout had and grows with big tags.
constexpr size_t kInitialBufferSize = 65536;
// Characters of context shown on each side of the failing place.
constexpr int kContextReach = 29;
// A file is read whole into memory; positions and lines are 32-bit.
constexpr int64_t kMaxFileSize = int64_t{1} << 30;

// The error token is 0 so that ReadToken and ReadCData can return the result of Report directly.
enum Token {
    kTokenError = 0,
    kTokenEnd = 1,
    kTokenEndTag = 2,
    kTokenStartTag = 3,
    kTokenText = 4,
    kTokenCData = 5
};

// How Unescape ended: the whole text decoded, a reference not in kEntities, or no room left in the
// buffer.
enum class Decoded { Done, UnknownEntity, Full };

// The length leaves out the terminator, as the text is compared in place inside a longer one.
struct Entity {
    const char* text;
    uint32_t length;
    char character;
};

// Tried in this order, each over its own length.
constexpr Entity kEntities[] = {
    {"&amp;", 5, '&'},  {"&lt;", 4, '<'},   {"&gt;", 4, '>'},   {"&apos;", 6, '\''},
    {"&quot;", 6, '"'}, {"&#39;", 5, '\''}, {"&#13;", 5, '\r'}, {"&#xD;", 5, '\r'},
    {"&#10;", 5, '\n'}, {"&#xA;", 5, '\n'}, {"&num;", 5, '#'},
};

// Bits that combine: a letter carries kNameStart and kNameChar, a digit kNameChar alone, so "a1"
// is a name and "1a" is not. A hyphen carries none and ends a name.
enum : uint8_t { kNameStart = 1, kNameChar = 2, kSpace = 4 };

// Built at compile time, so that scanning costs one lookup per character and ignores the locale.
// Bytes above 127 get no bit and therefore cannot be part of a name.
constexpr struct CharClasses {
    uint8_t bits[256] = {};
    constexpr CharClasses() {
        for (int c = 0; c < 256; ++c) {
            const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            const bool digit = c >= '0' && c <= '9';
            const bool punct = c == '_' || c == ':' || c == '.';
            bits[c] = static_cast<uint8_t>((alpha || punct ? kNameStart : 0) |
                                           (alpha || digit || punct ? kNameChar : 0) |
                                           (c == ' ' || (c >= '\t' && c <= '\r') ? kSpace : 0));
        }
    }
} kClasses;

// The cast keeps a byte above 127 from becoming a negative index.
inline bool Is(char c, uint8_t cls) {
    return (kClasses.bits[static_cast<unsigned char>(c)] & cls) != 0;
}

}  // namespace

// The whole state of one document. The buffer and ownedText are blocks of their own, freed with
// it; textStart may point to the caller's text, which then has to outlive the document.
struct XmlDoc {
    char name[kXmlDocNameSize];
    XmlAttribute attributes[kXmlMaxAttributes];
    // Places of the attributes' texts in the buffer while a tag is read (the buffer may move).
    size_t nameOffsets[kXmlMaxAttributes];
    size_t valueOffsets[kXmlMaxAttributes];
    // Number of attributes of the top entry; it drops to 0 when an entry is popped or a text is
    // taken.
    uint32_t attributeCount;
    // Decoded names and values of the current tag, or the decoded content of a text entry.
    char* buffer;
    // Bytes in use, terminators included, and so the offset at which the next string starts.
    size_t bufferLength;
    size_t bufferCapacity;
    // 1 when the top entry can get no more children: after "<a/>", an end tag, a text or a CDATA
    // section. 0 while its end tag is still to come.
    int32_t closed;
    // The open entries from the outermost on; the top one is at depth - 1.
    XmlElementEntry stack[kXmlMaxDepth];
    uint32_t depth;
    // Set only when the document was read from a handle; null when the text belongs to the caller.
    char* ownedText;
    const char* textStart;
    const char* position;
    // Line of the reading position, counted from 1. Code that moves the position over a line feed
    // has to count it here too.
    int32_t line;
    // Last id given out. It is not reset within a document, so ids do not repeat when a stack slot
    // is used again.
    int32_t counter;
    // Once set it stays set, which keeps the first report from being overwritten by later calls.
    bool error;
    char report[kXmlReportSize];
    char summary[kXmlReportSize];
    bool quiet;
};

namespace {

// Writes the names from the outermost entry inwards; a final "/" says that the top one is already
// closed, as in "root item/".
void AppendStackText(const XmlDoc* doc, StrBuf* out) {
    for (uint32_t i = 0; i < doc->depth; ++i) {
        if (i > 0) {
            StrBuf_Append(out, " ");
        }
        StrBuf_Append(out, doc->stack[i].name);
    }
    if (doc->depth > 0 && doc->closed) {
        StrBuf_Append(out, "/");
    }
}

// Shows the part of the failing line around the position, up to kContextReach characters each way
// and not beyond a line end, with a caret below the failing character.
void AppendContext(const XmlDoc* doc, StrBuf* out) {
    const char* from = doc->position;
    for (int n = 0; n < kContextReach && from > doc->textStart && from[-1] != '\n'; ++n) {
        --from;
    }
    const char* to = doc->position;
    for (int n = 0; n < kContextReach && *to != '\0' && *to != '\r' && *to != '\n'; ++n) {
        ++to;
    }
    // Nothing to show on an empty line or at the end of an empty text.
    if (to == from) {
        return;
    }
    StrBuf_Append(out, "Context    :");
    StrBuf_AppendN(out, from, static_cast<int>(to - from));
    StrBuf_Append(out, "\r\nFailed here:");
    // Both labels are 12 characters wide, so one blank for each character before the position puts
    // the caret right under it.
    for (const char* p = from; p < doc->position; ++p) {
        StrBuf_Append(out, " ");
    }
    StrBuf_Append(out, "^\r\n");
}

// Leaves the report (the summary is its part before the context), prints it unless the
// document is quiet, and stops the document for good. Answers 0, the failure of every caller.
int ReportV(XmlDoc* doc, bool withContext, const char* format, va_list args) {
    char message[200];
    StrBuf text = StrBuf_Make(message, static_cast<int>(sizeof message));
    StrBuf_AppendFormatV(&text, format, args);
    StrBuf report = StrBuf_Make(doc->report, static_cast<int>(kXmlReportSize));
    StrBuf_Format(&report, "XML parser error. File:%s line:%lu. ", doc->name,
                  static_cast<unsigned long>(doc->line));
    StrBuf_AppendFormat(&report, "%s.\r\n", message);
    // Room for every name at its full kXmlNameSize - 1 characters with a blank between them, plus
    // the "/" and the terminator.
    char stackText[kXmlMaxDepth * kXmlNameSize + 2];
    StrBuf stack = StrBuf_Make(stackText, static_cast<int>(sizeof stackText));
    AppendStackText(doc, &stack);
    StrBuf_AppendFormat(&report, "Stack: %s\r\n", stackText);
    // Must come before the context is appended; the extra byte is the terminator.
    memcpy(doc->summary, doc->report, static_cast<size_t>(report.length) + 1);
    if (withContext) {
        AppendContext(doc, &report);
    }
    if (!doc->quiet) {
        Engine_Printf("%s\r\n", doc->report);
    }
    doc->error = true;
    return 0;
}

// Lets callers fail in one statement: integer functions return its 0 as it is, bool functions
// compare it with 0 to get false. The format attribute has the compiler check the arguments.
__attribute__((format(printf, 3, 4))) int Report(XmlDoc* doc, bool withContext, const char* format,
                                                 ...) {
    va_list args;
    va_start(args, format);
    const int result = ReportV(doc, withContext, format, args);
    va_end(args);
    return result;
}

// Stays on the terminator, so loops that advance cannot run out of the text, and counts a line
// when it leaves a line feed.
inline void Advance(XmlDoc* doc) {
    const char c = *doc->position;
    if (c == '\n') {
        ++doc->line;
    }
    if (c != '\0') {
        ++doc->position;
    }
}

// Moves over white space; true when there was any.
inline bool SkipSpace(XmlDoc* doc) {
    const char* p = doc->position;
    int32_t lines = 0;
    while (Is(*p, kSpace)) {
        lines += *p == '\n';
        ++p;
    }
    const bool moved = p != doc->position;
    doc->position = p;
    doc->line += lines;
    return moved;
}

// Moves up to (not past) the stop character or the end of the text.
inline void ScanTo(XmlDoc* doc, char stop) {
    const char* p = doc->position;
    int32_t lines = 0;
    for (char c = *p; c != stop && c != '\0'; c = *++p) {
        lines += c == '\n';
    }
    doc->position = p;
    doc->line += lines;
}

// On a mismatch the position stays where it is, so the caret of the report points at the
// unexpected character.
bool Expect(XmlDoc* doc, char expected) {
    if (*doc->position != expected) {
        return Report(doc, true, "Expected '%c', got '%c'", expected, *doc->position) != 0;
    }
    Advance(doc);
    return true;
}

// Makes room for `needed` bytes in total, counted from the buffer's start. The request is cut to
// kXmlMaxTagBytes, so success alone does not promise the full amount: callers check their lengths
// themselves or decode with Unescape, which stops at the capacity. The buffer may move, which
// makes pointers into it invalid.
bool Grow(XmlDoc* doc, size_t needed) {
    if (needed > kXmlMaxTagBytes) {
        needed = kXmlMaxTagBytes;
    }
    if (needed <= doc->bufferCapacity) {
        return true;
    }
    // Doubling keeps the number of copies low. From 65536, a need of 70000 gives 131072, while a
    // need of 200000 is taken as it is, both within the limit below.
    size_t capacity = doc->bufferCapacity * 2;
    if (capacity < needed) {
        capacity = needed;
    }
    if (capacity > kXmlMaxTagBytes) {
        capacity = kXmlMaxTagBytes;
    }
    // Held in a local first, so that doc->buffer is not replaced by null when memory runs out.
    char* grown = static_cast<char*>(Mem_Realloc(doc->buffer, capacity));
    if (grown == nullptr) {
        return Report(doc, false, "Out of memory!") != 0;
    }
    doc->buffer = grown;
    doc->bufferCapacity = capacity;
    return true;
}

// Decodes `length` raw characters into the buffer after its current content, terminated.
// An unknown entity ends the decoded text there (`stop`, when given, is left at its '&'); a
// text that does not fit is cut. Callers refuse both.
Decoded Unescape(XmlDoc* doc, const char* raw, size_t length, const char** stop = nullptr) {
    char* out = doc->buffer + doc->bufferLength;
    // The last byte is kept back for the terminator, which is written whatever the result.
    char* const limit = doc->buffer + doc->bufferCapacity - 1;
    const char* const end = raw + length;
    Decoded result = Decoded::Done;
    while (raw < end) {
        const char* amp =
            static_cast<const char*>(memchr(raw, '&', static_cast<size_t>(end - raw)));
        const char* runEnd = amp != nullptr ? amp : end;
        size_t run = static_cast<size_t>(runEnd - raw);
        // Copies what still fits and remembers the cut; the loop then ends below with the text
        // terminated.
        if (run > static_cast<size_t>(limit - out)) {
            run = static_cast<size_t>(limit - out);
            result = Decoded::Full;
        }
        memcpy(out, raw, run);
        out += run;
        if (result != Decoded::Done || amp == nullptr) {
            break;
        }
        const size_t left = static_cast<size_t>(end - amp);
        const Entity* found = nullptr;
        for (const Entity& entity : kEntities) {
            // The length test keeps the comparison inside the raw text: "&lt" at its end has 3
            // characters left and matches nothing.
            if (left >= entity.length && memcmp(amp, entity.text, entity.length) == 0) {
                found = &entity;
                break;
            }
        }
        if (found == nullptr) {
            result = Decoded::UnknownEntity;
            if (stop != nullptr) {
                *stop = amp;
            }
            break;
        }
        if (out == limit) {
            result = Decoded::Full;
            break;
        }
        *out++ = found->character;
        // Goes on behind the reference and does not look at the decoded character again, so
        // "&amp;lt;" becomes "&lt;" and not "<".
        raw = amp + found->length;
    }
    *out = '\0';
    // Counts the terminator, so the next string is placed behind it.
    doc->bufferLength = static_cast<size_t>(out - doc->buffer) + 1;
    return result;
}

// Reads a name at the position into `out` (at most kXmlNameSize - 1 characters).
bool ParseIdentifier(XmlDoc* doc, char* out) {
    const char* from = doc->position;
    if (!Is(*from, kNameStart)) {
        return Report(doc, true, "expected [a-zA-Z], got '%c'", *from) != 0;
    }
    const char* p = from + 1;
    while (Is(*p, kNameChar)) {
        ++p;
    }
    const size_t length = static_cast<size_t>(p - from);
    // The position moves to the first character that no longer fits, so the caret shows where the
    // limit was reached.
    if (length >= kXmlNameSize) {
        doc->position = from + kXmlNameSize - 1;
        return Report(doc, true, "Identifier too long!") != 0;
    }
    memcpy(out, from, length);
    out[length] = '\0';
    doc->position = p;
    return true;
}

// Opens an entry on top of the stack. Its text stays null until TakeContent sets it, which is how
// an element differs from a text or CDATA entry.
bool Push(XmlDoc* doc, const char* name, int32_t kind) {
    if (doc->depth >= kXmlMaxDepth) {
        return Report(doc, false, "Maximum nesting depth exceeded!") != 0;
    }
    XmlElementEntry& entry = doc->stack[doc->depth++];
    strlcpy(entry.name, name, sizeof entry.name);
    entry.kind = kind;
    // Counting up first makes 1 the first id and leaves 0 free to mean "none" in results and "the
    // current entry" in arguments.
    entry.id = ++doc->counter;
    entry.text = nullptr;
    return true;
}

// Goes back to the parent. The parent's own attributes are lost by then, since its children used
// the same buffer, and it counts as open because its end tag has not been read.
void Pop(XmlDoc* doc) {
    if (doc->depth > 0) {
        --doc->depth;
    }
    doc->attributeCount = 0;
    doc->closed = 0;
}

// Needs a depth of at least 1; callers test it or have just pushed.
XmlElementEntry& Top(XmlDoc* doc) { return doc->stack[doc->depth - 1]; }

// Starts the buffer afresh for the next tag; texts handed out for an earlier entry are overwritten
// from here on.
void ClearAttributes(XmlDoc* doc) {
    doc->attributeCount = 0;
    doc->bufferLength = 0;
}

// The attributes' pointers are set once the tag is whole, as the buffer may move before.
void FixAttributes(XmlDoc* doc) {
    for (uint32_t i = 0; i < doc->attributeCount; ++i) {
        doc->attributes[i].name = doc->buffer + doc->nameOffsets[i];
        doc->attributes[i].value = doc->buffer + doc->valueOffsets[i];
    }
}

// Reads one name="value" pair and puts both strings one behind the other into the buffer. Only
// offsets are kept, and the pair is counted as the last step, so a pair that failed halfway is not
// seen as an attribute. Start tags and the XML declaration both use it, and call FixAttributes
// afterwards.
bool ParseAttribute(XmlDoc* doc) {
    if (doc->attributeCount >= kXmlMaxAttributes) {
        return Report(doc, true, "Too many attributes. Maximum is %d",
                      static_cast<int>(kXmlMaxAttributes)) != 0;
    }
    char name[kXmlNameSize];
    if (!ParseIdentifier(doc, name)) {
        return false;
    }
    const size_t nameLength = strlen(name);
    // Tested before Grow, which would cut the request silently and leave too little room for the
    // copy.
    if (doc->bufferLength + nameLength + 1 >= kXmlMaxTagBytes) {
        return Report(doc, false, "XML tag was too big!") != 0;
    }
    if (!Grow(doc, doc->bufferLength + nameLength + 1)) {
        return false;
    }
    const size_t nameOffset = doc->bufferLength;
    memcpy(doc->buffer + nameOffset, name, nameLength + 1);
    doc->bufferLength += nameLength + 1;

    SkipSpace(doc);
    if (!Expect(doc, '=')) {
        return false;
    }
    SkipSpace(doc);
    const char quote = *doc->position;
    if (quote != '"' && quote != '\'') {
        return Report(doc, true, "Expected ''' or '\"'") != 0;
    }
    Advance(doc);
    const char* raw = doc->position;
    // Runs over line feeds as well, so a value may span lines. Without a closing quote it reaches
    // the end of the text, and the Expect for the quote fails if nothing did before.
    ScanTo(doc, quote);
    const size_t rawLength = static_cast<size_t>(doc->position - raw);
    if (rawLength >= kXmlMaxValueLength) {
        return Report(doc, false, "Attribute value \"%.20s ... too long, was truncated", raw) != 0;
    }
    // The raw length is enough, as decoding shrinks a text: each known reference has at least 4
    // characters and becomes one.
    if (!Grow(doc, doc->bufferLength + rawLength + 1)) {
        return false;
    }
    const size_t valueOffset = doc->bufferLength;
    switch (Unescape(doc, raw, rawLength)) {
        case Decoded::Done:
            break;
        case Decoded::UnknownEntity:
            return Report(doc, true, "Unknown escape sequence") != 0;
        case Decoded::Full:
            return Report(doc, false, "Attribute value \"%.20s ... too long, was truncated",
                          doc->buffer + valueOffset) != 0;
    }
    if (!Expect(doc, quote)) {
        return false;
    }
    doc->nameOffsets[doc->attributeCount] = nameOffset;
    doc->valueOffsets[doc->attributeCount] = valueOffset;
    ++doc->attributeCount;
    return true;
}

// Pushes the entry before its name is known and reads the name straight into it, so an error in an
// attribute is reported with this element on the stack.
bool ParseStartTag(XmlDoc* doc) {
    if (!Push(doc, "", kXmlKindElement) || !ParseIdentifier(doc, Top(doc).name)) {
        return false;
    }
    ClearAttributes(doc);
    for (;;) {
        // White space is needed before an attribute but not before the tag's end: <a b="1"/>
        // passes, while <a b="1"c="2"> fails at the c.
        const bool spaced = SkipSpace(doc);
        const char c = *doc->position;
        if (c == '/') {
            Advance(doc);
            if (!Expect(doc, '>')) {
                return false;
            }
            // No end tag will follow, so the entry counts as ended at once and XmlDoc_FirstChild
            // finds nothing in it.
            doc->closed = 1;
            break;
        }
        if (c == '>') {
            Advance(doc);
            doc->closed = 0;
            break;
        }
        if (!spaced) {
            return Report(doc, true, "Expected whitespace") != 0;
        }
        if (!ParseAttribute(doc)) {
            return false;
        }
    }
    if (doc->bufferLength >= kXmlMaxTagBytes - 1) {
        return Report(doc, false, "XML tag was too big!") != 0;
    }
    FixAttributes(doc);
    return true;
}

// Closes the top entry but leaves it on the stack, so the caller can still name it by its id;
// XmlDoc_NextSibling pops it later.
bool ParseEndTag(XmlDoc* doc) {
    if (doc->depth == 0) {
        doc->error = true;
        return false;
    }
    Advance(doc);
    char name[kXmlNameSize];
    if (!ParseIdentifier(doc, name)) {
        return false;
    }
    SkipSpace(doc);
    if (!Expect(doc, '>')) {
        return false;
    }
    doc->closed = 1;
    XmlElementEntry& top = Top(doc);
    top.kind = kXmlKindEnded;
    if (strcmp(top.name, name) != 0) {
        return Report(doc, false, "End tag does not match begin tag, expected '</%s>', got '</%s>'",
                      top.name, name) != 0;
    }
    return true;
}

// The content of a text (references decoded as in attribute values, an unknown one refused)
// or of a CDATA section (taken as it stands) just pushed; the position is behind it.
bool TakeContent(XmlDoc* doc, const char* from, const char* to, bool decode) {
    // A text has neither children nor an end tag, so its entry is closed from the start.
    doc->closed = 1;
    doc->attributeCount = 0;
    const size_t length = static_cast<size_t>(to - from);
    if (length >= kXmlMaxValueLength) {
        return Report(doc, false, "XML tag was too big!") != 0;
    }
    doc->bufferLength = 0;
    if (!Grow(doc, length + 1)) {
        return false;
    }
    if (!decode) {
        memcpy(doc->buffer, from, length);
        doc->buffer[length] = '\0';
        doc->bufferLength = length + 1;
    } else {
        const char* stop = nullptr;
        switch (Unescape(doc, from, length, &stop)) {
            case Decoded::Done:
                break;
            case Decoded::UnknownEntity: {
                // The report names the line of the reference, with the caret under it.
                for (const char* p = stop; p < doc->position; ++p) {
                    // The line count already covers the whole text, so line feeds from the
                    // reference up to the position are taken off again.
                    doc->line -= *p == '\n';
                }
                doc->position = stop;
                return Report(doc, true, "Unknown escape sequence") != 0;
            }
            case Decoded::Full:
                return Report(doc, false, "XML tag was too big!") != 0;
        }
    }
    // Set last, since Grow may have moved the buffer. The text is valid until the document moves
    // on.
    Top(doc).text = doc->buffer;
    return true;
}

// The end of the text is normal once the stack is empty. With an entry still open it is also
// reported, which sets doc->error, though the token stays kTokenEnd.
int EndOfText(XmlDoc* doc) {
    if (doc->depth > 0) {
        Report(doc, false, "Unexpected EOF, No end tag for element '%s'", Top(doc).name);
    }
    return kTokenEnd;
}

// At the first '-' of "<!--"; moves past the closing "-->".
bool SkipComment(XmlDoc* doc) {
    Advance(doc);
    if (!Expect(doc, '-')) {
        return false;
    }
    // Kept because the search below counts lines up to the end of the text, far from where an
    // unterminated comment began.
    const int32_t startLine = doc->line;
    for (;;) {
        ScanTo(doc, '-');
        const char* p = doc->position;
        if (*p == '\0') {
            return Report(doc, false, "Unterminated comment, starting at line %d", startLine) != 0;
        }
        // The third character is read only if the second is a dash, so the test stays inside the
        // text. Going on by one dash at a time also finds the end in "--->".
        if (p[1] == '-' && p[2] == '>') {
            doc->position = p + 3;
            return true;
        }
        Advance(doc);
    }
}

int ReadCData(XmlDoc* doc) {
    Advance(doc);
    static constexpr char kOpening[] = "CDATA[";
    // strncmp stops at the terminator, so a text that ends within the word is not read beyond its
    // end.
    if (strncmp(doc->position, kOpening, sizeof kOpening - 1) != 0) {
        return Report(doc, true, "Expected '%s'", kOpening);
    }
    doc->position += sizeof kOpening - 1;
    if (!Push(doc, "#cdata", kXmlKindCData)) {
        return kTokenError;
    }
    const char* from = doc->position;
    for (;;) {
        ScanTo(doc, ']');
        const char* p = doc->position;
        if (*p == '\0') {
            break;
        }
        // Searches one bracket at a time, so in "]]]>" the first bracket belongs to the content
        // and the other two end the section.
        if (p[1] == ']' && p[2] == '>') {
            doc->position = p + 3;
            return TakeContent(doc, from, p, false) ? kTokenCData : kTokenError;
        }
        Advance(doc);
    }
    return TakeContent(doc, from, doc->position, false) ? kTokenCData : kTokenError;
}

// Reads the next start tag, end tag, text or CDATA section; comments are passed over. White space
// alone between tags gives no token, but in front of other characters it belongs to the text: "<a>
// x </a>" yields "  x ".
int ReadToken(XmlDoc* doc) {
    const char* textFrom = doc->position;
    for (;;) {
        const char c = *doc->position;
        if (c == '\0') {
            return EndOfText(doc);
        }
        if (c == '<') {
            Advance(doc);
            // Blanks behind the "<" are accepted, so "< a>" opens the same element as "<a>".
            SkipSpace(doc);
            const char next = *doc->position;
            if (next == '!') {
                Advance(doc);
                if (*doc->position == '-') {
                    if (!SkipComment(doc)) {
                        return kTokenError;
                    }
                    // Blanks before the comment are dropped, and a text that follows starts behind
                    // it.
                    textFrom = doc->position;
                    continue;
                }
                if (*doc->position == '[') {
                    return ReadCData(doc);
                }
                return Report(doc, true, "Expected comment or CDATA");
            }
            if (next == '/') {
                return ParseEndTag(doc) ? kTokenEndTag : kTokenError;
            }
            if (Is(next, kNameStart)) {
                return ParseStartTag(doc) ? kTokenStartTag : kTokenError;
            }
            if (next == '\0') {
                return EndOfText(doc);
            }
            return Report(doc, true, "Expected '/', '!' or identifier, got '%c'", next);
        }
        // The first other character makes this a text, which is taken from textFrom so that its
        // leading white space is kept.
        if (!Is(c, kSpace)) {
            if (!Push(doc, "#text", kXmlKindElement)) {
                return kTokenError;
            }
            ScanTo(doc, '<');
            return TakeContent(doc, textFrom, doc->position, true) ? kTokenText : kTokenError;
        }
        Advance(doc);
    }
}

// A null document and a stopped one are treated alike, so callers may go on calling after a
// failure and check once at the end.
bool Usable(const XmlDoc* doc) { return doc != nullptr && !doc->error; }

// An access to an entry other than the current one stops the document.
bool IsCurrent(XmlDoc* doc, int32_t id, const char* message) {
    // Fails without a report, which leaves the text of the first error in place.
    if (!Usable(doc)) {
        return false;
    }
    // An id of 0 stands for the current entry, whichever that is.
    if (doc->depth == 0 || (id != 0 && id != Top(doc).id)) {
        return Report(doc, false, "%s", message) != 0;
    }
    return true;
}

constexpr char kElementAccessError[] = "Unsupported calling sequence. Node was deleted";
constexpr char kAttributeAccessError[] = "Unsupported call sequence. Node was deleted";

}  // namespace

// The text is not copied: it must be terminated and stay unchanged as long as the document is in
// use. A null text counts as empty.
XmlDoc* XmlDoc_FromText(const char* name, const char* text) {
    auto* doc = static_cast<XmlDoc*>(Mem_Alloc(sizeof(XmlDoc)));
    char* buffer = doc != nullptr ? static_cast<char*>(Mem_Alloc(kInitialBufferSize)) : nullptr;
    // The buffer is requested only if the document was allocated, so this one test covers both
    // failures.
    if (buffer == nullptr) {
        Mem_Free(doc);
        Engine_Printf("XML parser error: %s\r\n", "Out of memory!");
        return nullptr;
    }
    // Gives depth, counter, error, the reports and ownedText their starting values.
    memset(doc, 0, sizeof(XmlDoc));
    strlcpy(doc->name, name != nullptr ? name : "unknown", sizeof doc->name);
    doc->buffer = buffer;
    doc->buffer[0] = '\0';
    doc->bufferCapacity = kInitialBufferSize;
    doc->textStart = text != nullptr ? text : "";
    doc->position = doc->textStart;
    doc->line = 1;
    return doc;
}

// Takes over an open handle: it is closed on success and on failure, so the caller must not close
// it again.
XmlDoc* XmlDoc_FromHandle(const char* name, int file) {
    if (file == 0) {
        return nullptr;
    }
    const int64_t size = File_Seek(file, 0, SEEK_END);
    if (size < 0 || File_Seek(file, 0, SEEK_SET) != 0) {
        // Recorded before the file is closed, as closing could change errno.
        Err_Set(Err_FromErrno(errno));
        File_Close(file);
        return nullptr;
    }
    // One byte more for the terminator that the parser relies on. A file at or above the size
    // limit is refused like a failed allocation.
    char* text = size < kMaxFileSize ? static_cast<char*>(Mem_Alloc(static_cast<size_t>(size) + 1))
                                     : nullptr;
    size_t got = 0;
    // A read may deliver less than was asked for, so it is repeated; a read of 0 ends the loop,
    // and the shorter total is refused below.
    while (text != nullptr && got < static_cast<size_t>(size)) {
        const size_t n = File_Read(text + got, static_cast<size_t>(size) - got, file);
        if (n == 0) {
            break;
        }
        got += n;
    }
    File_Close(file);
    if (text == nullptr || got != static_cast<size_t>(size)) {
        Mem_Free(text);
        return nullptr;
    }
    text[got] = '\0';
    XmlDoc* doc = XmlDoc_FromText(name, text);
    if (doc == nullptr) {
        Mem_Free(text);
        return nullptr;
    }
    // From here on XmlDoc_Free releases the text; until then each failure path has to free it.
    doc->ownedText = text;
    return doc;
}

// The path also becomes the document's name in error reports.
XmlDoc* XmlDoc_FromFile(const char* path) {
    const int file = File_OpenMode(path, "rb");
    if (file == 0) {
        Engine_Printf("XML parser error: %s\r\n",
                      Str_FormatTemp("Could not open file %s for reading", path));
        return nullptr;
    }
    return XmlDoc_FromHandle(path, file);
}

void XmlDoc_Free(XmlDoc* doc) {
    if (doc == nullptr) {
        return;
    }
    Mem_Free(doc->ownedText);
    Mem_Free(doc->buffer);
    Mem_Free(doc);
}

void XmlDoc_SetQuiet(XmlDoc* doc, bool quiet) {
    if (doc != nullptr) {
        doc->quiet = quiet;
    }
}

// Pushes an entry for the document itself, passes over what may stand before the first tag and
// reads the XML declaration if there is one. Returns the entry's id, or 0 on failure.
int32_t XmlDoc_Begin(XmlDoc* doc) {
    if (!Usable(doc) || !Push(doc, "xml", kXmlKindDocument)) {
        return 0;
    }
    // The entry counts as closed, so XmlDoc_NextSibling, not XmlDoc_FirstChild, leads from it to
    // the outermost element, which then takes its place at the bottom of the stack.
    doc->closed = 1;
    ClearAttributes(doc);
    // A desktop editor may save the file with a UTF-8 byte-order mark: one is passed over.
    static constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
    if (doc->position == doc->textStart &&
        strncmp(doc->position, kByteOrderMark, sizeof kByteOrderMark - 1) == 0) {
        doc->position += sizeof kByteOrderMark - 1;
    }
    // The converter may start its output with a "#" comment word.
    if (*doc->position == '#') {
        // Skips just the one word, up to the next white space, and not the rest of its line.
        while (*doc->position != '\0' && !Is(*doc->position, kSpace)) {
            ++doc->position;
        }
    }
    SkipSpace(doc);
    static constexpr char kDeclaration[] = "<?xml ";
    if (strncmp(doc->position, kDeclaration, sizeof kDeclaration - 1) == 0) {
        doc->position += sizeof kDeclaration - 1;
        for (;;) {
            SkipSpace(doc);
            // Attributes are read up to the "?". If the text ends before that, ParseAttribute
            // finds no name and fails, so the loop ends.
            if (*doc->position == '?') {
                break;
            }
            if (!ParseAttribute(doc)) {
                return 0;
            }
        }
        Advance(doc);
        if (!Expect(doc, '>')) {
            return 0;
        }
        // The version and encoding can now be queried as attributes of the document's entry until
        // the caller moves on.
        FixAttributes(doc);
    }
    return Top(doc).id;
}

// Steps into the current entry; an older id is an error, because the position has already passed
// its children. A result of 0 can mean no child or a failure, which XmlDoc_HasError tells apart.
int32_t XmlDoc_FirstChild(XmlDoc* doc, int32_t id) {
    if (!Usable(doc)) {
        return 0;
    }
    if (doc->depth == 0 || (id != 0 && id != Top(doc).id)) {
        return Report(doc, true, "Unsupported calling sequence!");
    }
    if (doc->closed) {
        return 0;
    }
    // In an element without children this reads its end tag, which leaves it on top and closed,
    // ready for XmlDoc_NextSibling.
    const int token = ReadToken(doc);
    if (token == kTokenStartTag || token == kTokenText || token == kTokenCData) {
        return Top(doc).id;
    }
    return 0;
}

// Leaves the entry `id` and returns the one behind it within the same parent, or 0 when the parent
// ends. The entry may lie further down the stack, or its content may be unread; the rest is then
// read and dropped first.
int32_t XmlDoc_NextSibling(XmlDoc* doc, int32_t id) {
    if (!Usable(doc) || doc->depth == 0) {
        return 0;
    }
    if (id != 0 && !(id == Top(doc).id && doc->closed)) {
        // The outermost entry is not searched.
        uint32_t place = doc->depth - 1;
        while (place > 0 && doc->stack[place].id != id) {
            --place;
        }
        if (place == 0) {
            return Report(doc, true, "Tag was deleted");
        }
        // Reads until the wanted entry is on top and closed. In "<r><a><b/></a><c/></r>" with `a`
        // just opened, b is pushed and popped, then "</a>" closes a and ends the loop; the code
        // below pops a and returns c.
        while (!(doc->depth - 1 == place && doc->closed)) {
            if (doc->closed) {
                Pop(doc);
            }
            const int token = ReadToken(doc);
            if (token == kTokenError || token == kTokenEnd || doc->error) {
                return 0;
            }
        }
    }
    Pop(doc);
    // Either a sibling starts here or the parent's end tag is read, which leaves the parent closed
    // on top for the next call.
    const int token = ReadToken(doc);
    if (token == kTokenStartTag || token == kTokenText || token == kTokenCData) {
        return Top(doc).id;
    }
    return 0;
}

// True when the outermost entry has been closed, and for a document that cannot be used. It is
// also true right after XmlDoc_Begin, whose entry is closed at depth 1.
bool XmlDoc_AtEnd(const XmlDoc* doc) {
    return !Usable(doc) || doc->depth == 0 || (doc->depth == 1 && doc->closed);
}

// Points into the stack; the slot is reused once the entry is popped, so the pointer must not be
// kept across a move.
const XmlElementEntry* XmlDoc_GetElement(XmlDoc* doc, int32_t id) {
    return IsCurrent(doc, id, kElementAccessError) ? &Top(doc) : nullptr;
}

// Null for an element, whose text comes as an entry of its own, and on failure.
const char* XmlDoc_GetText(XmlDoc* doc, int32_t id) {
    return IsCurrent(doc, id, kElementAccessError) ? Top(doc).text : nullptr;
}

// Ask before moving to a child: the attributes of a start tag are gone once the next entry is
// read.
uint32_t XmlDoc_GetAttributeCount(XmlDoc* doc, int32_t id) {
    return IsCurrent(doc, id, kAttributeAccessError) ? doc->attributeCount : 0;
}

const XmlAttribute* XmlDoc_GetAttributeAt(XmlDoc* doc, int32_t id, uint32_t index) {
    if (!IsCurrent(doc, id, kAttributeAccessError)) {
        return nullptr;
    }
    if (index >= doc->attributeCount) {
        // A bad index stops the whole document, whereas a name that XmlDoc_FindAttribute does not
        // find is an ordinary null.
        Report(doc, false, "Attribute index out of range");
        return nullptr;
    }
    return &doc->attributes[index];
}

const XmlAttribute* XmlDoc_FindAttribute(XmlDoc* doc, int32_t id, const char* name) {
    if (!IsCurrent(doc, id, kAttributeAccessError) || name == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < doc->attributeCount; ++i) {
        // Letter case counts, and of two attributes with the same name the first one wins, as the
        // parser does not refuse duplicates.
        if (strcmp(doc->attributes[i].name, name) == 0) {
            return &doc->attributes[i];
        }
    }
    return nullptr;
}

// Describes the top entry, which turns to kXmlKindEnded when its end tag is read.
int32_t XmlDoc_GetKind(const XmlDoc* doc) {
    if (!Usable(doc) || doc->depth == 0) {
        return kXmlKindNone;
    }
    return doc->stack[doc->depth - 1].kind;
}

// Also true for a null document, so a failed open can be tested the same way.
bool XmlDoc_HasError(const XmlDoc* doc) { return !Usable(doc); }

// Empty until something has been reported. The text belongs to the document and goes with it.
const char* XmlDoc_GetErrorText(const XmlDoc* doc) {
    return doc != nullptr ? doc->report : "Invalid document";
}

const char* XmlDoc_GetErrorSummary(const XmlDoc* doc) {
    return doc != nullptr ? doc->summary : "Invalid document";
}

// The line the reader has reached, which for an entry of several lines is where it ends, not where
// it starts.
int32_t XmlDoc_GetLine(const XmlDoc* doc) { return doc != nullptr ? doc->line : 0; }
