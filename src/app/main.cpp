#include "app/AureluneMacApp.hpp"

int main(int argc, char* argv[]) {
    return aurelune::AureluneMacApp::run(argc, argv);
}
