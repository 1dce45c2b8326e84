// The IPSEC group over the real 8.x parser: algorithms, lifetimes, proposal lists and the
// config-mode pool load, write back as 8.x text that parses to the same summaries (a fixed
// point), and write their 9.x elements. The whole outputs of the IPsec fixtures are compared
// with reviewed goldens in tests/cfgmodel/golden/ (FL_UPDATE_GOLDENS=1 writes them anew).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgparser/CfgParserLock.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

// Capability bits, joined with | when a test makes a document: kVpn | kIkev2 is 0x1001. Without
// kVpn the writes leave the IPSEC group out, so each test that expects IPSEC output passes it.
constexpr uint32_t kVpn = 0x1;
constexpr uint32_t kIkev2 = 0x1000;
constexpr uint32_t kXauth = 0x40;

// What one load and its two writes gave. The strings are copies, so they outlive the document.
// Check loaded before trusting text and xml, because LoadAndWrite fills them after a failed load
// too.
struct Written {
    std::string text;
    std::string xml;
    bool loaded = false;
    std::string parserOutput;
    // One flag for each item of IPSEC_PROPLISTS, in section order. IKE lists are not in it, and it
    // stays empty when the document has no such section.
    std::vector<bool> ipsecListsDisabled;
};

// Loads the input into a fresh document and writes it twice, first as 8.x text (flags 0) and then
// as XML. The date string is a constant, so two runs over equal content give equal bytes and the
// tests can compare whole outputs. It asserts nothing itself: callers check loaded and print
// parserOutput when it is false.
Written LoadAndWrite(const std::string& input, uint32_t capabilities)
{
    Written result;
    auto doc = fltest::NewDocument({.capabilities = capabilities});
    result.loaded = doc->Load(input.c_str()) == 1;
    result.parserOutput = doc->GetParserOutput().Str();
    // The section can be missing, for instance when the load failed, so the pointer is tested
    // before the items are read.
    if (CFWCfgSect* lists = doc->FindSection("IPSEC_PROPLISTS")) {
        for (int i = 0; i < lists->GetItemCount(); ++i)
            result.ipsecListsDisabled.push_back(lists->GetItem(i)->IsDisabled());
    }
    // One buffer serves both writes, so the text is copied out before the XML write takes it over.
    // The tests that count a key exactly once in the XML depend on the second write replacing the
    // first one's content, not adding to it.
    CString out;
    doc->Write(out, 0, 4, "2024-05-06 07:08", nullptr);
    result.text = out.Str();
    doc->Write(out, CFGWRITE_XML, 4, "2024-05-06 07:08", nullptr);
    result.xml = out.Str();
    return result;
}

// The parser's summaries of every proposal list of a text, line numbers left out.
std::vector<std::string> Summaries(const std::string& text)
{
    // Goes through the parser's own interface without a document, so the result shows what a text
    // means to the parser and not what the model made of it. Each list gives one line, which lets
    // two texts with different proposals but the same effect compare equal.
    std::vector<std::string> out;
    // A failed parse gives a single line with the parser's message, so a comparison with a good
    // text fails and shows the reason. The message is taken before Cfg_Cleanup ends the parse.
    if (Cfg_ParseBuffer(text.c_str(), text.size()) != 1) {
        out.push_back(std::string("parse failed: ") + Cfg_TakeOutput());
        Cfg_Cleanup();
        return out;
    }
    // IKE lists come first, then IPsec lists. The index starts again at 0 for each kind, and the
    // ike argument tells Cfg_SummarizeProposalList which of the two the index belongs to.
    for (int ike = 1; ike >= 0; --ike) {
        const uint32_t count = ike ? Cfg_GetIkeProposalListCount() : Cfg_GetIpsecProposalListCount();
        for (uint32_t i = 0; i < count; ++i) {
            CfgOrigin origin{};
            // The record starts zeroed, so a field the parser doesn't set prints as 0 and two
            // summaries don't differ by leftover memory.
            CfgProposalListRec r{};
            Cfg_SummarizeProposalList(&origin, &r, i, ike);
            char line[512];
            // The order of the seven cipher digits matters: FixturesMatchTheReviewedGoldens
            // overwrites the last one, nullCipher, by its offset. For the list "both" in kLists
            // the line holds ciphers=1000000, aes=128/128/256, int=110, life=3600/50000 and
            // mode=3. Text past 511 characters is cut off.
            std::snprintf(line, sizeof line,
                          "%s ike=%d rem=%d ciphers=%d%d%d%d%d%d%d aes=%u/%u/%u bf=%u/%u/%u tf=%u/%u/%u "
                          "int=%d%d%d life=%u/%u mode=%d",
                          r.name, ike, origin.disabled, r.aes, r.blowfish, r.twofish, r.cast128, r.des3, r.des,
                          r.nullCipher, r.aesKeys.minimum, r.aesKeys.preferred, r.aesKeys.maximum,
                          r.blowfishKeys.minimum, r.blowfishKeys.preferred, r.blowfishKeys.maximum,
                          r.twofishKeys.minimum, r.twofishKeys.preferred, r.twofishKeys.maximum, r.sha1, r.md5,
                          r.xcbc, r.lifeSeconds, r.lifeKilobytes, r.mode);
            out.push_back(line);
        }
    }
    Cfg_Cleanup();
    return out;
}

