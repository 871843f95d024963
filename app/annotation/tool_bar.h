#pragma once

#include <QHBoxLayout>
#include <QToolButton>
#include <QWidget>

namespace quibbet::annotation {

// A dark bar of icon buttons above or below the image.
class ToolBarRow : public QWidget {
    Q_OBJECT
public:
    explicit ToolBarRow(QWidget* parent = nullptr);
    QHBoxLayout* row() const { return m_row; }
    // An icon button with its tooltip; `objectName` lets tests and the panel find it.
    QToolButton* addButton(const QString& icon, const QString& toolTip, const QString& objectName);
    void addStretch() { m_row->addStretch(1); }

private:
    QHBoxLayout* m_row;
};

// An icon button in the editor's look.
QToolButton* makeToolButton(const QString& icon, const QString& toolTip, const QString& objectName,
                            QWidget* parent);

}  // namespace quibbet::annotation
