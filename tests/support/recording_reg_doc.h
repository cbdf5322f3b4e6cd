#pragma once

// The tests' RegDoc: the reference host's document-registration object over
// the ERP tables, behind a wrapper that writes down, in order, every member
// the component calls or sets (in a journal shared with its settings), and
// lets a test change what the host answers or make a call fail.

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ado/connection.h"
#include "automation/error.h"
#include "com/dispatcher.h"
#include "external/host.h"
#include "host/reg_doc.h"

namespace kora::test {

using automation::Variant;

using Journal = std::vector<std::string>;

/// The entries from `from` on.
inline Journal tail(const Journal& j, size_t from) {
  return Journal(j.begin() + static_cast<std::ptrdiff_t>(from), j.end());
}

inline std::string flag(bool v) { return v ? "True" : "False"; }

/// The host's settings, each member set noted as "Member=value".
class RecordingSettings : public external::RegDocSettings {
 public:
  RecordingSettings(std::shared_ptr<host::Settings> host, std::shared_ptr<Journal> journal)
      : host_(std::move(host)), journal_(std::move(journal)) {}

  void SettingA(bool v) override { note("SettingA=" + flag(v)), host_->SettingA(v); }
  void SettingB(bool v) override { note("SettingB=" + flag(v)), host_->SettingB(v); }
  void SettingC(bool v) override { note("SettingC=" + flag(v)), host_->SettingC(v); }
  void SettingD(bool v) override { note("SettingD=" + flag(v)), host_->SettingD(v); }
  void SettingE(bool v) override { note("SettingE=" + flag(v)), host_->SettingE(v); }
  void SettingF(bool v) override { note("SettingF=" + flag(v)), host_->SettingF(v); }
  bool ProjectData() override { return host_->ProjectData(); }
  bool LotsAndSerials() override { return host_->LotsAndSerials(); }
  void LotsAndSerials(bool v) override { note("LotsAndSerials=" + flag(v)), host_->LotsAndSerials(v); }
  void ActiveInterface(com::ObjectPtr v) override {
    note(v ? "ActiveInterface" : "ActiveInterface=Nothing");
    host_->ActiveInterface(std::move(v));
  }
  void Connection(com::ObjectPtr v) override {
    note(v ? "Connection" : "Connection=Nothing");
    host_->Connection(std::move(v));
  }
  void ConnectionString(const std::string& v) override {
    note("ConnectionString");
    host_->ConnectionString(v);
  }
  void Company(int32_t v) override {
    note("Company=" + std::to_string(v));
    host_->Company(v);
  }
  void DocumentCode(const std::string& v) override {
    note("DocumentCode=" + v);
    host_->DocumentCode(v);
  }
  void GetPickingOrder(const std::string& numreg, int16_t& state, int32_t& reserved, std::string& masterKey,
                       int32_t& orderId) override {
    requestedNumbers.push_back(numreg);
    host_->GetPickingOrder(numreg, state, reserved, masterKey, orderId);
  }

  host::Settings& host() { return *host_; }
  const std::shared_ptr<host::Settings>& hostObject() const { return host_; }
  /// The registration numbers GetPickingOrder was asked about.
  std::vector<std::string> requestedNumbers;

 private:
  void note(std::string entry) { journal_->push_back(std::move(entry)); }
  std::shared_ptr<host::Settings> host_;
  std::shared_ptr<Journal> journal_;
};

class RecordingRegDoc : public external::RegDoc {
 public:
  explicit RecordingRegDoc(std::shared_ptr<Journal> journal = std::make_shared<Journal>())
      : journal_(std::move(journal)),
        host_(std::make_shared<host::RegDoc>()),
        settings_(std::make_shared<RecordingSettings>(host_->settings(), journal_)) {}

  /// A RegDoc with one document loaded.
  RecordingRegDoc(ado::ConnectionPtr connection, int32_t company, const std::string& numreg) : RecordingRegDoc() {
    load(std::move(connection), company, numreg);
  }

  /// Loads one document of `company` as a host does on opening it, with lots
  /// and serial numbers offered; nothing of it is noted.
  void load(ado::ConnectionPtr connection, int32_t company, const std::string& numreg) {
    auto& s = settings_->host();
    s.Connection(std::move(connection));
    s.Company(company);
    s.LotsAndSerials(true);
    host_->LoadDocument("DO11_NUMREG_CO99 = " + numreg);
    if (host_->HasError()) throw automation::Error(5, "the test document did not load: " + host_->ErrorText());
    replaced_ = {};
  }

  // What the test changes of the host's answers.
  std::set<std::string> codesThatFailToPrepare;  ///< Prepare reports an error for these codes
  bool failLoadWithError = false;                ///< LoadDocument reports an error
  /// LoadDocument of a number that is no document of the company gives an
  /// empty header and no error, as some hosts do.
  bool silentWhenNotFound = false;
  bool throwOnLoad = false;                      ///< LoadDocument raises 3709
  bool throwOnRelease = false;                   ///< Release raises 5
  std::optional<bool> wmsSent;                   ///< otherwise the database's answer
  std::optional<int32_t> sendMode;               ///< otherwise the document type's WM02_INDINVIO
  std::optional<int16_t> blockResend;
  bool voidBlocked = false;
  /// GestWMSImport of RegDocIn; without RegDocIn the member is unknown.
  Variant gestWmsImport = Variant(false);
  bool withRegDocIn = true;

