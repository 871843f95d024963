/*
 * Builds the editor's bars and their icon buttons. A bar's style sheet also applies to the buttons
 * inside it, so makeToolButton() sets no colours, and a button made with another parent does not
 * get them from here.
 */
#include "tool_bar.h"

#include "annotation_colors.h"
#include "tool_icons.h"

namespace quibbet::annotation {

ToolBarRow::ToolBarRow(QWidget* parent) : QWidget(parent) {
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground);
    // Style sheets write the :: of a namespaced class as two dashes, so this selector must follow
    // the class's full name.
    setStyleSheet(
        QStringLiteral("quibbet--annotation--ToolBarRow { background: %1; }"
                       "QToolButton { color: white; border: none; border-radius: 6px; padding: 6px; }"
                       "QToolButton:hover { background: %2; }"
                       "QToolButton:checked { background: %3; }"
                       "QToolButton:disabled { color: %4; }")
            .arg(colors::toolBar().name(), colors::toolHover().name(), colors::toolChecked().name(),
                 colors::toolDisabledText().name()));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(8, 4, 8, 4);
    m_row->setSpacing(4);
}

QToolButton* ToolBarRow::addButton(const QString& icon, const QString& toolTip, const QString& objectName) {
    QToolButton* button = makeToolButton(icon, toolTip, objectName, this);
    m_row->addWidget(button);
    return button;
}

QToolButton* makeToolButton(const QString& icon, const QString& toolTip, const QString& objectName,
                            QWidget* parent) {
    auto* button = new QToolButton(parent);
    // An empty name leaves the button without an icon, for callers that set their own content.
    if (!icon.isEmpty()) {
        button->setIcon(toolIcon(icon));
        button->setIconSize(QSize(24, 24));
    }
    button->setToolTip(toolTip);
    // Icon-only buttons: screen readers say what the tooltip says.
    button->setAccessibleName(toolTip);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    return button;
}

}  // namespace quibbet::annotation
