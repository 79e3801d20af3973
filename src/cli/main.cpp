// tivrano-cli: every command in one executable.

#include "cli/cli.h"

int main(int argc, char** argv) { return tivrano::cli::Run(argc, argv); }
