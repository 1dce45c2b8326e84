// Runs a test body in a child process inside a new user and network namespace, whose
// loopback is up and also carries kNamespaceTestAddress. Traffic of the body stays inside
// that namespace.
#pragma once

#include <functional>
#include <string>

namespace fltest {

// The one address tests use inside their own namespace (the wizard's end-to-end test too).
constexpr const char* kNamespaceTestAddress = "10.99.0.1";

enum class NamespaceRun { passed, failed, notPermitted };

// Forks before the body runs: call it before the test starts any thread. The body answers
// true when it passed; `why` says what was not permitted, or how the child ended.
NamespaceRun RunInNetworkNamespace(const std::function<bool()>& body, std::string* why);

}  // namespace fltest
