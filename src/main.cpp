/*
 * Hands the arguments to RunCommandLine and returns its exit code.
 */
#include "cli/command_line.h"

int main(int argc, char** argv) {
  return kv::RunCommandLine(argc, argv);
}
