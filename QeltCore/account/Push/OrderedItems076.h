#pragma once
// Strict validators of single items of ordered data before the client accepts
// them: a media address that must be an upload path of the service, and a number
// read exactly as its JSON lexeme. Each answers its input (or the integer) or
// throws its one error, without saying which rule failed.

#include "Support/Error.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace qelt {

class UserDefaults;

struct OrderedMediaURI076 {
    class ValidationError final : public Error {
    public:
        enum class Case { orderedItemUnsupported };
        QString description() const override { return QStringLiteral("ordered item unsupported"); }
        friend bool operator==(const ValidationError&, const ValidationError&) { return true; }
    };

    // The service's own media hosts, lower case. A deployment value: the environment
    // variable (names separated by commas), else the "QeltMediaHosts" preference,
    // else the host of the API base address; read once.
    static inline const QString hostsKey = QStringLiteral("QeltMediaHosts");
    static inline const QString hostsEnvironmentVariable = QStringLiteral("QELT_MEDIA_HOSTS");
    // Read once per process: from the store the first caller hands (the application hands
    // its own), else from a store opened for the read, which starts and ends two threads.
    static const QStringList& allowedHosts(const UserDefaults* defaults = nullptr);
    static QStringList resolveHosts(const std::optional<QString>& environment, const std::optional<QString>& preference,
                                    const QString& baseURL);

    // "/uploads/..." or "https://<allowed host>[:443]/uploads/...", an optional "?v=<digits>".
    static QString validate(const QString& address);
    static QString validate(const QString& address, const QStringList& hosts);
};

struct OrderedNumericLexeme076 {
    class ValidationError final : public Error {
    public:
        enum class Case { orderedItemUnsupported };
        QString description() const override { return QStringLiteral("ordered item unsupported"); }
        friend bool operator==(const ValidationError&, const ValidationError&) { return true; }
    };

    static constexpr qsizetype maximumRawBytes = 1048576;
    static constexpr quint64 maximumSafeInteger = 9007199254740991ULL;

    // A non-negative integer a double represents exactly, however it is written (4.2e1, 42.000).
    static quint64 nonnegativeSafeInteger(const QString& lexeme);
    // A sample from 0 to 1, returned as written.
    static QString waveform(const QString& lexeme);
};

} // namespace qelt
