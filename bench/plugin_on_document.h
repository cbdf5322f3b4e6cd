#pragma once
// A plug-in initialised, as the ERP does on opening a document, on one
// registered document of company 1 loaded by the reference host.
#include <cstdint>
#include <memory>
#include <string>

#include "ado/connection.h"
#include "external/host.h"
#include "host/active_interface.h"
#include "host/reg_doc.h"
#include "plugin/CLSWM_PLUGINREGDOC.h"

namespace kora::bench {

struct PluginOnDocument {
  std::shared_ptr<host::RegDoc> regDoc = std::make_shared<host::RegDoc>();
  plugin::CLSWM_PLUGINREGDOC plugin;

  PluginOnDocument(const ado::ConnectionPtr& connection, int64_t numreg) {
    regDoc->settings()->Connection(connection);
    regDoc->settings()->Company(1);
    regDoc->settings()->LotsAndSerials(true);
    regDoc->LoadDocument("DO11_NUMREG_CO99 = " + std::to_string(numreg));
    auto active = std::make_shared<host::ActiveInterface>();
    active->setCompanyCode(1);
    com::ObjectPtr c = connection, rd = regDoc, ai = active, company = external::currentCompanyOf(active);
    plugin.ICLSMG_REGDOCVERT_Initialize(automation::Variant(""), c, rd, ai, company, 0);
  }
};

}  // namespace kora::bench
