/*
 * Builds the desktop-only settings as one column of groups, the last holding a two-column list of
 * keyboard shortcuts. The preferences object holds the state: a switch writes to it, its change
 * signals lead to refresh(), and refresh() puts the stored values back into the switches with
 * their signals blocked, so reading a value does not write it again. Opening a folder and showing
 * the blocked people go through callbacks, and a callback left empty is skipped. The shortcut list
 * makes its labels once; a theme change then alters just their fonts, colours, widths and margins.
 */
#include "SettingsViews/DesktopSettings.h"

#include "Notifications/NotificationSettingsPage.h"
#include "SettingsViews/SettingsPage.h"
#include "SettingsViews/SettingsViews.h"
#include "Shell/DesktopPrefs.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/SettingsGroup.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace qelt {

namespace {

QLabel* footnote(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    followTextStyle(label, KitTextStyle::footnote);
    setTextColor(label, ViewTheme::current().colors().textSecondary);
    return label;
}

QPushButton* linkButton(const QString& text, QWidget* parent)
{
    auto* button = new TextButton(text, TextButtonLook::link, parent);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// MARK: ShortcutsList

std::vector<std::pair<QString, QString>> ShortcutsList::rows(bool tray)
{
    // The order here is the order on screen. The tray flag changes one row, the text for Ctrl+W;
    // the others are the same in both cases.
    return {
        {QStringLiteral("Ctrl+N"), QStringLiteral("Новый чат")},
        {QStringLiteral("Ctrl+F"), QStringLiteral("Поиск чатов")},
        {QStringLiteral("Ctrl+Shift+F"), QStringLiteral("Поиск в чате")},
        {QStringLiteral("Ctrl+G / Ctrl+Shift+G"), QStringLiteral("Следующее / предыдущее совпадение в чате")},
        {QStringLiteral("Ctrl+E"), QStringLiteral("Архив")},
        {QStringLiteral("Ctrl+↑ / Ctrl+↓"), QStringLiteral("Предыдущий / следующий чат")},
        {QStringLiteral("Ctrl+Shift+W"), QStringLiteral("Закрыть чат")},
        {QStringLiteral("Ctrl+1 … Ctrl+7"),
         QStringLiteral("Разделы: Чаты, Звонки, Статусы, Лента, Люди, Фамилии, Настройки")},
        {QStringLiteral("Esc"), QStringLiteral("Отменить ответ или правку, закрыть поиск, панель, чат")},
        {QStringLiteral("Enter"), QStringLiteral("Отправить сообщение")},
        {QStringLiteral("Shift+Enter"), QStringLiteral("Новая строка")},
        {QStringLiteral("Ctrl+V"), QStringLiteral("Вставить текст или картинку")},
        {QStringLiteral("Ctrl+,"), QStringLiteral("Окно «Настройки»")},
        {QStringLiteral("Ctrl+W"),
         tray ? QStringLiteral("Закрыть окно (VAMO остаётся в трее)") : QStringLiteral("Закрыть окно")},
        {QStringLiteral("Ctrl+Q"), QStringLiteral("Выйти из VAMO")},
    };
}

ShortcutsList::ShortcutsList(bool tray, QWidget* parent) : QWidget(parent)
{
    m_grid = new QGridLayout(this);
    QGridLayout* grid = m_grid;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    // The descriptions take all the spare width; the keys column gets its width from restyle().
    grid->setColumnStretch(1, 1);
    int row = 0;
    for (const auto& [keys, title] : rows(tray)) {
        auto* key = new QLabel(keys, this);
        key->setTextFormat(Qt::PlainText);
        auto* what = new QLabel(title, this);
        what->setWordWrap(true);
        what->setTextFormat(Qt::PlainText);
        // Both cells sit at the top, so a description that wraps to several lines keeps its key
        // beside the first one; the margins set in restyle() count on this.
        grid->addWidget(key, row, 0, Qt::AlignTop | Qt::AlignLeft);
        grid->addWidget(what, row, 1, Qt::AlignTop);
        m_keys.push_back(key);
        m_titles.push_back(what);
        ++row;
    }
    // Needs the labels and the grid, so it comes after the loop; the signal covers later changes.
    restyle();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &ShortcutsList::restyle);
}

void ShortcutsList::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    // The keys keep one size whatever the text scale; the descriptions follow it.
    const QFont keys = KitFonts::font(KitFonts::baseSize(KitTextStyle::body), QFont::Medium);
    // The column is as wide as its longest keys: "Ctrl+G / Ctrl+Shift+G" runs past the
    // width the short key symbols were drawn for, and a key cut short says nothing.
    int width = kKeysWidth;
    // Measured with the font about to be set, not the one a label has now. A longest key text of
    // 148 gives a column of 150, while anything up to 108 leaves it at the least width of 110.
    const QFontMetrics metrics(keys);
    for (QLabel* key : m_keys)
        width = std::max(width, metrics.horizontalAdvance(key->text()) + 2);
    for (QLabel* key : m_keys) {
        key->setFont(keys);
        key->setFixedWidth(width);
        setTextColor(key, theme.colors().text);
    }
    m_grid->setColumnMinimumWidth(0, width);
    const QFont titles = theme.styleFont(KitTextStyle::body);
    for (QLabel* title : m_titles) {
        title->setFont(titles);
        setTextColor(title, theme.colors().textSecondary);
    }
    // The two texts of a row share their first baseline: the key keeps its size while the
    // description follows the text scale, so the smaller ascent is lowered to the larger.
    const int keyAscent = metrics.ascent();
    // With a key ascent of 12 and a title ascent of 17 the keys get a top margin of 5 and the
    // titles 0; the other way round the titles are lowered. Both margins are set each time, so an
    // earlier one does not stay after the scale changes.
    const int titleAscent = QFontMetrics(titles).ascent();
    for (QLabel* key : m_keys)
        key->setContentsMargins(0, std::max(0, titleAscent - keyAscent), 0, 0);
    for (QLabel* title : m_titles)
        title->setContentsMargins(0, std::max(0, keyAscent - titleAscent), 0, 0);
}

