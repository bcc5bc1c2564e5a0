#pragma once
// What a protected story's media view reads of the loader of that media: the published
// thumbnail, picture and failure, and its admission check. The loader publishes on the
// main thread and signals each change.

#include <QtCore/QObject>
#include <QtGui/QImage>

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

Q_SIGNALS:
    void thumbnailChanged();
    void imageChanged();
    void failedChanged();
    // The admission check was made or dropped (a load admitted, a reset): what it answers may have changed.
    void admissionChanged();
};

} // namespace qelt
