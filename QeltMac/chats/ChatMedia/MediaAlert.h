#pragma once
// An alert that a chat's media controller raises: shown once per identity, so the same
// texts raised again are shown again.

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include <optional>

namespace qelt {

struct MediaAlert {
    QUuid id = QUuid::createUuid();
    QString title;
    QString message;
    // A settings page the alert offers to open.
    std::optional<QUrl> settingsURL;
    friend bool operator==(const MediaAlert&, const MediaAlert&) = default;
};

} // namespace qelt
