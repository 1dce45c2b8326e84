// The seam between the application and the schema engine: the engine's start with the
// program's embedded container (the schemas and their texts), its shutdown, and the
// validation of a converted configuration whose report and flags the conversion page reads.
// Everything runs on the main thread, one validation at a time.
#pragma once

#include <cstddef>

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
// never started; InitNodeEngine works again afterwards.
int ExitNodeEngine();

// Loads the converted XML into a fresh document with the gateway's feature options and
// leaves the report and the three flags behind. True when the document could be loaded.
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
