/*
 * Builds a settings page of three blocks: the weak-network switch, one row per return style, and a
 * link that pushes the call records page. Controls write straight to the settings store, and
 * refresh() then reads the store back into the rows, so what is shown comes from the store and not
 * from the click. The store's change signals lead to the same refresh(). The style rows paint
 * themselves, and their exclusive choice exists only through refresh(), as no button group joins
 * them.
 */
#include "CallsLog/CallsSettingsPage.h"

#include "Account/LocalSettingsPort.h"
#include "Account/SettingsTexts.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneScaffold.h"
#include "PaneNavigation/PendingScreen.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qelt {

ReturnStyleRow::ReturnStyleRow(CallReturnStyle style, QWidget* parent) : QAbstractButton(parent), m_style(style)
{
    // Checkable only to carry the mark: read as a button, the chosen one selected.
    static const bool readable = [] {
        // The static's initialiser runs once, when the first row is made, however many rows
        // follow. The maker is registered under the class name as a string, so renaming the class
        // or its namespace means changing the string too.
        setAccessibleMaker("qelt::ReturnStyleRow", makeButtonAccessible);
        return true;
    }();
    Q_UNUSED(readable);
    setText(title(style));
    // A checkable button flips its own mark on a click, before clicked is emitted; the page sets
    // it right afterwards in refresh().
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QColor ReturnStyleRow::markColor(bool dark)
{
    // The system's teal, not the hub's icon teal.
    return systemColor(SystemColor::teal, dark);
}

double ReturnStyleRow::markSide()
{
    // The mark has no size of its own: body text's plain size, whatever the text scale.
    return KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body));
}

QSize ReturnStyleRow::sizeHint() const
{
    // Measured with the same font paintEvent draws with; the two must change together or the title
    // no longer fits.
    const QFontMetrics metrics(ViewTheme::current().styleFont(KitTextStyle::body));
    const int mark = int(std::ceil(markSide()));
    // Width is the text, 12 of padding on both sides, a gap of 12 and the mark. A text 100 wide
    // and 17 high with a mark of 13 gives 100 + 24 + 12 + 13 = 149 by 17 + 24 = 41. The mark's
    // room is kept in unchecked rows too, so choosing a style never changes a row's size.
    return {metrics.horizontalAdvance(text()) + 24 + 12 + mark, std::max(metrics.height(), mark) + 24};
}

void ReturnStyleRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ViewTheme& theme = ViewTheme::current();
    // A plain button: held down it looks as at rest.
    painter.setFont(theme.styleFont(KitTextStyle::body));
    painter.setPen(theme.colors().text);
    // The same padding of 12 that sizeHint adds on each side.
    const QRectF inside = QRectF(rect()).adjusted(12, 12, -12, -12);
    painter.drawText(inside, Qt::AlignLeft | Qt::AlignVCenter, text());
    if (isChecked()) {
        const double box = markSide();
        KitIcons::paint(painter, QStringLiteral("checkmark"),
                        QRectF(inside.right() - box, inside.center().y() - box / 2, box, box),
                        markColor(theme.colors().palette.isDark()));
    }
}

CallsSettingsPage::CallsSettingsPage(LocalSettingsPort& settings, PaneNavigator* navigator, PageMaker diagnostics,
                                     QWidget* parent)
    : QWidget(parent), m_settings(settings)
{
    auto* page = new HubPage(620);
    // The row callbacks hold this pointer and not the page; it stays good because the store
    // outlives the page.
    LocalSettingsPort* store = &m_settings;

    auto* weak = new HubSection(std::nullopt, SettingsTexts::weakNetHint, page);
    m_weakNet = new HubToggleRow(SettingsTexts::weakNet, std::nullopt,
                                 QStringLiteral("antenna.radiowaves.left.and.right"), HubTint::green(),
                                 {[store] { return store->weakNetMode(); }, [store](bool on) { store->setWeakNetMode(on); }},
                                 weak);
    weak->addRow(m_weakNet);
    page->addBlock(weak);

    auto* collapsed = new HubSection(collapsedHeader, std::nullopt, page);
    // One row for each value of the enum, in the order allCases gives, so a new style gets its row
    // here without further code.
    for (const CallReturnStyle style : allCases<CallReturnStyle>) {
        auto* row = new ReturnStyleRow(style, collapsed);
        // Chosen again when already chosen: the store keeps it, and the mark stays.
        connect(row, &QAbstractButton::clicked, this, [this, store, style] {
            store->setCallReturnStyle(style);
            // Called directly, without relying on a change signal: the click on an already chosen
            // row has just unchecked it while the store's value is the same as before, and this
            // puts the mark back.
            refresh();
        });
        collapsed->addRow(row);
        m_styles.push_back(row);
    }
    page->addBlock(collapsed);

    auto* records = new HubSection(std::nullopt, SettingsTexts::callDiagnosticsFooter, page);
    HubRowContent link;
    link.title = SettingsTexts::callDiagnostics;
    link.systemImage = QStringLiteral("doc.text");
    link.color = HubTint::gray();
    link.chevron = true;
    m_diagnostics = new HubLinkRow(link,
                                   [navigator, diagnostics = std::move(diagnostics)] {
                                       // Without a navigator there is nowhere to push the page, so
                                       // the click ends here.
                                       if (!navigator)
                                           return;
                                       navigator->push(
                                           [diagnostics](PaneNavigator& nav) -> QWidget* {
                                               // Without the records page wired in, its placeholder.
                                               if (!diagnostics)
                                                   return new PendingScreen(SettingsTexts::callDiagnostics, nullptr,
                                                                            &nav);
                                               return diagnostics(nullptr);
                                           },
                                           SettingsTexts::callDiagnostics);
                                   },
                                   records);
    records->addRow(m_diagnostics);
    page->addBlock(records);

    auto* frame = new PaneScaffold(navigator, SettingsTexts::calls, std::nullopt, nullptr, page, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    // Both signals bring in changes made elsewhere, such as in another settings window; with the
    // page as receiver the connections end with it.
    connect(&settings, &LocalSettingsPort::weakNetModeChanged, this, &CallsSettingsPage::refresh);
    connect(&settings, &LocalSettingsPort::callReturnStyleChanged, this, &CallsSettingsPage::refresh);
    // The signals tell only of later changes, so the first state is read here, once all rows
    // exist.
    refresh();
}

// Makes the rows match the store and writes nothing. setChecked does not emit clicked, so this
// cannot lead back into the click handler and loop.
void CallsSettingsPage::refresh()
{
    m_weakNet->refresh();
    for (ReturnStyleRow* row : m_styles)
        row->setChecked(row->style() == m_settings.callReturnStyle());
}

} // namespace qelt
