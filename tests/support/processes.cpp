// Programs run beside the test, started with fork and exec: a forked child's peak memory starts
// at this process's resident size, so a test that measures one keeps its own memory small
// before it runs it, and reads only what the child added above that.
#include "support/processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string_view>
#include <thread>

#include "support/files.h"

extern char** environ;

namespace testsupport {

namespace {

// argv and envp as execvpe takes them (a name without a folder is looked for on the PATH), made
// before the fork: the child of a process with threads may only make async-signal-safe calls.
class ExecArgs {
public:
    ExecArgs(const std::vector<std::string>& argv, const std::optional<std::vector<std::string>>& env)
        : argvStrings_(argv), envStrings_(env ? *env : Environment()) {
        if (argvStrings_.empty()) throw std::invalid_argument("no program to run");
        for (std::string& a : argvStrings_) argv_.push_back(a.data());
        argv_.push_back(nullptr);
        for (std::string& e : envStrings_) envp_.push_back(e.data());
        envp_.push_back(nullptr);
    }
    [[noreturn]] void Exec() const {
        ::execvpe(argv_[0], argv_.data(), envp_.data());
        ::_exit(127);
    }

private:
    std::vector<std::string> argvStrings_, envStrings_;
    std::vector<char*> argv_, envp_;
};

// In the child: `fd` becomes `target`, or the child ends.
void Become(int fd, int target) {
    if (fd < 0 || ::dup2(fd, target) < 0) ::_exit(126);
}

int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

std::vector<std::string> Environment() {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
    return env;
}

std::vector<std::string> ScriptEnvironment() {
    std::vector<std::string> env;
    for (const std::string& e : Environment()) {
        const std::string_view key = std::string_view(e).substr(0, e.find('='));
        if (key == "QT_QPA_PLATFORM" || key == "DISPLAY" || key == "WAYLAND_DISPLAY" || key == "LANG" ||
            key == "LANGUAGE" || key.starts_with("LC_"))
            continue;
        env.push_back(e);
    }
    env.emplace_back("LC_ALL=C");
    return env;
}

Outcome Run(const std::vector<std::string>& argv, const RunOptions& options) {
    const ScratchFolder caught("run");
    const std::string outPath = caught.Path("out"), errPath = caught.Path("err");
    const ExecArgs exec(argv, options.environment);
    Outcome o;
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot start " + argv[0]);
    if (pid == 0) {
        Become(::open("/dev/null", O_RDONLY), 0);
        Become(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        Become(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        exec.Exec();
    }
    int status = 0;
    rusage usage{};
    if (options.deadline.count() == 0) {
        ::wait4(pid, &status, 0, &usage);
    } else {
        const auto end = std::chrono::steady_clock::now() + options.deadline;
        while (::wait4(pid, &status, WNOHANG, &usage) != pid) {
            if (std::chrono::steady_clock::now() > end) {
                o.timedOut = true;
                ::kill(pid, SIGKILL);
                ::wait4(pid, &status, 0, &usage);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    o.exitCode = ExitCodeOf(status);
    if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
    o.peakKb = usage.ru_maxrss;
    o.out = ReadFile(outPath);
    o.err = ReadFile(errPath);
    return o;
}

Child::Child(const std::vector<std::string>& argv, const Options& options) {
    const ExecArgs exec(argv, options.environment);
    // Close-on-exec, so that the child keeps only the ends it was given.
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if ((options.pipeIn && ::pipe2(in, O_CLOEXEC) != 0) || (options.pipeOut && ::pipe2(out, O_CLOEXEC) != 0))
        throw std::runtime_error("no pipe");
    const std::string errFile = options.errFile.string();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("cannot start " + argv[0]);
    if (pid_ == 0) {
        Become(options.pipeIn ? in[0] : ::open("/dev/null", O_RDONLY), 0);
        if (options.pipeOut) Become(out[1], 1);
        if (!errFile.empty()) Become(::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        exec.Exec();
    }
    if (options.pipeIn) {
        ::close(in[0]);
        in_ = ::fdopen(in[1], "w");
    }
    if (options.pipeOut) {
        ::close(out[1]);
        out_ = ::fdopen(out[0], "r");
    }
}

Child::~Child() {
    CloseIn();
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_) std::fclose(out_);
}

int Child::OutFd() const { return out_ ? ::fileno(out_) : -1; }

void Child::CloseIn() {
    if (in_) std::fclose(in_);
    in_ = nullptr;
}

int Child::Wait() {
    int status = 0;
    if (pid_ <= 0) return -1;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return ExitCodeOf(status);
}

}  // namespace testsupport
