// Everything a plug-in built on the SDK needs: the base class and the VST 2 host binding.
#pragma once

#include "plugin.h"
#include "binding.h"
