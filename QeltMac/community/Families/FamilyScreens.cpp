/*
 * Builds four pages for families: search, creation, moderation of requests and one family's
 * detail. Each view holds a shared port, calls it on user input and redraws from it when the port
 * signals a change, so the data lives in the port and the widgets can be thrown away and rebuilt.
 * Search results are painted by a delegate over a list model, while moderation cards and the
 * detail page's buttons are real widgets made anew on a change. Moderation and detail ask the port
 * to load whenever they are shown. Work that has ended with a message is reported through a toast
 * laid over the page.
 */
#include "Families/FamilyScreens.h"

#include "CommunityKit/CommunityText.h"
#include "Families/FamiliesComponents.h"
#include "Families/FamiliesText.h"
#include "Families/FamilyHub.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneScaffold.h"
#include "Text/RussianPlural.h"
#include "Trees/TreeText.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/ImagePicker.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

// A column of at most `maxWidth`, centred, padded, inside a vertical scroll area.
QScrollArea* centredColumn(QWidget* content, int maxWidth, int padding)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the holder as wide as the viewport; at its own size hint the stretches beside the
    // content would have no room to centre it.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The wheel scrolls it and Tab brings a control into view; as a Tab stop it said nothing.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(padding, padding, padding, padding);
    row->addStretch(1);
    // The column's width holds its inset: the content gets what the inset leaves.
    content->setMaximumWidth(maxWidth - 2 * padding);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Stretch 100 against 1 and 1 gives the content nearly the whole width until its maximum is
    // reached; from there the two sides share the rest equally. With 520 and a padding of 24 that
    // maximum is 472.
    row->addWidget(content, 100);
    row->addStretch(1);
    scroll->setWidget(holder);
    return scroll;
}

// The page is returned without a parent; the stacked widget it is added to takes it over.
QWidget* spinnerPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(new KitSpinner(22, page), 0, Qt::AlignCenter);
    layout->addStretch(1);
    return page;
}

// A QLabel guesses by default whether its text is rich. Family names, descriptions and messages
// are written by people, so the format is fixed to plain and a tag in them shows as typed.
QLabel* plainLabel(const QString& text, KitTextStyle style, std::optional<QFont::Weight> weight, const QColor& color)
{
    QLabel* label = kitLabel(text, style, weight, color, nullptr);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// Find ----------------------------------------------------------------------------------

void FamilyResultsModel::setFamilies(QList<Family> families, QSet<QString> joined)
{
    // An unchanged list is not reset: a reset would make the view drop its state, such as the
    // scroll position, although just a badge has changed. When the joined ids differ, the existing
    // rows are told to repaint; when they are equal too, nothing is signalled.
    if (families == m_families) {
        if (joined != m_joined) {
            m_joined = std::move(joined);
            // An empty list has no first or last row to name in the signal.
            if (!m_families.isEmpty())
                Q_EMIT dataChanged(index(0), index(int(m_families.size()) - 1));
        }
        return;
    }
    // Families and joined ids are replaced inside one reset, so a view cannot read new rows
    // against the old set of joined ids.
    beginResetModel();
    m_families = std::move(families);
    m_joined = std::move(joined);
    endResetModel();
}

// The list is flat: a valid parent is a row, and rows have no children.
int FamilyResultsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_families.size()); }

QVariant FamilyResultsModel::data(const QModelIndex& index, int role) const
{
    // A row past the end gives an empty value instead of reading outside the list.
    if (!index.isValid() || index.row() >= m_families.size())
        return {};
    const Family& family = m_families[index.row()];
    switch (role) {
    case Qt::DisplayRole: return family.name;
    case membersRole: return RussianPlural::count(family.membersCount, RussianPlural::participants);
    case joinedRole: return m_joined.contains(family.id);
    // A family without a picture gives a null QVariant, which paint tells apart with isNull and
    // passes on as nullopt.
    case avatarRole: return family.avatarUrl ? QVariant(*family.avatarUrl) : QVariant();
    // The row is painted, so its name and count are joined here into one text for assistive
    // technology; the state of the join request goes into the description below.
    case Qt::AccessibleTextRole:
        return family.name + QStringLiteral(", ") + RussianPlural::count(family.membersCount, RussianPlural::participants);
    case Qt::AccessibleDescriptionRole: return m_joined.contains(family.id) ? FamiliesText::joinSent : FamiliesText::join;
    default: return {};
    }
}

// The view is the delegate's parent, so the delegate goes when the list goes. The join callback
// receives a row number, which is good for the moment of the click and not for keeping.
FamilyResultDelegate::FamilyResultDelegate(QListView* view, std::function<void(int)> join)
    : QStyledItemDelegate(view), m_join(std::move(join)), m_pictures(new CrestPictures(view->viewport()))
{
}

// The content is as high as the tallest of the crest (36), the least height of the button (30) and
// the two text lines with 3 between them. To that come 14 of inset above and below, and 8 of gap
// under the card. Text lines of 20 and 17 make 40, so the row is 76 high; with smaller text the
// crest decides and the row is 72.
QSize FamilyResultDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const ViewTheme& theme = ViewTheme::current();
    const int text = QFontMetrics(theme.styleFont(KitTextStyle::body, QFont::DemiBold)).height() + 3
        + QFontMetrics(theme.styleFont(KitTextStyle::subheadline)).height();
    return {option.rect.width(), std::max(36, std::max(30, text)) + 28 + 8};
}

