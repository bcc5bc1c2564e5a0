/*
 * Builds the dialog for adding or editing a person of the tree and keeps it in step with a shared
 * model. Controls write the user's input straight into the model's draft, and refresh() then reads
 * the draft back to set visibility, checks and the birth field. Signals from the model lead to the
 * same functions: refreshNames() for the text fields, refreshMatches() for the found accounts and
 * refresh() for the rest. Submitting and cancelling go out through two callbacks, and the opener
 * decides what happens to the sheet. The relation chips and match rows at the top draw themselves.
 */
#include "TreeForms/KinSheetView.h"

#include <QtCore/QPointer>

#include "Trees/KinScene.h"
#include "Trees/TreeText.h"
#include "TreeForms/BirthDateField.h"
#include "TreeForms/TreeChoiceChip.h"
#include "TreeForms/TreeSheetFooter.h"
#include "Trees/KinPersonSheetModel.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

namespace {

// Keeps the alpha byte, which QColor's constructor from a QRgb drops: 0x80FF0000 becomes red at
// alpha 128 and not solid red.
QColor argb(quint32 value)
{
    return QColor::fromRgb(qRed(value), qGreen(value), qBlue(value), qAlpha(value));
}

// Used both as divisor and remainder when chips are placed, and for the column stretches. Seven
// relations would fill rows of 3, 3 and 1.
constexpr int relationColumns = 3;

} // namespace

// MARK: - Relation chip

KinRelationChip::KinRelationChip(KinRelation relation, QWidget* parent) : QAbstractButton(parent), m_relation(relation)
{
    // Checkable only to mark the chosen relation: read as a button, the chosen one selected.
    static const bool readable = (setAccessibleMaker("qelt::KinRelationChip", makeButtonAccessible), true);
    // The static above registers the accessible maker once for the class, when the first chip is
    // built. Its value is never read, hence the macro.
    Q_UNUSED(readable);
    setText(label(relation));
    setAccessibleName(text());
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The colour follows the gender that goes with this chip's relation, not the gender set in the
// draft.
QColor KinRelationChip::tint() const { return argb(KinStyle::editorTint(gender(m_relation))); }

// Measures the text in bold and reserves the checkmark and its gap of 5 even when the chip is not
// chosen, so choosing it does not change its size. A text 80 wide with a mark of 18 asks for 80 +
// 24 + 18 + 5 = 127.
QSize KinRelationChip::sizeHint() const
{
    const QFontMetricsF metrics(ViewTheme::current().styleFont(KitTextStyle::body, QFont::Bold));
    return {int(std::ceil(metrics.horizontalAdvance(text()) + 24 + markSide() + 5)),
            std::max(kMinHeight, int(std::ceil(metrics.height())) + 10)};
}

double KinRelationChip::markSide()
{
    // The checkmark has no font of its own: body text's size, at the text scale.
    return KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * ViewTheme::current().textScale());
}

// Lets the grid squeeze a chip far below its preferred width; paintEvent() then shortens the text
// with an ellipsis.
QSize KinRelationChip::minimumSizeHint() const { return {60, sizeHint().height()}; }

