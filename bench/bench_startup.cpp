// Start-up: from just before the process is spawned to its window's first
// frame on screen, the program beside a bare Qt widget window of the same size
// built with the same Qt (startup_barewindow), started alternately in the same
// run, so that the ratio holds on any machine. Each process tells its first
// frame by a line on the pipe named by $VANTREL_FIRST_PAINT_FD, its
// CLOCK_MONOTONIC time; it is then ended and waited for before the next starts,
// and the CPU time it used in all its threads (wait4) is kept beside.
// Both run on an X server of the benchmark's own (Xvfb), as a desktop's window
// does, or offscreen where there is no Xvfb. The program's settings and odds
// history live in a throwaway home, and its hosts are a closed port on
// 127.0.0.1 (it asks nothing of them before a sign-in anyway).
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Starts of each program per repetition, taken in turns.
constexpr int Starts = 7;
// Only ends a start that hangs.
constexpr int HungMs = 60'000;

std::int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The throwaway home of every start of this process, removed at its end.
class Home {
  public:
    Home() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vantrel-startup-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
    }
    ~Home() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

const Home& home() {
    static const Home shared;
    return shared;
}

// An Xvfb of this process's own for every start, ended with it; none where
// Xvfb is not installed.
class XServer {
  public:
    XServer() {
        int display[2];
        if (access("/usr/bin/Xvfb", X_OK) != 0 || pipe(display) != 0)
            return;
        fcntl(display[0], F_SETFD, FD_CLOEXEC);
        const std::string fd = std::to_string(display[1]);
        // -noreset: the server would otherwise reset whenever a start's client
        // leaves, and the next start would wait for it or be refused.
        const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", fd.c_str(), "-screen",  "0",
                              "1280x1024x24",  "-nolisten",  "tcp",      "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int failed =
            posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(display[1]);
        std::string number;
        for (char byte = 0; failed == 0 && byte != '\n';) {
            pollfd ready{display[0], POLLIN, 0};
            if (poll(&ready, 1, HungMs) != 1 || read(display[0], &byte, 1) != 1)
                break;
            number += byte;
        }
        close(display[0]);
        if (failed != 0)
            pid_ = -1;
        else if (!number.empty() && number.back() == '\n')
            display_.append(":").append(number, 0, number.size() - 1);
    }
    ~XServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // ":N", or empty for none.
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

const XServer& xServer() {
    static const XServer shared;
    return shared;
}

// The bench's environment with the first-paint pipe, the throwaway home and
// the X server.
std::vector<std::string> childEnvironment(int paintFd) {
    std::vector<std::string> variables;
    const bool onX = !xServer().display().empty();
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view text(*variable);
        if (!text.starts_with("VANTREL_") && !text.starts_with("XDG_CONFIG_HOME=") &&
            !text.starts_with("XDG_DATA_HOME=") &&
            !(onX && (text.starts_with("DISPLAY=") || text.starts_with("QT_QPA_PLATFORM=") ||
                      text.starts_with("WAYLAND_DISPLAY="))))
            variables.emplace_back(text);
    }
    if (onX) {
        variables.push_back(std::string("DISPLAY=").append(xServer().display()));
        variables.push_back("QT_QPA_PLATFORM=xcb");
    } else {
        variables.push_back("QT_QPA_PLATFORM=offscreen");
    }
    variables.push_back("VANTREL_FIRST_PAINT_FD=" + std::to_string(paintFd));
    variables.push_back("XDG_CONFIG_HOME=" + (home().path() / "config").string());
    variables.push_back("XDG_DATA_HOME=" + (home().path() / "data").string());
    return variables;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

std::string tailOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.size() > 400 ? text.substr(text.size() - 400) : text;
}

struct Start {
    double ms = 0;
    double cpuMs = 0;  // the process's CPU time, user and system, all threads
    std::string error; // empty when the window painted
};

