// English explanations of the library's messages. The library gives its messages in Chinese (GBK bytes
// through the facade); a program or binding that shows them in an English setting puts the explanation
// beside the Chinese text. One table serves the command-line program and the Python layer.
//
// A message is often made of fixed parts around names or figures ("测站" + name + "的方向观测值不是有效
// 数值"), and one message may carry another ("剔除粗差观测值后重新平差失败:" + the adjuster's message).
// So the table holds the fixed part of every message; ExplainMessage finds each one the text contains
// (longest first, never two over the same characters) and returns their explanations in the order they
// appear, joined by a space. Names and figures stay in the Chinese text beside it.
#pragma once

#include <string>

namespace Quenor_Engine {

/// The English explanation of a library message (UTF-8 text as the program shows it); "" when the text
/// holds none of the library's messages.
std::string ExplainMessage(const std::string& utf8Message);

}  // namespace Quenor_Engine
