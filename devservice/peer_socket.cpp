/*
 * Locates a connection's socket by walking the process's own descriptor list in /proc and
 * comparing both port numbers, then lets the caller probe that descriptor for a departed peer. The
 * descriptor is borrowed: nothing here duplicates or closes it.
 */
#include "peer_socket.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdlib>
#include <memory>

namespace palvio::devservice::peer_socket {

namespace {

std::optional<int> portOf(const sockaddr_storage &address) {
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    }
    return std::nullopt;
}

bool hasPorts(int fd, int localPort, int remotePort) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    // Files and pipes drop out here because getsockname fails on them. A listening socket shares
    // the local port but has no peer, so it fails below.
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0 ||
        portOf(address) != localPort) {
        return false;
    }
    // The first call overwrote `size` with the length it used.
    size = sizeof address;
    return getpeername(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0 &&
           portOf(address) == remotePort;
}

} // namespace

std::optional<int> find(int localPort, int remotePort) {
    if (localPort <= 0 || remotePort <= 0) {
        return std::nullopt;
    }
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir("/proc/self/fd"), closedir);
    if (!dir) {
        return std::nullopt;
    }
    while (const dirent *entry = readdir(dir.get())) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", and the descriptor opened for this very listing.
        if (end == entry->d_name || *end != '\0' || fd == dirfd(dir.get())) {
            continue;
        }
        if (hasPorts(static_cast<int>(fd), localPort, remotePort)) {
            return static_cast<int>(fd);
        }
    }
    return std::nullopt;
}

bool closed(int fd) {
    pollfd watch{fd, POLLIN | POLLRDHUP, 0};
    // With a zero timeout, 0 means nothing has happened; a failed poll also counts as still open.
    if (poll(&watch, 1, 0) <= 0) {
        return false;
    }
    if (watch.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) {
        return true;
    }
    // Readable: either data (an SSE client sends none, but leave it be) or the end.
    char byte = 0;
    return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

} // namespace palvio::devservice::peer_socket
