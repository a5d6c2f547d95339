// The main of every test that needs a Qt application object: a
// QCoreApplication, or a QApplication on the offscreen platform when the test
// is built with NEMBRA_TEST_WIDGETS.
#include <gtest/gtest.h>

#ifdef NEMBRA_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
#ifdef NEMBRA_TEST_WIDGETS
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
