#pragma once
// An address without its query and fragment: all a log line or an error text
// names of an address (a signed one may carry a token there), and all an
// asset request's path says of the file it asks for.
#include <string_view>

namespace shell {

inline std::string_view without_query_and_fragment(std::string_view address) {
  return address.substr(0, address.find_first_of("?#"));
}

}  // namespace shell
