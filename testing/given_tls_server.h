#pragma once
// The loopback TLS server that ctest starts around the "given server" tests
// (transport/testdata/tls_fixture.sh) and names in VANTREL_TEST_TLS_DIR: its
// folder holds base.txt ("https://localhost:PORT"), ca.pem that signed the
// server's certificate, other_ca.pem that did not, docroot/ and
// requests.jsonl, the server's log of every request.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sysaccess/backend.h"

namespace vantrel::test {

struct GivenTlsServerFolder {
  std::filesystem::path dir;  // empty when no server was given
  std::string base;           // empty when base.txt is missing

  GivenTlsServerFolder() {
    const char* d = std::getenv("VANTREL_TEST_TLS_DIR");
    if (d == nullptr) return;
    dir = d;
    std::ifstream(dir / "base.txt") >> base;
  }
  bool given() const { return !dir.empty(); }

  // The logged requests whose path begins with `prefix`, oldest first.
  std::vector<Json> logged(const std::string& prefix) const {
    std::vector<Json> out;
    std::ifstream in(dir / "requests.jsonl");
    for (std::string line; std::getline(in, line);) {
      // Other tests log at the same time; a line being written is no JSON yet.
      Json r = Json::parse(line, nullptr, false);
      if (r.is_object() && r.value("path", "").rfind(prefix, 0) == 0) out.push_back(r);
    }
    return out;
  }
};

}  // namespace vantrel::test
