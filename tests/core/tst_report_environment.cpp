/*
 * Checks how facts about the desktop, the screens and the captured window become the environment
 * text of a report. Hand-built facts go through environmentText and are compared with the whole
 * expected text, so line order and omissions count too. Separate tests cover the paragraph added
 * to a description and the facts gathered from the running program. The latter registers a device
 * service in the PlatformServices singleton, which cleanup() resets after each test.
 */
#include <QGuiApplication>
#include <QScreen>

#include "core/platform_services.h"
#include "core/report_environment.h"
#include "test_main.h"

using namespace quibbet;

// Lets the facts travel as a column of the test table. The macro specialises a template, so it
// stands at global scope with the qualified type name.
Q_DECLARE_METATYPE(quibbet::EnvironmentFacts)

namespace {

// The baseline that most rows copy and then alter. Its session type and Qt platform agree, so the
// text names X11 once, without a remark about Qt.
EnvironmentFacts gnomeOnX11() {
    EnvironmentFacts facts;
    facts.operatingSystem = "Debian GNU/Linux 12 (bookworm)";
    facts.desktop = "GNOME";
    facts.sessionType = "X11";
    facts.qtPlatform = "xcb";
    facts.screens = {{QSize(1920, 1080), 1.0}};
    facts.appVersion = "1.0.0";
    return facts;
}

// Fixed answers that do not depend on the machine running the test, so the gathered facts can be
// compared exactly.
struct FixedDevice : DeviceInfoService {
    QString hardwareModel() const override { return "ThinkPad X1"; }
    QString osVersion() const override { return "Fedora Linux 40 (Workstation Edition)"; }
    QString desktopName() const override { return "KDE"; }
    QString sessionType() const override { return "Wayland"; }
};

}  // namespace

