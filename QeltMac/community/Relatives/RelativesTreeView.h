#pragma once
// The relatives page: the kin tree one person at a time (the person, the spouse, the
// parents, the siblings and the children), with the trail of the walk above it. From it
// relatives are added, a father or mother replaced, a relative edited in the kin sheet
// and the person deleted; each relative opened is a new page on the pane's stack, so the
// back button and the trail walk back the same way. Every page follows the account's one
// kin tree port.
//
// A save that fails keeps its sheet: opening the same sheet again (the same kind and
// person) shows what was typed, and the toast says why.

#include "Trees/KinPersonDraft.h"
#include "Trees/RelativesFocus.h"

#include <QtCore/QPointer>
#include <QtCore/QUuid>
#include <QtWidgets/QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QMessageBox;
class QScrollArea;
class QVBoxLayout;

namespace qelt {

class CenteredNote;
class IconButton;
class KinPersonSheetModel;
class KinSheetView;
class KinTreePort;
class PaneNavigator;
class PaneScaffold;
class RelativeCard;
class Toast;

class RelativesTreeView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxColumnWidth = 640;

    // What a page keeps while it is on the stack, also while another page covers it: the
    // sheets whose save failed, and what came of the saves it sent, taken while covered too.
    class State final : public QObject {
    public:
        struct Kept {
            std::shared_ptr<KinPersonSheetModel> model;
        };
        std::map<QString, Kept> failed; // by the sheet's kind and person

    private:
        friend class RelativesTreeView;
        struct Sent {
            QString key; // none: the person's delete
            std::shared_ptr<KinPersonSheetModel> model;
        };
        void follow(KinTreePort* port);
        void saved(const QUuid& ticket);
        void saveFailed(const QUuid& ticket, const QString& failure);

        QPointer<KinTreePort> m_port;
        std::map<QUuid, Sent> m_sent;
        // The entry's page on screen now, and where the entry is.
        QPointer<RelativesTreeView> m_page;
        QPointer<PaneNavigator> m_navigator;
        QUuid m_entry;
    };

    enum class Shows { noTree, notFound, person };

    // A page of the walk: `focusId` none is the tree's own person, `path` none the walk
    // that begins there. The navigator is the page's stack (none outside one).
    RelativesTreeView(QPointer<KinTreePort> tree, std::optional<QString> focusId,
                      std::optional<std::vector<QString>> path, PaneNavigator* navigator,
                      std::shared_ptr<State> state = {}, QWidget* parent = nullptr);
    ~RelativesTreeView() override;

    // The page of one person as a stack entry: `path` none begins the walk at the person.
    static std::function<QWidget*(PaneNavigator&)> page(QPointer<KinTreePort> tree, std::optional<QString> focusId,
                                                        std::optional<std::vector<QString>> path);
    // Opens the page of a person of the tree on a stack, as the living tree's "Изменить" does.
    static void push(PaneNavigator& navigator, QPointer<KinTreePort> tree, const QString& personId);

    Shows shows() const { return m_shows; }
    const std::optional<RelativesFocus>& focus() const { return m_focus; }
    std::vector<QString> resolvedPath() const;
    QString title() const;

    // The operations of the page's controls.
    void addRelative(const KinPerson& anchor, std::vector<KinRelation> relations);
    void changeParent(bool father);
    void editPerson(const KinPerson& person);
    void focusOn(const KinPerson& relative);
    void popPath(int index);
    void askToDelete();
    void deletePerson(const KinPerson& person);

    // What is on screen, for the tests and the screenshots.
    PaneScaffold* scaffold() const { return m_scaffold; }
    CenteredNote* noteLabel() const { return m_note; }
    IconButton* deleteButton() const { return m_delete; }
    QScrollArea* sectionsArea() const { return m_scroll; }
    QWidget* breadcrumbBar() const { return m_crumbBar; }
    const std::vector<QAbstractButton*>& breadcrumbButtons() const { return m_crumbs; }
    QLabel* headerName() const { return m_headerName; }
    QLabel* headerYear() const { return m_headerYear; }
    // The add and change buttons by their text, and the relatives' cards in section order.
    QAbstractButton* button(const QString& text) const;
    const std::vector<RelativeCard*>& cards() const { return m_cards; }
    KinSheetView* sheet() const;
    QMessageBox* deleteBox() const;
    Toast* toast() const { return m_toast; }
    // Saving shows through: the sections take no clicks meanwhile.
    bool sectionsEnabled() const;

private:
    // Sends the sheet's draft under the ticket.
    using Send = std::function<void(KinTreePort& tree, QUuid ticket, const KinPersonDraft& draft)>;
    struct SheetRequest {
        QString key;
        std::shared_ptr<KinPersonSheetModel> model;
        Send send;
    };

    void rebuild();
    QWidget* makeContent(const RelativesFocus& focus);
    QWidget* makeBreadcrumbs(const std::vector<QString>& path);
    QWidget* section(const QString& title, QWidget* parent, QVBoxLayout*& body);
    QAbstractButton* addButton(const QString& text, std::function<void()> action, QWidget* parent);
    RelativeCard* card(const KinPerson& person, const std::optional<QString>& relLabel, QWidget* parent);
    void present(QString key, KinPersonDraft::Mode mode, Send send);
    void submit(KinPersonDraft draft);
    void dismissSheet();
    void showFailure(const QString& failure);

    QPointer<KinTreePort> m_tree;
    std::optional<QString> m_focusId;
    std::optional<std::vector<QString>> m_path;
    QPointer<PaneNavigator> m_navigator;
    QUuid m_entry; // the stack entry the page was made for
    std::shared_ptr<State> m_state;
    Shows m_shows = Shows::noTree;
    std::optional<RelativesFocus> m_focus;
    std::optional<SheetRequest> m_request;
    QPointer<KinSheetView> m_sheet;
    QPointer<QMessageBox> m_deleteBox;

    QVBoxLayout* m_layout = nullptr;
    PaneScaffold* m_scaffold = nullptr;
    CenteredNote* m_note = nullptr;
    IconButton* m_delete = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_crumbBar = nullptr;
    std::vector<QAbstractButton*> m_crumbs;
    QLabel* m_headerName = nullptr;
    QLabel* m_headerYear = nullptr;
    std::vector<QAbstractButton*> m_buttons;
    std::vector<RelativeCard*> m_cards;
    Toast* m_toast = nullptr;
};

} // namespace qelt
