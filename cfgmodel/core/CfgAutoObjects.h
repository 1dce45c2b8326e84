// Objects the converter makes while it writes the XML: address objects and groups for
// literal addresses, cluster address objects, and the network text of an interface. Each
// goes into AUTOCREATED_XMLOBJECTS as a finished element.
#pragma once

#include <string>

#include "platform/CString.h"

class CFWCfg;
class CFWCfgItem;
class CFWCfgNetObject;
class CFWCfgSect;

// The value of an address attribute: a name stays, a comma list becomes a generated group,
// a single literal stays (keepLiterals) or becomes a generated address object.
CString AddAutoNetObject(const char* text, CFWCfg* document, bool keepLiterals);
// The same value appended as an attribute of an entry, for the text the object shows
// (GetDisplayText(preferSingle)); a missing object gives an empty value. A plain name or a
// literal kept as it stands is appended without strings of its own.
void AppendXmlNetObjectAttr(CString& xml, const char* attribute, const CFWCfgNetObject* object, bool preferSingle,
                            CFWCfg* document, bool keepLiterals);
void AppendXmlNetObjectAttr(std::string& xml, const char* attribute, const CFWCfgNetObject* object,
                            bool preferSingle, CFWCfg* document, bool keepLiterals);
// The name of a new cluster address object for the two nodes' addresses.
CString AddAutoHAAddress(const char* node0, const char* node1, CFWCfg* document, int flags);
// The network attribute of an interface with that address and network object.
CString AddAutoNetwork(CFWCfgItem* iface, CFWCfgNetObject* address, CFWCfgNetObject* network);

// The Name attribute value of an entry whose 9.x class is named although 8.x lets the entry
// go unnamed: its own name, else "<element>_<position from 1>" (or that with "_0", "_1" ...
// when an entry of the section or its parents already bears it). The model keeps no name.
CString XmlNameOf(const CFWCfgItem* entry, const char* element);
// The Name attribute value of a rule of a rule set: its own name, else "<element>_<n>" with
// the next auto-object number; while another entry of the section or its parents bears the
// name (the name index), "<name>_<n>" with a fresh number, as often as needed.
CString RuleXmlName(const CFWCfgItem* rule, const char* element);

// A generated name no entry of the section or its parent sections bears: "<base>", else the
// first free of "<base>_0", "<base>_1" ... (one index lookup each; counting goes on past
// 9999, so a taken name is never given out twice). Without a section, "<base>".
CString MakeUniqueAutoName(const CString& base, CFWCfgSect* section);
// The same against the network objects of the document and its parent.
CString MakeUniqueAutoName(const CString& base, CFWCfg* document);
