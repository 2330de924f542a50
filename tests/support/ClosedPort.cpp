/*
 * Binds a socket to port 0 so that the system picks a free port, and closes it without ever
 * listening.
 */
#include "support/ClosedPort.hpp"

#include <gio/gio.h>

namespace aurelune::testing {

int closedLoopbackPort() {
    GSocket* socket =
        g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
    g_socket_bind(socket, any, FALSE, nullptr);
    // Asked of the socket after the bind, because `any` still holds port 0.
    auto* bound = G_INET_SOCKET_ADDRESS(g_socket_get_local_address(socket, nullptr));
    int port = g_inet_socket_address_get_port(bound);
    g_object_unref(bound);
    g_object_unref(any);
    g_object_unref(loopback);
    g_socket_close(socket, nullptr);
    g_object_unref(socket);
    return port;
}

} // namespace aurelune::testing
