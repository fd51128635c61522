// What the reader targets share: the first byte of an input chooses the job and its settings, the rest is
// the file's bytes. A file the reader takes may also be computed (bit 4), with no output, so that what
// a reader lets through meets the job that trusts it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "App.h"
#include "LevelJob.h"
#include "PlaneJob.h"

namespace QuenorFuzz {

struct Choice {
    /// Bits 0–1: the job (0, 2 leveling; 1, 3 plane).
    bool plane = false;
    /// Bit 2: free network (leveling) or the free adjuster (plane); bit 3: station weights (leveling) or
    /// Helmert's variance components (plane).
    bool free = false, variant = false;
    /// Bit 4: compute the job after reading.
    bool compute = false;
    /// Bits 5–6: encoding of a record file (auto, UTF-8, GBK, auto).
    QuenorCli::Encoding encoding = QuenorCli::Encoding::Auto;
    std::string_view bytes;
};

inline Choice Decode(const std::uint8_t* data, std::size_t size) {
    Choice c;
    if (size == 0) return c;
    const std::uint8_t b = data[0];
    c.plane = (b & 1) != 0;
    c.free = (b & 4) != 0;
    c.variant = (b & 8) != 0;
    c.compute = (b & 16) != 0;
    const int e = (b >> 5) & 3;
    c.encoding = e == 1 ? QuenorCli::Encoding::Utf8 : e == 2 ? QuenorCli::Encoding::Gbk : QuenorCli::Encoding::Auto;
    c.bytes = std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1);
    return c;
}

inline QuenorCli::LevelSettings LevelSettingsOf(const Choice& c) {
    QuenorCli::LevelSettings s;
    s.free = c.free;
    if (c.variant) s.weight = Quenor_Adjust::LevelWeightType::LWTStationNumber;
    return s;
}

inline QuenorCli::PlaneSettings PlaneSettingsOf(const Choice& c) {
    QuenorCli::PlaneSettings s;
    s.adjuster = c.free ? (c.variant ? QuenorCli::PlaneAdjuster::HelmertFree : QuenorCli::PlaneAdjuster::Free)
                        : (c.variant ? QuenorCli::PlaneAdjuster::Helmert : QuenorCli::PlaneAdjuster::Param);
    s.maxIter = 5;
    return s;
}

/// Runs a job read without fault, with no output; the program's own refusals (InputError, ComputeError)
/// are answers, anything else escapes to the fuzzer.
template <class Job>
void Compute(Job&& job) {
    try {
        job();
    } catch (const QuenorCli::InputError&) {
    } catch (const QuenorCli::ComputeError&) {
    }
}

}  // namespace QuenorFuzz
