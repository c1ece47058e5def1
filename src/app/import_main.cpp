/*
 * Hands the command line to the import command and returns its status.
 */
#include <cstdio>

#include "app/import_cli.h"

int main(int argc, char** argv) { return lb::import_cli::run(argc, argv, stdout, stderr); }
