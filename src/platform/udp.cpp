// Datagram sockets and host-name lookup over the POSIX socket calls; lookups run on
// detached threads so that a slow resolver never holds up a tick.
#include "platform/udp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// Each thread keeps its own last error, so a call on one thread never overwrites what another
// reads with udp_last_errno; the open, send and receive calls clear it first.
static thread_local int t_errno = 0;

// Shared by the caller and its lookup thread: done and abandoned, both read and set under lock,
// decide which of the two deletes it, namely whichever comes second.
struct UdpLookup {
    std::mutex lock;                  // guards every field below
    std::string host;                 // what is resolved
    int port;                         // port of every address found
    int done;                         // the thread has finished
    int abandoned;                    // the caller has ended it; the thread frees it
    UdpAddress found[UDP_LOOKUP_MAX]; // addresses in the resolver's order
    int count;                        // entries of found
    char error[128];                  // the resolver's text when count is 0
};

int udp_address_equal(const UdpAddress *a, const UdpAddress *b) {
    if (a->family != b->family || a->port != b->port) return 0;
    int n = a->family == UDP_FAMILY_V6 ? 16 : 4;
    return memcmp(a->bytes, b->bytes, (size_t)n) == 0;
}

void udp_address_text(const UdpAddress *a, char *out, int room) {
    // The text starts as "?", so an address of neither family prints as "?:port".
    char host[INET6_ADDRSTRLEN] = "?";
    if (a->family == UDP_FAMILY_V4) inet_ntop(AF_INET, a->bytes, host, sizeof host);
    if (a->family == UDP_FAMILY_V6) inet_ntop(AF_INET6, a->bytes, host, sizeof host);
    if (a->family == UDP_FAMILY_V6)
        snprintf(out, (size_t)room, "[%s]:%d", host, a->port);
    else
        snprintf(out, (size_t)room, "%s:%d", host, a->port);
}

int g_udp_batch_plain = 0;

// IPv4 peers of a dual-stack socket arrive as "::ffff:a.b.c.d"; they are kept as IPv4 so
// that one peer has one address whichever socket saw it.
static const uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

// Clearing first leaves scope 0 and the unused bytes zero for IPv4; a family other than the two IP
// ones returns 0 with out empty (UDP_FAMILY_NONE).
static int from_sockaddr(const sockaddr *sa, UdpAddress *out) {
    memset(out, 0, sizeof *out);
    if (sa->sa_family == AF_INET) {
        const sockaddr_in *s = (const sockaddr_in *)sa;
        out->family = UDP_FAMILY_V4;
        out->port = ntohs(s->sin_port);
        memcpy(out->bytes, &s->sin_addr, 4);
        return 1;
    }
    if (sa->sa_family == AF_INET6) {
        const sockaddr_in6 *s = (const sockaddr_in6 *)sa;
        out->port = ntohs(s->sin6_port);
        if (!memcmp(&s->sin6_addr, kMappedPrefix, 12)) {
            out->family = UDP_FAMILY_V4;
            memcpy(out->bytes, (const uint8_t *)&s->sin6_addr + 12, 4);
            return 1;
        }
        out->family = UDP_FAMILY_V6;
        memcpy(out->bytes, &s->sin6_addr, 16);
        out->scope = s->sin6_scope_id;
        return 1;
    }
    return 0;
}

// Any family but IPv6, an empty address included, becomes AF_INET. The returned length is that
// family's own structure, which bind, connect and sendto take rather than the whole storage's
// size.
static socklen_t to_sockaddr(const UdpAddress *a, sockaddr_storage *ss) {
    memset(ss, 0, sizeof *ss);
    if (a->family == UDP_FAMILY_V6) {
        sockaddr_in6 *s = (sockaddr_in6 *)ss;
        s->sin6_family = AF_INET6;
        s->sin6_port = htons(a->port);
        memcpy(&s->sin6_addr, a->bytes, 16);
        s->sin6_scope_id = a->scope;
        return sizeof *s;
    }
    sockaddr_in *s = (sockaddr_in *)ss;
    s->sin_family = AF_INET;
    s->sin_port = htons(a->port);
    memcpy(&s->sin_addr, a->bytes, 4);
    return sizeof *s;
}

