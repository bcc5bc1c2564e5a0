/*
 * Builds detail pages of the settings: each constructor lays out its widgets, puts them under a
 * PaneScaffold with frame() and connects them to the port or updater behind the page. User input
 * goes out through a setter or request, and the port's signals lead back to a refresh(), where
 * sliders are set with their signals blocked so that showing a value never counts as an edit. The
 * status page adds a draft between the two, held from the first slider move until the server
 * answers for that value. The rules and about pages share one block of legal links and set their
 * fonts and colours again at each theme change. Ports are held by reference or pointer and used in
 * later handlers, so they must outlive the pages.
 */
#include "SettingsViews/SettingsPages.h"

#include "Account/LegalPort.h"
#include "Account/LegalTexts.h"
#include "Account/LocalSettingsPort.h"
#include "Account/ServerSettingsPort.h"
#include "Account/SettingsHub.h"
#include "Account/SettingsTexts.h"
#include "PaneNavigation/PaneScaffold.h"
#include "Shell/AppUpdater.h"
#include "SettingsViews/LegalViews.h"
#include "Text/RussianPlural.h"
#include "ViewKit/BraskLogo.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTimer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

// The page's frame: its scaffold with the content under the title.
void frame(QWidget* page, PaneNavigator* navigator, const QString& title, QWidget* content)
{
    // The callers build their content without a parent and hand it over here as the last step of
    // the layout.
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new PaneScaffold(navigator, title, std::nullopt, nullptr, content, page));
}

// Gives a slider that is not connected yet, so fitting its value into the range here reaches no
// handler. The callers connect it afterwards and set the real value in refresh().
QSlider* makeSlider(int from, int to, const QString& accessible, QWidget* parent)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setRange(from, to);
    s->setSingleStep(1);
    // Keys: the arrows step by one, Page Up and Page Down by five.
    s->setPageStep(5);
    // The slider has no text of its own, so a screen reader needs this name to tell what it sets.
    s->setAccessibleName(accessible);
    return s;
}

// Wraps a widget in side margins, for rows that bring none themselves; the layout makes the box
// the parent of the inner widget, so the caller adds and owns just the box.
QWidget* padded(QWidget* inner, int bottom, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 0, 14, bottom);
    column->addWidget(inner);
    return box;
}

QLabel* wrapped(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Plain text, so that a "<" or "&" in the wording is shown as it stands and never read as
    // markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The rules in short: each point's symbol and its text.
QWidget* rulesPoints(std::vector<QLabel*>& texts, std::vector<SymbolMark*>& symbols, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (const LegalTexts::RulesPoint& point : LegalTexts::rulesPoints) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* symbol = new SymbolMark(point.icon, ViewTheme::current().colors().primary, 24, 16, box);
        symbol->setWeight(KitIcons::Weight::medium);
        // Aligned to the top, the symbol stays beside the first line when the text wraps to
        // several.
        row->addWidget(symbol, 0, Qt::AlignTop);
        QLabel* text = wrapped(point.text, box);
        row->addWidget(text, 1);
        column->addLayout(row);
        // Handed back to the page, whose restyle() sets the fonts, the text colour and the symbol
        // sizes; the pointers stay owned by the box.
        texts.push_back(text);
        symbols.push_back(symbol);
    }
    return box;
}

} // namespace

// MARK: LegalLinksBlock

LegalLinksBlock::LegalLinksBlock(LegalPort& legal, OpenURL open, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A pointer, because the click handlers outlive this constructor: capturing the reference by
    // value would try to copy the port itself. The port must therefore live as long as the rows.
    LegalPort* store = &legal;
    // Takes a pointer to a member of LegalLinks rather than a string, so that the choice of link
    // is fixed here while its text is read at the click. The helper itself captures by reference
    // and is used in this constructor alone; the handler it makes copies what it needs.
    const auto row = [&](const QString& title, const char* icon, const QColor& tint, QString LegalLinks::*member) {
        HubRowContent content;
        content.title = title;
        content.systemImage = QString::fromLatin1(icon);
        content.color = tint;
        content.chevron = true;
        // The address of the moment: the server's once its metadata came, else the built-in one.
        return new HubLinkRow(content, [store, open, member] { openLegalLink(store->links().*member, open); }, this);
    };
    m_terms = row(LegalTexts::terms, "doc.text", HubTint::teal(), &LegalLinks::terms);
    m_privacy = row(LegalTexts::privacy, "hand.raised.fill", HubTint::blue(), &LegalLinks::privacy);
    m_support = row(LegalTexts::support, "questionmark.circle.fill", HubTint::green(), &LegalLinks::support);
    column->addWidget(m_terms);
    column->addWidget(new HubDivider(36, this));
    column->addWidget(m_privacy);
    column->addWidget(new HubDivider(36, this));
    column->addWidget(m_support);
}

