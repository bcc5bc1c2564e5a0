#include "SafetyViews/BlockGate.h"

#include "ChatPane/ChatSafetyFlows.h"
#include "SafetyStores/SafetyTexts.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

BlockGate::BlockGate(ChatSafetyFlows& flows, std::optional<QString> peerId, QString name, QWidget* content,
                     QWidget* parent)
    : QStackedWidget(parent), m_flows(flows), m_peerId(std::move(peerId)), m_name(std::move(name)),
      m_content(content)
{
    setObjectName(QStringLiteral("blockGate"));
    if (m_peerId && m_peerId->isEmpty())
        m_peerId.reset();
    addWidget(content);

    // The banner is made once the person is first blocked: most chats never show it.
    m_flows.subscribeChanges(this, [this] { refresh(); });
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &BlockGate::restyle);
    refresh();
}

void BlockGate::makeBanner()
{
    if (m_banner)
        return;
    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("blockGateBanner"));
    m_banner->setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(m_banner);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_line = new QWidget(m_banner);
    m_line->setFixedHeight(1);
    m_line->setAutoFillBackground(true);
    outer->addWidget(m_line);
    auto* column = new QVBoxLayout;
    // The line lies over the top of the 12-point padding, not above it.
    column->setContentsMargins(0, 12 - 1, 0, 12);
    column->setSpacing(4);
    outer->addLayout(column);
    m_text = new QLabel(SafetyTexts::blockedBar, m_banner);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_unblock = new QPushButton(SafetyTexts::unblock, m_banner);
    m_unblock->setObjectName(QStringLiteral("blockGateUnblock"));
    m_unblock->setFlat(true);
    m_unblock->setCursor(Qt::PointingHandCursor);
    // Across the column, centred by its own alignment: held to its hint's narrow width, the
    // wrapped text took two lines in a bar one line tall and was cut.
    column->addWidget(m_text);
    column->addWidget(m_unblock, 0, Qt::AlignHCenter);
    addWidget(m_banner);
    connect(m_unblock, &QPushButton::clicked, this, [this] {
        if (m_peerId)
            m_flows.unblock(*m_peerId, m_name);
    });

    restyle();
}

void BlockGate::refresh()
{
    const bool blocked = m_peerId && m_flows.isBlocked(*m_peerId);
    if (blocked)
        makeBanner();
    setCurrentIndex(blocked ? 1 : 0);
    if (m_unblock)
        m_unblock->setEnabled(!(m_peerId && m_flows.isBusy(*m_peerId)));
    // The stack is as tall as the page shown, not as its tallest page.
    for (int i = 0; i < count(); ++i)
        widget(i)->setSizePolicy(QSizePolicy::Preferred, i == currentIndex() ? QSizePolicy::Preferred
                                                                            : QSizePolicy::Ignored);
    updateGeometry();
}

void BlockGate::restyle()
{
    if (!m_banner)
        return;
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    QPalette banner = m_banner->palette();
    banner.setColor(QPalette::Window, colors.surface);
    m_banner->setPalette(banner);
    QPalette line = m_line->palette();
    line.setColor(QPalette::Window, colors.divider);
    m_line->setPalette(line);
    m_text->setFont(theme.styleFont(KitTextStyle::callout));
    QPalette text = m_text->palette();
    text.setColor(QPalette::WindowText, withOpacity(colors.text, 0.75));
    m_text->setPalette(text);
    QFont link = theme.styleFont(KitTextStyle::body);
    link.setWeight(QFont::DemiBold);
    m_unblock->setFont(link);
    m_unblock->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; }"
                                            "QPushButton:disabled { color: %2; }")
                                 .arg(colors.primary.name(QColor::HexArgb), colors.textSecondary.name(QColor::HexArgb)));
    update();
}

} // namespace qelt