// MARK: DesktopSettingsSections

DesktopSettingsSections::DesktopSettingsSections(DesktopPrefs& prefs, Links links, QWidget* parent)
    : QWidget(parent), m_prefs(prefs), m_links(std::move(links))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    // None before the notifier is attached: the group is left out then.
    if (NotificationSettingsPage* notices = m_links.notifications ? m_links.notifications(nullptr) : nullptr) {
        // The page is asked for without a parent because its group is made only once there is a
        // page to put in it.
        auto* group = new SettingsGroup(SettingsPages::title(SettingsPage::notifications), this);
        m_notifications = notices;
        m_notifications->setGrouped();
        DesktopPrefs* p = &m_prefs;
        m_notifications->addDoNotDisturb(
            {[p] { return p->doNotDisturb(); }, [p](bool on) { p->setDoNotDisturb(on); }});
        group->addRow(m_notifications);
        column->addWidget(group);
    }

    auto* system = new SettingsGroup(QStringLiteral("Система"), this);
    m_launch = new QCheckBox(launchTitle, system->card());
    system->addRow(m_launch);
    // The note and its button share one widget, so refresh() shows or hides them together.
    m_noteRow = new QWidget(system->card());
    auto* noteRow = new QHBoxLayout(m_noteRow);
    noteRow->setContentsMargins(0, 0, 0, 0);
    noteRow->setSpacing(8);
    m_note = footnote(QString(), m_noteRow);
    m_openFolder = linkButton(openFolderTitle, m_noteRow);
    m_openFolder->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    noteRow->addWidget(m_note, 1);
    noteRow->addWidget(m_openFolder, 0, Qt::AlignVCenter);
    system->addRow(m_noteRow);
    m_tray = new QCheckBox(trayTitle, system->card());
    m_tray->setToolTip(trayHelp);
    system->addRow(m_tray);
    column->addWidget(system);

    auto* privacy = new SettingsGroup(SettingsPages::title(SettingsPage::privacy), this);
    m_blocked = linkButton(blockedTitle, privacy->card());
    m_blocked->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    privacy->addRow(m_blocked);
    column->addWidget(privacy);

    auto* share = new SettingsGroup(shareTitle, this);
    share->addRow(footnote(shareHint, share->card()));
    column->addWidget(share);

    auto* keys = new SettingsGroup(SettingsPages::shortcutsTitle, this);
    m_shortcuts = new ShortcutsList(m_prefs.menuBarIcon(), keys->card());
    keys->addRow(m_shortcuts);
    column->addWidget(keys);
    column->addStretch(1);

    // The switch asks; what it then shows is what the desktop has.
    connect(m_launch, &QCheckBox::toggled, this, [this](bool on) { m_prefs.setLaunchAtLogin(on); });
    // toggled also fires on a setChecked() from code, which is why refresh() blocks it.
    connect(m_tray, &QCheckBox::toggled, this, [this](bool on) { m_prefs.setMenuBarIcon(on); });
    connect(m_openFolder, &QPushButton::clicked, this, [this] {
        if (m_links.openURL)
            m_links.openURL(QUrl::fromLocalFile(m_prefs.autostartFolder()));
    });
    // The window is looked up at the click, as the view may not have been placed in one when it
    // was built.
    connect(m_blocked, &QPushButton::clicked, this, [this] {
        if (m_links.showBlocked)
            m_links.showBlocked(window());
    });
    // One slot serves all of these, since refresh() rereads everything and need not know which
    // value changed.
    for (auto signal : {&DesktopPrefs::launchAtLoginChanged, &DesktopPrefs::menuBarIconChanged,
                        &DesktopPrefs::notificationsOnChanged, &DesktopPrefs::doNotDisturbChanged,
                        &DesktopPrefs::showPreviewChanged})
        connect(&m_prefs, signal, this, &DesktopSettingsSections::refresh);
    connect(&m_prefs, &DesktopPrefs::launchAtLoginNoteChanged, this, &DesktopSettingsSections::refresh);
    refresh();
}

void DesktopSettingsSections::refresh()
{
    {
        // Without the blocker setChecked() would emit toggled and send the value just read back to
        // the preferences as if the user had asked for it.
        const QSignalBlocker quiet(m_launch);
        m_launch->setChecked(m_prefs.launchAtLogin());
    }
    {
        const QSignalBlocker quiet(m_tray);
        m_tray->setChecked(m_prefs.menuBarIcon());
    }
    // No note hides the whole row, the folder button included; the text is cleared as well.
    const std::optional<QString>& note = m_prefs.launchAtLoginNote();
    m_note->setText(note.value_or(QString()));
    m_noteRow->setVisible(note.has_value());
    // Null when there was no notifications page to build the group from.
    if (m_notifications)
        m_notifications->reread();
}

// Runs at each showing, not just once at construction. The switches are not reread here: they
// follow through the signals connected in the constructor if the preferences report a change.
void DesktopSettingsSections::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // An entry of a program that has moved is mended, and what the desktop has is shown.
    m_prefs.mendLaunchAtLogin();
}

} // namespace qelt
