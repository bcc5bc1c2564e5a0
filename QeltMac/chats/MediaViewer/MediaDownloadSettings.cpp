/*
 * Builds a settings page with one section per network profile, each holding three switches and a
 * size picker over a shared settings object. The controls keep closures instead of values: they
 * read the profile's current rule, change one field and write the rule back. The settings'
 * policyChanged signal leads to refresh(), which brings the switches and pickers in line with the
 * policy. m_limits is filled in the order of allCases<Profile>, and refresh() walks it in that
 * same order.
 */
#include "MediaViewer/MediaDownloadSettings.h"

#include "PaneNavigation/PaneScaffold.h"
#include "Settings/MediaAutoDownloadSettings090.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

using Kind = MediaAutoDownloadKind090;
using Profile = MediaAutoDownloadProfile090;

QString sectionTitle(Profile profile)
{
    switch (profile) {
    case Profile::wifi: return QStringLiteral("Wi-Fi");
    case Profile::mobile: return QStringLiteral("Сотовая или платная сеть");
    case Profile::roaming: return QStringLiteral("Роуминг");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new profile has no title.
    return {};
}

} // namespace

QString MediaDownloadSettings::limitTitle(qint64 limitMiB)
{
    // Plain digits without grouping: 1024 gives "1024 МиБ".
    return QString::number(limitMiB) + QStringLiteral(" МиБ");
}

MediaDownloadSettings::MediaDownloadSettings(MediaAutoDownloadSettings090& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings)
{
    auto* page = new HubPage(620);
    // The closures below copy this pointer and the profile, not the page or the loop variable, so
    // they stay valid after the iteration that made them.
    MediaAutoDownloadSettings090* store = &m_settings;
    for (Profile profile : allCases<Profile>) {
        auto* section = new HubSection(sectionTitle(profile), std::nullopt, page);
        // Each write changes one field of the rule as it is now.
        const auto rule = [store, profile] { return store->policy()[profile]; };
        const auto write = [store, profile](MediaAutoDownloadRule090 changed) { store->set(changed, profile); };
        // This helper captures by reference and is called only within its own iteration. The
        // callbacks it hands to the row live longer, so they take rule, write and kind by value.
        const auto kindRow = [&](const QString& title, Kind kind) {
            return new HubToggleRow(title, std::nullopt, std::nullopt, HubTint::blue(),
                                    {[rule, kind] { return rule().kinds.count(kind) != 0; },
                                     [rule, write, kind](bool on) {
                                         // The rule is read at the moment of the click. With
                                         // photos on, switching voice on writes both kinds and
                                         // leaves isEnabled and the limit as they were.
                                         MediaAutoDownloadRule090 changed = rule();
                                         if (on)
                                             changed.kinds.insert(kind);
                                         else
                                             changed.kinds.erase(kind);
                                         write(changed);
                                     }},
                                    section);
        };
        auto* enabled = new HubToggleRow(QStringLiteral("Автозагрузка"), std::nullopt, std::nullopt, HubTint::blue(),
                                         {[rule] { return rule().isEnabled; },
                                          [rule, write](bool on) {
                                              MediaAutoDownloadRule090 changed = rule();
                                              changed.isEnabled = on;
                                              write(changed);
                                          }},
                                         section);
        HubToggleRow* photos = kindRow(QStringLiteral("Фото"), Kind::photo);
        HubToggleRow* voice = kindRow(QStringLiteral("Голосовые сообщения"), Kind::voice);

        auto* limitRow = new QWidget(section);
        auto* line = new QHBoxLayout(limitRow);
        // Inset as the switch rows above it: its title under theirs, the picker under their switches.
        line->setContentsMargins(0, 6, 0, 6);
        line->setSpacing(12);
        auto* label = new QLabel(QStringLiteral("Лимит на файл"), limitRow);
        auto* picker = new QComboBox(limitRow);
        // The number travels as item data and the title is only for show, so neither the wording
        // nor the order of the items affects what is stored.
        for (qint64 value : MediaAutoDownloadRule090::supportedLimitsMiB)
            picker->addItem(limitTitle(value), value);
        label->setBuddy(picker);
        line->addWidget(label, 1);
        line->addWidget(picker);
        // activated comes from the user's choice and not from setCurrentIndex(), so refresh()
        // cannot write a limit back into the settings.
        connect(picker, &QComboBox::activated, this, [rule, write, picker](int index) {
            MediaAutoDownloadRule090 changed = rule();
            changed.limitMiB = picker->itemData(index).toLongLong();
            write(changed);
        });

        section->addRow(enabled);
        section->addRow(new HubDivider(16, section));
        section->addRow(photos);
        section->addRow(new HubDivider(16, section));
        section->addRow(voice);
        section->addRow(new HubDivider(16, section));
        section->addRow(limitRow);
        page->addBlock(section);
        // Three switches and one picker per profile; a new control has to be added to one of these
        // lists or refresh() will not reach it.
        m_toggles.insert(m_toggles.end(), {enabled, photos, voice});
        m_limits.push_back(picker);
    }
    // The note under the sections: caption, in the secondary colour.
    auto* note = new QLabel(kNote, page);
    note->setObjectName(QStringLiteral("mediaDownloadNote"));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    const auto restyleNote = [note] {
        const ViewTheme& theme = ViewTheme::current();
        followTextStyle(note, KitTextStyle::caption);
        // The palette is taken after the text style is applied, and only its text colour is
        // replaced.
        QPalette ink = note->palette();
        ink.setColor(QPalette::WindowText, theme.colors().textSecondary);
        note->setPalette(ink);
    };
    restyleNote();
    // The label is the connection's context, so theme changes stop reaching the closure once the
    // label is gone.
    connect(&ViewTheme::current(), &ViewTheme::changed, note, restyleNote);
    page->addBlock(note);

    auto* frame = new PaneScaffold(nullptr, kTitle, std::nullopt, nullptr, page, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    // A filled picker shows its first item by default; this call puts the stored limits in place
    // before the page is shown.
    refresh();
    connect(&m_settings, &MediaAutoDownloadSettings090::policyChanged, this, [this] { refresh(); });
}

void MediaDownloadSettings::refresh()
{
    for (HubToggleRow* row : m_toggles)
        row->refresh();
    std::size_t i = 0;
    for (Profile profile : allCases<Profile>) {
        QComboBox* picker = m_limits[i++];
        // Keeps the picker's index signals quiet while the policy is copied into it.
        const QSignalBlocker quiet(picker);
        // A limit that is not in the list gives index -1: the picker shows no choice, and the
        // stored value stays as it is.
        picker->setCurrentIndex(picker->findData(m_settings.policy()[profile].limitMiB));
    }
}

} // namespace qelt
