#pragma once
// What screens read of the settings the server holds for every member: the community's
// heritage picture and how statuses are shown and how long they last, each announced when
// it changes; and the statuses' two settings an administrator changes, which return at
// once and are answered by a signal. `ServerSettingsStore` serves it.

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

namespace qelt {

class ServerSettingsPort : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The absolute address of the heritage picture, if one is set.
    virtual const std::optional<QString>& heritageImageURL() const = 0;
    // Seconds a photo status stays on screen.
    virtual qint64 statusPhotoSeconds() const = 0;
    // Hours after which statuses disappear; 0 or less: never.
    virtual qint64 statusTtlHours() const = 0;
    virtual QString statusTtlLabel() const = 0;

    // `statusPhotoSecondsAnswered` tells what came of it.
    virtual void changeStatusPhotoSeconds(qint64 seconds) = 0;
    // `statusTtlHoursAnswered` tells what came of it.
    virtual void changeStatusTtlHours(qint64 hours) = 0;

Q_SIGNALS:
    // Before or with every change of a published value.
    void changed();
    void heritageImageURLChanged();
    void statusPhotoSecondsChanged();
    void statusTtlHoursChanged();
    // The server's refusal or the network's failure, as the user is told it; none when
    // the seconds were saved.
    void statusPhotoSecondsAnswered(qint64 seconds, const std::optional<QString>& failure);
    // The text to tell, saved or not.
    void statusTtlHoursAnswered(qint64 hours, const QString& message);
};

} // namespace qelt
