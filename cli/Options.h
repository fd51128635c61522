// Option checks and options shared by several sub-commands.
#pragma once

#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "App.h"
#include "DataFile.h"
#include "Output.h"
#include "Snoop.h"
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

/// A number as it reads best in a message: "0.5", "1e-10", "100000000".
inline std::string ReadableNumber(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

/// A finite number within [lo, hi]; the message gives the range as the help does.
inline CLI::Validator Within(double lo, double hi) {
    return CLI::Validator(
        [lo, hi](std::string& s) {
            double v = 0;
            if (!ParseNumber(s, v)) return "\"" + s + "\" is not a finite number";
            if (v < lo || v > hi)
                return s + " is outside the range " + ReadableNumber(lo) + " to " + ReadableNumber(hi);
            return std::string();
        },
        "", "number in range");
}

/// A whole number within [lo, hi].
inline CLI::Validator WholeWithin(long long lo, long long hi) {
    return CLI::Validator(
        [lo, hi](std::string& s) {
            std::string_view t = s;
            if (!t.empty() && t.front() == '+') t.remove_prefix(1);
            long long v = 0;
            const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
            if (t.empty() || ec != std::errc() || end != t.data() + t.size())
                return "\"" + s + "\" is not a whole number";
            if (v < lo || v > hi) return s + " is outside the range " + std::to_string(lo) + " to " + std::to_string(hi);
            return std::string();
        },
        "", "whole number in range");
}

/// An output file: a path, or '-' for standard output; the empty path is refused (it names no file).
inline CLI::Validator OutputFile() {
    return CLI::Validator(
        [](std::string& s) {
            return s.empty() ? std::string("an empty path names no file (give a path, or '-' for standard output)")
                             : std::string();
        },
        "", "output file");
}

/// An output folder: the empty path and '-' are refused (a folder of several files has no standard output).
inline CLI::Validator OutputFolder() {
    return CLI::Validator(
        [](std::string& s) {
            if (s.empty()) return std::string("an empty path names no folder");
            if (s == "-") return std::string("'-' is standard output, which takes one file, not a folder of them");
            return std::string();
        },
        "", "output folder");
}

/// Refuses more than one output to standard output ('-'): their texts would run together. Each entry is
/// the option's name and its value.
inline void OneStandardOutput(std::initializer_list<std::pair<const char*, const std::string*>> outputs) {
    const char* first = nullptr;
    for (const auto& [name, value] : outputs) {
        if (*value != "-") continue;
        if (first) throw InputError(std::string(first) + " and " + name + " both go to standard output ('-'): only one may");
        first = name;
    }
}

/// A memory size: a number of bytes, or of KiB, MiB, GiB or TiB with the suffix K, M, G or T (any case,
/// optionally followed by B or iB: "512M", "1.5GiB", "2g"). False unless finite and greater than zero.
inline bool ParseByteSize(std::string s, double& bytes) {
    static const std::pair<const char*, double> units[] = {
        {"tib", 1099511627776.0}, {"gib", 1073741824.0}, {"mib", 1048576.0}, {"kib", 1024.0},
        {"tb", 1099511627776.0},  {"gb", 1073741824.0},  {"mb", 1048576.0},  {"kb", 1024.0},
        {"t", 1099511627776.0},   {"g", 1073741824.0},   {"m", 1048576.0},   {"k", 1024.0},
        {"b", 1.0}};
    std::string lower;
    for (char c : s) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    double scale = 1.0;
    for (const auto& [suffix, factor] : units) {
        const std::size_t n = std::char_traits<char>::length(suffix);
        if (lower.size() > n && lower.compare(lower.size() - n, n, suffix) == 0) {
            s.resize(s.size() - n);
            scale = factor;
            break;
        }
    }
    double v = 0;
    if (!ParseNumber(s, v) || !(v > 0)) return false;
    bytes = v * scale;
    return bytes < 1e300;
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

/// --snoop, --alpha, --power and --max-reject of the adjusting sub-commands.
/// sigmaNote says where the a-priori unit-weight error comes from. Returns --snoop, which the other
/// settings of the test need.
inline CLI::Option* AddSnoopOptions(CLI::App& sub, SnoopSettings& snoop, const std::string& sigmaNote) {
    CLI::Option* flag = sub.add_flag("--snoop", snoop.on,
                 "Test every observation for a blunder (Baarda's w-test) and run iterative data snooping: the "
                 "observation with the largest normalized residual above the critical value is rejected and the "
                 "network adjusted again, until none is above it; prints the table of rejected observations (the "
                 "reported adjustment is that of all observations); " + sigmaNote);
    sub.add_option("--alpha", snoop.alpha,
                   "Two-sided significance level of the w-test, 1e-10 to 0.5 (default 0.001, critical value 3.29)")
        ->type_name("A")
        ->check(Within(1e-10, 0.5))
        ->needs(flag);
    sub.add_option("--power", snoop.power,
                   "Power of the test for the minimal detectable bias, 0.5 to 0.9999999999 (default 0.80)")
        ->type_name("P")
        ->check(Within(0.5, 0.9999999999))
        ->needs(flag);
    sub.add_option("--max-reject", snoop.maxReject,
                   "Largest number of observations the data snooping rejects, 0 to 1000000 (default 10; 0 tests "
                   "without rejecting)")
        ->type_name("N")
        ->check(WholeWithin(0, 1000000))
        ->needs(flag);
    return flag;
}

}  // namespace QuenorCli
