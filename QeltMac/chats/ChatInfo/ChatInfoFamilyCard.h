#pragma once
// A family chat's screens in the chat-info panel: the family settings, its tree and its
// subgroups, each row opening its screen as a sheet (another row replaces it). Shown only
// for a family chat and only once the application gives the pages.

#include "ChatInfo/InfoRows.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

#include <functional>

namespace qelt {

class ChatInfoPort;
class PaneNavigator;

class ChatInfoFamilyCard : public InfoCard {
    Q_OBJECT

public:
    enum class Screen { settings, tree, subgroups };
    // The page of a family screen, shown as a sheet; none: the rows are not offered.
    using Page = std::function<QWidget*(Screen screen, const QString& familyId, const QString& familyName,
                                        PaneNavigator& navigator)>;

    static inline const QString settingsTitle = QStringLiteral("Настройки фамилии");
    static inline const QString treeTitle = QStringLiteral("Фамильное древо");
    static inline const QString subgroupsTitle = QStringLiteral("Подгруппы");
    // The row's title, which also titles the screen's sheet.
    static QString title(Screen screen);

    explicit ChatInfoFamilyCard(ChatInfoPort* info, QWidget* parent = nullptr);

    void setPage(Page page);
    // A family screen as a sheet; another one replaces it.
    void openScreen(Screen screen);
    void closeScreen();

    QList<HoverRow*> rows() const { return m_rows; }
    QDialog* sheet() const { return m_sheet; }

private:
    void refresh();

    QPointer<ChatInfoPort> m_info;
    Page m_page;
    QPointer<QDialog> m_sheet;
    QList<HoverRow*> m_rows;
};

} // namespace qelt
