/*
 * Hands the arguments and the standard streams to RunCli, whose result is the exit status.
 */
#include <iostream>

#include "CliCommands.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    return tarvik::RunCli(argc, argv, std::cout, std::cerr);
}
