// Generated 9.x configuration documents for the load and validation benchmarks, and an XSD
// that states their comparable rules for libxml2's validator: name and address patterns,
// enumerations, keys and uniqueness on names, key references for the references.
//
// The element and attribute names are the gateway schema's (IP4Address, IP4Group,
// ServiceTCPUDP, IPRuleSet/IPRule, EthernetDevice/Ethernet, RoutingTable/Route), so one
// generator serves a small fixture schema with the same classes and the real gateway schema.
// Values carry no "#", so the text is plain XML.
#pragma once

#include <map>
#include <string>

struct GeneratedConfigShape {
    std::string include;  // the include element(s), written first
    int addresses = 0;    // IP4Address: hosts, every fourth a network
    int groups = 0;       // IP4Group of three addresses each
    int services = 0;     // ServiceTCPUDP
    int rules = 0;        // IPRule in the rule set "main", referencing addresses and services
    int interfaces = 0;   // EthernetDevice + Ethernet with their own address objects
    int routes = 0;       // Route in the routing table "main" (needs interfaces)

    // The usual proportions for a given number of address objects.
    static GeneratedConfigShape ForAddresses(std::string include, int addresses, int interfaces);
    // Elements and attributes written (the include elements not counted).
    int Elements() const;
};

std::string GenerateConfig(const GeneratedConfigShape& shape);

// The shapes (usual proportions) and texts of one benchmark's documents, made once a size.
class GeneratedConfigs {
public:
    GeneratedConfigs(std::string include, int interfaces)
        : m_include(std::move(include)), m_interfaces(interfaces) {}
    const GeneratedConfigShape& Shape(int addresses);
    const std::string& Text(int addresses);

private:
    std::string m_include;
    int m_interfaces;
    std::map<int, GeneratedConfigShape> m_shapes;
    std::map<int, std::string> m_texts;
};
// The text with the last rule's destination naming an object that does not exist
// ("missing_object"): a benchmark checks that its engine reports it, so it knows that the
// rules it times are read and checked.
std::string WithMissingReference(const std::string& text);
// One XSD for every shape; elements a shape leaves out are simply absent.
std::string GenerateConfigXsd();
