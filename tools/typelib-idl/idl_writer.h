#pragma once

#include <ostream>

#include "com/typelib.h"

namespace kora::typelib {

/// Writes the library as IDL for widl: its enumerations, a dispinterface for
/// each of its own interfaces (members with their dispatch ids, parameter
/// types and passing, defaults) and its creatable classes. Interfaces that
/// belong to another library (the host's) are not described here.
void writeIdl(const com::TypeLibrary& library, std::ostream& out);

/// One line per member of the library's own interfaces, in declaration
/// order, in the form a type library read back gives too:
/// "<interface>.<member> <kind> <dispid> <result> (<name> <type> <ByVal|ByRef>[ Optional[=default]], ...)".
/// Types are the platform's names (Long, String, Object, an enumeration).
void writeListing(const com::TypeLibrary& library, std::ostream& out);

}  // namespace kora::typelib
