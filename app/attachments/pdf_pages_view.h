#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <chrono>
#include <memory>
#include <vector>

class QLabel;
class QProcess;
class QTimer;

namespace quibbet {

// A PDF file's pages, stacked and fitted to the view's width, drawn by the
// helper program quibbet-pdf-pages in a process of its own
// (pdf_pages_protocol.h). Only the pages in view and their neighbours are
// asked for, one at a time, and only a few pictures are kept, so a file of
// thousands of pages costs this process its page sizes and a few pictures.
// Whatever goes wrong with the helper (the file does not open, it dies, it
// runs out of its memory, it does not answer in time) ends it, leaves
// "This PDF can't be shown." in the view and is logged; the program goes on.
class PdfPagesView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Starts `helper` on the file at `path` (absolute) at once.
    PdfPagesView(const QString& helper, const QString& path, QWidget* parent = nullptr);
    ~PdfPagesView() override;

    // 0 until loaded.
    int pageCount() const { return int(m_pageSizes.size()); }
    bool hasFailed() const { return m_failed; }
    // The helper's process id while it runs, else 0.
    qint64 helperProcessId() const;
    // Whether page `index` has a picture (at any width) on hand.
    bool hasPicture(int index) const;
    // The pages that are (partly) in view, first and last; -1 when none.
    int firstPageInView() const;
    int lastPageInView() const;
    // How long the helper may take to open the file or to answer a request.
    void setAnswerTimeLimit(std::chrono::milliseconds limit);

Q_SIGNALS:
    void loaded(int pageCount);
    void failed();
    // A picture of page `index` arrived (and is shown if in view).
    void pageDrawn(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Picture {
        int page = -1;
        int width = 0;  // the width it was asked for, in device pixels
        QImage image;
    };
    enum class Reading { Pages, PageSizes, Ready, Image };

    void readOutput();
    bool readLine(QByteArray& line);
    bool readPagesLine();
    bool readSizeLine();
    bool readAnswerLine();
    bool readPicture();
    void helperFinished(int code, bool crashed);
    void fail(const QString& reason);
    void stopHelper();

    void layoutPages();
    void scheduleRequests();
    void requestNext();
    void sendRequest(int page, int width);
    void keepPicture(Picture picture);
    const Picture* pictureOf(int page) const;
    int renderWidth() const;
    int pageAt(qint64 y) const;
    QRect pageRect(int index) const;

    std::unique_ptr<QProcess> m_process;
    QTimer* m_answerTimer = nullptr;
    std::chrono::milliseconds m_answerTimeLimit{15000};
    QString m_fileName;
    QLabel* m_status = nullptr;
    QByteArray m_errorTail;
    bool m_failed = false;

    Reading m_reading = Reading::Pages;
    int m_sizesToRead = 0;
    std::vector<QSizeF> m_pageSizes;
    // Top of each page in the laid-out column, in pixels; one more entry for
    // the column's end.
    std::vector<qint64> m_pageTops;
    int m_pageWidth = 0;

    // The request in flight, and the picture of its answer as it comes in.
    int m_pendingPage = -1;
    int m_pendingWidth = 0;
    QImage m_incoming;
    qsizetype m_incomingFilled = 0;
    bool m_requestsScheduled = false;
    // Most recently used last.
    QList<Picture> m_pictures;
};

}  // namespace quibbet