  /// The loaded document's recordsets, as the component is given them.
  enum Part { kHeader, kDeliveryData, kBody, kRowProjects, kRowDetails, kRowLotsSerials, kParts };
  ado::RecordsetPtr header() { return Header(); }
  ado::RecordsetPtr body() { return Body(); }
  ado::RecordsetPtr lots() { return RowLotsSerials(); }
  ado::RecordsetPtr details() { return RowDetails(); }
  /// Hands the component another recordset (or Nothing) in place of the
  /// loaded one, until the next load.
  void replace(Part part, ado::RecordsetPtr rs) { replaced_[part] = std::move(rs); }

  RecordingSettings& settings() { return *settings_; }
  host::RegDoc& host() { return *host_; }
  const std::shared_ptr<Journal>& journal() const { return journal_; }

  external::RegDocSettingsPtr Settings() override { return settings_; }
  void Settings(external::RegDocSettingsPtr v) override {
    note(v ? "Settings" : "Settings=Nothing");
    if (!v) return host_->Settings(nullptr);
    settings_ = std::dynamic_pointer_cast<RecordingSettings>(v);
    host_->Settings(settings_->hostObject());
  }
  bool HasError() override { return refusal_ ? !refusal_->empty() : host_->HasError(); }
  std::string ErrorText() override { return refusal_ ? *refusal_ : host_->ErrorText(); }
  void Prepare() override {
    note("Prepare");
    refusal_.reset();
    host_->Prepare();
    const std::string code = settings_->host().DocumentCode();
    if (codesThatFailToPrepare.count(code)) refusal_ = "Documento " + code + " non gestito";
  }
  void Release() override {
    note("Release");
    if (throwOnRelease) throw automation::Error(5, "Release failed");
    host_->Release();
  }
  void ClearDocument() override {
    note("ClearDocument");
    refusal_.reset();
    host_->ClearDocument();
  }
  void LoadDocument(const std::string& filter) override {
    note("LoadDocument(" + filter + ")");
    refusal_.reset();
    replaced_ = {};
    if (throwOnLoad) throw automation::Error(3709, "The connection cannot be used to perform this operation");
    if (failLoadWithError) {
      refusal_ = "Errore caricamento documento";
      return;
    }
    host_->LoadDocument(filter);
    if (silentWhenNotFound && host_->HasError()) {
      refusal_ = "";
      replaced_[kHeader] = settings_->host().database().execute("SELECT * FROM DO11_DOCTESTATA WHERE 1 = 0");
    }
  }
  void OptionA(bool v) override { note("OptionA=" + flag(v)), host_->OptionA(v); }
  void OptionB(bool v) override { note("OptionB=" + flag(v)), host_->OptionB(v); }
  void OptionC(bool v) override { note("OptionC=" + flag(v)), host_->OptionC(v); }

  ado::RecordsetPtr Header() override { return part(kHeader, host_->Header()); }
  ado::RecordsetPtr DeliveryData() override { return part(kDeliveryData, host_->DeliveryData()); }
  ado::RecordsetPtr Body() override { return part(kBody, host_->Body()); }
  ado::RecordsetPtr RowProjects() override { return part(kRowProjects, host_->RowProjects()); }
  ado::RecordsetPtr RowDetails() override { return part(kRowDetails, host_->RowDetails()); }
  ado::RecordsetPtr RowLotsSerials() override { return part(kRowLotsSerials, host_->RowLotsSerials()); }
  bool VoidBlocked() override { return voidBlocked; }
  int32_t WmsSendMode() override { return sendMode ? *sendMode : host_->WmsSendMode(); }
  int16_t BlockResend() override { return blockResend ? *blockResend : host_->BlockResend(); }
  bool WmsSent() override { return wmsSent ? *wmsSent : host_->WmsSent(); }

  Variant get(std::string_view member) override {
    if (com::sameName(member, external::hostname::RegDocIn)) {
      if (!withRegDocIn) return external::RegDoc::get(member);
      return Variant(com::makeBag({{std::string(external::hostname::GestWMSImport), gestWmsImport}}));
    }
    return external::RegDoc::get(member);
  }

 private:
  void note(std::string entry) { journal_->push_back(std::move(entry)); }
  ado::RecordsetPtr part(Part p, ado::RecordsetPtr loaded) const { return replaced_[p] ? *replaced_[p] : loaded; }

  std::shared_ptr<Journal> journal_;
  std::shared_ptr<host::RegDoc> host_;
  std::shared_ptr<RecordingSettings> settings_;
  std::array<std::optional<ado::RecordsetPtr>, kParts> replaced_;
  /// What HasError and ErrorText say instead of the host ("" for no error).
  std::optional<std::string> refusal_;
};

}  // namespace kora::test
