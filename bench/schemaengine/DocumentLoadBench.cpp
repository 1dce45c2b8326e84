// Loading generated configurations of 5,000, 10,000 and 20,000 address objects (with groups,
// services and rules that reference them) into a document of a small schema shaped like the
// gateway's, against libxml2's parse and its parse plus XSD validation of the same bytes.
// The figure to watch is growth_vs_half at 20,000: how much the load's multiple of the parse
// grew when the objects doubled (1.0 when both grow alike; a quadratic step shows as about 2).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/DocumentPeers.h"
#include "bench/support/GeneratedConfig.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/Type.h"

namespace {

// The gateway schema's address, service and rule classes, reduced to what the documents use:
// a "class"-unique Name over the address classes, a reference list in groups, references
// with enumerated actions in rules.
const char kBenchSchema[] = R"xml(<configSchema name="Bench" version="1">
  <context>
    <child class="IP4Address"/>
    <child class="IP4Group"/>
    <child class="ServiceTCPUDP"/>
    <child class="IPRuleSet"/>
  </context>
  <schema>
    <class name="IP4" virtual="1">
      <string name="Name" restrictChars="identifier" maxLength="31" unique="class"/>
      <string name="Comments" allowNull="1" maxLength="10000"/>
    </class>
    <class name="IP4Address" dnProperty="Name" extends="IP4" defaultProperty="Address">
      <ip4 name="Address"/>
    </class>
    <class name="IP4Group" dnProperty="Name" extends="IP4" defaultProperty="Members">
      <reference name="Members" class="IP4" addByRef="1" maxOccurs="256"/>
    </class>
    <class name="ServiceTCPUDP" dnProperty="Name" defaultProperty="DestinationPorts">
      <string name="Name" restrictChars="identifier" maxLength="31" unique="class"/>
      <string name="Type" default="TCP"><enum name="TCP"/><enum name="UDP"/><enum name="TCPUDP"/></string>
      <integerRange name="DestinationPorts" min="0" max="65535" maxOccurs="unbounded"/>
    </class>
    <class name="IPRuleSet" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="31" unique="class"/>
      <child class="IPRule" ordered="1"/>
    </class>
    <class name="IPRule" indexed="1">
      <string name="Name" restrictChars="identifier" maxLength="31" allowNull="1"/>
      <string name="Action" default="Drop">
        <enum name="Drop"/><enum name="Reject"/><enum name="Allow"/><enum name="FwdFast"/>
      </string>
      <reference name="SourceNetwork" class="IP4" addByRef="1"/>
      <reference name="DestinationNetwork" class="IP4" addByRef="1"/>
      <reference name="Service" class="ServiceTCPUDP"/>
    </class>
  </schema>
</configSchema>)xml";

RefPtr<NodeParser> OpenBenchSchema(Object*, const String* name, const String*) {
    return NodeParser::FromText(name, String::New(kBenchSchema));
}

GeneratedConfigs g_documents("  <include schema=\"Bench\" version=\"1\"/>\n", 0);

// Loads the text into a new document and lets it go; "" or what went wrong.
std::string Load(const std::string& text) {
    RefPtr<NodeSet> document = new NodeSet();
    RefPtr<NodeParser> parser = NodeParser::FromText(String::New("generated"), String::New(text.c_str()));
    if (!document->LoadXml(parser)) {
        Error* error = document->get_LastError();
        return error != nullptr ? std::string("load failed: ") + Error::Format(error)->get_Text()
                                : "load failed";
    }
    if (document->get_LoadMessages()->get_Count() > 0) {
        return std::string("load messages: ") +
               Error::Format(document->get_LoadMessages()->get_Item(0))->get_Text();
    }
    return "";
}

void BM_DocumentLoadAgainstLibxml2(benchmark::State& state) {
    static const bool started = [] {
        Runtime::Initialize();
        return NodeEngine::Initialize(nullptr, &OpenBenchSchema, nullptr);
    }();
    if (!started) {
        state.SkipWithError("the engine did not start");
        return;
    }
    MeasureAgainstLibxml2(state, g_documents, &Load);
}
BENCHMARK(BM_DocumentLoadAgainstLibxml2)->Apply(DocumentSizes);

}  // namespace