// Gives the button's place for painting, for the click test and for the accessible part, so the
// three cannot drift apart. It takes the whole row, with the 8 of gap below the card, and removes
// that gap itself. For a row 588 wide starting at 0 and a label 100 wide, the button is 132 wide
// and starts at 588 - 14 - 132 = 442.
QRectF FamilyResultDelegate::joinRect(const QRectF& rect)
{
    const QFontMetricsF metrics(ViewTheme::current().styleFont(KitTextStyle::body, QFont::DemiBold));
    const QRectF card = rect.adjusted(0, 0, 0, -8);
    const double width = metrics.horizontalAdvance(FamiliesText::join) + 32;
    // At least 30 high; the label itself has no inset above or below.
    const double height = std::max(30.0, metrics.height());
    return {card.right() - 14 - width, card.center().y() - height / 2, width, height};
}

// Lays the row out from both edges inwards: the crest on the left, the badge or button on the
// right, and the two lines of text in what remains between them.
void FamilyResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    // The view uses the same painter for the other rows, so pen, brush, font and hints set here
    // are put back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The conversion to QRectF comes first because the right edge of a QRect lies one pixel short
    // of left plus width; joinRect also counts in QRectF.
    const QRectF card = QRectF(option.rect).adjusted(0, 0, 0, -8);
    FamilyPaint::card(*painter, card, colors);
    const QRectF content = card.adjusted(14, 14, -14, -14);
    const QRectF crest(content.left(), content.center().y() - 18, 36, 36);
    FamilyPaint::crest(*painter, crest, index.data().toString(),
                       m_pictures->picture(index.data(FamilyResultsModel::avatarRole).isNull()
                                               ? std::nullopt
                                               : std::optional(index.data(FamilyResultsModel::avatarRole).toString())),
                       colors);
    double right = content.right();
    if (index.data(FamilyResultsModel::joinedRole).toBool()) {
        const QSizeF size = FamilyPaint::badgeSize(FamiliesText::joinSent);
        FamilyPaint::badge(*painter, QPointF(right - size.width(), content.center().y() - size.height() / 2),
                           FamiliesText::joinSent, colors.accent, colors);
        // From here on, right is where the text must end: the left edge of the badge less a gap of
        // 8. The other branch sets it in the same way from the button.
        right -= size.width() + 8;
    } else {
        const QRectF join = joinRect(option.rect);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colors.primary);
        painter->drawRoundedRect(join, join.height() / 2, join.height() / 2);
        painter->setFont(theme.styleFont(KitTextStyle::body, QFont::DemiBold));
        painter->setPen(colors.onPrimary);
        painter->drawText(join, Qt::AlignCenter, FamiliesText::join);
        right = join.left() - 8;
    }
    const double left = crest.right() + 12;
    // In a very narrow list the button can reach over the crest; the text then gets a width of 0
    // and not a negative one.
    const double width = std::max(0.0, right - left);
    const QFont nameFont = theme.styleFont(KitTextStyle::body, QFont::DemiBold);
    const QFont countFont = theme.styleFont(KitTextStyle::subheadline);
    const QFontMetricsF nameMetrics(nameFont), countMetrics(countFont);
    // Centres the two lines as one block. With heights of 20 and 17 the block is 40 high, so the
    // name starts 20 above the middle and the count 23 below the name's top.
    const double top = content.center().y() - (nameMetrics.height() + 3 + countMetrics.height()) / 2;
    painter->setFont(nameFont);
    painter->setPen(colors.text);
    painter->drawText(QRectF(left, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(index.data().toString(), Qt::ElideRight, width));
    painter->setFont(countFont);
    painter->setPen(colors.textSecondary);
    painter->drawText(QRectF(left, top + nameMetrics.height() + 3, width, countMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      countMetrics.elidedText(index.data(FamilyResultsModel::membersRole).toString(), Qt::ElideRight, width));
    painter->restore();
}

// The button is a drawing without a widget behind it, so its click is found here: a left button
// release inside joinRect, on a row whose request has not been sent. Other events return false and
// are left to the view.
bool FamilyResultDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                       const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease || index.data(FamilyResultsModel::joinedRole).toBool())
        return false;
    // The cast holds because the type check above has let through nothing but a mouse release.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !joinRect(option.rect).contains(mouse->position()))
        return false;
    if (m_join)
        m_join(index.row());
    return true;
}

