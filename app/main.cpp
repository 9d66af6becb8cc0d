#include <cstdio>

int main(int argc, char** argv) {
    std::printf("wrenlow-snake %s\n", ZOZI_VERSION);
    return 0;
}
