#include "Relatives/RelativesTreeView.h"

#include "CommunityKit/CommunityText.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneScaffold.h"
#include "Relatives/RelativeCard.h"
#include "TreeCanvas/KinAvatar.h"
#include "TreeForms/KinSheetView.h"
#include "Trees/TreeText.h"
#include "Trees/KinPersonSheetModel.h"
#include "Trees/KinTreePort.h"
#include "ViewKit/CenteredNote.h"
#include "Shell/HiddenAccessible.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

// "+" and the text, semibold, as wide as it needs: the add and change buttons.
class AddButton final : public QAbstractButton {
public:
    AddButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        return {int(std::ceil(symbolSide() + 6 + metrics.horizontalAdvance(text()))) + 4,
                std::max(32, int(std::ceil(metrics.height())) + 8)};
    }
    // The "plus" is set in the label's font: it grows with the text scale and is as heavy.
    double symbolSide() const { return KitIcons::boxForFont(font()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const KitColors& colors = ViewTheme::current().colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A plain button: held down it looks as at rest.
        if (!isEnabled())
            painter.setOpacity(0.4);
        if (hasFocus()) {
            painter.setPen(QPen(colors.primary, 1.5));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
        const double side = symbolSide();
        KitIcons::paint(painter, QStringLiteral("plus"), QRectF(2, (height() - side) / 2, side, side), colors.text,
                        KitIcons::Weight::semibold);
        painter.setFont(font());
        painter.setPen(colors.text);
        painter.drawText(QRectF(side + 8, 0, width() - side - 8, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    void changeEvent(QEvent* event) override
    {
        QAbstractButton::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            updateGeometry();
    }
};

// One item of the trail: the person's short name; the current person's bold and disabled.
class CrumbButton final : public QAbstractButton {
public:
    CrumbButton(const QString& text, bool current, QWidget* parent)
        : QAbstractButton(parent), m_label(text), m_current(current)
    {
        // A person's name: an "&" in it is shown, not taken as a shortcut mark.
        setText(plainMenuText(text));
        setAccessibleName(text);
        setCursor(current ? Qt::ArrowCursor : Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setEnabled(!current);
        setFont(ViewTheme::current().styleFont(KitTextStyle::subheadline, current ? QFont::Bold : QFont::Medium));
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        return {int(std::ceil(metrics.horizontalAdvance(m_label))) + 12, std::max(32, int(std::ceil(metrics.height())))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const KitColors& colors = ViewTheme::current().colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (hasFocus()) {
            painter.setPen(QPen(colors.primary, 1.5));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
        painter.setFont(font());
        painter.setPen(colors.text);
        painter.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
    bool m_current;
};

// The chevron between trail items: decoration.
class CrumbChevron final : public QWidget {
public:
    explicit CrumbChevron(QWidget* parent) : QWidget(parent)
    {
        static const bool installed = (QAccessible::installFactory(factory), true);
        Q_UNUSED(installed);
        setObjectName(QStringLiteral("crumbChevron"));
        setFixedSize(int(std::ceil(glyphSide())), 32);
        // The colour follows the theme.
        connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));
    }
    static QAccessibleInterface* factory(const QString&, QObject* object)
    {
        auto* widget = qobject_cast<QWidget*>(object);
        if (widget && widget->objectName() == QLatin1String("crumbChevron"))
            return new HiddenAccessible(widget);
        return nullptr;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double side = glyphSide();
        KitIcons::paint(painter, QStringLiteral("chevron.right"), QRectF(0, (height() - side) / 2, side, side),
                        ViewTheme::current().colors().textSecondary, KitIcons::Weight::semibold);
    }

private:
    // A fixed 11 points: unlike the trail's names, it does not follow the text scale.
    static double glyphSide() { return KitIcons::boxFor(11); }
};

// The trail's strip: the surface with a rule along its bottom.
class CrumbStrip final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const KitColors& colors = ViewTheme::current().colors();
        QPainter painter(this);
        painter.fillRect(rect(), colors.surface);
        painter.fillRect(QRect(0, height() - 1, width(), 1), colors.divider);
    }
};

QString sheetKey(const char* kind, const QString& id, const QString& detail = {})
{
    return QString::fromLatin1(kind) + QLatin1Char('|') + id + QLatin1Char('|') + detail;
}

} // namespace

void RelativesTreeView::State::follow(KinTreePort* port)
{
    if (m_port == port)
        return;
    if (m_port)
        disconnect(m_port, nullptr, this, nullptr);
    m_port = port;
    if (!port)
        return;
    connect(port, &KinTreePort::saved, this, &State::saved);
    connect(port, &KinTreePort::saveFailed, this, &State::saveFailed);
}

void RelativesTreeView::State::saved(const QUuid& ticket)
{
    const auto sent = m_sent.find(ticket);
    if (sent == m_sent.end())
        return;
    const bool removal = sent->second.key.isEmpty();
    if (!removal)
        failed.erase(sent->second.key);
    m_sent.erase(sent);
    // Only the deleted person's page goes: a page opened on top meanwhile stays where it is.
    if (removal && m_navigator && !m_entry.isNull() && m_navigator->current().id == m_entry)
        m_navigator->pop();
}

void RelativesTreeView::State::saveFailed(const QUuid& ticket, const QString& failure)
{
    const auto sent = m_sent.find(ticket);
    if (sent == m_sent.end())
        return;
    // Kept with what was typed, for the next opening of the same sheet.
    if (!sent->second.key.isEmpty())
        failed[sent->second.key] = Kept{sent->second.model};
    m_sent.erase(sent);
    if (m_page)
        m_page->showFailure(failure);
}

RelativesTreeView::RelativesTreeView(QPointer<KinTreePort> tree, std::optional<QString> focusId,
                                     std::optional<std::vector<QString>> path, PaneNavigator* navigator,
                                     std::shared_ptr<State> state, QWidget* parent)
    : QWidget(parent), m_tree(std::move(tree)), m_focusId(std::move(focusId)), m_path(std::move(path)),
      m_navigator(navigator), m_state(state ? std::move(state) : std::make_shared<State>())
{
    setObjectName(QStringLiteral("relativesPage"));
    if (navigator)
        m_entry = navigator->current().id;
    m_state->m_page = this;
    m_state->m_navigator = navigator;
    m_state->m_entry = m_entry;
    m_state->follow(m_tree);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_toast = new Toast(this);
    if (m_tree) {
        connect(m_tree, &KinTreePort::treeChanged, this, &RelativesTreeView::rebuild);
        connect(m_tree, &KinTreePort::isSavingChanged, this, [this] {
            if (m_scroll && m_tree)
                m_scroll->setEnabled(!m_tree->isSaving());
        });
    }
    rebuild();
}

RelativesTreeView::~RelativesTreeView()
{
    if (m_sheet)
        delete m_sheet.data();
}

std::function<QWidget*(PaneNavigator&)> RelativesTreeView::page(QPointer<KinTreePort> tree,
                                                               std::optional<QString> focusId,
                                                               std::optional<std::vector<QString>> path)
{
    // One state per entry: the page's widget is made again each time it comes back on top.
    auto state = std::make_shared<State>();
    return [tree, focusId, path, state](PaneNavigator& navigator) -> QWidget* {
        return new RelativesTreeView(tree, focusId, path, &navigator, state);
    };
}

void RelativesTreeView::push(PaneNavigator& navigator, QPointer<KinTreePort> tree, const QString& personId)
{
    navigator.push(page(std::move(tree), personId, std::vector<QString>{personId}), TreeText::myFamily);
}

std::vector<QString> RelativesTreeView::resolvedPath() const
{
    if (m_path)
        return *m_path;
    if (m_tree && m_tree->tree())
        return {m_tree->tree()->egoId};
    return {};
}

QString RelativesTreeView::title() const
{
    switch (m_shows) {
    case Shows::noTree: return TreeText::myFamily;
    case Shows::notFound: return TreeText::relativesFallbackTitle;
    case Shows::person: return m_focus->title();
    }
    return {};
}

KinSheetView* RelativesTreeView::sheet() const { return m_sheet.data(); }

QMessageBox* RelativesTreeView::deleteBox() const { return m_deleteBox.data(); }

bool RelativesTreeView::sectionsEnabled() const { return m_scroll && m_scroll->isEnabled(); }

QAbstractButton* RelativesTreeView::button(const QString& text) const
{
    for (QAbstractButton* b : m_buttons)
        if (b->text() == text)
            return b;
    return nullptr;
}

void RelativesTreeView::rebuild()
{
    const int scrolled = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    if (m_scaffold) {
        // Later: this may run inside a click of the old page.
        m_scaffold->hide();
        m_layout->removeWidget(m_scaffold);
        m_scaffold->deleteLater();
    }
    m_scaffold = nullptr;
    m_note = nullptr;
    m_delete = nullptr;
    m_scroll = nullptr;
    m_crumbBar = nullptr;
    m_crumbs.clear();
    m_buttons.clear();
    m_cards.clear();
    m_headerName = nullptr;
    m_headerYear = nullptr;

    const std::optional<KinTree>* tree = m_tree ? &m_tree->tree() : nullptr;
    m_focus.reset();
    if (!tree || !tree->has_value()) {
        m_shows = Shows::noTree;
    } else {
        m_focus = RelativesFocus::make(**tree, m_focusId);
        m_shows = m_focus ? Shows::person : Shows::notFound;
    }

    QWidget* content = nullptr;
    if (m_shows == Shows::person) {
        content = makeContent(*m_focus);
        if (m_focus->canDelete())
            m_delete = new IconButton(QStringLiteral("trash"), TreeText::deleteAction, 16, std::nullopt,
                                      [this] { askToDelete(); });
    } else {
        m_note = new CenteredNote(m_shows == Shows::noTree ? CommunityText::noUser : TreeText::recordNotFound);
        content = m_note;
    }
    m_scaffold = new PaneScaffold(m_navigator, title(), std::nullopt, m_delete, content, this);
    m_layout->addWidget(m_scaffold);
    if (m_scroll) {
        m_scroll->setEnabled(!(m_tree && m_tree->isSaving()));
        m_scroll->verticalScrollBar()->setValue(scrolled);
    }
    m_toast->raise();
}

QWidget* RelativesTreeView::makeContent(const RelativesFocus& focus)
{
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const std::vector<QString> path = resolvedPath();
    if (path.size() >= 2)
        column->addWidget(makeBreadcrumbs(path));

    m_scroll = plainScrollArea(content);
    auto* holder = new QWidget(m_scroll);
    auto* centring = new QHBoxLayout(holder);
    centring->setContentsMargins(24, 16, 24, 40);
    auto* sections = new QWidget(holder);
    // The column's greatest width holds its side insets.
    sections->setMaximumWidth(maxColumnWidth - 2 * 24);
    auto* rows = new QVBoxLayout(sections);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    centring->addStretch(0);
    centring->addWidget(sections, 1);
    centring->addStretch(0);

    // The header: who the page is about.
    auto* header = new QWidget(sections);
    {
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 20);
        row->setSpacing(12);
        row->addWidget(new KinAvatarView(KinAvatar{focus.person.gender, focus.person.avatarUrl, 52, false}, header), 0,
                       Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_headerName = kitLabel(focus.headerName(), theme.sizeFont(18, QFont::Bold), colors.text, header);
        followTextSize(m_headerName, 18, QFont::Bold);
        m_headerName->setWordWrap(true);
        texts->addWidget(m_headerName);
        QString spoken = focus.headerName();
        if (const auto year = focus.headerYear()) {
            m_headerYear = kitLabel(*year, KitTextStyle::subheadline, std::nullopt, colors.textSecondary, header);
            texts->addWidget(m_headerYear);
            spoken += QStringLiteral(", ") + *year;
        }
        row->addLayout(texts, 1);
        // One element for a reader: the name and the year, not each line again.
        setAccessibleLeaf(header, QAccessible::StaticText);
        header->setAccessibleName(spoken);
    }
    rows->addWidget(header);

    QVBoxLayout* body = nullptr;
    const KinPerson person = focus.person;
    rows->addWidget(section(TreeText::spouseSection, sections, body));
    if (focus.spouse)
        body->addWidget(card(*focus.spouse, std::nullopt, sections));
    else
        body->addWidget(addButton(TreeText::addSpouse, [this, person] { addRelative(person, {KinRelation::spouse}); },
                                  sections), 0, Qt::AlignLeft);

    rows->addWidget(section(TreeText::parentsSection, sections, body));
    const auto parents = [&](const std::optional<KinPerson>& parent, const QString& label, bool father) {
        if (parent) {
            body->addWidget(card(*parent, label, sections));
            body->addWidget(addButton(father ? TreeText::changeFather : TreeText::changeMother,
                                      [this, father] { changeParent(father); }, sections),
                            0, Qt::AlignLeft);
            return;
        }
        const auto& list = father ? KinRelations::fathers : KinRelations::mothers;
        std::vector<KinRelation> relations(list.begin(), list.end());
        body->addWidget(addButton(father ? TreeText::addFather : TreeText::addMother,
                                  [this, person, relations] { addRelative(person, relations); }, sections),
                        0, Qt::AlignLeft);
    };
    parents(focus.father, focus.fatherLabel(), true);
    parents(focus.mother, focus.motherLabel(), false);

    const auto group = [&](const QString& title, const std::vector<KinPerson>& people, const QString& add,
                           std::vector<KinRelation> relations) {
        rows->addWidget(section(title, sections, body));
        for (const KinPerson& relative : people)
            body->addWidget(card(relative, std::nullopt, sections));
        body->addWidget(addButton(add, [this, person, relations] { addRelative(person, relations); }, sections), 0,
                        Qt::AlignLeft);
    };
    group(TreeText::siblingsSection, focus.siblings, TreeText::addSibling,
          {KinRelations::siblings.begin(), KinRelations::siblings.end()});
    group(TreeText::childrenSection, focus.children, TreeText::addChild,
          {KinRelations::children.begin(), KinRelations::children.end()});
    rows->addStretch(1);

    m_scroll->setWidget(holder);
    column->addWidget(m_scroll, 1);
    return content;
}

QWidget* RelativesTreeView::section(const QString& title, QWidget* parent, QVBoxLayout*& body)
{
    auto* block = new QWidget(parent);
    body = new QVBoxLayout(block);
    body->setContentsMargins(0, 0, 0, 16);
    body->setSpacing(8);
    auto* heading = kitLabel(title, ViewTheme::current().sizeFont(15, QFont::Bold), ViewTheme::current().colors().text,
                             block);
    followTextSize(heading, 15, QFont::Bold);
    heading->setContentsMargins(0, 4, 0, 0);
    heading->setAccessibleName(title);
    setAccessibleLeaf(heading, QAccessible::Heading);
    body->addWidget(heading);
    return block;
}

QAbstractButton* RelativesTreeView::addButton(const QString& text, std::function<void()> action, QWidget* parent)
{
    auto* b = new AddButton(text, parent);
    followTextStyle(b, KitTextStyle::body, QFont::DemiBold);
    connect(b, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    m_buttons.push_back(b);
    return b;
}

RelativeCard* RelativesTreeView::card(const KinPerson& person, const std::optional<QString>& relLabel, QWidget* parent)
{
    auto* c = new RelativeCard(person, RelativesFocus::cardSubtitle(person, relLabel),
                               [this, person] { focusOn(person); }, [this, person] { editPerson(person); }, parent);
    m_cards.push_back(c);
    return c;
}

QWidget* RelativesTreeView::makeBreadcrumbs(const std::vector<QString>& path)
{
    auto* strip = new CrumbStrip;
    auto* outer = new QVBoxLayout(strip);
    outer->setContentsMargins(0, 0, 0, 1);
    auto* scroll = new QScrollArea(strip);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* row = new QWidget(scroll);
    row->setAutoFillBackground(false);
    auto* items = new QHBoxLayout(row);
    items->setContentsMargins(12, 0, 12, 0);
    items->setSpacing(2);
    const auto crumbs = RelativesFocus::breadcrumbs(*m_tree->tree(), path);
    for (size_t i = 0; i < crumbs.size(); ++i) {
        if (i > 0)
            items->addWidget(new CrumbChevron(row));
        auto* crumb = new CrumbButton(crumbs[i].label, crumbs[i].isLast, row);
        connect(crumb, &QAbstractButton::clicked, this, [this, i] { popPath(int(i)); });
        items->addWidget(crumb);
        m_crumbs.push_back(crumb);
    }
    items->addStretch(1);
    scroll->setWidget(row);
    scroll->setFixedHeight(row->sizeHint().height());
    outer->addWidget(scroll);
    m_crumbBar = strip;
    // Shown at its end: the current person in view.
    QPointer<QScrollArea> area(scroll);
    QMetaObject::invokeMethod(scroll, [area] {
        if (area)
            area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
    }, Qt::QueuedConnection);
    return strip;
}

void RelativesTreeView::addRelative(const KinPerson& anchor, std::vector<KinRelation> relations)
{
    QStringList raw;
    for (KinRelation r : relations)
        raw.push_back(rawValue(r));
    const QString anchorId = anchor.id;
    present(sheetKey("add", anchorId, raw.join(QLatin1Char(','))), KinPersonDraft::Add{relations, anchor.gender},
            [anchorId](KinTreePort& tree, QUuid ticket, const KinPersonDraft& draft) {
                tree.add(ticket, draft.relation, anchorId, draft.makeData());
            });
}

void RelativesTreeView::changeParent(bool father)
{
    if (!m_focus)
        return;
    const auto& list = father ? KinRelations::fathers : KinRelations::mothers;
    const QString personId = m_focus->person.id;
    present(sheetKey("parent", personId, father ? QStringLiteral("father") : QStringLiteral("mother")),
            KinPersonDraft::Add{{list.begin(), list.end()}, std::nullopt},
            [personId, father](KinTreePort& tree, QUuid ticket, const KinPersonDraft& draft) {
                tree.changeParent(ticket, personId, father, draft.relation, draft.makeData());
            });
}

void RelativesTreeView::editPerson(const KinPerson& person)
{
    const QString personId = person.id;
    present(sheetKey("edit", personId), KinPersonDraft::Edit{person},
            [personId](KinTreePort& tree, QUuid ticket, const KinPersonDraft& draft) {
                tree.edit(ticket, personId, draft.makeEdit());
            });
}

void RelativesTreeView::present(QString key, KinPersonDraft::Mode mode, Send send)
{
    if (!m_tree)
        return;
    dismissSheet();
    std::shared_ptr<KinPersonSheetModel> model;
    // The sheet whose save failed comes back as it was left.
    if (const auto kept = m_state->failed.find(key); kept != m_state->failed.end())
        model = kept->second.model;
    else
        model = m_tree->sheet(std::move(mode));
    m_request = SheetRequest{std::move(key), model, std::move(send)};
    m_sheet = new KinSheetView(model, [this] { dismissSheet(); }, [this](KinPersonDraft draft) { submit(std::move(draft)); },
                               this);
    m_sheet->setWindowModality(Qt::WindowModal);
    m_sheet->show();
}

void RelativesTreeView::dismissSheet()
{
    m_request.reset();
    if (KinSheetView* sheet = m_sheet.data()) {
        m_sheet = nullptr;
        // Later: this runs inside a click of the sheet.
        sheet->hide();
        sheet->deleteLater();
    }
}

void RelativesTreeView::submit(KinPersonDraft draft)
{
    if (!m_request)
        return;
    const SheetRequest request = *m_request;
    // The sheet closes before the tree is asked.
    dismissSheet();
    if (!m_tree)
        return;
    const QUuid ticket = QUuid::createUuid();
    m_state->m_sent[ticket] = State::Sent{request.key, request.model};
    request.send(*m_tree, ticket, draft);
}

void RelativesTreeView::showFailure(const QString& failure)
{
    m_toast->setMessage(failure);
    m_toast->raise();
}

void RelativesTreeView::focusOn(const KinPerson& relative)
{
    if (!m_navigator)
        return;
    std::vector<QString> path = resolvedPath();
    path.push_back(relative.id);
    m_navigator->push(page(m_tree, relative.id, std::move(path)), RelativesFocus::cardTitle(relative));
}

void RelativesTreeView::popPath(int index)
{
    const int n = int(resolvedPath().size());
    QPointer<PaneNavigator> navigator = m_navigator;
    for (int k = 0; k < n - 1 - index && navigator; ++k)
        navigator->pop();
}

void RelativesTreeView::askToDelete()
{
    if (!m_focus || m_deleteBox)
        return;
    const KinPerson person = m_focus->person; // the one focused now, whatever comes later
    auto* box = new QMessageBox(QMessageBox::Warning, TreeText::deleteQuestion, TreeText::deleteQuestion,
                                QMessageBox::NoButton, this);
    box->setInformativeText(TreeText::deleteMessage);
    box->addButton(CommunityText::cancel, QMessageBox::RejectRole);
    QPushButton* remove = box->addButton(TreeText::deleteAction, QMessageBox::DestructiveRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QMessageBox::buttonClicked, this, [this, remove, person](QAbstractButton* clicked) {
        if (clicked == remove)
            deletePerson(person);
    });
    m_deleteBox = box;
    box->open();
}

void RelativesTreeView::deletePerson(const KinPerson& person)
{
    if (!m_tree)
        return;
    const QUuid ticket = QUuid::createUuid();
    m_state->m_sent[ticket] = State::Sent{};
    m_tree->remove(ticket, person.id);
}

} // namespace qelt