// Spawns `arguments`, reads the first-paint line, ends the process and waits
// for it: the time from just before the spawn to the stamp in the line.
Start startToFirstPaint(std::vector<std::string> arguments) {
    int paint[2];
    if (pipe(paint) != 0)
        return {0, 0, std::strerror(errno)};
    fcntl(paint[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> environment = childEnvironment(paint[1]);
    const std::filesystem::path errors = home().path() / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);
    pid_t pid = -1;
    const std::int64_t spawned = monotonicNs();
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(paint[1]);
    if (failed != 0) {
        close(paint[0]);
        return {0, 0, arguments[0] + ": " + std::strerror(failed)};
    }
    std::string line;
    for (char byte = 0; byte != '\n';) {
        pollfd ready{paint[0], POLLIN, 0};
        if (poll(&ready, 1, HungMs) != 1 || read(paint[0], &byte, 1) != 1)
            break;
        line += byte;
    }
    close(paint[0]);
    // Ended at once: its CPU time is then what it took to the first frame.
    kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (line.empty() || line.back() != '\n')
        return {0, 0, arguments[0] + " told no first paint: " + tailOf(errors)};
    const auto ms = [](const timeval& time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; };
    return {double(std::stoll(line) - spawned) / 1e6, ms(usage.ru_utime) + ms(usage.ru_stime), {}};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void BM_StartUp(benchmark::State& state) {
    const std::vector<std::string> program = {VANTREL_PROGRAM, "--service-host", "127.0.0.1:1",
                                              "--site-host", "127.0.0.1:1"};
    const std::vector<std::string> bare = {BARE_WINDOW_PROGRAM};
    // A reference beside the goal's peer: the least any window that shows
    // text pays, the fonts' configuration and one font.
    const std::vector<std::string> text = {BARE_WINDOW_PROGRAM, "--text"};
    // The first start of each fills the page cache and makes the program's
    // files, as any start but a machine's first finds them.
    static const bool warmed = [&] {
        return startToFirstPaint(program).error.empty() && startToFirstPaint(bare).error.empty() &&
               startToFirstPaint(text).error.empty();
    }();
    if (!warmed) {
        state.SkipWithError(startToFirstPaint(program).error.c_str());
        return;
    }
    for (auto _ : state) {
        struct Times {
            std::vector<double> wall, cpu;
        } programTimes, bareTimes, textTimes;
        for (int i = 0; i < Starts; ++i) {
            for (auto [arguments, times] :
                 {std::pair{&bare, &bareTimes}, {&program, &programTimes}, {&text, &textTimes}}) {
                const Start start = startToFirstPaint(*arguments);
                if (!start.error.empty()) {
                    state.SkipWithError(start.error.c_str());
                    return;
                }
                times->wall.push_back(start.ms);
                times->cpu.push_back(start.cpuMs);
            }
        }
        const std::vector<double>&programMs = programTimes.wall, &bareMs = bareTimes.wall;
        const double programMedian = median(programMs), bareMedian = median(bareMs);
        state.SetIterationTime(programMedian / 1e3);
        state.counters["program_ms"] = programMedian;
        state.counters["bare_ms"] = bareMedian;
        state.counters["ratio"] = programMedian / bareMedian;
        state.counters["program_min_ms"] = *std::min_element(programMs.begin(), programMs.end());
        state.counters["bare_min_ms"] = *std::min_element(bareMs.begin(), bareMs.end());
        state.counters["program_cpu_ms"] = median(programTimes.cpu);
        state.counters["bare_cpu_ms"] = median(bareTimes.cpu);
        state.counters["text_ms"] = median(textTimes.wall);
        state.counters["text_cpu_ms"] = median(textTimes.cpu);
        state.counters["ratio_to_text"] = programMedian / median(textTimes.wall);
        state.counters["on_x"] = xServer().display().empty() ? 0 : 1;
    }
}
BENCHMARK(BM_StartUp)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
