#ifndef TALVOR_ENGINE_CMAC_H
#define TALVOR_ENGINE_CMAC_H

#include "engine/errors.h"

#endif
