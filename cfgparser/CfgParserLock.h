// The parser's stores, capture, version and modules are the process's (one parse at a time,
// CfgParser.h). Whoever parses holds this lock from the switches it sets before the parse until
// it has read what it needs and released the stores, so that parses on two threads never meet.
// Not recursive.
#pragma once

#include <mutex>

std::mutex& Cfg_ParserLock();
