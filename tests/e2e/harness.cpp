#include "harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace e2e {
namespace fs = std::filesystem;
namespace {

constexpr const char* pause_script = "#!/bin/sh\necho \"$*\" >> \"$(dirname \"$0\")/pause.log\"\n";

#ifdef E2E_WINE
// The Windows program runs under Wine with the build's own Wine prefix.
constexpr bool under_wine = true;
constexpr const char* executable_name = "virovudized-cli.exe";
#else
constexpr bool under_wine = false;
constexpr const char* executable_name = "virovudized-cli";
#endif

struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read = fds[0], write = fds[1];
  }
};

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::vector<std::string> environment_of(const Sandbox& box, const RunOptions& options) {
  std::map<std::string, std::string> vars{
      {"HOME", box.home().string()},
      {"PATH", box.executable_folder().string() + "/../bin:/usr/local/bin:/usr/bin:/bin"},
      {"TMPDIR", box.temp().string()},
      {"VIROVUDIZED_LOG_STYLE", "never"},
  };
#ifdef E2E_WINE
  vars["WINEPREFIX"] = E2E_WINEPREFIX;
  vars["WINEDEBUG"] = "-all";
  vars["LC_ALL"] = "C.UTF-8";  // Wine reads the Linux command line in the locale's encoding
  // The Windows program takes its temporary folder from the Wine profile; a TMPDIR of its own
  // would also make Wine start a wineserver of its own for every sandbox.
  vars.erase("TMPDIR");
  // Wine builds the Windows PATH from its registry; WINEPATH comes first, as "bin" does here.
  vars["WINEPATH"] = windows_path(box.root() / "bin");
#endif
  for (const auto& [name, value] : options.environment) vars[name] = value;
  std::vector<std::string> entries;
  for (const auto& [name, value] : vars) entries.push_back(name + "=" + value);
  return entries;
}

