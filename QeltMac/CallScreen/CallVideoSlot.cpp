#include "CallScreen/CallVideoSlot.h"

#include "CallMedia/VideoTrackView.h"

#include "api/media_stream_interface.h"

#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

namespace qelt {

namespace {

class Placeholder final : public QWidget {
public:
    explicit Placeholder(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, QColor::fromRgbF(0.42, 0.42, 0.42));
        gradient.setColorAt(1, QColor::fromRgbF(0.24, 0.3, 0.26));
        painter.fillRect(rect(), gradient);
    }
};

} // namespace

QWidget* makeCallVideoSlot(rtc::Thread* thread, QWidget* parent)
{
    if (thread)
        return new VideoTrackView(*thread, parent);
    return new Placeholder(parent);
}

void setCallVideo(QWidget& slot, const CallVideoTrack& track, bool, bool fill)
{
    if (auto* view = dynamic_cast<VideoTrackView*>(&slot)) {
        view->setTrack(track);
        view->setFill(fill);
    }
}

} // namespace qelt
