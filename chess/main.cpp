/*
 * Prints one fixed line to standard output and reports success.
 */
#include <cstdio>

int main() {
    std::puts("Zelphyr 1.04");
    return 0;
}