FindFamilyView::FindFamilyView(std::shared_ptr<FindFamilyPort> port, PaneNavigator* navigator, QWidget* parent)
    : QWidget(parent), m_port(std::move(port))
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget;
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 16, 16, 16);
    barRow->setSpacing(8);
    m_field = new SearchField(FamiliesText::searchHint, [this] { search(); });
    m_field->lineEdit()->setAccessibleName(FamiliesText::findTitle);
    barRow->addWidget(m_field, 1);
    barRow->addWidget(new IconButton(QStringLiteral("arrow.right"), FamiliesText::findTitle, 16, std::nullopt,
                                     [this] { search(); }));
    column->addWidget(bar);
    m_progress = new QProgressBar;
    // A range from 0 to 0 makes the bar run without a percentage; the search gives no measure of
    // its progress here.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(4);
    m_progress->setAccessibleName(QStringLiteral("Поиск"));
    auto* progressBox = new QWidget;
    auto* progressRow = new QHBoxLayout(progressBox);
    progressRow->setContentsMargins(16, 0, 16, 0);
    progressRow->addWidget(m_progress);
    column->addWidget(progressBox);
    m_content = new QStackedWidget;
    m_note = new CenteredNote(FamiliesText::searchEmpty);
    m_list = new QListView;
    // The rows are paint and not widgets, so this view describes them itself through
    // accessibleRows and receives presses on their parts in pressPart.
    PaintedListAccessible::install(m_list, this);
    m_list->setFrameShape(QFrame::NoFrame);
    // The cards lie on the page's background, as the search bar does.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // The list may measure one row and use that size for the others. This holds while sizeHint
    // ignores its index; rows of differing heights would need this line removed.
    m_list->setUniformItemSizes(true);
    m_list->setAccessibleName(FamiliesText::findTitle);
    m_model = new FamilyResultsModel(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new FamilyResultDelegate(m_list, [this](int row) { join(row); }));
    // Row heights are worked out from font metrics, so a new text scale calls for a new layout of
    // the rows.
    relayOutRowsOnTextScale(m_list);
    auto* listBox = new QWidget;
    auto* listRow = new QHBoxLayout(listBox);
    // Each row carries its 8 of spacing below it: 8 more make the column's 16.
    listRow->setContentsMargins(16, 16, 16, 8);
    listRow->addStretch(1);
    // The column is at most 620 with its 16 of inset on each side.
    m_list->setMaximumWidth(620 - 2 * 16);
    listRow->addWidget(m_list, 100);
    listRow->addStretch(1);
    m_content->addWidget(m_note);
    m_content->addWidget(listBox);
    column->addWidget(m_content, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PaneScaffold(navigator, FamiliesText::findTitle, std::nullopt, nullptr, body, this));
    m_toast = new Toast(this);
    connect(m_port.get(), &FindFamilyPort::changed, this, &FindFamilyView::refresh);
    // The family id is not needed, since the row's state arrives through the changed signal. An
    // empty message means there is nothing to tell the user.
    connect(m_port.get(), &FindFamilyPort::joinEnded, this, [this](const QString&, const QString& message) {
        if (!message.isEmpty())
            m_toast->setMessage(message);
    });
    // The port is handed in from outside and may already hold results, so the page takes over its
    // state without waiting for the first signal.
    refresh();
}

void FindFamilyView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QPointer<SearchField> field(m_field);
    // The focus is set on the next turn of the event loop, when the showing of the page has been
    // dealt with. The timer is bound to this view, and the guarded pointer covers a field that has
    // gone in the meantime.
    QTimer::singleShot(0, this, [field] {
        if (field)
            field->lineEdit()->setFocus();
    });
}

// Brings the whole page in line with the port, however many signals came before. Page 0 of the
// stack is the note and page 1 the list, in the order the constructor added them; the note
// therefore also shows while a first search is still running.
void FindFamilyView::refresh()
{
    m_progress->setVisible(m_port->isSearching());
    m_model->setFamilies(m_port->results(), m_port->joinedIds());
    m_content->setCurrentIndex(m_port->results().isEmpty() ? 0 : 1);
}

void FindFamilyView::search() { m_port->search(m_field->text()); }

// Takes the rows on screen and fits them to this list. A row as such does nothing when pressed;
// the offer to join is a separate part with the rectangle that paint uses, and it is left out once
// the request has been sent.
std::vector<PaintedListRow> FindFamilyView::accessibleRows() const
{
    std::vector<PaintedListRow> rows = PaintedListAccessible::shownRows(*m_list);
    for (PaintedListRow& row : rows) {
        const QModelIndex index = m_model->index(row.id.toInt(), 0);
        // The helper's id is a row number. The family's id replaces it, because results can change
        // between the reading of a row and the press on it, and the same number would then mean
        // another family.
        row.id = m_model->families()[index.row()].id;
        row.pressable = false;
        row.hasMenu = false;
        const bool joined = index.data(FamilyResultsModel::joinedRole).toBool();
        row.description = joined ? FamiliesText::joinSent : QString();
        if (!joined)
            row.parts.push_back({QStringLiteral("join"), FamilyResultDelegate::joinRect(row.rect), FamiliesText::join});
    }
    return rows;
}

// The part's name is ignored, since a row has no part but the join button. The id is looked up in
// the present results; one that is no longer there matches nothing and sends no request.
void FindFamilyView::pressPart(const QString& rowId, const QString&)
{
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->families()[row].id == rowId)
            join(row);
}

// Serves both the mouse click and the accessible press. The list is not changed here: the badge
// replaces the button when the port has the id among its joined ones and its changed signal has
// run refresh.
void FindFamilyView::join(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    m_port->join(m_model->families()[row].id);
}

// Create --------------------------------------------------------------------------------

