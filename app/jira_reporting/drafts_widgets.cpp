#include "drafts_widgets.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QProxyStyle>
#include <QStackedWidget>
#include <QStyleOptionMenuItem>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

#include "backend/http_client.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/progress_spinner.h"

namespace quibbet {
namespace {

constexpr int kItemIconSize = 28;

// One fetch per address; pictures of the same address wait for its answer.
struct Fetch {
    bool done = false;
    bool ok = false;
    QByteArray bytes;
    QList<QPointer<QObject>> waiting;
    QList<std::function<void(const QByteArray&, bool)>> deliveries;
};

QHash<QString, Fetch>& fetches() {
    static QHash<QString, Fetch> cache;
    return cache;
}

void fetchPicture(const QString& address, QObject* receiver,
                  std::function<void(const QByteArray&, bool)> deliver) {
    Fetch& fetch = fetches()[address];
    if (fetch.done) {
        deliver(fetch.bytes, fetch.ok);
        return;
    }
    fetch.waiting.append(receiver);
    fetch.deliveries.append(std::move(deliver));
    if (fetch.waiting.size() > 1) {
        return;  // already on its way
    }
    QNetworkReply* reply = HttpClient::network().get(QNetworkRequest(QUrl(address)));
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, address] {
        reply->deleteLater();
        Fetch& done = fetches()[address];
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        done.done = true;
        done.ok = reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299;
        done.bytes = done.ok ? reply->readAll() : QByteArray();
        const auto waiting = std::exchange(done.waiting, {});
        const auto deliveries = std::exchange(done.deliveries, {});
        const QByteArray bytes = done.bytes;
        const bool ok = done.ok;
        for (qsizetype i = 0; i < waiting.size(); ++i) {
            if (waiting.at(i)) {
                deliveries.at(i)(bytes, ok);
            }
        }
    });
}

QPixmap decodePicture(const QByteArray& bytes, int size, qreal ratio) {
    const int pixels = qRound(size * ratio);
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QSvgRenderer svg(bytes);
    if (svg.isValid()) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
    } else {
        const QImage image = QImage::fromData(bytes);
        if (image.isNull()) {
            return {};
        }
        pixmap =
            QPixmap::fromImage(image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// "Delete" in red; "Publish issue" in the accent colour while it can be chosen.
class DraftMenuStyle : public QProxyStyle {
public:
    // Actions are recognised by their visible text, so rewording one in DraftItem::menu() without
    // the same change here loses its colour. The option arrives const, hence the recoloured copy
    // that is handed to the base style.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_MenuItem) {
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                QStyleOptionMenuItem colored(*item);
                const bool enabled = item->state & State_Enabled;
                if (item->text == QObject::tr("Delete")) {
                    colored.palette.setColor(QPalette::Text, ui::redAccent());
                    // Both roles are set because it depends on the base style which of them is
                    // read for menu text.
                    colored.palette.setColor(QPalette::ButtonText, ui::redAccent());
                } else if (item->text == QObject::tr("Publish issue")) {
                    const QColor color = enabled ? ui::brandColor() : ui::inactiveGrey();
                    colored.palette.setColor(QPalette::Text, color);
                    colored.palette.setColor(QPalette::ButtonText, color);
                }
                QProxyStyle::drawControl(element, &colored, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

QIcon coloredIcon(const QString& name, const QColor& color) {
    return QIcon(ui::tintedIcon(name, 18, color, 2.0));
}

}  // namespace

RemotePicture::RemotePicture(const QString& address, int size, const QString& failedIcon, Fallback fallback,
                             QWidget* parent)
    : QWidget(parent), m_size(size), m_failedIcon(failedIcon), m_fallback(fallback) {
    setFixedSize(size, size);
    setAddress(address);
}

void RemotePicture::setAddress(const QString& address) {
    m_address = address;
    m_pixmap = QPixmap();
    if (address.isEmpty() || !address.startsWith(QLatin1String("http"))) {
        m_state = State::Fallback;
        update();
        return;
    }
    m_state = State::Loading;
    QPointer<RemotePicture> self(this);
    fetchPicture(address, this, [self, address](const QByteArray& bytes, bool ok) {
        if (self && self->m_address == address) {
            self->take(bytes, ok);
        }
    });
    update();
}

void RemotePicture::take(const QByteArray& bytes, bool ok) {
    m_pixmap = ok ? decodePicture(bytes, m_size, devicePixelRatioF()) : QPixmap();
    m_state = m_pixmap.isNull() ? State::Failed : State::Shown;
    update();
}

void RemotePicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect box = rect();
    switch (m_state) {
        case State::Shown:
            painter.drawPixmap(box, m_pixmap);
            break;
        case State::Loading: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 15));
            painter.drawRoundedRect(box, 6, 6);
            // A still arc: a turning spinner per entry would repaint hundreds of them.
            painter.setPen(QPen(ui::inactiveGrey(), 2, Qt::SolidLine, Qt::RoundCap));
            painter.drawArc(box.adjusted(m_size / 4, m_size / 4, -m_size / 4, -m_size / 4), 90 * 16,
                            270 * 16);
            break;
        }
        case State::Failed:
            painter.drawPixmap(box,
                               ui::tintedIcon(m_failedIcon, m_size, ui::inactiveGrey(), devicePixelRatioF()));
            break;
        case State::Fallback:
            if (m_fallback == Fallback::MissingImage) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(ui::fieldFill());
                painter.drawRoundedRect(box, 6, 6);
                const int inset = m_size / 5;
                painter.drawPixmap(box.adjusted(inset, inset, -inset, -inset),
                                   ui::tintedIcon(QStringLiteral("ic_image_missing"), m_size - 2 * inset,
                                                  ui::inactiveGrey(), devicePixelRatioF()));
            } else {
                painter.drawPixmap(box, ui::tintedIcon(QStringLiteral("ic_folder_shared"), m_size,
                                                       ui::inactiveGrey(), devicePixelRatioF()));
            }
            break;
    }
}

