/*
 * Declares a list model with its painted rows and four pages that sit on top of ports handed in
 * from outside. In the search page a row number links the parts: the delegate reports the row
 * whose capsule was pressed, and the page's join takes such a row. Each page holds its port by
 * shared pointer and overrides showEvent, so work tied to being shown has one entry point. The
 * moderation and detail pages also declare a private rebuild, separate from showEvent.
 */
#pragma once
// The families section's pages: finding a family and asking to join it, creating the
// family of one's own surname, one family's page (crest, counts, hub strip, chat, tree,
// moderation; the crest replaced from a picture file) and its moderators' two queues.
// Each page owns its store (shared with the tasks it starts, which hold the page only
// weakly: a page gone meanwhile is not touched) and loads it each time it is shown.

#include "Families/FamiliesContext.h"
#include "Families/FamilyRecords.h"
#include "ViewKit/PaintedListAccessible.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QWidget>

#include <memory>

// Forward declarations are enough here because these types appear only as pointers. A source file
// that calls into one of them, or passes it on as a QWidget, must include its full header.
class QButtonGroup;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QProgressBar;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace qelt {

class CenteredNote;
class CrestPictures;
class DecisionButtons;
class FamilyCrest;
class FamilyHubStrip;
class FormField;
class IconButton;
class ImagePicker;
class KitSpinner;
class PaneNavigator;
class PrimaryButton;
class SearchField;
class Toast;
class WideButton;

class FamilyResultsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    // Numbering starts at Qt::UserRole so that the roles stay clear of Qt's own, such as
    // DisplayRole. UserRole is 256, which makes membersRole 257 and avatarRole 258.
    enum Role { joinedRole = Qt::UserRole, membersRole, avatarRole };
    using QAbstractListModel::QAbstractListModel;
    // The families and the joined set arrive together, so a caller cannot replace the rows and
    // forget the set that goes with them. Both are taken by value and can be moved in.
    void setFamilies(QList<Family> families, QSet<QString> joined);
    // The reference is to the model's own list. Its contents, and any row number worked out from
    // it, hold only until the next setFamilies.
    const QList<Family>& families() const { return m_families; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<Family> m_families;
    // Kept beside the records, not inside them, so a membership test is a hash lookup instead of a
    // walk through a list.
    QSet<QString> m_joined;
};

// The join capsule has no widget of its own, so drawing and pressing both go through this
// delegate. joinRect is static and works from the row's rectangle alone, which lets painting, hit
// testing and outside callers share one geometry.
class FamilyResultDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The callback gets a position in the model, not a family, so it has to be used before the
    // rows change.
    FamilyResultDelegate(QListView* view, std::function<void(int row)> join);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where the join capsule of a row of `rect` lies.
    static QRectF joinRect(const QRectF& rect);

protected:
    // Qt passes an item's mouse events here before it considers opening an editor, which is how a
    // painted capsule can react to a click. Returning true tells the view that the event has been
    // dealt with.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    std::function<void(int)> m_join;
    CrestPictures* m_pictures;
};

// A screen reader reads each found family with its «Вступить» inside it.
class FindFamilyView final : public QWidget, private PaintedListRows {
    Q_OBJECT
public:
    FindFamilyView(std::shared_ptr<FindFamilyPort> port, PaneNavigator* navigator, QWidget* parent = nullptr);
    SearchField* field() const { return m_field; }
    QProgressBar* progress() const { return m_progress; }
    CenteredNote* note() const { return m_note; }
    QListView* list() const { return m_list; }
    Toast* toast() const { return m_toast; }
    // Dereferences a pointer that starts as null, so it may be called only once the model has been
    // set.
    const FamilyResultsModel& model() const { return *m_model; }
    void search();
    // The row counts within the results held now. After another search the same number may mean
    // another family.
    void join(int row);

protected:
    // Qt also sends show events when a minimised window comes back, so this can run many times in
    // the life of one page.
    void showEvent(QShowEvent* event) override;

private:
    std::vector<PaintedListRow> accessibleRows() const override;
    // A row has no press action and no menu, so this and showRowMenu are empty; they exist to
    // satisfy the interface. What can be pressed is a part inside the row, through pressPart.
    void pressRow(const QString&) override {}
    void showRowMenu(const QString&) override {}
    // The row and the part are named by string ids here, whereas join takes a position.
    void pressPart(const QString& rowId, const QString& partId) override;

    void refresh();

    std::shared_ptr<FindFamilyPort> m_port;
    SearchField* m_field = nullptr;
    QProgressBar* m_progress = nullptr;
    QStackedWidget* m_content = nullptr;
    CenteredNote* m_note = nullptr;
    QListView* m_list = nullptr;
    FamilyResultsModel* m_model = nullptr;
    Toast* m_toast = nullptr;
    // One join per family in flight from this page.
};

