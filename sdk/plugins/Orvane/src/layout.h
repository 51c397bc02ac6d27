// The equaliser's identity and its fixed parameter layout: an output gain at index 0, then eight bands of
// twelve fields each. Processing, texts and the state chunk all address parameters through these names.
#pragma once

#include <array>
#include <cstdint>

#include <zel/vst2.h>

namespace orvane {

// Identity.
constexpr const char* kName = "Orvane";
constexpr const char* kVendor = "Tessaly";
constexpr int32_t kUniqueId = zel::vst2::fourCC('O', 'v', 'E', 'q');
constexpr int32_t kVersion = 1000;
constexpr int32_t kNumChannels = 2;

// Layout.
constexpr int kNumBands = 8;
constexpr int kFieldsPerBand = 12;
constexpr int kOutputParam = 0;
constexpr int kFirstBandParam = 1;
constexpr int kNumParams = kFirstBandParam + kNumBands * kFieldsPerBand;  // 97

// Position of a parameter inside its band, in the order the band's parameters are added.
enum BandField : int {
    kFieldOn = 0,
    kFieldShape = 1,
    kFieldFreq = 2,
    kFieldGain = 3,
    kFieldQ = 4,
    kFieldSlope = 5,
    kFieldDynRange = 6,
    kFieldThreshold = 7,
    kFieldAttack = 8,
    kFieldRelease = 9,
    kFieldStereo = 10,
    kFieldAutoThr = 11,
};

// Parameter index of a band field; band counts from 0 (band 0 is the one the host shows as "1").
constexpr int paramIndex(int band, int field) { return kFirstBandParam + kFieldsPerBand * band + field; }
// Band (from 0) and field of a band parameter index; only meaningful for indices from kFirstBandParam on.
constexpr int bandOf(int index) { return (index - kFirstBandParam) / kFieldsPerBand; }
constexpr int fieldOf(int index) { return (index - kFirstBandParam) % kFieldsPerBand; }

static_assert(kNumParams == 97);
static_assert(paramIndex(0, kFieldOn) == 1 && paramIndex(7, kFieldAutoThr) == 96);
static_assert(bandOf(96) == 7 && fieldOf(96) == kFieldAutoThr);

// Band shapes, as label indices of the shape parameter.
enum Shape : int {
    kBell = 0,
    kLowShelf = 1,
    kHighShelf = 2,
    kLowCut = 3,
    kHighCut = 4,
    kNotch = 5,
    kBandPass = 6,
    kTilt = 7,
};
constexpr int kNumShapes = 8;

// Cut slopes, as label indices of the slope parameter.
enum Slope : int { kSlope12 = 0, kSlope24 = 1, kSlope48 = 2 };
constexpr int kNumSlopes = 3;

// Channel placement, as label indices of the stereo parameter.
enum Placement : int { kStereo = 0, kMid = 1, kSide = 2, kLeft = 3, kRight = 4 };
constexpr int kNumPlacements = 5;

// Id and name suffixes of the twelve band fields, in field order.
constexpr std::array<const char*, kFieldsPerBand> kIds = {"on",     "shape", "freq", "gain", "q",      "slope",
                                                          "drange", "dthr",  "att",  "rel",  "stereo", "auto"};
constexpr std::array<const char*, kFieldsPerBand> kFields = {
    "On", "Shape", "Freq", "Gain", "Q", "Slope", "Dyn Range", "Threshold", "Attack", "Release", "Stereo", "Auto Thr"};

constexpr std::array<const char*, kNumShapes> kShapes = {"Bell",     "Low Shelf", "High Shelf", "Low Cut",
                                                         "High Cut", "Notch",     "Band Pass",  "Tilt"};
constexpr std::array<const char*, kNumSlopes> kSlopes = {"12 dB/oct", "24 dB/oct", "48 dB/oct"};
constexpr std::array<const char*, kNumPlacements> kPlacements = {"Stereo", "Mid", "Side", "Left", "Right"};

// Per-band defaults, band 1 first.
constexpr std::array<bool, kNumBands> kDefOn = {false, true, false, true, false, false, true, false};
constexpr std::array<int32_t, kNumBands> kDefShape = {kLowCut, kLowShelf, kBell,      kBell,
                                                      kBell,   kBell,     kHighShelf, kHighCut};
constexpr std::array<double, kNumBands> kDefHz = {40, 100, 250, 1000, 1500, 3500, 8000, 15000};

// The outer bands default to a Butterworth-like Q, the middle ones to an octave-wide bell.
constexpr double kDefQOuter = 0.71;
constexpr double kDefQInner = 1.0;
constexpr double defaultQ(int band) { return band <= 1 || band >= 6 ? kDefQOuter : kDefQInner; }

// Defaults shared by every band.
constexpr double kDefGainDb = 0.0;
constexpr int kDefSlope = kSlope24;
constexpr double kDefDynRangeDb = 0.0;
constexpr double kDefThresholdDb = -24.0;
constexpr double kDefAttackMs = 2.0;
constexpr double kDefReleaseMs = 80.0;
constexpr int kDefPlacement = kStereo;
constexpr bool kDefAutoThr = false;

// Plain ranges.
constexpr float kOutputMinDb = -24.0f, kOutputMaxDb = 24.0f;
constexpr float kFreqMinHz = 20.0f, kFreqMaxHz = 20000.0f;
constexpr float kGainMinDb = -30.0f, kGainMaxDb = 30.0f;
constexpr float kQMin = 0.1f, kQMax = 30.0f;
constexpr float kDynRangeMinDb = -30.0f, kDynRangeMaxDb = 30.0f;
constexpr float kThresholdMinDb = -60.0f, kThresholdMaxDb = 24.0f;
constexpr float kAttackMinMs = 0.1f, kAttackMaxMs = 100.0f;
constexpr float kReleaseMinMs = 5.0f, kReleaseMaxMs = 2000.0f;

}  // namespace orvane