// Runs on the detached thread, where getaddrinfo may block for long. The result is copied under
// the lock, and done is set in the same locked step that reads abandoned, so exactly one side
// frees the lookup.
static void lookup_run(UdpLookup *l) {
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    // AI_ADDRCONFIG leaves out a family for which the machine has no configured address.
    hints.ai_flags = AI_ADDRCONFIG;
    char port[16];
    snprintf(port, sizeof port, "%d", l->port);
    addrinfo *list = nullptr;
    int rc = getaddrinfo(l->host.c_str(), port, &hints, &list);
    int abandoned;
    {
        std::lock_guard<std::mutex> hold(l->lock);
        if (rc != 0) snprintf(l->error, sizeof l->error, "%s", gai_strerror(rc));
        // At most UDP_LOOKUP_MAX addresses are kept, in the resolver's order; entries of another
        // family are skipped without taking a slot.
        for (addrinfo *a = list; a && l->count < UDP_LOOKUP_MAX; a = a->ai_next)
            if (from_sockaddr(a->ai_addr, &l->found[l->count])) l->count++;
        // A name that resolved only to non-IP entries still gets an error text, so a count of 0
        // always comes with a reason.
        if (rc == 0 && l->count == 0) snprintf(l->error, sizeof l->error, "no address");
        l->done = 1;
        abandoned = l->abandoned;
    }
    // Once the lock is released the caller may delete l unless abandoned was seen above, so l is
    // not touched again except by that delete.
    if (list) freeaddrinfo(list);
    if (abandoned) delete l;
}

UdpLookup *udp_lookup_start(const char *host, int port) {
    UdpLookup *l = new UdpLookup();
    l->host = host;
    l->port = port;
    l->done = l->abandoned = l->count = 0;
    l->error[0] = 0;
    try {
        // std::thread throws when no thread can be made; the lookup is then freed here, since no
        // thread will ever see it.
        std::thread(lookup_run, l).detach();
    } catch (...) {
        delete l;
        return nullptr;
    }
    return l;
}

// out must hold UDP_LOOKUP_MAX entries and is left untouched while the thread runs. The error
// pointer points into the lookup and is valid only until udp_lookup_end.
int udp_lookup_poll(UdpLookup *l, UdpAddress *out, int *count, const char **error) {
    std::lock_guard<std::mutex> hold(l->lock);
    if (!l->done) return 0;
    for (int i = 0; i < l->count; i++) out[i] = l->found[i];
    *count = l->count;
    if (error) *error = l->error;
    return 1;
}

// A null lookup from a failed start is accepted. When the thread has not finished, only abandoned
// is set and the thread deletes it on return; either way the caller must not use it afterwards.
void udp_lookup_end(UdpLookup *l) {
    if (!l) return;
    int done;
    {
        std::lock_guard<std::mutex> hold(l->lock);
        done = l->done;
        l->abandoned = 1;
    }
    if (done) delete l;
}

// Close-on-exec and non-blocking, so sends and receives return at once with EAGAIN rather than
// stalling; on failure the failing step's errno is kept and no descriptor stays open.
static int make_socket(int family) {
    int fd = socket(family == UDP_FAMILY_V6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        t_errno = errno;
        return -1;
    }
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        t_errno = errno;
        close(fd);
        return -1;
    }
    return fd;
}

int udp_open(const UdpAddress *peer) {
    t_errno = 0;
    int fd = make_socket(peer->family);
    if (fd < 0) return -1;
    sockaddr_storage ss;
    socklen_t len = to_sockaddr(peer, &ss);
    // connect on a datagram socket sends nothing; it fixes the peer, so udp_send needs no address.
    if (connect(fd, (sockaddr *)&ss, len) < 0) {
        t_errno = errno;
        close(fd);
        return -1;
    }
    return fd;
}

// The socket is bound to addr, or closed with the error kept.
static int bind_socket(int fd, const UdpAddress *addr, UdpAddress *bound) {
    sockaddr_storage ss;
    socklen_t len = to_sockaddr(addr, &ss);
    // getsockname overwrites ss with the address actually bound, so port 0 comes back as the port
    // the system picked. On failure the descriptor is closed here and the caller must not close it
    // again.
    if (bind(fd, (sockaddr *)&ss, len) < 0 || getsockname(fd, (sockaddr *)&ss, &len) < 0) {
        t_errno = errno;
        close(fd);
        return -1;
    }
    from_sockaddr((sockaddr *)&ss, bound);
    return fd;
}

int udp_open_loopback(int family, UdpAddress *bound) {
    t_errno = 0;
    int fd = make_socket(family);
    if (fd < 0) return -1;
    UdpAddress any;
    memset(&any, 0, sizeof any);
    any.family = family;
    if (family == UDP_FAMILY_V6)
        any.bytes[15] = 1;
    else
        any.bytes[0] = 127, any.bytes[3] = 1;
    return bind_socket(fd, &any, bound);
}

