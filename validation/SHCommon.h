// The common schema helper of the validation host: the schema functions that the schemas'
// conditions call and that are not address predicates. They answer about the gateway (its
// options, platform and edition) and about the class of the object under test (which
// interface kinds may take proxy ARP, DHCP, ARP or an L2TP server).
#pragma once

#include "schemaengine/schema/SchemaHelper.h"

class SHCommon : public SchemaHelper {
    ENGINE_OBJECT(SHCommon)

public:
    SHCommon() = default;

    // Names are compared without regard to letter case. An unknown name answers none and
    // leaves the cell alone (the evaluator then reports an unknown function); a wrong
    // argument answers none with the error in the cell.
    RefPtr<Object> CallFunction(const String* name, NodeSet* document, NodeClass* nodeClass,
                                Object* node, ArrayList* arguments, bool typeCheckOnly,
                                RefPtr<Error>* error) override;

protected:
    ~SHCommon() override = default;
};

namespace validation {

// Stores an error in a function's error cell (replacing what it held); always none, so that a
// function can fail in one step.
RefPtr<Object> FailCall(RefPtr<Error>* cell, RefPtr<Error> error);
// InvalidNumberOfParameters when the list does not hold `expected` arguments.
bool CheckArgumentCount(const String* name, ArrayList* arguments, uint32_t expected,
                        RefPtr<Error>* cell);
RefPtr<Object> BooleanResult(bool value);

}  // namespace validation
