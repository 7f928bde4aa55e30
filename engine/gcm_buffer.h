#ifndef TALVOR_ENGINE_GCM_BUFFER_H
#define TALVOR_ENGINE_GCM_BUFFER_H

#include "engine/errors.h"

#endif
