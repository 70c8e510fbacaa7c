// vorlan: the command-line front end of the library.
#include "command.h"

int main(int argc, char** argv) { return vorlan::cli::run(argc, argv); }
