/*
 * Builds the form for one person of a formal tree and keeps a single draft behind it. Typing and
 * choices write into the draft, and refresh() then carries the draft's state and the two flags for
 * errors and saving back to the widgets. Submitting shows errors first, then listens on the store
 * for an answer carrying this sheet's id before it hands the draft over. Success goes to the
 * opener's callback, while failure unlocks the form and shows a toast. The sheet doesn't hide
 * itself on success or cancel, because both are only reported to the opener.
 */
#include "TreeForms/PersonSheetView.h"

#include <QtCore/QPointer>

#include "Account/User.h"
#include "TreeForms/BirthDateField.h"
#include "TreeCanvas/KinAvatar.h"
#include "TreeForms/QMultilineField.h"
#include "TreeForms/TreeChoiceChip.h"
#include "TreeForms/TreeSheetFooter.h"
#include "Trees/TreeText.h"
#include "TreeCanvas/TreePorts.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

// The card of the person being edited: the card colour, outlined in the divider.
class PersonCardFrame final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const KitColors& colors = ViewTheme::current().colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // A 1-wide pen is centred on the path, so half a pixel of inset puts the outline exactly
        // on the outermost pixel row. At the full rect, half the line would fall outside the
        // widget and be clipped.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(path, colors.card);
        painter.setPen(QPen(colors.divider, 1));
        painter.drawPath(path);
    }
};

// The seal before "Связан с аккаунтом в приложении".
class SealMark final : public QWidget {
public:
    explicit SealMark(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("sealMark"));
        fit();
        // The mark is the connection's context object, so the link to the long-lived theme ends
        // when the mark is destroyed.
        connect(&ViewTheme::current(), &ViewTheme::changed, this, &SealMark::fit);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        KitIcons::paint(painter, QStringLiteral("checkmark.seal.fill"), QRectF(rect()), ViewTheme::current().colors().text);
    }

private:
    // Set with the footnote beside it, so it follows the text scale as the footnote does.
    void fit()
    {
        // Rounded up so that a fractional box isn't squeezed: a box of 15.2 gives a side of 16.
        const int side = int(std::ceil(KitIcons::boxFor(13 * ViewTheme::current().textScale())));
        setFixedSize(side, side);
        // A theme change may alter only colours; the fixed size then stays the same and would
        // cause no repaint by itself.
        update();
    }
};

} // namespace

// The draft is built from m_person, not from the parameter, which has already been moved from.
// This relies on m_person being declared before m_draft in the class. An empty person means that a
// new one is being proposed.
PersonSheetView::PersonSheetView(FormalTreePort& store, std::optional<TreePerson> person, QUuid id, Done onDone,
                                 Cancel onCancel, QWidget* parent)
    : QDialog(parent), m_store(&store), m_person(std::move(person)), m_id(id), m_onDone(std::move(onDone)),
      m_onCancel(std::move(onCancel)), m_draft(TreePersonDraft::editing(m_person))
{
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    setObjectName(QStringLiteral("personSheet"));
    setWindowTitle(m_draft.title());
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

    // For a new person no card is made and m_card stays null, so callers of personCard() have to
    // allow for that.
    if (m_person) {
        m_card = makeCard(*m_person, form);
        rows->addWidget(m_card);
        rows->addSpacing(4);
    }
    m_title = kitLabel(m_draft.title(), theme.sizeFont(20, QFont::Bold), colors.text, form);
    followTextSize(m_title, 20, QFont::Bold);
    rows->addWidget(m_title);
    auto* subtitle = kitLabel(TreeText::formalSubtitle, KitTextStyle::footnote, std::nullopt, colors.textSecondary, form);
    subtitle->setWordWrap(true);
    subtitle->setContentsMargins(0, 0, 0, 4);
    rows->addWidget(subtitle);

    // textField() fills in the field pointer through its reference argument, so it has to run
    // before the field is added to the layout.
    m_lastName = textField(m_lastNameField, TreeText::lastName, QString(), &TreePersonDraft::lastName, form);
    rows->addWidget(m_lastNameField);
    m_maidenName = textField(m_maidenField, TreeText::maidenNameOptional, TreeText::maidenHint,
                             &TreePersonDraft::maidenName, form);
    rows->addWidget(m_maidenField);
    m_firstName = textField(m_firstNameField, TreeText::firstName, QString(), &TreePersonDraft::firstName, form);
    rows->addWidget(m_firstNameField);
    // The middle name's field needs no member, since refresh() never hides it or sets an error on
    // it.
    FormField* middle = nullptr;
    m_middleName = textField(middle, TreeText::middleName, QString(), &TreePersonDraft::middleName, form);
    rows->addWidget(middle);

    // The gender: one choice of three, as segments of equal width.
    auto* gender = new QWidget(form);
    {
        auto* block = new QVBoxLayout(gender);
        block->setContentsMargins(0, 0, 0, 0);
        block->setSpacing(5);
        block->addWidget(kitLabel(TreeText::genderLabel, KitTextStyle::subheadline, std::nullopt, colors.textSecondary,
                                  gender));
        auto* segments = new QHBoxLayout;
        segments->setSpacing(6);
        for (const auto& [value, text] : TreePersonDraft::genderChoices()) {
            auto* chip = new TreeChoiceChip(text, false, true, [this, value = value] {
                m_draft.gender = value;
                refresh();
            }, gender);
            // refresh() compares this property with the draft's gender to decide which chip is
            // selected.
            chip->setProperty("genderValue", value);
            chip->setAccessibleDescription(TreeText::genderLabel);
            segments->addWidget(chip);
            m_genderChips.push_back(chip);
        }
        block->addLayout(segments);
    }
    rows->addWidget(gender);

    m_birth = new BirthDateField(
        BirthDateField::Inputs{TreeText::birthDate, m_draft.birthText(), !m_draft.birth.has_value(),
                               TreePersonDraft::firstBirthYear, m_draft.initialBirthDay(), m_draft.initialBirthYear()},
        [this](CalendarMonth::Day day) { pickBirthDate(day); }, [this](qint64 year) { pickBirthYear(year); }, form);
    rows->addWidget(m_birth);
    // No refresh here, because nothing that refresh() updates is read from the bio.
    m_bio = new QMultilineField(TreeText::bio, m_draft.bio, 3, [this](const QString& text) { m_draft.bio = text; }, form);
    rows->addWidget(m_bio);
    rows->addStretch(1);
    scroll->setWidget(form);
    column->addWidget(scroll, 1);

    // The footer sits outside the scroll area, so it stays in view however far the form is
    // scrolled.
    m_footer = new TreeSheetFooter(m_draft.submitTitle(), false, [this] { reject(); }, [this] { submit(); }, this);
    column->addWidget(m_footer);
    m_toast = new Toast(this);
    // Comes last because refresh() uses the fields, the birth field and the footer without null
    // checks.
    refresh();
}

