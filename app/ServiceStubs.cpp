#include "app/ServiceStubs.h"

bool InitNodeEngine() { return true; }
int ExitNodeEngine() { return 0; }

int Net_Init() { return 1; }
void Net_Exit() {}
void Ping_Next() {}

namespace {
int g_drainCount = 0;
}

void Link_DrainEvents() { ++g_drainCount; }
int LinkStub_DrainCount() { return g_drainCount; }

void CGatewayEntry::Release() {
    for (CGatewayEntry* member : m_members) member->Release();
    m_members.clear();
    delete this;
}

void CGatewayEntry::AddMember(CGatewayEntry* member) {
    m_members.push_back(member);
    member->m_parent = this;
}
