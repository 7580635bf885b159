/*
 * Runs `openssl req -x509` to write an unencrypted P-256 key and a self-signed certificate, valid
 * for one day, into the object's folder. If the process does not report exit code 0 within 30
 * seconds, it throws with openssl's standard error. folder_ is constructed before the body runs,
 * so both output paths exist.
 */
#include "support/test_certificate.hpp"

#include "support/child_process.hpp"

#include <chrono>
#include <stdexcept>

namespace vornix::testing {

TestCertificate::TestCertificate(const std::string& subject_alternative_names) {
  ChildProcess openssl{"/usr/bin/openssl",
                       {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-noenc", "-days", "1", "-subj", "/CN=Vornix test authority",
                        "-addext", "subjectAltName=" + subject_alternative_names,
                        "-keyout", private_key().string(), "-out", certificate().string()}};
  if (openssl.wait_for_exit(std::chrono::seconds{30}) != 0) {
    throw std::runtime_error{"openssl could not make a test certificate: " +
                             openssl.standard_error()};
  }
}

}  // namespace vornix::testing
