// Channel messages from the gateway, sealed into records with the session's keys and fed
// through the session's record path into an established link with two channels, whose
// callbacks close themselves or their link when the input says so.
#include "SessionFuzzSupport.h"
#include "link/Channel.h"

namespace {

uint8_t g_mode = 0;

int OnChannel(ChanNode* c, void*)
{
    if (c->event == CHAN_EVENT_DATA && (g_mode & 1)) {
        Chan_Close(c);
    }
    if (c->event == CHAN_EVENT_DATA && (g_mode & 2)) {
        Chan_CloseLink(c->link);
    }
    return 0;
}

int OnLink(ChanLink*, void*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!FuzzSeeded() || size < 1) {
        return 0;
    }
    LinkSession* s = FuzzSession(data[0]);
    Chan_InitPool();
    SockSlot* slot = Sock_SlotAt(0);
    slot->state = SOCK_STATE_CONNECTED;
    slot->recvCount = 0;
    s->slot = slot;
    s->callback = Chan_OnSessionEvent;
    ChanLink* link = Chan_LinkAt(0);
    link->session = &s->event;
    link->sessionOpen = true;
    link->state = CHAN_LINK_ESTABLISHED;
    link->callback = OnLink;
    s->ownerData = link;
    Chan_Open(link, OnChannel, nullptr);
    Chan_Open(link, OnChannel, nullptr);
    g_mode = data[0] >> 4;

    // The rest: messages, each preceded by its length byte.
    size_t pos = 1;
    while (pos < size && slot->recvCount + SESS_BUFFER_SIZE <= SOCK_BUFFER_SIZE) {
        size_t len = data[pos++];
        if (len > size - pos) {
            len = size - pos;
        }
        uint32_t n = Rec_Seal(s, REC_TYPE_DATA, data + pos, uint32_t(len), slot->recvBuf + slot->recvCount,
                              SESS_BUFFER_SIZE);
        if (!n) {
            break;
        }
        slot->recvCount += n;
        pos += len;
    }
    Rec_ProcessWaiting(s);
    Chan_Shutdown();
    Sock_Close(slot);
    return 0;
}
