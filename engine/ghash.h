#ifndef TALVOR_ENGINE_GHASH_H
#define TALVOR_ENGINE_GHASH_H

#include "engine/errors.h"

#endif