DraftSectionHeader::DraftSectionHeader(const QString& pictureAddress, const QString& projectName,
                                       QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 4);
    column->setSpacing(8);
    auto divider = [this] {
        auto* line = new QFrame(this);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 60%);"));
        return line;
    };
    column->addWidget(divider());
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(new RemotePicture(pictureAddress, 36, QStringLiteral("ic_file"),
                                     RemotePicture::Fallback::MissingImage, this));
    auto* name = new QLabel(projectName, this);
    name->setTextFormat(Qt::PlainText);
    name->setFont(ui::Fonts::font(18, QFont::DemiBold));
    name->setStyleSheet(QStringLiteral("color: white;"));
    row->addWidget(name, 1);
    column->addLayout(row);
    column->addWidget(divider());
}

QString DraftItem::detailLine(const QDateTime& time, int attachmentCount, bool withoutJira) {
    // A fixed locale keeps the AM/PM marks and digits the same whatever the system language: 14:07
    // reads "02:07PM". An invalid time leaves date and clock empty, but both separators remain.
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const QString date = time.isValid() ? locale.toString(time, QStringLiteral("dd/MM/yyyy")) : QString();
    const QString clock = time.isValid() ? locale.toString(time, QStringLiteral("hh:mmAP")) : QString();
    // The two lists differ at zero: "0 file" with Jira, "0 files" without.
    const bool single = withoutJira ? attachmentCount == 1 : attachmentCount <= 1;
    const QString separator = QStringLiteral("   \u2022   ");
    return date + separator + clock + separator + QString::number(attachmentCount) + QLatin1Char(' ') +
           (single ? QStringLiteral("file") : QStringLiteral("files"));
}

