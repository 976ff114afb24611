// The main() of a program that holds several Qt Test suites: the first
// argument names the suite to run, the rest go to Qt Test as usual, e.g.
//   gui_view_tests record_view_test -functions
// Each suite's QTEST_MAIN registers it here (gui_suite.h).

#include "gui_suite.h"

#include <cstdio>
#include <map>
#include <string>

namespace mardo::test {
namespace {

std::map<std::string, GuiSuiteRun>& Suites()
{
    static std::map<std::string, GuiSuiteRun> suites;
    return suites;
}

} // namespace

bool RegisterGuiSuite(const char* file, GuiSuiteRun run)
{
    std::string name = file;
    name.erase(0, name.find_last_of('/') + 1);
    name.erase(name.find_last_of('.'));
    Suites().emplace(name, run);
    return true;
}

} // namespace mardo::test

int main(int argc, char** argv)
{
    const auto& suites = mardo::test::Suites();
    if (argc >= 2) {
        if (const auto suite = suites.find(argv[1]); suite != suites.end()) {
            argv[1] = argv[0];
            return suite->second(argc - 1, argv + 1);
        }
    }
    std::fprintf(stderr, "usage: %s SUITE [Qt Test options]; the suites:\n", argc > 0 ? argv[0] : "gui tests");
    for (const auto& suite : suites)
        std::fprintf(stderr, "  %s\n", suite.first.c_str());
    return 2;
}
