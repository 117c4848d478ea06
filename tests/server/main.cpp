// virovudized-test-server: the test authentication server as a program, for the demo.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_server.hpp"

namespace {

constexpr const char* usage = R"(Usage: virovudized-test-server [OPTIONS]

Serves a metadata document, client packs and scripted answers on 127.0.0.1 until it gets
SIGINT or SIGTERM. Once listening it prints "listening on <base URL>" on standard output.

Options:
  --port N                   port to listen on (default 0: any free port)
  --metadata FILE            answer GET <metadata path> with FILE's content (status 200); every
                             "{base}" in it is replaced by the base URL, e.g. "http://127.0.0.1:8080"
  --metadata-path PATH       path of the metadata document (default "/")
  --file PATH=FILE           serve FILE at PATH with its Content-Length (repeatable)
  --answer PATH=STATUS:FILE  answer requests to PATH with STATUS and FILE's content as JSON;
                             repeated for one PATH the answers come in order and the last repeats
  --tls-cert FILE            serve HTTPS with this certificate (PEM) ...
  --tls-key FILE             ... and this key (PEM)
  --help                     print this help

Each request is logged on standard error as "<METHOD> <path>".
)";

// Reads the whole file in binary mode, so line endings are kept. A file that cannot be opened
// throws, and main reports the error and exits with 1.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Splits at the first separator only, so "/a=b=c" with '=' gives "/a" and "b=c". Text without the
// separator throws.
std::pair<std::string, std::string> split_at(const std::string& text, char separator) {
  const auto at = text.find(separator);
  if (at == std::string::npos) throw std::runtime_error("expected '" + std::string(1, separator) + "' in " + text);
  return {text.substr(0, at), text.substr(at + 1)};
}

// Resumes the search just past each inserted text, so a replacement that itself contains `from` is
// not scanned again and cannot loop forever.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Collected command-line settings. answers keeps each path's answers in the order given, and tls
// stays empty unless a certificate or key was named.
struct Options {
  std::uint16_t port = 0;
  std::string metadata_file, metadata_path = "/";
  std::vector<std::pair<std::string, std::string>> files;
  std::map<std::string, std::vector<test_server::Answer>> answers;
  std::optional<test_server::Tls> tls;
};

// Every option but --help takes the following argument as its value. --help prints the usage and
// exits at once, even after other options.
Options parse(int argc, char** argv) {
  Options options;
  test_server::Tls tls;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--help") {
      std::cout << usage;
      std::exit(0);
    }
    // An option given as the last argument, with no value after it, is an error rather than being
    // ignored.
    if (i + 1 >= argc) throw std::runtime_error("missing value of " + name);
    const std::string value = argv[++i];
    if (name == "--port") {
      options.port = static_cast<std::uint16_t>(std::stoul(value));
    } else if (name == "--metadata") {
      options.metadata_file = value;
    } else if (name == "--metadata-path") {
      options.metadata_path = value;
    } else if (name == "--file") {
      options.files.push_back(split_at(value, '='));
    } else if (name == "--answer") {
      // "/token=200:reply.json" splits into path "/token", then status "200" and file
      // "reply.json". The file is read now, so a missing file fails before the server starts.
      const auto [path, answer] = split_at(value, '=');
      const auto [status, file] = split_at(answer, ':');
      options.answers[path].push_back(test_server::Answer{std::stoi(status), file_text(file)});
    } else if (name == "--tls-cert") {
      tls.certificate = value;
    } else if (name == "--tls-key") {
      tls.key = value;
    } else {
      throw std::runtime_error("unknown option " + name);
    }
  }
  // Naming either the certificate or the key turns on TLS. The server then loads both and throws
  // if they cannot be loaded.
  if (!tls.certificate.empty() || !tls.key.empty()) options.tls = tls;
  return options;
}

}  // namespace

// The function-try-block also catches failures from parsing and from starting the server,
// reporting them with exit code 1.
int main(int argc, char** argv) try {
  const Options options = parse(argc, argv);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Threads inherit the signal mask, so blocking here keeps SIGINT and SIGTERM pending for
  // sigtimedwait below rather than their default handling ending the process.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);  // before the server's threads start

  test_server::Server server(options.tls, options.port);
  if (!options.metadata_file.empty()) {
    std::string metadata = file_text(options.metadata_file);
    // The base URL is known only after binding, which matters with port 0, so the metadata is
    // filled in after the server exists.
    replace_all(metadata, "{base}", server.base_url());
    server.serve_metadata(std::move(metadata), options.metadata_path);
  }
  for (const auto& [path, file] : options.files) server.serve_file(path, file);
  for (const auto& [path, answers] : options.answers) server.script(path, answers);
  std::cout << "listening on " << server.base_url() << std::endl;

  int signal = 0;
  std::size_t logged = 0;
  timespec poll_interval{0, 200'000'000};
  while (true) {
    const auto requests = server.requests();
    // logged counts the requests already printed, so each poll prints only the ones recorded since
    // the last poll.
    for (; logged < requests.size(); ++logged)
      std::cerr << requests[logged].method << ' ' << requests[logged].path << std::endl;
    // Waits at most 200 ms for a stop signal; on a timeout it returns -1 and the loop polls the
    // request log again.
    signal = sigtimedwait(&stop_signals, nullptr, &poll_interval);
    if (signal == SIGINT || signal == SIGTERM) break;
  }
  server.stop();
  return 0;
} catch (const std::exception& error) {
  std::cerr << "virovudized-test-server: " << error.what() << "\n";
  return 1;
}
