#pragma once
// Pictures of QR codes made at test time by ZXing and saved by gdk-pixbuf.

#include <string>
#include <vector>

namespace aurelune::testing {

struct QrPicture {
    std::vector<std::string> codes; // side by side, left to right
    bool transparentBackground = false;
    std::string format = "png"; // "png" or "jpeg"
    int codeSize = 300;
    int canvasWidth = 0; // larger canvases, codes at the top left
    int canvasHeight = 0;
};

// Saves the picture; a picture without codes is blank.
void saveQrPicture(const QrPicture& picture, const std::string& path);

} // namespace aurelune::testing
