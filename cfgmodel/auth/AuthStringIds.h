// String-table ids of user authentication: RADIUS servers, local user databases and the
// authentication rules (texts in resources/strings/cfgmodel-auth.txt).
#pragma once

enum : unsigned {
    IDS_CFG_AUTH_SERVER = 29150,           // "user authentication server"
    IDS_CFG_REALM = 29151,                 // "realm string"
    IDS_CFG_HTML_DIR = 29156,              // "HTML directory string"
    IDS_CFG_AUTH_RULE = 29158,             // "user authentication rule"
    IDS_CFG_AUTH_NO_SERVER = 29155,
    IDS_CFG_AUTH_TOO_MANY_SERVERS = 29152,
    IDS_CFG_AUTH_NO_IFACE = 29153,
    IDS_CFG_AUTH_XAUTH_NEEDS_ANY = 29154,
    IDS_CFG_AUTH_NO_TIMEOUT = 29159,
    IDS_CFG_AUTH_REPLACE_NEEDS_IDLE = 29160,
    IDS_CFG_AUTH_NO_HOST_CERT = 29202,
    IDS_CFG_AUTH_NO_USER_DB = 29301,
    IDS_CFG_AUTH_DSA_CERT = 29313,
    IDS_CFG_AUTH_NO_PPP_TYPE = 29318,
    IDS_CFG_AUTH_INTERIM_TOO_SHORT = 29327,
    IDS_CFG_AUTH_AGENT_HTTP = 29280,
    IDS_CFG_AUTH_AGENT_HTTPS = 29281,
    IDS_CFG_AUTH_AGENT_XAUTH = 29282,
    IDS_CFG_AUTH_AGENT_PPP = 29283,
    IDS_CFG_AUTH_AGENT_EAP = 29399,
};
