#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include "Bind.h"

namespace QuenorPy {

namespace {

struct Uses {
    int shared = 0;
    bool exclusive = false;
};

std::mutex g_mutex;
std::condition_variable g_changed;
std::unordered_map<const void*, Uses> g_uses;

}  // namespace

ObjectUse::ObjectUse(const void* object, Kind kind) : m_object(object), m_kind(kind) {
    std::unique_lock<std::mutex> lock(g_mutex);
    if (kind == Kind::Exclusive) {
        g_changed.wait(lock, [&] {
            const auto it = g_uses.find(object);
            return it == g_uses.end() || (it->second.shared == 0 && !it->second.exclusive);
        });
        g_uses[object].exclusive = true;
    } else {
        g_changed.wait(lock, [&] {
            const auto it = g_uses.find(object);
            return it == g_uses.end() || !it->second.exclusive;
        });
        ++g_uses[object].shared;
    }
}

ObjectUse::~ObjectUse() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Uses& u = g_uses[m_object];
        if (m_kind == Kind::Exclusive)
            u.exclusive = false;
        else
            --u.shared;
        if (u.shared == 0 && !u.exclusive) g_uses.erase(m_object);
    }
    g_changed.notify_all();
}

}  // namespace QuenorPy
