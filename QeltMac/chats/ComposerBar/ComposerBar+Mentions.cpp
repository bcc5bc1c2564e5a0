// The member suggestions between the strip and the input row: derived afresh from the
// composer's text and caret and the chat's roster on every change, nothing cached but
// the chips on screen.

#include "ComposerBar/ComposerBar.h"

#include "ComposerBar/ComposerState.h"
#include "ComposerBar/MacMentions089.h"
#include "ViewKit/FocusChain.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {
constexpr int kChipPadding = 10;
constexpr int kChipSpacing = 2;
} // namespace

ComposerMentionChip::ComposerMentionChip(QString name, QString login, QWidget* parent)
    : QAbstractButton(parent)
    , m_name(std::move(name))
    , m_handle(QLatin1Char('@') + login)
{
    // A click leaves the keyboard in the text view.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // Named by the person; the login under it is on the chip already, so no tip repeats it.
    setAccessibleName(m_name);
}

QSize ComposerMentionChip::sizeHint() const
{
    const ViewTheme& theme = ViewTheme::current();
    const QFontMetrics name(theme.styleFont(KitTextStyle::body));
    const QFontMetrics handle(theme.styleFont(KitTextStyle::caption));
    const int width = std::max(name.horizontalAdvance(m_name), handle.horizontalAdvance(m_handle));
    return {width + 2 * kChipPadding, name.height() + kChipSpacing + handle.height() + 2 * kChipPadding};
}

void ComposerMentionChip::paintEvent(QPaintEvent*)
{
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    // A plain button: held down it looks as at rest.
    p.fillPath(shape, withOpacity(colors.surface, 0.85));
    const QFont nameFont = theme.styleFont(KitTextStyle::body);
    const QFont handleFont = theme.styleFont(KitTextStyle::caption);
    const QFontMetrics name(nameFont);
    // In a chip narrower than its hint the name ends in an ellipsis, while the handle is cut at
    // the edge of its rectangle.
    const int inner = width() - 2 * kChipPadding;
    p.setFont(nameFont);
    p.setPen(colors.text);
    p.drawText(QRect(kChipPadding, kChipPadding, inner, name.height()), Qt::AlignLeft | Qt::AlignVCenter,
               name.elidedText(m_name, Qt::ElideRight, inner));
    p.setFont(handleFont);
    p.setPen(colors.textSecondary);
    p.drawText(QRect(kChipPadding, kChipPadding + name.height() + kChipSpacing, inner, QFontMetrics(handleFont).height()),
               Qt::AlignLeft | Qt::AlignVCenter, m_handle);
}

// Keeps the roster's order and takes the whole roster, up to the cap, for an empty prefix.
// Otherwise the name may hold the prefix anywhere, but the login must begin with it: "an" finds
// the name "Ivan", yet not the login "ivan". Case is ignored in both.
std::vector<ChatMember> ComposerBar::mentionCandidates(const ChatMentionContext089& context,
                                                       const ChatMentionRules089::Query& query,
                                                       const std::function<QString(const ChatMember&)>& shownName)
{
    const QString prefix = query.prefix;
    const QString lowered = prefix.toLower();
    std::vector<ChatMember> candidates;
    for (const ChatMember& member : ChatMentionRules089::members(context, true)) {
        // The cap counts members that passed, not members looked at, so a late match in a long
        // roster is still found.
        if (int(candidates.size()) == kMaxMentions)
            break;
        bool passes = prefix.isEmpty();
        if (!passes) {
            // Matches the name the chip will carry, so what is typed is compared with what is
            // seen.
            const QString name = shownName ? shownName(member) : member.name;
            passes = name.contains(prefix, Qt::CaseInsensitive)
                || member.login.value_or(QString()).toLower().startsWith(lowered);
        }
        if (passes)
            candidates.push_back(member);
    }
    return candidates;
}

