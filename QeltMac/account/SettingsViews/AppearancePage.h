#pragma once
// The appearance page: light or dark (with the schedule's two times), the chat background,
// the text size, and the server's theme pairs as painted tiles. The mode and the times go to
// the theme controller, a tile through the themes model; the text size stays on this computer.
// Main thread only.

#include "Appearance/ThemeAppearance.h"
#include "Appearance/ThemePairs.h"
#include "ViewKit/PaintedListAccessible.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTimeEdit;

namespace qelt {

class PaneNavigator;
class TextScaleSetting;
class ThemeChoicePort;
class ThemePort;
class Toast;

// One mode: its tile, title and subtitle, and a check mark while it is the mode in force.
class ModeRow final : public QAbstractButton {
    Q_OBJECT
public:
    ModeRow(ThemeMode mode, QWidget* parent = nullptr);
    ThemeMode mode() const { return m_mode; }
    static QString title(ThemeMode mode);
    void setCurrent(bool current);
    bool isCurrent() const { return m_current; }
    void setSubtitle(std::optional<QString> subtitle);
    const std::optional<QString>& subtitle() const { return m_subtitle; }
    QSize sizeHint() const override;
    // Between the tile, the texts, the spacer and the check.
    static constexpr double spacing = 12;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    // A click asks for the mode; only the page's answer moves the mark.
    void nextCheckState() override {}

private:
    ThemeMode m_mode;
    bool m_current = false;
    std::optional<QString> m_subtitle;
};

// The text size: its header, the five steps on a slider between a small and a large glyph,
// and a sample in the chosen size.
class TextSizeBlock final : public QWidget {
    Q_OBJECT
public:
    explicit TextSizeBlock(TextScaleSetting& setting, QWidget* parent = nullptr);
    QSlider* slider() const { return m_slider; }
    QLabel* valueLabel() const { return m_value; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* sample() const { return m_sample; }
    QLabel* smallGlyph() const { return m_small; }
    QLabel* largeGlyph() const { return m_large; }

private:
    void refresh();

    TextScaleSetting& m_setting;
    QLabel* m_title = nullptr;
    QLabel* m_small = nullptr;
    QLabel* m_large = nullptr;
    QLabel* m_value = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_sample = nullptr;
};

// The theme pairs, one painted widget: the tiles in columns at least 150 wide, each the
// light and the dark half of its pair under its title, the chosen one outlined. A screen
// reader meets each tile as one button named by its label.
class ThemeGridView final : public QWidget, private PaintedListRows {
    Q_OBJECT
public:
    struct PairTile {
        ThemeGroup group;
        ThemePair pair;
        QString title;
        bool isDefault = false;
    };
    static constexpr int kMinColumn = 150;
    static constexpr int kSpacing = 12;

    explicit ThemeGridView(QWidget* parent = nullptr);
    void setTiles(std::vector<PairTile> tiles);
    void setSelectedKey(const QString& key);
    const std::vector<PairTile>& tiles() const { return m_tiles; }
    int columns() const;
    QRect tileRect(int index) const;
    // The tiles painted by the last paint: only those in the exposed area.
    int lastPainted() const { return m_lastPainted; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void chosen(const qelt::ThemeGroup& group);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    int tileHeight() const;
    int columnsFor(int width) const;
    int indexAt(const QPoint& point) const;
    std::vector<PaintedListRow> accessibleRows() const override;
    void pressRow(const QString& id) override;
    void showRowMenu(const QString&) override {}

    std::vector<PairTile> m_tiles;
    QString m_selected;
    int m_hover = -1;
    int m_lastPainted = 0;
};

class AppearancePage final : public QWidget {
    Q_OBJECT
public:
    struct Links {
        // The chat background's settings; none leaves its section out.
        std::function<QWidget*(QWidget* parent)> wallpaper;
    };

    // The colours and the setting outlive the page; the themes' list is the page's own.
    AppearancePage(ThemePort& theme, TextScaleSetting& textScale, std::unique_ptr<ThemeChoicePort> themes,
                   PaneNavigator* navigator, Links links, QWidget* parent = nullptr);
    ~AppearancePage() override;

    const std::vector<ModeRow*>& modeRows() const { return m_modes; }
    QWidget* scheduleRow() const { return m_schedule; }
    QTimeEdit* darkFrom() const { return m_darkFrom; }
    QTimeEdit* lightFrom() const { return m_lightFrom; }
    TextSizeBlock* textSize() const { return m_textSize; }
    ThemeChoicePort& model() const { return *m_model; }
    QStackedWidget* themesArea() const { return m_area; }
    QLabel* failureLabel() const { return m_failure; }
    QPushButton* retryButton() const { return m_retry; }
    ThemeGridView* grid() const { return m_grid; }
    Toast* toast() const { return m_toast; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void showThemes();
    void startLoad();
    void choose(const ThemeGroup& group);

    ThemePort& m_theme;
    std::unique_ptr<ThemeChoicePort> m_model;
    std::vector<ModeRow*> m_modes;
    QWidget* m_scheduleDivider = nullptr;
    QWidget* m_schedule = nullptr;
    QTimeEdit* m_darkFrom = nullptr;
    QTimeEdit* m_lightFrom = nullptr;
    TextSizeBlock* m_textSize = nullptr;
    QStackedWidget* m_area = nullptr;
    QLabel* m_failure = nullptr;
    QPushButton* m_retry = nullptr;
    ThemeGridView* m_grid = nullptr;
    Toast* m_toast = nullptr;
    bool m_followingRevisions = false;
};

} // namespace qelt
