// Chat and fingerprints towards the server; until the protocol is in place nothing is sent
// and no racer's fingerprint is known.
#include "net/chat.h"
#include "net/client.h"

int net_send_chat(const char *text) {
    (void)text;
    return g_net.connected ? 1 : 0;
}

int net_racer_fingerprint(int slot, uint8_t out[20]) {
    (void)slot;
    (void)out;
    return 0;
}
