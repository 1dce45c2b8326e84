// What the ALG converters share: the parameter text cut into lines, the value readers, the
// content-scan keywords and attributes, and the element frame.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/alg/AlgParams.h"

// One line of parameter text while a converter reads it. `cursor` stands behind the keyword.
struct AlgLine {
    char* keyword;
    char* cursor;
    int32_t number;    // 1-based position in the text, empty lines counted
    const char* text;  // the whole line (cut at 1023 characters, trailing blanks removed)
};

// Calls `read` for each non-empty line until it answers 0; that line is given back in
// `unreadLine` (emptied first). Answers 1 when every line was read.
int ReadAlgLines(const char* text, CString* unreadLine, const std::function<int(AlgLine&)>& read);

// A comment line: its first word begins with '#'.
inline bool IsAlgCommentWord(const char* word) { return word[0] == '#'; }
bool AlgKeywordIs(const char* word, const char* keyword);

// A decimal number (digits up to the first other character; none, or beyond 32 bits, fails).
// `value` always receives what was read so far, as fields read "straight" need.
bool ReadAlgNumber(const char* word, uint32_t* value);
// A boolean into `value`; false (value untouched) when missing or not a boolean.
bool ReadAlgBool(const char* word, int32_t* value);

// Keywords whose one value goes into a field: a missing or wrong value fails the line.
// -1 when the line's keyword is none of the rows'.
struct AlgBoolKeyword {
    const char* keyword;
    int32_t* flag;
};
struct AlgNumberKeyword {
    const char* keyword;
    uint32_t* field;  // read straight into the field
};
int ReadAlgKeywordValue(AlgLine& line, std::initializer_list<AlgBoolKeyword> rows);
int ReadAlgKeywordValue(AlgLine& line, std::initializer_list<AlgNumberKeyword> rows);

// Which keywords of the content-scan group a converter reads.
struct ContentScanKind {
    uint32_t maxFileSizeToCacheLimit;  // 0: MAX_FILE_SIZE_TO_CACHE is not a keyword
    bool maxDownloadSize;
    bool resumeTransfer;
};
// -1 when the keyword is not one of the group's; else 1 read, 0 the line fails.
int ReadContentScanKeyword(AlgLine& line, ContentScanParams& scan, const ContentScanKind& kind);

// The group's attributes, in their order; `compression` false leaves out CompressionRatio and
// CompressionRatioAction.
void AppendContentScanXml(std::string& out, const ContentScanParams& scan, const ContentScanKind& kind,
                          bool compression, AlgNotes* notes);

// A count of the schema's signed 32-bit integers: a value above `maximum` is written as the
// maximum and noted for the caller (AppendXmlLimitAttr's rule; the converters know no entry, so
// the ALG entry files the WARNING).
void AppendAlgCountAttr(std::string& out, const char* name, uint32_t value, AlgNotes* notes,
                        uint32_t maximum = kXmlIntMax);
inline const char* AlgFlagText(int32_t flag) { return flag ? "True" : "False"; }

// "<Element " and Name; the end: Comments, disabled, then "/>" CR LF (or ">" CR LF with children).
void BeginAlgElement(std::string& out, const char* element, const char* name);
void EndAlgStartTag(std::string& out, const char* comment, int disabled, bool children);
// "    <Child ..." is the caller's; this ends a child: disabled, "/>" CR LF.
void EndAlgChild(std::string& out, int disabled);
void CloseAlgElement(std::string& out, const char* element);
