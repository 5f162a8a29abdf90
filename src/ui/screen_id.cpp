#include "ui/screen_id.h"

std::int32_t CurrentScreenId = 0;