// MARK: EventsSettingsPage

EventsSettingsPage::EventsSettingsPage(LocalSettingsPort& settings, PaneNavigator* navigator, QWidget* parent)
    : QWidget(parent), m_settings(settings)
{
    auto* page = new HubPage(620);
    auto* section = new HubSection(SettingsTexts::eventBadgeDays, SettingsTexts::eventBadgeDaysHint, page->column());
    HubRowContent content;
    content.title = SettingsTexts::eventBadgeDaysRow;
    content.systemImage = QStringLiteral("calendar.badge.clock");
    content.color = HubTint::orange();
    // A first value for the row; refresh() at the end of the constructor sets it again, and later
    // changes go through the same path.
    content.value = SettingsTexts::days(settings.eventBadgeDays());
    m_row = new HubRowLabel(content, section->card());
    section->addRow(m_row);
    // The bounds 1 and 60 are repeated in the clamp in refresh(); change both together, or the
    // slider and the clamp disagree about the end positions.
    m_slider = makeSlider(1, 60, SettingsTexts::eventBadgeDays, section->card());
    section->addRow(padded(m_slider, 10, section->card()));
    page->addBlock(section);
    frame(this, navigator, SettingsTexts::events, page);
    // Every step writes through: the value lives on this device.
    connect(m_slider, &QSlider::valueChanged, this, [this](int days) { m_settings.setEventBadgeDays(days); });
    // A slider step comes back through this signal: the handler above writes the days, the port
    // reports the change and refresh() sets the label. The slider handler does not touch the label
    // itself.
    connect(&m_settings, &LocalSettingsPort::eventBadgeDaysChanged, this, &EventsSettingsPage::refresh);
    refresh();
}

QLabel* EventsSettingsPage::valueLabel() const
{
    return m_row->valueLabel();
}

void EventsSettingsPage::refresh()
{
    // The label tells the stored number as it is, while the slider can show no more than its
    // range. With 90 days stored, the label reads 90 days and the handle stands at 60.
    const qint64 days = m_settings.eventBadgeDays();
    m_row->valueLabel()->setText(SettingsTexts::days(days));
    // Without the blocker the clamped value would be written back: merely opening the page with 90
    // stored would save 60.
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(int(std::clamp<qint64>(days, 1, 60)));
}

// MARK: StatusSettingsPage

bool StatusSettingsPage::takeAsked(std::vector<qint64>& asked, qint64 value)
{
    // Removes a single entry, so asks for the same value are counted. After 7 was asked twice, the
    // first answer for 7 leaves one entry and the second is still recognised; a third finds none
    // and gives false.
    const auto it = std::find(asked.begin(), asked.end(), value);
    if (it == asked.end())
        return false;
    asked.erase(it);
    return true;
}

QString StatusSettingsPage::photoToast(qint64 seconds)
{
    // The number and the noun are joined by the space at the end of the pattern; the noun's three
    // forms follow the Russian count, as with 1, 3 and 5.
    return QStringLiteral("Показ фото: %1 ").arg(seconds)
           + RussianPlural::form(seconds, QStringLiteral("секунда"), QStringLiteral("секунды"), QStringLiteral("секунд"));
}

