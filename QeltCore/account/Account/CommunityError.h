#pragma once
// The two failures of the community stores: the action needs the signed-in user
// and there is none, or the requested record does not exist.

#include "Support/Error.h"

#include <QtCore/QString>

namespace qelt {

class CommunityError final : public Error {
public:
    enum class Case { notSignedIn, notFound };

    explicit CommunityError(Case value) : m_case(value) {}
    static CommunityError notSignedIn() { return CommunityError(Case::notSignedIn); }
    static CommunityError notFound() { return CommunityError(Case::notFound); }

    Case value() const { return m_case; }
    // The user text of the failure.
    QString text() const
    {
        switch (m_case) {
        case Case::notSignedIn: return QStringLiteral("Нет данных пользователя");
        case Case::notFound: return QStringLiteral("Запись не найдена");
        }
        return {};
    }
    QString description() const override
    {
        return m_case == Case::notSignedIn ? QStringLiteral("not signed in") : QStringLiteral("not found");
    }

    friend bool operator==(const CommunityError& a, const CommunityError& b) { return a.m_case == b.m_case; }

private:
    Case m_case;
};

} // namespace qelt
