// The colvetra commands on a quarter of the board's timings, for the tests that run them
// against the board simulator. Built for the tests only and never installed: the colvetra
// program itself has no way to run on other timings than the board's.

#include "cli.h"
#include "quicktiming.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    const colvetra::cli::Invocation invocation =
        colvetra::cli::parseArguments(colvetra::cli::argumentsOf(argc, argv));
    if (invocation.mode == colvetra::cli::Invocation::Mode::Window) {
        std::fputs("colvetra_quick: commands only, no window\n", stderr);
        return 2;
    }
    return colvetra::cli::run(invocation, argc, argv, colvetra::quickTiming());
}
