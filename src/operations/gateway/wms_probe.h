#pragma once

#include <cstdint>
#include <string>

#include "ado/connection.h"
#include "gateway/link_failure.h"

namespace kora::cli {

/// Asks a company's WMS whether it answers, as a send would reach it (its
/// settings, its deciphered password) but writing nothing: a login and the
/// state of a master key no picking order has. `description` gets the
/// client's error text when it does not answer.
LinkVerdict probeWms(const ado::ConnectionPtr& erp, int32_t company, std::string& description);

/// Whether the company's WMS integration is active (WM00_FLGWMSATTIVO), as
/// the component reads it.
bool wmsActive(const ado::ConnectionPtr& erp, int32_t company);

}  // namespace kora::cli
