#include "cli/cli.h"

int main(int argc, char** argv) { return tivrano::cli::Run(argc, argv); }
