// The acceptance table: the configurations every converter runs through, with their expected
// validation reports.
#include "tests/support/TestSupport.h"
#include "tests/validation/ConvertAndValidate.h"

namespace fltest {

namespace {

enum class Role { alone, master, slave };

// The gateway of a role, with or without the default advanced settings, as the conversion
// page writes it.
ConvertCase Gateway(Role role, bool defaults, bool fragments = false) {
    ConvertCase gateway;
    gateway.writeFlags = (role == Role::alone ? 0x102 : role == Role::master ? 0x5102 : 0x6102) | (defaults ? 0x4 : 0);
    gateway.clusterMember = role != Role::alone;
    // The HA capability belongs to cluster members: the interface writers key their cluster
    // addresses on it.
    gateway.capabilities = role == Role::alone ? 0x11 : 0x13;
    gateway.wizardFragments = fragments;
    gateway.remoteKey = std::string(128, 'a');  // 512 bits, as 9.x firmware expects
    return gateway;
}

std::vector<AcceptanceRow> Build() {
    std::vector<AcceptanceRow> rows;
    // A file for each of its roles, with and without the default advanced settings.
    auto add = [&](const char* label, const char* file, std::initializer_list<Role> roles, bool fragments = false,
                   uint32_t moreCapabilities = 0, uint32_t firmware = ConvertCase().firmware) {
        for (Role role : roles) {
            for (bool defaults : {false, true}) {
                ConvertCase gateway = Gateway(role, defaults, fragments);
                gateway.capabilities |= moreCapabilities;
                gateway.firmware = firmware;
                rows.push_back({label, file, gateway});
            }
        }
    };
    const auto all = {Role::alone, Role::master, Role::slave};
    add("minimal", "validation/data/acceptance/minimal.cfg", all);
    add("small office", "validation/data/acceptance/small-office.cfg", {Role::alone});
    add("small office with the pages' objects", "validation/data/acceptance/small-office.cfg", {Role::alone}, true);
    add("HA cluster", "validation/data/acceptance/ha-cluster.cfg", {Role::master, Role::slave});
    add("HA cluster with the pages' objects", "validation/data/acceptance/ha-cluster.cfg", {Role::master, Role::slave},
        true);
    add("settings-heavy", "validation/data/acceptance/settings-heavy.cfg", {Role::alone, Role::master}, false,
        0x1000 /* IKEv2 */, 8810000);
    add("model fixture gateway", "cfgmodel/fixtures/gateway.cfg", all);
    add("model fixture lan-services", "cfgmodel/fixtures/lan-services.cfg", all);
    add("model fixture ppp", "cfgmodel/fixtures/ppp.cfg", {Role::alone});
    add("model fixture cluster", "cfgmodel/fixtures/cluster.cfg", {Role::master, Role::slave});
    add("model fixture intrusion", "cfgmodel/fixtures/intrusion.cfg", all);
    add("model fixture ospf", "cfgmodel/fixtures/ospf.cfg", all);
    add("converter input", "validation/data/converter-input.cfg", {Role::alone});
    // Rules, an access rule and a group on a switched-off interface (held off or left out),
    // an L2TP server on an exclusion (disabled), routes with a ping monitor and a large metric.
    add("switched-off interfaces and the places messages name",
        "validation/data/acceptance/switched-off-places.cfg", {Role::alone});
    // Dynamic routing policies, remote management of every mode, monitors, sensors and alerts.
    add("model fixture monitors", "cfgmodel/fixtures/monitors.cfg", all);
    add("model fixture monitors on 8.90", "cfgmodel/fixtures/monitors.cfg", {Role::alone}, false, 0, 8900000);
    // Services, schedules, pipes, access rules, every kind of IP rule and a rule table, monitored
    // routes, log receivers and remote management, on a card set with cluster addresses.
    add("model fixture office", "cfgmodel/fixtures/office.cfg", all);
    // Policy-based routing, two OSPF processes with keys, dynamic routing policies, IGMP rules and
    // settings, link monitors.
    add("model fixture routing", "cfgmodel/fixtures/routing.cfg", all);
    // Algorithm lists and the config-mode pool. A list of XCBC-AES alone is disabled by a
    // gateway without IKEv2 (the conversion reports it too) and accepted by one with it.
    add("model fixture ipsec on IKEv2", "cfgmodel/fixtures/ipsec.cfg", all, false, 0x1000 /* IKEv2 */);
    add("model fixture ipsec-hostile on IKEv2", "cfgmodel/fixtures/ipsec-hostile.cfg", {Role::alone, Role::master},
        true, 0x1000);
    // Keys, LDAP servers and ID lists (LDAP credentials need IKEv1); remote IDs need IKEv2.
    add("model fixture ipsec-keys", "cfgmodel/fixtures/ipsec-keys.cfg", all);
    add("model fixture ipsec-remote on IKEv2", "cfgmodel/fixtures/ipsec-remote.cfg", {Role::alone, Role::master},
        true, 0x1000);

    // IPsec tunnels with the whole group: key, certificate and XAUTH tunnels (IKEv1, with
    // XAUTH), and EAP, SCIP and routing-table tunnels (IKEv2); interfaces and routes name them.
    add("model fixture ipsec-tunnels", "cfgmodel/fixtures/ipsec-tunnels.cfg", all, false, 0x40 /* XAUTH */);
    add("model fixture ipsec-tunnels on IKEv2", "cfgmodel/fixtures/ipsec-tunnels-ikev2.cfg",
        {Role::alone, Role::master, Role::slave}, true, 0x1000);

    // Seeded faults. A cluster member refuses PPPoE tunnels, and the interfaces over them.
    for (Role role : {Role::master, Role::slave}) {
        for (bool defaults : {false, true}) {
            AcceptanceRow row{"HA member with PPPoE tunnels", "cfgmodel/fixtures/ppp.cfg", Gateway(role, defaults),
                              "ppp-member.report", true, true, false, true};
            rows.push_back(row);
            row.label = "HA member of the converter input (a PPPoE tunnel)";
            row.file = "validation/data/converter-input.cfg";
            row.report = "converter-input-member.report";
            rows.push_back(row);
        }
    }
    for (bool defaults : {false, true}) {
        rows.push_back({"model fixture ipsec without IKEv2", "cfgmodel/fixtures/ipsec.cfg", Gateway(Role::alone, defaults),
                        "ipsec-no-ikev2.report", false, true, false, true});
        rows.push_back({"model fixture ipsec-hostile without IKEv2", "cfgmodel/fixtures/ipsec-hostile.cfg",
                        Gateway(Role::alone, defaults, true), "ipsec-hostile-no-ikev2.report", false, true, false,
                        true});
    }
    // Certificates and a key embedded from the gateway's datasource folder.
    const std::string certificates = SourceDir() + "/tests/cfgmodel/fixtures/certificates";
    for (Role role : all) {
        for (bool defaults : {false, true}) {
            ConvertCase gateway = Gateway(role, defaults);
            gateway.folder = certificates;
            rows.push_back({"model fixture certificates with their folder", "cfgmodel/fixtures/certificates.cfg", gateway});
        }
    }
    // The converter input names the certificates of that folder too.
    for (AcceptanceRow& row : rows) {
        if (std::string(row.file) == "validation/data/converter-input.cfg") {
            row.gateway.folder = certificates;
        }
    }
    // User authentication: both server lists, two user databases and rules of every agent and
    // source (EAP needs IKEv2; web login, XAUTH, RADIUS and HTTPS login are capabilities). The
    // web interface keeps ports 80 and 443, so the validation refuses the HTTP and HTTPS rules.
    for (bool defaults : {false, true}) {
        for (const char* name : {"userauth", "userauth-hostile"}) {
            ConvertCase gateway = Gateway(Role::alone, defaults);
            gateway.capabilities |= 0x1e0 | 0x1000;
            const bool hostile = name[8] == '-';
            rows.push_back({hostile ? "model fixture userauth-hostile" : "model fixture userauth",
                            hostile ? "cfgmodel/fixtures/userauth-hostile.cfg" : "cfgmodel/fixtures/userauth.cfg",
                            gateway, hostile ? "userauth-hostile.report" : "userauth.report", false, true, false,
                            true});
        }
    }
    // The office with hostile texts: its rule names are no identifiers, so those rules are disabled.
    for (Role role : {Role::alone, Role::master}) {
        for (bool defaults : {false, true}) {
            rows.push_back({"model fixture office-hostile", "cfgmodel/fixtures/office-hostile.cfg",
                            Gateway(role, defaults), "office-hostile.report", false, true, false, true});
        }
    }
    // The VPN hub (IKEv1 with XAUTH) and its hostile IKEv2 twin, with the certificates of their
    // folder: tunnels of every kind, RADIUS servers, user databases and rules of every agent. The
    // web interface keeps ports 80 and 443, so the validation refuses the HTTP and HTTPS rules.
    for (Role role : all) {
        for (bool defaults : {false, true}) {
            ConvertCase gateway = Gateway(role, defaults);
            gateway.capabilities |= 0x1e0;
            gateway.folder = certificates;
            rows.push_back({"model fixture vpn-hub", "cfgmodel/fixtures/vpn-hub.cfg", gateway, "vpn-hub.report", false,
                            true, false, true});
            if (role == Role::alone) {
                gateway.capabilities |= 0x1000;
                rows.push_back({"model fixture vpn-hub-hostile", "cfgmodel/fixtures/vpn-hub-hostile.cfg", gateway,
                                "vpn-hub-hostile.report", false, true, false, true});
            }
        }
    }
    // ALGs of every type, IDP and threshold rules, black and white lists, hardware sensors and
    // device monitor alerts, with the IDS signature group file beside the fixture.
    for (Role role : all) {
        for (bool defaults : {false, true}) {
            ConvertCase gateway = Gateway(role, defaults);
            gateway.capabilities |= 0x4 | 0x8 | 0x200 | 0x4000 | 0x8000 | 0x10000 | 0x20000 | 0x80000;
            gateway.idsGroupFile = SourceDir() + "/tests/cfgmodel/fixtures/security-ids-groups.txt";
            rows.push_back({"model fixture security", "cfgmodel/fixtures/security.cfg", gateway});
        }
    }
    // Interface sets of every form: lists that are a group and that are none, tunnel references,
    // kind filters and wildcards (expanded), sets 9.x cannot hold (disabled), with a hex key,
    // distinguished names, logins and a plain password beside them. Its rules name the tunnels,
    // so every role has VPN. Only the HTTP login rules are refused (they collide with the web
    // interface on port 80), alike for every role.
    for (Role role : all) {
        for (bool defaults : {false, true}) {
            ConvertCase gateway = Gateway(role, defaults);
            gateway.capabilities |= 0x1e0;
            rows.push_back({"model fixture interface-sets", "cfgmodel/fixtures/interface-sets.cfg", gateway,
                            "interface-sets.report", false, true, false, true});
        }
    }
    // Switched-off interfaces under live entries (an Ethernet with a VLAN and a PPPoE tunnel on
    // it, a group, proxy-ARP lists of every holder, multiplex copies) and a PPTP server the
    // conversion disables: the validation disables only the VLAN and the tunnel over their
    // switched-off carrier.
    for (bool defaults : {false, true}) {
        rows.push_back({"switched-off interfaces under live entries", "validation/data/acceptance/switched-off.cfg",
                        Gateway(Role::alone, defaults), "switched-off.report", true, true, false, true});
    }
    // PPPoE tunnels over what is no Ethernet interface (a VLAN, a tunnel, a group, nothing), written
    // without their interface: the validation takes them and the rules over them.
    for (bool defaults : {false, true}) {
        rows.push_back({"PPPoE tunnels over no Ethernet interface", "validation/data/acceptance/pppoe-physiface.cfg",
                        Gateway(Role::alone, defaults), "pppoe-physiface.report", true, true, false, true});
    }
    // Interface lines that name their objects and loop-to interface with dots and in other
    // letters: nothing is disabled.
    add("interface lines that name objects by dotted names and in other letters",
        "validation/data/acceptance/interface-line-names.cfg", {Role::alone});
    // The gateway's name becomes the document's, and must be an identifier.
    AcceptanceRow named{"a gateway name that is not an identifier", "validation/data/acceptance/minimal.cfg",
                        Gateway(Role::alone, false), "name-not-identifier.report", false, true, false, true};
    named.gateway.gatewayName = "Branch Office";
    rows.push_back(named);
    // Routing tables, rule sets, OSPF processes and areas, a user database, an ID list and dynamic
    // routing filters named with a dot, and tables named in other letters: the validation
    // disables nothing (AcceptanceTest.DottedSubSectionsTakeDotFreeNamesThatEveryReferenceWrites).
    for (bool defaults : {false, true}) {
        ConvertCase gateway = Gateway(Role::alone, defaults);
        gateway.capabilities |= 0x1e0;
        gateway.folder = certificates;
        rows.push_back({"sub-sections named with a dot", "validation/data/acceptance/dotted-subsections.cfg", gateway});
    }
    // Interfaces of every kind named with a dot beside the interface of their dot-free form, or a
    // built-in (AcceptanceTest.DottedInterfacesTakeNamesNoOtherInterfaceHolds).
    for (bool defaults : {false, true}) {
        ConvertCase gateway = Gateway(Role::alone, defaults);
        gateway.capabilities |= 0x1e0;
        rows.push_back({"interfaces named with a dot", "validation/data/acceptance/dotted-interface-names.cfg", gateway});
    }
    // A network object and services whose dot-free names are those the XML gives built-ins.
    add("objects named with a dot as built-ins", "validation/data/acceptance/dotted-builtin-names.cfg", {Role::alone});
    // Interfaces whose "<interface>net" object is named in other letters.
    add("interfaces whose network object is named in other letters",
        "validation/data/acceptance/interface-net-other-letters.cfg", {Role::alone, Role::master, Role::slave});
    // Keys and certificates of one name, or of one dot-free name, and a key of the header key's
    // dot-free name (AcceptanceTest.KeysAndCertificatesTakeNamesNoneOfTheOthersHolds).
    for (bool defaults : {false, true}) {
        ConvertCase gateway = Gateway(Role::alone, defaults);
        gateway.capabilities |= 0x40;  // XAUTH
        gateway.folder = certificates;
        rows.push_back({"keys and certificates of one name", "validation/data/acceptance/key-certificate-names.cfg",
                        gateway});
    }
    // An object all-nets of one network, which the rules name.
    add("an object all-nets of one network", "validation/data/acceptance/all-nets-not-every-address.cfg",
        {Role::alone});
    // A cluster synchronized over "Sync".
    add("HA cluster synchronized over Sync", "validation/data/acceptance/ha-sync-other-letters.cfg",
        {Role::master, Role::slave});
    return rows;
}

}  // namespace

const std::vector<AcceptanceRow>& AcceptanceTable() {
    static const std::vector<AcceptanceRow> rows = Build();
    return rows;
}

}  // namespace fltest