CreateFamilyView::CreateFamilyView(std::shared_ptr<MyFamiliesPort> families, std::shared_ptr<FamiliesContext> context,
                                   std::function<void(QString)> onCreated, PaneNavigator* navigator, QWidget* parent)
    : QWidget(parent), m_families(std::move(families)), m_context(std::move(context)), m_onCreated(std::move(onCreated))
{
    const KitColors& colors = ViewTheme::current().colors();
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Starts with an empty last name just to have a label; showRule sets the real text near the
    // end of the constructor and again on the first show.
    m_rule = plainLabel(FamiliesText::createInfo(QString()), KitTextStyle::subheadline, std::nullopt, colors.text);
    m_rule->setWordWrap(true);
    m_rule->setContentsMargins(14, 14, 14, 14);
    layout->addWidget(m_rule);
    layout->addSpacing(18);
    m_name = new QLineEdit;
    m_name->setAccessibleName(FamiliesText::nameLabel);
    m_nameForm = new FormField(FamiliesText::nameLabel, QStringLiteral("person.text.rectangle"), m_name);
    connect(m_name, &QLineEdit::returnPressed, this, &CreateFamilyView::submit);
    layout->addWidget(m_nameForm);
    layout->addSpacing(14);
    layout->addWidget(plainLabel(FamiliesText::descriptionLabel, KitTextStyle::subheadline, std::nullopt,
                                 colors.textSecondary));
    layout->addSpacing(5);
    m_description = new QPlainTextEdit;
    m_description->setAccessibleName(FamiliesText::descriptionLabel);
    m_description->setFixedHeight(110);
    followTextStyle(m_description, KitTextStyle::body);
    m_description->document()->setDocumentMargin(6);
    // The note's plate and the editor's box are in the theme in force, also after a switch of theme.
    const auto paintPlates = [rule = m_rule, description = m_description] {
        const KitColors& now = ViewTheme::current().colors();
        // The colour is written with its alpha in front, as HexArgb does; the plain name of a
        // QColor leaves the alpha out and the plate would be opaque.
        rule->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; }")
                                .arg(withOpacity(now.primary, 0.12).name(QColor::HexArgb)));
        description->setStyleSheet(
            QStringLiteral("QPlainTextEdit { background: %1; border: 1px solid %2; border-radius: 8px; }")
                .arg(now.surface.name(), now.inputBorder.name()));
    };
    paintPlates();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, paintPlates);
    layout->addWidget(m_description);
    layout->addSpacing(22);
    m_create = new PrimaryButton(FamiliesText::createButton, false, [this] { submit(); });
    layout->addWidget(m_create);
    layout->addStretch(1);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new PaneScaffold(navigator, FamiliesText::createTitle, std::nullopt, nullptr,
                                     centredColumn(column, 520, 24), this));
    m_toast = new Toast(this);
    connect(m_families.get(), &MyFamiliesPort::createEnded, this, &CreateFamilyView::created);
    // The note names the user's last name as it is now; the field keeps what was filled.
    showRule();
    // The hook for following the user is optional. Without it the note keeps the name read last.
    if (m_context && m_context->followUser)
        m_context->followUser(this, [this] { showRule(); });
}

// Empty when there is no context, no way to ask for the user, or no user at the moment, so callers
// need no check of their own.
QString CreateFamilyView::lastName() const
{
    const std::optional<User> user = m_context && m_context->user ? m_context->user() : std::nullopt;
    return user ? user->lastName : QString();
}

void CreateFamilyView::showRule() { m_rule->setText(FamiliesText::createInfo(lastName())); }

// Fills in the name at the first show and not in the constructor, so it uses the user known by
// then. Later shows, such as a return from another page, leave the field alone and keep what was
// typed.
void CreateFamilyView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_prefilled)
        return;
    m_prefilled = true;
    showRule();
    m_name->setText(lastName());
}

void CreateFamilyView::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the number pad arrives with KeypadModifier set, so that flag is masked out before
    // the test. A plain Return and a keypad Enter both submit; with Shift or Command held the key
    // goes on to the base class. Return in the description does not get this far, as the editor
    // takes it for a new line.
    if (!enter || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // The name field passes its Return on after it has submitted.
    if (!m_name->hasFocus())
        submit();
}

// Keeps the flag and the button's look together. The flag is what counts, since submit can also be
// reached by the keyboard, past the button.
void CreateFamilyView::setSaving(bool saving)
{
    m_saving = saving;
    m_create->setLoading(saving);
}

// Common end of the button, the name field's Return and the page's Return. The error is set on
// every attempt, so a corrected name also clears the earlier message, even when a save under way
// then stops the rest.
void CreateFamilyView::submit()
{
    const std::optional<QString> error = FamiliesText::nameError(m_name->text());
    m_nameForm->setError(error);
    if (error || m_saving || !m_families)
        return;
    // Must come before the call to create: created ignores an answer while the page is not saving,
    // so an answer given within the call would be lost.
    setSaving(true);
    m_families->create(m_name->text(), m_description->toPlainText());
}

// Listens to a port that others may share, so a result is taken just while this page is waiting
// for one.
void CreateFamilyView::created(bool created, const QString& error)
{
    if (!m_saving)
        return;
    if (created) {
        // Stays busy: the section replaces the page.
        if (m_onCreated)
            m_onCreated(FamiliesText::created);
        return;
    }
    // Frees the button before the message, also when the error text is empty, so the user can try
    // again with the input still in place.
    setSaving(false);
    if (!error.isEmpty())
        m_toast->setMessage(error);
}

// Moderation ----------------------------------------------------------------------------

FamilyModerationView::FamilyModerationView(std::shared_ptr<FamilyModerationPort> port, QString familyName,
                                           PaneNavigator* navigator, QWidget* parent)
    : QWidget(parent), m_port(std::move(port)), m_familyName(std::move(familyName))
{
    // Asks for the queue on screen and leaves the other alone. The tab is read at the click, not
    // when the button is made.
    m_refresh = new IconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Обновить"), 16, std::nullopt, [this] {
        m_port->refresh(m_tab == 0 ? FamilyModerationPort::Queue::joins : FamilyModerationPort::Queue::tree);
    });
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(10);
    auto* segments = new QWidget;
    segments->setMaximumWidth(360);
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_tabs = new QButtonGroup(this);
    const QStringList titles{FamiliesText::joinTab, FamiliesText::treeTab};
    for (int i = 0; i < titles.size(); ++i) {
        auto* button = new QToolButton;
        button->setText(titles[i]);
        button->setCheckable(true);
        button->setChecked(i == 0);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setAccessibleName(titles[i]);
        // The button's id is the tab's index: setTab receives it from idClicked and uses it as the
        // page in m_segments. Titles, ids and pages must therefore keep the same order, joins
        // first and tree second.
        m_tabs->addButton(button, i);
        segmentRow->addWidget(button);
    }
    connect(m_tabs, &QButtonGroup::idClicked, this, &FamilyModerationView::setTab);
    // One segmented capsule: the chosen segment filled, in the theme in force, also after a switch.
    const auto paintSegments = [segments] {
        const KitColors& look = ViewTheme::current().colors();
        segments->setStyleSheet(
            QStringLiteral("QToolButton { padding: 5px 12px; border: 1px solid %1; background: %2; color: %3; }"
                           "QToolButton:checked { background: %4; color: %5; border-color: %4; }")
                .arg(look.inputBorder.name(), look.surface.name(), look.text.name(), look.primary.name(),
                     look.onPrimary.name()));
    };
    paintSegments();
    connect(&ViewTheme::current(), &ViewTheme::changed, segments, paintSegments);
    column->addWidget(segments, 0, Qt::AlignHCenter);
    m_segments = new QStackedWidget;
    m_joins = new QStackedWidget;
    m_tree = new QStackedWidget;
    m_segments->addWidget(m_joins);
    m_segments->addWidget(m_tree);
    column->addWidget(m_segments, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PaneScaffold(navigator, FamiliesText::moderationTitle(m_familyName), std::nullopt, m_refresh,
                                       body, this));
    m_toast = new Toast(this);
    connect(m_port.get(), &FamilyModerationPort::notice, m_toast, [toast = m_toast](const QString& text) { toast->setMessage(text); });
    connect(m_port.get(), &FamilyModerationPort::changed, this, &FamilyModerationView::rebuild);
    rebuild();
}

