/*
 * Builds configuration texts of a chosen size as XML, and the XSD that libxml2 checks them
 * against. A shape holds how many of each object to write; GenerateConfig turns it into text,
 * choosing names and references by index arithmetic, so equal shapes give equal texts.
 * GeneratedConfigs keeps a shape and a text for each size asked for, and WithMissingReference
 * spoils one reference in a finished text. The writer and the XSD must change together: validation
 * refuses an element or attribute that the XSD does not declare.
 */
#include "bench/support/GeneratedConfig.h"

#include <cstdio>

namespace {

// Indexed by s % 3, so the modulus must follow the array's length; each value must also be listed
// in the XSD's ServiceType.
const char* const kServiceTypes[] = {"TCP", "UDP", "TCPUDP"};
// Indexed by r % 4 and bound to the XSD's RuleAction, which also admits NAT and SAT.
const char* const kRuleActions[] = {"Allow", "Drop", "Reject", "FwdFast"};

// Every fourth address object is a network; the others are hosts.
bool IsNetwork(int i) { return i % 4 == 3; }

// The name follows from the index alone, so a reference can be written without looking the object
// up: 3 gives net_3 and 4 gives host_4. References keep the index below the number of addresses,
// or they would name nothing.
std::string AddressName(int i) { return (IsNetwork(i) ? "net_" : "host_") + std::to_string(i); }

// The arguments go through C variadics, so strings must be passed as c_str(), not as std::string.
template <typename... Args>
void Append(std::string* out, const char* format, Args... args) {
    char line[512];
    const int length = snprintf(line, sizeof line, format, args...);
    // A negative length means that formatting failed; nothing is added then.
    out->append(line, static_cast<size_t>(length < 0 ? 0 : length));
}

}  // namespace

// Integer division rounds down: 5000 addresses give 500 groups, 100 services, 500 rules and, with
// interfaces, 50 routes. Fewer than 10 addresses give no groups or rules, fewer than 50 no
// services and fewer than 100 no routes.
GeneratedConfigShape GeneratedConfigShape::ForAddresses(std::string include, int addresses,
                                                        int interfaces) {
    GeneratedConfigShape shape;
    shape.include = std::move(include);
    shape.addresses = addresses;
    shape.groups = addresses / 10;
    shape.services = addresses / 50;
    shape.rules = addresses / 10;
    shape.interfaces = interfaces;
    // A route names an interface and its gateway, and GenerateConfig picks them with r %
    // interfaces, so a shape without interfaces must have no routes.
    shape.routes = interfaces > 0 ? addresses / 100 : 0;
    return shape;
}

// Counts elements alone, without attributes or the configData root. With 5000 addresses and 2
// interfaces in the usual proportions: 5000 + 500 + 100 + 500 + 1 + 10 + 50 + 1 = 6162. The
// benchmark divides the engine's time by this figure, so it must follow what GenerateConfig
// writes.
int GeneratedConfigShape::Elements() const {
    // Each interface brings its device and three address objects; the two rule and route
    // containers count once each.
    return addresses + groups + services + rules + (rules > 0 ? 1 : 0) + 5 * interfaces + routes +
           (routes > 0 ? 1 : 0);
}

