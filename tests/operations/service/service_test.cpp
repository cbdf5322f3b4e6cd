// The unattended sender in this process, on a clock the test moves: retries
// on a backoff up to an attempt limit, the breaker over link failures, an
// unusable password, a company whose WMS is off, and skips for good.
#include <set>

#include "service/retry_backoff.h"
#include "service/service_fixture.h"
#include "store/attempt_history.h"

namespace kora::test {
namespace {

using std::chrono::seconds;

TEST(RetryBackoff, DoublesFromTheFirstDelayUpToTheLongestLessAJitterThatStaysPerDocument) {
  const cli::RetryBackoff exact{60'000, 3'600'000, 0};
  const struct {
    int failures;
    int64_t ms;
  } cases[] = {{0, 0}, {1, 60'000}, {2, 120'000}, {3, 240'000}, {6, 1'920'000}, {7, 3'600'000}, {40, 3'600'000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failures);
    EXPECT_EQ(exact.delayMs(c.failures, 1, 1000001), c.ms);
  }
  const cli::RetryBackoff jittered{60'000, 3'600'000, 0.2};
  std::set<int64_t> delays;
  for (int64_t numreg = 1000001; numreg <= 1000020; ++numreg) {
    const int64_t d = jittered.delayMs(3, 1, numreg);
    EXPECT_GE(d, 192'000);
    EXPECT_LE(d, 240'000);
    EXPECT_EQ(d, jittered.delayMs(3, 1, numreg));  // the same at every look
    delays.insert(d);
  }
  EXPECT_GT(delays.size(), 15u);  // documents failed together come back apart
}

class Service : public ServiceTest {};


TEST_P(Service, TheBreakerOpensOnAStoppedWmsWritesNothingWhileOpenAndClosesWhenItAnswers) {
  cli::ManualServiceClock clock(kServiceStart);
  auto serve = service(serviceSettings(), clock);
  const std::string url = wms_->baseUrl();
  wms_.reset();  // stopped: its port refuses connections

  const cli::PassCounts first = serve->pass();
  EXPECT_EQ(first.failed, 2u);  // two link failures in a row open it
  EXPECT_EQ(first.notAttempted, size_t{kNewDemoDocuments} - 2);
  EXPECT_TRUE(serve->breakerOpen(1));
  EXPECT_NE(out_.str().find("the WMS cannot be reached (2 link failures in a row): no document is sent"),
            std::string::npos)
      << out_.str();
  const int written = count("SELECT COUNT(*) FROM WM10_ORDPREL");
  EXPECT_EQ(written, 2);
  for (int i = 0; i < 3; ++i) {
    clock.advance(seconds(600));  // retries due, new documents waiting: nothing goes while open
    EXPECT_FALSE(serve->pass().worked());
    EXPECT_EQ(count("SELECT COUNT(*) FROM WM10_ORDPREL"), written);
  }

  // Back, on another port: the probe finds it and sending resumes.
  wms_ = std::make_unique<cli::DemoWms>();
  pointAt(wms_->baseUrl());
  clock.advance(seconds(600));
  serve->pass();
  EXPECT_FALSE(serve->breakerOpen(1));
  EXPECT_NE(out_.str().find("the WMS answers again: sending resumes"), std::string::npos) << out_.str();
  auto confirmed = confirmedAtWms();
  for (const char* n : {"1000001", "1000003", "1000004", "1000005"}) {
    EXPECT_EQ(confirmed[n], 1) << n;
    EXPECT_EQ(scalar(std::string("SELECT COUNT(*) FROM WM10_ORDPREL WHERE WM10_INDSTATO = 2 AND WM10_NUMREG_CO99 = ") + n),
              "1")
        << n;
  }
  // The link failures are in the history with the client's code (10: connection failed).
  EXPECT_EQ(count("SELECT COUNT(*) FROM WM12_ATTEMPT WHERE WM12_OUTCOME = 'failed' AND WM12_WMSERROR = 10"), 2);
  (void)url;
}


TEST_P(Service, RefusedCredentialsOpenTheBreakerAndSaySo) {
  wms_->injectFault("Initialize", "refuse-auth", 1000);
  cli::ManualServiceClock clock(kServiceStart);
  auto serve = service(serviceSettings(), clock);
  serve->pass();
  EXPECT_TRUE(serve->breakerOpen(1));
  EXPECT_NE(out_.str().find("the WMS refused the login: check the company's WMS user and enciphered password"),
            std::string::npos)
      << out_.str();
  EXPECT_EQ(count("SELECT COUNT(*) FROM WM10_ORDPREL"), 2);
}


TEST_P(Service, AnUnusablePasswordStopsTheCompanyAtOnceSaysSoAndSendingResumesOnceItIsSet) {
  const struct {
    const char* stored;  // WM00_WAPASSWORD
    const char* why;
  } cases[] = {{"", "the stored WMS password is empty"}, {"not-a-cipher", "does not decipher"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    exec("DELETE FROM WM12_ATTEMPT");
    exec("UPDATE WM00_CONFIG SET WM00_WAPASSWORD = ?", {automation::Variant(std::string(c.stored))});
    out_.str("");
    cli::ManualServiceClock clock(kServiceStart);
    auto serve = service(serviceSettings(), clock);
    const cli::PassCounts first = serve->pass();
    EXPECT_EQ(first.skipped, 1u);  // the first document tells: the others are not tried
    EXPECT_EQ(first.notAttempted, size_t{kNewDemoDocuments} - 1);
    EXPECT_TRUE(serve->breakerOpen(1));
    EXPECT_NE(out_.str().find("the company's WMS password is unusable"), std::string::npos) << out_.str();
    EXPECT_EQ(count("SELECT COUNT(*) FROM WM12_ATTEMPT WHERE WM12_OUTCOME = 'skipped' AND "
                    "WM12_REASONCODE = 'no-password'"),
              1);
    clock.advance(seconds(600));
    EXPECT_FALSE(serve->pass().worked());
    EXPECT_EQ(count("SELECT COUNT(*) FROM WM10_ORDPREL"), 0);
    EXPECT_TRUE(wms_->state()["Processes"].empty());
  }

  // Set again: the next look finds it usable and the WMS answering.
  cli::ManualServiceClock clock(kServiceStart);
  auto serve = service(serviceSettings(), clock);
  serve->pass();
  ASSERT_TRUE(serve->breakerOpen(1));
  pointAt(wms_->baseUrl());
  clock.advance(seconds(30));
  EXPECT_EQ(serve->pass().sent, size_t{kNewDemoDocuments});
  EXPECT_FALSE(serve->breakerOpen(1));
}


TEST_P(Service, ACompanyWhoseWmsIsOffIsSaidOnceRecordsNothingAndIsSentOnceItIsOn) {
  // Company 2's integration is off in the demo; 2000001 is its new document.
  cli::ManualServiceClock clock(kServiceStart);
  cli::ServeSettings s = serviceSettings();
  s.companies = {2};
  auto serve = service(s, clock);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(serve->pass().worked());
    clock.advance(seconds(30));
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM WM12_ATTEMPT"), 0);
  const std::string said = "company 2: the WMS integration is not active";
  const std::string out = out_.str();
  ASSERT_NE(out.find(said), std::string::npos) << out;
  EXPECT_EQ(out.find(said, out.find(said) + 1), std::string::npos) << out;

  exec("UPDATE WM00_CONFIG SET WM00_FLGWMSATTIVO = 1 WHERE WM00_DITTA_CG18 = 2");
  EXPECT_EQ(serve->pass().sent, 1u) << out_.str();
  EXPECT_NE(out_.str().find("company 2: the WMS integration is active: sending resumes"), std::string::npos);
  EXPECT_EQ(confirmedAtWms()["2000001"], 1);
}


TEST_P(Service, ADocumentSkippedForGoodIsRecordedOnceAndTriedAgainWhenItsDataChange) {
  // 1000002 stands in warehouse 90, which the WMS does not run; its type is sent automatically here.
  exec("UPDATE WM02_LISTEWMS SET WM02_INDINVIO = 0 WHERE WM02_CODDOCUM_MG36 = 'DDTOD'");
  cli::ManualServiceClock clock(kServiceStart);
  auto serve = service(serviceSettings(), clock);
  const cli::PassCounts first = serve->pass();
  EXPECT_EQ(first.sent, size_t{kNewDemoDocuments});
  EXPECT_EQ(first.skipped, 1u);
  for (int i = 0; i < 3; ++i) {
    clock.advance(seconds(60));
    EXPECT_FALSE(serve->pass().worked());
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM WM12_ATTEMPT WHERE WM12_NUMREG_CO99 = 1000002 AND WM12_OUTCOME = 'skipped' "
                  "AND WM12_REASONCODE = 'warehouse-outside-wms'"),
            1);
  // The WMS now runs warehouse 90: the document is sent.
  exec("INSERT INTO WM01_DEPOSITIWMS VALUES (1, '90')");
  EXPECT_EQ(serve->pass().sent, 1u);
  EXPECT_EQ(confirmedAtWms()["1000002"], 1);
}


INSTANTIATE_TEST_SUITE_P(Engines, Service, allEngines(), engineName);

}  // namespace
}  // namespace kora::test
