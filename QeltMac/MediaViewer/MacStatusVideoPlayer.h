#pragma once
// The player of a video story as a story's media view sees it: the media player whose
// picture it shows.

#include <QtCore/QObject>

class QMediaPlayer;

namespace qelt {

class MacStatusVideoPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QMediaPlayer* player() const = 0;
};

} // namespace qelt
