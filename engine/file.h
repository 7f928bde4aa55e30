#ifndef TALVOR_ENGINE_FILE_H
#define TALVOR_ENGINE_FILE_H

#include "engine/errors.h"

#endif
