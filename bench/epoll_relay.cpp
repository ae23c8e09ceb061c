// The reference for the hub's bulk rate: a plain one-thread relay on epoll
// that joins the connections it accepts two by two, in the order they come,
// and copies what either end sends to the other in reads of 64 KiB. A read
// whose bytes the other end cannot take at once waits until it can, and its
// end is not read meanwhile, so TCP itself holds the sender back.
// Run: epoll_relay PORT (127.0.0.1 only); prints "listening" once it is.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace {

constexpr size_t kRead = 64 * 1024;

struct End
{
    int fd = -1;
    int peer = -1;
    // Bytes read from this end that its peer has not taken yet.
    std::vector<char> pending;
    size_t sent = 0;
};

std::unordered_map<int, End> ends;
int epollFd = -1;

void watch(int fd, unsigned events, int op)
{
    epoll_event ev{};
    ev.events = events;
    ev.data.fd = fd;
    epoll_ctl(epollFd, op, fd, &ev);
}

void drop(int fd)
{
    const auto it = ends.find(fd);
    if (it == ends.end()) {
        return;
    }
    const int peer = it->second.peer;
    ends.erase(it);
    ::close(fd);
    if (peer >= 0) {
        drop(peer);
    }
}

// Sends what from holds for its peer; true when nothing is left over.
bool flush(End &from)
{
    End &to = ends[from.peer];
    while (from.sent < from.pending.size()) {
        const ssize_t n = ::send(to.fd, from.pending.data() + from.sent, from.pending.size() - from.sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EAGAIN) {
            return false;
        }
        if (n <= 0) {
            drop(from.fd);
            return false;
        }
        from.sent += size_t(n);
    }
    from.pending.clear();
    from.sent = 0;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: epoll_relay PORT\n");
        return 2;
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(uint16_t(std::atoi(argv[1])));
    inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
    if (::bind(listener, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 || ::listen(listener, 128) != 0) {
        std::perror("epoll_relay");
        return 1;
    }
    epollFd = epoll_create1(EPOLL_CLOEXEC);
    watch(listener, EPOLLIN, EPOLL_CTL_ADD);
    std::printf("listening\n");
    std::fflush(stdout);

    int waiting = -1;
    std::vector<char> buf(kRead);
    epoll_event ready[64];
    for (;;) {
        const int count = epoll_wait(epollFd, ready, 64, -1);
        for (int i = 0; i < count; i++) {
            const int fd = ready[i].data.fd;
            if (fd == listener) {
                int c = -1;
                while ((c = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
                    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    ends[c].fd = c;
                    if (waiting < 0) {
                        waiting = c;
                        continue;
                    }
                    ends[c].peer = waiting;
                    ends[waiting].peer = c;
                    watch(c, EPOLLIN, EPOLL_CTL_ADD);
                    watch(waiting, EPOLLIN, EPOLL_CTL_ADD);
                    waiting = -1;
                }
                continue;
            }
            auto it = ends.find(fd);
            if (it == ends.end()) {
                continue;
            }
            if (ready[i].events & EPOLLOUT) {
                // fd drained: what its peer read waits no more, and the peer
                // is read again.
                End &source = ends[it->second.peer];
                if (!flush(source)) {
                    continue;
                }
                watch(fd, EPOLLIN, EPOLL_CTL_MOD);
                watch(source.fd, EPOLLIN, EPOLL_CTL_MOD);
                it = ends.find(fd);
                if (it == ends.end() || !(ready[i].events & EPOLLIN)) {
                    continue;
                }
            }
            if (!(ready[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) || !it->second.pending.empty()) {
                continue;
            }
            const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
            if (n < 0 && errno == EAGAIN) {
                continue;
            }
            if (n <= 0) {
                drop(fd);
                continue;
            }
            End &from = it->second;
            const int peer = from.peer;
            ssize_t done = 0;
            while (done < n) {
                const ssize_t w = ::send(peer, buf.data() + done, size_t(n - done), MSG_NOSIGNAL);
                if (w <= 0) {
                    break;
                }
                done += w;
            }
            if (done == n) {
                continue;
            }
            if (errno != EAGAIN) {
                drop(fd);
                continue;
            }
            from.pending.assign(buf.data() + done, buf.data() + n);
            from.sent = 0;
            {
                watch(fd, 0, EPOLL_CTL_MOD);
                watch(peer, EPOLLIN | EPOLLOUT, EPOLL_CTL_MOD);
            }
        }
    }
}