// An id that no button has gives null.
QToolButton* FamilyModerationView::tabButton(int tab) const { return qobject_cast<QToolButton*>(m_tabs->button(tab)); }

// Any value other than 0 counts as the tree tab, so the index stays within the two pages. Checking
// the button matters when code calls this without a click; it does not come back here, because
// idClicked answers to clicks and not to setChecked.
void FamilyModerationView::setTab(int tab)
{
    m_tab = tab == 0 ? 0 : 1;
    m_tabs->button(m_tab)->setChecked(true);
    m_segments->setCurrentIndex(m_tab);
}

// Runs at every show, so the queues are asked for again when the user comes back to the page.
void FamilyModerationView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_port->load();
}

// Finds the buttons of the last rebuild by request id; an id without a card gives null.
DecisionButtons* FamilyModerationView::decisionsOf(const QString& requestId) const
{
    return m_decisions.value(requestId).data();
}

// Replaces the stack's one page by the first state that fits: cards, the empty note, the error,
// the spinner. Loaded data goes before an error, so a failed reload does not hide a queue that the
// port still holds. The cards callback runs just when the queue is loaded and not empty, which is
// why the callers may dereference their optional inside it.
void FamilyModerationView::fill(QStackedWidget* stack, bool loaded, bool empty, const std::optional<QString>& error,
                                const QString& emptyText, const std::function<void(QVBoxLayout*)>& cards)
{
    while (stack->count() > 0) {
        QWidget* old = stack->widget(0);
        // removeWidget takes the page out of the stack without deleting it. The deletion waits for
        // the event loop, because a rebuild can be set off by a click on a button inside this very
        // page, whose handler is then still running.
        stack->removeWidget(old);
        old->deleteLater();
    }
    if (loaded && !empty) {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        cards(layout);
        layout->addStretch(1);
        stack->addWidget(centredColumn(column, 620, 16));
    } else if (loaded) {
        stack->addWidget(new CenteredNote(emptyText));
    } else if (error) {
        stack->addWidget(new CenteredNote(*error));
    } else {
        stack->addWidget(spinnerPage());
    }
}

// Makes both queues anew, the hidden one included, so a change of tab needs no work. The selected
// tab is untouched, since just the inner stacks are refilled.
void FamilyModerationView::rebuild()
{
    const KitColors& colors = ViewTheme::current().colors();
    // Cleared before the cards are made: the helper below enters the new buttons, and ids of
    // requests that have been dealt with must not remain.
    m_decisions.clear();
    FamilyModerationPort* store = m_port.get();
    // Makes the pair of buttons for one request. The callbacks hold the view through a guarded
    // pointer and the id by value, so a late press after the view has gone does nothing.
    const auto buttons = [this, store](int tab, const QString& id) {
        QPointer<FamilyModerationView> self(this);
        auto* decisions = new DecisionButtons(
            CommunityText::accept, CommunityText::reject, false, false,
            [self, tab, id] {
                if (self)
                    self->decide(tab, id, true);
            },
            [self, tab, id] {
                if (self)
                    self->decide(tab, id, false);
            });
        // The busy state belongs to the port and is read again for the new buttons; otherwise a
        // rebuild during a decision would offer the same request a second time.
        decisions->setBusy(store->isBusy(id));
        m_decisions.insert(id, decisions);
        return decisions;
    };
    // A card's lines wrap: a long name or login never pushes the card past the pane.
    const auto line = [](const QString& text, KitTextStyle style, std::optional<QFont::Weight> weight, const QColor& color) {
        QLabel* label = plainLabel(text, style, weight, color);
        label->setWordWrap(true);
        return label;
    };
    // The card's first line: 15 bold whatever the body size.
    const auto heading = [&](const QString& text) {
        QLabel* label = kitLabel(text, ViewTheme::current().sizeFont(15, QFont::Bold), colors.text, nullptr);
        followTextSize(label, 15, QFont::Bold);
        label->setWordWrap(true);
        return label;
    };
    const auto& joins = store->joinRequests();
    fill(m_joins, bool(joins), joins && joins->isEmpty(), store->joinError(), FamiliesText::noJoinRequests,
         [&](QVBoxLayout* layout) {
             for (const JoinRequest& request : *joins) {
                 auto* card = new FamilyCard;
                 card->content()->addWidget(heading(request.applicantName()));
                 card->content()->addWidget(
                     line(request.loginText(), KitTextStyle::subheadline, std::nullopt, colors.textSecondary));
                 // The gap of 6 belongs to the message, so a request without one leaves no hole in
                 // the card.
                 if (const auto message = request.visibleMessage()) {
                     card->content()->addSpacing(6);
                     card->content()->addWidget(line(*message, KitTextStyle::body, std::nullopt, colors.text));
                 }
                 card->content()->addSpacing(12);
                 // The 0 marks the join queue, and the tree cards below pass 1; decide turns the
                 // number back into the port's queue.
                 card->content()->addWidget(buttons(0, request.id));
                 card->setAccessibleName(request.applicantName());
                 layout->addWidget(card);
             }
         });
    const auto& tree = store->treeRequests();
    fill(m_tree, bool(tree), tree && tree->empty(), store->treeError(), FamiliesText::noTreeRequests,
         [&](QVBoxLayout* layout) {
             for (const TreeChangeRequest& request : *tree) {
                 auto* card = new FamilyCard;
                 card->content()->setSpacing(4);
                 card->content()->addWidget(heading(request.kindLabel()));
                 if (const QString summary = request.payloadSummary(); !summary.isEmpty())
                     card->content()->addWidget(line(summary, KitTextStyle::body, std::nullopt, colors.text));
                 card->content()->addWidget(
                     line(request.authorText(), KitTextStyle::footnote, std::nullopt, colors.textSecondary));
                 card->content()->addSpacing(4);
                 card->content()->addWidget(buttons(1, request.id));
                 card->setAccessibleName(request.kindLabel());
                 layout->addWidget(card);
             }
         });
}

