#pragma once
// The avatar photos of a painted list, cut round at the size its rows paint them:
// each address asked of the image source once, the answer kept, and `arrived` told so
// that the rows showing initials in its place paint again.

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <optional>

namespace qelt {

class RoundPhotos final : public QObject {
    Q_OBJECT
public:
    // How many photos it keeps; addresses asked at most once each until forgotten.
    static constexpr int limit = 400;

    using QObject::QObject;

    // The round photo of the address at the size; null while it loads or when there is
    // none. The first call for an address asks for it.
    QImage photo(const std::optional<QString>& address, double radius, double dpr);
    bool has(const QString& url) const { return m_photos.contains(url); }

Q_SIGNALS:
    void arrived();

private:
    QHash<QString, QImage> m_photos;
    QSet<QString> m_asked;
};

} // namespace qelt
