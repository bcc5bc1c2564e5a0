#pragma once
// The feed section of the main window: the pane owns the choice of family and shows
// columns over that choice's feed, seen through its port; choosing another family makes new columns,
// so every open sheet, thread, toast and confirmation starts empty again. The columns
// are the posts (header, family pills, cards or a state) and, beside them from a
// width of 760 or alone below it, the comments of the post whose thread is open.

#include "FeedPane/FeedPaneModel.h"
#include "FeedParts/FeedPostCard.h"
#include "FeedParts/CreatePostSheet.h"
#include "FeedParts/FeedCommentsColumn.h"
#include "FeedParts/FeedViewLinks.h"

#include "FeedParts/FeedPhotoViewer.h"

#include <QtCore/QPointer>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;

class QPushButton;
class QStackedWidget;

namespace qelt {

class CreatePostSheet;
class FeedCommentsColumn;
class FeedThread;
class FeedPostList;
class SocialPill;
class SocialStateView;
class Toast;

namespace FeedPaneTexts {
inline const QString channels = QStringLiteral("Найти или создать канал");
inline const QString refresh = QStringLiteral("Обновить");
} // namespace FeedPaneTexts

struct FeedPaneLinks {
    FeedViewLinks views;
    std::function<void()> openChannelCatalog;
};

class FeedColumns final : public QWidget {
    Q_OBJECT
public:
    static constexpr int narrowBelow = 760;
    static constexpr int commentsWidth = 360;

    FeedColumns(FeedPaneModel& model, FeedSection& feed, FeedPaneLinks links, QWidget* parent = nullptr);
    ~FeedColumns() override;

    FeedSection& store() const { return *m_store; }
    const std::optional<QString>& openPost() const { return m_openPost; }
    FeedThread* comments() const { return m_comments.get(); }
    FeedCommentsColumn* commentsColumn() const { return m_column; }
    QWidget* postsColumn() const { return m_postsColumn; }
    FeedPostList* list() const { return m_list; }
    QStackedWidget* content() const { return m_content; }
    SocialStateView* stateView() const { return m_state; }
    QWidget* emptyState() const { return m_empty; }
    QPushButton* emptyButton() const { return m_emptyButton; }
    QLabel* title() const { return m_title; }
    const std::vector<SocialPill*>& pills() const { return m_pills; }
    QWidget* pillsRow() const { return m_pillsArea; }
    Toast* toast() const { return m_toast; }
    CreatePostSheet* composer() const { return m_composer; }
    QMessageBox* confirm() const { return m_confirm; }
    // The photo sheet while it is open.
    FeedPhotoViewer* photoViewer() const { return m_photoViewer; }

    // The cards' actions.
    void toggleComments(const QString& postId);
    void closeComments();
    void like(const QString& postId);
    void react(const QString& postId, FeedReaction reaction);
    void act(const QString& postId, FeedCardEntry entry);
    // Opens the post's photos in their sheet at the photo.
    void openPhoto(const QString& postId, int photoIndex);
    void askToDelete(const Post& post);
    void report(const Post& post);
    void openComposer();
    void refresh();
    void setToast(std::optional<QString> text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::optional<Post> postOf(const QString& id) const;
    bool isMine(const Post& post) const;
    void storeChanged();
    void rebuildPills();
    void updateColumn();
    void place();

    FeedPaneModel& m_model;
    QPointer<FeedSection> m_store;
    FeedPaneLinks m_links;
    std::optional<QString> m_openPost;
    std::shared_ptr<FeedThread> m_comments;
    QPointer<FeedCommentsColumn> m_column;
    QWidget* m_postsColumn = nullptr;
    QWidget* m_divider = nullptr;
    QLabel* m_title = nullptr;
    QScrollArea* m_pillsArea = nullptr;
    QWidget* m_pillsHolder = nullptr;
    std::vector<SocialPill*> m_pills;
    QStackedWidget* m_content = nullptr;
    SocialStateView* m_state = nullptr;
    QWidget* m_empty = nullptr;
    QPushButton* m_emptyButton = nullptr;
    FeedPostList* m_list = nullptr;
    Toast* m_toast = nullptr;
    QPointer<CreatePostSheet> m_composer;
    QPointer<QMessageBox> m_confirm;
    QPointer<FeedPhotoViewer> m_photoViewer;
};

class FeedPane final : public QWidget {
    Q_OBJECT
public:
    FeedPane(FeedPaneModel::Sources sources, FeedPaneLinks links, QWidget* parent = nullptr);
    ~FeedPane() override;

    FeedPaneModel& model() const { return *m_model; }
    FeedColumns* columns() const { return m_columns; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    std::unique_ptr<FeedPaneModel> m_model;
    FeedPaneLinks m_links;
    QHBoxLayout* m_layout = nullptr;
    QPointer<FeedColumns> m_columns;
};

} // namespace qelt
