// Loading and reading a large photo of a pairing QR code, as the pairing
// dialog does on the main thread. Prints the median of several runs.

#include "remote/QrPairingImage.hpp"
#include "support/QrImages.hpp"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main() {
    // The random suffix gives each run its own folder, so two benchmarks at once do not overwrite
    // or delete each other's photo.
    auto folder = std::filesystem::temp_directory_path() /
                  ("aurelune-qr-bench-" + std::to_string(g_random_int()));
    std::filesystem::create_directories(folder);
    auto path = (folder / "photo.jpeg").string();
    aurelune::testing::QrPicture picture;
    // The amount of text decides how dense the QR code is, so changing the 64 or 43 filler
    // characters changes the work being measured.
    picture.codes = {"aurelune:{\"version\":1,\"host\":\"192.168.1.20\",\"port\":8443,"
                     "\"fingerprint\":\"" + std::string(64, 'a') +
                     "\",\"secret\":\"" + std::string(43, 's') +
                     "\",\"deviceId\":\"tv-1\",\"name\":\"Salon\"}"};
    picture.format = "jpeg";
    picture.codeSize = 900;
    picture.canvasWidth = 4000;
    picture.canvasHeight = 3000;
    aurelune::testing::saveQrPicture(picture, path);

    std::vector<double> seconds;
    bool found = true;
    for (int run = 0; run < 7; ++run) {
        // Only readPairingImage is timed. It gets the path, so opening and decoding the JPEG
        // count, while drawing and saving it above do not.
        auto start = std::chrono::steady_clock::now();
        auto result = aurelune::remote::readPairingImage(path);
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // One failed read keeps this false for the remaining runs and makes the exit status 1.
        found = found && result.outcome == aurelune::remote::QrReadResult::Outcome::Found;
    }
    // The figures below rely on this order: with seven runs, index 7 / 2 = 3 is the true median.
    std::sort(seconds.begin(), seconds.end());
    std::printf("qr_photo: 4000x3000 JPEG load and read, median %.3f s (min %.3f, max %.3f)%s\n",
                seconds[seconds.size() / 2], seconds.front(), seconds.back(),
                found ? "" : " -- CODE NOT FOUND");
    std::filesystem::remove_all(folder);
    return found ? 0 : 1;
}
