// bench_waits_reference PATH: the plain poll() search of reference_search.h as a program of its
// own, so that bench_waits can hold varloctl's whole run against a whole run of the reference.

#include "bench/reference_search.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_waits_reference DEVICE\n");
        return 2;
    }
    const int answered = referenceSearch(argv[1]);
    return answered == 0 ? 0 : 1;
}
