#include "Contacts/ContactAliasReadiness080.h"

#include "Values/Trimming.h"

namespace qelt {

std::optional<ContactAliasReadiness080> ContactAliasReadiness080::make(qint64 schemaVersion,
                                                                       QString contractAcknowledgment,
                                                                       QString deployedContractProof)
{
    // The platform's white space and line breaks: a byte order mark counts as a character.
    if (schemaVersion != 1 || trimmedWhiteSpaceAndLineBreaks(contractAcknowledgment).isEmpty()
        || trimmedWhiteSpaceAndLineBreaks(deployedContractProof).isEmpty())
        return std::nullopt;
    ContactAliasReadiness080 readiness;
    readiness.contractAcknowledgment = std::move(contractAcknowledgment);
    readiness.deployedContractProof = std::move(deployedContractProof);
    return readiness;
}

} // namespace qelt
