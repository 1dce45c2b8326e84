// The H.323 parameter text the model writes back, read by the 8.x parser's ALG sections: the
// definition comes back with the same settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cfgmodel/alg/AlgParams.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"

// Takes H.323 parameter text through the whole circle: parsed into a settings record, rebuilt as
// 8.x text, wrapped in an ALG section, read by the 8.x parser and parsed once more from the record
// that parser hands out. The two settings records must then agree, and a second rebuild must give
// the same text.
TEST(AlgParamsParser, RebuiltH323TextReadsBackToTheSameSettings)
{
    H323AlgParams first;
    ParseH323AlgParams("# translate for the lab\r\nNETWORK_ADDRESSES_TO_TRANSLATE lan_net dmz_net EXT 203.0.113.5\r\n"
                       "ALLOW_TCP_DATA_CHANNELS yes\r\nMAX_TCP_DATA_CHANNELS 4000000000\r\n"
                       "NETWORK_ADDRESSES_TO_TRANSLATE wan EXT a b\r\nSOME_FUTURE_SETTING 3\r\n"
                       "TRANSLATE_LOGICAL_CHANNEL_ADDRESSES on\r\nMAX_GKREG_LIFETIME 900",
                       &first);
    const CString text = GetH323AlgText(&first);
    std::string config = "ALG\r\n  name h323\r\n  type H323\r\n";
    // Each rebuilt line is indented into the section. The step of end + 2 relies on every line,
    // the last included, ending in CR LF.
    for (size_t start = 0; start < text.View().size();) {
        const size_t end = text.View().find("\r\n", start);
        config += "  " + std::string(text.View().substr(start, end - start)) + "\r\n";
        start = end + 2;
    }
    config += "END\r\n";
    ASSERT_EQ(Cfg_ParseBuffer(config.c_str(), config.size()), 1) << config;
    ASSERT_EQ(Cfg_GetAlgCount(), 1u);
    CfgOrigin origin;
    CfgAlgRec record;
    ASSERT_EQ(Cfg_GetAlg(&origin, &record, 0), 1);
    EXPECT_STREQ(record.type, "H323");
    H323AlgParams again;
    ParseH323AlgParams(record.settings, &again);
    Cfg_Cleanup();

    EXPECT_EQ(again.allowTcpDataChannels, 1);
    EXPECT_EQ(again.translateLogicalChannelAddresses, 1);
    // Above 2147483647, so the value survives only where the count stays unsigned all the way.
    EXPECT_EQ(again.maxTcpDataChannels, 4000000000u);
    EXPECT_EQ(again.maxGkRegLifetime, 900u);
    // In the second line EXT is followed by two words, so "wan EXT a b" is all network text
    // without an address.
    ASSERT_EQ(again.translatedNetworks.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(again.translatedNetworks[i].networks.Str(), first.translatedNetworks[i].networks.Str());
        EXPECT_EQ(again.translatedNetworks[i].externalAddressText.Str(),
                  first.translatedNetworks[i].externalAddressText.Str());
        EXPECT_EQ(again.translatedNetworks[i].externalAddress, first.translatedNetworks[i].externalAddress);
    }
    ASSERT_EQ(again.otherLines.size(), 2u);
    EXPECT_EQ(again.otherLines[0].text.Str(), "# translate for the lab");
    EXPECT_EQ(again.otherLines[1].text.Str(), "SOME_FUTURE_SETTING 3");
    EXPECT_EQ(GetH323AlgText(&again).Str(), text.Str());
}
