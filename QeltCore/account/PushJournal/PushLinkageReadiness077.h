#pragma once
// The switch that enables push linkage: the server's owner wire reference and
// acceptance reference. The coordinator, the registration journal and the
// normal-login epoch store take it as their readiness; they compare it and never
// interpret it.

#include "Push/InstallationSession077.h"

#include <QtCore/QString>

namespace qelt {

struct PushLinkageReadiness077 {
    QString ownerWireReference;
    QString acceptanceReference;

    // Throws InstallationValidation077 value when either reference is empty.
    static PushLinkageReadiness077 fromReferences(QString ownerWireReference, QString acceptanceReference)
    {
        if (ownerWireReference.isEmpty() || acceptanceReference.isEmpty())
            throw InstallationValidation077(InstallationValidation077::Case::value);
        return {std::move(ownerWireReference), std::move(acceptanceReference)};
    }

    friend bool operator==(const PushLinkageReadiness077&, const PushLinkageReadiness077&) = default;
};

} // namespace qelt