void KinRelationChip::paintEvent(QPaintEvent*)
{
    const ViewTheme& theme = ViewTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    const QColor color = tint();
    const double line = selected ? 1.6 : 1.0;
    QPainterPath path;
    // Half the line's width is taken off each side, 0.8 for the chosen chip's 1.6, so that the
    // outline stays wholly inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2), 10, 10);
    painter.fillPath(path, withOpacity(color, selected ? 0.16 : 0.05));
    painter.setPen(QPen(withOpacity(color, selected ? 0.9 : 0.3), line));
    painter.drawPath(path);
    // Drawn over the tinted outline on the same path, so a focused chip shows the accent colour
    // while its fill still tells whether it is chosen.
    if (hasFocus()) {
        painter.setPen(QPen(theme.colors().primary, 2));
        painter.drawPath(path);
    }
    const QFont font = theme.styleFont(KitTextStyle::body, selected ? QFont::Bold : QFont::Medium);
    painter.setFont(font);
    painter.setPen(theme.colors().text);
    const QFontMetricsF metrics(font);
    const double mark = markSide();
    // Padding of 12 on each side, then the mark and its gap for a chosen chip. At a width of 120
    // with a mark of 18, the text has 96 when not chosen and 73 when chosen.
    const double room = width() - 24 - (selected ? mark + 5 : 0);
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, room);
    // The mark is placed right after the text as shown, not at the chip's edge, so it is the
    // shortened text that must be measured. The extra unit of width in the next line leaves slack
    // for text that just fits the room.
    const double textWidth = metrics.horizontalAdvance(shown);
    painter.drawText(QRectF(12, 0, room + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (selected)
        KitIcons::paint(painter, QStringLiteral("checkmark.circle.fill"),
                        QRectF(12 + textWidth + 5, (height() - mark) / 2, mark, mark), color);
}

// MARK: - Match row

KinMatchRow::KinMatchRow(KinUserMatch match, QWidget* parent) : QAbstractButton(parent), m_match(std::move(match))
{
    // As the relation chips: a button, the picked account selected.
    static const bool readable = (setAccessibleMaker("qelt::KinMatchRow", makeButtonAccessible), true);
    Q_UNUSED(readable);
    // A click flips the checked state by itself, whatever the model says. KinSheetView::refresh()
    // sets it again from the model.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Names and logins wrap, so the height depends on the width. Without this flag the layout
    // would not ask heightForWidth() and a wrapped line could be cut off.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(m_match.name() + QStringLiteral(", ") + m_match.loginText());
}

namespace {
// The icon's column of 26 and a gap of 12: the text starts at 38.
constexpr double matchTextX = 26 + 12;
// Shared by measuring and painting. With different flags the lines would break in other places
// than the row's height was computed for.
constexpr int matchTextFlags = Qt::AlignLeft | Qt::TextWordWrap;
} // namespace

// The space the name takes when wrapped at the given row width. At 200 the text has 200 - 38 - 4 =
// 158; the floor of 1 keeps the room positive in a very narrow row, and the height of 1e6 leaves
// the number of lines open.
QRectF KinMatchRow::nameRect(double width) const
{
    const QFontMetricsF names(ViewTheme::current().styleFont(KitTextStyle::body));
    const double room = std::max(1.0, width - matchTextX - 4);
    return names.boundingRect(QRectF(0, 0, room, 1e6), matchTextFlags, m_match.name());
}

// The same wrapping room as nameRect(), measured in the smaller font that the login is painted
// with.
QRectF KinMatchRow::loginRect(double width) const
{
    const QFontMetricsF logins(ViewTheme::current().styleFont(KitTextStyle::footnote));
    const double room = std::max(1.0, width - matchTextX - 4);
    return logins.boundingRect(QRectF(0, 0, room, 1e6), matchTextFlags, m_match.loginText());
}

// Both texts with the gap of 2 that paintEvent() leaves between them, and 8 in all above and
// below. A name 17 high and a login 13 high make 32 + 8 = 40, or kMinHeight if that is more.
int KinMatchRow::heightForWidth(int width) const
{
    const double lines = nameRect(width).height() + loginRect(width).height() + 2;
    return std::max(kMinHeight, int(std::ceil(lines)) + 8);
}

// The height is worked out for the row's present width, while the preferred width stays 200; 200
// also serves as the width while the row has none.
QSize KinMatchRow::sizeHint() const
{
    const int w = width() > 0 ? width() : 200;
    return {200, heightForWidth(w)};
}

void KinMatchRow::paintEvent(QPaintEvent*)
{
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A plain row: no fill under the pointer nor when held down; the keys' row is outlined in the accent.
    if (RowKeys::showsFocus(*this))
        RowKeys::paintFocus(painter, QRectF(rect()).adjusted(0, 1, 0, -1), 8);
    const bool picked = isChecked();
    // Set in points like the name beside it, so it follows the text scale in its 26-point column.
    const double side = KitIcons::boxFor(18 * theme.textScale());
    KitIcons::paint(painter, picked ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("person"),
                    QRectF((26 - side) / 2, (height() - side) / 2, side, side),
                    picked ? colors.primary : colors.textSecondary);
    // Must stay the same formula as in nameRect() and loginRect(), or the text would wrap
    // differently from the rectangles measured for it.
    const double room = std::max(1.0, width() - matchTextX - 4);
    const QRectF name = nameRect(width()), login = loginRect(width());
    // Centres name, gap and login as one block: in a row 44 high, texts of 17 and 13 take 32 and
    // start at 6.
    const double top = (height() - name.height() - login.height() - 2) / 2;
    painter.setFont(theme.styleFont(KitTextStyle::body));
    painter.setPen(colors.text);
    painter.drawText(QRectF(matchTextX, top, room, name.height()), matchTextFlags, m_match.name());
    painter.setFont(theme.styleFont(KitTextStyle::footnote));
    painter.setPen(colors.textSecondary);
    painter.drawText(QRectF(matchTextX, top + name.height() + 2, room, login.height()), matchTextFlags,
                     m_match.loginText());
}

// MARK: - Sheet

KinSheetView::KinSheetView(std::shared_ptr<KinPersonSheetModel> model, std::function<void()> onCancel,
                           std::function<void(KinPersonDraft)> onSubmit, QWidget* parent)
    : QDialog(parent), m_model(std::move(model)), m_onCancel(std::move(onCancel)), m_onSubmit(std::move(onSubmit))
{
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    // A reference into the model, used below for the texts that are set once. The handlers ask the
    // model for the draft again each time and do not capture it.
    const KinPersonDraft& draft = m_model->draft();
    setObjectName(QStringLiteral("kinSheet"));
    setWindowTitle(draft.title());
    // The window never grows with its content. Rows that do not fit are reached through the scroll
    // area, while the footer stays outside it and in view.
    setFixedSize(width, height);
    fillWithBackground(*this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QScrollArea* scroll = plainScrollArea(this);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* form = new QWidget(scroll);
    auto* rows = new QVBoxLayout(form);
    rows->setContentsMargins(24, 24, 24, 24);
    rows->setSpacing(12);

    m_title = kitLabel(draft.title(), theme.sizeFont(20, QFont::Bold), colors.text, form);
    followTextSize(m_title, 20, QFont::Bold);
    m_title->setContentsMargins(0, 0, 0, 4);
    rows->addWidget(m_title);

    // Who the new relative is: only when adding.
    m_relationRow = new QWidget(form);
    {
        auto* block = new QVBoxLayout(m_relationRow);
        block->setContentsMargins(0, 0, 0, 0);
        block->setSpacing(12);
        block->addWidget(caption(TreeText::relationLabel, m_relationRow));
        auto* grid = new QGridLayout;
        grid->setSpacing(8);
        // The chips are made once from the relations allowed at this moment; later changes of the
        // draft move the check between them but add or remove none.
        const auto relations = draft.allowedRelations();
        for (size_t i = 0; i < relations.size(); ++i) {
            auto* chip = new KinRelationChip(relations[i], m_relationRow);
            // The click has already toggled the chip, so refresh() is needed to set each chip from
            // draft.relation. Without it two chips could stay checked.
            connect(chip, &QAbstractButton::clicked, this, [this, relation = relations[i]] {
                m_model->draft().selectRelation(relation);
                refresh();
            });
            // Filled row by row: index 4 goes to row 1, column 1, counted from 0.
            grid->addWidget(chip, int(i) / relationColumns, int(i) % relationColumns);
            m_relationChips.push_back(chip);
        }
        // Equal stretch gives the columns equal shares of the room, even where a row is not full.
        for (int c = 0; c < relationColumns; ++c)
            grid->setColumnStretch(c, 1);
        block->addLayout(grid);
    }
    rows->addWidget(m_relationRow);

    m_genderRow = new QWidget(form);
    {
        auto* block = new QVBoxLayout(m_genderRow);
        block->setContentsMargins(0, 0, 0, 0);
        block->setSpacing(12);
        block->addWidget(caption(TreeText::genderLabel, m_genderRow));
        auto* chips = new QHBoxLayout;
        chips->setSpacing(8);
        // Both chips start unselected, and refresh() marks the one that matches the draft. Their
        // callbacks write the draft before refreshing, as refresh() shows what it finds there.
        m_male = new TreeChoiceChip(TreeText::male, false, false, [this] {
            m_model->draft().gender = KinGender::male;
            refresh();
        }, m_genderRow);
        m_female = new TreeChoiceChip(TreeText::female, false, false, [this] {
            m_model->draft().gender = KinGender::female;
            refresh();
        }, m_genderRow);
        chips->addWidget(m_male);
        chips->addWidget(m_female);
        chips->addStretch(1);
        block->addLayout(chips);
    }
    rows->addWidget(m_genderRow);

    // Receives the framed field around each edit and is reused for the next one. The maiden name's
    // field is kept in a member instead, because refresh() shows and hides it.
    FormField* field = nullptr;
    // The flag before the parent tells whether typing also informs the model's search: last and
    // first name do, the other three do not.
    m_lastName = nameEdit(field, TreeText::lastName, &KinPersonDraft::lastName, true, form);
    rows->addWidget(field);
    m_maidenName = nameEdit(m_maidenField, TreeText::maidenNameOptional, &KinPersonDraft::maidenName, false, form);
    rows->addWidget(m_maidenField);
    m_firstName = nameEdit(field, TreeText::firstName, &KinPersonDraft::firstName, true, form);
    rows->addWidget(field);
    m_middleName = nameEdit(field, TreeText::middleNameOptional, &KinPersonDraft::middleName, false, form);
    rows->addWidget(field);
    m_secondName = nameEdit(field, TreeText::secondNameOptional, &KinPersonDraft::secondName, false, form);
    rows->addWidget(field);

    m_birth = makeBirthField(form);
    rows->addWidget(m_birth);

    // The year on the card, for a person tied to an account.
    m_showInTreeRow = new QWidget(form);
    {
        auto* row = new QHBoxLayout(m_showInTreeRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(kitLabel(TreeText::showInTree, KitTextStyle::body, std::nullopt, colors.text, m_showInTreeRow));
        texts->addWidget(kitLabel(TreeText::showInTreeSubtitle, KitTextStyle::footnote, std::nullopt,
                                  colors.textSecondary, m_showInTreeRow));
        row->addLayout(texts, 1);
        m_showInTree = new HubSwitch(m_showInTreeRow);
        m_showInTree->setAccessibleName(TreeText::showInTree);
        m_showInTree->setAccessibleDescription(TreeText::showInTreeSubtitle);
        row->addWidget(m_showInTree, 0, Qt::AlignVCenter);
        // Also runs when refresh() flips the switch from code; it then stores the value the draft
        // already has.
        connect(m_showInTree, &QAbstractButton::toggled, this, [this](bool on) {
            m_model->draft().showBirthYearInTree = on;
        });
    }
    rows->addWidget(m_showInTreeRow);

    auto* visibility = new QWidget(form);
    {
        auto* block = new QVBoxLayout(visibility);
        block->setContentsMargins(0, 0, 0, 0);
        block->setSpacing(5);
        block->addWidget(caption(TreeText::visibilityLabelText, visibility));
        m_visibility = new QComboBox(visibility);
        // Named by its hidden title, the choice its value.
        setAccessibleElement(m_visibility, makeNamedComboAccessible);
        m_visibility->setAccessibleName(TreeText::visibilityLabelText);
        m_visibility->setMaximumWidth(maxVisibilityWidth);
        // The choice without a value is stored as an invalid QVariant. That is how the handler
        // below and refresh() tell it from a number, 0 included.
        for (const auto& choice : KinPersonDraft::visibilityChoices())
            m_visibility->addItem(TreeText::visibilityLabel(choice), choice ? QVariant(*choice) : QVariant());
        block->addWidget(m_visibility, 0, Qt::AlignLeft);
        // QComboBox emits activated just for the user's own choice, so setCurrentIndex() in
        // refresh() does not write to the draft.
        connect(m_visibility, &QComboBox::activated, this, [this](int index) {
            const QVariant data = m_visibility->itemData(index);
            m_model->draft().visibilityKolen = data.isValid() ? std::optional<qint64>(data.toLongLong()) : std::nullopt;
        });
    }
    rows->addWidget(visibility);

    // The bar sits 4 points clear of the rows around it.
    m_progressRow = new QWidget(form);
    auto* progressLine = new QVBoxLayout(m_progressRow);
    progressLine->setContentsMargins(0, 4, 0, 4);
    m_progress = new QProgressBar(m_progressRow);
    // An empty range makes the bar a busy indicator with no percentage, as the length of a search
    // is not known here.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    m_progress->setAccessibleName(TreeText::foundInApp);
    progressLine->addWidget(m_progress);
    rows->addWidget(m_progressRow);

    m_matchesBlock = new QWidget(form);
    {
        auto* block = new QVBoxLayout(m_matchesBlock);
        block->setContentsMargins(0, 0, 0, 0);
        block->setSpacing(12);
        block->addWidget(caption(TreeText::foundInApp, m_matchesBlock));
        // Stays empty until refreshMatches() adds the rows, and is kept in a member for that.
        m_matchesColumn = new QVBoxLayout;
        m_matchesColumn->setSpacing(0);
        block->addLayout(m_matchesColumn);
    }
    rows->addWidget(m_matchesBlock);
    // Takes up the spare height, so that the visible rows stay together at the top when others are
    // hidden.
    rows->addStretch(1);

    scroll->setWidget(form);
    column->addWidget(scroll, 1);
    // Cancel just tells the opener: the sheet does not close itself here.
    m_footer = new TreeSheetFooter(draft.submitTitle(), false, [this] {
        if (m_onCancel)
            m_onCancel();
    }, [this] { submit(); }, this);
    column->addWidget(m_footer);

    // The draft can change other than by typing, and then the text fields have to be reloaded as
    // well. The typing handler leaves refreshNames() out, since its edit already shows the text.
    connect(m_model.get(), &KinPersonSheetModel::draftChanged, this, [this] {
        refreshNames();
        refresh();
    });
    connect(m_model.get(), &KinPersonSheetModel::matchesChanged, this, &KinSheetView::refreshMatches);
    connect(m_model.get(), &KinPersonSheetModel::isSearchingChanged, this, &KinSheetView::refresh);
    // The controls were built without values and take them from the draft here. This has to stay
    // at the end: refresh() uses the rows, chips and fields without null checks.
    refreshNames();
    refreshMatches();
    refresh();
}

KinSheetView::~KinSheetView() = default;

QLabel* KinSheetView::caption(const QString& text, QWidget* parent) const
{
    return kitLabel(text, KitTextStyle::subheadline, std::nullopt, ViewTheme::current().colors().textSecondary, parent);
}

// One function serves the five name fields: the pointer to member says which string of the draft
// an edit writes to. The edit is returned, and the frame that holds it with its title comes back
// through the reference.
QLineEdit* KinSheetView::nameEdit(FormField*& field, const QString& title, QString KinPersonDraft::*member,
                                  bool searches, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setAccessibleName(title);
    const QString symbol = member == &KinPersonDraft::lastName || member == &KinPersonDraft::maidenName
        ? QStringLiteral("person.text.rectangle")
        : QStringLiteral("person");
    field = new FormField(title, symbol, edit, parent);
    // Only what the user types: a picked account fills the fields without a new search.
    connect(edit, &QLineEdit::textEdited, this, [this, member, searches](const QString& text) {
        // The draft must hold the new text before the model is told that the names changed and
        // before refresh() reads it.
        m_model->draft().*member = text;
        if (searches)
            m_model->namesChanged();
        if (member == &KinPersonDraft::lastName || member == &KinPersonDraft::firstName)
            refresh();
    });
    return edit;
}

// These first inputs, an empty value with today and 1990 as preselection, last until the
// constructor's closing refresh() replaces them with the draft's own.
BirthDateField* KinSheetView::makeBirthField(QWidget* parent)
{
    auto* field = new BirthDateField(BirthDateField::Inputs{TreeText::birthDate, QString(), true,
                                                            KinPersonDraft::birthFirstYear, BirthDateField::today(), 1990},
                                     [this](CalendarMonth::Day day) { pickBirthDate(day); },
                                     [this](qint64 year) { pickBirthYear(year); }, parent);
    return field;
}

// The field does not show a choice by itself. The new text and preselection reach it through
// refresh(), which hands it fresh inputs.
void KinSheetView::pickBirthDate(const CalendarMonth::Day& day)
{
    m_model->draft().setBirthDate(day);
    refresh();
}

// The counterpart for a year without a day: the draft records it through its own setter, and the
// field is updated in the same way.
void KinSheetView::pickBirthYear(qint64 year)
{
    m_model->draft().setBirthYear(year);
    refresh();
}

// Texts that already match are left alone, because setText() moves the cursor to the end and drops
// the undo history. It does not emit textEdited, so loading a name here writes nothing back and
// starts no search.
void KinSheetView::refreshNames()
{
    const KinPersonDraft& draft = m_model->draft();
    for (const auto& [edit, text] : {std::pair{m_lastName, &draft.lastName}, std::pair{m_maidenName, &draft.maidenName},
                                     std::pair{m_firstName, &draft.firstName}, std::pair{m_middleName, &draft.middleName},
                                     std::pair{m_secondName, &draft.secondName}})
        if (edit->text() != *text)
            edit->setText(*text);
}

// Brings the controls, apart from the name edits, in line with the draft and the search state. It
// can be called repeatedly: with an unchanged draft it sets the same values again. Handlers that
// write to the draft directly have to call it themselves if another control depends on what they
// changed.
void KinSheetView::refresh()
{
    const KinPersonDraft& draft = m_model->draft();
    m_relationRow->setVisible(!draft.isEdit());
    // Overrides whatever a click did to the chips' own checked state.
    for (KinRelationChip* chip : m_relationChips)
        chip->setChecked(chip->relation() == draft.relation);
    m_genderRow->setVisible(draft.showsGenderChoice());
    m_male->setSelected(draft.gender == KinGender::male);
    m_female->setSelected(draft.gender == KinGender::female);
    m_maidenField->setVisible(draft.showsMaidenName());

    // Read once, so the preselected day and the preselected year are worked out from the same date
    // even around midnight.
    const CalendarMonth::Day today = BirthDateField::today();
    m_birth->setInputs(BirthDateField::Inputs{TreeText::birthDate, draft.birthLabel(), !draft.birth.has_value(),
                                              KinPersonDraft::birthFirstYear, draft.initialBirthDay(today),
                                              draft.initialBirthYear(today.year)});

    m_showInTreeRow->setVisible(draft.isAccount());
    if (m_showInTree->isChecked() != draft.showBirthYearInTree)
        m_showInTree->setChecked(draft.showBirthYearInTree);
    // An unset value becomes an invalid QVariant, equal to the data of the choice added without
    // one. If no item matches, the box keeps its current choice.
    const QVariant wanted = draft.visibilityKolen ? QVariant(*draft.visibilityKolen) : QVariant();
    for (int i = 0; i < m_visibility->count(); ++i)
        if (m_visibility->itemData(i) == wanted && m_visibility->currentIndex() != i)
            m_visibility->setCurrentIndex(i);
    m_progressRow->setVisible(m_model->isSearching());
    // Resets each row after its own toggle, so the check shows the account the model holds as
    // picked.
    for (KinMatchRow* row : m_matchRows)
        row->setChecked(m_model->isPicked(row->match()));
}

void KinSheetView::refreshMatches()
{
    // This may run while the click handler of one of these rows is still at work, so they are not
    // deleted on the spot. They are hidden at once because deleteLater() waits for the event loop,
    // and until then the old rows would stand beside the new ones.
    for (KinMatchRow* row : m_matchRows) {
        row->hide();
        row->deleteLater();
    }
    // The old pointers must be gone before refresh() walks the list again.
    m_matchRows.clear();
    for (const KinUserMatch& match : m_model->visibleMatches()) {
        auto* row = new KinMatchRow(match, m_matchesBlock);
        // Captures the id and not the match, and looks it up when clicked. If the model no longer
        // has that account, the click does nothing.
        connect(row, &QAbstractButton::clicked, this, [this, id = match.id] {
            for (const KinUserMatch& m : m_model->matches())
                if (m.id == id) {
                    // A copy: picking replaces the list the match lives in only later.
                    const KinUserMatch picked = m;
                    m_model->pick(picked);
                    // Leaves the loop straight after the pick, so the model's list is not walked
                    // any further once picking may have changed it.
                    return;
                }
        });
        m_matchesColumn->addWidget(row);
        m_matchRows.push_back(row);
    }
    // Hides the caption too when nothing was found.
    m_matchesBlock->setVisible(!m_matchRows.empty());
    // The new rows start unchecked; this marks the picked one.
    refresh();
}

// Does nothing while the draft is not ready or no callback was given. The callback takes its draft
// by value, so the opener gets its own copy and later edits in the sheet do not reach it. The
// sheet stays open for the opener to close.
void KinSheetView::submit()
{
    const KinPersonDraft& draft = m_model->draft();
    if (!draft.canSubmit() || !m_onSubmit)
        return;
    m_onSubmit(draft);
}

// QDialog calls this for Escape. The base version would hide the dialog; here the opener is told
// instead and the dialog remains until it acts.
void KinSheetView::reject()
{
    if (m_onCancel)
        m_onCancel();
}

void KinSheetView::closeEvent(QCloseEvent* event)
{
    // The window's close control cancels, the opener's own close goes through, and the
    // window goes whatever the opener does with that: a refused close kept the program
    // from quitting.
    QPointer<KinSheetView> self(this);
    // A spontaneous event comes from the window system, as when the user closes the window; a
    // close() call in the program is not spontaneous. QDialog's handler goes through reject() for
    // a visible dialog and ignores the event if the dialog is still visible afterwards, which is
    // the case when the opener leaves it open.
    if (!event->spontaneous())
        QDialog::closeEvent(event);
    else if (m_onCancel)
        m_onCancel();
    // Accepting comes last so that it overrides such a refusal. The callback may have deleted the
    // sheet, and the guard then leaves the event as it is.
    if (self)
        event->accept();
}

} // namespace qelt
