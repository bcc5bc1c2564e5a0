/*
 * Builds the notice shown for a blocked account and the form that deletes an account, plus the one
 * gate through which their support links open. Both pages are laid out once in their constructors,
 * and a restyle() run there and again at a theme change sets fonts, sizes and text colours. The
 * deletion form keeps its progress in m_deleting, m_failure and m_unsupported: submit() and the
 * answer it receives change them, and refresh() then works out from them and the typed word what
 * is enabled, shown and dimmed.
 */
#include "SettingsViews/LegalViews.h"

#include "Account/LegalTexts.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

namespace {

// Plain text keeps markup in a string from being interpreted. That matters for the deletion's
// failure text, which reaches such a label from outside the view.
QLabel* wrapped(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The Maximum policy keeps the link from growing past its own hint, so the empty space beside it
// in the column does not take clicks.
QPushButton* link(const QString& text, QWidget* parent)
{
    auto* button = new TextButton(text, TextButtonLook::link, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return button;
}

} // namespace

// Does nothing when openable() yields no URL or when `open` is empty; calling an empty
// std::function would throw.
void openLegalLink(const QString& address, const std::function<void(const QUrl&)>& open)
{
    if (const std::optional<QUrl> url = LegalLinks::openable(address); url && open)
        open(*url);
}

// MARK: AccountBlockedView

AccountBlockedView::AccountBlockedView(std::function<LegalLinks()> links, std::function<void()> dismiss,
                                       std::function<void(const QUrl&)> open, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("blockedPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(16);
    column->addStretch(1);
    m_symbol = new SymbolMark(QStringLiteral("nosign"), ViewTheme::current().colors().danger, 60, KitIcons::boxFor(52), this);
    m_symbol->setWeight(KitIcons::Weight::medium);
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    m_title = wrapped(LegalTexts::bannedTitle, this);
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    m_text = wrapped(LegalTexts::bannedText, this);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setMaximumWidth(420);
    // As wide as the page lets it, up to 420, centred: held to a wrapped label's own
    // narrow hint under an alignment, its lines were cut off below.
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The factor of 1000 gives the text nearly the whole row until it reaches its maximum, and the
    // two stretches share the rest. With 520 points inside the margins the text takes 420 and
    // about 50 stay free on each side.
    auto* textRow = new QHBoxLayout;
    textRow->addStretch(1);
    textRow->addWidget(m_text, 1000);
    textRow->addStretch(1);
    column->addLayout(textRow);
    m_support = link(LegalTexts::support, this);
    column->addWidget(m_support, 0, Qt::AlignHCenter);
    m_understood = new PrimaryButton(LegalTexts::understood, false, std::move(dismiss), this);
    m_understood->setFixedWidth(220);
    column->addSpacing(8);
    column->addWidget(m_understood, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // The support address of the moment: the built-in one until the metadata came.
    connect(m_support, &QPushButton::clicked, this,
            [links = std::move(links), open = std::move(open)] { openLegalLink(links().support, open); });
    restyle();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &AccountBlockedView::restyle);
}

// At a text scale of 1.25 the mark's side becomes 75 and its symbol gets the box for size 65.
// Rounding up keeps the side from falling short of the scaled size.
void AccountBlockedView::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    // The mark is set in the 52-point size font, so it grows with the text as the lines do.
    m_symbol->setSize(int(std::ceil(60 * theme.textScale())), KitIcons::boxFor(52 * theme.textScale()));
    m_title->setFont(theme.styleFont(KitTextStyle::title2, QFont::Bold));
    setTextColor(m_title, theme.colors().text);
    m_text->setFont(theme.styleFont(KitTextStyle::body));
    setTextColor(m_text, theme.colors().text);
}

// MARK: DeleteAccountView

DeleteAccountView::DeleteAccountView(Links links, QWidget* parent) : QWidget(parent), m_links(std::move(links))
{
    setObjectName(QStringLiteral("deleteAccountView"));
    // 520 points for the content plus the 24-point margin on both sides.
    setMaximumWidth(520 + 48);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    m_trash = new SymbolMark(QStringLiteral("trash"), ViewTheme::current().colors().danger, 28, KitIcons::boxFor(24), this);
    m_trash->setWeight(KitIcons::Weight::semibold);
    // The headline beside it says it all: a reader skips the picture.
    setAccessibleHidden(m_trash);
    header->addWidget(m_trash);
    QLabel* headline = wrapped(LegalTexts::deleteHeadline, this);
    header->addWidget(headline, 1);
    column->addLayout(header);

    QLabel* what = wrapped(LegalTexts::deleteWhat, this);
    column->addSpacing(16);
    column->addWidget(what);
    column->addSpacing(8);
    std::vector<QLabel*> points;
    for (const QString& line : LegalTexts::deletePoints) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        // The bullet is a label of its own, aligned to the top, so it stays beside the first line
        // when the point wraps and the wrapped lines keep their indent.
        QLabel* bullet = wrapped(QStringLiteral("•"), this);
        QLabel* text = wrapped(line, this);
        row->addWidget(bullet, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        column->addLayout(row);
        column->addSpacing(6);
        points.push_back(bullet);
        points.push_back(text);
    }
    QLabel* irreversible = wrapped(LegalTexts::deleteIrreversible, this);
    column->addSpacing(6);
    column->addWidget(irreversible);

    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(DeleteAccountRules::confirmWord);
    auto* field = new FormField(LegalTexts::deleteField, QStringLiteral("keyboard"), m_field, this);
    column->addSpacing(16);
    column->addWidget(field);

    m_error = wrapped(QString(), this);
    m_notSupported = wrapped(LegalTexts::deleteNotSupported, this);
    // Their 8 points above go with them: with neither shown the button stands 18 below the field.
    for (QLabel* line : {m_error, m_notSupported})
        line->setContentsMargins(0, 8, 0, 0);
    m_support = link(LegalTexts::openSupport, this);
    column->addWidget(m_error);
    column->addWidget(m_notSupported);
    column->addWidget(m_support);

    m_delete = new PrimaryButton(LegalTexts::deleteButton, true, [this] { submit(); }, this);
    // The button owns the effect. It has to be installed before the first refresh(), which casts
    // graphicsEffect() to this type without a check.
    m_delete->setGraphicsEffect(new QGraphicsOpacityEffect(m_delete));
    column->addSpacing(18);
    column->addWidget(m_delete);
    column->addStretch(1);

    // The order counts: restyle() finds the headline, the intro and the warning by their distance
    // from the end, so a label added after them would take over their fonts.
    m_labels = points;
    m_labels.insert(m_labels.end(), {headline, what, irreversible});
    // Only the button deletes: Enter in the field does nothing.
    connect(m_field, &QLineEdit::textChanged, this, &DeleteAccountView::refresh);
    connect(m_support, &QPushButton::clicked, this, [this] { openLegalLink(m_links.links().support, m_links.open); });
    restyle();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &DeleteAccountView::restyle);
    refresh();
}

// A running deletion keeps the button at full strength although refresh() disables it then, so the
// loading state is not dimmed.
double DeleteAccountView::buttonOpacity() const
{
    return DeleteAccountRules::canSubmit(m_field->text()) || m_deleting ? 1.0 : 0.45;
}

// The conditions are tested here again because submit() is public and can be called without the
// button, whose enabled state is only a display of the same rule. A call during a running deletion
// is dropped, so one deletion at most is under way.
void DeleteAccountView::submit()
{
    if (!DeleteAccountRules::canSubmit(m_field->text()) || m_deleting)
        return;
    // The state is set before the request goes out, so even an answer given at once would find it
    // and clear it. Dropping the last failure takes its message off the page during the new
    // attempt.
    m_deleting = true;
    m_failure.reset();
    m_unsupported = false;
    refresh();
    // Passing `this` as the context ties the answer to the view's life; the lambda touches members
    // and must not run after the view is gone.
    m_links.deleteAccount(this, [this](const AuthSession::DeleteAccountOutcome& outcome) {
        // Deleted: the signed-in content goes, and this view with it; until then it stays busy.
        if (outcome.as<AuthSession::DeleteAccountOutcome::Deleted>())
            return;
        // Any outcome but Deleted unlocks the form for another try, with the typed word still in
        // the field. An outcome of neither kind below leaves no message.
        m_deleting = false;
        if (outcome.as<AuthSession::DeleteAccountOutcome::NotSupported>())
            m_unsupported = true;
        else if (const auto* failed = outcome.as<AuthSession::DeleteAccountOutcome::Failed>())
            m_failure = failed->text;
        refresh();
    });
}

// Sets each dependent property from the current state instead of from what changed, so it can be
// called at any time and as often as needed.
void DeleteAccountView::refresh()
{
    const bool matches = DeleteAccountRules::canSubmit(m_field->text());
    m_field->setEnabled(!m_deleting);
    m_delete->setLoading(m_deleting);
    m_delete->setEnabled(matches && !m_deleting);
    // The cast relies on the effect the constructor installed; replacing it with another kind of
    // effect would break this line.
    static_cast<QGraphicsOpacityEffect*>(m_delete->graphicsEffect())->setOpacity(buttonOpacity());
    m_error->setText(m_failure ? LegalTexts::deleteFailed(*m_failure) : QString());
    m_error->setVisible(m_failure.has_value());
    m_notSupported->setVisible(m_unsupported);
    m_support->setVisible(m_unsupported);
}

void DeleteAccountView::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    // The mark is set in the 24-point size font, in the danger colour of the theme in force.
    m_trash->setSize(int(std::ceil(28 * theme.textScale())), KitIcons::boxFor(24 * theme.textScale()));
    m_trash->setColor(theme.colors().danger);
    // The loop gives body style to all the labels first; the lines after it override the last
    // three, so the order cannot be swapped.
    for (QLabel* label : m_labels) {
        label->setFont(theme.styleFont(KitTextStyle::body));
        setTextColor(label, theme.colors().text);
    }
    // headline, what, irreversible: the last three.
    const std::size_t n = m_labels.size();
    m_labels[n - 3]->setFont(theme.styleFont(KitTextStyle::title3, QFont::Bold));
    m_labels[n - 2]->setFont(theme.styleFont(KitTextStyle::headline));
    m_labels[n - 1]->setFont(theme.styleFont(KitTextStyle::subheadline));
    setTextColor(m_labels[n - 1], theme.colors().textSecondary);
    for (QLabel* line : {m_error, m_notSupported}) {
        line->setFont(theme.styleFont(KitTextStyle::subheadline));
        setTextColor(line, theme.colors().danger);
    }
}

} // namespace qelt