StatusSettingsPage::StatusSettingsPage(ServerSettingsPort& settings, PaneNavigator* navigator, QWidget* parent)
    : QWidget(parent), m_settings(settings)
{
    auto* page = new HubPage(620);
    auto* photo = new HubSection(SettingsTexts::statusPhotoHeader, SettingsTexts::statusPhotoFooter, page->column());
    HubRowContent content;
    content.title = SettingsTexts::statusPhotoRow;
    content.systemImage = QStringLiteral("timer");
    content.color = HubTint::pink();
    // A placeholder until refresh() at the end of the constructor puts in the draft or stored
    // value.
    content.value = SettingsTexts::seconds(5);
    m_photoRow = new HubRowLabel(content, photo->card());
    photo->addRow(m_photoRow);
    // The same range bounds the slider here and the stored value in refresh(), so both follow one
    // constant.
    const auto range = SettingsHub::statusPhotoSecondsRange;
    m_slider = makeSlider(range.lower, range.upper, SettingsTexts::statusPhotoSeconds, photo->card());
    photo->addRow(padded(m_slider, 10, photo->card()));
    page->addBlock(photo);

    auto* lifetime = new HubSection(std::nullopt, SettingsTexts::statusTtlFooter, page->column());
    auto* row = new QWidget(lifetime->card());
    row->setMinimumHeight(44);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(14, 0, 14, 0);
    line->setSpacing(12);
    line->addWidget(new HubIcon(QStringLiteral("hourglass"), HubTint::gray(), 24, row));
    line->addWidget(new QLabel(SettingsTexts::statusTtl, row));
    line->addStretch(1);
    m_lifetime = new QComboBox(row);
    m_lifetime->setFixedWidth(150);
    m_lifetime->setAccessibleName(SettingsTexts::statusTtl);
    line->addWidget(m_lifetime);
    lifetime->addRow(row);
    page->addBlock(lifetime);
    frame(this, navigator, SettingsTexts::statuses, page);
    // Created after the frame and as a child of the page itself, so it lies above the scaffold.
    m_toast = new Toast(this);

    m_keys = new QTimer(this);
    // Each start() begins the wait anew. Key steps at 0, 100 and 200 ms therefore give one save,
    // at about 500 ms, with the last value.
    m_keys->setSingleShot(true);
    m_keys->setInterval(300);
    connect(m_keys, &QTimer::timeout, this, &StatusSettingsPage::finishEdit);
    // Runs for user moves, since refresh() blocks the slider's signals. The draft set here is what
    // finishEdit() later sends; until then the move changes just the label and asks the server
    // nothing.
    connect(m_slider, &QSlider::valueChanged, this, [this](int seconds) {
        m_draft = seconds;
        m_photoRow->valueLabel()->setText(SettingsTexts::seconds(seconds));
    });
    // A drag passes through many values, and saving at the release sends the last one alone.
    connect(m_slider, &QSlider::sliderReleased, this, &StatusSettingsPage::finishEdit);
    // Keys and wheel move the slider without a release: their edit ends once they rest,
    // so that a keyboard change is saved too, once for a held key.
    connect(m_slider, &QSlider::actionTriggered, this, [this] {
        // While the handle is held the release ends the edit, so no timer is needed. The signal
        // arrives before the slider's new value is set, which is why the draft is not read here
        // but when the timer fires.
        if (!m_slider->isSliderDown())
            m_keys->start();
    });
    connect(m_lifetime, &QComboBox::activated, this, [this](int index) {
        // Read before refresh(), which clears the list and with it the item's data.
        const qint64 hours = m_lifetime->itemData(index).toLongLong();
        // Noted before the request goes out, so that an answer arriving during the call is already
        // recognised as this page's own.
        m_askedHours.push_back(hours);
        m_settings.changeStatusTtlHours(hours);
        refresh(); // the stored value until the server confirms another
    });
    connect(&m_settings, &ServerSettingsPort::statusTtlHoursAnswered, this,
            [this](qint64 hours, const QString& message) {
                // Answers to requests this page did not make, or has already told, show no toast
                // here.
                if (!takeAsked(m_askedHours, hours))
                    return;
                m_toast->setMessage(message);
                refresh();
            });
    connect(&m_settings, &ServerSettingsPort::statusPhotoSecondsAnswered, this,
            [this](qint64 seconds, const std::optional<QString>& failure) {
                if (!takeAsked(m_askedSeconds, seconds))
                    return;
                m_toast->setMessage(failure ? SettingsTexts::notSaved(*failure) : photoToast(seconds));
                // Success or failure, the answered draft is done and the stored value shows again.
                // A newer draft stays: if 7 was sent and the slider has since moved to 9, the
                // answer for 7 leaves 9 in place.
                if (m_draft == seconds)
                    m_draft.reset();
                refresh();
            });
    // Stored values can change at other times than an answer to this page; refresh() then still
    // prefers a draft, so an edit under way is not pulled from under the user.
    connect(&m_settings, &ServerSettingsPort::statusPhotoSecondsChanged, this, &StatusSettingsPage::refresh);
    connect(&m_settings, &ServerSettingsPort::statusTtlHoursChanged, this, &StatusSettingsPage::refresh);
    refresh();
}

