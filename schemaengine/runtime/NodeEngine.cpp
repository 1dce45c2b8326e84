#include "schemaengine/runtime/NodeEngine.h"

#include "schemaengine/runtime/String.h"

namespace {
// A plain pointer holding one count: a static RefPtr would release it during exit, after the
// engine's memory may already be gone.
IStringResourceProvider* g_provider = nullptr;
}  // namespace

void NodeEngine::SetStringResourceProvider(IStringResourceProvider* provider) noexcept {
    if (provider != nullptr) {
        provider->Self()->AddRef();
    }
    IStringResourceProvider* old = g_provider;
    g_provider = provider;
    if (old != nullptr) {
        old->Self()->Release();
    }
}

IStringResourceProvider* NodeEngine::GetStringResourceProvider() noexcept { return g_provider; }

bool NodeEngine::GetStringResource(const String* key, RefPtr<String>* out) {
    if (key == nullptr || g_provider == nullptr || out == nullptr) {
        return false;
    }
    *out = g_provider->GetString(key);
    return out->Get() != nullptr;
}

RefPtr<String> NodeEngine::GetString(const String* key) {
    if (key == nullptr) {
        return String::FromLiteral("NULL");
    }
    RefPtr<String> text;
    if (GetStringResource(key, &text)) {
        return text;
    }
    return RefPtr<String>(const_cast<String*>(key));
}

RefPtr<String> NodeEngine::GetString(const char* key) {
    if (key == nullptr) {
        return GetString(static_cast<const String*>(nullptr));
    }
    RefPtr<String> borrowed = String::FromLiteral(key);
    RefPtr<String> text = GetString(borrowed.Get());
    if (text.Get() == borrowed.Get()) {
        // The caller's text may not outlive the answer.
        return String::New(key);
    }
    return text;
}

bool NodeEngine::HasString(const String* key) {
    RefPtr<String> text;
    return GetStringResource(key, &text);
}
