// Sample data files compiled into the program (`quenor demo` needs no files).
#pragma once

namespace QuenorCli {

/// The demo's leveling network, the text of cli/samples/leveling_network.txt (UTF-8).
extern const char* const kSampleLeveling;
/// The demo's plane network, the text of cli/samples/plane_network.txt (UTF-8).
extern const char* const kSamplePlane;
/// Tolerances for the plane demo's over-limit report, cli/samples/plane_limits.txt.
extern const char* const kSamplePlaneLimits;

}  // namespace QuenorCli