// The context, text and selection are read again at the click. If the context is gone or the rules
// return no edit, the composer stays as it was.
void ComposerBar::insertMention(const ChatMember& member, const ChatMentionRules089::Query& query)
{
    if (!m_state)
        return;
    const std::optional<ChatMentionContext089> context = m_mentions->currentContext();
    if (!context)
        return;
    const ComposerSelection selection = m_state->selection();
    const std::optional<ChatMentionRules089::Edit> edit = ChatMentionRules089::insert(
        member, m_state->text(), {selection.location, selection.length}, query, *context);
    if (!edit)
        return;
    // Text first, since the caret is a position in the new text. The change can come back through
    // textChanged to updateMentions, which replaces m_chipQuery, the very object `query` refers to
    // after a click: don't read `query` from here on.
    m_state->setText(edit->text);
    m_state->setSelection({edit->caret.location, edit->caret.length});
}

// Reads the chips off the layout. The closing stretch has no widget and drops out, and before the
// row exists the list is empty. Being a separate list, it lets updateMentions delete chips while
// walking it.
std::vector<ComposerMentionChip*> ComposerBar::mentionChips() const
{
    std::vector<ComposerMentionChip*> chips;
    for (int i = 0; m_chipRow && i < m_chipRow->count(); ++i) {
        if (auto* chip = qobject_cast<ComposerMentionChip*>(m_chipRow->itemAt(i)->widget()))
            chips.push_back(chip);
    }
    return chips;
}

void ComposerBar::updateMentions()
{
    std::optional<ChatMentionRules089::Query> query;
    std::vector<ChatMember> candidates;
    const std::optional<ChatMentionContext089> context = m_mentions->currentContext();
    if (context && m_state) {
        const ComposerSelection selection = m_state->selection();
        query = ChatMentionRules089::query(m_state->text(), {selection.location, selection.length});
        if (query)
            candidates = mentionCandidates(*context, *query, m_shownName);
    }
    // Chips are rebuilt when the ids or their order change. Different names under the same ids
    // don't show here, which is why setShownName clears m_chipIds first.
    QStringList ids;
    for (const ChatMember& member : candidates)
        ids << member.id;
    // The chips act on the query they were drawn for.
    m_chipQuery = query;
    // The row is first made for a query. Once it exists, the code below must also run without one,
    // to drop the chips and hide the row.
    if (!query && !m_mentionRow)
        return;
    makeMentionRow();
    if (ids != m_chipIds) {
        m_chipIds = ids;
        for (ComposerMentionChip* chip : mentionChips())
            delete chip;
        int index = 0;
        for (const ChatMember& member : candidates) {
            const QString name = m_shownName ? m_shownName(member) : member.name;
            auto* chip = new ComposerMentionChip(name, member.login.value_or(QString()), m_mentionRow->widget());
            // The member is captured by copy because `candidates` ends with this call. The query
            // is read at the click instead: when another typed letter leaves the same matches, the
            // chips stay but m_chipQuery has moved on.
            connect(chip, &QAbstractButton::clicked, this, [this, member] {
                if (m_chipQuery)
                    insertMention(member, *m_chipQuery);
            });
            m_chipRow->insertWidget(index++, chip);
        }
    }
    // A query shows the row, also when no member matches it yet.
    m_mentionRow->setVisible(query.has_value());
}

void ComposerBar::makeMentionRow()
{
    if (m_mentionRow)
        return;
    m_mentionRow = new QScrollArea(m_column);
    m_mentionRow->setObjectName(QStringLiteral("composerMentions"));
    m_mentionRow->setFrameShape(QFrame::NoFrame);
    m_mentionRow->setWidgetResizable(true);
    m_mentionRow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_mentionRow->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mentionRow->setMaximumHeight(kMentionRowHeight);
    m_mentionRow->viewport()->setAutoFillBackground(false);
    auto* chips = new QWidget(m_mentionRow);
    chips->setAutoFillBackground(false);
    m_chipRow = new QHBoxLayout(chips);
    m_chipRow->setContentsMargins(8, 8, 8, 8);
    // Chips are inserted from index 0, ahead of this stretch, which keeps them packed to the left.
    m_chipRow->addStretch(1);
    m_mentionRow->setWidget(chips);
    m_mentionRow->hide();
    // The cast relies on the constructor having given m_column a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(m_column->layout());
    column->insertWidget(column->indexOf(m_strip) + 1, m_mentionRow);
    // Made long after its neighbours, the row would by default come last in Qt's tab order, so it
    // is placed once it has its spot in the column.
    FocusChain::placeByLayout(m_mentionRow);
}

} // namespace qelt
