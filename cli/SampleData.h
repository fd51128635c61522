// Sample data files compiled into the program (`quenor demo` needs no files).
#pragma once

namespace QuenorCli {

/// The demo's leveling network, the text of cli/samples/leveling_network.txt (UTF-8).
extern const char* const kSampleLeveling;

}  // namespace QuenorCli