// The tab comes from the card and not from m_tab, so a decision goes to the queue of its request
// whichever tab is shown. The card stays as it is until the port signals a change and rebuild
// runs.
void FamilyModerationView::decide(int tab, QString requestId, bool approve)
{
    m_port->decide(tab == 0 ? FamilyModerationPort::Queue::joins : FamilyModerationPort::Queue::tree, requestId, approve);
}

// Detail --------------------------------------------------------------------------------

FamilyDetailView::FamilyDetailView(std::shared_ptr<FamilyDetailPort> port, std::shared_ptr<FamiliesContext> context,
                                   PaneNavigator* navigator, QWidget* parent)
    : QWidget(parent), m_port(std::move(port)), m_context(std::move(context)), m_navigator(navigator)
{
    const KitColors& colors = ViewTheme::current().colors();
    auto* trailing = new QWidget;
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(4);
    // The refresh button keeps its own share of the port, so its callback does not depend on this
    // view.
    std::shared_ptr<FamilyDetailPort> held = m_port;
    m_refresh = new IconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Обновить"), 16, std::nullopt,
                               [held] { held->refresh(); });
    m_settings = new IconButton(QStringLiteral("gearshape"), TreeText::settingsTitle(QString()), 16, std::nullopt, [this] {
        if (!m_navigator || !m_port->detail())
            return;
        // Id and name are copied at the click. The builder below works from these copies and the
        // shared context, so it needs nothing of this view when the navigator runs it.
        const QString id = m_port->detail()->id, name = m_port->detail()->name;
        std::shared_ptr<FamiliesContext> context = m_context;
        m_navigator->push(
            [context, id, name](PaneNavigator& navigator) -> QWidget* {
                // Without a way to build the settings page, a note with the page's title takes its
                // place.
                if (context && context->settingsPage)
                    return context->settingsPage(id, name, navigator);
                return new CenteredNote(TreeText::settingsTitle(name));
            },
            TreeText::settingsTitle(name));
    });
    trailingRow->addWidget(m_refresh);
    trailingRow->addWidget(m_settings);

    m_states = new QStackedWidget;
    m_column = new QWidget;
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(8);
    // The badge hangs 4 past the crest's bottom right; the box gives it room without moving
    // the crest off the column's middle or the name further down.
    auto* crestBox = new QWidget;
    // The box is 96 by 92. The crest is 88 wide and starts at 4, so 4 remain on each side and it
    // stays centred. The badge of 30 starts at 66 and 62 and ends flush with the box's right and
    // bottom edges.
    crestBox->setFixedSize(4 + 88 + 4, 88 + 4);
    m_crest = new FamilyCrest(QString(), std::nullopt, 44, crestBox);
    m_crest->move(4, 0);
    auto* badge = new QPushButton(crestBox);
    badge->setFlat(true);
    badge->setFixedSize(30, 30);
    badge->move(4 + 88 - 30 + 4, 88 - 30 + 4);
    badge->setToolTip(QStringLiteral("Герб фамилии"));
    badge->setAccessibleName(QStringLiteral("Герб фамилии"));
    badge->setCursor(Qt::PointingHandCursor);
    badge->setIcon(QIcon());
    auto* camera = new SymbolMark(QStringLiteral("camera.fill"), colors.onPrimary, 30, KitIcons::boxFor(13), badge);
    // The mark lies on top of the button and would otherwise take the click meant for it.
    camera->setAttribute(Qt::WA_TransparentForMouseEvents);
    camera->setWeight(KitIcons::Weight::semibold);
    m_badgeSpinner = new KitSpinner(14, badge);
    // Centres a spinner of 14 in the disc of 30: (30 - 14) / 2 = 8.
    m_badgeSpinner->move(8, 8);
    m_badgeSpinner->hide();
    // The disc and the spinner are in the theme in force, also after a switch of theme; the
    // camera is set in the system font of 13, so it follows the text scale in the fixed disc.
    const auto paintBadge = [badge, camera, spinner = m_badgeSpinner] {
        const ViewTheme& theme = ViewTheme::current();
        const KitColors& now = theme.colors();
        badge->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 15px; border: none; }")
                                 .arg(now.primary.name()));
        spinner->setColor(now.onPrimary);
        camera->setSize(30, KitIcons::boxFor(13 * theme.textScale()));
    };
    paintBadge();
    connect(&ViewTheme::current(), &ViewTheme::changed, badge, paintBadge);
    connect(badge, &QPushButton::clicked, this, &FamilyDetailView::pickCrest);
    m_badge = badge;
    column->addWidget(crestBox, 0, Qt::AlignHCenter);
    // The crest's box already leaves 4 below the crest, so 8 more make the 12 down to the name.
    column->addSpacing(12 - 4);
    m_name = plainLabel(QString(), KitTextStyle::title, std::nullopt, colors.text);
    followTextSize(m_name, 24, QFont::ExtraBold);
    m_name->setWordWrap(true);
    m_name->setAlignment(Qt::AlignCenter);
    column->addWidget(m_name);
    column->addSpacing(4);
    m_counts = plainLabel(QString(), KitTextStyle::subheadline, std::nullopt, colors.textSecondary);
    m_counts->setAlignment(Qt::AlignCenter);
    column->addWidget(m_counts);
    m_description = plainLabel(QString(), KitTextStyle::body, std::nullopt, colors.text);
    m_description->setWordWrap(true);
    m_description->setAlignment(Qt::AlignCenter);
    // Its 10 above is its own: without a description there is no gap for it either.
    m_description->setContentsMargins(0, 10, 0, 0);
    column->addWidget(m_description);
    column->addSpacing(18);
    auto* stripHolder = new QWidget;
    // rebuild finds the holder by this name and uses it without a check, so the two strings must
    // stay equal.
    stripHolder->setObjectName(QStringLiteral("stripHolder"));
    auto* stripLayout = new QVBoxLayout(stripHolder);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(stripHolder);
    column->addSpacing(22);
    auto* actions = new QWidget;
    // Stays empty until rebuildActions fills it, which it does anew on each rebuild with a detail
    // and on each change of the chats.
    m_actions = new QVBoxLayout(actions);
    m_actions->setContentsMargins(0, 0, 0, 0);
    m_actions->setSpacing(10);
    column->addWidget(actions);
    column->addStretch(1);
    // Must be added first: rebuild shows the detail by index 0, while the error and the spinner
    // are shown by pointer.
    m_states->addWidget(centredColumn(m_column, 560, 24));
    m_error = new CenteredNote(QString());
    m_states->addWidget(m_error);
    m_loading = spinnerPage();
    m_states->addWidget(m_loading);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scaffold = new PaneScaffold(navigator, FamiliesText::detailTitle, std::nullopt, trailing, m_states, this);
    m_header = scaffold;
    // Takes the first label inside the scaffold's title block, so that the family's name can
    // replace the general title. It may be null, and rebuild checks for that.
    m_title = scaffold->titleBlock()->findChild<QLabel*>();
    layout->addWidget(scaffold);
    m_toast = new Toast(this);
    connect(m_port.get(), &FamilyDetailPort::changed, this, &FamilyDetailView::rebuild);
    connect(m_port.get(), &FamilyDetailPort::crestEnded, this, [this](const QString& message) { m_toast->setMessage(message); });
    // The context hands over ownership of the picker. It is released to a plain pointer here and
    // given to this view as a child just below, which then deletes it.
    if (m_context && m_context->imagePicker)
        m_picker = m_context->imagePicker().release();
    if (m_picker) {
        m_picker->setParent(this);
        // Preparing the picture happens in the picker and not in the port, so its busy signal must
        // also lead to a rebuild, or the badge would stay clickable meanwhile.
        connect(m_picker, &ImagePicker::isBusyChanged, this, &FamilyDetailView::rebuild);
        connect(m_picker, &ImagePicker::picked, this, [this](const QString& path) { m_port->uploadCrest(path); });
        connect(m_picker, &ImagePicker::failed, this,
                [this](const QString& reason) { m_toast->setMessage(QStringLiteral("Ошибка: ") + reason); });
    }
    // Whether the chat button is shown depends on the list of chats, which can change without the
    // family changing. Just the buttons are rebuilt then, and the guard covers a call that comes
    // after the view has gone.
    if (m_context && m_context->followChats) {
        QPointer<FamilyDetailView> self(this);
        m_context->followChats(this, [self] {
            if (self)
                self->rebuildActions();
        });
    }
    rebuild();
}

