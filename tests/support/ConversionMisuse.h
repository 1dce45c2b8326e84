// Records the uses refused for want of a conversion (cfgmodel/helpers/CfgConversion.h) while it
// lives, instead of the test's failure: for a test that provokes the refusal.
#pragma once

#include "cfgmodel/helpers/CfgConversion.h"
#include "tests/support/MisuseNames.h"

namespace fltest {

class ConversionMisuseRecorder : public MisuseNames<ConversionMisuseRecorder> {
public:
    ConversionMisuseRecorder() : m_previous(CfgConversion_SetMisuseHandler(&Record)) { Clear(); }
    ~ConversionMisuseRecorder() { CfgConversion_SetMisuseHandler(m_previous); }
    ConversionMisuseRecorder(const ConversionMisuseRecorder&) = delete;
    ConversionMisuseRecorder& operator=(const ConversionMisuseRecorder&) = delete;

private:
    static void Record(const char* what, const char*) { Note(what); }
    CfgConversionMisuseHandler m_previous;
};

}  // namespace fltest