// The parser's keys, LDAP servers, ID lists (identity names left out) and remote IDs of a
// text; keys and passwords as a hash, so that no key reaches a test's output.
std::vector<std::string> Records(const std::string& text, uint32_t capabilities)
{
    std::vector<std::string> out;
    // This document is never loaded. It exists to turn the capabilities into parser switches,
    // which have to be set before the parse because they affect how the text is read.
    CFWCfg doc("gw", "192.0.2.1", 3, "2024-05-06 07:08", 0, capabilities, 8700000, nullptr, "", nullptr);
    // The switches and the parser's tables are shared state, so the lock is held from before
    // SetParserSwitches until the function returns, past the reads and the final Cfg_Cleanup.
    const std::unique_lock<std::mutex> parserLock(Cfg_ParserLock());
    doc.SetParserSwitches(parserLock);
    if (Cfg_ParseBuffer(text.c_str(), text.size()) != 1) {
        out.push_back(std::string("parse failed: ") + Cfg_TakeOutput());
        Cfg_Cleanup();
        return out;
    }
    // The same secret gives the same number of at most five digits, so a changed key shows as a
    // changed line without being printed. std::hash need not agree between runs or libraries, so
    // these numbers are only good for comparison within one run and must not go into a golden.
    auto hash = [](const char* secret) { return std::to_string(std::hash<std::string>()(secret) % 100000); };
    // The disabled flag goes at the end, so the start of a record stays the kind and name that a
    // caller can match by prefix.
    auto line = [&out](CfgOrigin origin, const std::string& text) {
        out.push_back(text + " rem=" + std::to_string(origin.disabled));
    };
    for (uint32_t i = 0; i < Cfg_GetPskCount(); ++i) {
        CfgOrigin origin{};
        // make_unique value-initializes the record, so it starts zeroed like the records declared
        // with {} on the stack.
        auto r = std::make_unique<CfgPskRec>();
        Cfg_GetPsk(&origin, r.get(), i);
        line(origin, std::string("psk ") + r->name + " hex=" + std::to_string(r->hexKey) + " key#" + hash(r->key));
    }
    for (uint32_t i = 0; i < Cfg_GetLdapCount(); ++i) {
        CfgOrigin origin{};
        CfgLdapRec r{};
        Cfg_GetLdap(&origin, &r, i);
        // The merged prefix in the fixtures test matches the start of this line, "ldap", the
        // server name and a space. Changing that start means changing the prefix too.
        line(origin, std::string("ldap ") + r.server + " kind=" + std::to_string(r.addressKind) + " port=" +
                         std::to_string(r.port) + " user=" + r.bindName + " password#" + hash(r.password));
    }
    for (uint32_t i = 0; i < Cfg_GetIdListCount(); ++i) {
        CfgOrigin origin{};
        CfgIdListRec list{};
        Cfg_GetIdList(&origin, &list, i);
        std::string members;
        // Members are asked for by list name and position, not by the list's index. Each is added
        // as type:value in list order, so a reordered list counts as a difference. The closing
        // rem= belongs to the list, not to its members.
        for (uint32_t k = 0; k < Cfg_GetIdCount(list.name); ++k) {
            CfgOrigin member{};
            CfgIdRec id{};
            Cfg_GetId(&member, &id, list.name, k);
            members += " " + std::to_string(id.type) + ":" + id.value;
        }
        line(origin, std::string("idlist ") + list.name + members);
    }
    for (uint32_t i = 0; i < Cfg_GetRemoteIdCount(); ++i) {
        CfgOrigin origin{};
        auto r = std::make_unique<CfgRemoteIdRec>();
        Cfg_GetRemoteId(&origin, r.get(), i);
        line(origin, "remote " + std::to_string(r->idType) + ":" + r->idValue + " hex=" + std::to_string(r->hexKey) +
                         " key#" + hash(r->key));
    }
    for (uint32_t i = 0; i < Cfg_GetTunnelCount(); ++i) {
        CfgOrigin origin{};
        auto r = std::make_unique<CfgTunnelRec>();
        // A refused tunnel still leaves a line with its index, so the same refusal on both sides
        // compares equal and a refusal on one side alone is seen. The continue skips
        // Cfg_FreeTunnel, which is called just for records that were handed out.
        if (!Cfg_GetTunnel(&origin, r.get(), i)) {
            out.push_back("tunnel " + std::to_string(i) + " not handed out");
            continue;
        }
        const CfgTunnelAuthRec& a = r->auth;
        // The AUTH name is made anew at each write: a per-connection copy "k_<n>" names key k.
        std::string key = a.entryName;
        // Digits go first, then underscores: "branch_12" becomes "branch_" and then "branch".
        // Names without connAuth are left whole, since their trailing digits are part of the name.
        // The cast is needed because isdigit is undefined for negative char values.
        if (a.connAuth) {
            while (!key.empty() && std::isdigit(static_cast<unsigned char>(key.back())))
                key.pop_back();
            while (!key.empty() && key.back() == '_')
                key.pop_back();
        }
        std::string roots;
        for (uint32_t k = 0; k < a.rootCertCount; ++k)
            roots += std::string(" ") + a.rootCerts[k];
        // Building a std::string from a null pointer is undefined, so the fields that can be null
        // go through this and print as (null). That also keeps a missing value apart from an empty
        // one.
        auto text = [](const char* t) { return std::string(t ? t : "(null)"); };
        // One long line with all compared fields, so a mismatch prints both tunnels in full. The
        // two XAUTH flags stand side by side as two digits, and the password appears just as its
        // hash. A tunnel field that should survive a write has to be added here to be checked by
        // the fixtures test.
        line(origin, std::string("tunnel ") + r->name + " ike=" + r->ikeProposalList + " esp=" + r->ipsecProposalList +
                         " dns=" + std::to_string(r->gatewayByDns) + ":" + r->gatewayDns + " gw=" + text(r->gateway) +
                         " xauth=" + std::to_string(r->xauth) + std::to_string(r->xauthClient) + " user=" + r->xauthUser +
                         " password#" + hash(r->xauthPassword) + " ip=" + r->localIp + "/" + r->slaveLocalIp + "/" +
                         r->sharedLocalIp + " nets=" + text(r->localNet) + ">" + text(r->remoteNet) +
                         " mtu=" + std::to_string(r->mtu) + " pbr=" + text(r->routingTable) +
                         " mode=" + std::to_string(r->encapsulation) + " cfgmode=" + std::to_string(r->configMode) +
                         " open=" + std::to_string(r->forceOpen) + " dpd=" + std::to_string(r->deadPeerDetection) +
                         " eap=" + std::to_string(r->eap) + " scip=" + std::to_string(r->scip) +
                         " max=" + std::to_string(r->maxIpsecPerIke) + "/" + std::to_string(r->maxIpsecLimitViolations) +
                         " aggr=" + std::to_string(r->aggressiveMode) + " sa=" + std::to_string(r->saGranularity) +
                         " natt=" + std::to_string(r->natTraversal) + " pfs=" + std::to_string(r->pfs) + "/" +
                         std::to_string(r->pfsGroup) + " ike-group=" + std::to_string(r->ikeGroup) +
                         " pad=" + std::to_string(r->dontVerifyPad) + " dhcp=" + std::to_string(r->dhcpOverIpsec) +
                         " route=" + std::to_string(r->addRoute) + " keepalive=" + std::to_string(r->keepalive) + ":" +
                         r->keepaliveSource + ">" + r->keepaliveDest + " auth=" + std::to_string(a.kind) + ":" + key +
                         " host=" + a.hostCert + " roots=" + roots + " idlist=" + a.idList +
                         " local-id=" + std::to_string(a.localIdType) + ":" + a.localIdValue +
                         " enforce=" + std::to_string(a.localIdEnforce));
        // Releases what the parser attached to the auth record. It has to come after the line is
        // built, because a refers to this record and key and roots are made from it.
        Cfg_FreeTunnel(&r->auth);
    }
    Cfg_Cleanup();
    return out;
}

