// The reference of bench_startup: what a headless Qt program costs to start
// and end with nothing of its own, an application object and one line.
#include <QtCore/QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::fprintf(stderr, "\"bare.00000000.00000000\"\n");
    return 0;
}
