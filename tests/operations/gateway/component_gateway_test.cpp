// The operator's way into the component, in this process: a document sent
// through the batch class and voided through the plug-in's form command,
// every object created by ProgID and its outcome read through the interface
// the object offers for it.
#include "dal/picking_order_state.h"
#include "gateway/batch_sender.h"
#include "gateway/session.h"
#include "gateway/void_document.h"
#include "gateway/wms_probe.h"
#include "service/service_fixture.h"
#include "store/documents.h"

namespace kora::test {
namespace {

class ComponentGateway : public ServiceTest {};

TEST_P(ComponentGateway, SendsAndVoidsADocumentAsAHostWould) {
  enterEnvironment();
  cli::ComponentSession session(globals_);
  EXPECT_TRUE(cli::wmsActive(session.erp, 1));
  std::string why;
  EXPECT_EQ(cli::probeWms(session.erp, 1, why), cli::LinkVerdict::Answered) << why;

  cli::BatchSender sender(session.runtime, session.erp, *session.reader, 1);
  const auto document = cli::findDocument(*session.reader, 1, 1000001);
  ASSERT_TRUE(document);
  const cli::SendOutcome sent = sender.send(*document);
  ASSERT_EQ(sent.kind, cli::SendOutcome::Kind::Sent) << sent.reason;
  EXPECT_EQ(sent.component.kind, plugin::SendOutcome::Kind::Sent);
  ASSERT_TRUE(sent.order);
  EXPECT_EQ(sent.component.orderId, std::optional<int32_t>(sent.order->id));
  EXPECT_EQ(confirmedAtWms()["1000001"], 1);

  const cli::VoidResult voided = cli::voidDocument(session, 1, 1000001, true);
  EXPECT_EQ(voided.code, cli::ExitCode::Ok) << voided.text;
  ASSERT_TRUE(voided.order);
  EXPECT_EQ(voided.order->id, sent.order->id);
  EXPECT_TRUE(dal::is(voided.order->state, dal::PickingOrderState::Voided)) << voided.text;
  EXPECT_EQ(confirmedAtWms()["1000001"], 0);
  // Nothing transmitted is left to void.
  EXPECT_THROW(cli::voidDocument(session, 1, 1000001, true), cli::CliError);
}

TEST_P(ComponentGateway, ALinkThatCannotBeReachedIsSaidByTheProbeAndTheSend) {
  pointAt("http://127.0.0.1:9");  // the discard port: nothing listens
  enterEnvironment();
  cli::ComponentSession session(globals_);
  std::string why;
  EXPECT_EQ(cli::probeWms(session.erp, 1, why), cli::LinkVerdict::Down);
  EXPECT_FALSE(why.empty());

  cli::BatchSender sender(session.runtime, session.erp, *session.reader, 1);
  const cli::SendOutcome failed = sender.send(*cli::findDocument(*session.reader, 1, 1000001));
  EXPECT_EQ(failed.kind, cli::SendOutcome::Kind::Failed) << failed.reason;
  EXPECT_EQ(failed.component.kind, plugin::SendOutcome::Kind::WmsFailed);
  EXPECT_EQ(failed.reasonCode, "link-down");
  ASSERT_TRUE(failed.order);
  EXPECT_TRUE(dal::is(failed.order->state, dal::PickingOrderState::Failed));
}

INSTANTIATE_TEST_SUITE_P(Engines, ComponentGateway, allEngines(), engineName);

}  // namespace
}  // namespace kora::test