// Waits for the job and ends as it ended, as a shell's exit status would tell.
[[noreturn]] void lead_job(pid_t job) {
  int status = 0;
  while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    ::signal(WTERMSIG(status), SIG_DFL);
    ::kill(::getpid(), WTERMSIG(status));
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// The job's own process group, made the terminal's foreground group.
void become_foreground_job() {
  ::setpgid(0, 0);
  const int terminal = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  ::signal(SIGTTOU, SIG_IGN);
  ::tcsetpgrp(terminal, ::getpgrp());
  ::signal(SIGTTOU, SIG_DFL);
  ::close(terminal);
}

[[noreturn]] void exec_child(const std::vector<std::string>& argv_texts, const fs::path& folder, const RunOptions& options,
                             const std::vector<std::string>& env, int in, int out, int err, int terminal_slave) {
  ::setsid();
  if (terminal_slave >= 0) {
    ::ioctl(terminal_slave, TIOCSCTTY, 0);
    if (options.input_from_terminal) in = terminal_slave;
    if (options.error_to_terminal) err = terminal_slave;
    // Wine gives the program a console only when one of its standard streams is a terminal.
    if (under_wine) out = terminal_slave;
  }
  ::dup2(in, 0), ::dup2(out, 1), ::dup2(err, 2);
  if (options.standard_output == StandardOutput::Closed) ::close(1);
  if (options.standard_output == StandardOutput::Full) {
    const int full = ::open("/dev/full", O_WRONLY);
    ::dup2(full, 1);
    ::close(full);
  }
  if (terminal_slave > 2) ::close(terminal_slave);
  if (terminal_slave >= 0 && options.job_control) {
    const pid_t job = ::fork();
    if (job > 0) lead_job(job);
    become_foreground_job();
  }
  for (int signal : options.ignored_signals) ::signal(signal, SIG_IGN);
  if (options.stack_limit_kib > 0) {
    rlimit stack{};
    ::getrlimit(RLIMIT_STACK, &stack);
    stack.rlim_cur = static_cast<rlim_t>(options.stack_limit_kib) * 1024;
    ::setrlimit(RLIMIT_STACK, &stack);
  }
  std::vector<char*> argv, envp;
  for (const auto& text : argv_texts) argv.push_back(const_cast<char*>(text.c_str()));
  argv.push_back(nullptr);
  for (auto& text : env) envp.push_back(const_cast<char*>(text.c_str()));
  envp.push_back(nullptr);
  ::chdir(folder.c_str());
  ::execve(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

// Reads whatever `fd` has into `sink`; false once it is closed.
bool drain(int fd, std::string& sink) {
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  sink.append(buffer, static_cast<std::size_t>(n));
  return true;
}

termios terminal_mode(int terminal) {
  termios mode{};
  ::tcgetattr(terminal, &mode);
  return mode;
}

#ifdef E2E_WINE
// A wineserver that a test's program started would keep the program's output pipes open for
// seconds after it ends; one started here first, persistent and with Wine's services up, does not.
void start_wine_once() {
  static const bool started = [] {
    const std::string env = std::string("WINEPREFIX=") + testsupport::shell_quoted(E2E_WINEPREFIX) + " WINEDEBUG=-all ";
    const std::string server = (fs::path(E2E_WINE).parent_path() / "wineserver").string();
    const std::string quiet = " </dev/null >/dev/null 2>&1";
    // A wineserver already up (started by `make`, or by another test program) refuses a second.
    return std::system((env + server + " -p" + quiet + " && " + env + E2E_WINE + " wineboot" + quiet).c_str()) == 0;
  }();
  (void)started;
}
#endif

}  // namespace

std::string windows_path(const fs::path& path) {
  std::string text = "Z:" + fs::absolute(path).string();
  std::ranges::replace(text, '/', '\\');
  return text;
}

bool Running::echo() const { return (terminal_mode(terminal_).c_lflag & ECHO) != 0; }

void Running::type(const std::string& keys) const { (void)!::write(terminal_, keys.data(), keys.size()); }

void Running::resize(unsigned short columns) const {
  winsize size{};
  ::ioctl(terminal_, TIOCGWINSZ, &size);
  size.ws_col = columns;
  if (size.ws_row == 0) size.ws_row = 24;
  ::ioctl(terminal_, TIOCSWINSZ, &size);
}

pid_t Running::program() const { return job_control_ ? ::tcgetpgrp(terminal_) : child_; }

void Running::signal(int signal) const { ::kill(job_control_ ? -program() : child_, signal); }

bool Running::stopped() const {
  std::istringstream stat(read_file("/proc/" + std::to_string(program()) + "/stat"));
  std::string pid, name, state;
  stat >> pid >> name >> state;
  return state == "T";
}

Sandbox::Sandbox() {
#ifdef E2E_WINE
  start_wine_once();
#endif
  fs::create_directories(executable_folder());
  fs::create_directories(home());
  fs::create_directories(temp());
  fs::create_directories(root() / "bin");
  fs::copy_file(VIROVUDIZED_CLI_PATH, executable_folder() / executable_name);
#ifdef E2E_WINE
  fs::copy_file(E2E_CMD_STANDIN, executable_folder() / "cmd.exe");
#else
  write_file(executable_folder() / "cmd.exe", pause_script);
  fs::permissions(executable_folder() / "cmd.exe", fs::perms::owner_all);
#endif
}

RunResult Sandbox::run(const RunOptions& options) const {
  std::vector<std::string> command{(executable_folder() / executable_name).string()};
#ifdef E2E_WINE
  command.insert(command.begin(), E2E_WINE);
#endif
  command.insert(command.end(), options.args.begin(), options.args.end());
  return run_command(command, options);
}

#ifdef E2E_WINE
RunResult Sandbox::run_exact(const std::string& command_line, const RunOptions& options) const {
  const fs::path file = root() / "command-line.txt";
  write_file(file, command_line);
  return run_command({E2E_WINE, E2E_RUN_EXACT, windows_path(executable_folder() / executable_name), windows_path(file)},
                     options);
}
#endif

RunResult Sandbox::run_command(const std::vector<std::string>& command, const RunOptions& options) const {
  Pipe in, out, err;
  int master = -1, slave = -1;
  winsize size{.ws_row = 25, .ws_col = options.terminal_columns, .ws_xpixel = 0, .ws_ypixel = 0};
  if (options.with_terminal &&
      ::openpty(&master, &slave, nullptr, nullptr, options.terminal_columns > 0 ? &size : nullptr) != 0)
    throw std::runtime_error("openpty failed");
  if (master >= 0) ::fcntl(master, F_SETFD, FD_CLOEXEC);
  if (under_wine && options.input_from_terminal) {
    // Wine's console edits the lines itself and takes a carriage return for the Enter key: keys
    // pass to it as typed.
    termios mode = terminal_mode(slave);
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    ::tcsetattr(slave, TCSANOW, &mode);
  }
  const auto env = environment_of(*this, options);
  const pid_t child = ::fork();
  if (child == 0) exec_child(command, executable_folder(), options, env, in.read, out.write, err.write, slave);
  // The slave stays open here until the end, so the terminal lives as long as the run.
  close_fd(in.read), close_fd(out.write), close_fd(err.write);

  ::signal(SIGPIPE, SIG_IGN);
  const bool typed = options.input_from_terminal && master >= 0;
  (void)!::write(typed ? master : in.write, options.input.data(), options.input.size());
  std::size_t answered = 0;
  if (options.terminal_answers.empty()) close_fd(in.write);

  RunResult result;
  const Running running(child, master, options.job_control && master >= 0, result.terminal);
  const int poll_milliseconds = options.while_running ? 10 : 100;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.time_limit_seconds);
  auto read_terminal = [&] {
    if (!drain(master, result.terminal)) return false;
    if (answered < options.terminal_answers.size()) {
      termios mode{};
      ::tcgetattr(master, &mode);
      result.echo_when_answered.push_back((mode.c_lflag & ECHO) != 0);
      const std::string& answer = options.terminal_answers[answered++];
      (void)!::write(in.write, answer.data(), answer.size());
      if (answered == options.terminal_answers.size()) close_fd(in.write);
    }
    return true;
  };
  // With both output streams on the terminal (under Wine), only the program's end ends the run.
  int status = 0;
  bool ended = false;
  auto runs_on_terminal_alone = [&] {
    if (master < 0 || ended) return false;
    ended = ::waitpid(child, &status, WNOHANG) == child;
    return !ended;
  };
  while (out.read >= 0 || err.read >= 0 || runs_on_terminal_alone()) {
    if (std::chrono::steady_clock::now() > deadline) {
      if (options.job_control && master >= 0) running.signal(SIGKILL);
      ::kill(child, SIGKILL);
      break;
    }
    if (options.while_running) options.while_running(running);
    pollfd fds[3] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {master, POLLIN, 0}};
    if (::poll(fds, 3, poll_milliseconds) <= 0) continue;
    if (fds[0].revents && !drain(out.read, result.out)) close_fd(out.read);
    if (fds[1].revents && !drain(err.read, result.err)) close_fd(err.read);
    if (fds[2].revents && !read_terminal()) close_fd(master);
  }
  if (master >= 0) {
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    while (read_terminal()) {
    }
    termios mode{};
    ::tcgetattr(master, &mode);
    result.echo_at_end = (mode.c_lflag & ECHO) != 0;
  }
  close_fd(out.read), close_fd(err.read), close_fd(master), close_fd(slave), close_fd(in.write);
  if (!ended) ::waitpid(child, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::vector<std::string> Sandbox::pause_calls() const {
  std::vector<std::string> calls;
  std::istringstream lines(fs::exists(executable_folder() / "pause.log") ? read_file(executable_folder() / "pause.log") : "");
  for (std::string line; std::getline(lines, line);) calls.push_back(line);
  return calls;
}

void Sandbox::remove_pause_program() const { fs::remove(executable_folder() / "cmd.exe"); }

// Each log line without its time stamp: "INFO  target] message".
std::vector<std::string> log_lines(const std::string& err) {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("[")) lines.push_back(line.substr(line.find(' ') + 1));
  return lines;
}

}  // namespace e2e
