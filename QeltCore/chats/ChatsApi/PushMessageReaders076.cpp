#include "ChatsApi/PushMessageReaders076.h"

namespace qelt {

std::optional<PushTargetReadiness076> PushTargetReadiness076::make(QString contractAcknowledgment,
                                                                   QString deployedContractProof)
{
    // Blank texts confirm nothing; the texts are kept as given.
    if (contractAcknowledgment.trimmed().isEmpty() || deployedContractProof.trimmed().isEmpty())
        return std::nullopt;
    return PushTargetReadiness076{std::move(contractAcknowledgment), std::move(deployedContractProof)};
}

} // namespace qelt
