// A plug-in whose parameter list repeats an id. Built with the SDK's entry point it refuses to start;
// built with an entry that skips the check, as a plug-in of an older SDK would be, it starts, and the
// tools must tell what is wrong with its list.
#include <zel/vst2/binding.h>

#include "support/unchecked_entry.h"

namespace {

class RepeatedId : public zel::Plugin {
public:
    RepeatedId() {
        name = "Broken";
        vendor = "Zel";
        uniqueId = zel::vst2::fourCC('Z', 'b', 'r', 'k');
        version = 1;
        zel::Param gain;
        gain.id = "gain";
        gain.name = "Gain";
        gain.min = -24.0f;
        gain.max = 24.0f;
        addParam(gain);
        gain.name = "Gain 2";
        addParam(gain);
    }
    void process(zel::ProcessContext& context) override {
        for (int c = 0; c < context.numOutputs; ++c)
            for (int i = 0; i < context.numFrames; ++i)
                context.outputs[c][i] =
                    context.inputs && c < context.numInputs && context.inputs[c] ? context.inputs[c][i] : 0.0f;
    }
};

}  // namespace

#if UNCHECKED_ENTRY
ZEL_EXPORT zel::vst2::AEffect* VSTPluginMain(zel::vst2::HostCallback hostCallback) {
    return zeltest::uncheckedEntry<RepeatedId>(hostCallback);
}
#else
ZEL_VST2_PLUGIN(RepeatedId)
#endif
