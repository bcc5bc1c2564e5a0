#pragma once
// What a protected story's media view and the viewer read of the loader of that media:
// the published thumbnail, picture, video file and failure, and its admission check; and
// what the viewer steers: whether it should load, resuming and revoking, and the action
// every revocation runs. The loader publishes on the main thread and signals each change.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <functional>
#include <optional>

namespace qelt {

class StoryMediaLoader114 : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Null while there is none.
    virtual QImage thumbnail() const = 0;
    // The full picture of a photo story; null until it has loaded.
    virtual QImage image() const = 0;
    virtual bool failed() const = 0;
    // None when the loader has no admission check: its media then count as not admitted.
    virtual std::optional<bool> admitted() const = 0;
    // The local file of a video story's media; empty until it is written.
    virtual QString videoPath() const { return {}; }

    // Set by the owner right before resume() or revoke(): whether it should load while
    // its context lets it.
    bool localActive = false;
    // Starts or continues loading while it may; never throws.
    virtual void resume() {}
    // Lets go of everything: the load, the admission and the media; runs onRevoked.
    virtual void revoke() {}
    std::function<void()> onRevoked;

Q_SIGNALS:
    void thumbnailChanged();
    void imageChanged();
    void failedChanged();
    // The admission check was made or dropped (a load admitted, a revocation): what it answers may have changed.
    void admissionChanged();
    void videoFileChanged();
};

} // namespace qelt
