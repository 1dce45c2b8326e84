// libxml2 as the outside reference of the document benchmarks: the parse behind
// `xmllint --noout`, and that parse followed by XSD validation against a compiled schema.
#pragma once

#include <string>

struct _xmlSchema;
struct _xmlSchemaParserCtxt;

class Libxml2Peer {
public:
    // Compiles the XSD once; Error() tells what went wrong.
    explicit Libxml2Peer(const std::string& xsd);
    ~Libxml2Peer();
    Libxml2Peer(const Libxml2Peer&) = delete;
    Libxml2Peer& operator=(const Libxml2Peer&) = delete;

    // xmlReadMemory and xmlFreeDoc; false when the text is not well-formed.
    bool Parse(const std::string& text);
    // The parse, then xmlSchemaValidateDoc; false when either fails (Error() holds the first
    // complaint).
    bool ParseAndValidate(const std::string& text);
    const std::string& Error() const { return m_error; }

private:
    _xmlSchemaParserCtxt* m_parser = nullptr;
    _xmlSchema* m_schema = nullptr;
    std::string m_error;
};

// The converter writes "&num;" for '#'; libxml2 reads such a text with the entity declared.
std::string WithNumEntity(const std::string& xml);