// The body's last line must end in CRLF itself, or END would be joined to it.
std::string Ipsec(const std::string& body) { return "IPSEC\r\n" + body + "END\r\n"; }

// Chosen so that writing has to normalize: "aes-cbc" and "rijndael-cbc" both count as AES, tdes
// gives no key sizes, and esp-life has a soft lifetime that differs from the hard one. The written
// lifetime is L3600_50000 with 3600 50000 in both places, so the hard values win over SOFT 3000 0.
const std::string kAlgorithms =
    "  ALGORITHM aes CIPHER TYPE \"aes-cbc\" MIN_KEY_SIZE 128 MAX_KEY_SIZE 256 DEFAULT_KEY_SIZE 128\r\n"
    "  ALGORITHM aes256 CIPHER TYPE \"rijndael-cbc\" MIN_KEY_SIZE 256 MAX_KEY_SIZE 256 DEFAULT_KEY_SIZE 256\r\n"
    "  ALGORITHM tdes CIPHER TYPE \"3des-cbc\"\r\n"
    "  ALGORITHM bf CIPHER TYPE \"blowfish-cbc\" MIN_KEY_SIZE 128 MAX_KEY_SIZE 448 DEFAULT_KEY_SIZE 192\r\n"
    "  ALGORITHM sha HASH TYPE \"sha1\"\r\n"
    "  ALGORITHM md5 HASH TYPE \"md5\"\r\n"
    "  ALGORITHM hsha HMAC TYPE \"hmac-sha1-96\"\r\n"
    "  ALGORITHM hmd5 HMAC TYPE \"hmac-md5-96\"\r\n"
    "  ALGORITHM xcbc HMAC TYPE \"xcbc-aes\"\r\n"
    "  LIFE ike-life HARD 28800 0\r\n"
    "  LIFE esp-life SOFT 3000 0 HARD 3600 50000\r\n";

// Must stay below kAlgorithms: strings in one file are initialized in the order of their
// definitions, and this one copies the other. "both" mixes tunnel with transport and SHA-1 with
// MD5, "xcbc-only" has no other integrity algorithm, and "off" is disabled. In that order they
// give the flags false, false, true.
const std::string kLists =
    kAlgorithms +
    "  # the IKE offer\r\n"
    "  PROPOSAL ike-aes IKE CIPHER aes HASH sha LIFE ike-life\r\n"
    "  PROPOSAL ike-3des IKE CIPHER tdes HASH md5 LIFE ike-life\r\n"
    "  PROPOSALLIST ike-list ike-aes ike-3des\r\n"
    "  PROPOSAL esp-a ESP CIPHER aes HMAC hsha LIFE esp-life TUNNEL\r\n"
    "  PROPOSAL esp-b ESP CIPHER aes256 HMAC hmd5 LIFE esp-life TRANSPORT\r\n"
    "  PROPOSALLIST both esp-a esp-b\r\n"
    "  PROPOSAL esp-x ESP CIPHER bf HMAC xcbc LIFE esp-life TUNNEL\r\n"
    "  PROPOSALLIST xcbc-only esp-x\r\n"
    "  REM PROPOSAL esp-off ESP CIPHER tdes HMAC hsha LIFE esp-life TUNNEL\r\n"
    "  REM PROPOSALLIST off esp-off\r\n";

