// Server address texts, socket error names and the delay-and-loss queue.
#include "net/transport.h"
#include "platform/fatal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Splits a server address text into host and port, maps socket errno values to the names shown to
// the player, and keeps a delay-and-loss ring of received datagrams. net_resolve accepts "[host]"
// with an optional ":port", a host with a single ":port", and takes any text with several colons
// whole as the host; its helpers report failures through why, which takes at most 64 bytes.
// fake_lag_configure clamps the settings and reseeds the drop generator. fake_lag_receive
// allocates the ring on first use, fills it from the receive function, and releases the oldest
// datagram once its lag has passed; fake_lag_free gives the ring back.
static int copy_host(const char *from, size_t n, char *host, int room, char *why) {
    if (n == 0) {
        snprintf(why, 64, "no host name");
        return 0;
    }
    if (n >= (size_t)room) {
        snprintf(why, 64, "host name too long");
        return 0;
    }
    memcpy(host, from, n);
    host[n] = 0;
    return 1;
}

// The port text: 1 with *port set when it reads whole as a decimal number.
static int read_port(const char *text, long *port) {
    // An empty text is refused, so "[h]:" reports "port is not a number".
    if (!*text) return 0;
    char *end;
    errno = 0;
    long v = strtol(text, &end, 10);
    // Trailing characters ("80x") refuse the text.
    if (*end || errno) {
        if (!*end && errno == ERANGE) {
            *port = -1; // a number, but far out of range
            return 1;
        }
        return 0;
    }
    *port = v;
    return 1;
}

int net_resolve(const char *text, int default_port, char *host, int host_room, int *port,
                char *why) {
    // The default port also passes the range check below.
    long p = default_port;
    size_t n = strlen(text);
    int ok;
    if (text[0] == '[') {
        const char *close = strchr(text, ']');
        if (!close) {
            snprintf(why, 64, "no closing ] in the address");
            return 0;
        }
        // The port is read before the check for text after "]", so "[h]:x" reports the port.
        if (close[1] == ':' && !read_port(close + 2, &p)) {
            snprintf(why, 64, "port is not a number");
            return 0;
        }
        if (close[1] && close[1] != ':') {
            snprintf(why, 64, "text after the ]");
            return 0;
        }
        // The host excludes the brackets; "[]" gives "no host name".
        ok = copy_host(text + 1, (size_t)(close - text - 1), host, host_room, why);
    } else {
        const char *colon = strrchr(text, ':');
        // Two colons or more without brackets: an IPv6 literal on the default port.
        if (colon && colon == strchr(text, ':') && read_port(colon + 1, &p))
            n = (size_t)(colon - text);
        // With one colon and a port that does not read ("h:x"), the whole text, colon included,
        // becomes the host.
        ok = copy_host(text, n, host, host_room, why);
    }
    if (!ok) return 0;
    if (p < 1 || p > 65535) {
        snprintf(why, 64, "port outside 1-65535");
        return 0;
    }
    *port = (int)p;
    return 1;
}

const char *net_error_name(int error) {
    switch (error) {
    case 0:
    case EINTR:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        // Null is returned for no error, an interrupted call or no datagram waiting.
        return nullptr;
    case EFAULT:
        return "WSAEFAULT";
    case EINVAL:
        return "WSAEINVAL";
    case EINPROGRESS:
        return "WSAEINPROGRESS";
    case ENOTSOCK:
        return "WSAENOTSOCK";
    case EMSGSIZE:
        return "WSAEMSGSIZE";
    case EOPNOTSUPP:
        return "WSAEOPNOTSUPP";
    case ENETDOWN:
        return "WSAENETDOWN";
    case ENETRESET:
        return "WSAENETRESET";
    case ECONNRESET:
    case ECONNREFUSED:
        return "WSAECONNRESET"; // a closed port answers with a refusal here
    case EISCONN:
        return "WSAEISCONN";
    case ESHUTDOWN:
        return "WSAESHUTDOWN";
    case ETIMEDOUT:
        return "WSAETIMEDOUT";
    default:
        // Any errno not listed gets this one fixed text.
        return "Programmer too lazy error";
    }
}

// Seed of the drop generator: any fixed odd value; runs with the same loss drop alike.
static const uint32_t kDrawSeed = 0x2545F491u;

void fake_lag_configure(FakeLag *q, double lag_ms, int loss) {
    // Milliseconds become seconds clamped to 0-1, so 2500 ms gives 1 s; loss is clamped to 0-100
    // percent.
    double lag = lag_ms * 0.001;
    q->lag = lag < 0 ? 0 : lag > 1 ? 1 : lag;
    q->loss = loss < 0 ? 0 : loss > 100 ? 100 : loss;
    // Reseeding makes every configure restart the same drop sequence.
    q->draw_state = kDrawSeed;
}

int fake_lag_active(const FakeLag *q) {
    return q->lag > 0 || q->loss > 0;
}

// 0..32767 from a xorshift generator.
static int draw(FakeLag *q) {
    uint32_t x = q->draw_state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    q->draw_state = x;
    // The top 15 bits, 0 to 32767.
    return (int)(x >> 17);
}

int fake_lag_receive(FakeLag *q, double now, NetReceiveFn receive, void *context, uint8_t *out,
                     UdpAddress *from) {
    // The ring is allocated on first use; running out of memory ends the run.
    if (!q->slots) {
        q->slots = (FakeLagSlot *)calloc(FAKE_LAG_SLOTS, sizeof(FakeLagSlot));
        if (!q->slots) fatal_out_of_memory();
    }
    // Drains the receive function into the tail of the ring until it returns a negative count or
    // the ring is full. A skipped or dropped datagram does not advance count, so its slot is
    // reused.
    while (q->count < FAKE_LAG_SLOTS) {
        FakeLagSlot &s = q->slots[(q->head + q->count) % FAKE_LAG_SLOTS];
        int n = receive(context, s.data, NET_MAX_DATAGRAM, &s.from);
        if (n < 0) break;
        if (n > NET_MAX_DATAGRAM) continue;
        // Loss 50 drops draws below 16350, about half; at loss 100 the draws 32700 to 32767 still
        // pass.
        if (draw(q) < q->loss * 327) continue;
        s.length = n;
        // Every datagram taken in one call gets the same stamp.
        s.stamp = now;
        q->count++;
    }
    if (q->count == 0) return -1;
    FakeLagSlot &oldest = q->slots[q->head];
    // Strictly later: with lag 0, a datagram is handed out only on a later call whose clock has
    // advanced. At most one datagram leaves per call, so out must hold NET_MAX_DATAGRAM bytes.
    if (!(oldest.stamp + q->lag < now)) return -1;
    memcpy(out, oldest.data, (size_t)oldest.length);
    *from = oldest.from;
    q->head = (q->head + 1) % FAKE_LAG_SLOTS;
    q->count--;
    return oldest.length;
}

void fake_lag_free(FakeLag *q) {
    free(q->slots);
    q->slots = nullptr;
    // The lag and loss settings stay; the next receive allocates the ring again.
    q->head = q->count = 0;
}
