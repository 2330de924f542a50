/*
 * Adjusts the heap first, then runs the application for its exit code.
 */
#include "app/AureluneMacApp.hpp"
#include "platform/HeapReuse.hpp"

int main(int argc, char* argv[]) {
    aurelune::heap::keepFreedMemoryForReuse();
    return aurelune::AureluneMacApp::runMain(argc, argv);
}
