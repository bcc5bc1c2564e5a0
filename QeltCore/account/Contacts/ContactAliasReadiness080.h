#pragma once
// The switch of the contact alias feature: two opaque texts that only have to be there.
// They are kept as given, so two switches whose texts differ only by surrounding spaces
// are two states.

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct ContactAliasReadiness080 {
    QString contractAcknowledgment;
    QString deployedContractProof;

    // None unless the schema version is 1 and both texts hold more than white space.
    static std::optional<ContactAliasReadiness080> make(qint64 schemaVersion, QString contractAcknowledgment,
                                                        QString deployedContractProof);

    friend bool operator==(const ContactAliasReadiness080&, const ContactAliasReadiness080&) = default;

private:
    ContactAliasReadiness080() = default;
};

} // namespace qelt
