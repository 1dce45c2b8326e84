// The seam between the application and the schema engine: the engine's start with the
// program's embedded container (the schemas and their texts), its shutdown, and the
// validation of a converted configuration whose report and flags the conversion page reads.
// The engine is used by one thread at a time (NodeEngine::Owner checks it): start and shutdown
// on the main thread, a validation on the main thread or on a worker that the main thread joins
// before it uses the engine again.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Sync.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/schema/SchemaHelper.h"

// Starts the engine with the container embedded as NODEENGINE_RES "#147". False when the
// resource is missing or empty, the container does not load, or it lacks one of the two
// configuration schemas; the engine is then left as it is (the application ends).
bool InitNodeEngine();
// The part of InitNodeEngine after the resource look-up: starts the engine and loads the
// container's bytes (borrowed only for the call).
bool InitNodeEngineFromContainer(const void* bytes, size_t size);
// Releases the last report, shuts the engine down, removes its message sink and frees the
// engine's memory. Answers the engine objects that were still alive. Safe when the engine
// never started; InitNodeEngine works again afterwards. While another thread is inside the
// engine (a validation) it releases nothing, is told as a misuse and answers
// kExitNodeEngineRefused.
inline constexpr int kExitNodeEngineRefused = -1;
int ExitNodeEngine();

// What another thread may do to a running validation: ask it to stop (it ends within a node
// of the engine's long loops, then lets go of its document), read how many nodes the engine
// has passed (a measure of how far it is), and wait for its answer.
struct ValidationControl {
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> nodesPassed{0};
    // Set once the report (or the stop) is certain, before the validation lets go of its
    // document: on a large configuration that release takes a while and cannot be cut short.
    CEvent answered{FALSE, TRUE};
};

// What a validation found.
struct ValidationReport {
    // The document could be loaded (disabled objects do not make it false).
    bool loaded = false;
    // Asked to stop before its end: nothing else of the report holds.
    bool stopped = false;
    // The report text; "" when it had nothing to say.
    std::string log;
    bool interfacesDisabled = false;
    bool objectsDisabled = false;
    bool allEthernetDisabled = false;
    // What the engine printed while it ran (its own sink: never the parser's capture).
    std::string engineMessages;
};

// Loads the converted XML into a fresh document with the gateway's feature options and
// answers the report. Runs on the calling thread and touches no state of the host, so a
// worker may run it while the main thread leaves the engine alone. The control may be null.
// Refused while another thread is inside the engine: not loaded, the log says why, the control
// answered.
ValidationReport ValidateConvertedConfig(const char* text, bool clusterMember, bool ikev2,
                                         ValidationControl* control);
// The same on the main thread, leaving the report and the three flags behind (below), and the
// engine's messages to the installed sink. True when the document could be loaded; false,
// leaving the last report as it was, while another thread is inside the engine.
bool ValidateConvertedConfig(const char* text, bool clusterMember, bool ikev2);
// Sets the gateway's feature options on a new document, as every validation does.
void SetFeatureOptions(NodeSet* document, bool clusterMember, bool ikev2);
// The last report ("" when it had nothing to say), or "No errors" before the first
// validation. Valid until the next validation or ExitNodeEngine.
const char* GetValidationLog();
bool HasDisabledInterfaces();
bool HasDisabledObjects();
bool AllEthernetDisabled();

// The engine's callbacks: the helper of a schema by name (letter case ignored), and the
// schema document from the loaded container.
RefPtr<SchemaHelper> CreateSchemaHelper(Object* context, const String* name, const String* version);
RefPtr<NodeParser> OpenSchemaXml(Object* context, const String* name, const String* version);
