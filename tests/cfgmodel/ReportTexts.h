// What a loaded document reports besides its configuration: the conversion messages handed to
// the wizard, the entries' error texts and the XML comments (the flushed messages).
#pragma once

#include <string>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgMessages.h"

namespace cfgmodeltest {

// Every conversion message handed to the wizard while it lives.
class MessageLog : public ICfgMessageSink {
public:
    MessageLog() { SetCfgMessageSink(this); }
    ~MessageLog() override { SetCfgMessageSink(nullptr); }
    void OnConvertMessage(const char* text) override { all += std::string(text) + "\n"; }
    std::string all;
};

// The error text of every entry after its validation, one a line.
inline std::string EntryErrorTexts(const CFWCfg& doc)
{
    std::string texts;
    for (int i = 0; i < doc.GetSectionCount(); ++i) {
        CFWCfgSect* section = doc.GetSection(i);
        for (int j = 0; j < section->GetItemCount(); ++j) {
            CFWCfgItem* entry = section->GetItem(j);
            entry->Validate();
            texts += std::string(entry->GetErrorText().Str()) + "\n";
        }
    }
    return texts;
}

// The comments of an XML text, each from its "<!--" up to its end.
inline std::string XmlComments(const std::string& xml)
{
    std::string comments;
    for (size_t at = xml.find("<!--"); at != std::string::npos; at = xml.find("<!--", at + 4))
        comments += xml.substr(at, xml.find("-->", at) - at);
    return comments;
}

}  // namespace cfgmodeltest
