/*
 * Asks the session bus blocking questions over GDBus's shared connection, on which an object holds
 * one reference from connect() until its destruction. A failed connect gives an object with a null
 * pointer, whose queries answer nullopt.
 */
#include "platform/SessionBus.hpp"

#include <gio/gio.h>

#include <utility>

namespace aurelune {

SessionBus SessionBus::connect() {
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    g_clear_error(&error);
    return SessionBus(connection);
}

SessionBus::~SessionBus() {
    if (m_connection) {
        g_object_unref(m_connection);
    }
}

// The source is left null, so only one of the two drops the reference.
SessionBus::SessionBus(SessionBus&& other) noexcept
    : m_connection(std::exchange(other.m_connection, nullptr)) {}

std::optional<bool> SessionBus::nameHasOwner(const std::string& name, int timeoutMs) const {
    if (!m_connection) {
        return std::nullopt;
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, &error);
    if (!reply) {
        g_clear_error(&error);
        return std::nullopt;
    }
    // g_variant_get writes a whole gboolean, which is an int and wider than a C++ bool.
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned != FALSE;
}

} // namespace aurelune
