#include "ado/win32/dispatch_connection.h"

#include "ado/backend.h"
#include "ado/command_call.h"
#include "ado/recordset_impl.h"
#include "automation/conversions.h"

namespace kora::ado::win32 {

using com::win32::DispatchObject;

namespace {

constexpr int32_t kStateOpen = 1;

std::shared_ptr<DispatchObject> dispatchOf(const Variant& value) {
  if (!value.isObject() || !value.object()) return nullptr;
  return std::dynamic_pointer_cast<DispatchObject>(value.object());
}

std::unique_ptr<Recordset::Impl> readResult(com::Object& source, bool wantRows) {
  auto impl = std::make_unique<Recordset::Impl>();
  if (automation::CLng(source.get("State")) != kStateOpen) return impl;
  com::ObjectPtr fields = com::objectOf(source.get("Fields"));
  const int32_t count = automation::CLng(fields->get("Count"));
  // A Field follows the current row: each is asked once for its name and
  // then for its value at each row.
  std::vector<com::ObjectPtr> columns;
  for (int32_t i = 0; i < count; ++i) {
    Variant index[] = {Variant(i)};
    columns.push_back(com::objectOf(fields->call("Item", index)));
    impl->store->appendField(FieldInfo{automation::CStr(columns.back()->get("Name")), VarType::Empty});
  }
  if (wantRows) {
    if (!automation::truth(source.get("BOF")) || !automation::truth(source.get("EOF"))) {
      while (!automation::truth(source.get("EOF"))) {
        impl->store->appendRowOf([&](size_t i) { return columns[i]->get("Value"); });
        source.call("MoveNext", {});
      }
    }
  }
  impl->state = ObjectState::Open;
  return impl;
}

// A result and the later results of its batch (NextRecordset), in order,
// read into client recordsets.
RecordsetPtr readResults(com::ObjectPtr rs) {
  std::vector<std::unique_ptr<Recordset::Impl>> results;
  results.push_back(readResult(*rs, true));
  for (;;) {
    Variant next;
    try {
      next = rs->call("NextRecordset", {});
    } catch (const automation::Error&) {
      break;  // a provider without batches has no further result
    }
    if (!next.isObject() || !next.object()) break;
    rs = next.object();
    results.push_back(readResult(*rs, true));
  }
  for (size_t i = 1; i < results.size(); ++i) results.front()->pending.push_back(Recordset::fromImpl(std::move(results[i])));
  return Recordset::fromImpl(std::move(results.front()));
}

class DispatchBackend final : public Backend {
 public:
  explicit DispatchBackend(std::shared_ptr<DispatchObject> connection)
      : connection_(std::move(connection)), commandProgId_(commandProgId()) {}

  RecordsetPtr execute(const Request& request, long* recordsAffected) override {
    if (request.parameters && !request.parameters->empty()) {
      // Bound values go through the platform's Command, never into the text.
      com::ObjectPtr first = executeThroughCommand(commandProgId_, connection_, request, recordsAffected);
      if (!request.wantRecords || !first) return nullptr;
      return readResults(std::move(first));
    }
    Variant args[] = {Variant(std::string(request.text)), Variant(int32_t{0}),
                      Variant(static_cast<int32_t>(request.wantRecords ? adCmdText : adCmdText | adExecuteNoRecords))};
    Variant first = connection_->call("Execute", args);
    if (recordsAffected) *recordsAffected = args[1].isNumeric() ? automation::CLng(args[1]) : -1;
    auto rs = dispatchOf(first);
    if (!request.wantRecords || !rs) return nullptr;
    return readResults(std::move(rs));
  }

  // The command texts are the platform's dialect; the connection on the
  // other side speaks to its own engine.
  Engine engine() const override { return Engine::SqlServer; }

  void setLockWait(long seconds) override { connection_->put("CommandTimeout", Variant(static_cast<int32_t>(seconds))); }

 private:
  std::shared_ptr<DispatchObject> connection_;
  std::string commandProgId_;
};

}  // namespace

DispatchConnection::DispatchConnection(std::shared_ptr<DispatchObject> target) : target_(std::move(target)) {
  const std::string connectionString = automation::CStr(target_->get("ConnectionString"));
  if (automation::CLng(target_->get("State")) == kStateOpen) {
    attach(std::make_unique<DispatchBackend>(target_), connectionString);
  }
}

RecordsetPtr copyRecordset(DispatchObject& source) {
  // A Clone keeps the source's position as it is; without one (a
  // forward-only result) the source itself is read.
  com::ObjectPtr clone;
  try {
    if (automation::CLng(source.get("State")) == kStateOpen) clone = com::objectOf(source.call("Clone", {}));
  } catch (const automation::Error&) {
  }
  return Recordset::fromImpl(readResult(clone ? *clone : source, true));
}

void registerBridges() {
  auto& table = com::win32::BridgeTable::instance();
  table.add(typeid(Connection),
            [](const std::shared_ptr<DispatchObject>& target) { return std::make_shared<DispatchConnection>(target); });
  table.add(typeid(Recordset), [](const std::shared_ptr<DispatchObject>& target) { return copyRecordset(*target); });
}

}  // namespace kora::ado::win32
