#pragma once
// The parts every fixed-size sheet starts with: the window-modal dialog of its size with
// a column without margins, and its header row (the title as plain text and a stretch;
// the caller adds the buttons, none of which Return presses unless made the default).

#include "ViewKit/FormControls.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QSize>
#include <QtCore/QString>

#include <optional>

class QDialog;
class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace qelt {

namespace SheetParts {
QVBoxLayout* column(QDialog& sheet, const QString& title, QSize size);
// The title label is named "sheetTitle".
QHBoxLayout* header(QWidget& sheet, const QString& title, KitTextStyle style, std::optional<QFont::Weight> weight,
                    int padding);
// The kit's text button, secondary unless told; a sheet's default action takes the primary.
QPushButton* button(QHBoxLayout* header, const QString& text, const QString& name, QWidget& sheet,
                    TextButtonLook look = TextButtonLook::secondary);
} // namespace SheetParts

} // namespace qelt
