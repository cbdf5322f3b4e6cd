// What a send's outcome says about the link to the WMS, and the breaker
// that counts link failures in a row.
#include <gtest/gtest.h>

#include "gateway/link_failure.h"
#include "wmsws/error_codes.h"

namespace kora::test {
namespace {

using cli::LinkVerdict;
using Kind = plugin::SendOutcome::Kind;
namespace errc = wmsws::errc;

plugin::SendOutcome outcome(Kind kind, int32_t wmsError = 0) {
  plugin::SendOutcome o;
  o.kind = kind;
  o.wmsErrorCode = wmsError;
  return o;
}

TEST(LinkFailure, TheOutcomeTellsABrokenLinkOrConfigurationFromARefusedDocument) {
  const struct {
    plugin::SendOutcome outcome;
    LinkVerdict verdict;
    const char* what;
  } cases[] = {
      {outcome(Kind::WmsFailed, errc::kConnectionFailed), LinkVerdict::Down, "connection refused"},
      {outcome(Kind::WmsFailed, errc::kTimeout), LinkVerdict::Down, "timeout"},
      {outcome(Kind::WmsFailed, errc::kConnectionLost), LinkVerdict::Down, "connection cut"},
      {outcome(Kind::WmsFailed, errc::kTlsFailure), LinkVerdict::Down, "TLS"},
      {outcome(Kind::WmsFailed, errc::kHttpStatusBase + 500), LinkVerdict::Down, "HTTP 500"},
      {outcome(Kind::WmsFailed, errc::kHttpStatusBase + 503), LinkVerdict::Down, "HTTP 503"},
      {outcome(Kind::WmsFailed, errc::kHttpStatusBase + 429), LinkVerdict::Down, "HTTP 429"},
      {outcome(Kind::WmsFailed, errc::kAuthenticationRefused), LinkVerdict::CredentialsRefused, "login refused"},
      {outcome(Kind::WmsFailed, errc::kHttpStatusBase + 403), LinkVerdict::CredentialsRefused, "HTTP 403"},
      {outcome(Kind::NoPassword), LinkVerdict::PasswordUnusable, "no usable password"},
      {outcome(Kind::WmsFailed, errc::kHttpStatusBase + 409), LinkVerdict::Answered, "HTTP 409: the document"},
      {outcome(Kind::WmsFailed, errc::kHttpStatusBase + 400), LinkVerdict::Answered, "HTTP 400: the document"},
      {outcome(Kind::WmsFailed, errc::kMalformedResponse), LinkVerdict::Answered, "a garbled answer"},
      {outcome(Kind::Sent), LinkVerdict::Answered, "sent"},
      {outcome(Kind::NotConfigured), LinkVerdict::Answered, "not configured"},
      {outcome(Kind::RunTimeError), LinkVerdict::Answered, "our own error"},
      // A code left over from an earlier step means nothing when the send did not fail at the WMS.
      {outcome(Kind::RunTimeError, errc::kConnectionFailed), LinkVerdict::Answered, "error with a stale code"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cli::classifyLink(c.outcome), c.verdict);
  }
  EXPECT_TRUE(cli::isConfigurationProblem(LinkVerdict::PasswordUnusable));
  EXPECT_TRUE(cli::isConfigurationProblem(LinkVerdict::CredentialsRefused));
  EXPECT_FALSE(cli::isConfigurationProblem(LinkVerdict::Down));
  EXPECT_NE(cli::linkVerdictText(LinkVerdict::PasswordUnusable).find("password is unusable"), std::string::npos);
}

TEST(LinkBreaker, OpensAfterTheThresholdInARowAtOnceForAnUnusablePasswordAndClosesOnAnAnswer) {
  cli::LinkBreaker breaker(3);
  EXPECT_FALSE(breaker.record(LinkVerdict::Down));
  EXPECT_FALSE(breaker.record(LinkVerdict::Down));
  EXPECT_FALSE(breaker.record(LinkVerdict::Answered));  // an answer in between starts the count again
  EXPECT_FALSE(breaker.record(LinkVerdict::Down));
  EXPECT_FALSE(breaker.record(LinkVerdict::CredentialsRefused));
  EXPECT_FALSE(breaker.open());
  EXPECT_TRUE(breaker.record(LinkVerdict::Down));  // the third in a row opens it, once
  EXPECT_TRUE(breaker.open());
  EXPECT_FALSE(breaker.record(LinkVerdict::Down));
  EXPECT_EQ(breaker.consecutiveFailures(), 4);
  EXPECT_FALSE(breaker.record(LinkVerdict::Answered));
  EXPECT_FALSE(breaker.open());

  // The password fails every document alike, without the WMS: no need to count.
  EXPECT_TRUE(breaker.record(LinkVerdict::PasswordUnusable));
  EXPECT_TRUE(breaker.open());
  EXPECT_EQ(breaker.cause(), LinkVerdict::PasswordUnusable);

  cli::LinkBreaker never(0);
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(never.record(LinkVerdict::PasswordUnusable));
  EXPECT_FALSE(never.open());
}

}  // namespace
}  // namespace kora::test