QLabel* FamilyDetailView::titleLabel() const { return m_title; }

// Reads the buttons from the layout in the order shown, so there is no second list to keep in
// step; entries that are not a WideButton are passed over.
QList<WideButton*> FamilyDetailView::actions() const
{
    QList<WideButton*> buttons;
    for (int i = 0; i < m_actions->count(); ++i)
        if (auto* button = qobject_cast<WideButton*>(m_actions->itemAt(i)->widget()))
            buttons.push_back(button);
    return buttons;
}

QWidget* FamilyDetailView::shownState() const { return m_states->currentWidget(); }

void FamilyDetailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_port->load();
}

// Chooses between detail, error and spinner. A detail the port holds goes before a load error, so
// a failed refresh leaves the page readable. Without a detail the method returns early and the
// widgets of the hidden column keep their last values.
void FamilyDetailView::rebuild()
{
    const std::optional<FamilyDetail>& detail = m_port->detail();
    if (m_title)
        m_title->setText(detail ? detail->name : FamiliesText::detailTitle);
    m_settings->setVisible(bool(detail));
    if (detail)
        m_settings->setHelp(TreeText::settingsTitle(detail->name));
    if (!detail) {
        if (m_port->loadError()) {
            m_error->setText(*m_port->loadError());
            m_states->setCurrentWidget(m_error);
        } else {
            m_states->setCurrentWidget(m_loading);
        }
        return;
    }
    m_states->setCurrentIndex(0);
    m_crest->setFamily(detail->name, detail->avatarUrl);
    const std::optional<User> user = m_context && m_context->user ? m_context->user() : std::nullopt;
    // Without a signed-in user the admin flag passed on is false, and the family's own data
    // decides.
    m_badge->setVisible(detail->canEditCrest(user && user->isAdmin));
    // Covers the whole way of a new crest, from the picker's preparation to the end of the upload.
    // In that time the badge is off and the spinner stands in for the camera.
    const bool busy = m_port->isUploadingCrest() || isPreparingCrest();
    m_badge->setEnabled(!busy);
    m_badgeSpinner->setVisible(busy);
    if (auto* camera = m_badge->findChild<SymbolMark*>())
        camera->setVisible(!busy);
    m_name->setText(detail->name);
    m_counts->setText(detail->countsText());
    const std::optional<QString> description = detail->visibleDescription();
    m_description->setVisible(bool(description));
    m_description->setText(description.value_or(QString()));
    // The strip is made again just when the id or the name has changed, so other signals, such as
    // an upload's start and end, leave it standing. The zero character keeps the two parts apart:
    // without it, id 1 with name 2a and id 12 with name a would give the same key.
    if (m_stripFamily != detail->id + QChar(0) + detail->name) {
        m_stripFamily = detail->id + QChar(0) + detail->name;
        auto* holder = m_column->findChild<QWidget*>(QStringLiteral("stripHolder"));
        // The old strip goes at once, which also takes it out of the holder's layout before the
        // new one is added.
        delete m_strip;
        std::shared_ptr<FamiliesContext> context = m_context;
        QPointer<PaneNavigator> navigator = m_navigator;
        m_strip = new FamilyHubStrip(context, detail->id, detail->name, false,
                                     [context, navigator](const FamilyHubDestination& destination) {
                                         openFamilyHubDestination(context, destination, navigator.data());
                                     },
                                     holder);
        holder->layout()->addWidget(m_strip);
    }
    rebuildActions();
}

