#include "player/engine/VlcInstance.hpp"

#include <vlc/vlc.h>

namespace aurelune {

std::shared_ptr<VlcInstance> VlcInstance::create(const std::vector<std::string>& extraArguments) {
    // Without --no-video-title-show the engine draws the media's title into
    // the first seconds of the picture.
    std::vector<std::string> arguments{"--quiet", "--no-video-title-show"};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    std::vector<const char*> argv;
    argv.reserve(arguments.size());
    for (const auto& a : arguments) {
        argv.push_back(a.c_str());
    }
    libvlc_instance_t* handle = libvlc_new(static_cast<int>(argv.size()), argv.data());
    if (!handle) {
        return nullptr;
    }
    return std::shared_ptr<VlcInstance>(new VlcInstance(handle));
}

VlcInstance::~VlcInstance() {
    libvlc_release(m_handle);
}

} // namespace aurelune
