#include "app/AureluneMacApp.hpp"

int main(int argc, char* argv[]) {
    return aurelune::AureluneMacApp::runMain(argc, argv);
}
