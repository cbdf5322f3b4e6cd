/*
 * Runs `kora-wms check` for one company and returns six CheckResults in a fixed order: database,
 * company, password, wms, login, documentTypes. A database that cannot be used ends the run with
 * the other five skipped. Missing settings skip password, wms and login, but document types are
 * still counted. A password that fails skips both WMS checks. The WMS checks log in with the HTTP
 * client and settings the sends use, and its error code decides the wms and login results.
 * checkExitCode folds the failures into the command's exit code.
 */
#include "gateway/settings_check.h"

#include "automation/error.h"
#include "store/company_settings.h"
#include "dal/wms_password.h"
#include "store/database.h"
#include "qrvcrypt/xor_cipher.h"
#include "store/schema_check.h"
#include "console/shown.h"
#include "wmsws/error_codes.h"
#include "wmsws/http_wms_client.h"

namespace kora::cli {

namespace {

using Status = CheckResult::Status;

// A passing check always carries the code "ok". A skipped one carries "notTried", and its text is
// prefixed so the operator sees it was not attempted.
CheckResult pass(std::string name, std::string text) { return {std::move(name), Status::Pass, "ok", std::move(text)}; }
CheckResult fail(std::string name, std::string code, std::string text) {
  return {std::move(name), Status::Fail, std::move(code), std::move(text)};
}
CheckResult skipped(std::string name, std::string text) {
  return {std::move(name), Status::Skipped, "notTried", "not tried: " + std::move(text)};
}

// The description of a cipher failure without the component's name.
std::string reasonOf(const automation::Error& e) {
  // Keeps what follows the first ": ", so "X: bad data" becomes "bad data". A description without
  // that separator is returned whole.
  std::string why = e.description();
  if (const auto colon = why.find(": "); colon != std::string::npos) why = why.substr(colon + 2);
  return why;
}

// The clear password as the component gets it (the stored text, trailing
// blanks dropped, deciphered with the settings' key), or why not.
CheckResult checkPassword(const CompanySettings& settings, int32_t company, std::string& clear) {
  // The same hint ends every failure that re-storing the password can cure.
  const std::string setIt = "set it with 'kora-wms config set --company " + std::to_string(company) + " --password-stdin'";
  if (settings.storedPassword.empty())
    return fail("password", "noPassword", "no password is stored (WM00_WAPASSWORD is empty): " + setIt);
  // Reading the key has two failures under one code. The read can throw, for example on an
  // unreadable key file, or it can return nothing when no key is set.
  std::optional<std::string> key;
  try {
    key = qrvcrypt::keyFromSettings();
  } catch (const automation::Error& e) {
    return fail("password", "noKey", "the cipher key cannot be read (" + reasonOf(e) + ")");
  }
  if (!key)
    return fail("password", "noKey",
                "no cipher key: set KORA_QRVCRYPT_KEY or KORA_QRVCRYPT_KEY_FILE as the ERP's sends have it");
  // `clear` is an output parameter and only holds a usable password when the result passes. The
  // caller reads it only in that case.
  try {
    clear = qrvcrypt::decrypt(settings.storedPassword, *key);
  } catch (const automation::Error& e) {
    return fail("password", "notDeciphered",
                "the stored password does not decipher with this key (" + reasonOf(e) + "): check the key, or " + setIt);
  }
  // The send refuses the same passwords, by the same rule.
  if (!dal::isPrintableUtf8(clear))
    return fail("password", "notPrintable",
                "the stored password deciphers to control characters, not text (another key?): check the key, or " +
                    setIt);
  return pass("password", "the stored password deciphers to printable text with the key in use");
}

}  // namespace

// Each later check relies on the connection opened here, so the database check must come first.
std::vector<CheckResult> checkCompany(const GlobalOptions& globals, int32_t company) {
  std::vector<CheckResult> results;
  const std::string companyText = "company " + std::to_string(company);
  DatabaseTarget target;
  ado::ConnectionPtr connection;
  try {
    // Any CliError from resolving, opening or checking the schema becomes the database failure,
    // apart from the usage error rethrown below.
    target = resolveDatabase(globals);
    connection = openDatabase(target, Access::ReadOnly);
    const int version = checkSchema(*connection, target, SchemaUse::OlderNoted);
    results.push_back(pass("database", (target.server ? std::string("the server database") : "the database '" + shown(target.path) + "'") +
                                           " opens (schema version " + std::to_string(version) + ")"));
  } catch (const CliError& e) {
    if (e.code() == ExitCode::Usage) throw;  // --db written wrongly: a usage mistake, not a check
    results.push_back(fail("database", "cannotOpen", e.message()));
    // Keeps the six-result shape when the run stops early.
    for (const char* name : {"company", "password", "wms", "login", "documentTypes"})
      results.push_back(skipped(name, "the database cannot be used"));
    return results;
  }

  // An empty result means the company has no WM00_CONFIG row.
  const auto settings = readCompanySettings(*connection, company);
  if (!settings) {
    results.push_back(fail("company", "notConfigured",
                           companyText + " has no WMS settings (no WM00_CONFIG row): set them up with 'kora-wms config "
                           "set --company " + std::to_string(company) + " --base-url URL --user NAME --password-stdin --active yes'"));
    for (const char* name : {"password", "wms", "login"}) results.push_back(skipped(name, companyText + " has no WMS settings"));
  } else {
    // An inactive company still goes on to the password and WMS checks, so one run reports every
    // problem.
    if (settings->active())
      results.push_back(pass("company", companyText + " has WMS settings and its integration is active"));
    else
      results.push_back(fail("company", "notActive",
                             companyText + " has WMS settings but its integration is not active (WM00_FLGWMSATTIVO is " +
                                 (settings->activeFlag ? std::to_string(*settings->activeFlag) : std::string("Null")) +
                                 "): 'kora-wms config set --company " + std::to_string(company) + " --active yes'"));
    std::string clear;
    results.push_back(checkPassword(*settings, company, clear));
    // `results.back()` is the password result pushed just above.
    if (results.back().status != Status::Pass) {
      results.push_back(skipped("wms", "no usable password to log in with"));
      results.push_back(skipped("login", "no usable password"));
    } else {
      // The WMS client the sends use, with the settings the component passes it.
      wmsws::HttpWmsClient client;
      int32_t code = company;
      std::string environment = settings->wmsEnvironment, url = settings->baseUrl, user = settings->user;
      // Initialize logs in at once. Its error code, not an exception, says how far it got.
      client.Initialize(code, environment, url, user, clear);
      const int32_t error = client.ErrorCode();
      const std::string at = "the WMS at '" + shown(settings->baseUrl) + "'";
      // Success means the WMS answered and accepted the user, so both checks pass. The session
      // opened by the login is then closed.
      if (error == wmsws::errc::kSuccess) {
        results.push_back(pass("wms", at + " answers"));
        results.push_back(pass("login", "the WMS accepts the login of user '" + shown(settings->user) + "'"));
        client.CloseSession();
      } else if (error == wmsws::errc::kBadBaseUrl || error == wmsws::errc::kNotInitialized ||
                 error == wmsws::errc::kBadArgument) {
        results.push_back(fail("wms", "badBaseUrl", "the base URL cannot be used (" + client.ErrorDescription() +
                                                        "): 'kora-wms config set --company " + std::to_string(company) +
                                                        " --base-url URL'"));
        results.push_back(skipped("login", "the WMS cannot be reached"));
      } else if (error >= wmsws::errc::kConnectionFailed && error <= wmsws::errc::kTlsFailure) {
        results.push_back(fail("wms", "unreachable", at + " does not answer (" + client.ErrorDescription() +
                                                         "): check that it runs and the address"));
        results.push_back(skipped("login", "the WMS does not answer"));
      } else if (error == wmsws::errc::kAuthenticationRefused) {
        results.push_back(pass("wms", at + " answers"));
        results.push_back(fail("login", "refused",
                               "the WMS refuses the login of user '" + shown(settings->user) +
                                   "': check the user and the password (a wrong cipher key can also decipher to "
                                   "printable text, and shows here)"));
      } else {
        results.push_back(pass("wms", at + " answers"));
        results.push_back(fail("login", "failed", "the login failed (" + client.ErrorDescription() + ")"));
      }
    }
  }
  // Counted even when the company has no settings, since only the connection is needed.
  const int64_t types = documentTypesConfigured(*connection, company);
  // For example, 1 gives "1 document type is" and 3 gives "3 document types are".
  if (types > 0)
    results.push_back(pass("documentTypes", std::to_string(types) + " document type" + (types == 1 ? " is" : "s are") +
                                                " configured for the WMS (WM02_LISTEWMS)"));
  else
    results.push_back(fail("documentTypes", "none",
                           "no document type of " + companyText + " is configured for the WMS (no WM02_LISTEWMS row): "
                           "nothing would be sent"));
  return results;
}

// Skipped and passing checks never raise the code. Per the header, a wms or login failure alone
// gives 1 and any other failure gives 2.
ExitCode checkExitCode(const std::vector<CheckResult>& results) {
  ExitCode code = ExitCode::Ok;
  for (const auto& r : results) {
    if (r.status != Status::Fail) continue;
    // A wms failure for a bad base URL is a settings fault, so it counts as Failed. Any login
    // failure counts as the WMS's.
    const bool theWms = (r.name == "wms" && r.code == "unreachable") || r.name == "login";
    code = worst(code, theWms ? ExitCode::WmsFailed : ExitCode::Failed);
  }
  return code;
}

}  // namespace kora::cli
