#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kora::plugin {

/// How the last send of a plug-in object ended, for the component's own
/// callers (the batch entry and the tools above it), so that none of them
/// reads it back from log text.
struct SendOutcome {
  enum class Kind {
    None,                 ///< no send yet
    Sent,                 ///< the process is confirmed; its picking order is in 2
    NotConfigured,        ///< the document type has no configuration for its send mode and kind
    WarehouseOutsideWms,  ///< a body row's warehouse is not run by the WMS
    NoGoodsRows,          ///< the document has no goods rows to send
    WmsInactive,          ///< the company's WMS integration is not active
    UnderWay,             ///< another send of the document is under way or was cut short: nothing written
    NoPassword,           ///< the company's WMS password is missing or does not decipher: nothing written
    WmsFailed,            ///< a WMS step failed; the picking order is in 99
    RunTimeError,         ///< a run-time error ended the send
  };
  Kind kind = Kind::None;
  /// The picking order this send wrote, when it wrote one.
  std::optional<int32_t> orderId;
  /// For WmsFailed: the step ("Initialize", "Synchronize", "InsertProcessIni",
  /// "InsertProcessBody", "InsertProcessConfirm") and the client's error code,
  /// which tells a broken link from a refusal.
  std::string wmsStep;
  int32_t wmsErrorCode = 0;
  /// For RunTimeError and UnderWay: the error's number.
  int32_t errorNumber = 0;
  /// The WMS's or the error's description, or why the password is unusable;
  /// empty otherwise.
  std::string description;

  bool wroteOrder() const { return orderId.has_value(); }
};

}  // namespace kora::plugin
