// The CLAP library's entry: one plug-in, the equaliser, in its factory.
#include <zel/clap/entry.h>

#include "OrvaneEq.h"

ZEL_CLAP_PLUGINS(zel::clap::pluginClass<OrvaneEq>("com.tessaly.orvane", zel::clap::CLAP_PLUGIN_FEATURE_AUDIO_EFFECT,
                                                  zel::clap::CLAP_PLUGIN_FEATURE_EQUALIZER,
                                                  zel::clap::CLAP_PLUGIN_FEATURE_STEREO))
