// Option checks and options shared by several sub-commands.
#pragma once

#include <CLI/CLI.hpp>

#include <map>
#include <string>

#include "App.h"
#include "DataFile.h"
#include "Output.h"
#include "Text.h"

namespace QuenorCli {

/// A finite number (NaN and infinities refused), read without the C locale.
inline CLI::Validator Finite() {
    return CLI::Validator(
        [](std::string& s) {
            double v = 0;
            return ParseNumber(s, v) ? std::string() : "\"" + s + "\" is not a finite number";
        },
        "", "finite number");
}

/// A finite number greater than zero.
inline CLI::Validator FinitePositive() {
    return CLI::Validator(
        [](std::string& s) {
            double v = 0;
            if (!ParseNumber(s, v)) return "\"" + s + "\" is not a finite number";
            return v > 0 ? std::string() : "\"" + s + "\" must be greater than zero";
        },
        "", "positive number");
}

/// --encoding auto|utf8|gbk for the data files of a sub-command.
inline void AddEncodingOption(CLI::App& sub, Encoding& encoding) {
    static const std::map<std::string, Encoding> names{
        {"auto", Encoding::Auto}, {"utf8", Encoding::Utf8}, {"utf-8", Encoding::Utf8}, {"gbk", Encoding::Gbk}};
    sub.add_option("--encoding", encoding,
                   "Text encoding of the data files: 'utf8', 'gbk', or 'auto' (default: a file that is valid UTF-8 "
                   "is read as UTF-8, any other as GBK)")
        ->transform(CLI::CheckedTransformer(names, CLI::ignore_case).description(""))
        ->type_name("auto|utf8|gbk");
}

}  // namespace QuenorCli
