#pragma once
// What a section page's content area shows besides its cards: the empty state, the error
// with its retry, the spinner of a load; the header's refresh button, which owns the page's
// Ctrl+R; and the first load of a page, started once when the page is first shown.

#include "CommunityKit/CommunityText.h"
#include "ViewKit/SocialPaneParts.h"

#include <QtCore/QPointer>
#include <QtGui/QShortcut>
#include <QtWidgets/QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace qelt {

class IconButton;
class KitSpinner;

// The page kit's own words; those the community screens share are the core's catalogue's.
struct SectionTexts {
    static inline const QString retry = QStringLiteral("Повторить");
    static inline const QString refreshHelp = QStringLiteral("Обновить (Ctrl+R)");
    static inline const QString& menu = CommunityText::menu;
    static inline const QString& archive = CommunityText::archive;
    static inline const QString& proposals = CommunityText::proposals;
    static inline const QString& archiveQuestion = CommunityText::archiveQuestion;
    static inline const QString& deleteForeverQuestion = CommunityText::deleteForeverQuestion;
    static inline const QString& cancel = CommunityText::cancel;
    static inline const QString& remove = CommunityText::deleteAction;
    static inline const QString& toArchive = CommunityText::toArchive;
};

class SectionEmptyView final : public QWidget {
    Q_OBJECT
public:
    SectionEmptyView(const QString& systemImage, const QString& title, const std::optional<QString>& hint,
                     QWidget* parent = nullptr);
    QLabel* titleLabel() const { return m_title; }
    QLabel* hintLabel() const { return m_hint; }

private:
    QLabel* m_title = nullptr;
    QLabel* m_hint = nullptr;
};

// The panes' loading-or-failure state, as a section page shows it.
class SectionErrorView final : public SocialStateView {
    Q_OBJECT
public:
    SectionErrorView(const QString& message, std::function<void()> retry, QWidget* parent = nullptr);
    // None without a retry.
    QPushButton* retryButton() const { return m_hasRetry ? SocialStateView::retryButton() : nullptr; }

private:
    bool m_hasRetry = false;
};

class SectionLoadingView final : public SocialStateView {
    Q_OBJECT
public:
    explicit SectionLoadingView(QWidget* parent = nullptr);
};

// The spinner while a refresh runs, else the refresh icon, in one 30 x 30 place. Ctrl+R
// refreshes as long as the page holding the button is on screen, also while the spinner
// shows; the button does not block a second refresh.
class SectionRefreshButton final : public QWidget {
    Q_OBJECT
public:
    // The property that marks a section page, the shortcut's scope; the window without one.
    static constexpr const char* pageProperty = "sectionPage";

    SectionRefreshButton(bool loading, std::function<void()> action, QWidget* parent = nullptr);
    ~SectionRefreshButton() override;
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    IconButton* iconButton() const { return m_icon; }
    KitSpinner* spinner() const { return m_spinner; }
    QShortcut* shortcut() const { return m_shortcut; }
    QWidget* page() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<void()> m_action;
    bool m_loading = false;
    QStackedLayout* m_stack = nullptr;
    IconButton* m_icon = nullptr;
    KitSpinner* m_spinner = nullptr;
    QPointer<QShortcut> m_shortcut;
};

// Calls `start` on the widget's first show, once for the widget's life: it starts the page's
// load and returns at once. A page hidden while the load runs keeps it running (the load
// belongs to the page's store), and showing the page again starts nothing.
void onFirstAppear(QWidget* widget, std::function<void()> start);

} // namespace qelt
