// quibbet-pdf-pages: opens one PDF file and draws its pages for the PDF view
// (pdf_pages_view.cpp), in a process of its own with its memory and processor
// time bounded, so that a hostile file (streams that inflate to gigabytes,
// endless page trees) costs at most this process. Started with the file's
// absolute path; speaks the protocol in pdf_pages_protocol.h.
#include <QFile>
#include <QImage>
#include <QPdfDocument>
#include <QThreadPool>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "pdf_pages_protocol.h"

#ifdef Q_OS_UNIX
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace pp = quibbet::pdfpages;

namespace {

#ifdef Q_OS_UNIX
// Private writable memory (the heap, anonymous mappings): what decoding a
// stream or a picture allocates. RLIMIT_AS would also count the address space
// the PDF engine and glibc reserve without using. A normal page drawn at
// 2,000 pixels wide stays far below; a decompression bomb is stopped here.
constexpr rlim_t kDataLimitBytes = 256ULL * 1024 * 1024;
// Processor seconds for opening the file and for each request; the count
// starts again before every request, so a long session is not cut short.
constexpr rlim_t kCpuSecondsPerStep = 20;

bool underAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

void limitMemory() {
    // The sanitizer's shadow memory is private writable memory too: the
    // instrumented build would not even start under the limit.
    if (underAddressSanitizer()) {
        return;
    }
    rlimit limit{};
    getrlimit(RLIMIT_DATA, &limit);
    limit.rlim_cur = std::min(limit.rlim_max, kDataLimitBytes);
    limit.rlim_max = limit.rlim_cur;
    setrlimit(RLIMIT_DATA, &limit);
}

// Past the soft limit the kernel sends SIGXCPU, which ends the process.
void allowCpuForNextStep() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const rlim_t used = rlim_t(usage.ru_utime.tv_sec) + rlim_t(usage.ru_stime.tv_sec) + 1;
    rlimit limit{};
    getrlimit(RLIMIT_CPU, &limit);
    limit.rlim_cur = std::min(limit.rlim_max, used + kCpuSecondsPerStep);
    setrlimit(RLIMIT_CPU, &limit);
}

void limitProcess() {
    signal(SIGXCPU, SIG_DFL);
    // A view that has gone can no longer read the answers.
    signal(SIGPIPE, SIG_DFL);
#ifdef Q_OS_LINUX
    // Gone with the program too, even in the middle of a page.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    // A hostile file that ends the helper leaves no core dump behind.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    limitMemory();
    allowCpuForNextStep();
}
#else
void allowCpuForNextStep() {}
void limitProcess() {}
#endif

[[noreturn]] void outOfMemory() {
    static const char message[] = "quibbet-pdf-pages: out of memory\n";
    std::fwrite(message, 1, sizeof message - 1, stderr);
    std::_Exit(pp::kExitOutOfMemory);
}

void answer(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// One line from the view; false at the end of input. A line too long to be a
// request comes back empty (and is answered as unreadable).
bool readRequest(std::string& line) {
    line.clear();
    bool overlong = false;
    for (int c = std::getchar(); c != '\n'; c = std::getchar()) {
        if (c == EOF) {
            return false;
        }
        if (line.size() < std::size_t(pp::kMaxLineLength)) {
            line.push_back(char(c));
        } else {
            overlong = true;
        }
    }
    if (overlong) {
        line.clear();
    }
    return true;
}

// The size the page is shown at: sides within bounds, no sliver of a page.
QSizeF shownSize(const QPdfDocument& document, int page) {
    QSizeF size = document.pagePointSize(page);
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || size.width() <= 0 ||
        size.height() <= 0) {
        size = QSizeF(612, 792);
    }
    double w = std::clamp(size.width(), pp::kMinPagePoints, pp::kMaxPagePoints);
    double h = std::clamp(size.height(), pp::kMinPagePoints, pp::kMaxPagePoints);
    w = std::max(w, h / pp::kMaxAspect);
    h = std::max(h, w / pp::kMaxAspect);
    return QSizeF(w, h);
}

// The picture's size for `width` pixels: the page's proportions, within the
// picture bounds.
QSize pictureSize(const QSizeF& page, int width) {
    double w = std::clamp(width, 1, pp::kMaxRenderWidth);
    double h = w * page.height() / page.width();
    const double scale =
        std::min({1.0, pp::kMaxRenderHeight / h, std::sqrt(double(pp::kMaxRenderPixels) / (w * h))});
    w = std::max(1.0, std::floor(w * scale));
    h = std::max(1.0, std::floor(h * scale));
    return QSize(int(w), int(h));
}

bool parseRender(const std::string& line, int& page, int& width) {
    char tail = 0;
    return std::sscanf(line.c_str(), "render %d %d%c", &page, &width, &tail) == 2;
}

void render(QPdfDocument& document, const std::vector<QSizeF>& sizes, int page, int width) {
    const QSize size = pictureSize(sizes[std::size_t(page)], width);
    QImage picture = document.render(page, size);
    if (picture.isNull() || picture.size() != size) {
        answer("error " + std::to_string(page) + " not drawn\n");
        return;
    }
    // Same depth: converted in place, no second copy of the picture.
    picture.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (picture.bytesPerLine() != qsizetype(size.width()) * 4) {
        answer("error " + std::to_string(page) + " not drawn\n");
        return;
    }
    answer("image " + std::to_string(page) + ' ' + std::to_string(size.width()) + ' ' +
           std::to_string(size.height()) + '\n');
    std::fwrite(picture.constBits(), 1, std::size_t(picture.sizeInBytes()), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    limitProcess();
    std::set_new_handler(outOfMemory);
    // Qt converts large pictures on its thread pool, a thread per core with
    // 8 MB of stack each: a few small ones do, within the memory limit.
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    QThreadPool::globalInstance()->setStackSize(256 * 1024);
    if (argc != 2) {
        std::fputs("usage: quibbet-pdf-pages /absolute/file.pdf\n", stderr);
        return pp::kExitBadArguments;
    }

    QPdfDocument document;
    const QPdfDocument::Error error = document.load(QFile::decodeName(argv[1]));
    if (error != QPdfDocument::Error::None || document.status() != QPdfDocument::Status::Ready) {
        answer("fail not opened (error " + std::to_string(int(error)) + ")\n");
        return 0;
    }
    const int count = document.pageCount();
    if (count < 1 || count > pp::kMaxPages) {
        answer("fail " + std::to_string(count) + " pages\n");
        return 0;
    }
    std::vector<QSizeF> sizes;
    sizes.reserve(std::size_t(count));
    std::string header = "pages " + std::to_string(count) + '\n';
    for (int i = 0; i < count; ++i) {
        sizes.push_back(shownSize(document, i));
        char line[64];
        std::snprintf(line, sizeof line, "%.2f %.2f\n", sizes.back().width(), sizes.back().height());
        header += line;
    }
    answer(header);

    std::string line;
    while (readRequest(line)) {
        allowCpuForNextStep();
        int page = -1;
        int width = 0;
        if (!parseRender(line, page, width)) {
            answer("error - not a request\n");
        } else if (page < 0 || page >= count || width < 1 || width > pp::kMaxRenderWidth) {
            answer("error " + (page >= 0 && page < count ? std::to_string(page) : std::string("-")) +
                   " out of range\n");
        } else {
            render(document, sizes, page, width);
        }
    }
    return 0;
}