QLabel* StatusSettingsPage::photoValue() const
{
    return m_photoRow->valueLabel();
}

// Ends an edit from a release, the key timer or an outside caller. The draft is sent but not
// cleared: were it dropped here, any refresh before the answer would move the slider back to the
// old stored value.
void StatusSettingsPage::finishEdit()
{
    // A release may come while the key timer still runs; stopping it keeps the same edit from
    // being sent a second time.
    m_keys->stop();
    // Empty when the handle was pressed and released without a move, so nothing is saved.
    if (!m_draft)
        return;
    const int n = *m_draft;
    m_askedSeconds.push_back(n);
    m_settings.changeStatusPhotoSeconds(n);
}

// Rebuilds the whole list on each refresh, because an entry for an unlisted lifetime must vanish
// once the stored value changes. Choosing an item in the menu thus lasts only until the stored
// value is selected again.
void StatusSettingsPage::fillLifetimes()
{
    const qint64 current = m_settings.statusTtlHours();
    const QSignalBlocker quiet(m_lifetime);
    m_lifetime->clear();
    int selected = -1;
    for (const SettingsHub::StatusTtlOption& option : SettingsHub::statusTtlOptions()) {
        // The count before adding is the index the new item will get: with two items present, the
        // match becomes index 2.
        if (option.hours == current)
            selected = m_lifetime->count();
        m_lifetime->addItem(option.label, qint64(option.hours));
    }
    // A lifetime none of the choices names still has its entry.
    if (selected < 0) {
        selected = m_lifetime->count();
        m_lifetime->addItem(SettingsHub::statusTtlLabel(current), current);
    }
    m_lifetime->setCurrentIndex(selected);
}

void StatusSettingsPage::refresh()
{
    const auto range = SettingsHub::statusPhotoSecondsRange;
    // The draft wins over the stored value. The stored one is clamped before it is narrowed to
    // int, so a number beyond int's range still ends at a bound.
    const int shown = m_draft.value_or(int(std::clamp<qint64>(m_settings.statusPhotoSeconds(), range.lower, range.upper)));
    {
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(shown);
    }
    // Set by hand, because the blocked slider did not run the handler that normally updates this
    // label.
    m_photoRow->valueLabel()->setText(SettingsTexts::seconds(shown));
    fillLifetimes();
}

// MARK: RulesPage

RulesPage::RulesPage(LegalPort& legal, PaneNavigator* navigator, OpenURL open, QWidget* parent) : QWidget(parent)
{
    auto* page = new HubPage(620);
    // Fills m_points and m_symbols, which restyle() walks below; it must come before that call or
    // the points keep their default fonts.
    page->addBlock(rulesPoints(m_points, m_symbols, page->column()));
    auto* section = new HubSection(LegalTexts::rulesFullTexts, std::nullopt, page->column());
    m_links = new LegalLinksBlock(legal, std::move(open), section->card());
    section->addRow(m_links);
    page->addBlock(section);
    frame(this, navigator, LegalTexts::rulesTitle, page);
    restyle();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &RulesPage::restyle);
}

void RulesPage::restyle()
{
    for (QLabel* point : m_points) {
        point->setFont(ViewTheme::current().styleFont(KitTextStyle::body));
        setTextColor(point, ViewTheme::current().colors().text);
    }
    // Each symbol is set in the 16-point size font, so it grows with the text scale; its
    // column stays at least 24 wide.
    const double glyph = 16 * ViewTheme::current().textScale();
    // The box is rounded up so the glyph is not cut. At a text scale of 1.6 the glyph is 25.6 and
    // the box 26; at 1.25 it is 20 and the box stays 24.
    for (SymbolMark* symbol : m_symbols)
        symbol->setSize(std::max(24, int(std::ceil(glyph))), glyph);
}

// MARK: AboutPage

QString AboutPage::versionLine(const QString& version, const QString& build)
{
    return QStringLiteral("VAMO для Linux · ") + SettingsTexts::versionLabel(version, build);
}

