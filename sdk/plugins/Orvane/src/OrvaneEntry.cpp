// The library's entry point: every instance a host creates is one OrvaneEq.
#include <zel/zel.h>

#include "OrvaneEq.h"

ZEL_VST2_PLUGIN(OrvaneEq)
