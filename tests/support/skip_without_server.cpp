// Linked into every program that runs once per database backend: the
// PostgreSQL run without a named server ends before any test is made, with the
// exit code that ctest counts as skipped, whatever the program's own fixtures do.
#include <QByteArray>
#include <cstdio>
#include <cstdlib>

namespace {
const bool skipped_without_server = [] {
    if (qgetenv("PAKRO_TEST_BACKEND") == "postgres" && qEnvironmentVariableIsEmpty("PAKRO_TEST_PG")) {
        std::printf("SKIP: PAKRO_TEST_PG is not set: no PostgreSQL server for this run\n");
        std::fflush(stdout);
        std::_Exit(77);
    }
    return false;
}();
} // namespace
