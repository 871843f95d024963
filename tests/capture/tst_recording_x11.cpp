// What the X11 recorder's movie holds, read back from the file: the format a
// report's player and the people who get the report can play, and the screen
// as it was, text sharp enough to read. Also run on a screen of odd size
// (odd_screen.sh), which H.264 cannot take whole.
#include <QCursor>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <cmath>

#include "await.h"
#include "core/method_channel.h"
#include "platform/ffmpeg_screen_recorder.h"
#include "test_main.h"

using namespace quibbet;
using quibbet::test::await;

namespace {

struct Swatch {
    QRect area;  // in the test window
    QColor colour;
};

const QList<Swatch> kSwatches{
    {{20, 20, 60, 60}, QColor(220, 30, 40)},    {{100, 20, 60, 60}, QColor(30, 170, 60)},
    {{180, 20, 60, 60}, QColor(40, 70, 220)},   {{260, 20, 60, 60}, QColor(0, 0, 0)},
    {{340, 20, 60, 60}, QColor(255, 255, 255)}, {{420, 20, 60, 60}, QColor(128, 128, 128)}};

// Colour swatches over lines of small text, black on white: what a bug
// report's movie must show as it was.
class Sample : public QWidget {
public:
    Sample() : QWidget(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(250, 250, 250));
        painter.fillRect(QRect(0, 0, width(), 100), QColor(200, 200, 200));
        for (const Swatch& swatch : kSwatches) {
            painter.fillRect(swatch.area, swatch.colour);
        }
        painter.setPen(QColor(20, 20, 20));
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        for (int line = 0; line < 14; ++line) {
            painter.drawText(
                QPoint(10, 120 + line * 14),
                QStringLiteral("%1  Export stays grey after sorting: \"Exporting 0 of 42\" (build 2.14.3)")
                    .arg(line + 1, 2));
        }
    }
};

struct Probe {
    QString codec;
    QString pixelFormat;
    QString frameRate;
    QString brand;
    QSize size;
    int frames = 0;
};

Probe probe(const QString& movie) {
    QProcess ffprobe;
    ffprobe.start(
        "ffprobe",
        {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
         "stream=codec_name,pix_fmt,r_frame_rate,width,height,nb_read_frames:format_tags=major_brand", "-of",
         "json", movie});
    ffprobe.waitForFinished(60000);
    const QJsonObject answer = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    const QJsonObject stream = answer.value("streams").toArray().first().toObject();
    return {stream.value("codec_name").toString(),
            stream.value("pix_fmt").toString(),
            stream.value("r_frame_rate").toString(),
            answer.value("format").toObject().value("tags").toObject().value("major_brand").toString(),
            QSize(stream.value("width").toInt(), stream.value("height").toInt()),
            stream.value("nb_read_frames").toString().toInt()};
}

// The movie's first frame as ffmpeg decodes it for a player.
QImage firstFrame(const QString& movie) {
    const QString png = movie + ".png";
    QProcess::execute("ffmpeg", {"-v", "error", "-i", movie, "-frames:v", "1", "-y", png});
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

// Peak signal-to-noise ratio of the grey levels of two pictures of one area, in dB.
double greyPsnr(const QImage& a, const QImage& b) {
    double squares = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const double difference = qGray(a.pixel(x, y)) - qGray(b.pixel(x, y));
            squares += difference * difference;
        }
    }
    const double mean = squares / (double(a.width()) * a.height());
    return mean > 0 ? 10 * std::log10(255.0 * 255.0 / mean) : 99;
}

bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

class TestRecordingX11 : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private Q_SLOTS:
    void cleanup() { MethodChannel::resetAll(); }

    // In the screen's bottom right corner, where a picture resampled to an
    // even size would be off by a pixel; the pointer far from it.
    void movieShowsTheScreenAsItWas() {
        QScreen* screen = QGuiApplication::primaryScreen();
        const QSize screenSize = screen->size() * screen->devicePixelRatio();
        Sample sample;
        const QRect area(QPoint(screenSize.width() - 600, screenSize.height() - 320), QSize(600, 320));
        sample.setGeometry(area);
        sample.show();
        QCursor::setPos(0, 0);
        QVERIFY(QTest::qWaitForWindowExposed(&sample));
        const QPoint swatch = area.topLeft() + kSwatches.first().area.center();
        QTRY_COMPARE(screen->grabWindow(0, swatch.x(), swatch.y(), 1, 1).toImage().pixelColor(0, 0),
                     kSwatches.first().colour);
        const QImage shown = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);

        FfmpegScreenRecorder::registerChannel();
        const MethodChannel channel("screen_recorder");
        const QString movie = dir.filePath("screen.mov");
        const MethodReply started =
            await(channel.invokeMethod("startRecording", QVariantMap{{"path", movie}}));
        QVERIFY2(started.isSuccess(), qPrintable(started.describe()));
        // ffmpeg writes the movie once its first frame is encoded.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(movie).size() > 0, 60000);
        const MethodReply stopped = await(channel.invokeMethod("stopRecording"));
        QVERIFY2(stopped.isSuccess(), qPrintable(stopped.describe()));

        // A QuickTime movie of H.264 in the one pixel format every player
        // takes, 30 frames a second, the screen's size down to even numbers.
        const Probe found = probe(movie);
        QCOMPARE(found.brand, QString("qt  "));
        QCOMPARE(found.codec, QString("h264"));
        QCOMPARE(found.pixelFormat, QString("yuv420p"));
        QCOMPARE(found.frameRate, QString("30/1"));
        QCOMPARE(found.size, QSize(screenSize.width() & ~1, screenSize.height() & ~1));
        QVERIFY(found.frames > 0);

        const QImage frame = firstFrame(movie);
        QCOMPARE(frame.size(), found.size);
        // The colours as they were (H.264 keeps colour at half resolution and
        // approximately: inside each swatch, a few levels off at most).
        for (const Swatch& swatch : kSwatches) {
            const QPoint centre = area.topLeft() + swatch.area.center();
            QVERIFY2(
                near(frame.pixelColor(centre), swatch.colour, 8),
                qPrintable(QString("%1 for %2").arg(frame.pixelColor(centre).name(), swatch.colour.name())));
        }
        // The lines of text where they were and as sharp: a blurred or
        // shifted picture of 9-point text is far below this.
        const QRect text(area.x(), area.y() + 100, area.width() - (screenSize.width() & 1),
                         area.height() - 100 - (screenSize.height() & 1));
        const double psnr = greyPsnr(frame.copy(text), shown.copy(text));
        QVERIFY2(psnr > 30, qPrintable(QString::number(psnr)));
    }
};

QUIBBET_TEST_MAIN(TestRecordingX11)
#include "tst_recording_x11.moc"
