// The LV2 library's entry point, and at build time the program that writes the bundle's Turtle.
#include <zel/lv2/binding.h>

#include "OrvaneEq.h"

ZEL_LV2_PLUGIN(OrvaneEq, "urn:tessaly:orvane", "ParaEQPlugin")
