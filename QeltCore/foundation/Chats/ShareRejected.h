#pragma once
// A refusal of an item for a reason the user reads as worded: a file too large to send,
// a photo that cannot be prepared. Forwarding, sharing and the share program show its
// text instead of their generic failure text.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <exception>

namespace qelt {

class ShareRejected final : public std::exception {
public:
    explicit ShareRejected(QString text) : m_text(std::move(text)), m_bytes(m_text.toUtf8()) {}
    const QString& text() const { return m_text; }
    const char* what() const noexcept override { return m_bytes.constData(); }

private:
    QString m_text;
    QByteArray m_bytes;
};

} // namespace qelt
