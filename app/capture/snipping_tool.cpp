#include "snipping_tool.h"

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>

#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/icons.h"

namespace quibbet {

SnippingTool::SnippingTool(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("snippingTool"));
    setModal(true);
    setWindowTitle(tr("Having trouble capturing screenshot?"));
    setStyleSheet(QStringLiteral("QDialog { background: white; } QLabel { color: black; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);

    auto* heading = new QLabel(tr("Having trouble capturing screenshot?"), this);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setFont(ui::Fonts::font(18, QFont::Medium));
    layout->addWidget(heading);

    // Three pieces: the option's name stands out between straight quotes.
    auto* text = new QLabel(this);
    text->setObjectName(QStringLiteral("text"));
    text->setFont(ui::Fonts::font(14));
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    const QString option =
        QStringLiteral("\"") + tr("Automatically save save original screenshots") + QStringLiteral("\"");
    text->setText(tr("Turn off ").toHtmlEscaped() + QStringLiteral("<b>") + option.toHtmlEscaped() +
                  QStringLiteral("</b>") + tr(" option in snipping tool options.").toHtmlEscaped());
    layout->addWidget(text);

    auto* illustration = new QLabel(this);
    illustration->setObjectName(QStringLiteral("illustration"));
    illustration->setFixedSize(600, 200);
    illustration->setPixmap(ui::bundledPicture(QStringLiteral("snipping_tool"), illustration->size()));
    layout->addWidget(illustration);
}

QCoro::Task<void> SnippingTool::showOver(QWidget* parent) {
    QCoro::Task<int> running = ui::Dialogs::run(new SnippingTool(parent));
    // The dialog's result code is dropped, as the help offers no choice; the caller resumes once
    // the run has ended.
    co_await running;
}

}  // namespace quibbet