// A shape with groups, rules or routes needs at least one address, and routes need an interface
// too, because these counts are used as divisors when references are picked.
std::string GenerateConfig(const GeneratedConfigShape& shape) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<configData>\n";
    // Copied as it stands, without escaping, so it must be well-formed XML and bring its own
    // indentation and line break.
    out += shape.include;
    for (int i = 0; i < shape.addresses; ++i) {
        if (IsNetwork(i)) {
            Append(&out, "  <IP4Address Name=\"%s\" Address=\"172.%d.%d.0/24\" />\n",
                   AddressName(i).c_str(), 16 + (i / 256) % 16, i % 256);
        } else {
            Append(&out, "  <IP4Address Name=\"%s\" Address=\"10.%d.%d.%d\" Comments=\"Host %d\" />\n",
                   AddressName(i).c_str(), 1 + i / 62500, (i / 250) % 250, 1 + i % 250, i);
        }
    }
    for (int g = 0; g < shape.groups; ++g) {
        // Members are three neighbouring indexes, wrapped at the end of the addresses. Group 1
        // starts at 7 and holds net_7, host_8 and host_9. Fewer than three addresses would repeat
        // a member.
        const int first = (g * 7) % shape.addresses;
        Append(&out, "  <IP4Group Name=\"grp_%d\" Members=\"%s,%s,%s\" />\n", g,
               AddressName(first).c_str(), AddressName((first + 1) % shape.addresses).c_str(),
               AddressName((first + 2) % shape.addresses).c_str());
    }
    for (int s = 0; s < shape.services; ++s) {
        // Gives one single port and one range: service 0 has 1,2000-3000 and service 999 has
        // 1000,2999-3999. The range always ascends and stays below 65536; from service 1000 the
        // ports repeat under new names.
        Append(&out, "  <ServiceTCPUDP Name=\"svc_%d\" Type=\"%s\" DestinationPorts=\"%d,%d-%d\" />\n", s,
               kServiceTypes[s % 3], 1 + s % 1000, 2000 + s % 1000, 3000 + s % 1000);
    }
    for (int k = 0; k < shape.interfaces; ++k) {
        // The if prefix keeps these names apart from host_, net_ and grp_, which matters because
        // addresses and groups share one key in the XSD.
        Append(&out,
               "  <IP4Address Name=\"if%d_ip\" Address=\"192.168.%d.1\" />\n"
               "  <IP4Address Name=\"if%d_net\" Address=\"192.168.%d.0/24\" />\n"
               "  <IP4Address Name=\"if%d_gw\" Address=\"192.168.%d.254\" />\n",
               k, k, k, k, k, k);
        // PCISlot is an unsignedByte in the XSD, so 17 + k allows at most 239 interfaces; that is
        // tighter than the 256 the third octet above allows.
        Append(&out,
               "  <EthernetDevice Name=\"if%d\" EthernetDriver=\"E1000EthernetPCIDriver\" PCIBus=\"0\" "
               "PCISlot=\"%d\" PCIPort=\"0\" />\n",
               k, 17 + k);
        // Device and interface may both be called if0, since the XSD keeps a separate key for
        // each. The other two references name address objects written just above.
        Append(&out,
               "  <Ethernet Name=\"if%d\" EthernetDevice=\"if%d\" IP=\"if%d_ip\" Network=\"if%d_net\" "
               "AutoSwitchRoute=\"False\" AutoInterfaceNetworkRoute=\"False\" "
               "AutoDefaultGatewayRoute=\"False\" />\n",
               k, k, k, k);
    }
    // An empty table is left out altogether, as is an empty rule set below; Elements() counts the
    // containers by the same tests.
    if (shape.routes > 0) {
        out += "  <RoutingTable Name=\"main\" Ordering=\"Default\" RemoveInterfaceIPRoutes=\"True\" >\n";
        for (int r = 0; r < shape.routes; ++r) {
            // Interfaces are taken in turn, and the gateway comes from the same interface as the
            // route.
            const int k = r % shape.interfaces;
            // r * 4 + 3 always lands on a network: route 0 uses net_3 and route 1 net_7. This
            // holds until the index wraps, and after that only if the number of addresses is a
            // multiple of four. The usual proportions never wrap.
            Append(&out, "    <Route Network=\"%s\" Interface=\"if%d\" Gateway=\"if%d_gw\" Metric=\"%d\" />\n",
                   AddressName((r * 4 + 3) % shape.addresses).c_str(), k, k, r % 100);
        }
        out += "  </RoutingTable>\n";
    }
    if (shape.rules > 0) {
        // readOnly is an xs:boolean, which takes 1; the XSD's own Boolean type takes only True and
        // False.
        out += "  <IPRuleSet Name=\"main\" readOnly=\"1\" >\n";
        for (int r = 0; r < shape.rules; ++r) {
            // Sources alternate between an address and a group; destinations are addresses.
            const std::string source = r % 2 == 0 && shape.groups > 0
                                           ? "grp_" + std::to_string(r % shape.groups)
                                           : AddressName((r * 13) % shape.addresses);
            // The action runs in step with the kind of source. While there are groups, Allow and
            // Reject (even r) go with a group, Drop and FwdFast (odd r) with a single address.
            out += "    <IPRule Name=\"rule_" + std::to_string(r) + "\" Action=\"" + kRuleActions[r % 4] + "\"";
            if (shape.interfaces > 0) {
                // The XSD has a key reference for SourceInterface but none for
                // DestinationInterface, so "any" passes although no Ethernet has that name.
                out += " SourceInterface=\"if" + std::to_string(r % shape.interfaces) +
                       "\" DestinationInterface=\"any\"";
            }
            // WithMissingReference searches for this attribute with its leading space and opening
            // quote, so both must keep the same spelling. Rule 0 goes to host_5 and rule 1 to
            // host_36.
            out += " SourceNetwork=\"" + source + "\" DestinationNetwork=\"" +
                   AddressName((r * 31 + 5) % shape.addresses) + "\"";
            // Service is optional in the XSD, so a shape without services still validates. In the
            // usual proportions about five rules share each service.
            if (shape.services > 0) {
                out += " Service=\"svc_" + std::to_string(r % shape.services) + "\"";
            }
            out += " />\n";
        }
        out += "  </IPRuleSet>\n";
    }
    out += "</configData>\n";
    return out;
}

