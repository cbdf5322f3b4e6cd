// Writes the component's type library as IDL (for widl) or as a listing of
// its members, both made from the member tables; the Windows build embeds
// the first, and its test compares the second with what the platform reads
// back from the DLL.
#include <fstream>
#include <iostream>
#include <string_view>

#include "idl_writer.h"
#include "server/type_library.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::string_view(argv[1]) != "--idl" && std::string_view(argv[1]) != "--listing")) {
    std::cerr << "usage: kora-typelib-idl --idl|--listing <output file>\n";
    return 2;
  }
  std::ofstream out(argv[2], std::ios::binary);
  if (std::string_view(argv[1]) == "--idl") {
    kora::typelib::writeIdl(kora::server::typeLibrary(), out);
  } else {
    kora::typelib::writeListing(kora::server::typeLibrary(), out);
  }
  out.close();
  if (!out) {
    std::cerr << "kora-typelib-idl: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
