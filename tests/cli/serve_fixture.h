#pragma once

// The unattended sender's fixture (service/service_fixture.h), with
// kora-wms run as a process on the same database and WMS.

#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "service/service_fixture.h"

namespace kora::test {

class ServeTest : public ServiceTest {
 protected:
  /// kora-wms on the test database, started.
  RunningCli start(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), {"--db", dbArgument()});
    for (auto& e : environment()) env.push_back(e);
    return startKoraWms(folder_->path(), args, env);
  }
  CliRun run(std::vector<std::string> args, std::vector<std::string> env = {}) {
    return finishKoraWms(start(std::move(args), std::move(env)));
  }

};

}  // namespace kora::test
