#pragma once
// The user's side of the remote: sending a title to a paired television
// (choosing it, asking before replacing a video that plays there) and
// pairing one by typed code or by a photo of its QR code. Each flow is a
// task resumed by each answer, so two runs never block each other.

#include "platform/Clock.hpp"
#include "platform/Json.hpp"
#include "platform/Task.hpp"
#include "remote/Prompter.hpp"
#include "remote/RemoteModel.hpp"

#include <functional>
#include <optional>
#include <string>

namespace aurelune::remote {

// Finds the pairing payload in a photo (QrPairingImage in the app).
struct QrReadResult {
    enum class Outcome { Found, NotFound, Unreadable };
    Outcome outcome = Outcome::NotFound;
    std::string payload;
};
using QrImageReader = std::function<QrReadResult(const std::string& path)>;

class TelevisionFlows {
public:
    TelevisionFlows(Clock& clock, RemoteModel& model, Prompter& prompter, FilePicker& files,
                    QrImageReader readQr);

    // Never fails outward: every outcome ends in an alert or in silence.
    Task<void> sendToTelevision(json::Value payload);
    Task<bool> pairTelevision();
    Task<bool> pairTelevisionFromPhoto();

    static constexpr const char* kTitle = "Regarder sur la TV";

private:
    Task<void> alert(std::string informative);

    Clock& m_clock;
    RemoteModel& m_model;
    Prompter& m_prompter;
    FilePicker& m_files;
    QrImageReader m_readQr;
};

} // namespace aurelune::remote
