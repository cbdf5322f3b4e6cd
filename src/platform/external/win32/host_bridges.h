#pragma once

// The host's objects and the logging service reached through IDispatch, as
// the typed interfaces the component calls (RegDoc, RegDocSettings,
// Cls_SrvLog): each member is the late-bound call of the same name.
namespace kora::external::win32 {

/// Adds the bridges to the bridge table.
void registerBridges();

}  // namespace kora::external::win32
