#include "validation/NodeEngineHost.h"

#include <unordered_map>
#include <vector>

#include "foundation/Format.h"
#include "platform/Resources.h"
#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/EngineMessages.h"
#include "schemaengine/runtime/EngineRun.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/ErrorCode.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/StringBuilder.h"
#include "schemaengine/runtime/Type.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/SchemaCollection.h"
#include "validation/HostHelpers.h"
#include "validation/SHCommon.h"
#include "validation/SHWardhol.h"
#include "validation/SHWardroot.h"

namespace {

// The last report of the main thread's validation (ValidateConvertedConfig without a control).
bool g_validated = false;
ValidationReport g_last;

constexpr uint32_t kDisabledBecauseOfErrors = 0x30009;

// The feature options every validation sets, in order; some only for a gateway that has
// the module or is a cluster member.
enum class When { Always, Ikev2, ClusterMember };
struct FeatureOption {
    const char* name;
    When when;
};
const FeatureOption kOptions[] = {
    {"RADIUS_ACCOUNTING", When::Always}, {"MULTICAST", When::Always}, {"SMTPALG", When::Always},
    {"TFTPALG", When::Always}, {"POP3ALG", When::Always}, {"TLSALG", When::Always},
    {"SIPALG", When::Always}, {"H323ALG", When::Always}, {"PPTPALG", When::Always},
    {"SCHEDULEEX", When::Always}, {"SMTPLOG", When::Always}, {"IPPOOL", When::Always},
    {"NATPOOL", When::Always}, {"SSHSERVER", When::Always}, {"IKEV2", When::Ikev2},
    {"GTP", When::Ikev2}, {"SDT_ENCRYPTION", When::Always}, {"CFGMODE", When::Always},
    {"IGMP", When::Always}, {"PIM", When::Always}, {"BLACKLIST", When::Always},
    {"PSEUDOREASS", When::Always}, {"SESSIONMANAGER", When::Always}, {"AVSE", When::Always},
    {"VFS", When::Always}, {"THRESHRULES", When::Always}, {"DEVICEMONITOR", When::Always},
    {"LICUPDATE", When::Always}, {"DNSBL", When::Always}, {"ALARMCENTER", When::Always},
    {"DOMAIN", When::Always}, {"HA", When::ClusterMember}};

const char kFatalAdvice[] =
    "ERROR: The configuration contains a fatal error. You can use Pellmark to try to resolve\r\n"
    "the issue and then try running the Ferry Lift again. If you choose to continue\r\n"
    "with the upgrade now the configuration will be ignored and a default configuration\r\n"
    "will be used instead.\r\n\r\n";
const char kAllEthernetAdvice[] =
    "ERROR All ethernet interfaces are disabled because of errors. You can use Pellmark to try "
    "to resolve the issue\r\nand then try running the Ferry Lift again.";
const char kInterfacesAdvice[] =
    "WARNING: One or more interfaces are disabled because of errors. You can use Pellmark to "
    "try to resolve the issue\r\nand then try running the Ferry Lift again. If you choose to "
    "continue with the upgrade now, you should make\r\nsure that you have remote management "
    "configured on another interface.\r\n\r\n";
const char kObjectsAdvice[] =
    "INFO: The configuration contains one or more objects that are disabled because they "
    "contain errors. You can use Pellmark\r\nto try to resolve the issue and then try running "
    "the Ferry Lift again. If you choose to continue with the upgrade now\r\nyou should make "
    "sure that no remote management settings have been disabled.\r\n\r\n";

// The report of a validation refused because another thread is inside the engine.
const char kEngineInUse[] = "ERROR The schema engine is in use by another validation; this one was refused.";

// Appends prefix, text and line end whole (a formatted line would be cut at its limit).
void AppendLine(StringBuilder* builder, const char* prefix, const String* text, const char* end) {
    builder->Append(prefix);
    builder->Append(text);
    builder->Append(end);
}

// The live objects of the class (or a class derived from it) below the root, in document
// order. The walk keeps its own stack, and asks each class once whether it derives from the
// named one (the answer is the schema's: a walk meets a few dozen classes in thousands of
// objects).
template <class Visit>
void ForEachOfClass(NodeSet* document, const char* className, Visit visit) {
    RootNode* root = document->get_Root();
    if (root == nullptr) {
        return;
    }
    std::unordered_map<const NodeClass*, bool> derives;
    auto isOfClass = [&](const NodeClass* nodeClass) {
        auto [entry, fresh] = derives.try_emplace(nodeClass, false);
        if (fresh) {
            entry->second = validation::DerivesFrom(nodeClass, className);
        }
        return entry->second;
    };
    std::vector<RefPtr<ArrayList>> lists{root->GetChildren(2)};
    std::vector<int> next{0};
    while (!lists.empty()) {
        ArrayList* list = lists.back().Get();
        if (list == nullptr || next.back() >= list->get_Count()) {
            lists.pop_back();
            next.pop_back();
            continue;
        }
        Node* node = static_cast<Node*>(list->get_Item(next.back()++));
        if (node->get_State() == kStateDeleted) {
            continue;
        }
        if (isOfClass(node->get_NodeClass()) && !visit(node)) {
            return;
        }
        lists.push_back(node->GetChildren(2));
        next.push_back(0);
    }
}

// The report of a finished load: the document's errors, after a failed load the FATAL line
// and its advice, the load messages, then at most one advice; and the three flags.
void Report(NodeSet* document, bool loaded, ValidationReport& report) {
    RefPtr<StringBuilder> information = new StringBuilder();
    RefPtr<StringBuilder> errors = new StringBuilder();
    if (ErrorCollection* messages = document->get_LoadMessages()) {
        for (int i = 0; i < messages->get_Count(); ++i) {
            Error* message = messages->get_Item(i);
            if (message->get_Code() != nullptr && message->get_Code()->get_Number() == kDisabledBecauseOfErrors) {
                report.objectsDisabled = true;
            }
            AppendLine(information.Get(), "INFO: ", Error::Format(message), "\r\n");
        }
    }
    RootNode* root = document->get_Root();
    if (root != nullptr && root->HasErrors(false)) {
        RefPtr<ErrorCollection> list = document->GetErrors();
        for (int i = 0; list != nullptr && i < list->get_Count(); ++i) {
            AppendLine(errors.Get(), "ERROR: ", Error::Format(list->get_Item(i)), "\r\n");
        }
    }
    if (!loaded) {
        RefPtr<String> fatal;
        if (Error* last = document->get_LastError()) {
            fatal = Error::Format(last);
        } else if (root != nullptr && root->GetErrors() != nullptr) {
            // Only the document's own rule failed: name it rather than an unknown error.
            fatal = Error::Format(root->GetErrors());
        } else {
            fatal = Error::Format(static_cast<const Error*>(nullptr));
        }
        AppendLine(errors.Get(), "\r\nFATAL: ", fatal, "\r\n");
        errors->Append(kFatalAdvice);
    }

    // Only objects the load's error pass disabled count; an interface the configuration
    // itself disabled is no cause for advice.
    ForEachOfClass(document, "InterfaceBase", [&report](Node* node) {
        report.interfacesDisabled = node->HasFlag(kNodeDisabledByErrors);
        return !report.interfacesDisabled;
    });
    report.allEthernetDisabled = true;
    ForEachOfClass(document, "Ethernet", [&report](Node* node) {
        report.allEthernetDisabled = node->HasFlag(kNodeDisabledByErrors);
        return report.allEthernetDisabled;
    });

    if (report.allEthernetDisabled) {
        information->Append(kAllEthernetAdvice);
    } else if (report.interfacesDisabled) {
        information->Append(kInterfacesAdvice);
    } else if (report.objectsDisabled) {
        information->Append(kObjectsAdvice);
    }
    errors->Append(information->ToString());
    RefPtr<String> text = errors->ToString();
    report.log = text->get_Text();
}

}  // namespace