AboutPage::AboutPage(AppUpdater& updater, LegalPort& legal, QString version, QString build, PaneNavigator* navigator,
                     OpenURL open, QWidget* parent)
    : QWidget(parent), m_updater(updater), m_legal(legal)
{
    QScrollArea* scroll = plainScrollArea(nullptr);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* canvas = new QWidget;
    auto* centre = new QHBoxLayout(canvas);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(canvas);
    column->setMaximumWidth(520);
    centre->addStretch(1);
    // The large stretch factor gives the column nearly all the width until its maximum, and the
    // sides share the rest. At 510 wide the column gets 500; at 1020 it stops at 520 and each side
    // takes 250.
    centre->addWidget(column, 100);
    centre->addStretch(1);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(12);
    stack->addSpacing(24);
    stack->addWidget(new BraskLogo(88, std::nullopt, std::nullopt, Qt::white, column), 0, Qt::AlignHCenter);
    m_name = new QLabel(SettingsTexts::appName, column);
    // An empty version or build shows as "?", so the line keeps its shape when one is unknown.
    m_version = new QLabel(versionLine(version.isEmpty() ? QStringLiteral("?") : version,
                                       build.isEmpty() ? QStringLiteral("?") : build),
                           column);
    m_check = new TextButton(QStringLiteral("Проверить обновления…"), TextButtonLook::secondary, column);
    // Installed from a package, the program is updated by the package manager.
    if (updater.managedBySystem())
        m_check->setToolTip(QStringLiteral("Обновления приходят через менеджер пакетов"));
    m_legalese = wrapped(SettingsTexts::aboutLegalese, column);
    m_text = wrapped(SettingsTexts::aboutText, column);
    for (QLabel* label : {m_name, m_version, m_legalese, m_text})
        label->setAlignment(Qt::AlignHCenter);
    stack->addWidget(m_name);
    stack->addWidget(m_version);
    stack->addWidget(m_check, 0, Qt::AlignHCenter);
    stack->addWidget(m_legalese);
    stack->addSpacing(6);
    stack->addWidget(m_text);
    auto* section = new HubSection(std::nullopt, std::nullopt, column);
    section->setMaximumWidth(380);
    m_links = new LegalLinksBlock(legal, std::move(open), section->card());
    section->addRow(m_links);
    stack->addSpacing(10);
    stack->addWidget(section, 0, Qt::AlignHCenter);
    m_developer = new QLabel(column);
    // The developer's name comes with the legal texts from the server.
    m_developer->setTextFormat(Qt::PlainText);
    m_developer->setAlignment(Qt::AlignHCenter);
    stack->addSpacing(4);
    stack->addWidget(m_developer);
    stack->addStretch(1);
    // Handed over with its layout filled; from here the scroll area owns the canvas and everything
    // on it.
    scroll->setWidget(canvas);
    frame(this, navigator, SettingsTexts::about, scroll);

    // Asked again at the click, since the button's enabled state is only as recent as the last
    // refresh().
    connect(m_check, &QPushButton::clicked, this, [this] {
        if (m_updater.canCheck())
            m_updater.checkForUpdates();
    });
    connect(&m_updater, &AppUpdater::canCheckChanged, this, &AboutPage::refresh);
    connect(&m_legal, &LegalPort::metaChanged, this, &AboutPage::refresh);
    // Needs all the labels, the developer's included, because restyle() uses them without a null
    // check.
    restyle();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &AboutPage::restyle);
    refresh();
}

// Serves both signals, the updater's and the legal port's, so each one sets the button and the
// developer's name alike; setting an unchanged value does no harm.
void AboutPage::refresh()
{
    m_check->setEnabled(m_updater.canCheck());
    m_developer->setText(LegalTexts::developer(m_legal.developerName()));
}

void AboutPage::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    QFont name = theme.sizeFont(28, QFont::ExtraBold);
    name.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    m_name->setFont(name);
    setTextColor(m_name, theme.colors().text);
    m_version->setFont(theme.styleFont(KitTextStyle::body));
    setTextColor(m_version, theme.colors().text);
    m_legalese->setFont(theme.styleFont(KitTextStyle::subheadline));
    // Derived from the theme's text colour, so the dimmed labels follow a change between light and
    // dark.
    setTextColor(m_legalese, withOpacity(theme.colors().text, 0.75));
    m_text->setFont(theme.styleFont(KitTextStyle::body));
    setTextColor(m_text, theme.colors().text);
    m_developer->setFont(theme.styleFont(KitTextStyle::subheadline));
    setTextColor(m_developer, withOpacity(theme.colors().text, 0.75));
}

void AboutPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The server's links once: a page shown with the metadata loaded asks nothing.
    if (m_legal.meta())
        return;
    // Sent on every show until the metadata is there, so a request that brought nothing is
    // repeated the next time the page opens. The result arrives through metaChanged and refresh().
    m_legal.requestMeta();
}

} // namespace qelt
