#include "SecurityPages/PrivacyPage.h"

#include "Account/SettingsTexts.h"
#include "Account/UserFlagsPort.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneScaffold.h"
#include "PaneNavigation/PendingScreen.h"
#include "Reports/SafetyActionTexts.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/Toast.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

PrivacyPage::PrivacyPage(std::unique_ptr<UserFlagsPort> store, Links links, PaneNavigator* navigator, QWidget* parent)
    : QWidget(parent), m_store(std::move(store)), m_links(std::move(links)), m_navigator(navigator)
{
    setObjectName(QStringLiteral("privacyPage"));
    UserFlagsPort* flags = m_store.get();
    const UserFlagsSection section = flags->section();
    auto* page = new HubPage(620);

    auto* blocked = new HubSection(std::nullopt, std::nullopt, page->column());
    m_blockedHolder = new QWidget(blocked->card());
    auto* holder = new QVBoxLayout(m_blockedHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    blocked->addRow(m_blockedHolder);
    page->addBlock(blocked);

    auto* lastSeen = new HubSection(std::nullopt, std::nullopt, page->column());
    m_lastSeen = new HubToggleRow(lastSeenTitle(section), lastSeenShown, std::nullopt, HubTint::gray(),
                                  HubBinding{[flags] { return flags->lastSeenVisible(); },
                                             [flags](bool on) { flags->setLastSeenVisible(on); }},
                                  lastSeen->card());
    lastSeen->addRow(m_lastSeen);
    page->addBlock(lastSeen);

    auto* card = new QWidget(page->column());
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(6);
    // The section's own explanation, as the flags store words it.
    auto* footer = new HubFooter(explanation(section).value_or(QString()), card);
    footer->setContentsMargins(12, 0, 12, 0);
    cardColumn->addWidget(footer);
    auto* fields = new HubSection(std::nullopt, std::nullopt, card);
    for (const UserFlagItem& item : items(section)) {
        if (!m_fields.empty())
            fields->addRow(new HubDivider(0, fields->card()));
        auto* row = new HubToggleRow(item.title, std::nullopt, std::nullopt, HubTint::gray(),
                                     HubBinding{[flags, key = item.key] { return flags->value(key); },
                                                [flags, key = item.key](bool on) { flags->set(key, on); }},
                                     fields->card());
        row->setObjectName(item.key);
        fields->addRow(row);
        m_fields.push_back(row);
    }
    cardColumn->addWidget(fields);
    page->addBlock(card);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PaneScaffold(navigator, title(section), std::nullopt, nullptr, page, this));
    m_toast = new Toast(this);

    const auto refreshLastSeen = [this, flags] {
        if (QLabel* subtitle = m_lastSeen->subtitleLabel())
            subtitle->setText(flags->lastSeenVisible() ? lastSeenShown : lastSeenHidden);
        m_lastSeen->refresh();
        for (HubToggleRow* row : m_fields)
            row->refresh();
    };
    connect(flags, &UserFlagsPort::flagsChanged, this, refreshLastSeen);
    refreshLastSeen();
    // Told on every failed save, the same text again included.
    connect(flags, &UserFlagsPort::lastErrorChanged, this, [this, flags] {
        if (flags->lastError())
            m_toast->setMessage(SettingsTexts::notSaved(*flags->lastError()));
    });
    if (m_links.followBlocked)
        m_links.followBlocked(this, [this] { rebuildBlockedRow(); });
    rebuildBlockedRow();
}

PrivacyPage::~PrivacyPage() = default;

void PrivacyPage::rebuildBlockedRow()
{
    const int count = m_links.blockedCount ? m_links.blockedCount() : 0;
    HubRowContent row;
    row.title = SafetyActionTexts::blockedTitle;
    row.systemImage = QStringLiteral("hand.raised.fill");
    row.color = HubTint::red();
    if (count > 0)
        row.value = QString::number(count);
    row.chevron = true;
    delete m_blocked;
    m_blocked = new HubLinkRow(row, [this] {
        if (!m_navigator)
            return;
        if (m_links.openBlocked) {
            m_links.openBlocked(*m_navigator);
            return;
        }
        // No list to show yet: the placeholder page under the row's title.
        m_navigator->push([](PaneNavigator& inner) -> QWidget* {
            return new PendingScreen(SafetyActionTexts::blockedTitle, nullptr, &inner);
        }, SafetyActionTexts::blockedTitle);
    }, m_blockedHolder);
    m_blockedHolder->layout()->addWidget(m_blocked);
}

} // namespace qelt
