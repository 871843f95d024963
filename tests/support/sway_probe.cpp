/*
 * Observes and drives windows under the Sway compositor. One long-running swaymsg process streams
 * window events, which waitForWindow() reads through m_buffer, while windows() asks for the
 * current tree with a separate short-lived process. Pointer and key-code input goes as text lines
 * to the file named by an environment variable, and named keys go through wtype.
 */
#include "sway_probe.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QTimer>

namespace {

void collect(const QJsonObject& node, QList<QJsonObject>& into) {
    // Nodes with a pid are taken as windows; outputs, workspaces and plain containers have none
    // but are still searched for windows inside.
    if (node.contains(QStringLiteral("pid"))) {
        into.append(node);
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        const QJsonArray list = node.value(QLatin1String(children)).toArray();
        for (const QJsonValue& child : list) {
            collect(child.toObject(), into);
        }
    }
}

}  // namespace

SwayProbe::SwayProbe() {
    // Subscribing here, not in waitForWindow(), lets events that come between two waits be kept.
    // -m keeps the subscription open after the first event.
    m_events.start(QStringLiteral("swaymsg"), {"-t", "subscribe", "-m", "-r", R"(["window"])"});
    m_events.waitForStarted(5000);
}

SwayProbe::~SwayProbe() {
    m_events.kill();
    m_events.waitForFinished(2000);
}

bool SwayProbe::isRunning() const {
    // Needs both a Sway session to talk to and a live event stream.
    return !qEnvironmentVariableIsEmpty("SWAYSOCK") && m_events.state() == QProcess::Running;
}

bool SwayProbe::swaymsg(const QStringList& arguments, QByteArray* out) {
    QProcess process;
    process.start(QStringLiteral("swaymsg"), arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        return false;
    }
    if (out) {
        *out = process.readAllStandardOutput();
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QList<QJsonObject> SwayProbe::windows() const {
    QByteArray tree;
    QList<QJsonObject> found;
    if (swaymsg({"-t", "get_tree", "-r"}, &tree)) {
        collect(QJsonDocument::fromJson(tree).object(), found);
    }
    return found;
}

// Events are used up in order. If A, B and C are buffered and B matches, A is dropped, B is
// returned and C stays for the next call. Buffered events are checked before the deadline, so even
// a timeout of 0 looks at them.
std::optional<QJsonObject> SwayProbe::waitForWindow(const std::function<bool(const QJsonObject&)>& matches,
                                                    int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        // Events come one JSON object a line (-r: raw, unindented).
        while (m_buffer.contains('\n')) {
            // Only complete lines are parsed; the start of an unfinished one stays in the buffer
            // until its line break arrives.
            const qsizetype end = m_buffer.indexOf('\n');
            const QJsonObject event = QJsonDocument::fromJson(m_buffer.left(end)).object();
            m_buffer.remove(0, end + 1);
            const QJsonObject container = event.value(QStringLiteral("container")).toObject();
            if (!container.isEmpty() && matches(container)) {
                return container;
            }
        }
        if (deadline.hasExpired() || m_events.state() != QProcess::Running) {
            return std::nullopt;
        }
        // The program under test keeps running meanwhile: its windows reach
        // the compositor only through its event loop.
        QEventLoop loop;
        QObject::connect(&m_events, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
        QObject::connect(&m_events, &QProcess::finished, &loop, &QEventLoop::quit);
        // The deadline may pass between the check above and this line, so the wait is kept to at
        // least 1 ms.
        QTimer::singleShot(int(qMax<qint64>(1, deadline.remainingTime())), &loop, &QEventLoop::quit);
        loop.exec();
        // Read whatever ended the loop, so the last events of a process that has just stopped are
        // still checked before giving up.
        m_buffer += m_events.readAllStandardOutput();
    }
}

void SwayProbe::forget() {
    // Events can sit in the process's own buffer as well as in m_buffer; either could satisfy a
    // later wait with something that happened earlier.
    m_events.readAllStandardOutput();
    m_buffer.clear();
}

void SwayProbe::input(const QByteArray& line) {
    QFile fifo(qEnvironmentVariable("QUIBBET_TEST_INPUT"));
    // Unbuffered, so the command leaves with the write itself.
    if (fifo.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        fifo.write(line + '\n');
    }
}

void SwayProbe::moveTo(QPoint point) const {
    input("move " + QByteArray::number(point.x()) + ' ' + QByteArray::number(point.y()));
}

void SwayProbe::press() const {
    input("press");
}

void SwayProbe::release() const {
    input("release");
}

void SwayProbe::keyCode(int code) const {
    input("key " + QByteArray::number(code));
}

void SwayProbe::drag(QPoint from, QPoint to) const {
    moveTo(from);
    press();
    // The stop halfway gives the target a movement with the button held before the end point: from
    // (10, 20) to (110, 60) it passes (60, 40).
    moveTo((from + to) / 2);
    moveTo(to);
    release();
}

void SwayProbe::key(const QString& name) const {
    // Blocks until wtype has exited, and takes a key's name where keyCode() takes a number.
    QProcess::execute(QStringLiteral("wtype"), {"-k", name});
}
