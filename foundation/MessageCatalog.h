// The library's messages with their English explanations, for hosts and programs that show both (the
// messages themselves are Chinese, as the adjusters give them).
#pragma once

#include <string>

namespace Quenor_Engine {

/// The English explanation of one of the library's messages (UTF-8, as a host receives it; a message
/// that names points or figures after its fixed text is matched by that text), or "" when the message is
/// not in the table.
std::string ExplainMessage(const std::string& utf8Message);

}  // namespace Quenor_Engine
