#include "env/scenery.h"

bool LoadTreeModels()
{
    return true;
}

void ReleaseTreeModels() {}
