// The URL of an HTTP route monitor: taken apart into the host record's HTTP fields, with
// "$(object)" references in path and query replaced by the object's address text.
#pragma once

#include <cstddef>

struct CfgRouteHost;

// Null on success, else the reason (valid until the next call).
const char* Cfg_ParseMonitorUrl(CfgRouteHost* host, const char* url);
// Copies `length` characters into `out` (`size` bytes, terminated), replacing each "$(name)"
// by the URL-encoded address text of a single-range network object; null on success, else the
// reason. Nothing is written beyond `size`.
const char* Cfg_ExpandUrlPart(char* out, size_t size, const char* in, size_t length);
// Appends the bytes URL-encoded at out + *used (letters, digits, '-', '.', '_' stay, every
// other byte becomes "%xx"); false, with the text cut short, when `size` bytes cannot hold them.
bool Cfg_UrlEncodeAppend(char* out, size_t size, size_t* used, const char* in, size_t length);
