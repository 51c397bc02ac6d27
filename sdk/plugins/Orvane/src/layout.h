// The equaliser's identity, its fixed parameter layout (an output gain at index 0, then eight bands of twelve
// fields each) and every limit and constant its designs, dynamics, texts and tests use. Processing, texts
// and the state chunk all address parameters through these names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <zel/four_cc.h>

namespace orvane {

// Identity.
constexpr const char* kName = "Orvane";
constexpr const char* kVendor = "Tessaly";
constexpr int32_t kUniqueId = zel::fourCC('O', 'v', 'E', 'q');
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

// ---- Limits: every range and clamp of the equaliser ------------------------------------------------------

// Plain ranges of the parameters. The descriptors store them as float; the designs clamp to them in double.
constexpr double kOutputMinDb = -24.0, kOutputMaxDb = 24.0;
constexpr double kFreqMinHz = 20.0, kFreqMaxHz = 20000.0;
constexpr double kGainMinDb = -30.0, kGainMaxDb = 30.0;
constexpr double kQMin = 0.1, kQMax = 30.0;
constexpr double kDynRangeMinDb = -30.0, kDynRangeMaxDb = 30.0;
constexpr double kThresholdMinDb = -60.0, kThresholdMaxDb = 24.0;
constexpr double kAttackMinMs = 0.1, kAttackMaxMs = 100.0;
constexpr double kReleaseMinMs = 5.0, kReleaseMaxMs = 2000.0;

// Every design frequency stays at or below this share of the sample rate, so that a band stays a real
// filter at low sample rates.
constexpr double kMaxDesignShareOfRate = 0.45;
constexpr double kTwoPi = 6.283185307179586;  // a frequency's angle per sample is kTwoPi * hz / rate
// The Q a shelf is designed with.
constexpr double kShelfQMin = 0.3, kShelfQMax = 2.0;
// The band-pass detector of a dynamic band: its frequency and Q range.
constexpr double kDetectorMinHz = 20.0, kDetectorMaxHz = 19000.0;
constexpr double kDetectorQMin = 0.5, kDetectorQMax = 8.0;

// ---- Processing ------------------------------------------------------------------------------------------

constexpr double kDefaultRate = 44100.0;  // the design rate until a host gives one
constexpr int kDefaultBlockFrames = 512;  // the sub-block when a host announces no block size
// A host's block size is only announced, never checked: a garbage size must not cost gigabytes. Blocks
// beyond the cap are cut into sub-blocks like any block beyond the prepared size.
constexpr size_t kMaxSubBlockFrames = 65536;

// ---- Constants of the dynamics and the band updates -------------------------------------------------------

constexpr float kDynamicStep = 0.7f;         // share of the way to its target the dynamic gain moves per sub-block
constexpr double kDynamicKneeDb = 12.0;      // level above the threshold at which the whole range applies
constexpr double kLevelFloor = 1e-9;         // added to the envelope before its level in dB is taken
constexpr double kAutoLevelFloorDb = -90.0;  // levels at or below this leave the Auto Thr average alone
constexpr double kAutoLevelSeconds = 2.0;    // time constant of the Auto Thr average
constexpr float kAutoLevelStartDb = -60.0f;  // the average before the first level has been measured
constexpr float kRedesignStepDb = 0.05f;     // a dynamic gain change from this on redesigns the band
constexpr float kNeverAppliedDb = 1e9f;      // no dynamic gain reaches this, so a band so marked redesigns

}  // namespace orvane