TEST(IPsecParser, ProposalListsWriteAFixedPointWithTheSameSummaries)
{
    const std::string input = Ipsec(kLists);
    Written first = LoadAndWrite(input, kVpn);
    ASSERT_TRUE(first.loaded) << first.parserOutput;
    Written second = LoadAndWrite(first.text, kVpn);
    ASSERT_TRUE(second.loaded) << second.parserOutput << first.text;
    EXPECT_EQ(first.text, second.text);
    // Equal texts alone would also pass if the first write had lost something for good. Comparing
    // the original input with the first output closes that gap.
    EXPECT_EQ(Summaries(input), Summaries(first.text)) << first.text;
    // The disabled list stays disabled, line by line.
    EXPECT_EQ((std::vector<bool>{false, false, true}), second.ipsecListsDisabled);

    // Proposals are renamed after their list and a running number, so ike-aes comes back as
    // ike-list_1. "both" grows from two proposals to four, because the summary keeps the union of
    // modes and integrity algorithms and the write spells out each pairing: 2 x 2 = 4. The pieces
    // include line ends and blanks, so spacing is checked too.
    for (const char* piece : {
             "IPSEC\r\n  ALGORITHM C_aes_128_128_256 CIPHER TYPE \"rijndael-cbc\" DEFAULT_KEY_SIZE 128 MIN_KEY_SIZE 128 "
             "MAX_KEY_SIZE 256\r\n",
             "  ALGORITHM sha1 HASH TYPE \"sha1\"\r\n  ALGORITHM md5 HASH TYPE \"md5\"\r\n\r\n",
             "  LIFE L3600_50000 SOFT 3600 50000 HARD 3600 50000\r\n",
             "  # the IKE offer\r\n  PROPOSAL ike-list_1 IKE CIPHER C_aes_128_128_256 HASH sha1 LIFE L28800_0\r\n",
             // Mode 3: Tunnel then Transport for each pair; the AES sizes span both proposals.
             "  PROPOSAL both_1 ESP Tunnel CIPHER C_aes_128_128_256 HMAC sha1-96 LIFE L3600_50000\r\n"
             "  PROPOSAL both_2 ESP Transport CIPHER C_aes_128_128_256 HMAC sha1-96 LIFE L3600_50000\r\n"
             "  PROPOSAL both_3 ESP Tunnel CIPHER C_aes_128_128_256 HMAC md5-96 LIFE L3600_50000\r\n"
             "  PROPOSAL both_4 ESP Transport CIPHER C_aes_128_128_256 HMAC md5-96 LIFE L3600_50000\r\n"
             "  PROPOSALLIST both both_1 both_2 both_3 both_4 \r\n\r\n",
             "  REM PROPOSAL off_1 ESP Tunnel CIPHER C_3des_192_192_192 HMAC sha1-96 LIFE L3600_50000\r\n"
             "  REM PROPOSALLIST off off_1 \r\n\r\n",
         })
        EXPECT_NE(std::string::npos, first.text.find(piece)) << piece << "\n" << first.text;
    // A disabled list puts REM before its proposal lines as well as its own. The prefix must be
    // added once, or the next read would see a different line.
    EXPECT_EQ(std::string::npos, first.text.find("REM REM")) << first.text;
}

TEST(IPsecParser, ListsBecomeAlgorithmElementsAndXcbcIsKept)
{
    // The same elements are expected with and without IKEv2; just the ERROR comment may differ
    // between the two passes.
    for (uint32_t ikev2 : {0u, kIkev2}) {
        Written written = LoadAndWrite(Ipsec(kLists), kVpn | ikev2);
        ASSERT_TRUE(written.loaded) << written.parserOutput;
        const std::string& xml = written.xml;
        EXPECT_NE(std::string::npos,
                  xml.find("<IKEAlgorithms Name=\"ike-list\" NULLEnabled=\"False\" DESEnabled=\"False\" "
                           "DES3Enabled=\"True\" AESEnabled=\"True\" AESMinKeySize=\"128\" AESKeySize=\"128\" "
                           "AESMaxKeySize=\"256\" CAST128Enabled=\"False\" MD5Enabled=\"True\" SHA1Enabled=\"True\" "
                           "Comments=\"the IKE offer\" />"))
            << xml;
        // DES, DES3 and CAST128 are written as "False" when unused, while AES is missing from this
        // element and Blowfish from the IKE one above. The sizes 128, 192 and 448 are the minimum,
        // default and maximum of the algorithm bf.
        EXPECT_NE(std::string::npos,
                  xml.find("<IPsecAlgorithms Name=\"xcbc-only\" NULLEnabled=\"False\" DESEnabled=\"False\" "
                           "DES3Enabled=\"False\" BlowfishEnabled=\"True\" BlowfishMinKeySize=\"128\" "
                           "BlowfishKeySize=\"192\" BlowfishMaxKeySize=\"448\" CAST128Enabled=\"False\" "
                           "MD5Enabled=\"False\" SHA1Enabled=\"False\" XCBCEnabled=\"True\" />"))
            << xml;
        // A disabled list is still converted and carries an attribute, where the 8.x text would
        // have REM.
        EXPECT_NE(std::string::npos, xml.find("<IPsecAlgorithms Name=\"off\" ")) << xml;
        EXPECT_NE(std::string::npos, xml.find(" disabled=\"1\" />")) << xml;
        // Without IKEv2 the gateway refuses a list of XCBC-AES alone: the conversion says so.
        const bool error = xml.find("ERROR: xcbc-only: XCBC-AES is its only integrity algorithm") != std::string::npos;
        // The error must appear in the pass without IKEv2 and must be absent in the other, so the
        // comparison checks both directions.
        EXPECT_EQ(ikev2 == 0, error) << xml;
        EXPECT_EQ(std::string::npos, xml.find("ERROR: both")) << xml;
    }
}

