// JSON results. Field order is kept as written (the documented order); doubles are written in the
// shortest form that reads back to the same double, and a value that is not finite is written as null.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace QuenorCli {

using Json = nlohmann::ordered_json;

/// The document as text: two-space indentation, a final line end.
inline std::string DumpJson(const Json& j) { return j.dump(2) + "\n"; }

}  // namespace QuenorCli
