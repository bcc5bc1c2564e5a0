#pragma once
// The hub's own detail pages: the events badge's days, the statuses' photo time and
// lifetime (server-wide, for administrators), the rules in short with the legal links, and
// the about page. Each is a scaffolded page over its port; nothing is kept here that the
// stores do not keep. Main thread only.

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace qelt {

class AppUpdater;
class HubLinkRow;
class HubRowLabel;
class LegalPort;
class LocalSettingsPort;
class PaneNavigator;
class ServerSettingsPort;
class SymbolMark;
class Toast;

using OpenURL = std::function<void(const QUrl& url)>;

// The terms, privacy and support rows, each opening the store's address of the moment.
class LegalLinksBlock final : public QWidget {
    Q_OBJECT
public:
    LegalLinksBlock(LegalPort& legal, OpenURL open, QWidget* parent = nullptr);
    HubLinkRow* termsRow() const { return m_terms; }
    HubLinkRow* privacyRow() const { return m_privacy; }
    HubLinkRow* supportRow() const { return m_support; }

private:
    HubLinkRow* m_terms = nullptr;
    HubLinkRow* m_privacy = nullptr;
    HubLinkRow* m_support = nullptr;
};

class EventsSettingsPage final : public QWidget {
    Q_OBJECT
public:
    EventsSettingsPage(LocalSettingsPort& settings, PaneNavigator* navigator, QWidget* parent = nullptr);
    QSlider* slider() const { return m_slider; }
    QLabel* valueLabel() const;

private:
    void refresh();

    LocalSettingsPort& m_settings;
    HubRowLabel* m_row = nullptr;
    QSlider* m_slider = nullptr;
};

class StatusSettingsPage final : public QWidget {
    Q_OBJECT
public:
    StatusSettingsPage(ServerSettingsPort& settings, PaneNavigator* navigator, QWidget* parent = nullptr);

    // "Показ фото: 3 секунды".
    static QString photoToast(qint64 seconds);

    QSlider* slider() const { return m_slider; }
    QLabel* photoValue() const;
    QComboBox* lifetime() const { return m_lifetime; }
    Toast* toast() const { return m_toast; }
    const std::optional<int>& draft() const { return m_draft; }
    // The end of an edit: the draft, when there is one, is saved.
    void finishEdit();

private:
    // Whether this page asked for the value, forgetting one ask of it.
    static bool takeAsked(std::vector<qint64>& asked, qint64 value);
    void refresh();
    void fillLifetimes();

    ServerSettingsPort& m_settings;
    // The values this page asked the server to save, whose answers it tells.
    std::vector<qint64> m_askedSeconds;
    std::vector<qint64> m_askedHours;
    HubRowLabel* m_photoRow = nullptr;
    QSlider* m_slider = nullptr;
    QComboBox* m_lifetime = nullptr;
    Toast* m_toast = nullptr;
    QTimer* m_keys = nullptr;
    std::optional<int> m_draft;
};

class RulesPage final : public QWidget {
    Q_OBJECT
public:
    RulesPage(LegalPort& legal, PaneNavigator* navigator, OpenURL open, QWidget* parent = nullptr);
    const std::vector<QLabel*>& pointLabels() const { return m_points; }
    LegalLinksBlock* links() const { return m_links; }

private:
    void restyle();

    std::vector<QLabel*> m_points;
    std::vector<SymbolMark*> m_symbols;
    LegalLinksBlock* m_links = nullptr;
};

class AboutPage final : public QWidget {
    Q_OBJECT
public:
    // "VAMO для Linux · Версия 2.3 (145)".
    static QString versionLine(const QString& version, const QString& build);

    AboutPage(AppUpdater& updater, LegalPort& legal, QString version, QString build, PaneNavigator* navigator,
              OpenURL open, QWidget* parent = nullptr);
    QLabel* versionLabel() const { return m_version; }
    QPushButton* checkButton() const { return m_check; }
    QLabel* developerLabel() const { return m_developer; }
    LegalLinksBlock* links() const { return m_links; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void restyle();

    AppUpdater& m_updater;
    LegalPort& m_legal;
    QLabel* m_name = nullptr;
    QLabel* m_version = nullptr;
    QPushButton* m_check = nullptr;
    QLabel* m_legalese = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_developer = nullptr;
    LegalLinksBlock* m_links = nullptr;
};

} // namespace qelt
