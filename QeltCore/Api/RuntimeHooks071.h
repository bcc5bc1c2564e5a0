#pragma once
// The API client's link to the runtime client: empty until the runtime client
// attaches itself, and empty again when it goes away.

#include "Api/RuntimeSample071.h"

#include <memory>
#include <mutex>

namespace qelt {

class RuntimeHooks071 {
public:
    void attach(const std::shared_ptr<RuntimeSampleRecorder071>& client)
    {
        std::lock_guard guard(m_lock);
        m_value = client;
    }
    void detach()
    {
        std::lock_guard guard(m_lock);
        m_value.reset();
    }
    std::shared_ptr<RuntimeSampleRecorder071> value() const
    {
        std::lock_guard guard(m_lock);
        return m_value.lock();
    }

private:
    mutable std::mutex m_lock;
    std::weak_ptr<RuntimeSampleRecorder071> m_value;
};

} // namespace qelt
