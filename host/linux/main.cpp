/*
 * Hands the command line to host_run and returns its exit code.
 */
#include "host_run.h"

int main(int argc, char** argv) { return host_run(argc, argv); }
