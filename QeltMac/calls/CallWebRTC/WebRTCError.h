#pragma once
// The media layer's errors; their texts follow the engine's own prefix in what the user sees.

#include "Support/Error.h"

#include <QtCore/QString>

namespace qelt {

class WebRTCError final : public Error {
public:
    enum class Case { trackNotAdded, closed, noDescription, noCandidate, noCamera, notOurStream };

    explicit WebRTCError(Case c, QString kind = {}) : m_case(c), m_kind(std::move(kind)) {}
    static WebRTCError trackNotAdded(const QString& kind) { return WebRTCError(Case::trackNotAdded, kind); }

    Case which() const { return m_case; }
    // "audio" or "video" for a track the connection refused.
    const QString& kind() const { return m_kind; }

    QString description() const override
    {
        switch (m_case) {
        case Case::trackNotAdded:
            return QStringLiteral("дорожка ") + m_kind + QStringLiteral(" не добавлена в соединение");
        case Case::closed:
            return QStringLiteral("соединение закрыто");
        case Case::noDescription:
            return QStringLiteral("WebRTC не вернул описание сессии");
        case Case::noCandidate:
            return QStringLiteral("пустой ICE-кандидат");
        case Case::noCamera:
            return QStringLiteral("камера недоступна");
        case Case::notOurStream:
            return QStringLiteral("чужой локальный поток");
        }
        return {};
    }

    friend bool operator==(const WebRTCError& a, const WebRTCError& b)
    {
        return a.m_case == b.m_case && a.m_kind == b.m_kind;
    }

private:
    Case m_case;
    QString m_kind;
};

// An error the engine reported in a completion, with its own text.
class WebRTCEngineError final : public Error {
public:
    explicit WebRTCEngineError(QString message) : m_message(std::move(message)) {}
    QString description() const override { return m_message; }

private:
    QString m_message;
};

} // namespace qelt
