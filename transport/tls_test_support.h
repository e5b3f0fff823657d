#pragma once
// A TLS server on loopback for the HTTPS tests (Debian's python3 runs
// testdata/tls_server.py), with certificate authorities that each run makes
// with openssl in a temporary folder. For tests made with vantrel_tls_test
// (cmake/Vantrel.cmake), which defines VANTREL_TEST_PYTHON,
// VANTREL_TEST_OPENSSL and VANTREL_TEST_SERVER. POSIX only: Wine cannot start
// the server.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sysaccess/backend.h"

extern char** environ;

namespace vantrel::test {

namespace tls_fs = std::filesystem;

inline void run_or_fail(const std::string& cmd) {
  ASSERT_EQ(std::system((cmd + " >/dev/null 2>&1").c_str()), 0) << cmd;
}

// A CA in `dir`, and a server certificate for `host` and "mirror." + `host`
// (for "localhost" a second host name on loopback, which libcurl resolves by
// itself) signed by the CA of `ca_dir` (this one when empty).
inline void make_ca(const tls_fs::path& dir, const std::string& name, const std::string& host,
             tls_fs::path ca_dir = {}) {
  tls_fs::create_directories(dir);
  if (ca_dir.empty()) ca_dir = dir;
  const std::string d = dir.string(), c = ca_dir.string(), o = VANTREL_TEST_OPENSSL;
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  run_or_fail(o + " req -x509" + ec + " -keyout " + d + "/ca.key -out " + d +
              "/ca.pem -days 2 -subj '/CN=" + name +
              "' -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign");
  run_or_fail(o + " req" + ec + " -keyout " + d + "/srv.key -out " + d + "/srv.csr -subj /CN=" +
              host);
  std::ofstream(dir / "ext.cnf") << "subjectAltName=DNS:" << host << ",DNS:mirror." << host
                                 << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
  run_or_fail(o + " x509 -req -in " + d + "/srv.csr -CA " + c + "/ca.pem -CAkey " + c +
              "/ca.key -CAcreateserial -out " + d + "/srv.pem -days 2 -extfile " + d + "/ext.cnf");
}

class TlsServer {
 public:
  // `docroot`, when given, is served under /case/static/ (and the gzip,
  // drop and redirect forms of it).
  TlsServer(const tls_fs::path& dir, const tls_fs::path& cert_dir, const tls_fs::path& docroot = {})
      : log_(dir / "requests.jsonl") {
    tls_fs::create_directories(dir);
    const tls_fs::path port_file = dir / "port";
    std::vector<std::string> args = {VANTREL_TEST_PYTHON, VANTREL_TEST_SERVER,
                                      (cert_dir / "srv.pem").string(),
                                      (cert_dir / "srv.key").string(), port_file.string(),
                                      log_.string()};
    if (!docroot.empty()) args.push_back(docroot.string());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    for (int i = 0; i < 200 && pid_ > 0; ++i) {
      std::ifstream in(port_file);
      if (in >> port_) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  ~TlsServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }
  std::string base(const std::string& c, const std::string& userinfo = "") const {
    return "https://" + userinfo + "localhost:" + std::to_string(port_) + "/case/" + c;
  }
  // The requests received so far, oldest first.
  std::vector<Json> requests() const {
    std::vector<Json> out;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
    return out;
  }

 private:
  tls_fs::path log_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// A CA made for this run that signs a certificate for "localhost", in a
// folder of its own (`prefix` and the process id) below the temporary
// folder, and a TlsServer with that certificate. The server is stopped and
// the folder removed with it.
class LoopbackTls {
 public:
  explicit LoopbackTls(const std::string& prefix)
      : dir_(tls_fs::temp_directory_path() / (prefix + std::to_string(getpid()))) {
    make_ca(dir_ / "ca", "Vantrel Test CA", "localhost");
    server_.emplace(dir_ / "srv", dir_ / "ca");
  }
  ~LoopbackTls() {
    server_.reset();
    std::error_code ec;
    tls_fs::remove_all(dir_, ec);
  }
  LoopbackTls(const LoopbackTls&) = delete;
  LoopbackTls& operator=(const LoopbackTls&) = delete;
  const TlsServer& server() const { return *server_; }
  // The CA that the server's certificate chains to.
  tls_fs::path ca() const { return dir_ / "ca" / "ca.pem"; }

 private:
  tls_fs::path dir_;
  std::optional<TlsServer> server_;
};

}  // namespace vantrel::test
