#pragma once
// An error with a chain of causes. At the command bridge only the outermost
// message reaches the page; the log may print the whole chain.
#include <memory>
#include <stdexcept>
#include <string>

namespace shell {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
  Error(const std::string& message, const Error& cause)
      : std::runtime_error(message), cause_(std::make_shared<Error>(cause)) {}
  Error(const std::string& message, const std::string& cause)
      : std::runtime_error(message), cause_(std::make_shared<Error>(cause)) {}

  const Error* cause() const { return cause_.get(); }

  // "outer: cause: root cause"
  std::string chain() const {
    std::string out = what();
    for (const Error* c = cause(); c; c = c->cause()) {
      out += ": ";
      out += c->what();
    }
    return out;
  }

 private:
  std::shared_ptr<Error> cause_;
};

}  // namespace shell
