#include "sim/shells.h"

void free_shells() {}
