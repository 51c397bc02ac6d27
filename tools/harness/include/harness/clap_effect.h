// The harness's CLAP side: one instance of a CLAP plug-in behind a VST 2 record, so that everything driving
// plug-ins through the harness (zel, the tests) drives a CLAP plug-in as it drives a VST 2 one. The record's
// normalised values map linearly onto the CLAP parameters' plain ranges (rounded for stepped ones); texts,
// typed values and the state go to the plug-in's params and state extensions as they are; a parameter set
// while processing reaches the plug-in as an event at the next block's first frame.
#pragma once

#include <string>

#include <zel/clap/abi.h>
#include <zel/vst2/abi.h>

namespace zel::harness {

// The first plug-in of a library's factory behind a fresh record, or null when the entry does not
// initialise or the plug-in cannot be made. The record's effClose destroys the plug-in and deinitialises the
// entry. Each block asks `host` (when there is one) for its time info, as a VST 2 plug-in would, and hands
// the answer to the plug-in as the block's CLAP transport.
vst2::AEffect* openClapEffect(const clap::clap_plugin_entry& entry, const std::string& path,
                              vst2::HostCallback host = nullptr);

// The CLAP id of a parameter of a record openClapEffect made; false for any other record or index.
bool clapParamIdOf(const vst2::AEffect* effect, int index, clap::clap_id& id);

}  // namespace zel::harness
