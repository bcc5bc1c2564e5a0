#pragma once
// The API client's link to the runtime client: empty until the runtime client
// attaches itself, and empty again when it goes away.

#include "Api/RuntimeSample071.h"
#include "Api/RuntimeUploader071.h"

#include <memory>
#include <mutex>

namespace qelt {

class RuntimeHooks071 {
public:
    // The runtime client attaches itself with the routes it offers: its sample
    // recording always, its upload route when it has one.
    void attach(const std::shared_ptr<RuntimeSampleRecorder071>& client,
                const std::shared_ptr<RuntimeUploader071>& uploader = nullptr)
    {
        std::lock_guard guard(m_lock);
        m_value = client;
        m_uploader = uploader;
    }
    void detach()
    {
        std::lock_guard guard(m_lock);
        m_value.reset();
        m_uploader.reset();
    }
    std::shared_ptr<RuntimeSampleRecorder071> value() const
    {
        std::lock_guard guard(m_lock);
        return m_value.lock();
    }
    // The attached runtime client's upload route; none without a runtime client
    // or when it offers none.
    std::shared_ptr<RuntimeUploader071> uploader() const
    {
        std::lock_guard guard(m_lock);
        return m_uploader.lock();
    }

private:
    mutable std::mutex m_lock;
    std::weak_ptr<RuntimeSampleRecorder071> m_value;
    std::weak_ptr<RuntimeUploader071> m_uploader;
};

} // namespace qelt
