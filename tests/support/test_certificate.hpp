#pragma once

#include "support/temporary_folder.hpp"

#include <filesystem>
#include <string>

namespace vornix::testing {

// A self-signed TLS certificate, its own authority, with a fresh private key, made by the openssl
// command line for one test and removed with it: no key is ever kept in the sources.
class TestCertificate {
 public:
  // `subject_alternative_names` in openssl's form, for example "IP:127.0.0.1,DNS:localhost".
  explicit TestCertificate(const std::string& subject_alternative_names = "IP:127.0.0.1");

  std::filesystem::path certificate() const { return folder_.path() / "certificate.pem"; }
  std::filesystem::path private_key() const { return folder_.path() / "key.pem"; }

 private:
  TemporaryFolder folder_;
};

}  // namespace vornix::testing
