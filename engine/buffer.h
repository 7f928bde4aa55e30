#ifndef TALVOR_ENGINE_BUFFER_H
#define TALVOR_ENGINE_BUFFER_H

#include "engine/errors.h"

#endif