int udp_address_parse(const char *text, int port, UdpAddress *out) {
    memset(out, 0, sizeof *out);
    out->port = (uint16_t)port;
    // IPv4 is tried first; when neither form parses, family stays UDP_FAMILY_NONE from the
    // clearing and 0 is returned.
    if (inet_pton(AF_INET, text, out->bytes) == 1)
        out->family = UDP_FAMILY_V4;
    else if (inet_pton(AF_INET6, text, out->bytes) == 1)
        out->family = UDP_FAMILY_V6;
    return out->family != UDP_FAMILY_NONE;
}

int udp_open_bound(const char *address, int port, UdpAddress *bound) {
    t_errno = 0;
    UdpAddress want;
    memset(&want, 0, sizeof want);
    want.port = (uint16_t)port;
    // Checked before anything is opened, so a bad port leaves no descriptor.
    if (port < 0 || port > 65535) {
        t_errno = EINVAL;
        return -1;
    }
    if (address && address[0]) {
        if (!udp_address_parse(address, port, &want)) {
            t_errno = EINVAL;
            return -1;
        }
        int fd = make_socket(want.family);
        return fd < 0 ? -1 : bind_socket(fd, &want, bound);
    }
    // The cleared bytes are the wildcard address; with IPV6_V6ONLY off, one IPv6 socket also takes
    // IPv4 datagrams, which from_sockaddr turns back into IPv4.
    want.family = UDP_FAMILY_V6;
    int fd = make_socket(UDP_FAMILY_V6);
    if (fd >= 0) {
        int off = 0;
        if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) == 0) {
            int got = bind_socket(fd, &want, bound);
            // Only EADDRNOTAVAIL moves on to IPv4; any other bind failure, such as a port in use,
            // is returned as is. A socket that could not be made, or whose option failed, also
            // falls back.
            if (got >= 0 || t_errno != EADDRNOTAVAIL) return got;
        } else
            close(fd);
    }
    // No IPv6 here (no family, or no address of it): every IPv4 address alone.
    want.family = UDP_FAMILY_V4;
    // Drops the error of the IPv6 attempt, so a successful IPv4 bind reports 0.
    t_errno = 0;
    fd = make_socket(UDP_FAMILY_V4);
    return fd < 0 ? -1 : bind_socket(fd, &want, bound);
}

