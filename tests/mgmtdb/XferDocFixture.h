// Fixture of the transfer document's end-to-end tests: the channel fixture plus a registry
// store of its own, a main window that drains the link's events, and configuration
// documents that load anything and name the X86 platform.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "link/CfgDocument.h"
#include "link/LinkClasses.h"
#include "mgmtdb/CGatewayEntry.h"
#include "platform/MessageLoop.h"
#include "platform/Registry.h"
#include "tests/link/ChanTestSupport.h"

namespace xfertest {

class LoadingDoc : public CCfgDocument {
public:
    int DocCreateDefaultSections() override { return 1; }
    int DocLoad(const char*, size_t) override { return 1; }
    CString DocMessageText() const override { return ""; }
    bool DocHasCapability(const char* name) const override { return CString(name) == CString("X86"); }
};

class XferDocFixture : public socktest::ChanFixture {
protected:
    void SetUp() override {
        ChanFixture::SetUp();
        setenv("FERRYLIFT_REGISTRY_DIR", regDir.path().c_str(), 1);
        fl::RegistryReload();
        main_ = fl::CreateMessageTarget([](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
            if (msg == WM_USER && w == LINK_EVENTS_QUEUED) Link_DrainEvents();
            return 0;
        });
        fl::SetMainWindow(main_);
        CfgDocument_SetFactory([]() -> CCfgDocument* { return new LoadingDoc; });
    }
    void TearDown() override {
        CfgDocument_SetFactory(nullptr);
        fl::DestroyMessageTarget(main_);
        Link_SetGatewayPortForTests(0);
        unsetenv("FERRYLIFT_REGISTRY_DIR");
        fl::RegistryReload();
        ChanFixture::TearDown();
    }
    // A gateway entry of the datasource with the simulator's keys.
    std::unique_ptr<CGatewayEntry> Entry(const char* ds, const char* name, const char* address) {
        auto e = std::make_unique<CGatewayEntry>(ds);
        e->SetName(name);
        e->SetIPAddressText(address);
        std::string k = fltest::ToHex(encKey), m = fltest::ToHex(macKey);
        e->SetKeys(k.c_str(), m.c_str(), k.c_str(), m.c_str());
        return e;
    }
    // A gateway that answers commands and serves the files (name, bytes).
    gwsim::Config CommandGateway(const std::map<std::string, std::string>& files = {}) {
        gwsim::Config cfg = ChannelGateway();
        cfg.commands = true;
        for (auto& [name, body] : files) cfg.files[name] = body;
        return cfg;
    }
    fltest::TempDir regDir, dbDir, work;

private:
    HWND main_ = nullptr;
};

}  // namespace xfertest
