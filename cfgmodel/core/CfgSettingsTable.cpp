// The settings elements of the 9.x XML in writing order: for each row the 8.x setting read,
// the attribute written and the only keywords that may be written (none: no check).
#include "cfgmodel/core/CfgSettingsTable.h"

namespace {

// Each keyword list ends with a null pointer, because a row holds only a pointer to the list and
// no length. Leaving the null out would let a reader run past the array. The lists are shared:
// this one serves Log0000Src, UnknownVLANTags, StaticARPChanges, NullEnetSender and
// LocalUndelivered, so a word added here becomes allowed for all five.
const char* const kKeywords0[] = {"Drop", "DropLog", nullptr};
// The most shared list, used by fourteen rows in the IP, fragment, ARP, routing and miscellaneous
// tables. A word that only one of them may take needs a list of its own.
const char* const kKeywords1[] = {"Ignore", "Log", "Drop", "DropLog", nullptr};
// Used by LayerSizeConsistency alone. It has no Ignore, which is the one difference from the next
// list.
const char* const kKeywords2[] = {"ValidateSilent", "ValidateLogBad", nullptr};
// For the two option size rows, IPOptionSizes and TCPOptionSizes, which may also be ignored.
const char* const kKeywords3[] = {"Ignore", "ValidateSilent", "ValidateLogBad", nullptr};
// For the IP options that have a row of their own (IPOPT_SR, IPOPT_TS and IPOPT_RTRALT).
// IPOPT_OTHER takes the shorter Ignore, Log, Drop, DropLog list instead, with no Validate words.
const char* const kKeywords4[] = {"Ignore", "Log", "ValidateSilent", "ValidateLogBad", "ValidateLog", "Drop", "DropLog", nullptr};
// For flags and reserved bits: IPRF and the nine TCP rows from TCPSynUrg to TCPNULL. Its Strip
// words set it apart from the plain Ignore, Log, Drop, DropLog list.
const char* const kKeywords5[] = {"Ignore", "Log", "StripSilent", "StripLog", "Drop", "DropLog", nullptr};
// For TCPMSSOnLow and TCPMSSOnHigh. It has the same shape as the list above, with Adjust in place
// of Strip.
const char* const kKeywords6[] = {"Ignore", "Log", "Adjust", "AdjustLog", "Drop", "DropLog", nullptr};
// For the seven TCPOPT_ rows. Ignore, Log and ValidateSilent are missing here, so a value that is
// allowed for an IP option is not always allowed for a TCP option.
const char* const kKeywords7[] = {"ValidateLogBad", "ValidateLog", "StripSilent", "StripLogBad", "StripLog", "Drop", "DropLog", nullptr};
// Used by ConnReplace alone, with three actions that each have a logging form.
const char* const kKeywords8[] = {"Drop", "DropLog", "Reject", "RejectLog", "Replace", "ReplaceLog", nullptr};
// Used by LogConnections alone. The other Log rows of the state table carry no list.
const char* const kKeywords9[] = {"NoLog", "Log", "LogOC", "LogOCAll", "LogAll", nullptr};
// Used by IllegalFrags alone. DropLog, DropLogPacket and DropLogAll are separate words, so a match
// on the beginning of a word would not tell them apart.
const char* const kKeywords10[] = {"Drop", "DropLog", "DropPacket", "DropLogPacket", "DropLogAll", nullptr};
// Used by DuplicateFragData alone. After None the numbers double from 2 to 512, so Check2 and
// Check4 are in the list but Check1 and Check3 are not.
const char* const kKeywords11[] = {"None", "Check2", "Check4", "Check8", "Check16", "Check32", "Check64", "Check128", "Check256", "Check512", nullptr};
// Used by FragReassemblyFail alone. It is the list below with a Subseq form added to both
// LogSuspect and LogAll.
const char* const kKeywords12[] = {"NoLog", "LogSuspect", "LogSuspectSubseq", "LogAll", "LogAllSubseq", nullptr};
// For DroppedFrags and DuplicateFrags, which do not take the Subseq words.
const char* const kKeywords13[] = {"NoLog", "LogSuspect", "LogAll", nullptr};
// Used by SSL_ProcessingPriority alone.
const char* const kKeywords14[] = {"VeryHigh", "High", "Normal", "Low", "VeryLow", nullptr};
// For SNMPIfDescription and SNMPIfAlias. It holds every ordered choice of one, two or three parts
// out of name, hardware and comment: 3 + 6 + 6 = 15 words. A part standing alone is spelled out
// (Hardware, Comment), but shortened in a combination (Hw, Cmnt), so HardwareName is not a valid
// word while HwName is.
const char* const kKeywords15[] = {"Name", "Hardware", "Comment", "NameHw", "HwName", "NameCmnt", "CmntName", "HwCmnt", "CmntHw", "NameHwCmnt", "HwNameCmnt", "NameCmntHw", "HwCmntName", "CmntNameHw", "CmntHwName", nullptr};
// Shared by the DHCP server's lease policy and the DHCP relay's relay policy, so the two must go
// on taking the same words.
const char* const kKeywords16[] = {"Disabled", "ReconfShut", "ReconfShutTimer", nullptr};
// For ARPQueryNoSenderIP, ARPMulticast and ARPBroadcast. The second word is Log, not AcceptLog as
// in the otherwise equal list two below, so the two lists cannot be merged.
const char* const kKeywords17[] = {"Accept", "Log", "Drop", "DropLog", nullptr};
// Used by ARPSenderIP alone.
const char* const kKeywords18[] = {"AcceptAny", "Validate", nullptr};
// For UnsolicitedARPReplies and ARPChanges, where the logging form of Accept is AcceptLog.
const char* const kKeywords19[] = {"Accept", "AcceptLog", "Drop", "DropLog", nullptr};
// Used by ARPRequests alone, which has no logging forms.
const char* const kKeywords20[] = {"Accept", "Drop", nullptr};
// Used by ARPIPCollision alone.
const char* const kKeywords21[] = {"Drop", "Notify", nullptr};
// For BroadcastEnetSender and MulticastEnetSender. NullEnetSender takes only Drop and DropLog, so
// it can be neither accepted nor rewritten.
const char* const kKeywords22[] = {"Accept", "AcceptLog", "Rewrite", "RewriteLog", "Drop", "DropLog", nullptr};
// For IGMPLowestCompatibleVersion and IGMPRouterVersion. The version is written as a word, so a
// bare 3 is not in the list.
const char* const kKeywords23[] = {"IGMPv1", "IGMPv2", "IGMPv3", nullptr};
// Used by ScrSave alone.
const char* const kKeywords24[] = {"ScrSaveBlank", "ScrSaveFire", "ScrSaveNone", nullptr};
// Used by StatusBar alone.
const char* const kKeywords25[] = {"Auto", "Enabled", "Disabled", nullptr};
// Ring sizes are kept as text, like the other keywords. This list doubles from 16 to 8192 for both
// e1000 rows, so 1024 is allowed and 1000 is not.
const char* const kKeywords26[] = {"16", "32", "64", "128", "256", "512", "1024", "2048", "4096", "8192", nullptr};
// For both e100 rows: the list above without 8192.
const char* const kKeywords27[] = {"16", "32", "64", "128", "256", "512", "1024", "2048", "4096", nullptr};
// For the four yukon and yukonii rows. It has the widest range of the ring lists, thirteen sizes
// from 8 to 32768.
const char* const kKeywords28[] = {"8", "16", "32", "64", "128", "256", "512", "1024", "2048", "4096", "8192", "16384", "32768", nullptr};
// For both bne2 rows, and the one ring list that starts as high as 64: 16 and 32 are allowed for
// the other drivers but not here.
const char* const kKeywords29[] = {"64", "128", "256", "512", "1024", "2048", "4096", "8192", "16384", nullptr};
// For both r8169 rows, ending at 1024, so a 2048 that suits the e100 rows is not allowed here.
const char* const kKeywords30[] = {"16", "32", "64", "128", "256", "512", "1024", nullptr};

// Each row gives the name read, the name written, the keyword list or null, and a row kind. Rows
// are written in the order they stand, so moving one moves its attribute in the output. Sixteen of
// the 25 rows here have keywords. The nine others, such as TTLMin and DefaultTTL, pass without a
// keyword check. The broadcast TTL rows stand at the end, apart from the other TTL rows.
const CfgSettingRow kIPSettings[] = {
    {"LogChecksumErrors", "LogChecksumErrors", nullptr, CfgRowPlain},
    {"LogNonIP4", "LogNonIP4", nullptr, CfgRowPlain},
    {"LogReceivedTTL0", "LogReceivedTTL0", nullptr, CfgRowPlain},
    {"Log0000Src", "Log0000Src", kKeywords0, CfgRowPlain},
    {"Block0Net", "Block0Net", kKeywords1, CfgRowPlain},
    {"Block127Net", "Block127Net", kKeywords1, CfgRowPlain},
    {"BlockMulticastSrc", "BlockMulticastSrc", kKeywords1, CfgRowPlain},
    {"TTLMin", "TTLMin", nullptr, CfgRowPlain},
    {"TTLMinMulticast", "TTLMinMulticast", nullptr, CfgRowPlain},
    {"TTLOnLow", "TTLOnLow", kKeywords1, CfgRowPlain},
    {"TTLOnLowMulticast", "TTLOnLowMulticast", kKeywords1, CfgRowPlain},
    {"DefaultTTL", "DefaultTTL", nullptr, CfgRowPlain},
    {"LayerSizeConsistency", "LayerSizeConsistency", kKeywords2, CfgRowPlain},
    {"SecuRemoteUDPEncapCompat", "SecuRemoteUDPEncapCompat", nullptr, CfgRowPlain},
    {"IPOptionSizes", "IPOptionSizes", kKeywords3, CfgRowPlain},
    {"IPOPT_SR", "IPOPT_SR", kKeywords4, CfgRowPlain},
    {"IPOPT_TS", "IPOPT_TS", kKeywords4, CfgRowPlain},
    {"IPOPT_RTRALT", "IPOPT_RTRALT", kKeywords4, CfgRowPlain},
    {"IPOPT_OTHER", "IPOPT_OTHER", kKeywords1, CfgRowPlain},
    {"DirectedBroadcasts", "DirectedBroadcasts", kKeywords1, CfgRowPlain},
    {"IPRF", "IPRF", kKeywords5, CfgRowPlain},
    {"StripDFOnSmall", "StripDFOnSmall", nullptr, CfgRowPlain},
    {"MulticastIPEnetOnMismatch", "MulticastIPEnetOnMismatch", kKeywords1, CfgRowPlain},
    {"TTLMinBroadcast", "TTLMinBroadcast", nullptr, CfgRowPlain},
    {"TTLOnLowBroadcast", "TTLOnLowBroadcast", kKeywords1, CfgRowPlain},
};
// Three groups of rows share a list: the two MSS limits actions, the TCPOPT_ rows and the flag
// rows. TCPMSSMin and TCPMSSMax have no keywords of their own, while the matching TCPMSSOnLow and
// TCPMSSOnHigh do.
const CfgSettingRow kTCPSettings[] = {
    {"TCPOptionSizes", "TCPOptionSizes", kKeywords3, CfgRowPlain},
    {"TCPMSSMin", "TCPMSSMin", nullptr, CfgRowPlain},
    {"TCPMSSOnLow", "TCPMSSOnLow", kKeywords6, CfgRowPlain},
    {"TCPMSSMax", "TCPMSSMax", nullptr, CfgRowPlain},
    {"TCPMSSVPNMax", "TCPMSSVPNMax", nullptr, CfgRowPlain},
    {"TCPMSSOnHigh", "TCPMSSOnHigh", kKeywords6, CfgRowPlain},
    {"TCPMSSLogLevel", "TCPMSSLogLevel", nullptr, CfgRowPlain},
    {"TCPMSSAutoClamping", "TCPMSSAutoClamping", nullptr, CfgRowPlain},
    {"TCPZeroUnusedACK", "TCPZeroUnusedACK", nullptr, CfgRowPlain},
    {"TCPZeroUnusedURG", "TCPZeroUnusedURG", nullptr, CfgRowPlain},
    {"TCPOPT_WSOPT", "TCPOPT_WSOPT", kKeywords7, CfgRowPlain},
    {"TCPOPT_SACK", "TCPOPT_SACK", kKeywords7, CfgRowPlain},
    {"TCPOPT_TSOPT", "TCPOPT_TSOPT", kKeywords7, CfgRowPlain},
    {"TCPOPT_ALTCHKREQ", "TCPOPT_ALTCHKREQ", kKeywords7, CfgRowPlain},
    {"TCPOPT_ALTCHKDATA", "TCPOPT_ALTCHKDATA", kKeywords7, CfgRowPlain},
    {"TCPOPT_CC", "TCPOPT_CC", kKeywords7, CfgRowPlain},
    {"TCPOPT_OTHER", "TCPOPT_OTHER", kKeywords7, CfgRowPlain},
    {"TCPSynUrg", "TCPSynUrg", kKeywords5, CfgRowPlain},
    {"TCPSynPsh", "TCPSynPsh", kKeywords5, CfgRowPlain},
    {"TCPSynRst", "TCPSynRst", kKeywords5, CfgRowPlain},
    {"TCPSynFin", "TCPSynFin", kKeywords5, CfgRowPlain},
    {"TCPFinUrg", "TCPFinUrg", kKeywords5, CfgRowPlain},
    {"TCPUrg", "TCPUrg", kKeywords5, CfgRowPlain},
    {"TCPECN", "TCPECN", kKeywords5, CfgRowPlain},
    {"TCPRF", "TCPRF", kKeywords5, CfgRowPlain},
    {"TCPNULL", "TCPNULL", kKeywords5, CfgRowPlain},
    {"TCPAllowReopen", "TCPAllowReopen", nullptr, CfgRowPlain},
};
// Neither row has a keyword list, so no word check applies to this element.
const CfgSettingRow kICMPSettings[] = {
    {"ICMPSendPerSecLimit", "ICMPSendPerSecLimit", nullptr, CfgRowPlain},
    {"SilentlyDropStateICMPErrors", "SilentlyDropStateICMPErrors", nullptr, CfgRowPlain},
};
// MaxConnections is the one row in all the tables with the kind CfgRowMaxConnections, so code that
// handles this kind deals with this setting alone. ConnReplace and LogConnections are the only
// rows here with keywords.
const CfgSettingRow kStateSettings[] = {
    {"ConnReplace", "ConnReplace", kKeywords8, CfgRowPlain},
    {"LogOpenFails", "LogOpenFails", nullptr, CfgRowPlain},
    {"LogReverseOpens", "LogReverseOpens", nullptr, CfgRowPlain},
    {"LogStateViolations", "LogStateViolations", nullptr, CfgRowPlain},
    {"LogConnections", "LogConnections", kKeywords9, CfgRowPlain},
    {"LogConnectionUsage", "LogConnectionUsage", nullptr, CfgRowPlain},
    {"MaxConnections", "MaxConnections", nullptr, CfgRowMaxConnections},
};
// All eight rows keep their name and have no keywords, AllowBothSidesToKeepConnAlive_UDP among the
// lifetimes included.
const CfgSettingRow kConnTimeoutSettings[] = {
    {"ConnLife_TCP_SYN", "ConnLife_TCP_SYN", nullptr, CfgRowPlain},
    {"ConnLife_TCP", "ConnLife_TCP", nullptr, CfgRowPlain},
    {"ConnLife_TCP_FIN", "ConnLife_TCP_FIN", nullptr, CfgRowPlain},
    {"ConnLife_UDP", "ConnLife_UDP", nullptr, CfgRowPlain},
    {"AllowBothSidesToKeepConnAlive_UDP", "AllowBothSidesToKeepConnAlive_UDP", nullptr, CfgRowPlain},
    {"ConnLife_Ping", "ConnLife_Ping", nullptr, CfgRowPlain},
    {"ConnLife_IGMP", "ConnLife_IGMP", nullptr, CfgRowPlain},
    {"ConnLife_Other", "ConnLife_Other", nullptr, CfgRowPlain},
};
// One row per protocol, then MaxOtherSubIPLen and the logging row. Names are unchanged and no row
// has keywords.
const CfgSettingRow kLengthLimSettings[] = {
    {"MaxTCPLen", "MaxTCPLen", nullptr, CfgRowPlain},
    {"MaxUDPLen", "MaxUDPLen", nullptr, CfgRowPlain},
    {"MaxICMPLen", "MaxICMPLen", nullptr, CfgRowPlain},
    {"MaxGRELen", "MaxGRELen", nullptr, CfgRowPlain},
    {"MaxESPLen", "MaxESPLen", nullptr, CfgRowPlain},
    {"MaxAHLen", "MaxAHLen", nullptr, CfgRowPlain},
    {"MaxSKIPLen", "MaxSKIPLen", nullptr, CfgRowPlain},
    {"MaxOSPFLen", "MaxOSPFLen", nullptr, CfgRowPlain},
    {"MaxIPIPLen", "MaxIPIPLen", nullptr, CfgRowPlain},
    {"MaxIPCompLen", "MaxIPCompLen", nullptr, CfgRowPlain},
    {"MaxL2TPLen", "MaxL2TPLen", nullptr, CfgRowPlain},
    {"MaxOtherSubIPLen", "MaxOtherSubIPLen", nullptr, CfgRowPlain},
    {"LogOversizedPackets", "LogOversizedPackets", nullptr, CfgRowPlain},
};
// DuplicateFragData and DuplicateFrags are easy to mix up, but they are separate settings with
// different lists: the first takes None or a Check word, the second NoLog, LogSuspect or LogAll.
// FragmentedICMP uses the general Ignore, Log, Drop, DropLog list.
const CfgSettingRow kFragSettings[] = {
    {"PseudoReass_MaxConcurrent", "PseudoReass_MaxConcurrent", nullptr, CfgRowPlain},
    {"IllegalFrags", "IllegalFrags", kKeywords10, CfgRowPlain},
    {"DuplicateFragData", "DuplicateFragData", kKeywords11, CfgRowPlain},
    {"FragReassemblyFail", "FragReassemblyFail", kKeywords12, CfgRowPlain},
    {"DroppedFrags", "DroppedFrags", kKeywords13, CfgRowPlain},
    {"DuplicateFrags", "DuplicateFrags", kKeywords13, CfgRowPlain},
    {"FragmentedICMP", "FragmentedICMP", kKeywords1, CfgRowPlain},
    {"MinimumFragLength", "MinimumFragLength", nullptr, CfgRowPlain},
    {"ReassTimeout", "ReassTimeout", nullptr, CfgRowPlain},
    {"ReassTimeLimit", "ReassTimeLimit", nullptr, CfgRowPlain},
    {"ReassDoneLinger", "ReassDoneLinger", nullptr, CfgRowPlain},
    {"ReassIllegalLinger", "ReassIllegalLinger", nullptr, CfgRowPlain},
};
// These rows keep their LocalReass_ prefix when written, unlike the DHCP tables below, where the
// prefix is dropped.
const CfgSettingRow kLocalReassSettings[] = {
    {"LocalReass_MaxConcurrent", "LocalReass_MaxConcurrent", nullptr, CfgRowPlain},
    {"LocalReass_MaxSize", "LocalReass_MaxSize", nullptr, CfgRowPlain},
    {"LocalReass_NumLarge", "LocalReass_NumLarge", nullptr, CfgRowPlain},
};
// Only the priority row is checked against keywords. The cipher suite rows each carry the full
// suite name on both sides, so a change to one side would break the match between what is read and
// what is written.
const CfgSettingRow kSSLSettings[] = {
    {"SSL_ProcessingPriority", "SSL_ProcessingPriority", kKeywords14, CfgRowPlain},
    {"TLS_RSA_WITH_3DES_168_SHA1", "TLS_RSA_WITH_3DES_168_SHA1", nullptr, CfgRowPlain},
    {"TLS_RSA_WITH_RC4_128_SHA1", "TLS_RSA_WITH_RC4_128_SHA1", nullptr, CfgRowPlain},
    {"TLS_RSA_WITH_RC4_128_MD5", "TLS_RSA_WITH_RC4_128_MD5", nullptr, CfgRowPlain},
    {"TLS_RSA_EXPORT1024_WITH_RC4_56_SHA1", "TLS_RSA_EXPORT1024_WITH_RC4_56_SHA1", nullptr, CfgRowPlain},
    {"TLS_RSA_EXPORT512_WITH_RC4_40_MD5", "TLS_RSA_EXPORT512_WITH_RC4_40_MD5", nullptr, CfgRowPlain},
    {"TLS_RSA_EXPORT512_WITH_RC2_40_MD5", "TLS_RSA_EXPORT512_WITH_RC2_40_MD5", nullptr, CfgRowPlain},
    {"TLS_RSA_EXPORT_WITH_NULL_SHA1", "TLS_RSA_EXPORT_WITH_NULL_SHA1", nullptr, CfgRowPlain},
    {"TLS_RSA_EXPORT_WITH_NULL_MD5", "TLS_RSA_EXPORT_WITH_NULL_MD5", nullptr, CfgRowPlain},
};
const CfgSettingRow kRemoteMgmtSettings[] = {
    {"WebUIBeforeRules", "WebUIBeforeRules", nullptr, CfgRowPlain},
    {"WebUISessionTimeout", "WebUIIdleTimeout", nullptr, CfgRowPlain},
    {"LocalSessionTimeout", "LocalConsoleIdleTimeout", nullptr, CfgRowPlain},
    {"TolvexSessionTimeout", "TolvexIdleTimeout", nullptr, CfgRowPlain},
    {"TolvexBeforeRules", "TolvexBeforeRules", nullptr, CfgRowPlain},
    {"TolVexMaxChannels", "TolVexMaxChannels", nullptr, CfgRowPlain},
    {"TolvexBiDirTimeout", "TolvexBiDirTimeout", nullptr, CfgRowPlain},
    {"WWWSrv_HTTPPort", "WWWSrv_HTTPPort", nullptr, CfgRowPlain},
    {"WWWSrv_HTTPSPort", "WWWSrv_HTTPSPort", nullptr, CfgRowPlain},
    {"HTTPSCertificate", "HTTPSCertificate", nullptr, CfgRowCertificateWarning},
    {"SNMPBeforeRules", "SNMPBeforeRules", nullptr, CfgRowPlain},
    {"SNMPReqLimit", "SNMPRequestLimit", nullptr, CfgRowPlain},
    {"SNMPSysContact", "SNMPSysContact", nullptr, CfgRowPlain},
    {"SNMPSysName", "SNMPSysName", nullptr, CfgRowPlain},
    {"SNMPSysLocation", "SNMPSysLocation", nullptr, CfgRowPlain},
    {"SNMPifDescr", "SNMPIfDescription", kKeywords15, CfgRowPlain},
    {"SNMPifAlias", "SNMPIfAlias", kKeywords15, CfgRowPlain},
};
// Both names are the same on the two sides, and neither row has keywords.
const CfgSettingRow kLogSettings[] = {
    {"LogSendPerSecLimit", "LogSendPerSecLimit", nullptr, CfgRowPlain},
    {"AlarmRepeatInterval", "AlarmRepeatInterval", nullptr, CfgRowPlain},
};
// The DHCPServer_ prefix is dropped in writing, since the element already names the server. The
// policy also gains Auto: DHCPServer_SaveLeasePolicy is written as AutoSaveLeasePolicy, which puts
// it in line with AutoSaveLeaseInterval.
const CfgSettingRow kDHCPServerSettings[] = {
    {"DHCPServer_SaveLeasePolicy", "AutoSaveLeasePolicy", kKeywords16, CfgRowPlain},
    {"DHCPServer_AutoSaveLeaseInterval", "AutoSaveLeaseInterval", nullptr, CfgRowPlain},
};
// Follows the server table: DHCPRelay_MaxHops is written as MaxHops, and DHCPRelay_SaveRelayPolicy
// becomes AutoSaveRelayPolicy. The short names are clear only inside their element, so a lookup by
// written name has to know the element too.
const CfgSettingRow kDHCPRelaySettings[] = {
    {"DHCPRelay_MaxTransactions", "MaxTransactions", nullptr, CfgRowPlain},
    {"DHCPRelay_TransactionTimeout", "TransactionTimeout", nullptr, CfgRowPlain},
    {"DHCPRelay_MaxPPMPerIface", "MaxPPMPerIface", nullptr, CfgRowPlain},
    {"DHCPRelay_MaxHops", "MaxHops", nullptr, CfgRowPlain},
    {"DHCPRelay_MaxLeaseTime", "MaxLeaseTime", nullptr, CfgRowPlain},
    {"DHCPRelay_MaxAutoRoutes", "MaxAutoRoutes", nullptr, CfgRowPlain},
    {"DHCPRelay_SaveRelayPolicy", "AutoSaveRelayPolicy", kKeywords16, CfgRowPlain},
    {"DHCPRelay_AutoSaveRelayInterval", "AutoSaveRelayInterval", nullptr, CfgRowPlain},
};
// An element of a single row. Its count still comes from sizeof, so a second row needs no other
// change.
const CfgSettingRow kVLANSettings[] = {
    {"UnknownVLANTags", "UnknownVLANTags", kKeywords0, CfgRowPlain},
};
// Only the last three of the 25 rows are renamed, and they lose the IPsec prefix. IPsecDPDwMetric
// is written as DPDMetric, without the small w, so cutting off the prefix would not give the right
// name. The other rows keep the exact spelling they are read with, including
// IpsecUseClientCfgModeAttributes with its small p.
const CfgSettingRow kIPsecTunnelSettings[] = {
    {"IPsecMaxRules", "IPsecMaxRules", nullptr, CfgRowPlain},
    {"IPsecMaxTunnels", "IPsecMaxTunnels", nullptr, CfgRowPlain},
    {"IKESendInitialContact", "IKESendInitialContact", nullptr, CfgRowPlain},
    {"IKESendCRLs", "IKESendCRLs", nullptr, CfgRowPlain},
    {"IPsecBeforeRules", "IPsecBeforeRules", nullptr, CfgRowPlain},
    {"IKECRLValidityTime", "IKECRLValidityTime", nullptr, CfgRowPlain},
    {"IKEMaxCAPath", "IKEMaxCAPath", nullptr, CfgRowPlain},
    {"IPsecCertCacheMaxCerts", "IPsecCertCacheMaxCerts", nullptr, CfgRowPlain},
    {"IPsecGWNameCacheTime", "IPsecGWNameCacheTime", nullptr, CfgRowPlain},
    {"IPsecSAKeepTime", "IPsecSAKeepTime", nullptr, CfgRowPlain},
    {"IPsecForceRequireCookie", "IPsecForceRequireCookie", nullptr, CfgRowPlain},
    {"IpsecUseClientCfgModeAttributes", "IpsecUseClientCfgModeAttributes", nullptr, CfgRowPlain},
    {"IPsecDeleteSAOnIPValidationFailure", "IPsecDeleteSAOnIPValidationFailure", nullptr, CfgRowPlain},
    {"IPsecDisablePKAccel", "IPsecDisablePKAccel", nullptr, CfgRowPlain},
    {"IPsecEnableFramedIP", "IPsecEnableFramedIP", nullptr, CfgRowPlain},
    {"IPsecDisableCallingStationID", "IPsecDisableCallingStationID", nullptr, CfgRowPlain},
    {"IPsecEnableRadiusAccountRequestStart", "IPsecEnableRadiusAccountRequestStart", nullptr, CfgRowPlain},
    {"IPsecXCBCFallbackToRFC3664", "IPsecXCBCFallbackToRFC3664", nullptr, CfgRowPlain},
    {"IPsecAllowIKEPortChange", "IPsecAllowIKEPortChange", nullptr, CfgRowPlain},
    {"IPsecSCIPSessions", "IPsecSCIPSessions", nullptr, CfgRowPlain},
    {"IPsecLogKeyMaterial", "IPsecLogKeyMaterial", nullptr, CfgRowPlain},
    {"IKEDisableDPD", "IKEDisableDPD", nullptr, CfgRowPlain},
    {"IPsecDPDwMetric", "DPDMetric", nullptr, CfgRowPlain},
    {"IPsecDPDKeepTime", "DPDKeepTime", nullptr, CfgRowPlain},
    {"IPsecDPDExpireTime", "DPDExpireTime", nullptr, CfgRowPlain},
};
// The two BeforeRules rows lose the PPP_ prefix, but PPP_MaxResends keeps it, so the prefix cannot
// be cut by a general rule.
const CfgSettingRow kL2TPServerSettings[] = {
    {"PPP_L2TPBeforeRules", "L2TPBeforeRules", nullptr, CfgRowPlain},
    {"PPP_PPTPBeforeRules", "PPTPBeforeRules", nullptr, CfgRowPlain},
    {"PPP_MaxResends", "PPP_MaxResends", nullptr, CfgRowPlain},
};
// Ten of the 15 rows have keywords, drawn from seven lists, because neighbouring settings accept
// different words. ARPChanges may be accepted, for example, while StaticARPChanges takes only Drop
// or DropLog. The expiry and size rows have no list.
const CfgSettingRow kARPTableSettings[] = {
    {"ARPMatchEnetSender", "ARPMatchEnetSender", kKeywords1, CfgRowPlain},
    {"ARPQueryNoSenderIP", "ARPQueryNoSenderIP", kKeywords17, CfgRowPlain},
    {"ARPSenderIP", "ARPSenderIP", kKeywords18, CfgRowPlain},
    {"UnsolicitedARPReplies", "UnsolicitedARPReplies", kKeywords19, CfgRowPlain},
    {"ARPRequests", "ARPRequests", kKeywords20, CfgRowPlain},
    {"ARPChanges", "ARPChanges", kKeywords19, CfgRowPlain},
    {"StaticARPChanges", "StaticARPChanges", kKeywords0, CfgRowPlain},
    {"ARPExpire", "ARPExpire", nullptr, CfgRowPlain},
    {"ARPExpireUnknown", "ARPExpireUnknown", nullptr, CfgRowPlain},
    {"ARPMulticast", "ARPMulticast", kKeywords17, CfgRowPlain},
    {"ARPBroadcast", "ARPBroadcast", kKeywords17, CfgRowPlain},
    {"ARPCacheSize", "ARPCacheSize", nullptr, CfgRowPlain},
    {"ARPHashSize", "ARPHashSize", nullptr, CfgRowPlain},
    {"ARPHashSizeVLAN", "ARPHashSizeVLAN", nullptr, CfgRowPlain},
    {"ARPIPCollision", "ARPIPCollision", kKeywords21, CfgRowPlain},
};
// The renaming here follows no single pattern. Six RFO_ settings are written with RouteFailOver_,
// but RFO_GratuitousARPOnFail keeps its short form. Transparency_CAMSize and Transparency_L3CSize
// are shortened to Transp_, while the two Transparency_ATS rows stay as they are. RelayMPLS gains
// a prefix and becomes Transp_RelayMPLS. Each pair therefore has to be spelled out, and a new row
// needs its written name checked by itself.
const CfgSettingRow kRoutingSettings[] = {
    {"RFO_IfacePollInterval", "RouteFailOver_IfacePollInterval", nullptr, CfgRowPlain},
    {"RFO_ARPPollInterval", "RouteFailOver_ARPPollInterval", nullptr, CfgRowPlain},
    {"RFO_PingPollInterval", "RouteFailOver_PingPollInterval", nullptr, CfgRowPlain},
    {"RFO_GraceTime", "RouteFailOver_GraceTime", nullptr, CfgRowPlain},
    {"RFO_ConsecFails", "RouteFailOver_ConsecFails", nullptr, CfgRowPlain},
    {"RFO_ConsecSuccess", "RouteFailOver_ConsecSuccess", nullptr, CfgRowPlain},
    {"RFO_GratuitousARPOnFail", "RFO_GratuitousARPOnFail", nullptr, CfgRowPlain},
    {"Transp_CAMToL3CDestLearning", "Transp_CAMToL3CDestLearning", nullptr, CfgRowPlain},
    {"Transp_DecrementTTL", "Transp_DecrementTTL", nullptr, CfgRowPlain},
    {"Transparency_CAMSize", "Transp_CAMSize", nullptr, CfgRowPlain},
    {"Transparency_L3CSize", "Transp_L3CSize", nullptr, CfgRowPlain},
    {"Transparency_ATSExpire", "Transparency_ATSExpire", nullptr, CfgRowPlain},
    {"Transparency_ATSSize", "Transparency_ATSSize", nullptr, CfgRowPlain},
    {"NullEnetSender", "NullEnetSender", kKeywords0, CfgRowPlain},
    {"BroadcastEnetSender", "BroadcastEnetSender", kKeywords22, CfgRowPlain},
    {"MulticastEnetSender", "MulticastEnetSender", kKeywords22, CfgRowPlain},
    {"RelayMPLS", "Transp_RelayMPLS", kKeywords1, CfgRowPlain},
};
// Two limits are easy to swap: IGMPMaxReqs is written as IGMPMaxGlobalRequestsPerSecond, and
// IGMPMaxReqsIf as IGMPMaxRequestsPerSecond, without a word for the interface. The other twelve
// rows keep their names. Only the two version rows have keywords.
const CfgSettingRow kMulticastSettings[] = {
    {"AutoAddMulticastCoreRoute", "AutoAddMulticastCoreRoute", nullptr, CfgRowPlain},
    {"IGMPBeforeRules", "IGMPBeforeRules", nullptr, CfgRowPlain},
    {"IGMPReactToOwnQueries", "IGMPReactToOwnQueries", nullptr, CfgRowPlain},
    {"IGMPLowestCompatibleVersion", "IGMPLowestCompatibleVersion", kKeywords23, CfgRowPlain},
    {"IGMPRouterVersion", "IGMPRouterVersion", kKeywords23, CfgRowPlain},
    {"IGMPLastMemberQueryInterval", "IGMPLastMemberQueryInterval", nullptr, CfgRowPlain},
    {"IGMPMaxReqs", "IGMPMaxGlobalRequestsPerSecond", nullptr, CfgRowPlain},
    {"IGMPMaxReqsIf", "IGMPMaxRequestsPerSecond", nullptr, CfgRowPlain},
    {"IGMPQueryInterval", "IGMPQueryInterval", nullptr, CfgRowPlain},
    {"IGMPQueryResponseInterval", "IGMPQueryResponseInterval", nullptr, CfgRowPlain},
    {"IGMPRobustnessVariable", "IGMPRobustnessVariable", nullptr, CfgRowPlain},
    {"IGMPStartupQueryCount", "IGMPStartupQueryCount", nullptr, CfgRowPlain},
    {"IGMPStartupQueryInterval", "IGMPStartupQueryInterval", nullptr, CfgRowPlain},
    {"IGMPUnsolicatedReportInterval", "IGMPUnsolicatedReportInterval", nullptr, CfgRowPlain},
};
// Five of the twelve rows have keywords, from four different lists. ScrSaveTime and ScrSave are
// separate settings, and only the second is checked against words.
const CfgSettingRow kMiscSettings[] = {
    {"UDPSrcPort0", "UDPSrcPort0", kKeywords1, CfgRowPlain},
    {"Port0", "Port0", kKeywords1, CfgRowPlain},
    {"WatchdogTimerTime", "WatchdogTimerTime", nullptr, CfgRowPlain},
    {"BufFloodRebootTime", "BufFloodRebootTime", nullptr, CfgRowPlain},
    {"HighBuffers", "HighBuffers", nullptr, CfgRowPlain},
    {"LocalUndelivered", "LocalUndelivered", kKeywords0, CfgRowPlain},
    {"MaxPipeUsers", "MaxPipeUsers", nullptr, CfgRowPlain},
    {"Reassembly_MaxConnections", "Reassembly_MaxConnections", nullptr, CfgRowPlain},
    {"Reassembly_MaxProcessingMem", "Reassembly_MaxProcessingMem", nullptr, CfgRowPlain},
    {"ScrSaveTime", "ScrSaveTime", nullptr, CfgRowPlain},
    {"ScrSave", "ScrSave", kKeywords24, CfgRowPlain},
    {"StatusBar", "StatusBar", kKeywords25, CfgRowPlain},
};
// All eight rows are renamed. The HWMMem_ prefix becomes Memory, and HWMMem_Interval also gains
// Poll to give MemoryPollInterval, beside SensorPollInterval from HWM_PollInterval. The two sensor
// rows are the only ones in all the tables marked CfgRowNotOnIxp. The memory rows are plain, so
// the element can have rows left even where the sensor rows do not apply.
const CfgSettingRow kHWMSettings[] = {
    {"HWM_EnableSensors", "EnableSensors", nullptr, CfgRowNotOnIxp},
    {"HWM_PollInterval", "SensorPollInterval", nullptr, CfgRowNotOnIxp},
    {"HWMMem_Interval", "MemoryPollInterval", nullptr, CfgRowPlain},
    {"HWMMem_UsePercent", "MemoryUsePercent", nullptr, CfgRowPlain},
    {"HWMMem_LogRepetition", "MemoryLogRepetition", nullptr, CfgRowPlain},
    {"HWMMem_AlertLevel", "MemoryAlertLevel", nullptr, CfgRowPlain},
    {"HWMMem_CriticalLevel", "MemoryCriticalLevel", nullptr, CfgRowPlain},
    {"HWMMem_WarningLevel", "MemoryWarningLevel", nullptr, CfgRowPlain},
};
// The twelve Ringsize_ rows come in receive and transmit pairs, and both rows of a pair use the
// same list. The lists differ between drivers: 8192 is allowed for e1000 but not for e100 or
// r8169. A new driver needs a pair of rows and a list with its own sizes. The DHCP_ and IfaceMon_
// rows have no keywords and keep their prefixes, unlike the rows of the DHCP server and relay
// elements.
const CfgSettingRow kEthernetSettings[] = {
    {"DHCP_AllowGlobalBcast", "DHCP_AllowGlobalBcast", nullptr, CfgRowPlain},
    {"DHCP_DisableArpOnOffer", "DHCP_DisableArpOnOffer", nullptr, CfgRowPlain},
    {"DHCP_UseLinkLocalIP", "DHCP_UseLinkLocalIP", nullptr, CfgRowPlain},
    {"DHCP_ValidateBcast", "DHCP_ValidateBcast", nullptr, CfgRowPlain},
    {"DHCP_MinimumLeaseTime", "DHCP_MinimumLeaseTime", nullptr, CfgRowPlain},
    {"Ringsize_e1000_rx", "Ringsize_e1000_rx", kKeywords26, CfgRowPlain},
    {"Ringsize_e1000_tx", "Ringsize_e1000_tx", kKeywords26, CfgRowPlain},
    {"Ringsize_e100_rx", "Ringsize_e100_rx", kKeywords27, CfgRowPlain},
    {"Ringsize_e100_tx", "Ringsize_e100_tx", kKeywords27, CfgRowPlain},
    {"Ringsize_yukon_rx", "Ringsize_yukon_rx", kKeywords28, CfgRowPlain},
    {"Ringsize_yukon_tx", "Ringsize_yukon_tx", kKeywords28, CfgRowPlain},
    {"Ringsize_yukonii_rx", "Ringsize_yukonii_rx", kKeywords28, CfgRowPlain},
    {"Ringsize_yukonii_tx", "Ringsize_yukonii_tx", kKeywords28, CfgRowPlain},
    {"Ringsize_bne2_rx", "Ringsize_bne2_rx", kKeywords29, CfgRowPlain},
    {"Ringsize_bne2_tx", "Ringsize_bne2_tx", kKeywords29, CfgRowPlain},
    {"Ringsize_r8169_rx", "Ringsize_r8169_rx", kKeywords30, CfgRowPlain},
    {"Ringsize_r8169_tx", "Ringsize_r8169_tx", kKeywords30, CfgRowPlain},
    {"IfaceMon_e1000", "IfaceMon_e1000", nullptr, CfgRowPlain},
    {"IfaceMon_BelowCPULoad", "IfaceMon_BelowCPULoad", nullptr, CfgRowPlain},
    {"IfaceMon_BelowIfaceLoad", "IfaceMon_BelowIfaceLoad", nullptr, CfgRowPlain},
    {"IfaceMon_ErrorTime", "IfaceMon_ErrorTime", nullptr, CfgRowPlain},
    {"IfaceMon_MinInterval", "IfaceMon_MinInterval", nullptr, CfgRowPlain},
    {"IfaceMon_RxErrorPerc", "IfaceMon_RxErrorPerc", nullptr, CfgRowPlain},
    {"IfaceMon_TxErrorPerc", "IfaceMon_TxErrorPerc", nullptr, CfgRowPlain},
};
// All three names are the same on both sides, with no keywords.
const CfgSettingRow kAuthenticationSettings[] = {
    {"AllowAuthIfNoAccountingResponse", "AllowAuthIfNoAccountingResponse", nullptr, CfgRowPlain},
    {"LogoutAccUsersAtShutdown", "LogoutAccUsersAtShutdown", nullptr, CfgRowPlain},
    {"MaxRADIUSContexts", "MaxRADIUSContexts", nullptr, CfgRowPlain},
};

}  // namespace

