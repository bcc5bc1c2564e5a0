#include "FeedParts/FeedPhotoViewer.h"

#include "ViewKit/ViewTheme.h"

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
    m_picture = new MacPublicImage(std::move(loader), MacPublicImage::Mode::fit, this);
    m_picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(m_picture, 1);
    connect(m_previous, &QPushButton::clicked, this, [this] { select(m_selected - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { select(m_selected + 1); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    m_selected = -1;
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
    const std::optional<QUrl> url = m_selected < count ? m_photos[size_t(m_selected)].resolvedURL() : std::nullopt;
    m_picture->setVisible(url.has_value());
    m_picture->setURL(url);
}

} // namespace qelt
