#pragma once

// A document form for the plug-in's form and validation tests, whose
// general-functions menu records what the plug-in enables and disables; the
// RegDoc beside it is the tests' one (support/recording_reg_doc.h).

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ado/connection.h"
#include "automation/conversions.h"
#include "com/dispatcher.h"
#include "external/host.h"
#include "support/recording_log.h"
#include "support/recording_reg_doc.h"

namespace kora::test {

using automation::Variant;

/// A document form: FUNZ_GEN records every SetMenuItemEnabled, Cls_SrvLog
/// shows warnings and answers with a preset button. Either can be left out.
class DocumentForm {
 public:
  struct MenuCall {
    std::string key;
    bool enabled;
    friend bool operator==(const MenuCall&, const MenuCall&) = default;
  };

  explicit DocumentForm(bool withMenu = true, bool withLog = true) {
    form_ = std::make_shared<com::Dispatcher>();
    menu_ = std::make_shared<com::Dispatcher>();
    menu_->method("SetMenuItemEnabled", [this](std::span<Variant> a) {
      menuCalls.push_back({automation::CStr(a[0]), automation::CBool(a[1])});
      return Variant();
    });
    if (withMenu) form_->property("FUNZ_GEN", [this] { return Variant(com::ObjectPtr(menu_)); });
    if (withLog) form_->property("Cls_SrvLog", [this] { return Variant(com::ObjectPtr(log)); });
  }

  com::ObjectPtr object() const { return form_; }

  std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
  std::vector<MenuCall> menuCalls;

 private:
  std::shared_ptr<com::Dispatcher> form_;
  std::shared_ptr<com::Dispatcher> menu_;
};

}  // namespace kora::test
