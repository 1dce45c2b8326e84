// String-table ids of the configuration model core (texts in resources/strings/cfgmodel.txt).
#pragma once

enum : unsigned {
    IDS_CFG_SETTING_NO_NAME = 29036,
    IDS_CFG_SETTING_NO_VALUE = 29037,
    IDS_CFG_UNSIGNED_ABOVE_MAX = 29038,
    IDS_CFG_UNSIGNED_BELOW_MIN = 29039,
    IDS_CFG_NUMBER_BELOW_MIN = 29040,
    IDS_CFG_NUMBER_ABOVE_MAX = 29045,
    IDS_CFG_SETTING_INFO_MISSING = 29046,
    IDS_CFG_SETTING_NO_CHOICES = 29047,
    IDS_CFG_INTERNAL_ERROR = 29048,      // "Internal error."
    IDS_CFG_ERROR_PREFIX = 29049,        // "Error: "
    IDS_CFG_NAME_REQUIRED = 29051,
    IDS_CFG_NAME_TOO_LONG = 29052,
    IDS_CFG_NAME_USED_BY_OTHER = 29053,
    IDS_CFG_NAME_BAD_CHARS = 29056,
    IDS_CFG_NAME_RESERVED = 29057,
    IDS_CFG_NAME_NOT_LETTER = 29058,
    IDS_CFG_NO_TABLE = 29059,            // answered by the id-table lookups without a table
    IDS_CFG_NETOBJECT = 29104,           // "networkobject"
    IDS_CFG_VALUE_TOO_LONG_SETTING = 29108,
    IDS_CFG_IP_ADDRESS = 29120,          // "IP Address"
    IDS_CFG_NAME_IN_USE = 29134,
    IDS_CFG_VALUE_REQUIRED = 29139,
    IDS_CFG_VALUE_TOO_LONG = 29140,
    IDS_CFG_VALUE_BAD_CHARS = 29141,
    IDS_CFG_FILE_BANNER = 29149,         // comment lines of the 8.x file header
    IDS_CFG_TEXT_MODE_ONLY = 29165,      // parser output after an unconvertible row
    IDS_CFG_USER_AUTH = 29147,           // "user authentication"
    IDS_CFG_REF_MISSING = 29166,
    IDS_CFG_REF_SINGLE_HOST = 29167,
    IDS_CFG_REF_USER_AUTH = 29168,
    IDS_CFG_REF_NETMASK = 29205,
    IDS_CFG_LOCAL_USER = 29300,          // "local user"
    IDS_CFG_PASSWORD_NOT_ENCRYPTED = 29302,
    // Services, schedules and pipes.
    IDS_CFG_PIPE_NAME_IN_USE = 29012,
    IDS_CFG_PIPE_MIN_PREC_TOO_BIG = 29013,
    IDS_CFG_PIPE_DEF_PREC_TOO_BIG = 29014,
    IDS_CFG_PIPE_MAX_PREC_TOO_BIG = 29015,
    IDS_CFG_PIPE_MIN_ABOVE_DEF = 29016,
    IDS_CFG_PIPE_DEF_ABOVE_MAX = 29017,
    IDS_CFG_SERVICE = 29054,             // "service"
    IDS_CFG_SCHEDULE_PROFILE = 29224,    // "schedule profile"
    IDS_CFG_SCHEDULE_EMPTY = 29245,
    // Rules.
    IDS_CFG_RULE = 29055,                // "rule"
    IDS_CFG_RULE_NO_SOURCE_IFACE = 29060,
    IDS_CFG_SOURCE_NETWORK = 29061,      // "source network"
    IDS_CFG_DESTINATION_NETWORK = 29062, // "destination network"
    IDS_CFG_RULE_NO_SERVICE = 29063,
    IDS_CFG_RULE_SOURCE_PORTS = 29064,
    IDS_CFG_RULE_DEST_PORTS = 29065,
    IDS_CFG_RULE_IP_PROTOCOL = 29066,
    IDS_CFG_RULE_SCHEDULE_EMPTY = 29244,
    // IGMP settings and rules, access rules, pipe rules and rule tables.
    IDS_CFG_INTEGER_BETWEEN = 29241,     // "Please insert an integer between %u - %u"
    IDS_CFG_IGMP_SETTING = 29371,        // "IGMP Setting"
    IDS_CFG_IGMP_IFACE_TWICE = 29402,
    IDS_CFG_IGMP_LOWEST_VERSION = 29362,
    IDS_CFG_IGMP_ROUTER_VERSION = 29404,
    IDS_CFG_IGMP_MAX_REQUESTS = 29363,
    IDS_CFG_IGMP_ROBUSTNESS = 29364,
    IDS_CFG_IGMP_QUERY_INTERVAL = 29365,
    IDS_CFG_IGMP_QUERY_RESPONSE = 29366,
    IDS_CFG_IGMP_STARTUP_INTERVAL = 29367,
    IDS_CFG_IGMP_STARTUP_COUNT = 29368,
    IDS_CFG_IGMP_LAST_MEMBER = 29369,
    IDS_CFG_IGMP_UNSOLICITED = 29400,
    IDS_CFG_IGMP_REACT_GLOBAL_ONLY = 30180,  // a per-interface REACTTOOWNQUERIES 9.x cannot hold
    // Interfaces, VLANs and interface groups.
    IDS_CFG_VLAN_ID_TEXT = 29001,        // "ID: %d"
    IDS_CFG_VLAN_NAME_IN_USE = 29019,
    IDS_CFG_VLAN_NO_IFACE = 29020,
    IDS_CFG_VLAN_ID_TOO_BIG = 29025,
    IDS_CFG_INTERFACE = 29101,           // "interface"
    IDS_CFG_BROADCAST_IS_ADDRESS = 29102,
    IDS_CFG_MINIMUM_LEASE_TIME = 29103,
    IDS_CFG_DHCP_AUTOCREATED = 29135,    // comment of the objects a DHCP lease fills
    IDS_CFG_BROADCAST_ADDRESS = 29178,
    IDS_CFG_SHARED_ADDRESS = 29179,
    IDS_CFG_SLAVE_ADDRESS = 29180,
    IDS_CFG_VLAN = 29184,                // "virtual LAN"
    IDS_CFG_LEASE_FILTER = 29188,
    IDS_CFG_SERVER_FILTER = 29189,
    IDS_CFG_EQUIVALENT_MEMBER = 29247,
    IDS_CFG_IFACE_GROUP = 29248,         // "interface group"
    IDS_CFG_NO_ROUTING_TABLE = 29275,
    IDS_CFG_REMOTE_IP_ADDRESS = 29220,
    IDS_CFG_NO_LOOP_TARGET = 29250,
    IDS_CFG_LOOPBACK_IFACE = 29310,      // "interface"
    IDS_CFG_BAD_ROUTING_TABLE = 29326,
    // IP and NAT pools.
    IDS_CFG_IP_POOL = 29311,             // "IP Pool"
    IDS_CFG_MAC_RANGE_ORDER = 29345,
    IDS_CFG_NAT_POOL = 29920,            // "NAT Pool"
    IDS_CFG_NAT_POOL_COUNT = 29921,
    IDS_CFG_NAT_POOL_SOURCE = 29922,
    // PPP interfaces.
    IDS_CFG_USERNAME = 29142,
    IDS_CFG_PASSWORD = 29143,
    IDS_CFG_PPPOE_NO_IFACE = 29203,
    IDS_CFG_SERVICE_NAME = 29204,
    IDS_CFG_PPPOE_AUTOCREATED = 29232,
    IDS_CFG_PRIMARY_DNS_NAME = 29233,
    IDS_CFG_SECONDARY_DNS_NAME = 29234,
    IDS_CFG_PPP_ACCOUNT_REQUIRED = 29316,
    IDS_CFG_REMOTE_GATEWAY_NAME = 29145,
    IDS_CFG_REMOTE_GATEWAY = 29187,
    IDS_CFG_CLIENT_AUTOCREATED = 29290,
    IDS_CFG_CLIENT = 29291,              // "client"
    IDS_CFG_MPPE_NEEDS_MSCHAP = 29317,
    IDS_CFG_OUTER_SERVER_IP = 29292,
    IDS_CFG_SERVERS_SHARE_ADDRESS = 29319,
    // ARP entries and DHCP relay rules.
    IDS_CFG_ARP_NO_IFACE = 29018,
    IDS_CFG_DHCPRELAY_RULE = 29099,      // "dhcprelay rule"
    IDS_CFG_DHCPRELAY_NO_IFACE = 29100,
    IDS_CFG_ARP_ENTRY = 29173,           // "ARP entry"
    IDS_CFG_SERVER_IP_ADDRESS = 29174,
    IDS_CFG_IP_RANGE = 29175,
    IDS_CFG_LOCAL_IP_ADDRESS = 29176,
    IDS_CFG_GATEWAY_IP_ADDRESS = 29177,
    IDS_CFG_ARP_GROUP_NEEDS_PUBLISH = 29320,
    // DHCP servers.
    IDS_CFG_DHCPSERVER_RULE = 29195,     // "dhcpserver rule"
    IDS_CFG_DHCPSERVER_NO_IFACE = 29196,
    IDS_CFG_PRIMARY_DNS = 29197,
    IDS_CFG_SECONDARY_DNS = 29198,
    IDS_CFG_NETMASK = 29199,
    IDS_CFG_LEASE_TIME_MIN = 29200,
    IDS_CFG_DOMAIN = 29201,
    IDS_CFG_PRIMARY_NBNS = 29211,
    IDS_CFG_SECONDARY_NBNS = 29212,
    IDS_CFG_TFTP_SERVER = 29222,
    IDS_CFG_BOOT_FILE = 29223,
    IDS_CFG_NEXT_SERVER = 29246,
    // The converter's own texts.
    IDS_CFG_SECTION_FAILED = 30100,      // a section could not be loaded
    IDS_CFG_SECTION_FAILED_LINE = 30101, // ... at a line
    IDS_CFG_BANNER_TOO_LARGE = 30102,    // a banner file above the cap
    IDS_CFG_ARP_DYNAMIC_NO_MODE = 30103, // a dynamic ARP entry has no 9.x mode
    // Routes.
    IDS_CFG_ROUTE_NO_IFACE = 29026,
    IDS_CFG_NETWORK = 29172,             // "network"
    IDS_CFG_ROUTING_ENTRY = 29182,       // "routing entry"
    IDS_CFG_ROUTE_HOST_ADDRESS = 29910,  // "Host Monitor IP Address"
    IDS_CFG_ROUTE_URL_TOO_LONG = 29911,
    IDS_CFG_ROUTE_RESPONSE_TOO_LONG = 29912,
    IDS_CFG_ROUTE_PING_IGNORED = 30170,
    IDS_CFG_ROUTE_BAD_RESPONSE = 30171,
    IDS_CFG_ROUTE_UNKNOWN_IFACE = 30172,
    IDS_CFG_PBR_TABLE_MAIN = 30173,      // a policy-based table named "main"
    IDS_CFG_PBR_UNKNOWN_TABLE = 30174,   // a PBR rule's check: a table the model does not hold
    IDS_CFG_PBR_TABLE_LEFT_OUT = 30175,  // ... and the XML's WARNING
    IDS_CFG_PBR_NOT_ROUTE = 30176,       // PBR rules of another action than ROUTE
    IDS_CFG_STANDIN_ENTRIES = 30104,     // a stand-in section's records, not converted
    IDS_CFG_STANDIN_ONE_ENTRY = 30105,   // ... one record
    IDS_CFG_VALUE_CAPPED = 30106,        // a counter or limit above the 9.x maximum
    IDS_CFG_VALUE_LEFT_OUT = 30107,      // a key or identifier the 9.x integer cannot hold
    // IPsec proposal lists and the config-mode pool.
    IDS_CFG_PROPOSAL_LIST = 29395,
    IDS_CFG_PROPLIST_NO_LIFE = 29330,
    IDS_CFG_PROPLIST_NO_CIPHER = 29235,
    IDS_CFG_PROPLIST_NO_INTEGRITY = 29339,
    IDS_CFG_KEYSIZE_MULTIPLE = 29242,
    IDS_CFG_KEYSIZE_MIN_MAX = 29236,
    IDS_CFG_KEYSIZE_PREFERRED = 29238,
    IDS_CFG_KEYSIZE_RANGE = 29237,
    IDS_CFG_CFGMODE_POOL = 29331,
    IDS_CFG_PRIMARY_DHCP = 29332,
    IDS_CFG_SUBNETS = 29333,
    IDS_CFG_XCBC_NEEDS_IKEV2 = 30108,
    // Log receivers.
    IDS_CFG_HOST_NAME_IN_USE = 29011,
    IDS_CFG_RECEIVER_NO_FACILITY = 29034,
    IDS_CFG_RECEIVER_GROUP_IN_GROUP = 29138,
    IDS_CFG_COMMUNITY = 29146,           // "community"
    IDS_CFG_RECEIVER = 29380,            // "receiver"
    IDS_CFG_RECEIVER_NO_HOST = 29381,
    IDS_CFG_IPSEC_NOT_WRITTEN = 30190,   // the group's count of unconverted and merged entries
    // Pre-shared keys, LDAP servers, ID lists and remote IDs.
    IDS_CFG_PRESHARED_KEY = 29105,       // "Pre-Shared Key"
    IDS_CFG_SHARED_SECRET = 29106,       // "shared secret"
    IDS_CFG_LDAP_NO_HOST = 29131,
    IDS_CFG_LDAP_PASSWORD_NEEDS_USER = 29132,
    IDS_CFG_LDAP_PORT_NOT_NUMBER = 29133,
    IDS_CFG_ID = 29144,                  // "id"
    IDS_CFG_LAST_ROW_COMMENT = 29249,
    IDS_CFG_REMOTE_IDS_IGNORED = 30191,
    IDS_CFG_REMOTE_ID_NO_IDENTITY = 30192,
    // OSPF
    IDS_CFG_OSPF_NO_ROUTER_ID = 29260,
    IDS_CFG_OSPF_ROUTER_PROCESS = 29261, // "Router Process"
    IDS_CFG_OSPF_PASSPHRASE = 29267,     // "Passphrase/key"
    IDS_CFG_OSPF_MD5_ID_RANGE = 30140,   // an MD5 key ID the 9.x range cannot hold
    IDS_CFG_OSPF_BANDWIDTH_ABOVE_REFERENCE = 29256,
    IDS_CFG_OSPF_VLINK = 29262,          // "vlink"
    IDS_CFG_OSPF_AGGREGATE = 29264,      // "aggregate"
    IDS_CFG_OSPF_NEIGHBOR = 29265,       // "neighbor"
    IDS_CFG_OSPF_INTERFACE = 29266,      // "ospf interface"
    IDS_CFG_OSPF_VLINK_IN_STUB = 29268,
    // Black and white list hosts.
    IDS_CFG_BLACKLIST_ITEM = 29512,      // "Blacklist item"
    IDS_CFG_WHITELIST_ITEM = 29513,      // "Whitelist item"
};
