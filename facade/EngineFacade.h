// The lifecycle every facade class over an engine object shares: it owns the engine object, keeps alive
// the host objects whose records that engine object borrows, and frees both in Dispose().
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "facade/DataTypeConverter.h"
#include "facade/Host.h"

namespace Quenor_Base {

/// Owns one engine object (adjuster, transformation, converter, ...). Dispose() destroys the engine object
/// first and then drops the host references it borrowed from, so a borrowed record never outlives its use;
/// it may be repeated, and the destructor calls it. Dispose() is not virtual and cannot be bypassed: a
/// derived class that holds more state releases it through the keep-alive list or its own members'
/// destructors. Any other call after Dispose() raises Host::InvalidOperationError (through Live()).
template <class Engine>
class EngineFacade {
public:
    EngineFacade(const EngineFacade&) = delete;
    EngineFacade& operator=(const EngineFacade&) = delete;
    virtual ~EngineFacade() { Dispose(); }

    /// Frees the engine object, then releases the borrowed host objects; harmless when repeated.
    void Dispose() noexcept {
        m_pData.reset();
        m_keepAlive.clear();
    }
    /// False once disposed (or when made without an engine object).
    bool IsLive() const noexcept { return m_pData != nullptr; }

protected:
    EngineFacade() = default;
    explicit EngineFacade(std::unique_ptr<Engine> engine) : m_pData(std::move(engine)) {}

    /// The engine object; Host::InvalidOperationError when there is none.
    Engine& Live() const {
        if (!m_pData)
            throw Host::InvalidOperationError("the object holds no engine object (disposed, or made without one)");
        return *m_pData;
    }
    /// Replaces the engine object (used by constructors that build it after checking their inputs).
    void Adopt(std::unique_ptr<Engine> engine) { m_pData = std::move(engine); }
    /// Keeps a host object alive until Dispose(): for engine objects that borrow its record.
    template <class T>
    void KeepAlive(const Host::Ref<T>& ref) {
        if (ref) m_keepAlive.push_back(std::shared_ptr<const void>(ref));
    }

    std::unique_ptr<Engine> m_pData;
    DataTypeConverter m_dataConverter;

private:
    std::vector<std::shared_ptr<const void>> m_keepAlive;
};

}  // namespace Quenor_Base
