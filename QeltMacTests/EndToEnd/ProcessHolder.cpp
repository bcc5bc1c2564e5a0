// A program that starts a child through the flows' Process, tells its PID and waits to
// be killed: the test of the child ending with it kills it with SIGKILL.
#include "Process.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <pid file> <log file>\n", argv[0]);
        return 2;
    }
    qelt::e2e::Process child("sleeper", {"sleep", "600"}, qelt::e2e::baseEnvironment(), argv[2]);
    {
        std::ofstream out(std::string(argv[1]) + ".part");
        out << child.pid() << "\n";
    }
    std::rename((std::string(argv[1]) + ".part").c_str(), argv[1]);
    for (;;)
        pause();
}