// AH and IPComp proposals (alone or as chain members) have no place in a 9.x algorithm list,
// nor in the model's own 8.x lines of the list: the list keeps its ESP proposals' algorithms,
// its line is marked unconverted and the XML write names it in a WARNING. A list of ESP
// proposals alone says nothing.
TEST(IPsecParser, AhAndIpcompProposalsAreNamedNotDroppedSilently)
{
    // "guarded" reaches its proposals through two chains, which together hold one AH, one IPComp
    // and twice the same ESP proposal. "plain" uses that ESP proposal directly and serves as the
    // counterexample.
    const std::string input = Ipsec("  ALGORITHM aes CIPHER TYPE \"aes-cbc\"\r\n"
                                    "  ALGORITHM hsha HMAC TYPE \"hmac-sha1-96\"\r\n"
                                    "  ALGORITHM lz IPCOMP TYPE \"deflate\"\r\n"
                                    "  LIFE l HARD 3600 0\r\n"
                                    "  PROPOSAL p-ah AH HMAC hsha LIFE l TUNNEL\r\n"
                                    "  PROPOSAL p-esp ESP CIPHER aes HMAC hsha LIFE l TUNNEL\r\n"
                                    "  PROPOSAL p-comp IPCOMP IPCOMP lz LIFE l\r\n"
                                    "  PROPOSALCHAIN ah-esp LIFE l p-ah p-esp\r\n"
                                    "  PROPOSALCHAIN esp-comp LIFE l p-esp p-comp\r\n"
                                    "  PROPOSALLIST guarded ah-esp esp-comp\r\n"
                                    "  PROPOSALLIST plain p-esp\r\n");
    auto doc = fltest::NewDocument({.capabilities = kVpn});
    ASSERT_EQ(1, doc->Load(input.c_str())) << doc->GetParserOutput().Str();
    EXPECT_EQ(std::vector<uint32_t>{11}, doc->GetErrorLines());
    CString xml;
    ASSERT_EQ(1, doc->Write(xml, CFGWRITE_XML, 4, "2024-05-06 07:08", nullptr));
    const std::string x = xml.Str();
    // The 2 is p-ah from the first chain plus p-comp from the second.
    EXPECT_NE(std::string::npos, x.find("<!-- WARNING: guarded: its 2 AH or IPComp proposal(s) have no 9.x form: the "
                                        "list offers the algorithms of its ESP proposals only -->"))
        << x;
    EXPECT_EQ(std::string::npos, x.find("WARNING: plain: its")) << x;
    EXPECT_NE(std::string::npos, x.find("<IPsecAlgorithms Name=\"guarded\" NULLEnabled=\"False\" DESEnabled=\"False\" "
                                        "DES3Enabled=\"False\" AESEnabled=\"True\" "))
        << x;
    // The model's 8.x text reads back to itself.
    Written first = LoadAndWrite(input, kVpn);
    Written second = LoadAndWrite(first.text, kVpn);
    ASSERT_TRUE(second.loaded) << second.parserOutput << first.text;
    // The first write has already left out the AH and IPComp proposals, so this shows that the
    // reduced list is stable, not that the input survives whole.
    EXPECT_EQ(first.text, second.text);
}


