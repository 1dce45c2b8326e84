// String-table ids of the ALG definitions and certificates (texts in
// resources/strings/cfgmodel-alg-certs.txt).
#pragma once

enum : unsigned {
    IDS_CFG_ALG = 29096,                 // "Application Layer Gateway"
    IDS_CFG_ALG_NO_TYPE = 29097,
    IDS_CFG_CERTIFICATE = 29127,         // "certificate"
    IDS_CFG_CERT_NO_SUBJECT = 29128,
    IDS_CFG_CERT_NO_VALID_FROM = 29129,
    IDS_CFG_CERT_NO_VALID_TO = 29130,
    IDS_CFG_NOT_SUPPORTED = 29251,       // "This Wardhollow is not configured to support %s."
    IDS_CFG_ALG_TYPE_NOUN = 29252,       // "ALG definition type \"%s\""
};
