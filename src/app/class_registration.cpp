#include "app/class_registration.h"

#include "util/object.h"

// Each class's Register keeps the first factory for its name, so calling this
// more than once is harmless. Classes join this list as their modules land.
int RegisterCommonClasses()
{
    HB_Util::Object::Register();
    return 0;
}
