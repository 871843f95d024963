/*
 * Shows a window one page wide over a strip that holds the pictures side by side, and changes page
 * by animating the strip's position. The arrows call showPrevious() and showNext(), which keep the
 * index in range and hand over to slideTo(). That moves m_index at once, starts the animation and
 * updates the arrows, so the index names the page being headed for, even while the strip is still
 * moving. Inside the area everything is placed by arithmetic on the constants, not by a layout.
 */
#include "slideshow.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <memory>

#include "ui/controls.h"
#include "ui/palette.h"

namespace quibbet {
namespace {

// The area leaves (960 - 640) / 2 = 160 pixels on either side of the page, enough for a 56 pixel
// arrow at each edge without covering the picture.
constexpr int kAreaWidth = 960;
constexpr int kAreaHeight = 640;
constexpr int kPageHeight = 520;
constexpr int kArrowSize = 56;

// One full picture of the slideshow, scaled to its page and kept sharp. The
// picture is read when its page first comes into view.
class SlidePicture : public QWidget {
public:
    SlidePicture(const QString& resource, QWidget* parent) : QWidget(parent), m_resource(resource) {
        setFixedSize(Slideshow::kPageWidth, kPageHeight);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Pages outside the viewport are clipped away and get no paint event, so their files stay
        // unread until they slide in. The renderer is then kept, so later repaints do not parse
        // the file again.
        if (!m_renderer) {
            m_renderer = std::make_unique<QSvgRenderer>(m_resource);
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QSizeF size = m_renderer->defaultSize();
        // Fits the drawing inside the page without distorting it; the box below centres the rest.
        // A square drawing becomes 520 x 520 and starts at x = (640 - 520) / 2 = 60, y = 0.
        size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
        const QRectF box((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                         size.height());
        m_renderer->render(&painter, box);
    }

private:
    QString m_resource;
    std::unique_ptr<QSvgRenderer> m_renderer;
};

// A round white arrow button; `direction` is -1 for left, 1 for right.
class ArrowButton : public QPushButton {
public:
    ArrowButton(int direction, const QString& name, QWidget* parent)
        : QPushButton(parent), m_direction(direction) {
        setObjectName(name);
        setFixedSize(kArrowSize, kArrowSize);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(direction < 0 ? QObject::tr("Previous picture") : QObject::tr("Next picture"));
        // Neither Tab nor a click gives an arrow the focus, so no focus is lost when
        // updateArrows() hides the one just pressed.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? QColor(255, 255, 255, 200) : QColor(Qt::white));
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        painter.setPen(QPen(ui::brandColor(), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c = QRectF(rect()).center();
        // The sign mirrors the chevron: for 1 the tip lies 7 pixels right of the centre, for -1 it
        // lies 7 pixels left.
        const qreal d = 7.0 * m_direction;
        painter.drawPolyline(QPolygonF({c + QPointF(-d, -12), c + QPointF(d, 0), c + QPointF(-d, 12)}));
    }

private:
    int m_direction;
};

}  // namespace

Slideshow::Slideshow(QWidget* parent)
    : QWidget(parent),
      m_strip(nullptr),
      m_left(new ArrowButton(-1, QStringLiteral("previousPicture"), this)),
      m_right(new ArrowButton(1, QStringLiteral("nextPicture"), this)),
      m_getStarted(new ui::StyledButton(tr("Get started"), ui::StyledButton::Style::PrimaryLight, this)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* area = new QWidget(this);
    area->setFixedSize(kAreaWidth, kAreaHeight);
    outer->addStretch(1);
    outer->addWidget(area, 0, Qt::AlignCenter);
    outer->addStretch(1);

    // The paged view: a window one page wide over a strip of all pages.
    auto* viewport = new QWidget(area);
    viewport->setObjectName(QStringLiteral("pagedView"));
    // The strip is a child of this widget, so whatever lies beyond these 640 pixels is clipped;
    // that is what makes one page show at a time.
    viewport->setGeometry((kAreaWidth - kPageWidth) / 2, 16, kPageWidth, kPageHeight);
    m_strip = new QWidget(viewport);
    m_strip->setObjectName(QStringLiteral("pageStrip"));
    m_strip->setGeometry(0, 0, kPageWidth * kPageCount, kPageHeight);
    // Pages count from 0 but the files from 1, so page 0 shows img_welcome_1.svg at x = 0 and page
    // 3 shows img_welcome_4.svg at x = 1920.
    for (int page = 0; page < kPageCount; ++page) {
        auto* picture =
            new SlidePicture(QStringLiteral(":/assets/img_welcome_%1.svg").arg(page + 1), m_strip);
        picture->move(page * kPageWidth, 0);
    }

    // The arrows were created before the area existed. They move into it here so that the
    // positions below count from its corner.
    m_left->setParent(area);
    m_right->setParent(area);
    // The 16 is the viewport's top, so the arrows sit level with the middle of the page: 16 + (520
    // - 56) / 2 = 248. Change both together.
    const int arrowTop = 16 + (kPageHeight - kArrowSize) / 2;
    m_left->move(0, arrowTop);
    m_right->move(kAreaWidth - kArrowSize, arrowTop);
    connect(m_left, &QPushButton::clicked, this, &Slideshow::showPrevious);
    connect(m_right, &QPushButton::clicked, this, &Slideshow::showNext);

    m_getStarted->setParent(area);
    m_getStarted->setObjectName(QStringLiteral("getStarted"));
    m_getStarted->move((kAreaWidth - m_getStarted->width()) / 2, kAreaHeight - m_getStarted->height() - 24);
    connect(m_getStarted, &QPushButton::clicked, this, &Slideshow::getStartedPressed);
    updateArrows();
}

void Slideshow::showPrevious() {
    // At either end the call does nothing; the pages do not wrap round. The hidden arrows are not
    // enough, since both methods are public.
    if (m_index > 0) {
        slideTo(m_index - 1);
    }
}

void Slideshow::showNext() {
    if (m_index < kPageCount - 1) {
        slideTo(m_index + 1);
    }
}

void Slideshow::slideTo(int index) {
    m_index = index;
    // The animation deletes itself once stopped, and the QPointer then turns null, so a finished
    // slide is never touched here. One still running has to stop first, or two animations would
    // drive the same position.
    if (m_slide) {
        m_slide->stop();
    }
    auto* slide = new QPropertyAnimation(m_strip, "pos", this);
    slide->setDuration(kSlideMs);
    // Starting from where the strip is now avoids a jump. If a second press comes with the strip
    // at -300 on its way to page 1, the new slide runs from -300 to -1280.
    slide->setStartValue(m_strip->pos());
    slide->setEndValue(QPoint(-index * kPageWidth, 0));
    // The ease-in curve: slow start, full speed at the end.
    QEasingCurve easeIn(QEasingCurve::BezierSpline);
    easeIn.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(1.0, 1.0), QPointF(1.0, 1.0));
    slide->setEasingCurve(easeIn);
    m_slide = slide;
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    updateArrows();
}

void Slideshow::updateArrows() {
    m_left->setVisible(m_index > 0);
    m_right->setVisible(m_index < kPageCount - 1);
}

}  // namespace quibbet
