#include "app/AureluneMacApp.hpp"
namespace aurelune { int AureluneMacApp::run(int, char**) { return 0; } }
