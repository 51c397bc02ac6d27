// The one compiled home of the section and detector wave kernels of every instruction set (see
// section_wave.inc and detector_wave.inc): the equaliser's other files only declare them.
#define ORVANE_WAVE_KERNELS_HERE 1
#include "kernels.h"
