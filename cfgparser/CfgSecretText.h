// What no output of the parser or its tools may show of a configuration text, found by one
// set of rules: the engine hides these spans in every excerpt and echoed word, and tools that
// print parsed values (cfgdump) mask them the same way.
#pragma once

#include <cstddef>
#include <cstdint>

// The next span at or behind *cursor that must stay hidden, or null when there is none:
// - the inside of a quoted text (to the first '"' not preceded by a backslash, or to the end);
// - the credentials of a URL, user and password alike ("scheme://user:password@host" or
//   "scheme://user@host"): everything between "://" and the last '@' before the host ends.
// *length receives the span's length; *cursor moves behind the span (and its closing quote),
// so the next call goes on from there.
const char* Cfg_NextHiddenSpan(const char** cursor, size_t* length);

// Overwrites every hidden span of `text` with '*' of the same length.
void Cfg_MaskHiddenSpans(char* text);

// 1 when a setting's name says its value is a secret (a password, pass phrase, shared secret,
// pre-shared key, community or key), else 0: such a value is masked whole.
int32_t Cfg_NameMarksSecret(const char* name);
