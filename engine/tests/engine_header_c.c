/* Compiled as C: the engine's umbrella header must stay valid C. */
#include "engine/engine.h"

int EngineHeaderCompilesAsC(void) {
    return kErrSuccess;
}
