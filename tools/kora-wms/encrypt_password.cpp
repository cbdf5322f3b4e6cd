#include "command.h"

#include <iostream>
#include <stdexcept>
#include <string>

#include "password_input.h"
#include "qrvcrypt/xor_cipher.h"

namespace kora::cli {
namespace {

ExitCode encryptPassword() {
  const std::string key = qrvcrypt::requireKey();  // before asking: no key, no typing
  const std::string password = passwordFromStdin("encrypt-password");
  if (password.empty())
    throw failure("encrypt-password: the password is empty (leave WM00_WAPASSWORD empty instead)");
  std::cout << qrvcrypt::encrypt(password, key) << "\n";
  return ExitCode::Ok;
}

}  // namespace

void addEncryptPasswordCommand(CLI::App& app, Run& selected) {
  auto* cmd = app.add_subcommand(
      "encrypt-password",
      "Encipher a WMS password for WM00_WAPASSWORD (read from the terminal or a pipe; key from KORA_QRVCRYPT_KEY or "
      "KORA_QRVCRYPT_KEY_FILE)");
  cmd->footer(
      "Prefer 'kora-wms config set --company N --password-stdin', which stores it too.\n"
      "Exit codes: 0 printed; 2 no key, no password or an empty one, or the two typed differ; 64 bad usage.\n"
      "Example:\n  KORA_QRVCRYPT_KEY_FILE=/etc/kora/key kora-wms encrypt-password < password.txt");
  cmd->callback([&selected] { selected = encryptPassword; });
}

}  // namespace kora::cli
