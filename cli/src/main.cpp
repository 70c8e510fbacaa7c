// vorlan: the command-line front end of the library.
#include <cstdio>

int main()
{
    std::fputs("vorlan: the command is not built yet\n", stderr);
    return 2;
}
