// The demo sound writer is part of the demodata program; its tests build it in here.
#include "../../tools/demodata/sounds.cpp"
