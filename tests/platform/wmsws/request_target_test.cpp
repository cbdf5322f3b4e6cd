#include <gtest/gtest.h>

#include "wmsws/transport.h"

namespace kora::wmsws {
namespace {

// Both transports build their request line from this: names and values are
// encoded byte by byte, so no value can add a pair or end the query.
TEST(RequestTarget, EncodesEveryPairBelowThePrefix) {
  struct Case {
    const char* prefix;
    const char* path;
    HeaderList query;
    const char* target;
  };
  const Case cases[] = {
      {"", "/api/v1/session", {}, "/api/v1/session"},
      {"/wms", "/api/v1/processes", {{"key", "1000001|1|1"}}, "/wms/api/v1/processes?key=1000001%7C1%7C1"},
      {"", "/p", {{"a", "x&b=y"}, {"c d", "#?/%"}}, "/p?a=x%26b%3Dy&c%20d=%23%3F%2F%25"},
      {"", "/p", {{"unreserved", "Az09-_.~"}, {"empty", ""}}, "/p?unreserved=Az09-_.~&empty="},
      {"", "/p", {{"utf8", "\xC3\xA8"}, {"ctl", std::string("\0\n\x7F", 3)}}, "/p?utf8=%C3%A8&ctl=%00%0A%7F"},
  };
  for (const auto& c : cases) EXPECT_EQ(requestTarget(c.prefix, c.path, c.query), c.target) << c.target;
}

}  // namespace
}  // namespace kora::wmsws