RefPtr<SchemaHelper> CreateSchemaHelper(Object*, const String* name, const String*) {
    if (String::Compare(name, "Wardroot", true) == 0) {
        return RefPtr<SchemaHelper>(new SHWardroot());
    }
    if (String::Compare(name, "Wardhol", true) == 0 || String::Compare(name, "Wardhollow", true) == 0) {
        return RefPtr<SchemaHelper>(new SHWardhol());
    }
    if (String::Compare(name, "DefaultConfig", true) == 0) {
        return RefPtr<SchemaHelper>(new SHCommon());
    }
    return nullptr;
}

RefPtr<NodeParser> OpenSchemaXml(Object* context, const String* name, const String* version) {
    // The engine's own opener reads from the installed container and never from a file.
    return NodeEngine::DefaultOpenSchemaXml(context, name, version);
}

bool InitNodeEngine() {
    const char* name = Str_FormatTemp("#%d", 147);
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC resource = FindResourceA(module, name, "NODEENGINE_RES");
    if (resource == nullptr) {
        return false;
    }
    HGLOBAL loaded = LoadResource(module, resource);
    if (loaded == nullptr) {
        return false;
    }
    const void* bytes = LockResource(loaded);
    if (bytes == nullptr) {
        return false;
    }
    const DWORD size = SizeofResource(module, resource);
    if (size == 0) {
        return false;
    }
    return InitNodeEngineFromContainer(bytes, size);
}