class TestReportEnvironment : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { PlatformServices::instance().reset(); }

    // Qt Test pairs this with textOfTheFacts by its name, and the column names must match those
    // fetched there.
    void textOfTheFacts_data() {
        QTest::addColumn<EnvironmentFacts>("facts");
        QTest::addColumn<QString>("expected");
        // Both shared pieces end in a newline, while the complete text must not end in one.
        const QString os = "Operating system: Debian GNU/Linux 12 (bookworm)\n";
        const QString oneScreen = "Screens: 1 — 1920 × 1080 at 100 %\n";

        EnvironmentFacts captured = gnomeOnX11();
        captured.capturedApplication = WindowApplication{"Firefox", "Checkout – Acme Shop"};
        QTest::newRow("X11, one screen, a captured application")
            << captured
            << os + "Desktop: GNOME (X11)\n" + oneScreen +
                   "Quibbet: 1.0.0\nCaptured application: Firefox — \"Checkout – Acme Shop\"";

        EnvironmentFacts two = gnomeOnX11();
        // Sizes are printed as stored and the scale only becomes a percentage: 2560 × 1440 with
        // 1.5 reads "2560 × 1440 at 150 %".
        two.screens = {{QSize(1920, 1080), 1.0}, {QSize(2560, 1440), 1.5}};
        QTest::newRow("two screens at their own scales, nothing captured")
            << two
            << os + "Desktop: GNOME (X11)\nScreens: 2 — 1920 × 1080 at 100 %, 2560 × 1440 at 150 %\n"
                    "Quibbet: 1.0.0";

        EnvironmentFacts wayland = gnomeOnX11();
        wayland.sessionType = "Wayland";
        wayland.qtPlatform = "wayland";
        wayland.screens = {{QSize(2880, 1800), 1.25}};
        QTest::newRow("Wayland")
            << wayland << os + "Desktop: GNOME (Wayland)\nScreens: 1 — 2880 × 1800 at 125 %\nQuibbet: 1.0.0";

        // Copied from the Wayland row, so it keeps that screen; only the mismatch of a Wayland
        // session with xcb adds "through XWayland".
        EnvironmentFacts xwayland = wayland;
        xwayland.desktop = "KDE";
        xwayland.qtPlatform = "xcb";
        // Without a program name the quoted title stands alone, with no dash before it.
        xwayland.capturedApplication = WindowApplication{"", "Inbox — Thunderbird"};
        QTest::newRow("Wayland session, the program on XWayland; only a title")
            << xwayland
            << os + "Desktop: KDE (Wayland, through XWayland)\nScreens: 1 — 2880 × 1800 at 125 %\n"
                    "Quibbet: 1.0.0\nCaptured application: \"Inbox — Thunderbird\"";

        EnvironmentFacts unnamed = gnomeOnX11();
        unnamed.desktop.clear();
        // With the session type empty, "X11" can only be derived from the xcb platform, and
        // without a desktop name it loses its parentheses.
        unnamed.sessionType.clear();
        unnamed.capturedApplication = WindowApplication{"gimp", ""};
        QTest::newRow("no desktop, the session from Qt's platform; only a program")
            << unnamed << os + "Desktop: X11\n" + oneScreen + "Quibbet: 1.0.0\nCaptured application: gimp";

        EnvironmentFacts offscreen = gnomeOnX11();
        offscreen.qtPlatform = "offscreen";
        QTest::newRow("Qt on another platform than the session's")
            << offscreen
            << os + "Desktop: GNOME (X11, Qt platform offscreen)\n" + oneScreen + "Quibbet: 1.0.0";

        EnvironmentFacts blank;
        // Blanks count as empty, here and in the application name below.
        blank.operatingSystem = "  ";
        blank.capturedApplication = WindowApplication{" ", ""};
        QTest::newRow("nothing known: every line left out") << blank << QString();
    }
    void textOfTheFacts() {
        QFETCH(EnvironmentFacts, facts);
        QFETCH(QString, expected);
        QCOMPARE(environmentText(facts), expected);
    }

    // Where the project has no field for it, the description ends with it;
    // an empty or removed one adds nothing.
    void paragraphForTheDescription() {
        QCOMPARE(environmentParagraph(std::nullopt), std::nullopt);
        QCOMPARE(environmentParagraph(QString(" \n ")), std::nullopt);
        // The outer newlines are trimmed, the inner one stays, and the "Environment:" heading is
        // put on top.
        QCOMPARE(environmentParagraph(QString("\nDesktop: GNOME (X11)\nQuibbet: 1.0.0\n")),
                 std::optional(IssueDescriptionContent::fromText(
                     "Environment:\nDesktop: GNOME (X11)\nQuibbet: 1.0.0")));
    }

    // The running program's facts: the registered device's words, Qt's
    // platform, each screen in real pixels.
    void currentFactsComeFromThePlatformAndQt() {
        // Must be registered before the facts are gathered; the singleton takes ownership.
        PlatformServices::instance().setDeviceInfoService(std::make_unique<FixedDevice>());
        const EnvironmentFacts facts =
            EnvironmentFacts::current("2.3.4", WindowApplication{"Firefox", "Checkout"});
        QCOMPARE(facts.operatingSystem, QString("Fedora Linux 40 (Workstation Edition)"));
        QCOMPARE(facts.desktop, QString("KDE"));
        QCOMPARE(facts.sessionType, QString("Wayland"));
        // Holds only when the test runs on Qt's offscreen platform, as does the text check further
        // down.
        QCOMPARE(facts.qtPlatform, QString("offscreen"));
        QCOMPARE(facts.appVersion, QString("2.3.4"));
        // The extra parentheses keep the preprocessor from splitting the macro argument at the
        // comma inside the braces.
        QCOMPARE(facts.capturedApplication, (WindowApplication{"Firefox", "Checkout"}));
        const QList<QScreen*> screens = QGuiApplication::screens();
        QCOMPARE(facts.screens.size(), screens.size());
        // Qt's geometry is in logical units, so it is multiplied by the pixel ratio: 1280 × 720 at
        // 1.5 would give 1920 × 1080.
        QCOMPARE(facts.screens.first().pixels,
                 screens.first()->geometry().size() * screens.first()->devicePixelRatio());

        // No device registered: those lines are left out, the rest stays.
        PlatformServices::instance().reset();
        const QString text = environmentText(EnvironmentFacts::current("2.3.4", std::nullopt));
        // Only the start and the end are compared, because the screens between them depend on the
        // platform. Starting with "Desktop:" also proves that the operating system line is gone.
        QVERIFY2(text.startsWith("Desktop: Qt platform offscreen\nScreens: "), qPrintable(text));
        QVERIFY(text.endsWith("\nQuibbet: 2.3.4"));
    }
};

QUIBBET_TEST_MAIN(TestReportEnvironment)
#include "tst_report_environment.moc"
