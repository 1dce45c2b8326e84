// XML text from outside bytes. The 8.x configuration and the management database hold
// 8-bit text in the workstation's code page, while every XML document we write declares
// UTF-8: each value goes through one encoding step before it is placed in XML. A value
// that is already strict UTF-8 is kept byte for byte; otherwise every byte 0x80-0xFF is
// read as Windows-1252 (its five unassigned bytes as the C1 controls of the same number).
#pragma once

#include <string>
#include <string_view>

// True when the bytes are strict UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no truncated sequence.
bool XmlText_IsUtf8(std::string_view text);

// The encoding step above. ASCII text comes back unchanged.
std::string XmlText_ToUtf8(std::string_view text);

// The UTF-8 sequence of one Windows-1252 byte (0x80-0xFF), appended to out.
void XmlText_AppendCp1252(std::string& out, unsigned char byte);

// The one escape of attribute values and text (the converter's and the engine's), appended to
// out after the encoding step: & < > ' " CR LF and '#' become entities ("&num;" for '#', which
// the gateway reads); C0 control characters other than TAB, CR and LF are left out (XML 1.0
// has no form for them), and *dropped is set when that happened.
void XmlText_AppendEscaped(std::string& out, std::string_view text, bool* dropped);

// The same escape into a fixed buffer of `size` bytes (at least 1), always terminated: an
// entity or a character that does not fit whole is not started. *written (when given)
// receives the length written. False when the text did not fit whole.
bool XmlText_EscapeInto(char* output, size_t size, std::string_view text, size_t* written);

// The length of the run at the start of the text that the escape copies unchanged
// (printable ASCII and TAB but the entity table's characters).
size_t XmlText_PlainLength(std::string_view text);

// The entity of one character of the escape table, or null.
const char* XmlText_Entity(char c);

// True for the control characters XML 1.0 cannot carry, not even as references.
bool XmlText_IsForbiddenControl(char c);

// Text for an XML comment, after the encoding step: no "--" inside ("- -" instead), no '-'
// at the end, no forbidden control characters.
std::string XmlText_Comment(std::string_view text);
