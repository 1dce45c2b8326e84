// Ferry Lift: until the wizard stands, the program only tells its version.
#include <cstdio>

#include "Version.h"

int main() {
    std::printf("Ferry Lift %s\n", FERRYLIFT_VERSION);
    return 0;
}