// Empties the column and fills it from the present state, in a fixed order: chat, tree,
// moderation. Called by rebuild and, alone, when the chats change.
void FamilyDetailView::rebuildActions()
{
    const std::optional<FamilyDetail>& detail = m_port->detail();
    // takeAt hands over the layout item, and deleting that does not delete its widget, so both are
    // dealt with. The widget goes later, because the press on it may be what led here.
    while (QLayoutItem* item = m_actions->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    if (!detail)
        return;
    // The callbacks keep this copy. The port's detail is held by reference and can be replaced or
    // emptied before a button is pressed.
    const FamilyDetail shown = *detail;
    // The button is offered when the family has a chat among the present ones. Its callback passes
    // no chat on: openChat looks it up again.
    if (FamilyChat::find(m_context ? m_context->currentChats() : std::vector<ChatSummary>(), shown.id))
        m_actions->addWidget(new WideButton(FamiliesText::familyChat, QStringLiteral("bubble.left.and.bubble.right.fill"),
                                            true, [this] { openChat(); }));
    QPointer<PaneNavigator> navigator = m_navigator;
    std::shared_ptr<FamiliesContext> context = m_context;
    m_actions->addWidget(new WideButton(FamiliesText::openTree, QStringLiteral("point.3.connected.trianglepath.dotted"),
                                        true, [context, navigator, shown] {
                                            openFamilyHubDestination(
                                                context, {FamilyHubDestination::Tree{shown.id, shown.name}},
                                                navigator.data());
                                        }));
    // Offered to moderators alone; the flag comes from the family's detail.
    if (shown.isModerator())
        m_actions->addWidget(new WideButton(
            FamiliesText::moderationButton, QStringLiteral("checkmark.shield"), false, [context, navigator, shown] {
                // The port is fetched at the press, not when the button is made. With no context,
                // port or navigator nothing opens; otherwise the page's builder holds the port
                // until it passes it to the view.
                std::shared_ptr<FamilyModerationPort> port =
                    context ? context->currentFamilies().familyModeration(shown.id) : nullptr;
                if (!navigator || !port)
                    return;

                navigator->push(
                    [port, name = shown.name](PaneNavigator& nav) -> QWidget* {
                        return new FamilyModerationView(port, name, &nav);
                    },
                    FamiliesText::moderationTitle(shown.name));
            }));
}

// Searches for the chat again at the press, since the list may have changed after the button was
// made; a chat that has gone opens nothing. The route is titled with the family's name from the
// detail and takes its picture from the chat.
void FamilyDetailView::openChat()
{
    const std::optional<FamilyDetail>& detail = m_port->detail();
    if (!detail || !m_context || !m_context->openChat)
        return;
    const std::optional<ChatSummary> chat = FamilyChat::find(m_context->currentChats(), detail->id);
    if (!chat)
        return;
    m_context->openChat(ChatRoute::make(chat->id, detail->name, std::nullopt, QStringLiteral("family"), std::nullopt,
                                        chat->avatarURL, chat->familyId));
}

// False without a picker, so rebuild needs no check of its own.
bool FamilyDetailView::isPreparingCrest() const { return m_picker && m_picker->isBusy(); }

// Starts the path of a new crest: pick, then the picked signal with a file path, then uploadCrest
// on the port, and at the end crestEnded with a message for the toast. A failure in the picker
// goes to the toast directly. Without a picker the badge does nothing.
void FamilyDetailView::pickCrest()
{
    // Busy from the pick on: the preparation takes a moment too.
    if (!m_picker || m_picker->isBusy() || m_port->isUploadingCrest())
        return;
    m_picker->pick(window(), FamiliesText::crestMaxSide);
}

} // namespace qelt
