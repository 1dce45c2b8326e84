// Runs a test body in a child process inside a new user and network namespace, whose
// loopback is up and also carries kNamespaceAddresses. Traffic of the body stays inside
// that namespace.
#pragma once

#include <functional>
#include <string>

namespace fltest {

// The addresses the namespace's loopback carries: the one most tests use, and two more for
// the wizard's end-to-end test, which runs a gateway on each (a stand-alone gateway and the
// master and slave of a cluster).
constexpr const char* kNamespaceTestAddress = "10.99.0.1";
constexpr const char* kNamespaceMasterAddress = "10.99.0.2";
constexpr const char* kNamespaceSlaveAddress = "10.99.0.3";
constexpr const char* kNamespaceAddresses[] = {kNamespaceTestAddress, kNamespaceMasterAddress, kNamespaceSlaveAddress};

enum class NamespaceRun { passed, failed, notPermitted };

// Forks before the body runs: call it before the test starts any thread (the kernel makes a
// user namespace only for a process of one thread). The body answers true when it passed; `why`
// says what was not permitted, with the call that failed and the system's reason ("unshare:
// Invalid argument"), or how the child ended.
NamespaceRun RunInNetworkNamespace(const std::function<bool()>& body, std::string* why);

}  // namespace fltest
