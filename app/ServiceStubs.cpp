/*
 * Answers engine start with true and exit with 0, nothing more.
 */
#include "app/ServiceStubs.h"

bool InitNodeEngine() { return true; }
int ExitNodeEngine() { return 0; }
