/*
 * Shows one picture out of a list in a fixed-size dialog and steps through the list with two
 * buttons. The constructor and the buttons go through select(), which refreshes the counter, the
 * buttons and the picture together and then has placePicture() work out the frame. The event
 * filter runs the same placement when the picture's area is resized, so the frame follows the
 * layout.
 */
#include "FeedParts/FeedPhotoViewer.h"

#include "ViewKit/ViewTheme.h"

#include <QtCore/QEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <algorithm>

namespace qelt {

FeedPhotoViewer::FeedPhotoViewer(std::vector<PostPhoto> photos, int selected, MacPublicImage::Loader loader,
                                 QWidget* parent)
    : QDialog(parent), m_photos(std::move(photos))
{
    setFixedSize(contentWidth, contentHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    auto* row = new QHBoxLayout;
    m_previous = new QPushButton(QStringLiteral("Предыдущее"), this);
    m_counter = new QLabel(this);
    followTextStyle(m_counter, KitTextStyle::body);
    m_next = new QPushButton(QStringLiteral("Следующее"), this);
    m_close = new QPushButton(QStringLiteral("Закрыть"), this);
    for (QPushButton* button : {m_previous, m_next, m_close}) {
        // Enter must not press a button by itself: only Escape has a meaning here.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    row->addWidget(m_previous);
    row->addStretch();
    row->addWidget(m_counter);
    row->addStretch();
    row->addWidget(m_next);
    row->addWidget(m_close);
    column->addLayout(row);
    // The space left under the row; the picture's frame is placed in it by hand.
    m_area = new QWidget(this);
    m_area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_area->installEventFilter(this);
    column->addWidget(m_area, 1);
    m_picture = new MacPublicImage(std::move(loader), MacPublicImage::Mode::fill, m_area);
    connect(m_previous, &QPushButton::clicked, this, [this] { select(m_selected - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { select(m_selected + 1); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // select() ignores an index equal to m_selected, whose initial value is 0. Without -1 here a
    // viewer opened on the first photo would keep an empty counter and get no picture.
    m_selected = -1;
    // An empty list gives the bounds 0 and 0; the bare size minus one would give an upper bound of
    // -1, which std::clamp does not allow.
    select(std::clamp(selected, 0, std::max(0, int(m_photos.size()) - 1)));
}

void FeedPhotoViewer::select(int index)
{
    const int count = int(m_photos.size());
    if (index < 0 || (count > 0 && index >= count) || index == m_selected)
        return;
    m_selected = index;
    m_counter->setText(QStringLiteral("%1 из %2").arg(m_selected + 1).arg(count));
    m_previous->setEnabled(m_selected > 0);
    m_next->setEnabled(m_selected + 1 < count);
    // Index 0 gets through the check above even for an empty list, so the count is tested again
    // before m_photos is read.
    const std::optional<QUrl> url = m_selected < count ? m_photos[size_t(m_selected)].resolvedURL() : std::nullopt;
    m_picture->setVisible(url.has_value());
    m_picture->setURL(url);
    placePicture();
}

QRect FeedPhotoViewer::fittedFrame(const QSize& area, double aspectRatio)
{
    // A ratio of 2 in an area of 688 by 400 gives a frame of 688 by 344, set 28 below the area's
    // top.
    const QSize frame = QSizeF(aspectRatio, 1).scaled(QSizeF(area), Qt::KeepAspectRatio).toSize();
    return QRect(QPoint((area.width() - frame.width()) / 2, (area.height() - frame.height()) / 2), frame);
}

void FeedPhotoViewer::placePicture()
{
    const int count = int(m_photos.size());
    const std::optional<double> ratio
        = m_selected >= 0 && m_selected < count ? m_photos[size_t(m_selected)].aspectRatio() : std::nullopt;
    m_picture->setGeometry(fittedFrame(m_area->size(), ratio.value_or(4.0 / 3.0)));
}

bool FeedPhotoViewer::eventFilter(QObject* watched, QEvent* event)
{
    // The area gets its real size from the layout after the constructor has already placed the
    // picture once.
    if (watched == m_area && event->type() == QEvent::Resize)
        placePicture();
    return QDialog::eventFilter(watched, event);
}

} // namespace qelt