bool InitNodeEngineFromContainer(const void* bytes, size_t size) {
    if (!NodeEngine::Initialize(&CreateSchemaHelper, &OpenSchemaXml, nullptr)) {
        return false;
    }
    IStringResourceProvider* provider = NodeEngine::GetStringResourceProvider();
    if (provider == nullptr || bytes == nullptr || !provider->LoadMemory(bytes, size)) {
        return false;
    }
    for (const char* schema : {"Wardhol.xml", "Wardroot.xml"}) {
        const char* data = nullptr;
        uint32_t length = 0;
        if (!provider->Lookup(String::FromLiteral(schema), &data, &length) || data == nullptr) {
            return false;
        }
    }
    return NodeEngine::GetStringResourceProvider() != nullptr &&
           NodeEngine::GetSchemaHelperFactory() != nullptr &&
           NodeEngine::GetOpenSchemaXmlCallback() != nullptr;
}

int ExitNodeEngine() {
    // Held to the end: a validation on another thread meanwhile would use what is freed here.
    ThreadOwner::Use use(NodeEngine::Owner(), "ExitNodeEngine");
    if (use.Refused()) {
        return kExitNodeEngineRefused;
    }
    g_validated = false;
    g_last = ValidationReport();
    NodeEngine::Shutdown();
    Engine_SetMessageSink(nullptr);
    return static_cast<int>(Runtime::ReleaseMemory());
}

void SetFeatureOptions(NodeSet* document, bool clusterMember, bool ikev2) {
    for (const FeatureOption& option : kOptions) {
        if (option.when == When::Always || (option.when == When::Ikev2 && ikev2) ||
            (option.when == When::ClusterMember && clusterMember)) {
            document->SetOption(String::FromLiteral(option.name));
        }
    }
}

ValidationReport ValidateConvertedConfig(const char* text, bool clusterMember, bool ikev2,
                                         ValidationControl* control) {
    ThreadOwner::Use use(NodeEngine::Owner(), "ValidateConvertedConfig");
    ValidationReport report;
    if (use.Refused()) {
        report.log = kEngineInUse;
        if (control != nullptr) {
            control->answered.SetEvent();
        }
        return report;
    }
    EngineRun run(control != nullptr ? &control->stop : nullptr,
                  control != nullptr ? &control->nodesPassed : nullptr);
    // The schemas are read once in the engine's session; a document adds them from the cache.
    RefPtr<NodeSet> document = new NodeSet(SchemaCache::ForSession());
    SetFeatureOptions(document.Get(), clusterMember, ikev2);
    RefPtr<NodeParser> parser =
        NodeParser::FromText(String::FromLiteral("converted"), String::FromLiteral(text == nullptr ? "" : text));
    bool loaded = false;
    if (parser != nullptr) {
        // The report never shows the document's text around a syntax error.
        parser->set_ReportContext(false);
        loaded = document->LoadXml(parser);
    }
    // A stopped load left its document half made: nothing of it is reported.
    report.stopped = control != nullptr && control->stop.load();
    if (!report.stopped) {
        report.loaded = loaded;
        Report(document.Get(), loaded, report);
    }
    if (control != nullptr) {
        control->answered.SetEvent();
    }
    // The document's nodes and properties go back to the C heap in one piece, so the next
    // document of another kind (the model's) reuses that memory rather than fresh pages.
    parser = nullptr;
    // The report is text: nothing here holds a node of the document any more.
    NodeSet::ReleaseUnheld(&document);
    TypeTable::TrimPools();
    report.engineMessages = run.TakeMessages();
    return report;
}

bool ValidateConvertedConfig(const char* text, bool clusterMember, bool ikev2) {
    ThreadOwner::Use use(NodeEngine::Owner(), "ValidateConvertedConfig");
    if (use.Refused()) {
        return false;
    }
    g_last = ValidateConvertedConfig(text, clusterMember, ikev2, nullptr);
    g_validated = true;
    const EngineMessageSink sink = Engine_GetMessageSink();
    if (sink != nullptr && !g_last.engineMessages.empty()) {
        sink(g_last.engineMessages.c_str());
    }
    return g_last.loaded;
}

const char* GetValidationLog() { return g_validated ? g_last.log.c_str() : "No errors"; }
bool HasDisabledInterfaces() { return g_last.interfacesDisabled; }
bool HasDisabledObjects() { return g_last.objectsDisabled; }
bool AllEthernetDisabled() { return g_last.allEthernetDisabled; }