TEST(IPsecParser, KeysStandOnlyInTheirPositionsAndWithoutVpnNothingIsWritten)
{
    // Both values are made up and unusual, so a hit in an output can come from nowhere but the
    // planted secret.
    const std::string key = "planted-psk-9f3e";
    const std::string password = "planted-pw-7c1";
    const std::string input = Ipsec(kLists + "  ID hq IP \"192.0.2.1\"\r\n"
                                             "  AUTH hq-psk PSK { ASCII \"" + key + "\" LOCAL_ID hq }\r\n"
                                             "  LDAP 10.0.0.9 { USERNAME \"svc\" PASSWORD \"" + password + "\" }\r\n");
    Written vpn = LoadAndWrite(input, kVpn);
    ASSERT_TRUE(vpn.loaded) << vpn.parserOutput;
    // The counts work in pairs: the first finds the secret in its proper attribute or line, and
    // the second finds it once in the whole output. Together they rule out a copy in a comment, a
    // warning or another element.
    EXPECT_EQ(1u, fltest::CountOf(vpn.xml, "PSKAscii=\"" + key + "\""));
    EXPECT_EQ(1u, fltest::CountOf(vpn.xml, key));
    EXPECT_EQ(1u, fltest::CountOf(vpn.xml, "Password=\"" + password + "\""));
    EXPECT_EQ(1u, fltest::CountOf(vpn.xml, password));
    EXPECT_EQ(1u, fltest::CountOf(vpn.text, "AUTH hq-psk PSK { ASCII \"" + key + "\" }"));
    EXPECT_EQ(1u, fltest::CountOf(vpn.text, key));
    EXPECT_EQ(1u, fltest::CountOf(vpn.text, "PASSWORD \"" + password + "\""));
    EXPECT_EQ(1u, fltest::CountOf(vpn.text, password));
    EXPECT_EQ(std::string::npos, vpn.parserOutput.find(key));

    // Here loaded isn't checked, since LoadAndWrite writes in either case and the outputs are what
    // counts. The search for IPSEC includes its line ends, so it matches the group's header line
    // and not a mention inside other text.
    Written none = LoadAndWrite(Ipsec("  PROPOSAL p IKE CIPHER aes HASH sha LIFE l\r\n"), 0);
    EXPECT_EQ(std::string::npos, none.text.find("\r\nIPSEC\r\n"));
    EXPECT_EQ(std::string::npos, none.xml.find("<!-- IPSEC -->"));
    EXPECT_EQ(std::string::npos, none.xml.find("Algorithms"));
}

// Every algorithm and lifetime line, IKE and IPsec lists in modes 1, 2 and 3, a disabled list,
// XCBC lists, a static pool (ipsec.cfg); lists of the page's names, a predefined pool, and
// names and comments with '"', '<', '&', "--" and bytes above 127 (ipsec-hostile.cfg); keys
// with escapes, LDAP servers and ID lists on a gateway without IKEv2 (ipsec-keys.cfg); remote
// IDs on one with IKEv2 (ipsec-remote.cfg). The 8.x outputs parse to the same records, and
// the XML is well-formed.
TEST(IPsecParser, FixturesMatchTheReviewedGoldens)
{
    const std::string folder = fltest::SourceDir() + "/tests/cfgmodel/";
    std::vector<std::string> xmls;
    const struct {
        std::string name;
        uint32_t capabilities;
        const char* merged;  // a record the same as an earlier one (any case), written once
        // Whole gateways: their goldens stand in golden/e2e/ (which the validation's document
        // test loads), with the outputs of a cluster's master and slave.
        bool wholeGateway;
    } fixtures[] = {{"ipsec", kVpn, nullptr, false},
                    {"ipsec-hostile", kVpn, nullptr, false},
                    {"ipsec-keys", kVpn, "ldap Dir.Example.com ", false},
                    {"ipsec-remote", kVpn | kIkev2, nullptr, false},
                    {"ipsec-tunnels", kVpn | kXauth, nullptr, true},
                    {"ipsec-tunnels-ikev2", kVpn | kIkev2, nullptr, true}};
    for (const auto& [name, capabilities, merged, wholeGateway] : fixtures) {
        SCOPED_TRACE(name);
        const std::string input = fltest::ReadFile(folder + "fixtures/" + name + ".cfg");
        ASSERT_FALSE(input.empty());
        Written written = LoadAndWrite(input, capabilities);
        ASSERT_TRUE(written.loaded) << written.parserOutput;
        std::vector<std::pair<std::string, std::string>> outputs = {{name + ".cfg", written.text},
                                                                     {name + ".xml", written.xml}};
        if (wholeGateway) {
            // Each cluster member is written from a document of its own, loaded from the same
            // input with bit 0x2 added to the capabilities. These outputs go to the goldens and
            // the XML check, but not through the comparison of records.
            for (const auto& [suffix, flags] : {std::pair{"-master.xml", 0x5102}, std::pair{"-slave.xml", 0x6102}}) {
                auto member = fltest::NewDocument({.capabilities = capabilities | 0x2});
                ASSERT_EQ(1, member->Load(input.c_str())) << member->GetParserOutput();
                CString out;
                member->Write(out, flags, 4, "2024-05-06 07:08", nullptr);
                outputs.push_back({name + suffix, out.Str()});
                xmls.push_back(out.Str());
            }
        }
        const std::string goldens = std::string("tests/cfgmodel/") + (wholeGateway ? "golden/e2e/" : "golden/");
        // EXPECT rather than ASSERT lets the loop go on, so one run reports each golden that
        // differs.
        for (const auto& [file, out] : outputs)
            EXPECT_TRUE(fltest::Golden(goldens + file, out));
        // IKE lists write no proposal for the null cipher (9.x keeps it as NULLEnabled).
        std::vector<std::string> expected = Summaries(input);
        // "ciphers=" is 8 characters and the null cipher is the seventh digit, so it stands at
        // offset 8 + 6 = 14. An IKE summary with ciphers=1000001 is therefore expected back as
        // ciphers=1000000. IPsec lists are compared unchanged.
        for (std::string& summary : expected) {
            if (summary.find(" ike=1 ") != std::string::npos)
                summary[summary.find("ciphers=") + 14] = '0';
        }
        EXPECT_EQ(expected, Summaries(written.text));
        std::vector<std::string> records = Records(input, capabilities);
        if (merged) {
            // rfind with position 0 matches at the start of the record only, and the comparison
            // respects case. So the repeated entry in this spelling is dropped from the
            // expectation, while the earlier entry in another spelling stays.
            std::erase_if(records, [prefix = merged](const std::string& record) { return record.rfind(prefix, 0) == 0; });
            EXPECT_NE(std::string::npos, written.xml.find("WARNING: IPSEC: 1 entries are the same as an earlier entry and are written once."));
        }
        // The vectors are compared in order, so a write that rearranges keys, servers or tunnels
        // fails here too.
        EXPECT_EQ(records, Records(written.text, capabilities));
        xmls.push_back(written.xml);
    }
    // This comes last so that the golden and record checks still run on a machine without xmllint.
    if (!fltest::RequirePeerTool("xmllint")) return;
    // One string is expected for each document, empty when it has no problem. With six fixtures
    // and two extra outputs for each of the two whole gateways, that makes 10 empty strings.
    EXPECT_EQ(std::vector<std::string>(xmls.size()), fltest::XmlProblems(xmls));
}

