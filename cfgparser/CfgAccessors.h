// How the configuration model reads the objects of a successful parse: one pair of a count
// function and a get function per kind of object, which copies one object into a fixed record
// that the caller owns. Valid between a successful Cfg_ParseBuffer and Cfg_Cleanup; every
// count is 0 otherwise. Get functions answer 1, or 0 for an index at or above the count (the
// out-parameters must then not be read).
#pragma once

#include <cstdint>

// Where an object came from: its definition line began with REM (disabled), and its number.
struct CfgOrigin {
    int32_t disabled;
    int32_t line;
};

// A certificate of the CERTIFICATES section (or of an IPSEC CERT line).
struct CfgCertRec {
    char name[32];
    char certFile[37];
    char privKeyFile[37];  // empty: no private key
    int32_t trusted;
    int32_t noCrls;
};

uint32_t Cfg_GetCertCount();
int32_t Cfg_GetCert(CfgOrigin* origin, CfgCertRec* record, uint32_t index);

// 1 when the word is one of the parser's reserved words (compared ignoring case), else 0;
// the model refuses such words as object names.
int32_t Cfg_IsReservedWord(const char* word);
