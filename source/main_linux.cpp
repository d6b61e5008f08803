#include <cstdio>

int main()
{
    std::printf("flindor: the application shell is not built yet; nothing to run.\n");
    return 0;
}
