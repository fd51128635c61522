// Decoding of fuzzer bytes into the values a host hands to the facade: counts, doubles (ordinary,
// extreme and non-finite), names from a small shared pool (so that observations meet at points), null
// strings and null references now and then. Reading past the end gives zero bytes (and 0.0 for a
// double), so every input decodes.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "facade/Host.h"

namespace QuenorFuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool Empty() const { return m_pos >= m_size; }

    std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }

    /// 0 … max.
    int Count(int max) {
        const int n = static_cast<int>(Byte() % static_cast<unsigned>(max + 1));
        if (Tracing()) std::fprintf(stderr, "  count %d\n", n);
        return n;
    }

    bool Flag() {
        const bool f = (Byte() & 1) != 0;
        if (Tracing()) std::fprintf(stderr, "  flag %d\n", f ? 1 : 0);
        return f;
    }

    /// An int for station counts and the like: small ones mostly, the extremes sometimes.
    int Int() {
        const std::uint8_t b = Byte();
        int v = b % 40;
        if (b == 0xFF) v = std::numeric_limits<int>::max();
        if (b == 0xFE) v = std::numeric_limits<int>::min();
        if (b == 0xFD) v = -1;
        if (Tracing()) std::fprintf(stderr, "  int %d\n", v);
        return v;
    }

    /// A double: a special value, a raw bit pattern, or a small decimal near `scale`.
    double Double(double scale = 1.0) {
        const double d = DecodeDouble(scale);
        if (Tracing()) std::fprintf(stderr, "  double %.17g\n", d);
        return d;
    }

    /// With the environment variable QUENOR_FUZZ_TRACE set, every decoded count, int, double and name
    /// is printed to standard error: how a finding is read back as host input.
    static bool Tracing() {
        static const bool on = std::getenv("QUENOR_FUZZ_TRACE") != nullptr;
        return on;
    }

private:
    double DecodeDouble(double scale) {
        if (Empty()) return 0.0;
        static constexpr double kSpecial[] = {
            0.0, -0.0, 1.0, -1.0, 1e308, -1e308, 4.9e-324, 1e-20, 360.0, 400.0, 45.75, 0.5960, 359.5959,
            90.0, 180.0, 270.0, 1e15, -1e15, 2.0e5, 3.0e6};
        constexpr std::size_t kSpecialCount = sizeof(kSpecial) / sizeof(kSpecial[0]);
        const std::uint8_t mode = Byte();
        if (mode < 16) {
            switch (mode % 4) {
                case 0: return std::numeric_limits<double>::quiet_NaN();
                case 1: return std::numeric_limits<double>::infinity();
                case 2: return -std::numeric_limits<double>::infinity();
                default: return std::numeric_limits<double>::denorm_min();
            }
        }
        if (mode < 48) return kSpecial[Byte() % kSpecialCount];
        if (mode < 64) {
            std::uint64_t bits = 0;
            for (int i = 0; i < 8; ++i) bits = (bits << 8) | Byte();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        const std::uint8_t high = Byte();
        const auto hi = static_cast<std::int16_t>((high << 8) | Byte());
        return scale * (static_cast<double>(hi) / 64.0);
    }

public:

    /// A name from a small pool (Chinese ones, one outside code page 936, an unpaired surrogate, an
    /// empty one); null when nullable and the byte says so.
    Host::String Name(bool nullable = true) {
        static const std::u16string kPool[] = {u"A",  u"B", u"C", u"BM1", u"导线E", u"P\U0001F600",
                                               u"",   u"水准点7", std::u16string(1, char16_t(0xD800))};
        constexpr unsigned kPoolSize = sizeof(kPool) / sizeof(kPool[0]);
        const std::uint8_t b = Byte();
        if (nullable && b == 0xFF) {
            if (Tracing()) std::fprintf(stderr, "  name null\n");
            return std::nullopt;
        }
        if (Tracing()) std::fprintf(stderr, "  name #%u\n", b % kPoolSize);
        return kPool[b % kPoolSize];
    }

    /// A reference to a new T filled by fill(T&), or null when nullable and the byte says so.
    template <class T, class Fill>
    Host::Ref<T> Ref(Fill fill, bool nullable = true) {
        if (nullable && Byte() == 0xFF) return nullptr;
        auto t = std::make_shared<T>();
        fill(*t);
        return t;
    }

    /// A host array of n elements made by make(), or null when the byte says so.
    template <class T, class Make>
    Host::Array<T> Array(int maxCount, Make make) {
        const std::uint8_t b = Byte();
        if (b == 0xFF) {
            if (Tracing()) std::fprintf(stderr, "  array null\n");
            return std::nullopt;
        }
        std::vector<T> v;
        const int n = static_cast<int>(b % static_cast<unsigned>(maxCount + 1));
        if (Tracing()) std::fprintf(stderr, "  array of %d\n", n);
        for (int i = 0; i < n; ++i) v.push_back(make());
        return v;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

/// With the environment variable QUENOR_FUZZ_STRICT set, a result the library reports as good must be
/// good: Require aborts (a finding for libFuzzer) when cond is false, e.g. a successful adjustment with a
/// NaN height. Off by default, so that the bounded run in the tests looks for crashes and sanitizer
/// reports only.
inline bool StrictChecks() {
    static const bool on = std::getenv("QUENOR_FUZZ_STRICT") != nullptr;
    return on;
}

inline void Require(bool cond, const char* what) {
    if (StrictChecks() && !cond) {
        std::fprintf(stderr, "QUENOR_FUZZ_STRICT: %s\n", what);
        std::abort();
    }
}

inline bool Finite(double v) { return std::isfinite(v); }

/// Runs body; the host errors are outcomes a host must expect, so they end the run quietly. Anything
/// else (another exception, a crash, a sanitizer report) is a finding.
template <class Body>
void RunCatchingHostErrors(Body body) {
    try {
        body();
    } catch (const Host::NullReferenceError&) {
    } catch (const Host::ArgumentError&) {
    } catch (const Host::InvalidOperationError&) {
    }
}

}  // namespace QuenorFuzz
