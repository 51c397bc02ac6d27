// The kernels of every instruction set this build has, one Kernel each, which engine.h runs a sub-block on.
// Adding an instruction set: a kernel_<set>.h with a Kernel like kernel_sse2.h's, its include here and one
// case in pickEngine (engine.h).
//
// The fast path gives the same samples as running every section over the whole sub-block in turn, with the
// sections' feedback loops overlapped in vector lanes. A section's recurrence lets it take one sample only
// after the one before, and run one after another the sections of a pass spend most of their time waiting
// on it. Here all running sections of a pass advance together, each one frame behind the one before it in
// its channel (a wavefront), left and right (or mid and side) side by side; the detectors of all dynamic
// bands run together the same way. Every lane does the section runner's float operations in its order, so
// each sample is bit for bit what the plain path gives: the overlap changes when an operation runs, never
// which one. A pass whose sections are all at 0 dB with silent memory is skipped while every sample is one
// such a section hands on unchanged.
#pragma once

#include "kernel_avx2.h"
#include "kernel_avx512.h"
#include "kernel_neon.h"
#include "kernel_scalar.h"
#include "kernel_sse2.h"
