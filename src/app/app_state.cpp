#include "app/app_state.h"

AppStateRecord AppState;
float TreeFadeRadiusSq = 225.0f;