// Tunnels are interfaces: a group and a route naming them load and convert, the document
// stays editable, and the model's 8.x text is read again to the same bytes.
TEST(IPsecParser, TunnelsAreInterfacesAndTheirTextIsAFixedPoint)
{
    const std::string folder = fltest::SourceDir() + "/tests/cfgmodel/fixtures/";
    for (const auto& [name, capabilities] : {std::pair{"ipsec-tunnels", kVpn | kXauth},
                                             std::pair{"ipsec-tunnels-ikev2", kVpn | kIkev2}}) {
        SCOPED_TRACE(name);
        const std::string input = fltest::ReadFile(folder + name + ".cfg");
        auto doc = fltest::NewDocument({.capabilities = capabilities});
        ASSERT_EQ(1, doc->Load(input.c_str())) << doc->GetParserOutput();
        EXPECT_FALSE(doc->IsTextModeOnly()) << doc->GetParserOutput();
        CFWCfgSect* tunnels = doc->FindSection("VPNIFACES");
        ASSERT_NE(nullptr, tunnels);
        ASSERT_LT(0, tunnels->GetItemCount());
        // Compares pointers: the lookup by name must give the very object held in VPNIFACES, not
        // another interface of that name.
        EXPECT_EQ(tunnels->GetItem(0), doc->FindInterface(tunnels->GetItem(0)->GetName()));
        Written first = LoadAndWrite(input, capabilities);
        Written second = LoadAndWrite(first.text, capabilities);
        ASSERT_TRUE(second.loaded) << second.parserOutput;
        EXPECT_EQ(first.text, second.text);
    }
    // Follows the references to tunnels from other groups: the interface group and the route must
    // still name them in the 8.x text and the XML.
    Written groups = LoadAndWrite(fltest::ReadFile(folder + "ipsec-tunnels.cfg"), kVpn | kXauth);
    EXPECT_NE(std::string::npos, groups.text.find("  vpns  branch,second\r\n"));
    EXPECT_NE(std::string::npos, groups.xml.find("<InterfaceGroup Name=\"vpns\" Members=\"branch,second\" "));
    EXPECT_NE(std::string::npos, groups.xml.find("<Route Network=\"172.30.0.0/16\" Interface=\"branch\" "));
}

