// Chat and fingerprints towards the server. No build fingerprint travels in this
// protocol, so none is ever known.
#include "net/chat.h"
#include "net/client.h"

#include <cstring>

int net_send_chat(const char *text) {
    if (!g_net.connected) return 0;
    size_t n = strlen(text);
    if (n > NET_CHAT_MAX) n = NET_CHAT_MAX;
    return net_queue_reliable(NET_KIND_TEXT, (const uint8_t *)text, (int)n);
}

int net_racer_fingerprint(int slot, uint8_t out[20]) {
    (void)slot;
    (void)out;
    return 0;
}