// Inserting into a std::map leaves its other entries in place, so the returned reference holds for
// the life of this object.
const GeneratedConfigShape& GeneratedConfigs::Shape(int addresses) {
    auto found = m_shapes.find(addresses);
    if (found == m_shapes.end()) {
        found = m_shapes
                    .emplace(addresses, GeneratedConfigShape::ForAddresses(m_include, addresses, m_interfaces))
                    .first;
    }
    return found->second;
}

// The first call for a size pays for building the text, so it belongs before the timed loop.
// MeasureAgainstLibxml2 also remembers texts by address, which relies on an entry staying where it
// is.
const std::string& GeneratedConfigs::Text(int addresses) {
    auto found = m_texts.find(addresses);
    if (found == m_texts.end()) {
        found = m_texts.emplace(addresses, GenerateConfig(Shape(addresses))).first;
    }
    return found->second;
}

// The last match is the last rule's, since nothing written after the rules has this attribute. A
// text without rules comes back unchanged.
std::string WithMissingReference(const std::string& text) {
    const std::string attribute = " DestinationNetwork=\"";
    const size_t start = text.rfind(attribute);
    if (start == std::string::npos) {
        return text;
    }
    const size_t value = start + attribute.size();
    // The new name fits the Identifier pattern, so the XSD refuses it through the RuleDestination
    // key reference and not for its spelling. The tail starts at the old value's closing quote,
    // which is kept.
    return text.substr(0, value) + "missing_object" + text.substr(text.find('"', value));
}

