#include <cstdio>

int main()
{
    std::puts("Orvalis: the window is not built yet.");
    return 0;
}
