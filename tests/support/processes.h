// Programs run beside the test: to their end with their output caught (and, past a deadline,
// killed), or left running with pipes to them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// This process's environment, "NAME=value" each.
std::vector<std::string> Environment();

// This process's environment as a script run without a display or a locale has it: a tool
// must choose the off-screen platform itself, and dates are read year first.
std::vector<std::string> ScriptEnvironment();

struct RunOptions {
    std::optional<std::vector<std::string>> environment;  // none: this process's
    std::chrono::seconds deadline{0};                      // 0: none
};

struct Outcome {
    bool timedOut = false;
    int exitCode = -1;  // -1 when it ended by a signal
    int signal = 0;
    long peakKb = 0;    // the child's own peak resident memory
    std::string out, err;
};

// Runs argv[0] (a path, or a name looked for on the PATH) with standard input empty and its output caught in files, so
// that any amount of it fits; a run past the deadline is killed and reported.
Outcome Run(const std::vector<std::string>& argv, const RunOptions& options = {});

// A program left running (argv[0] as for Run): its standard input and output are pipes when asked for, its error
// output goes to a file when one is named. It is ended (SIGTERM) and waited for when the
// object goes, unless Wait() saw it end first.
class Child {
public:
    struct Options {
        std::optional<std::vector<std::string>> environment;
        bool pipeIn = false;   // else standard input is empty
        bool pipeOut = false;  // else it is this process's
        std::filesystem::path errFile;  // else it is this process's
    };
    Child(const std::vector<std::string>& argv, const Options& options);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    std::FILE* In() const { return in_; }
    std::FILE* Out() const { return out_; }
    int OutFd() const;
    // Ends its standard input, as the end of a script does.
    void CloseIn();
    // Waits for it to end; its exit status (-1 when it ended by a signal).
    int Wait();

private:
    pid_t pid_ = -1;
    std::FILE* in_ = nullptr;
    std::FILE* out_ = nullptr;
};

}  // namespace testsupport