// Top-level elements may come in any order, but at least one is needed. AddressName covers
// addresses and groups together, so a rule's source may name either, and a name may not be used by
// both. A key reference is not checked where its attribute is absent, which lets optional ones
// such as Service be left out.
std::string GenerateConfigXsd() {
    // The XML declaration must be the very first text, so not even a line break may follow the
    // opening parenthesis. The raw literal hands the backslashes in the patterns on unchanged.
    return R"xsd(<?xml version="1.0" encoding="utf-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:simpleType name="Identifier">
    <xs:restriction base="xs:string">
      <xs:pattern value="[A-Za-z][A-Za-z0-9_\-]{0,30}"/>
    </xs:restriction>
  </xs:simpleType>
  <xs:simpleType name="IdentifierList">
    <xs:restriction base="xs:string">
      <xs:pattern value="[A-Za-z][A-Za-z0-9_\-]{0,30}(,[A-Za-z][A-Za-z0-9_\-]{0,30}){0,255}"/>
    </xs:restriction>
  </xs:simpleType>
  <xs:simpleType name="IP4HostOrNet">
    <xs:restriction base="xs:string">
      <xs:pattern value="((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\.){3}(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(/([0-9]|[12][0-9]|3[0-2]))?"/>
    </xs:restriction>
  </xs:simpleType>
  <xs:simpleType name="PortList">
    <xs:restriction base="xs:string">
      <xs:pattern value="[0-9]{1,5}(-[0-9]{1,5})?(,[0-9]{1,5}(-[0-9]{1,5})?)*"/>
    </xs:restriction>
  </xs:simpleType>
  <xs:simpleType name="Boolean">
    <xs:restriction base="xs:string">
      <xs:enumeration value="True"/>
      <xs:enumeration value="False"/>
    </xs:restriction>
  </xs:simpleType>
  <xs:simpleType name="ServiceType">
    <xs:restriction base="xs:string">
      <xs:enumeration value="TCP"/>
      <xs:enumeration value="UDP"/>
      <xs:enumeration value="TCPUDP"/>
    </xs:restriction>
  </xs:simpleType>
  <xs:simpleType name="RuleAction">
    <xs:restriction base="xs:string">
      <xs:enumeration value="Drop"/>
      <xs:enumeration value="Reject"/>
      <xs:enumeration value="Allow"/>
      <xs:enumeration value="NAT"/>
      <xs:enumeration value="FwdFast"/>
      <xs:enumeration value="SAT"/>
    </xs:restriction>
  </xs:simpleType>
  <xs:simpleType name="Ordering">
    <xs:restriction base="xs:string">
      <xs:enumeration value="Default"/>
      <xs:enumeration value="First"/>
      <xs:enumeration value="Only"/>
    </xs:restriction>
  </xs:simpleType>
  <xs:simpleType name="EthernetDriver">
    <xs:restriction base="xs:string">
      <xs:enumeration value="NullEthernetDriver"/>
      <xs:enumeration value="E1000EthernetPCIDriver"/>
      <xs:enumeration value="BroadcomEthernetPCIDriver"/>
    </xs:restriction>
  </xs:simpleType>

  <xs:element name="configData">
    <xs:complexType>
      <xs:choice maxOccurs="unbounded">
        <xs:element name="include">
          <xs:complexType>
            <xs:attribute name="schema" type="Identifier" use="required"/>
            <xs:attribute name="version" type="xs:string"/>
          </xs:complexType>
        </xs:element>
        <xs:element name="IP4Address">
          <xs:complexType>
            <xs:attribute name="Name" type="Identifier" use="required"/>
            <xs:attribute name="Address" type="IP4HostOrNet" use="required"/>
            <xs:attribute name="Comments" type="xs:string"/>
          </xs:complexType>
        </xs:element>
        <xs:element name="IP4Group">
          <xs:complexType>
            <xs:attribute name="Name" type="Identifier" use="required"/>
            <xs:attribute name="Members" type="IdentifierList" use="required"/>
          </xs:complexType>
        </xs:element>
        <xs:element name="ServiceTCPUDP">
          <xs:complexType>
            <xs:attribute name="Name" type="Identifier" use="required"/>
            <xs:attribute name="Type" type="ServiceType"/>
            <xs:attribute name="DestinationPorts" type="PortList" use="required"/>
          </xs:complexType>
        </xs:element>
        <xs:element name="EthernetDevice">
          <xs:complexType>
            <xs:attribute name="Name" type="Identifier" use="required"/>
            <xs:attribute name="EthernetDriver" type="EthernetDriver" use="required"/>
            <xs:attribute name="PCIBus" type="xs:unsignedByte"/>
            <xs:attribute name="PCISlot" type="xs:unsignedByte"/>
            <xs:attribute name="PCIPort" type="xs:unsignedByte"/>
          </xs:complexType>
        </xs:element>
        <xs:element name="Ethernet">
          <xs:complexType>
            <xs:attribute name="Name" type="Identifier" use="required"/>
            <xs:attribute name="EthernetDevice" type="Identifier" use="required"/>
            <xs:attribute name="IP" type="Identifier" use="required"/>
            <xs:attribute name="Network" type="Identifier" use="required"/>
            <xs:attribute name="AutoSwitchRoute" type="Boolean"/>
            <xs:attribute name="AutoInterfaceNetworkRoute" type="Boolean"/>
            <xs:attribute name="AutoDefaultGatewayRoute" type="Boolean"/>
          </xs:complexType>
        </xs:element>
        <xs:element name="RoutingTable">
          <xs:complexType>
            <xs:sequence>
              <xs:element name="Route" minOccurs="0" maxOccurs="unbounded">
                <xs:complexType>
                  <xs:attribute name="Network" type="Identifier" use="required"/>
                  <xs:attribute name="Interface" type="Identifier" use="required"/>
                  <xs:attribute name="Gateway" type="Identifier"/>
                  <xs:attribute name="Metric" type="xs:unsignedInt"/>
                </xs:complexType>
              </xs:element>
            </xs:sequence>
            <xs:attribute name="Name" type="Identifier" use="required"/>
            <xs:attribute name="Ordering" type="Ordering"/>
            <xs:attribute name="RemoveInterfaceIPRoutes" type="Boolean"/>
          </xs:complexType>
        </xs:element>
        <xs:element name="IPRuleSet">
          <xs:complexType>
            <xs:sequence>
              <xs:element name="IPRule" minOccurs="0" maxOccurs="unbounded">
                <xs:complexType>
                  <xs:attribute name="Name" type="Identifier"/>
                  <xs:attribute name="Action" type="RuleAction" use="required"/>
                  <xs:attribute name="SourceInterface" type="Identifier"/>
                  <xs:attribute name="SourceNetwork" type="Identifier" use="required"/>
                  <xs:attribute name="DestinationInterface" type="Identifier"/>
                  <xs:attribute name="DestinationNetwork" type="Identifier" use="required"/>
                  <xs:attribute name="Service" type="Identifier"/>
                </xs:complexType>
              </xs:element>
            </xs:sequence>
            <xs:attribute name="Name" type="Identifier" use="required"/>
            <xs:attribute name="readOnly" type="xs:boolean"/>
          </xs:complexType>
        </xs:element>
      </xs:choice>
    </xs:complexType>
    <xs:key name="AddressName">
      <xs:selector xpath="IP4Address|IP4Group"/>
      <xs:field xpath="@Name"/>
    </xs:key>
    <xs:key name="ServiceName">
      <xs:selector xpath="ServiceTCPUDP"/>
      <xs:field xpath="@Name"/>
    </xs:key>
    <xs:key name="DeviceName">
      <xs:selector xpath="EthernetDevice"/>
      <xs:field xpath="@Name"/>
    </xs:key>
    <xs:key name="InterfaceName">
      <xs:selector xpath="Ethernet"/>
      <xs:field xpath="@Name"/>
    </xs:key>
    <xs:unique name="RuleName">
      <xs:selector xpath="IPRuleSet/IPRule"/>
      <xs:field xpath="@Name"/>
    </xs:unique>
    <xs:unique name="RuleSetName">
      <xs:selector xpath="IPRuleSet"/>
      <xs:field xpath="@Name"/>
    </xs:unique>
    <xs:keyref name="RuleSource" refer="AddressName">
      <xs:selector xpath="IPRuleSet/IPRule"/>
      <xs:field xpath="@SourceNetwork"/>
    </xs:keyref>
    <xs:keyref name="RuleDestination" refer="AddressName">
      <xs:selector xpath="IPRuleSet/IPRule"/>
      <xs:field xpath="@DestinationNetwork"/>
    </xs:keyref>
    <xs:keyref name="RuleService" refer="ServiceName">
      <xs:selector xpath="IPRuleSet/IPRule"/>
      <xs:field xpath="@Service"/>
    </xs:keyref>
    <xs:keyref name="RuleInterface" refer="InterfaceName">
      <xs:selector xpath="IPRuleSet/IPRule"/>
      <xs:field xpath="@SourceInterface"/>
    </xs:keyref>
    <xs:keyref name="EthernetDeviceRef" refer="DeviceName">
      <xs:selector xpath="Ethernet"/>
      <xs:field xpath="@EthernetDevice"/>
    </xs:keyref>
    <xs:keyref name="EthernetIP" refer="AddressName">
      <xs:selector xpath="Ethernet"/>
      <xs:field xpath="@IP"/>
    </xs:keyref>
    <xs:keyref name="EthernetNetwork" refer="AddressName">
      <xs:selector xpath="Ethernet"/>
      <xs:field xpath="@Network"/>
    </xs:keyref>
    <xs:keyref name="RouteNetwork" refer="AddressName">
      <xs:selector xpath="RoutingTable/Route"/>
      <xs:field xpath="@Network"/>
    </xs:keyref>
    <xs:keyref name="RouteInterface" refer="InterfaceName">
      <xs:selector xpath="RoutingTable/Route"/>
      <xs:field xpath="@Interface"/>
    </xs:keyref>
    <xs:keyref name="RouteGateway" refer="AddressName">
      <xs:selector xpath="RoutingTable/Route"/>
      <xs:field xpath="@Gateway"/>
    </xs:keyref>
  </xs:element>
</xs:schema>
)xsd";
}