class CreateFamilyView final : public QWidget {
    Q_OBJECT
public:
    CreateFamilyView(std::shared_ptr<MyFamiliesPort> families, std::shared_ptr<FamiliesContext> context,
                     std::function<void(QString)> onCreated, PaneNavigator* navigator, QWidget* parent = nullptr);
    QLabel* ruleNote() const { return m_rule; }
    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    FormField* nameForm() const { return m_nameForm; }
    PrimaryButton* createButton() const { return m_create; }
    Toast* toast() const { return m_toast; }
    bool isSaving() const { return m_saving; }
    void submit();

protected:
    void showEvent(QShowEvent* event) override;
    // Return that no child took (the description keeps its own for line breaks) creates.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setSaving(bool saving);
    void created(bool created, const QString& error);
    QString lastName() const;
    void showRule();

    std::shared_ptr<MyFamiliesPort> m_families;
    std::shared_ptr<FamiliesContext> m_context;
    // Calling an empty std::function throws std::bad_function_call, so the page needs a real
    // callback or a test before the call.
    std::function<void(QString)> m_onCreated;
    QLabel* m_rule = nullptr;
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_description = nullptr;
    FormField* m_nameForm = nullptr;
    PrimaryButton* m_create = nullptr;
    Toast* m_toast = nullptr;
    bool m_saving = false;
    bool m_prefilled = false;
};

class FamilyModerationView final : public QWidget {
    Q_OBJECT
public:
    FamilyModerationView(std::shared_ptr<FamilyModerationPort> port, QString familyName, PaneNavigator* navigator,
                         QWidget* parent = nullptr);
    int tab() const { return m_tab; }
    void setTab(int tab);
    QToolButton* tabButton(int tab) const;
    // Tab 0 gives the join queue and every other number the tree queue, so content(5) returns the
    // tree stack and not null.
    QStackedWidget* content(int tab) const { return tab == 0 ? m_joins : m_tree; }
    Toast* toast() const { return m_toast; }
    IconButton* refreshButton() const { return m_refresh; }
    // The decision buttons of the request's card, none when it is not shown.
    DecisionButtons* decisionsOf(const QString& requestId) const;
    // The id is a copy, so it stays valid even if a rebuild deletes the card it was read from.
    void decide(int tab, QString requestId, bool approve);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    // Both queues can share this one routine, with the caller supplying the texts and the card
    // builder. The optional error tells "no failure" apart from a failure whose text is empty. The
    // builder comes by reference, so it must be run during the call and not stored.
    void fill(QStackedWidget* stack, bool loaded, bool empty, const std::optional<QString>& error,
              const QString& emptyText, const std::function<void(QVBoxLayout*)>& cards);

    std::shared_ptr<FamilyModerationPort> m_port;
    QString m_familyName;
    int m_tab = 0;
    QButtonGroup* m_tabs = nullptr;
    QStackedWidget* m_segments = nullptr;
    QStackedWidget* m_joins = nullptr;
    QStackedWidget* m_tree = nullptr;
    IconButton* m_refresh = nullptr;
    Toast* m_toast = nullptr;
    // Cards can be deleted while their entries remain; the QPointer then turns null, so a found
    // entry still needs a null test. decisionsOf is given no tab, so request ids must differ
    // between the two queues.
    QHash<QString, QPointer<DecisionButtons>> m_decisions;
};

class FamilyDetailView final : public QWidget {
    Q_OBJECT
public:
    FamilyDetailView(std::shared_ptr<FamilyDetailPort> port, std::shared_ptr<FamiliesContext> context,
                     PaneNavigator* navigator, QWidget* parent = nullptr);
    // The reference does not keep the port alive. Work that may outlast the page needs its own
    // shared pointer.
    FamilyDetailPort& port() const { return *m_port; }
    QLabel* titleLabel() const;
    IconButton* refreshButton() const { return m_refresh; }
    IconButton* settingsButton() const { return m_settings; }
    QAbstractButton* crestBadge() const { return m_badge; }
    FamilyCrest* crest() const { return m_crest; }
    FamilyHubStrip* strip() const { return m_strip; }
    QList<WideButton*> actions() const;
    QLabel* nameLabel() const { return m_name; }
    QLabel* countsLabel() const { return m_counts; }
    QLabel* descriptionLabel() const { return m_description; }
    Toast* toast() const { return m_toast; }
    QWidget* shownState() const;
    bool isPreparingCrest() const;
    void pickCrest();
    void openChat();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void rebuildActions();

    std::shared_ptr<FamilyDetailPort> m_port;
    std::shared_ptr<FamiliesContext> m_context;
    // The navigator is not owned here and may be deleted first. The QPointer then reads as null
    // and must be tested before use.
    QPointer<PaneNavigator> m_navigator;
    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    IconButton* m_refresh = nullptr;
    IconButton* m_settings = nullptr;
    QStackedWidget* m_states = nullptr;
    QWidget* m_column = nullptr;
    CenteredNote* m_error = nullptr;
    QWidget* m_loading = nullptr;
    FamilyCrest* m_crest = nullptr;
    QAbstractButton* m_badge = nullptr;
    KitSpinner* m_badgeSpinner = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_counts = nullptr;
    QLabel* m_description = nullptr;
    FamilyHubStrip* m_strip = nullptr;
    QString m_stripFamily;
    QVBoxLayout* m_actions = nullptr;
    Toast* m_toast = nullptr;
    ImagePicker* m_picker = nullptr;
};

} // namespace qelt
