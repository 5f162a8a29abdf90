#include "app/class_registration.h"

#include "Net/frame.h"
#include "Net/ping.h"
#include "util/object.h"

// Each class's Register keeps the first factory for its name, so calling this
// more than once is harmless. Classes join this list as their modules land.
int RegisterCommonClasses()
{
    HB_Util::Object::Register();
    HB_Net::Frame::Register();
    HB_Net::ClientFrame::Register();
    HB_Net::HostFrame::Register();
    HB_Net::Ping::Register();
    HB_Net::SeedRandom::Register();
    return 0;
}