DraftItem::DraftItem(const DraftEntry& entry, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("draftItem"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#draftItem { background: white; border-radius: 10px; }"));
    setFixedHeight(entry.status.isEmpty() ? 72 : 92);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    auto* waiting = new QWidget(m_stack);
    auto* waitingLayout = new QHBoxLayout(waiting);
    waitingLayout->addWidget(new ui::ProgressSpinner(20, ui::brandColor(), waiting), 0, Qt::AlignCenter);
    m_stack->addWidget(waiting);

    m_error = new QLabel(m_stack);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(QStringLiteral("color: %1; padding-left: 16px;").arg(ui::redAccent().name()));
    m_stack->addWidget(m_error);

    auto* content = new QWidget(m_stack);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(12);
    m_picture = new RemotePicture(QString(), kItemIconSize, QStringLiteral("ic_broken_image"),
                                  RemotePicture::Fallback::SharedFolder, content);
    row->addWidget(m_picture);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = new QLabel(content);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(ui::Fonts::font(16, QFont::Bold));
    m_title->setMinimumWidth(1);
    m_title->setText(entry.title);
    m_title->setToolTip(entry.title);
    texts->addWidget(m_title);
    auto* detail = new QLabel(detailLine(entry.time, entry.attachmentCount, entry.withoutJira), content);
    detail->setStyleSheet(QStringLiteral("color: #555;"));
    texts->addWidget(detail);
    if (!entry.status.isEmpty()) {
        auto* status = new QLabel(entry.status, content);
        status->setTextFormat(Qt::PlainText);
        status->setStyleSheet(
            QStringLiteral("color: %1;")
                .arg(entry.statusIsError ? ui::redAccent().name() : QStringLiteral("#1B5E20")));
        texts->addWidget(status);
    }
    row->addLayout(texts, 1);

    m_menuButton = new QToolButton(content);
    m_menuButton->setIcon(
        QIcon(ui::tintedIcon(QStringLiteral("ic_three_dots"), 20, QColor(60, 60, 60), 2.0)));
    m_menuButton->setAccessibleName(tr("Draft actions"));
    m_menuButton->setToolTip(tr("Draft actions"));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setCursor(Qt::PointingHandCursor);
    auto* menu = new QMenu(m_menuButton);
    auto* style = new DraftMenuStyle;
    style->setParent(menu);
    menu->setStyle(style);
    QAction* edit = menu->addAction(coloredIcon(QStringLiteral("ic_pencil"), QColor(60, 60, 60)), tr("Edit"));
    edit->setEnabled(entry.canEdit);
    connect(edit, &QAction::triggered, this, &DraftItem::editRequested);
    QAction* remove = menu->addAction(coloredIcon(QStringLiteral("ic_bin"), ui::redAccent()), tr("Delete"));
    remove->setEnabled(entry.canDelete);
    connect(remove, &QAction::triggered, this, &DraftItem::deleteRequested);
    if (entry.offersPublish) {
        menu->addSeparator();
        QAction* publish = menu->addAction(tr("Publish issue"));
        publish->setEnabled(entry.canPublish);
        connect(publish, &QAction::triggered, this, &DraftItem::publishRequested);
    }
    m_menuButton->setMenu(menu);
    row->addWidget(m_menuButton);
    m_stack->addWidget(content);
    m_stack->setCurrentWidget(content);
}

// Gives the text on screen, which after showPlain() may be the shortened title.
QString DraftItem::titleText() const {
    return m_title->text();
}

void DraftItem::showWaiting() {
    m_stack->setCurrentIndex(0);
}

void DraftItem::showError(const QString& error) {
    m_error->setText(tr("Error: ") + error);
    m_stack->setCurrentIndex(1);
}

void DraftItem::showIssueTypeIcon(const QString& address) {
    m_picture->setAddress(address);
    m_stack->setCurrentIndex(2);
}

void DraftItem::showPlain() {
    m_picture->hide();
    m_clickEdits = true;
    setCursor(Qt::PointingHandCursor);
    m_title->setText(QFontMetrics(m_title->font()).elidedText(m_title->text(), Qt::ElideRight, 700));
    m_stack->setCurrentIndex(2);
}

void DraftItem::mouseReleaseEvent(QMouseEvent* event) {
    // The release must fall inside the card, so pressing and then dragging off it cancels the
    // click.
    if (m_clickEdits && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT editRequested();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

}  // namespace quibbet
