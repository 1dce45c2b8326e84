// Ferry Lift: the application object, then the platform's program start, which runs
// its start-up and shutdown.
#include <cstdio>
#include <cstring>

#include "Version.h"
#include "app/CWizardApp.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("Ferry Lift %s\n", FERRYLIFT_VERSION);
        return 0;
    }
    CWizardApp app;
    return fl::RunApplication();
}
