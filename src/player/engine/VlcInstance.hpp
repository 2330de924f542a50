#pragma once
// The process-wide libVLC instance. The application creates one and hands it
// to the player factory; there is no global. Players keep it alive.

#include <memory>
#include <string>
#include <vector>

struct libvlc_instance_t;

namespace aurelune {

class VlcInstance {
public:
    // Starts the engine with the app's fixed arguments plus `extraArguments`
    // (tests add "--aout=dummy", "--avcodec-hw=none"). Null when the engine
    // cannot start (no plugins).
    static std::shared_ptr<VlcInstance> create(const std::vector<std::string>& extraArguments = {});

    ~VlcInstance();
    VlcInstance(const VlcInstance&) = delete;
    VlcInstance& operator=(const VlcInstance&) = delete;

    // For the engine layer (players, media) only.
    libvlc_instance_t* handle() const { return m_handle; }

private:
    explicit VlcInstance(libvlc_instance_t* handle) : m_handle(handle) {}
    libvlc_instance_t* m_handle;
};

} // namespace aurelune
