#pragma once
// The delivery port over the core's delivery reporter, made on first use.

#include "DeliveryReport/DeliveryReporter.h"
#include "Services/ServicePorts.h"

#include <functional>
#include <memory>

namespace qelt {

class ReporterDelivery final : public DeliveryPort {
public:
    using Make = std::function<std::unique_ptr<DeliveryReporter>()>;
    explicit ReporterDelivery(Make make) : m_make(std::move(make)) {}

    void setMyIdSource(std::function<std::optional<QString>()> myId) override
    {
        if (!m_reporter)
            m_reporter = m_make();
        m_reporter->setMyId(std::move(myId));
    }

private:
    Make m_make;
    std::unique_ptr<DeliveryReporter> m_reporter;
};

} // namespace qelt
