// The selection overlay driven by synthetic pointer and key presses on the
// widget, over frozen screens made up here, and the region arithmetic behind it.
#include <QAccessible>
#include <QSignalSpy>
#include <memory>

#include "platform/capture_layout.h"
#include "platform/capture_region_math.h"
#include "platform/capture_session.h"
#include "platform/region_capture_overlay.h"
#include "test_main.h"

using namespace quibbet;
using region::Handle;

Q_DECLARE_METATYPE(Handle)

namespace {

// A frozen screen whose every pixel tells where it is: red and green the
// position within the screen, blue which screen.
FrozenScreen patterned(QRect device, qreal ratio, int id) {
    QImage image(device.size(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb(x % 256, y % 256, 100 + id * 50));
        }
    }
    image.setDevicePixelRatio(ratio);
    return {device, ratio, image};
}

// Screen 0: 400 × 300 at scale 1; screen 1 to its right: 800 × 600 real
// pixels at scale 2 (400 × 300 logical); below screen 0 a gap.
CaptureLayout twoScreens() {
    return CaptureLayout(
        {patterned(QRect(0, 0, 400, 300), 1.0, 0), patterned(QRect(400, 0, 800, 600), 2.0, 1)});
}

struct Rig {
    std::unique_ptr<CaptureSession> session;
    std::vector<std::unique_ptr<RegionCaptureOverlay>> overlays;
    std::unique_ptr<QSignalSpy> finished;

    explicit Rig(CaptureLayout layout, QList<QRect> windows = {}) {
        session = std::make_unique<CaptureSession>(std::move(layout));
        session->setWindows(std::move(windows));
        for (qsizetype i = 0; i < session->layout().screens().size(); ++i) {
            overlays.push_back(
                std::make_unique<RegionCaptureOverlay>(session.get(), static_cast<int>(i), nullptr));
        }
        finished = std::make_unique<QSignalSpy>(session.get(), &CaptureSession::finished);
        // Shown: a move without a button reaches a widget through the pointer's position.
        for (const auto& overlay : overlays) {
            overlay->show();
            QVERIFY(QTest::qWaitForWindowExposed(overlay.get()));
        }
    }
    RegionCaptureOverlay* overlay(int i = 0) { return overlays.at(i).get(); }
    QImage taken() const { return finished->size() == 1 ? finished->at(0).at(0).value<QImage>() : QImage(); }
};

void drag(QWidget* overlay, QPoint from, QPoint to) {
    QTest::mouseMove(overlay, from);
    QTest::mousePress(overlay, Qt::LeftButton, {}, from);
    QTest::mouseMove(overlay, (from + to) / 2);
    QTest::mouseMove(overlay, to);
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, to);
}

void keys(QWidget* overlay, Qt::Key key, int times, Qt::KeyboardModifiers modifiers = {}) {
    for (int i = 0; i < times; ++i) {
        QTest::keyClick(overlay, key, modifiers);
    }
}

}  // namespace

