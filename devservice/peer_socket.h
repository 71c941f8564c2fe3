#pragma once

#include <optional>

namespace palvio::devservice {

// The HTTP library does not hand its connection sockets to handlers. A long-lived stream
// needs its socket to notice a client that went away while nothing is being written, so it
// finds it among the process's descriptors by the connection's two ports.
namespace peer_socket {

// The descriptor of the accepted TCP connection between `localPort` (ours) and
// `remotePort` (the client's); none when there is no such connection.
std::optional<int> find(int localPort, int remotePort);

// True when the client has closed or reset the connection. Never blocks and never
// consumes data the client may have sent.
bool closed(int fd);

} // namespace peer_socket

} // namespace palvio::devservice
