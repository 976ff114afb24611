#pragma once

// The GUI test programs each hold several suites (see CMakeLists.txt). In
// them QTEST_MAIN does not define main(): it registers its suite under its
// file's name (record_view_test for record_view_test.cpp), and
// gui_suite_main.cpp runs the suite its first argument names. Every suite's
// file includes this header.

#include <QtTest>

namespace mardo::test {

using GuiSuiteRun = int (*)(int argc, char** argv);

// Adds the suite of the source file `file`; true, for a static initializer.
bool RegisterGuiSuite(const char* file, GuiSuiteRun run);

} // namespace mardo::test

// As Qt's QTEST_MAIN, in a function of the suite's own instead of main(); its
// flag is named after the suite, as a program compiles its suites together.
#undef QTEST_MAIN
#define QTEST_MAIN(TestObject)                                                                                         \
    [[maybe_unused]] static const bool mardoGuiSuiteRegistered##TestObject =                                           \
        ::mardo::test::RegisterGuiSuite(__FILE__, [](int argc, char** argv) -> int {                                   \
            QTest::Internal::callInitMain<TestObject>();                                                               \
            QTEST_MAIN_SETUP()                                                                                         \
            TestObject tc;                                                                                             \
            QTEST_SET_MAIN_SOURCE_PATH                                                                                 \
            return QTest::qExec(&tc, argc, argv);                                                                      \
        });