// Ties each element name to its rows, in the order the elements are written. The row count is
// worked out by sizeof on the array itself, which works only here, where the arrays are defined;
// on a pointer it would give a wrong number. When copying a line, change the array name in all
// three places, or the count will belong to another table. The last field is false for
// RemoteMgmtSettings and true for the other 22 elements.
const CfgSettingsElement kCfgSettingsElements[] = {
    {"IPSettings", kIPSettings, sizeof kIPSettings / sizeof kIPSettings[0], true},
    {"TCPSettings", kTCPSettings, sizeof kTCPSettings / sizeof kTCPSettings[0], true},
    {"ICMPSettings", kICMPSettings, sizeof kICMPSettings / sizeof kICMPSettings[0], true},
    {"StateSettings", kStateSettings, sizeof kStateSettings / sizeof kStateSettings[0], true},
    {"ConnTimeoutSettings", kConnTimeoutSettings, sizeof kConnTimeoutSettings / sizeof kConnTimeoutSettings[0], true},
    {"LengthLimSettings", kLengthLimSettings, sizeof kLengthLimSettings / sizeof kLengthLimSettings[0], true},
    {"FragSettings", kFragSettings, sizeof kFragSettings / sizeof kFragSettings[0], true},
    {"LocalReassSettings", kLocalReassSettings, sizeof kLocalReassSettings / sizeof kLocalReassSettings[0], true},
    {"SSLSettings", kSSLSettings, sizeof kSSLSettings / sizeof kSSLSettings[0], true},
    {"RemoteMgmtSettings", kRemoteMgmtSettings, sizeof kRemoteMgmtSettings / sizeof kRemoteMgmtSettings[0], false},
    {"LogSettings", kLogSettings, sizeof kLogSettings / sizeof kLogSettings[0], true},
    {"DHCPServerSettings", kDHCPServerSettings, sizeof kDHCPServerSettings / sizeof kDHCPServerSettings[0], true},
    {"DHCPRelaySettings", kDHCPRelaySettings, sizeof kDHCPRelaySettings / sizeof kDHCPRelaySettings[0], true},
    {"VLANSettings", kVLANSettings, sizeof kVLANSettings / sizeof kVLANSettings[0], true},
    {"IPsecTunnelSettings", kIPsecTunnelSettings, sizeof kIPsecTunnelSettings / sizeof kIPsecTunnelSettings[0], true},
    {"L2TPServerSettings", kL2TPServerSettings, sizeof kL2TPServerSettings / sizeof kL2TPServerSettings[0], true},
    {"ARPTableSettings", kARPTableSettings, sizeof kARPTableSettings / sizeof kARPTableSettings[0], true},
    {"RoutingSettings", kRoutingSettings, sizeof kRoutingSettings / sizeof kRoutingSettings[0], true},
    {"MulticastSettings", kMulticastSettings, sizeof kMulticastSettings / sizeof kMulticastSettings[0], true},
    {"MiscSettings", kMiscSettings, sizeof kMiscSettings / sizeof kMiscSettings[0], true},
    {"HWMSettings", kHWMSettings, sizeof kHWMSettings / sizeof kHWMSettings[0], true},
    {"EthernetSettings", kEthernetSettings, sizeof kEthernetSettings / sizeof kEthernetSettings[0], true},
    {"AuthenticationSettings", kAuthenticationSettings, sizeof kAuthenticationSettings / sizeof kAuthenticationSettings[0], true},
};
// The element table has no closing null row, unlike the keyword lists, so a loop over it must stop
// at this count, now 23. A const at namespace scope is private to its file unless it was first
// declared extern, so other files depend on such a declaration for both names.
const size_t kCfgSettingsElementCount = sizeof kCfgSettingsElements / sizeof kCfgSettingsElements[0];
