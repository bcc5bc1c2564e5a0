#pragma once
// The label layouts of the chat-info panel's rows, so that every row lines up: icons in a
// 22-wide column, texts in the body style, the same heights and paddings. Five are the
// labels of clickable rows (a HoverRow wraps them and takes the clicks); the switch row
// is a whole row of its own whose switch alone reacts. Colours are picked from the theme
// at each paint, so a theme switch recolours every label at once.

#include "ViewKit/HubKit.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace qelt {

class KitSpinner;

// A colour of the theme in force, read again after every theme change.
using KitColorPick = std::function<QColor(const KitColors&)>;

// A symbol painted in a colour of the theme, centred in a column (22 wide for the rows'
// icons); `pointSize` none follows the body text's size and the user's text scale.
class InfoIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 22;
    InfoIcon(QString systemImage, KitColorPick color, std::optional<double> pointSize = std::nullopt,
             int width = columnWidth, QWidget* parent = nullptr);
    const QString& systemImage() const { return m_systemImage; }
    void setSystemImage(const QString& systemImage);
    KitIcons::Weight weight() const { return m_weight; }
    void setWeight(KitIcons::Weight weight);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double glyph() const;

    QString m_systemImage;
    KitColorPick m_color;
    std::optional<double> m_pointSize;
    int m_width;
    KitIcons::Weight m_weight = KitIcons::Weight::regular;
};

// Text in one line, cut with "…" to the width it is given.
class InfoLineLabel : public QWidget {
    Q_OBJECT
public:
    InfoLineLabel(QString text, KitTextStyle style, KitColorPick color, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    // What shows at the present width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    KitTextStyle m_style;
    KitColorPick m_color;
};

// Title, the value when there is one, and a chevron; the media, favourites and family
// rows and the member list's expand row.
class InfoNavigationRow : public QWidget {
    Q_OBJECT
public:
    InfoNavigationRow(std::optional<QString> icon, const QString& title, std::optional<QString> value,
                      QWidget* parent = nullptr);
    InfoIcon* icon() const { return m_icon; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* valueLabel() const { return m_value; }
    void setValue(const std::optional<QString>& value);

private:
    InfoIcon* m_icon = nullptr;
    QLabel* m_title;
    QLabel* m_value;
};

// A switch bound to a value its owner keeps: a click writes the value it asks for, then
// the switch shows what the owner holds (which may refuse).
class InfoToggleRow : public QWidget {
    Q_OBJECT
public:
    InfoToggleRow(const QString& icon, const QString& title, HubBinding isOn, QWidget* parent = nullptr);
    QAbstractButton* toggle() const { return m_switch; }
    QLabel* titleLabel() const { return m_title; }
    InfoIcon* icon() const { return m_icon; }
    void setIcon(const QString& systemImage);
    // Reads the owner's value again.
    void refresh();

private:
    InfoIcon* m_icon;
    QLabel* m_title;
    HubSwitch* m_switch;
    HubBinding m_isOn;
};

// A tinted disc with a symbol, then the title: "Добавить участников" and the like.
class InfoAddRow : public QWidget {
    Q_OBJECT
public:
    InfoAddRow(const QString& icon, const QString& title, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    QLabel* m_title;
};

// Icon and title in one tint, with a spinner at the trailing end while busy; whether a
// busy row still takes clicks is its owner's choice.
class InfoTintedRow : public QWidget {
    Q_OBJECT
public:
    InfoTintedRow(const QString& icon, const QString& title, KitColorPick tint, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return m_title; }
    KitSpinner* spinner() const { return m_spinner; }
    bool busy() const { return m_busy; }
    void setBusy(bool busy);

private:
    void restyle();

    KitColorPick m_tint;
    QLabel* m_title;
    KitSpinner* m_spinner;
    bool m_busy = false;
};

// A tinted row in the theme's primary colour: share and export.
class InfoActionRow : public InfoTintedRow {
    Q_OBJECT
public:
    InfoActionRow(const QString& icon, const QString& title, QWidget* parent = nullptr);
};

// A person or a chat: avatar, a one-line title and subtitle, a badge and a chevron.
class InfoListRow : public QWidget {
    Q_OBJECT
public:
    struct Content {
        UserAvatarInput avatar;
        QString title;
        std::optional<QString> subtitle;
        std::optional<QString> badge;
        bool chevron = false;
    };

    explicit InfoListRow(Content content, QWidget* parent = nullptr);
    const Content& content() const { return m_content; }
    UserAvatar* avatar() const { return m_avatar; }
    InfoLineLabel* titleLabel() const { return m_title; }
    InfoLineLabel* subtitleLabel() const { return m_subtitle; }
    QLabel* badgeLabel() const { return m_badge; }

private:
    Content m_content;
    UserAvatar* m_avatar;
    InfoLineLabel* m_title;
    InfoLineLabel* m_subtitle = nullptr;
    QLabel* m_badge = nullptr;
};

} // namespace qelt