// On an IKEv2 gateway a certificate tunnel's identity comes from its host certificate (made
// here by openssl): a LOCAL_ID equal to the first alternative name is dropped at load and
// written from the certificate again; an IPv6 first name (colons inside) is never taken.
TEST(IPsecParser, CertificateTunnelsTakeTheirIdentityFromTheCertificate)
{
    if (!fltest::RequirePeerTool("openssl")) return;
    fltest::TempDir dir;
    // The CERTFILE and PRIVKEYFILE names in the input have no path; the files are made in this
    // subfolder of the folder given to the document.
    const std::string certs = dir.path() + "/Certificates/";
    ASSERT_EQ(0, fltest::RunCommand({"mkdir", "-p", certs}).exitCode);
    // A small configuration of its own keeps the result independent of the machine's openssl
    // settings, and prompt=no keeps the command from waiting for input. The subject itself comes
    // from -subj.
    fltest::WriteFile(dir.path() + "/req.cnf", "[req]\ndistinguished_name=dn\nprompt=no\n[dn]\n");
    // The order of the names is the point. "mail" starts with the e-mail address that should
    // become the identity. "six" starts with an IPv6 address followed by a DNS name, and that
    // second name must not be used in its place.
    for (const auto& [name, san] : {std::pair{"mail", "email:gw@example.com,DNS:gw.example.com"},
                                    std::pair{"six", "IP:2001:db8::1,DNS:six.example.com"}}) {
        const fltest::CommandResult r = fltest::RunCommand(
            {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
             certs + name + ".key", "-out", certs + name + ".cer", "-days", "30", "-subj", std::string("/CN=") + name,
             "-addext", std::string("subjectAltName=") + san, "-config", dir.path() + "/req.cnf"});
        ASSERT_EQ(0, r.exitCode) << r.err;
    }
    // Three cases: the first connection names an ID that equals the certificate's address except
    // for case (GW against gw), the second names none, and the third uses the certificate with the
    // IPv6 name. NETOBJECTS and CERTIFICATES come first because the IPSEC lines refer to their
    // entries.
    const std::string input =
        "NETOBJECTS\r\n  lannet 10.0.0.0/24\r\nEND\r\n"
        "CERTIFICATES\r\n  CERT mail { CERTFILE mail.cer PRIVKEYFILE mail.key }\r\n"
        "  CERT six { CERTFILE six.cer PRIVKEYFILE six.key }\r\nEND\r\n" +
        Ipsec("  ALGORITHM aes CIPHER TYPE \"aes-cbc\"\r\n  ALGORITHM sha HASH TYPE \"sha1\"\r\n"
              "  ALGORITHM hm HMAC TYPE \"hmac-sha1-96\"\r\n  LIFE l HARD 3600 0\r\n"
              "  PROPOSAL i IKE CIPHER aes HASH sha LIFE l\r\n  PROPOSAL e ESP CIPHER aes HMAC hm LIFE l\r\n"
              "  PROPOSALLIST ikel i\r\n  PROPOSALLIST espl e\r\n  ID same EMAIL \"GW@example.com\"\r\n"
              "  AUTH same-id CERT { HOSTCERT mail ROOTCERT six LOCAL_ID same CONN_AUTH }\r\n"
              "  AUTH no-id CERT { HOSTCERT mail ROOTCERT six }\r\n"
              "  AUTH v6 CERT { HOSTCERT six ROOTCERT mail }\r\n"
              "  CONN a LOCAL_NET lannet REMOTE_NET 172.16.0.0/16 IKEPROPLIST ikel IPSECPROPLIST espl AUTH same-id\r\n"
              "  CONN b LOCAL_NET lannet REMOTE_NET 172.17.0.0/16 IKEPROPLIST ikel IPSECPROPLIST espl AUTH no-id\r\n"
              "  CONN c LOCAL_NET lannet REMOTE_NET 172.18.0.0/16 IKEPROPLIST ikel IPSECPROPLIST espl AUTH v6\r\n");
    auto doc = fltest::NewDocument({.capabilities = kVpn | kIkev2, .folder = dir.path().c_str()});
    ASSERT_EQ(1, doc->Load(input.c_str())) << doc->GetParserOutput();
    CString text;
    doc->Write(text, 0, 4, "2024-05-06 07:08", nullptr);
    CString xml;
    doc->Write(xml, CFGWRITE_XML, 4, "2024-05-06 07:08", nullptr);
    const std::string t = text.Str();
    // Both tunnels must come out alike. The address is in the certificate's lower case even for
    // the one whose input said GW, which shows it was written from the certificate, and CONN_AUTH
    // is there even for the one whose input had none.
    for (const char* tunnel : {"a", "b"}) {
        SCOPED_TRACE(tunnel);
        EXPECT_NE(std::string::npos,
                  t.find(std::string("  ID loc_id_") + tunnel + " EMAIL \"gw@example.com\"  CONN_ID\r\n"))
            << t;
        EXPECT_NE(std::string::npos, t.find(std::string("LOCAL_ID loc_id_") + tunnel + " CONN_AUTH  }")) << t;
    }
    // The third tunnel gets no ID at all, and the XML has no LocalIDType for any of the three.
    EXPECT_EQ(std::string::npos, t.find("loc_id_c")) << t;
    EXPECT_EQ(std::string::npos, xml.Str().find("LocalIDType")) << xml.Str();
    // The text reads again with the same identities.
    const std::vector<std::string> records = Records(t, kVpn | kIkev2);
    size_t withId = 0;
    // The comparison yields 0 or 1, so the sum counts matching records. The 2 before the colon is
    // the parser's type for an EMAIL identity, and the expected count is the first two tunnels.
    for (const std::string& record : records)
        withId += record.find("local-id=2:gw@example.com") != std::string::npos;
    EXPECT_EQ(2u, withId);
}

TEST(IPsecParser, ConfigModePoolWritesItsLineWithoutRem)
{
    const std::string input = Ipsec("REM CFGMODEPOOL POOL 10.5.0.0-10.5.0.255 NET_MASK 255.255.255.0 DNS1 10.0.0.53 NBNS1 10.0.0.54 "
              "DHCP1 10.0.0.67 SUBNETS 10.1.0.0/16\r\n");
    Written written = LoadAndWrite(input, kVpn);
    ASSERT_TRUE(written.loaded) << written.parserOutput;
    // The expected piece has two blanks before CFGMODEPOOL. A line with REM would have just one
    // there, so it could not match.
    EXPECT_NE(std::string::npos,
              written.text.find("  CFGMODEPOOL  POOL 10.5.0.0/24  NET_MASK 255.255.255.0 DNS1 10.0.0.53 "
                                "NBNS1 10.0.0.54 DHCP1 10.0.0.67 SUBNETS 10.1.0.0/16 \r\n\r\n"))
        << written.text;
    EXPECT_NE(std::string::npos,
              written.xml.find("<ConfigModePool IPPoolType=\"Static\" IPPoolAddress=\"10.5.0.0/24\""))
        << written.xml;
    // The second load reads the /24 form instead of the range, so equal texts show that both
    // spellings lead to the same pool line.
    Written again = LoadAndWrite(written.text, kVpn);
    EXPECT_EQ(written.text, again.text);
}

}  // namespace