// Also used by the receive paths: would-block and interruption still return -1 but leave t_errno
// 0, which is how callers tell "nothing now" from an error.
static int sent_or_error(ssize_t n) {
    if (n >= 0) return (int)n;
    t_errno = (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : errno;
    return -1;
}

int udp_send(int socket, const void *data, int length) {
    t_errno = 0;
    return sent_or_error(send(socket, data, (size_t)length, MSG_NOSIGNAL));
}

int udp_send_to(int socket, const void *data, int length, const UdpAddress *to) {
    t_errno = 0;
    sockaddr_storage ss;
    socklen_t len = to_sockaddr(to, &ss);
    return sent_or_error(sendto(socket, data, (size_t)length, MSG_NOSIGNAL, (sockaddr *)&ss, len));
}

int udp_receive(int socket, void *buffer, int room, UdpAddress *from) {
    t_errno = 0;
    sockaddr_storage ss;
    socklen_t len = sizeof ss;
    // With MSG_TRUNC, recvfrom returns the datagram's full length even when only room bytes were
    // stored: a 700-byte datagram with room 512 returns 700.
    ssize_t n = recvfrom(socket, buffer, (size_t)room, MSG_TRUNC, (sockaddr *)&ss, &len);
    if (n < 0) return sent_or_error(n);
    if (!from_sockaddr((sockaddr *)&ss, from)) memset(from, 0, sizeof *from);
    return (int)n;
}

int udp_wait(int socket, int ms) {
    pollfd p = {socket, POLLIN, 0};
    // POLLERR counts as ready so that a pending socket error reaches the next receive; a timeout
    // or a failed poll gives 0.
    return poll(&p, 1, ms) > 0 && (p.revents & (POLLIN | POLLERR)) ? 1 : 0;
}

void udp_close(int socket) {
    // Negative handles, such as -1 from a failed open, are ignored.
    if (socket >= 0) close(socket);
}

enum { BATCH_MAX = 64 }; // datagrams one system call takes; larger batches loop

// An error after some datagrams still returns their number; -1 only when the first fails with a
// real error. Example: room 512 and a 700-byte datagram give length 512, truncated 1.
static int receive_plain(int socket, UdpDatagram *items, int count) {
    int n = 0;
    for (; n < count; n++) {
        UdpDatagram *d = &items[n];
        int got = udp_receive(socket, d->data, d->room, &d->peer);
        if (got < 0) return n > 0 || t_errno == 0 ? n : -1;
        d->truncated = got > d->room;
        d->length = d->truncated ? d->room : got;
    }
    return n;
}

int udp_receive_batch(int socket, UdpDatagram *items, int count) {
    t_errno = 0;
    if (g_udp_batch_plain) return receive_plain(socket, items, count);
    mmsghdr msgs[BATCH_MAX];
    iovec iov[BATCH_MAX];
    sockaddr_storage from[BATCH_MAX];
    int total = 0;
    while (total < count) {
        // Items go in chunks of BATCH_MAX: a count of 100 is tried as 64, then 36.
        int chunk = count - total < BATCH_MAX ? count - total : BATCH_MAX;
        memset(msgs, 0, sizeof(mmsghdr) * (size_t)chunk);
        for (int k = 0; k < chunk; k++) {
            iov[k].iov_base = items[total + k].data;
            iov[k].iov_len = (size_t)items[total + k].room;
            msgs[k].msg_hdr.msg_iov = &iov[k];
            msgs[k].msg_hdr.msg_iovlen = 1;
            msgs[k].msg_hdr.msg_name = &from[k];
            // Reset for every chunk because the kernel shortens msg_namelen to the sender's
            // address size; the memset above clears the msg_len and msg_flags it wrote.
            msgs[k].msg_hdr.msg_namelen = sizeof from[k];
        }
        // MSG_DONTWAIT makes it take only what is already waiting.
        int got = recvmmsg(socket, msgs, (unsigned)chunk, MSG_DONTWAIT, nullptr);
        if (got < 0) {
            // Without recvmmsg the rest goes through receive_plain; its -1 is hidden when earlier
            // chunks already took datagrams.
            if (errno == ENOSYS) {
                int rest = receive_plain(socket, items + total, count - total);
                return rest < 0 ? (total > 0 ? total : -1) : total + rest;
            }
            sent_or_error(got);
            return total > 0 || t_errno == 0 ? total : -1;
        }
        for (int k = 0; k < got; k++) {
            UdpDatagram *d = &items[total + k];
            // msg_len counts only stored bytes, so length never exceeds room here and the
            // MSG_TRUNC flag is the only sign of a cut datagram.
            d->truncated = (msgs[k].msg_hdr.msg_flags & MSG_TRUNC) != 0;
            d->length = (int)msgs[k].msg_len;
            if (!from_sockaddr((sockaddr *)&from[k], &d->peer)) memset(&d->peer, 0, sizeof d->peer);
        }
        total += got;
        if (got < chunk) break; // the socket is empty
    }
    return total;
}

// Returns the number sent before the first failure; t_errno tells whether that was would-block (0)
// or an error.
static int send_plain(int socket, const UdpDatagram *items, int count) {
    for (int n = 0; n < count; n++)
        if (udp_send_to(socket, items[n].data, items[n].length, &items[n].peer) < 0) return n;
    return count;
}

int udp_send_batch(int socket, const UdpDatagram *items, int count) {
    t_errno = 0;
    if (g_udp_batch_plain) return send_plain(socket, items, count);
    mmsghdr msgs[BATCH_MAX];
    iovec iov[BATCH_MAX];
    sockaddr_storage to[BATCH_MAX];
    int total = 0;
    while (total < count) {
        int chunk = count - total < BATCH_MAX ? count - total : BATCH_MAX;
        memset(msgs, 0, sizeof(mmsghdr) * (size_t)chunk);
        for (int k = 0; k < chunk; k++) {
            const UdpDatagram *d = &items[total + k];
            iov[k].iov_base = d->data;
            iov[k].iov_len = (size_t)d->length;
            msgs[k].msg_hdr.msg_iov = &iov[k];
            msgs[k].msg_hdr.msg_iovlen = 1;
            msgs[k].msg_hdr.msg_name = &to[k];
            msgs[k].msg_hdr.msg_namelen = to_sockaddr(&d->peer, &to[k]);
        }
        int sent = sendmmsg(socket, msgs, (unsigned)chunk, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            // Without sendmmsg the rest goes one by one, its count added to what earlier chunks
            // sent.
            if (errno == ENOSYS) return total + send_plain(socket, items + total, count - total);
            sent_or_error(sent);
            // The caller can resend from items + total; t_errno says whether the stop was
            // would-block.
            return total;
        }
        total += sent;
        if (sent < chunk) break; // the next would block or fails
    }
    return total;
}

int udp_last_errno() {
    return t_errno;
}
