#pragma once

#include "com/win32/platform.h"

#include "automation/variant.h"
#include "com/object.h"

// The house Variant as the platform's VARIANT and back.
namespace kora::com::win32 {

/// The value of a VARIANT (by reference ones read through): VT_EMPTY, VT_NULL,
/// a left-out argument (VT_ERROR DISP_E_PARAMNOTFOUND) as Missing, VT_BOOL,
/// VT_UI1/VT_I2, VT_I4/VT_INT, VT_R4, VT_R8, VT_CY and VT_DECIMAL as Decimal,
/// VT_DATE, VT_BSTR, VT_DISPATCH (and VT_UNKNOWN that has IDispatch) as an
/// object. Raises 13 for anything else (arrays, records).
Variant fromVariant(const VARIANT& value);

/// Fills `out` (uninitialised or cleared) with the value; an object goes as
/// VT_DISPATCH (nullptr for Nothing).
void toVariant(const Variant& value, VARIANT* out);

/// Writes a value back through a by-reference VARIANT, converted to the type
/// it refers to (CLng for VT_I4, CStr for VT_BSTR...); a VARIANT that is not
/// by reference is left alone.
void writeBack(const Variant& value, VARIANT& target);

/// The IDispatch that stands for an object (a new reference): the original
/// one for an object reached through IDispatch, a new adapter
/// (ObjectDispatch) for one of ours; nullptr for Nothing.
IDispatch* dispatchOf(const ObjectPtr& object);

/// The object an IDispatch stands for: one of this library's own objects
/// when it is one, otherwise a DispatchObject over it.
ObjectPtr objectOf(IDispatch* dispatch);

}  // namespace kora::com::win32
