#pragma once
// What the views of public content see of its pictures (feed cards, channel posts, the
// photo sheet): an operation asks for an address and returns at once; the picture comes
// back later to the one who asked, on the main thread and only while its context lives.
// The application's loader implements it; the views' tests answer from a table.

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <functional>

namespace qelt {

enum class PublicPictureState { loading, shown, failed };

class PublicPictures : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    struct Tile {
        QImage image;
        PublicPictureState state = PublicPictureState::loading;
    };

    // `deliver` gets the picture, or a null one when it failed, at most once; nothing when
    // the sign-in changed meanwhile or `context` went.
    virtual void load(const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver) = 0;
    // For painted rows: the kept picture, else one load for `context`, after which `arrived`
    // runs. An address that failed is not asked again until `retry`.
    virtual Tile tile(const QUrl& url, QObject* context, std::function<void()> arrived) = 0;
    // A failed address is asked again at its next tile (it came back on screen).
    virtual void retry(const QUrl& url) = 0;
    // The kept picture, or null; asks for nothing.
    virtual QImage peek(const QUrl& url) = 0;

    QImage picture(const QUrl& url, QObject* context, std::function<void()> arrived)
    {
        return tile(url, context, std::move(arrived)).image;
    }
};

} // namespace qelt
