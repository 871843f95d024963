#pragma once

#include <QApplication>
#include <QTest>

namespace quibbet::test {

// Points HOME, the XDG folders and the runtime folder at a fresh temporary
// folder of this process and switches QStandardPaths to test mode. Called
// before the application object exists.
void prepareEnvironment();
// The temporary HOME made by prepareEnvironment().
QString testHome();
// The build tree (bin/, lib/).
QString buildDir();

}  // namespace quibbet::test

#define QUIBBET_TEST_MAIN(TestClass)            \
    int main(int argc, char** argv) {           \
        quibbet::test::prepareEnvironment();    \
        QApplication app(argc, argv);           \
        TestClass test;                         \
        QTEST_SET_MAIN_SOURCE_PATH              \
        return QTest::qExec(&test, argc, argv); \
    }
