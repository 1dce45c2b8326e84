#include "app/ServiceStubs.h"

bool InitNodeEngine() { return true; }
int ExitNodeEngine() { return 0; }

int Net_Init() { return 1; }
void Net_Exit() {}
void Ping_Next() {}

void CGatewayEntry::Release() {
    for (CGatewayEntry* member : m_members) member->Release();
    m_members.clear();
    delete this;
}

void CGatewayEntry::AddMember(CGatewayEntry* member) {
    m_members.push_back(member);
    member->m_parent = this;
}
