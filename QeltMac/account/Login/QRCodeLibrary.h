#pragma once
// libqrencode, opened at the first sign-in code shown: no start of the program loads it.

#include <QtCore/QString>
#include <QtGui/QImage>

#include <optional>

namespace qelt {

class QRCodeLibrary {
public:
    // The system's libqrencode, opened once, on the first call.
    static const QRCodeLibrary& shared();
    // The library `name` of major `version` (a missing one in tests).
    static QRCodeLibrary open(const QString& name, int version);

    // The payload's code, one module ten pixels wide; none when it cannot be made.
    std::optional<QImage> image(const QString& payload) const;
    // Why no code can be made here, in Russian; empty when the library is there.
    const QString& error() const { return m_error; }

private:
    // QRcode_encodeData and QRcode_free, as resolved.
    QFunctionPointer m_encode = nullptr;
    QFunctionPointer m_free = nullptr;
    QString m_error;
};

} // namespace qelt
