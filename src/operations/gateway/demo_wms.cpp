/*
 * Runs the reference WMS server inside the process for the demo and drives its admin endpoints.
 * The constructor makes a random password and binds loopback port 0. injectFault and state each
 * open a new HTTP client on that port with basic authentication. The destructor clears the shared
 * client connection pool before stopping the server.
 */
#include "gateway/demo_wms.h"

#include <random>

#include <httplib.h>

#include "console/exit_codes.h"
#include "wmsws/connection_pool.h"

namespace kora::cli {

// Each byte becomes two lowercase hex digits, high nibble first. A byte of 0xA7 gives "a7", and 16
// bytes give 32 characters.
std::string randomHex(std::size_t bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device device;
  std::string out;
  for (std::size_t i = 0; i < bytes; ++i) {
    // Only the low 8 bits of each random_device draw are used.
    const auto byte = static_cast<unsigned>(device()) & 0xFFu;
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
  }
  return out;
}

DemoWms::DemoWms(std::chrono::milliseconds latency) : password_(randomHex(16)) {
  wmssim::ServerOptions options;
  options.bindAddress = "127.0.0.1";
  // Port 0 lets the system pick a free port; baseUrl and the admin clients read the one actually
  // bound from the server.
  options.port = 0;
  options.user = user_;
  options.password = password_;
  options.threads = 4;
  options.latency = latency;
  server_ = std::make_unique<wmssim::Server>(options);
  server_->start();
}

DemoWms::~DemoWms() {
  // Kept-alive client connections would hold the stop for seconds.
  wmsws::ConnectionPool::shared().clear();
  server_->stop();
}

std::string DemoWms::baseUrl() const { return "http://" + server_->address(); }

void DemoWms::injectFault(const std::string& operation, const std::string& kind, int count, int delayMs) {
  httplib::Client client("127.0.0.1", server_->port());
  client.set_basic_auth(user_, password_);
  nlohmann::json body{{"Kind", kind}, {"Count", count}, {"DelayMs", delayMs}};
  auto result = client.Put("/admin/faults/" + operation, body.dump(), "application/json");
  // Any 2xx status is accepted; no response or any other status throws.
  if (!result || result->status / 100 != 2) throw failure("the demo WMS did not take the fault for " + operation);
}

nlohmann::json DemoWms::state() const {
  httplib::Client client("127.0.0.1", server_->port());
  client.set_basic_auth(user_, password_);
  auto result = client.Get("/admin/state");
  // Unlike injectFault, only status 200 is accepted here.
  if (!result || result->status != 200) throw failure("the demo WMS did not report what it received");
  return nlohmann::json::parse(result->body);
}

}  // namespace kora::cli
