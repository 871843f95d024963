#pragma once

#include <QImage>
#include <QWidget>

struct mpv_handle;
struct mpv_render_context;

namespace quibbet {

struct MpvApi;

// A video surface on libmpv's software renderer: the picture is drawn into
// an image the size of the widget, scaled to fit without cropping (black bars
// around it). Opened files start paused on their first picture. The player
// and its threads end with the widget.
class MpvView : public QWidget {
    Q_OBJECT
public:
    explicit MpvView(QWidget* parent = nullptr);
    ~MpvView() override;

    // false when libmpv could not be started; the view then stays black.
    bool isReady() const { return m_render != nullptr; }
    void open(const QString& path);
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    void seek(double seconds);
    // Seconds; 0 until known.
    double position() const { return m_position; }
    double duration() const { return m_duration; }
    // The last picture drawn (null before the first).
    QImage frame() const { return m_frame; }
    bool hasPicture() const { return m_hasPicture; }
    // Why the open file cannot be played, in libmpv's words; empty while it can.
    QString errorText() const { return m_errorText; }

Q_SIGNALS:
    void firstPicture();
    void positionChanged(double seconds);
    void durationChanged(double seconds);
    void pausedChanged(bool paused);
    // The file could not be played (corrupt, truncated, not a video).
    void playbackFailed(const QString& reason);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void handleEvents();
    void renderFrame(bool force);

    const MpvApi* m_api = nullptr;
    mpv_handle* m_mpv = nullptr;
    mpv_render_context* m_render = nullptr;
    // Receives libmpv's wake-ups from its own threads; outlives them.
    QObject* m_wakeups = nullptr;
    QImage m_frame;
    bool m_hasPicture = false;
    bool m_paused = true;
    double m_position = 0;
    double m_duration = 0;
    QString m_errorText;
};

}  // namespace quibbet
