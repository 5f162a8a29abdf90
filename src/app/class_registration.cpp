#include "app/class_registration.h"

#include "app/options.h"
#include "util/object.h"

// Each class's Register keeps the first factory for its name, so calling this
// more than once is harmless. Classes join this list as their modules land.
int RegisterCommonClasses()
{
    HB_Util::Object::Register();
    AIOptionsC::Register();
    ScenarioOptionsStreamer::Register();
    return 0;
}
