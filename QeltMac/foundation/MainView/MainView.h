#pragma once
// The main window's content: the section rail, a 1 px divider and the selected
// section. The chats show the chat list and the chat detail side by side from a
// content width of 720 px, else one of them alone. Opening another chat or channel
// builds a new pane; a new route of the same chat keeps the pane.
//
// The panes of the sections come from factories that their own views install;
// until one is installed a section shows the fallback page given here.

#include "Chats/ChatRoute.h"
#include "MainState/MainState.h"
#include "ViewKit/HeritageBackground.h"

#include <QtCore/QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QWidget>

#include <functional>
#include <map>
#include <optional>




namespace qelt {

class SectionRail;

// The chat detail with nothing open: the brand mark and how to begin.
class EmptyChatPane final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("VAMO для Linux");
    static inline const QString kHint = QStringLiteral("Выберите чат слева, чтобы начать переписку.");
    static inline const QString kShortcuts =
        QStringLiteral("Ctrl+N — новый чат  ·  Ctrl+F — поиск  ·  Ctrl+↑ / Ctrl+↓ — соседний чат");
    // The community's heritage picture lies faint behind it while the server has one.
    explicit EmptyChatPane(const std::optional<QString>& heritageURL = std::nullopt, QWidget* parent = nullptr);

    void setHeritageImageURL(const std::optional<QString>& url) { m_heritage->setImageURL(url); }
    HeritageBackground* heritage() const { return m_heritage; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    HeritageBackground* m_heritage;
};

class MainView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSplitWidth = 720;
    static constexpr int kListMin = 280, kListIdeal = 360, kListMax = 520, kDetailMin = 380;

    using PaneFactory = std::function<QWidget*()>;
    using ChatPaneFactory = std::function<QWidget*(const ChatRoute& route, bool singlePane)>;
    using ChannelPaneFactory = std::function<QWidget*(const QString& channelId)>;

    explicit MainView(MainState& state, QWidget* parent = nullptr);

    SectionRail* rail() const { return m_rail; }
    void setSectionPane(MainState::Section section, PaneFactory factory);
    void setChatListPane(PaneFactory factory);
    void setChatPane(ChatPaneFactory factory);
    void setChannelPane(ChannelPaneFactory factory);
    // The chat filter panel, shown beside the chats button while the state asks.
    void setChatFilterPanel(PaneFactory factory);
    QWidget* chatFilterPopup() const { return m_filterPopup; }
    // The page of a section whose pane is not built yet.
    void setFallbackPage(std::function<QWidget*(const QString& title)> factory);
    // The server's heritage picture, for the empty chat pane; told again on every change.
    void setHeritageImageURL(const std::optional<QString>& url);

    // For tests: what is shown now, built first as the first showing builds it.
    QWidget* content() const { return built().m_content; }
    QWidget* detail() const { return built().m_detail; }
    QWidget* chatList() const { return built().m_list; }
    QSplitter* splitter() const { return built().m_split; }

    // Whether the chats show both panes for a content width.
    static bool splits(int contentWidth) { return contentWidth >= kSplitWidth; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const MainView& built() const;
    void rebuild();
    // Takes a replaced pane off the screen and frees it once the current event is handled.
    void retire(QWidget* widget);
    void showChatFilters(bool shown);
    QWidget* makeSection(MainState::Section section);
    QWidget* makeDetail(bool singlePane);
    QString detailKey() const;
    int contentWidth() const;

    MainState& m_state;
    // Nothing is built before the view first has its size (or a test asks for what it
    // shows): the factories installed while the window is made would each build a page only
    // to replace it, and the width decides between the list alone and the split.
    bool m_built = false;
    SectionRail* m_rail = nullptr;
    QHBoxLayout* m_row = nullptr;
    std::map<MainState::Section, PaneFactory> m_panes;
    PaneFactory m_listPane;
    std::optional<QString> m_heritageURL;
    ChatPaneFactory m_chatPane;
    ChannelPaneFactory m_channelPane;
    std::function<QWidget*(const QString&)> m_fallback;
    PaneFactory m_filterPanel;
    QPointer<QWidget> m_filterPopup;

    QPointer<QWidget> m_content;
    QPointer<QWidget> m_list;
    QPointer<QWidget> m_detail;
    QPointer<QSplitter> m_split;
    // What the shown content was built for: rebuilt only when one of them changes.
    std::optional<MainState::Section> m_shownSection;
    std::optional<bool> m_shownSplit;
    QString m_shownDetail;
};

} // namespace qelt
