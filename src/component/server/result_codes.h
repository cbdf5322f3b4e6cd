#pragma once

#include <stdexcept>
#include <string>

#include "com/hresult.h"

namespace kora::server {

/// Raised when a caller asks for a class the component does not have.
class ClassNotAvailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The result code for the exception being handled (call only inside a
/// catch block): the one mapping from failures to codes at the exported
/// boundary. Unknown exceptions give E_UNEXPECTED. `message`, when given,
/// receives the exception's text.
com::HRESULT resultOfCurrentException(std::string* message = nullptr) noexcept;

/// The same for a failed registration entry point (`entry`, its name), whose
/// reason is also written to stderr: the person running the registration
/// tool sees only the result code otherwise.
com::HRESULT registrationFailed(const char* entry) noexcept;

}  // namespace kora::server
