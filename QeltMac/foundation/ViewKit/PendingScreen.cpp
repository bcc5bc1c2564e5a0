#include "ViewKit/PendingScreen.h"

#include <QtGui/QIcon>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

PendingScreen::PendingScreen(const QString& title, QWidget* parent) : QWidget(parent), m_title(title)
{
    setObjectName(QStringLiteral("pendingScreen"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("title"));
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading);
    layout->addStretch();
    auto* hammer = new QLabel(this);
    hammer->setPixmap(QIcon::fromTheme(QStringLiteral("applications-engineering")).pixmap(40, 40));
    layout->addWidget(hammer, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    auto* text = new QLabel(notice, this);
    text->setObjectName(QStringLiteral("notice"));
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addStretch();
}

} // namespace qelt
