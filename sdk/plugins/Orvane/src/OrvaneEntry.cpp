// The library's entry point: every instance a host creates is one OrvaneEq.
#include <zel/vst2/binding.h>

#include "OrvaneEq.h"

ZEL_VST2_PLUGIN(OrvaneEq)
