#include "Contacts/ContactAliasReadiness080.h"

#include "Values/Trimming.h"

namespace qelt {

std::optional<ContactAliasReadiness080> ContactAliasReadiness080::make(qint64 schemaVersion,
                                                                       QString contractAcknowledgment,
                                                                       QString deployedContractProof)
{
    if (schemaVersion != 1 || trimmed(contractAcknowledgment).isEmpty() || trimmed(deployedContractProof).isEmpty())
        return std::nullopt;
    ContactAliasReadiness080 readiness;
    readiness.contractAcknowledgment = std::move(contractAcknowledgment);
    readiness.deployedContractProof = std::move(deployedContractProof);
    return readiness;
}

} // namespace qelt