PersonSheetView::~PersonSheetView() = default;

// The card is filled from the stored person, not from the draft, so it keeps showing the person as
// they were while the fields below are edited.
QWidget* PersonSheetView::makeCard(const TreePerson& person, QWidget* parent)
{
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    auto* card = new PersonCardFrame(parent);
    card->setObjectName(QStringLiteral("personCard"));
    // One element for a screen reader: the card speaks for the person, its lines not again.
    setAccessibleLeaf(card, QAccessible::StaticText);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    row->addWidget(new KinAvatarView(KinAvatar{person.gender, person.avatarUrl, 52, false}, card), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QString name = User::composeFullName(person.lastName, person.firstName, person.middleName, person.maidenName);
    auto* nameLabel = kitLabel(name, theme.sizeFont(17, QFont::Bold), colors.text, card);
    followTextSize(nameLabel, 17, QFont::Bold);
    nameLabel->setWordWrap(true);
    texts->addWidget(nameLabel);
    // Collects what the labels show, in the same order, to become the card's spoken name. Absent
    // parts are never added, so a linked person without years is read as the name, one comma and
    // the account line.
    QStringList spoken{name};
    if (const auto years = person.yearsText()) {
        texts->addWidget(kitLabel(*years, KitTextStyle::subheadline, std::nullopt, colors.textSecondary, card));
        spoken.push_back(*years);
    }
    if (person.userId) {
        auto* linked = new QHBoxLayout;
        linked->setSpacing(4);
        linked->addWidget(new SealMark(card));
        linked->addWidget(kitLabel(TreeText::linkedToAccount, KitTextStyle::footnote, std::nullopt, colors.text, card));
        linked->addStretch(1);
        texts->addLayout(linked);
        spoken.push_back(TreeText::linkedToAccount);
    }
    row->addLayout(texts, 1);
    card->setAccessibleName(spoken.join(QStringLiteral(", ")));
    return card;
}

// The member pointer lets one function serve all four name fields: it picks the draft string that
// fills the edit and later receives the typing. textEdited fires only for the user's changes, not
// for setText().
QLineEdit* PersonSheetView::textField(FormField*& field, const QString& title, const QString& placeholder,
                                      QString TreePersonDraft::*member, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setAccessibleName(title);
    edit->setPlaceholderText(placeholder);
    edit->setText(m_draft.*member);
    field = new FormField(title, std::nullopt, edit, parent);
    connect(edit, &QLineEdit::textEdited, this, [this, member](const QString& text) {
        m_draft.*member = text;
        // The errors follow the typing once they are shown.
        if (m_showErrors)
            refresh();
    });
    return edit;
}

// Can be called after any change to the draft or flags. It leaves the text of the line edits
// alone, so the cursor isn't disturbed while typing. Hiding the maiden name doesn't clear it in
// the draft.
void PersonSheetView::refresh()
{
    m_maidenField->setVisible(m_draft.showsMaidenName());
    // At most the chips whose value equals the draft's gender are selected; a value outside the
    // choices selects none.
    for (TreeChoiceChip* chip : m_genderChips)
        chip->setSelected(chip->property("genderValue").toString() == m_draft.gender);
    // Until the first submit both fields get no error, even if they are empty.
    m_lastNameField->setError(m_showErrors ? m_draft.lastNameError() : std::nullopt);
    m_firstNameField->setError(m_showErrors ? m_draft.firstNameError() : std::nullopt);
    // These are the same inputs as in the constructor, built anew so that the text and the
    // picker's starting day and year follow the draft. A change to one list belongs in the other
    // too.
    m_birth->setInputs(BirthDateField::Inputs{TreeText::birthDate, m_draft.birthText(), !m_draft.birth.has_value(),
                                              TreePersonDraft::firstBirthYear, m_draft.initialBirthDay(),
                                              m_draft.initialBirthYear()});
    m_footer->setLoading(m_saving);
}

void PersonSheetView::pickBirthDate(const CalendarMonth::Day& day)
{
    m_draft.setBirthDate(day);
    refresh();
}

void PersonSheetView::pickBirthYear(qint64 year)
{
    m_draft.setBirthYear(year);
    refresh();
}

void PersonSheetView::submit()
{
    // Set before the validity check, so that a refused submit still shows which fields are wrong.
    // It's never reset, and from then on each edit of a name rechecks the errors.
    m_showErrors = true;
    refresh();
    // A second press while saving sends nothing, and m_store becomes null by itself if the store
    // is destroyed while the sheet is open.
    if (!m_draft.isValid() || m_saving || !m_store)
        return;
    m_saving = true;
    refresh();
    // The confirmation reaches the opener even when the sheet was cancelled meanwhile: it
    // is heard on the tree, once, for this sheet's proposal.
    const Done onDone = m_onDone;
    // The id and the callback are copied because the success handler belongs to the store and may
    // run after this sheet is gone, so it can't touch any member.
    const QUuid id = m_id;
    // Each handler must drop both connections, but a handle exists only once connect() has
    // returned. The shared holders are captured empty and filled afterwards.
    auto heard = std::make_shared<QMetaObject::Connection>();
    auto failed = std::make_shared<QMetaObject::Connection>();
    *heard = connect(m_store, &FormalTreePort::submitted, m_store, [onDone, id, heard, failed](const QUuid& ticket) {
        if (ticket != id)
            return;
        disconnect(*heard);
        disconnect(*failed);
        // Saving stays on: the opener closes the sheet.
        if (onDone)
            onDone(id, TreeText::requestSent);
    });
    *failed = connect(m_store, &FormalTreePort::submitFailed, this,
                      [this, id, heard, failed](const QUuid& ticket, const QString& failure) {
                          // The store's signals reach every listening sheet, so answers to other
                          // proposals are skipped and both connections stay in place.
                          if (ticket != id)
                              return;
                          // A retry connects a fresh pair under the same id. If the old success
                          // handler stayed, one confirmation would then call the opener twice.
                          disconnect(*heard);
                          disconnect(*failed);
                          // Everything typed stays; the user may send again.
                          m_saving = false;
                          refresh();
                          m_toast->setMessage(failure);
                      });
    // Sent last, so that an answer emitted during this very call already finds both handlers
    // connected and m_saving set.
    m_store->submit(id, m_draft);
}

// QDialog routes Escape here. The base version isn't called, so the dialog stays open until the
// opener closes it, and a proposal already sent isn't withdrawn.
void PersonSheetView::reject()
{
    if (m_onCancel)
        m_onCancel(m_id);
}

void PersonSheetView::closeEvent(QCloseEvent* event)
{
    // The window's close control cancels, the opener's own close goes through as before, and
    // the window goes whatever the opener does with that: a refused close kept the program
    // from quitting.
    QPointer<PersonSheetView> self(this);
    // Spontaneous events come from the window system, while a close() call in code isn't
    // spontaneous. For the latter, QDialog's handler itself calls reject() if the dialog is
    // visible, and ignores the event if it still is afterwards; the accept below overrides that.
    if (event->spontaneous())
        reject();
    else
        QDialog::closeEvent(event);
    // The cancel callback may delete the sheet, which turns this pointer null.
    if (self)
        event->accept();
}

} // namespace qelt