class TestCaptureOverlay : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void handlesAreFoundAndDragged_data() {
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<Handle>("handle");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<QRect>("result");
        // The selection is (100, 100) 200 × 100: edges at x 100/300, y 100/200.
        QTest::newRow("bottom-right corner")
            << QPoint(302, 198) << Handle::BottomRight << QPoint(20, 30) << QRect(100, 100, 220, 130);
        QTest::newRow("top-left corner")
            << QPoint(99, 101) << Handle::TopLeft << QPoint(-10, 5) << QRect(90, 105, 210, 95);
        QTest::newRow("right edge") << QPoint(300, 150) << Handle::Right << QPoint(-50, 40)
                                    << QRect(100, 100, 150, 100);
        QTest::newRow("left edge past the right one turns over")
            << QPoint(100, 150) << Handle::Left << QPoint(250, 0) << QRect(300, 100, 50, 100);
        QTest::newRow("top edge kept inside the desktop")
            << QPoint(200, 100) << Handle::Top << QPoint(0, -500) << QRect(100, 0, 200, 200);
        QTest::newRow("inside moves")
            << QPoint(200, 150) << Handle::Move << QPoint(15, -7) << QRect(115, 93, 200, 100);
        QTest::newRow("moving stops at the desktop's edge")
            << QPoint(200, 150) << Handle::Move << QPoint(5000, 5000) << QRect(800, 700, 200, 100);
        QTest::newRow("outside is nothing") << QPoint(400, 400) << Handle::None << QPoint() << QRect();
    }
    void handlesAreFoundAndDragged() {
        QFETCH(QPoint, press);
        QFETCH(Handle, handle);
        QFETCH(QPoint, delta);
        QFETCH(QRect, result);
        const QRect selection(100, 100, 200, 100);
        QCOMPARE(region::handleAt(selection, press, 6), handle);
        if (handle != Handle::None) {
            QCOMPARE(region::dragHandle(selection, handle, delta, QRect(0, 0, 1000, 800)), result);
        }
    }

    void magnifierStaysOnScreen_data() {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QRect>("box");
        // A 130 × 160 box 20 pixels from the pointer on a 1000 × 800 screen.
        QTest::newRow("middle: below right") << QPoint(500, 400) << QRect(520, 420, 130, 160);
        QTest::newRow("right edge: to the left") << QPoint(990, 400) << QRect(841, 420, 130, 160);
        QTest::newRow("bottom edge: above") << QPoint(500, 790) << QRect(520, 611, 130, 160);
        QTest::newRow("bottom-right corner") << QPoint(999, 799) << QRect(850, 620, 130, 160);
        QTest::newRow("top-left corner") << QPoint(0, 0) << QRect(20, 20, 130, 160);
    }
    void magnifierStaysOnScreen() {
        QFETCH(QPoint, pointer);
        QFETCH(QRect, box);
        const QRect screen(0, 0, 1000, 800);
        const QRect placed = region::placeBeside(pointer, QSize(130, 160), screen, 20);
        QCOMPARE(placed, box);
        QVERIFY(screen.contains(placed));
        QVERIFY(!placed.contains(pointer));
    }

    // Screens of different scales: positions map to real desktop pixels and
    // a region across them is put together from each screen's own pixels.
    void regionAcrossScreensOfDifferentScales() {
        const CaptureLayout layout = twoScreens();
        QCOMPARE(layout.bounds(), QRect(0, 0, 1200, 600));
        QCOMPARE(layout.toDevice(1, QPointF(5, 30)), QPoint(410, 60));
        // A point beyond screen 0's overlay (a drag that went on to the right).
        QCOMPARE(layout.toDevice(0, QPointF(450, 20)), QPoint(450, 20));
        QCOMPARE(layout.toLocal(1, QRect(410, 60, 20, 10)), QRectF(5, 30, 10, 5));
        QCOMPARE(layout.screenAt(QPoint(399, 299)), 0);
        QCOMPARE(layout.screenAt(QPoint(400, 0)), 1);
        QCOMPARE(layout.screenAt(QPoint(100, 400)), -1);

        const QImage image = layout.compose(QRect(350, 250, 100, 100));
        QCOMPARE(image.size(), QSize(100, 100));
        QCOMPARE(image.devicePixelRatio(), 1.0);
        QCOMPARE(image.pixel(10, 10), qRgb(360 % 256, 260 % 256, 100));  // screen 0 at (360, 260)
        QCOMPARE(image.pixel(60, 10), qRgb(10, 260 % 256, 150));         // screen 1's (10, 260)
        QCOMPARE(image.pixel(10, 60), qRgb(0, 0, 0));                    // the gap below screen 0
        QCOMPARE(image.pixel(99, 99), qRgb(49, 349 % 256, 150));
        QCOMPARE(layout.pixel(QPoint(401, 2)), QColor(1, 2, 150));
    }

    void dragTakesTheExactRegion_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QRect>("device");
        QTest::newRow("scale 1") << 1.0 << QRect(100, 120, 200, 150);
        QTest::newRow("scale 2: real pixels") << 2.0 << QRect(200, 240, 400, 300);
    }
    void dragTakesTheExactRegion() {
        QFETCH(qreal, ratio);
        QFETCH(QRect, device);
        Rig rig(CaptureLayout({patterned(QRect(QPoint(), QSize(800, 600) * ratio), ratio, 0)}));
        drag(rig.overlay(), QPoint(300, 270), QPoint(100, 120));  // drawn from the other corner
        QCOMPARE(rig.session->selection(), device);
        QCOMPARE(rig.overlay()->selection(), QRect(100, 120, 200, 150));
        QCOMPARE(rig.session->mode(), CaptureSession::Mode::Adjusting);
        QCOMPARE(rig.finished->size(), 0);  // released, not yet taken
        QTest::keyClick(rig.overlay(), Qt::Key_Return);
        QCOMPARE(rig.taken(), rig.session->layout().compose(device));
        QCOMPARE(rig.taken().size(), device.size());
    }

    void clickChoosesTheWindowUnderThePointer_data() {
        QTest::addColumn<QPoint>("click");
        QTest::addColumn<QRect>("chosen");
        QTest::newRow("front window") << QPoint(60, 60) << QRect(50, 50, 100, 100);
        QTest::newRow("window behind it") << QPoint(200, 200) << QRect(20, 30, 400, 300);
        QTest::newRow("clipped to the desktop") << QPoint(700, 500) << QRect(600, 400, 200, 200);
        QTest::newRow("no window: nothing") << QPoint(500, 100) << QRect();
    }
    void clickChoosesTheWindowUnderThePointer() {
        QFETCH(QPoint, click);
        QFETCH(QRect, chosen);
        Rig rig(CaptureLayout({patterned(QRect(0, 0, 800, 600), 1.0, 0)}),
                {QRect(50, 50, 100, 100), QRect(20, 30, 400, 300), QRect(600, 400, 500, 500)});
        QTest::mouseMove(rig.overlay(), click);
        QCOMPARE(rig.session->hoveredWindow(), chosen);
        // A wobble within the click's slack is still a click.
        QTest::mousePress(rig.overlay(), Qt::LeftButton, {}, click);
        QTest::mouseMove(rig.overlay(), click + QPoint(1, 1));
        QTest::mouseRelease(rig.overlay(), Qt::LeftButton, {}, click + QPoint(1, 1));
        QCOMPARE(rig.session->selection(), chosen);
        QTest::keyClick(rig.overlay(), Qt::Key_Return);
        QCOMPARE(rig.finished->size(), chosen.isNull() ? 0 : 1);
        if (!chosen.isNull()) {
            QCOMPARE(rig.taken(), rig.session->layout().compose(chosen));
        }
    }

    void keyboardAloneSelectsNudgesAndResizes() {
        Rig rig(CaptureLayout({patterned(QRect(0, 0, 800, 600), 1.0, 0)}));
        RegionCaptureOverlay* overlay = rig.overlay();
        rig.session->setFocus(QPoint(10, 20));
        keys(overlay, Qt::Key_Left, 2);  // places the starting point
        QTest::keyClick(overlay, Qt::Key_Space);
        keys(overlay, Qt::Key_Right, 5);
        keys(overlay, Qt::Key_Down, 3);
        QTest::keyClick(overlay, Qt::Key_Right, Qt::ControlModifier);  // ten at a time
        QCOMPARE(rig.session->selection(), QRect(8, 20, 15, 3));
        QTest::keyClick(overlay, Qt::Key_Space);  // done growing: the arrows move it now
        QCOMPARE(rig.session->mode(), CaptureSession::Mode::Adjusting);
        keys(overlay, Qt::Key_Right, 2);
        QTest::keyClick(overlay, Qt::Key_Up);
        QCOMPARE(rig.session->selection(), QRect(10, 19, 15, 3));
        QTest::keyClick(overlay, Qt::Key_Right, Qt::ShiftModifier);
        keys(overlay, Qt::Key_Up, 5, Qt::ShiftModifier);  // never below one pixel
        QCOMPARE(rig.session->selection(), QRect(10, 19, 16, 1));
        keys(overlay, Qt::Key_Up, 5, Qt::ControlModifier);  // stops at the top
        QCOMPARE(rig.session->selection(), QRect(10, 0, 16, 1));
        QTest::keyClick(overlay, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(overlay, Qt::Key_Return);
        QCOMPARE(rig.taken(), rig.session->layout().compose(QRect(10, 0, 16, 2)));
    }

    void handleDragAdjustsAndDoubleClickTakes() {
        Rig rig(CaptureLayout({patterned(QRect(0, 0, 800, 600), 1.0, 0)}));
        RegionCaptureOverlay* overlay = rig.overlay();
        drag(overlay, QPoint(100, 120), QPoint(300, 270));
        drag(overlay, QPoint(300, 270), QPoint(320, 300));  // bottom-right handle
        QCOMPARE(rig.session->selection(), QRect(100, 120, 220, 180));
        drag(overlay, QPoint(200, 200), QPoint(190, 210));  // the inside moves it
        QCOMPARE(rig.session->selection(), QRect(90, 130, 220, 180));
        drag(overlay, QPoint(90, 200), QPoint(60, 200));  // left edge
        QCOMPARE(rig.session->selection(), QRect(60, 130, 250, 180));
        // Pressing outside starts afresh.
        drag(overlay, QPoint(500, 500), QPoint(520, 530));
        QCOMPARE(rig.session->selection(), QRect(500, 500, 20, 30));
        QTest::mouseDClick(overlay, Qt::LeftButton, {}, QPoint(510, 510));
        QCOMPARE(rig.taken(), rig.session->layout().compose(QRect(500, 500, 20, 30)));
    }

    void escapeAndRightClickCancel_data() {
        QTest::addColumn<bool>("rightClick");
        QTest::newRow("Escape") << false;
        QTest::newRow("right button") << true;
    }
    void escapeAndRightClickCancel() {
        QFETCH(bool, rightClick);
        Rig rig(CaptureLayout({patterned(QRect(0, 0, 800, 600), 1.0, 0)}));
        drag(rig.overlay(), QPoint(10, 10), QPoint(50, 50));
        if (rightClick) {
            QTest::mouseClick(rig.overlay(), Qt::RightButton, {}, QPoint(30, 30));
        } else {
            QTest::keyClick(rig.overlay(), Qt::Key_Escape);
        }
        QCOMPARE(rig.finished->size(), 1);
        QVERIFY(rig.taken().isNull());
        // Nothing after the end counts.
        QTest::keyClick(rig.overlay(), Qt::Key_Return);
        QCOMPARE(rig.finished->size(), 1);
    }

    // A drag that starts on one screen and ends on the next, at another scale.
    void dragAcrossScreens() {
        Rig rig(twoScreens());
        RegionCaptureOverlay* left = rig.overlay(0);
        RegionCaptureOverlay* right = rig.overlay(1);
        QCOMPARE(right->size(), QSize(400, 300));
        // The pointer leaves the left overlay: its events still come there,
        // beyond its edge, while the button is down.
        QTest::mousePress(left, Qt::LeftButton, {}, QPoint(350, 50));
        QTest::mouseMove(left, QPoint(460, 80));
        QTest::mouseRelease(left, Qt::LeftButton, {}, QPoint(460, 80));
        QCOMPARE(rig.session->selection(), QRect(350, 50, 110, 30));
        QCOMPARE(right->selection(), QRect(-25, 25, 55, 15));
        // Shift+Right grows it one real pixel, half a logical one on the right screen.
        QTest::keyClick(right, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(right, Qt::Key_Return);
        const QImage image = rig.taken();
        QCOMPARE(image.size(), QSize(111, 30));
        QCOMPARE(image.pixel(0, 0), qRgb(350 % 256, 50, 100));    // the left screen
        QCOMPARE(image.pixel(49, 29), qRgb(399 % 256, 79, 100));  // its last column
        QCOMPARE(image.pixel(50, 0), qRgb(0, 50, 150));           // the right screen's first
        QCOMPARE(image.pixel(110, 29), qRgb(60, 79, 150));
    }

    // Outside the selection is half dark, the selection and a window under
    // the pointer as they are; the magnifier shows the pixel under the pointer.
    void dimmingAndMagnifierAreDrawn() {
        Rig rig(CaptureLayout({patterned(QRect(0, 0, 800, 600), 1.0, 0)}), {QRect(400, 300, 100, 80)});
        RegionCaptureOverlay* overlay = rig.overlay();
        drag(overlay, QPoint(100, 100), QPoint(200, 200));
        QImage shown = overlay->grab().toImage();
        const QColor outside = shown.pixelColor(50, 300);
        QVERIFY2(qAbs(outside.green() - 300 % 256 / 2) <= 2 && qAbs(outside.blue() - 50) <= 2,
                 qPrintable(outside.name()));
        QCOMPARE(shown.pixel(150, 150), qRgb(150, 150, 100));

        // Nothing chosen: the window under the pointer lights up, and the
        // magnifier's middle square is the pixel under the pointer.
        rig.overlays.clear();
        Rig hover(CaptureLayout({patterned(QRect(0, 0, 800, 600), 1.0, 0)}), {QRect(400, 300, 100, 80)});
        QTest::mouseMove(hover.overlay(), QPoint(410, 310));
        shown = hover.overlay()->grab().toImage();
        QCOMPARE(shown.pixel(405, 375), qRgb(405 % 256, 375 % 256, 100));  // beside the magnifier
        const int middle = RegionCaptureOverlay::kMagnifiedPixels / 2 * RegionCaptureOverlay::kZoom +
                           RegionCaptureOverlay::kZoom / 2;
        QCOMPARE(shown.pixel(QPoint(430, 330) + QPoint(middle, middle)), qRgb(410 % 256, 310 % 256, 100));
    }

    void overlayIsNamedAndExplainsItself() {
        Rig rig(CaptureLayout({patterned(QRect(0, 0, 200, 100), 1.0, 0)}));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(rig.overlay());
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), QString("Screen capture"));
        QVERIFY(accessible->text(QAccessible::Description).contains("Return to take"));
    }
};

QUIBBET_TEST_MAIN(TestCaptureOverlay)
#include "tst_capture_overlay.moc"
