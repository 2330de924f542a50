#pragma once
// DNS-SD announces an instance once per network interface and protocol:
// counting them tells the first appearance and the last disappearance.

#include "platform/ServiceBrowser.hpp"

#include <map>

namespace aurelune {

class ServiceAnnouncements {
public:
    // True at the first announcement of the instance.
    bool announced(const ServiceName& service);
    // True at the withdrawal of its last announcement.
    bool withdrawn(const ServiceName& service);
    void clear() { m_counts.clear(); }

private:
    std::map<ServiceName, int> m_counts;
};

} // namespace aurelune
