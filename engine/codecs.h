#ifndef TALVOR_ENGINE_CODECS_H
#define TALVOR_ENGINE_CODECS_H

#include "engine/errors.h"

#endif
