// JSON results. Field order is kept as written (the documented order); doubles are written in the
// shortest form that reads back to the same double, and a value that is not finite is written as null.
// Text is UTF-8; bytes that are not (a file name in another encoding: names are bytes on Linux) are
// written as U+FFFD, the replacement character, so that the document stays valid JSON.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace QuenorCli {

using Json = nlohmann::ordered_json;

/// A value as text with `indent` spaces a level (-1: on one line), invalid UTF-8 replaced by U+FFFD.
inline std::string DumpValue(const Json& j, int indent) {
    return j.dump(indent, ' ', false, Json::error_handler_t::replace);
}

/// The document as text: two-space indentation, a final line end.
inline std::string DumpJson(const Json& j) { return DumpValue(j, 2) + "\n"; }

/// The large arrays of a document (a national network has millions of observations): each element is
/// made as the document is written and dropped after it, instead of the whole array being held as JSON.
/// The text is DumpJson's, byte for byte.
class JsonArrays {
public:
    using Element = std::function<Json(std::size_t)>;
    /// The array of top-level key `key` (the document holds a placeholder there): count elements, the
    /// i-th element(i).
    void Add(std::string key, std::size_t count, Element element) {
        m_arrays.push_back(Deferred{std::move(key), count, std::move(element)});
    }
    /// DumpJson(doc) with each array in place of its key's value, handed to sink in pieces of about a
    /// megabyte. The elements are made and formatted on `threads` threads, in blocks handed to sink in
    /// order (element must then be safe to call from several threads at once).
    void Write(const Json& doc, const std::function<void(std::string_view)>& sink, int threads = 1) const {
        if (m_arrays.empty() || !doc.is_object() || doc.empty()) {
            sink(DumpJson(doc));
            return;
        }
        std::string buf;
        const auto flush = [&](bool always) {
            if (!buf.empty() && (always || buf.size() >= (std::size_t{1} << 20))) {
                sink(buf);
                buf.clear();
            }
        };
        buf += "{\n";
        bool first = true;
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            if (!first) buf += ",\n";
            first = false;
            buf += "  ";
            buf += DumpValue(Json(it.key()), -1);
            buf += ": ";
            const Deferred* d = Find(it.key());
            if (!d) {
                Indented(DumpValue(it.value(), 2), 2, buf);
            } else if (d->count == 0) {
                buf += "[]";
            } else {
                buf += "[\n";
                flush(true);
                Elements(*d, threads, [&](const std::string& text) {
                    buf += text;
                    flush(false);
                });
                buf += "\n  ]";
            }
            flush(false);
        }
        buf += "\n}\n";
        flush(true);
    }

    /// The first `limit` elements of the array of `key` as JSON (none when the key has no array here).
    Json Collect(const std::string& key, std::size_t limit) const {
        Json a = Json::array();
        if (const Deferred* d = Find(key))
            for (std::size_t i = 0; i < d->count && i < limit; ++i) a.push_back(d->element(i));
        return a;
    }

private:
    struct Deferred {
        std::string key;
        std::size_t count;
        Element element;
    };
    /// Elements [from, to) of d as they stand in the document (each but the first of the array after a
    /// comma).
    static void Format(const Deferred& d, std::size_t from, std::size_t to, std::string& out) {
        out.clear();
        for (std::size_t i = from; i < to; ++i) {
            if (i) out += ",\n";
            out += "    ";
            Indented(DumpValue(d.element(i), 2), 4, out);
        }
    }
    /// The elements of d in blocks, formatted on `threads` threads a round of blocks at a time; each block's
    /// text handed to take in order. An exception in a thread is thrown here after the round.
    template <class Take>
    static void Elements(const Deferred& d, int threads, Take take) {
        constexpr std::size_t kBlock = 1024;
        const std::size_t blocks = (d.count + kBlock - 1) / kBlock;
        const std::size_t width = threads > 1 ? static_cast<std::size_t>(threads) : 1;
        std::vector<std::string> texts(std::min(width, blocks));
        for (std::size_t round = 0; round < blocks; round += width) {
            const std::size_t in = std::min(width, blocks - round);
            const auto block = [&](std::size_t b) {
                const std::size_t from = (round + b) * kBlock;
                Format(d, from, std::min(d.count, from + kBlock), texts[b]);
            };
            if (in == 1) {
                block(0);
            } else {
                std::vector<std::exception_ptr> errors(in);
                std::vector<std::thread> pool;
                pool.reserve(in - 1);
                for (std::size_t b = 1; b < in; ++b)
                    pool.emplace_back([&, b] {
                        try {
                            block(b);
                        } catch (...) {
                            errors[b] = std::current_exception();
                        }
                    });
                try {
                    block(0);
                } catch (...) {
                    errors[0] = std::current_exception();
                }
                for (std::thread& t : pool) t.join();
                for (const auto& e : errors)
                    if (e) std::rethrow_exception(e);
            }
            for (std::size_t b = 0; b < in; ++b) take(texts[b]);
        }
    }
    const Deferred* Find(const std::string& key) const {
        for (const Deferred& d : m_arrays)
            if (d.key == key) return &d;
        return nullptr;
    }
    /// text with every line after the first moved right by `by` spaces (a string holds no raw line end).
    static void Indented(const std::string& text, std::size_t by, std::string& out) {
        std::size_t from = 0;
        for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', from)) {
            out.append(text, from, nl + 1 - from);
            out.append(by, ' ');
            from = nl + 1;
        }
        out.append(text, from, std::string::npos);
    }
    std::vector<Deferred> m_arrays;
};

}  // namespace QuenorCli
