#include "platform/ServiceAnnouncements.hpp"

namespace aurelune {

bool ServiceAnnouncements::announced(const ServiceName& service) {
    return ++m_counts[service] == 1;
}

bool ServiceAnnouncements::withdrawn(const ServiceName& service) {
    auto it = m_counts.find(service);
    if (it == m_counts.end()) {
        return false; // a withdrawal never announced to this browser
    }
    if (--it->second > 0) {
        return false;
    }
    m_counts.erase(it);
    return true;
}

} // namespace aurelune
