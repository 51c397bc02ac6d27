// The LV2 binding's port order, shared by the binding and the Turtle that describes its ports.
#pragma once

#include "../plugin.h"

namespace zel::lv2 {

// Ports in index order: the audio inputs, the audio outputs, then one control input per parameter.
struct PortLayout {
    int audioInputs = 0;
    int audioOutputs = 0;
    int controls = 0;

    int firstOutput() const { return audioInputs; }
    int firstControl() const { return audioInputs + audioOutputs; }
    int count() const { return firstControl() + controls; }
};

inline PortLayout portLayoutOf(const Plugin& plugin) {
    return {plugin.numInputs, plugin.numOutputs, plugin.numParams()};
}

}  // namespace zel::lv2
