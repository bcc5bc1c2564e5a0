#pragma once
// One family's tree page, "Древо · <фамилия>": a switch between the user's living kin tree
// and the family's formal tree; on the formal tab a refresh and an add action, and the
// person sheet through which a member proposes a person or a change, answered by a toast.

#include "TreeScreen/LivingTreeView.h"
#include "TreeCanvas/KinTreeSource.h"
#include "Trees/FamilyTree.h"

#include <QtCore/QPointer>
#include <QtCore/QUuid>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QStackedWidget;

namespace qelt {

class CenteredNote;
class FormalTreePort;
class FormalTreeView;
class HeritageBackground;
class KinTreeSource;
class PaneNavigator;
class Toast;

struct TreeScreenLinks {
    // The family's formal tree, made the first time the page is shown.
    std::function<std::unique_ptr<FormalTreePort>()> makeFormal;
    // Whether someone is signed in now.
    std::function<bool()> signedIn;
    // Calls `changed` for `context` whenever the signed-in user changes, so that the
    // living tab turns into the note at a sign-out and back at a sign-in.
    std::function<void(QObject* context, std::function<void()> changed)> followUser;
    // The server's heritage picture under the page.
    std::optional<QString> heritageURL;
    LivingTreeLinks living;
    // The person sheet for a new person (none) or a change; it reports through the two
    // callbacks and is closed by the screen. Without it the screen says it is not ready.
    std::function<QWidget*(FormalTreePort& tree, const std::optional<TreePerson>& person,
                           std::function<void(const QString& message)> onDone, std::function<void()> onCancel,
                           QWidget* parent)>
        personSheet;
};

class TreeScreen final : public QWidget {
    Q_OBJECT
public:
    TreeScreen(QString familyId, QString familyName, KinTreeSource& kin, PaneNavigator* nav, TreeScreenLinks links,
               QWidget* parent = nullptr);
    ~TreeScreen() override;

    bool isLiving() const { return m_living; }
    void setLiving(bool living);
    FormalTreePort* formal() const { return m_formal.get(); }
    FormalTreeView* formalView() const { return m_formalView; }
    LivingTreeView* livingView() const { return m_livingView; }
    CenteredNote* noUserNote() const { return m_noUser; }
    QWidget* headerActions() const { return m_actions; }
    QAbstractButton* refreshButton() const { return m_refresh; }
    QAbstractButton* addButton() const { return m_add; }
    Toast* toast() const { return m_toast; }
    // The open sheet's item, none when closed.
    std::optional<QUuid> sheetItem() const { return m_sheetItem; }
    QWidget* sheet() const { return m_sheet; }

    void openSheet(const std::optional<TreePerson>& person);
    // The sheet's answers carry the item they were opened for: a late answer of an
    // older sheet shows its toast but leaves a newer sheet open.
    void sheetDone(const QUuid& item, const QString& message);
    void sheetCancelled(const QUuid& item);
    void refreshFormal();

    static inline const QString refreshText = QStringLiteral("Обновить");
    static inline const QString notReadyText = QStringLiteral("Экран в разработке");

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ensureFormal();
    void showTab();

    QString m_familyId;
    QString m_familyName;
    KinTreeSource& m_kin;
    QPointer<PaneNavigator> m_nav;
    TreeScreenLinks m_links;
    std::unique_ptr<FormalTreePort> m_formal;
    bool m_living = true;
    QWidget* m_actions = nullptr;
    QAbstractButton* m_refresh = nullptr;
    QAbstractButton* m_add = nullptr;
    QAbstractButton* m_livingTab = nullptr;
    QAbstractButton* m_formalTab = nullptr;
    QStackedWidget* m_tabs = nullptr;
    QWidget* m_livingPage = nullptr;
    CenteredNote* m_noUser = nullptr;
    LivingTreeView* m_livingView = nullptr;
    FormalTreeView* m_formalView = nullptr;
    QWidget* m_formalHolder = nullptr;
    Toast* m_toast = nullptr;
    std::optional<QUuid> m_sheetItem;
    QPointer<QWidget> m_sheet;
    QWidget* m_backgroundWidget = nullptr;
    QWidget* m_contentWidget = nullptr;
};

} // namespace qelt
