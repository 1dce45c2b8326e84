/*
 * Runs libxml2 over texts in memory, either parsing alone or parsing and then validating against a
 * schema that the constructor compiles once. Both paths read with the same options, so they differ
 * just by the validation.
 */
#include "bench/support/Libxml2Peer.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

namespace {

// Keeps the first complaint; libxml2 would print every one to stderr.
void KeepFirstError(void* context, const xmlError* error) {
    auto* text = static_cast<std::string*>(context);
    if (text->empty() && error != nullptr && error->message != nullptr) {
        *text = "line " + std::to_string(error->line) + ": " + error->message;
    }
}

// XML_PARSE_HUGE lifts the parser's built-in size limits for large texts, and XML_PARSE_NONET
// keeps it off the network. The caller frees the tree.
xmlDoc* ReadDocument(const std::string& text) {
    return xmlReadMemory(text.data(), static_cast<int>(text.size()), "generated", nullptr,
                         XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

}  // namespace

Libxml2Peer::Libxml2Peer(const std::string& xsd) {
    m_parser = xmlSchemaNewMemParserCtxt(xsd.data(), static_cast<int>(xsd.size()));
    if (m_parser != nullptr) {
        xmlSchemaSetParserStructuredErrors(m_parser, reinterpret_cast<xmlStructuredErrorFunc>(&KeepFirstError),
                                           &m_error);
        m_schema = xmlSchemaParse(m_parser);
    }
    // Gives Error() something to say when libxml2 reported nothing.
    if (m_schema == nullptr && m_error.empty()) {
        m_error = "the XSD did not compile";
    }
}

Libxml2Peer::~Libxml2Peer() {
    xmlSchemaFree(m_schema);
    xmlSchemaFreeParserCtxt(m_parser);
}

bool Libxml2Peer::Parse(const std::string& text) {
    xmlDoc* doc = ReadDocument(text);
    if (doc == nullptr) {
        m_error = "libxml2 refused the document";
        return false;
    }
    // Freeing the tree is part of the time measured.
    xmlFreeDoc(doc);
    return true;
}

bool Libxml2Peer::ParseAndValidate(const std::string& text) {
    // The constructor has already stored why there is no schema.
    if (m_schema == nullptr) {
        return false;
    }
    xmlDoc* doc = ReadDocument(text);
    if (doc == nullptr) {
        m_error = "libxml2 refused the document";
        return false;
    }
    xmlSchemaValidCtxt* validator = xmlSchemaNewValidCtxt(m_schema);
    xmlSchemaSetValidStructuredErrors(validator, reinterpret_cast<xmlStructuredErrorFunc>(&KeepFirstError),
                                      &m_error);
    // Only 0 means valid; a missing validator counts as a failure through -1.
    const int result = validator != nullptr ? xmlSchemaValidateDoc(validator, doc) : -1;
    xmlSchemaFreeValidCtxt(validator);
    xmlFreeDoc(doc);
    return result == 0;
}

std::string WithNumEntity(const std::string& xml) {
    // Looks for the end of an XML declaration no further than position 64. The DOCTYPE must come
    // after the declaration, or at the front if there is none.
    const size_t declarationEnd = xml.rfind("?>", 64);
    const size_t at = declarationEnd == std::string::npos ? 0 : declarationEnd + 2;
    return xml.substr(0, at) + "\n<!DOCTYPE Wardhollow [ <!ENTITY num \"#\"> ]>" + xml.substr(at);
}
