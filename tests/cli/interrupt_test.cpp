// Ctrl-C, SIGTERM or SIGHUP during a command over many documents: the
// document being sent is finished, the rest are not attempted, the summary
// is printed (nothing of standard output is lost), and the exit code is
// 128 plus the signal's number, as a shell reports it: 130, 143, 129.
#include <csignal>
#include <thread>

#include "cli/cli_fixture.h"

namespace kora::test {
namespace {

class Interrupt : public CliTest, public ::testing::WithParamInterface<int> {};

TEST_P(Interrupt, StopsAfterTheCurrentDocumentAndStillSummarises) {
  // The first process is held at the WMS until after Ctrl-C arrives.
  {
    httplib::Client admin("127.0.0.1", std::stoi(wms->baseUrl().substr(wms->baseUrl().rfind(':') + 1)));
    admin.set_basic_auth(wms->user(), wms->password());
    ASSERT_TRUE(admin.Put("/admin/faults/InsertProcessIni", R"({"Kind":"delay","DelayMs":2000,"Count":1})",
                          "application/json"));
  }
  RunningCli running = start({"send", "--company", "1", "--pending"});
  ASSERT_NE(running.pid, 0);
  // Wait for the first document to reach the WMS (an event, not a time).
  for (int i = 0; i < 6000 && wms->state()["Requests"].value("InsertProcessIni", 0) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(::kill(running.pid, GetParam()), 0);
  CliRun r = finishKoraWms(running);

  const int signal = GetParam();
  const std::string name = signal == SIGINT ? "Ctrl-C" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
  EXPECT_EQ(r.exitCode, 128 + signal) << r.out << r.err;
  EXPECT_NE(r.err.find("stopping after the current document"), std::string::npos) << r.err;
  // The interrupted document was finished properly: its order is transmitted.
  EXPECT_NE(r.out.find("1000001 (DDT) sent: picking order 1,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Summary: 1 sent, 0 failed, 0 skipped, 3 not attempted (stopped by " + name + ")\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM WM10_ORDPREL"), "1");
  EXPECT_EQ(scalar("SELECT WM10_INDSTATO FROM WM10_ORDPREL"), "2");
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupt, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace kora::test
